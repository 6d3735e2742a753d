/*
 * Answers the command line, keeps a data folder to one running program, turns signals into flags
 * and chooses the audio devices. The lock and the forward request work together: the holder writes
 * its process id into the lock file, a second program reads it when the lock is refused, and
 * secondLaunchText signals that process. The two signal flags are the only state the functions
 * share; handlers set them and the polling functions read and clear them. catchForwardRequests has
 * to run before SIGUSR1 arrives, because that signal's default action ends the process.
 */
#include "hosts/standalone/startup.h"

#include "platform/datafolder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
const char* const usage =
    "Usage: tubeforge-standalone [OPTION]\n"
    "Tubeforge 4, the guitar and bass amplifier simulator, as a program of its own: the rig plays on the sound card\n"
    "(JACK when a JACK server runs, else ALSA) with the MIDI inputs.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  TUBEFORGE_DATA_DIR   the data folder to use instead of the user's (~/.local/share/tubeforge4)\n"
    "  JACK_DEFAULT_SERVER  the JACK server to connect to\n"
    "\n"
    "The factory data is read from share/tubeforge4 beside the program's installation. Presets, banks, settings,\n"
    "the live preset and the audio set-up are kept in the user's data folder. Only one program runs per data folder.\n";

// Atomic because the handler may interrupt any thread. It holds one bit, so several signals before
// the next poll count as one request.
std::atomic<bool> terminationFlag { false };

void onTermination (int)
{
    terminationFlag.store (true);
}

// The type found stays the device manager's property, so callers must not delete it.
juce::AudioIODeviceType* findType (juce::AudioDeviceManager& devices, const juce::String& name)
{
    for (auto* t : devices.getAvailableDeviceTypes())
        if (t->getTypeName() == name)
            return t;
    return nullptr;
}

bool hasDevices (juce::AudioIODeviceType* type)
{
    if (type == nullptr)
        return false;
    // JUCE wants a scan before device names are asked for; setupFor relies on this one having been
    // made.
    type->scanForDevices();
    return ! type->getDeviceNames (false).isEmpty();
}

// The set-up to open on a type: the saved one's settings, with the type's default devices unless the saved set-up
// was made on this type.
std::unique_ptr<juce::XmlElement> setupFor (juce::AudioIODeviceType& type, const juce::XmlElement* saved)
{
    auto xml = saved != nullptr ? std::make_unique<juce::XmlElement> (*saved)
                                : std::make_unique<juce::XmlElement> ("DEVICESETUP");
    const bool sameType = saved != nullptr && saved->getStringAttribute ("deviceType") == type.getTypeName();
    xml->setAttribute ("deviceType", type.getTypeName());
    if (! sameType)
    {
        // JUCE lets this single name stand for both input and output when it is present, so left
        // in place it would override the two names set below.
        xml->removeAttribute ("audioDeviceName");
        const auto outputs = type.getDeviceNames (false);
        const auto inputs = type.getDeviceNames (true);
        // A default index of -1 becomes 0, and StringArray gives an empty string for an index out
        // of range, so a type without inputs gets an empty input name.
        xml->setAttribute ("audioOutputDeviceName", outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))]);
        xml->setAttribute ("audioInputDeviceName", inputs[juce::jmax (0, type.getDefaultDeviceIndex (true))]);
    }
    return xml;
}
} // namespace

int answerCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    // Help and version are looked for among all arguments before any is refused: "--foo --help"
    // prints the usage and gives 0, while "--foo" alone gives 2.
    for (const auto& a : args)
    {
        if (a == "-h" || a == "--help")
        {
            out << usage;
            return 0;
        }
        if (a == "-v" || a == "--version")
        {
            out << "Tubeforge 4 " << JUCE_STRINGIFY (TUBEFORGE_VERSION) << "\n";
            return 0;
        }
    }
    for (const auto& a : args)
        if (a.startsWith ("-"))
        {
            err << "tubeforge-standalone: unknown option " << a << "\n" << usage;
            return 2;
        }
    return -1;
}

namespace
{
constexpr int lockNames = 8;

// The data folder's real path (made when missing), else the path as given.
juce::File realFolder (const juce::File& dataFolder)
{
    // canonical() fails on a path that does not exist, so the folder is made first.
    dataFolder.createDirectory();
    std::error_code ec;
    const auto real = std::filesystem::canonical (dataFolder.getFullPathName().toStdString(), ec);
    return ec ? dataFolder : juce::File (juce::String (real.string()));
}

juce::File lockFile (const juce::File& real, int index)
{
    return real.getChildFile (index == 1 ? juce::String (".lock") : ".lock." + juce::String (index));
}

// Reads from offset 0 whatever the file position; atoi stops at the newline. An empty or
// unreadable file gives 0, which secondLaunchText takes as nobody to ask.
int pidIn (int fd)
{
    char text[32] {};
    const auto n = pread (fd, text, sizeof (text) - 1, 0);
    return n > 0 ? std::atoi (text) : 0;
}
} // namespace

juce::File singleInstanceLock::fileFor (const juce::File& dataFolder)
{
    return lockFile (realFolder (dataFolder), 1);
}

singleInstanceLock::singleInstanceLock (const juce::File& dataFolder)
{
    // A lock file that cannot be made at all (a read-only or full file system) cannot tell whether another program
    // runs: this one starts rather than refuse.
    const auto real = realFolder (dataFolder);
    // Returning here leaves descriptor at -1 and heldElsewhere false, so acquired() is true
    // although no lock is held.
    if (real == realFolder (dataFolderLocation::factory()))
        return; // the factory's folder is never written, a lock file included (and nothing there can be changed)
    juce::StringArray passedOver;
    juce::String used;
    for (int index = 1; index <= lockNames; ++index)
    {
        const auto file = lockFile (real, index);
        const auto path = file.getFullPathName();
        // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a special file from
        // stalling the start. O_CLOEXEC keeps the descriptor from programs started later, which
        // would otherwise hold the lock after this one ends. There is no O_TRUNC, since the file
        // may hold a running program's id.
        const int fd = open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0)
        {
            if (errno == EACCES || errno == EPERM || errno == ELOOP || errno == EISDIR || errno == ENXIO)
                passedOver.add (path + " (" + juce::String (std::strerror (errno)) + ")");
            continue;
        }
        struct stat st {};
        // The checks are made on the open descriptor, not the path, so they concern the very file
        // that gets locked.
        if (fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_uid != geteuid())
        {
            passedOver.add (path + (S_ISREG (st.st_mode) ? " (it belongs to another user)" : " (it is not a file)"));
            close (fd);
            continue;
        }
        // Any group or other bit counts: 0644 & 077 is 044, so the mode is set to 0600.
        if ((st.st_mode & 077) != 0)
            fchmod (fd, 0600);
        if (flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            // errno is read before pidIn and close, which may change it. A lock held elsewhere
            // ends the search, since taking the next name would let two programs run on one
            // folder; other failures try the next name.
            heldElsewhere = errno == EWOULDBLOCK;
            if (heldElsewhere)
                holderPid = pidIn (fd);
            close (fd);
            if (heldElsewhere)
                break;
            continue;
        }
        const auto pid = juce::String ((int) getpid()) + "\n";
        if (ftruncate (fd, 0) == 0)
            (void) ! pwrite (fd, pid.toRawUTF8(), pid.getNumBytesAsUTF8(), 0);
        // The lock lasts as long as this descriptor stays open, so it is kept until the
        // destructor.
        descriptor = fd;
        used = path;
        break;
    }
    if (! passedOver.isEmpty())
        told = "The lock file " + passedOver.joinIntoString (", ") + " that keeps a second program off the data folder "
               + real.getFullPathName() + " is not the user's own, so it is neither shared nor waited for"
               + (descriptor >= 0 ? juce::String (": ") + used + " is used instead" : juce::String())
               + ". Remove it if it is not meant to be there.";
}

singleInstanceLock::~singleInstanceLock()
{
    // Closing releases the lock. The file itself stays, as removing it could let two programs lock
    // different files of the same name.
    if (descriptor >= 0)
        close (descriptor);
}

namespace
{
std::atomic<bool> forwardFlag { false };

void onForwardRequest (int)
{
    forwardFlag.store (true);
}

// Whether the process runs the same program as this one.
bool runsThisProgram (int pid)
{
    std::error_code ec, ownEc;
    const auto theirs = std::filesystem::read_symlink ("/proc/" + std::to_string (pid) + "/exe", ec);
    const auto mine = std::filesystem::read_symlink ("/proc/self/exe", ownEc);
    return ! ec && ! ownEc && theirs == mine;
}
} // namespace

juce::String secondLaunchText (const juce::File& dataFolder, int holder)
{
    // The order matters: kill() takes 0 and negative ids as process groups, and a stale id may now
    // belong to another program, which SIGUSR1 could end. The signal is therefore sent last.
    const bool asked = holder > 0 && holder != (int) getpid() && runsThisProgram (holder) && kill (holder, SIGUSR1) == 0;
    return "Tubeforge 4 is already running with the data folder " + dataFolder.getFullPathName() + "."
           + (asked ? juce::String (" Its window was brought forward.") : juce::String());
}

void catchForwardRequests()
{
    struct sigaction action {};
    action.sa_handler = &onForwardRequest;
    sigemptyset (&action.sa_mask);
    sigaction (SIGUSR1, &action, nullptr);
}

bool forwardRequested()
{
    // Reading and clearing in one step loses no request that arrives between the two.
    return forwardFlag.exchange (false);
}

void catchTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = &onTermination;
    sigemptyset (&action.sa_mask);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signal, &action, nullptr);
}

bool terminationRequested()
{
    return terminationFlag.exchange (false);
}

juce::String openAudioDevices (juce::AudioDeviceManager& devices, const juce::XmlElement* saved)
{
    auto* jack = findType (devices, "JACK");
    auto* chosen = hasDevices (jack) ? jack : nullptr;
    // With a saved type of "JACK" and no server, this is skipped and ALSA is tried; setupFor then
    // replaces the device names and keeps the other settings.
    if (chosen == nullptr && saved != nullptr && saved->getStringAttribute ("deviceType") != "JACK")
        chosen = findType (devices, saved->getStringAttribute ("deviceType"));
    if (chosen == nullptr || ! hasDevices (chosen))
        chosen = findType (devices, "ALSA");
    juce::String error;
    if (hasDevices (chosen))
    {
        const auto setup = setupFor (*chosen, saved);
        error = devices.initialise (2, 2, setup.get(), true);
    }
    else
        error = devices.initialise (2, 2, saved, true);
    // An open device decides the outcome, not the error text, which is used only when none is
    // open.
    if (devices.getCurrentAudioDevice() != nullptr)
        return {};
    return "No audio device could be opened" + (error.isNotEmpty() ? " (" + error + ")" : juce::String())
           + ". Start a JACK server or connect a sound card, then choose it in File > Audio and Midi Devices...";
}
} // namespace tubeforge
