#include "hosts/standalone/startup.h"

#include <atomic>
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

std::atomic<bool> terminationFlag { false };

void onTermination (int)
{
    terminationFlag.store (true);
}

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
        xml->removeAttribute ("audioDeviceName");
        const auto outputs = type.getDeviceNames (false);
        const auto inputs = type.getDeviceNames (true);
        xml->setAttribute ("audioOutputDeviceName", outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))]);
        xml->setAttribute ("audioInputDeviceName", inputs[juce::jmax (0, type.getDefaultDeviceIndex (true))]);
    }
    return xml;
}
} // namespace

int answerCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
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
// What names a data folder for the lock: its device and inode when it exists (the same through any link or path
// spelling), else its real path.
juce::String identityOf (const juce::File& dataFolder)
{
    struct stat st {};
    if (::stat (dataFolder.getFullPathName().toRawUTF8(), &st) == 0)
        return juce::String::toHexString ((juce::int64) st.st_dev) + "-"
               + juce::String::toHexString ((juce::int64) st.st_ino);
    std::error_code ec;
    const auto real = std::filesystem::weakly_canonical (dataFolder.getFullPathName().toStdString(), ec);
    const auto path = ec ? dataFolder.getFullPathName() : juce::String (real.string());
    return juce::String::toHexString (path.hashCode64());
}

juce::String lockFileName (const juce::File& dataFolder)
{
    return "tubeforge4-" + juce::String ((int) getuid()) + "-" + identityOf (dataFolder) + ".lock";
}
} // namespace

juce::File singleInstanceLock::fileFor (const juce::File& dataFolder)
{
    auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    juce::File folder = juce::File::isAbsolutePath (runtime) ? juce::File (runtime) : juce::File();
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    return folder.getChildFile (lockFileName (dataFolder));
}

singleInstanceLock::singleInstanceLock (const juce::File& dataFolder)
{
    // The runtime folder's lock file and the temporary folder's, both: a program started with another runtime
    // folder still meets this one in the temporary folder. A lock file that cannot be made anywhere (a read-only or
    // full file system) cannot tell whether another program runs: this one starts rather than refuse.
    const auto preferred = fileFor (dataFolder);
    const auto shared
        = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (lockFileName (dataFolder));
    for (const auto& file : { preferred, shared })
    {
        const int fd = open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        if (flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            heldElsewhere = heldElsewhere || errno == EWOULDBLOCK;
            close (fd);
            continue;
        }
        descriptors.push_back (fd);
        if (preferred == shared)
            break;
    }
    if (heldElsewhere)
    {
        for (const int fd : descriptors)
            close (fd);
        descriptors.clear();
    }
}

singleInstanceLock::~singleInstanceLock()
{
    for (const int fd : descriptors)
        close (fd);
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
    return terminationFlag.load();
}

juce::String openAudioDevices (juce::AudioDeviceManager& devices, const juce::XmlElement* saved)
{
    auto* jack = findType (devices, "JACK");
    auto* chosen = hasDevices (jack) ? jack : nullptr;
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
    if (devices.getCurrentAudioDevice() != nullptr)
        return {};
    return "No audio device could be opened" + (error.isNotEmpty() ? " (" + error + ")" : juce::String())
           + ". Start a JACK server or connect a sound card, then choose it in File > Audio and Midi Devices...";
}
} // namespace tubeforge
