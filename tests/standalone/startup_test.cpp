// The program's first choice of audio devices, on device types of the test's own (a JACK and an ALSA that have a
// device or none): JACK whenever a JACK server runs, else the saved set-up's type, else ALSA, at the saved rate; a
// message when nothing opens.

#include "hosts/standalone/startup.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
// Opens no hardware: open() stores the rate and buffer size it is given and the getters hand them
// back, so a test can read off what openAudioDevices settled on. fakeDevices offers two fakeType
// objects and these build the fakeDevice, which leaves the choosing to JUCE's own
// AudioDeviceManager. start() ignores its callback, so no audio flows.
class fakeDevice : public juce::AudioIODevice
{
public:
    fakeDevice (const juce::String& name, const juce::String& type) : juce::AudioIODevice (name, type) {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
    // The device manager keeps a requested rate only if the device lists it, so every rate the
    // cases expect to be opened (44100, 48000, 96000) has to be here.
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSize) override
    {
        // A rate or size of zero or less means no wish: open (.., .., 0, 0) gives 44100 Hz and 512
        // samples, while 96000 and 256 are kept as they are.
        rate = sampleRate > 0 ? sampleRate : 44100.0;
        size = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        // In JUCE an empty string from open() means success; any text would be taken as the error.
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // A bit mask, not a count: 3 has bits 0 and 1 set, one for each of the two channel names
    // above.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate = 44100.0;
    int size = 512;
    bool opened = false, playing = false;
};

class fakeType : public juce::AudioIODeviceType
{
public:
    fakeType (const juce::String& name, bool hasDevice) : juce::AudioIODeviceType (name), present (hasDevice) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        return present ? juce::StringArray ("default") : juce::StringArray();
    }
    // Still 0 when no device is present. The name list is empty then, and indexing a StringArray
    // out of range yields an empty string rather than failing.
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller owns the returned device. One matching name is enough, so a set-up with only an
    // output or only an input still opens; null is how a type without a device makes opening fail.
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        return present && (output == "default" || input == "default") ? new fakeDevice ("default", getTypeName())
                                                                       : nullptr;
    }

private:
    bool present;
};

class fakeDevices : public juce::AudioDeviceManager
{
public:
    fakeDevices (bool jackServer, bool soundCard) : jack (jackServer), alsa (soundCard) {}
    // ALSA is added before JACK, so a case that expects JACK cannot pass merely because the first
    // type in the list was taken. The array owns the types. Both types are listed even when they
    // have no device, as with a JACK library whose server is not running.
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new fakeType ("ALSA", alsa));
        types.add (new fakeType ("JACK", jack));
    }

private:
    bool jack, alsa;
};

struct choiceCase
{
    const char* name;
    bool jackServer, soundCard;
    const char* saved; // the saved set-up's type and rate ("ALSA@96000"), or null
    const char* type;  // the type opened, or null when nothing opens
    // Not looked at when type is null, because the test returns before it compares rates.
    double rate;
};

std::ostream& operator<< (std::ostream& os, const choiceCase& c) { return os << c.name; }

class deviceChoice : public ::testing::TestWithParam<choiceCase>
{
};

TEST_P (deviceChoice, opensTheExpectedTypeAtTheExpectedRateOrSaysNothingOpened)
{
    const auto& c = GetParam();
    fakeDevices devices (c.jackServer, c.soundCard);
    std::unique_ptr<juce::XmlElement> saved;
    // Without a saved text the pointer stays null, which is how openAudioDevices is told of a
    // first start.
    if (c.saved != nullptr)
    {
        const juce::String text (c.saved);
        saved = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        // The attributes are those AudioDeviceManager reads back from its own state. "ALSA@96000"
        // splits at the @ into deviceType "ALSA" and audioDeviceRate 96000.0; the @ itself goes
        // into neither part.
        saved->setAttribute ("deviceType", text.upToFirstOccurrenceOf ("@", false, false));
        saved->setAttribute ("audioOutputDeviceName", "default");
        saved->setAttribute ("audioInputDeviceName", "default");
        saved->setAttribute ("audioDeviceRate", text.fromFirstOccurrenceOf ("@", false, false).getDoubleValue());
        saved->setAttribute ("audioDeviceBufferSize", 256);
    }
    const auto problem = openAudioDevices (devices, saved.get());
    if (c.type == nullptr)
    {
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (problem.startsWith ("No audio device could be opened")) << problem;
        return;
    }
    EXPECT_TRUE (problem.isEmpty()) << problem;
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), c.type);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), c.rate);
    // What the program writes at exit names what was opened.
    auto state = devices.createStateXml();
    // createStateXml() returns null while the manager runs on defaults that nobody chose
    // explicitly. A state is therefore demanded on a first start too, not only where a saved
    // set-up was passed in.
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), c.type);
}

// Type and rate are carried over separately. With "JACK@48000" saved, no server and a sound card,
// the type falls back to ALSA but the rate stays 48000; with "ALSA@96000" saved and a server
// running, JACK opens at 96000.
INSTANTIATE_TEST_SUITE_P (
    standaloneStart, deviceChoice,
    ::testing::Values (choiceCase { "jackServerFirstStart", true, true, nullptr, "JACK", 44100.0 },
                       choiceCase { "jackServerOverSavedAlsa", true, true, "ALSA@96000", "JACK", 96000.0 },
                       choiceCase { "savedAlsaAtItsRate", false, true, "ALSA@96000", "ALSA", 96000.0 },
                       choiceCase { "savedJackGoneAlsaAtTheSavedRate", false, true, "JACK@48000", "ALSA", 48000.0 },
                       choiceCase { "firstStartWithoutJack", false, true, nullptr, "ALSA", 44100.0 },
                       choiceCase { "noDeviceAtAll", false, false, "JACK@48000", nullptr, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The result separates three outcomes: 0 for an option that was answered, 2 for one that was
// refused, and -1 for an empty command line, which asks for neither.
TEST (standaloneStart, answersHelpAndVersionAndRefusesUnknownOptions)
{
    std::ostringstream out, err;
    EXPECT_EQ (answerCommandLine ({ "--help" }, out, err), 0);
    // rfind with position 0 can match only at the very start, so this checks a prefix; a usage
    // text further down would give npos.
    EXPECT_EQ (out.str().rfind ("Usage: tubeforge-standalone", 0), 0u) << out.str();
    // Empties the stream, or the version text would follow the help text and the prefix check
    // below would fail.
    out.str ({});
    EXPECT_EQ (answerCommandLine ({ "-v" }, out, err), 0);
    EXPECT_EQ (out.str().rfind ("Tubeforge 4 4.", 0), 0u) << out.str();
    EXPECT_EQ (answerCommandLine ({ "--no-such-thing" }, out, err), 2);
    EXPECT_NE (err.str().find ("unknown option --no-such-thing"), std::string::npos) << err.str();
    EXPECT_EQ (answerCommandLine ({}, out, err), -1);
}

TEST (standaloneStart, oneProgramPerDataFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tf-lock-test");
    singleInstanceLock first (folder);
    ASSERT_TRUE (first.acquired());
    {
        // Both locks live in one process, so this needs a lock that conflicts between two openings
        // of a file, as flock does. A lock owned by the process, such as a POSIX fcntl record
        // lock, would let the second one in.
        singleInstanceLock second (folder);
        EXPECT_FALSE (second.acquired());
        // A neighbouring folder is free while the first is held, so the lock belongs to the folder
        // and not to the user or the machine.
        singleInstanceLock other (folder.getSiblingFile ("tf-lock-test-other"));
        EXPECT_TRUE (other.acquired());
    }
}

// A second program reaches the same data folder through a link, started with a runtime folder of its own: it is
// still the same folder, and refused.
TEST (standaloneStart, oneProgramPerDataFolderThroughALinkAndAnotherRuntimeFolder)
{
    test::temporaryFolder place;
    const auto old = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto data = place.file ("data");
    ASSERT_TRUE (data.createDirectory());
    const auto link = place.file ("link to data");
    // The receiver is the target and the argument is the link to create, so "link to data" points
    // at "data"; true replaces a link already there.
    ASSERT_TRUE (data.createSymbolicLink (link, true));
    for (auto* runtime : { "runtime1", "runtime2" })
        ASSERT_TRUE (place.file (runtime).createDirectory());

    setenv ("XDG_RUNTIME_DIR", place.file ("runtime1").getFullPathName().toRawUTF8(), 1);
    singleInstanceLock first (data);
    ASSERT_TRUE (first.acquired());
    {
        setenv ("XDG_RUNTIME_DIR", place.file ("runtime2").getFullPathName().toRawUTF8(), 1);
        singleInstanceLock throughLink (link);
        EXPECT_FALSE (throughLink.acquired());
        // The same folder by a third spelling: with the dots resolved, "/x/data/../data/." is
        // "/x/data". Comparing the plain texts of the paths would miss it.
        singleInstanceLock spelledOtherwise (juce::File (data.getFullPathName() + "/../data/."));
        EXPECT_FALSE (spelledOtherwise.acquired());
        singleInstanceLock other (place.file ("runtime1"));
        EXPECT_TRUE (other.acquired());
    }
    if (old.isEmpty())
        unsetenv ("XDG_RUNTIME_DIR");
    else
        setenv ("XDG_RUNTIME_DIR", old.toRawUTF8(), 1);
}

// Where the lock file cannot be made (something else in its place) the program still starts: it is never told
// that another one runs when none can be known to.
TEST (standaloneStart, startsWhenTheRuntimeFolderTakesNoLockFile)
{
    test::temporaryFolder runtime;
    const auto old = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    setenv ("XDG_RUNTIME_DIR", runtime.path().getFullPathName().toRawUTF8(), 1);
    const auto folder = runtime.file ("data");
    // A folder in the lock file's place: it cannot be opened as a file.
    ASSERT_TRUE (singleInstanceLock::fileFor (folder).createDirectory());
    {
        // The inner block ends both locks before the runtime folder's variable is put back, so
        // they live wholly under the folder set above.
        singleInstanceLock first (folder);
        EXPECT_TRUE (first.acquired());
        singleInstanceLock second (folder);
        EXPECT_FALSE (second.acquired()) << "the next lock file name stands in";
    }
    if (old.isEmpty())
        unsetenv ("XDG_RUNTIME_DIR");
    else
        setenv ("XDG_RUNTIME_DIR", old.toRawUTF8(), 1);
}
// What may already lie where the program's lock goes, and how the program's world differs between its two launches.
struct lockCase
{
    const char* name;
    enum class before
    {
        nothing,
        anotherUsersFile,      // a lock file of another user, readable by that user only
        anotherUsersHeldFile,  // one anyone may open, held by a process of another user
        ownCopiedFile          // the user's own, copied with the data folder (readable by others)
    } found;
    bool otherRuntimeAndTemporaryFolders; // the second launch has a runtime folder and TMPDIR of its own
    // Whether the first lock must have something to say in problems(). It is checked both ways:
    // text that names the lock file when true, no text at all when false.
    bool reported;
};

std::ostream& operator<< (std::ostream& os, const lockCase& c) { return os << c.name; }

class standaloneLock : public ::testing::TestWithParam<lockCase>
{
};

// Serves as user and as group id. It has to differ from 0, as the tests run as root and the file
// would otherwise be their own.
constexpr uid_t otherUser = 65534;

// Whatever lies in the lock's place and whatever the second launch's folders, one program runs on the data folder:
// the first starts (a lock that is not the user's own is reported and never shared nor waited for) and the second,
// of the same user, is refused and knows which process holds the folder.
TEST_P (standaloneLock, letsOneProgramRunOnTheDataFolder)
{
    ASSERT_EQ (geteuid(), 0u) << "the other user's files need the tests to run as root";
    test::temporaryFolder place;
    const auto data = place.file ("data");
    ASSERT_TRUE (data.createDirectory());
    for (auto* folder : { "runtime1", "runtime2", "tmp1", "tmp2" })
        ASSERT_TRUE (place.file (folder).createDirectory());
    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto oldTmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    setenv ("XDG_RUNTIME_DIR", place.file ("runtime1").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", place.file ("tmp1").getFullPathName().toRawUTF8(), 1);

    // Asked for only after both variables are set, so that the file planted below lies where the
    // first launch will look under the same surroundings.
    const auto lock = singleInstanceLock::fileFor (data);
    pid_t otherProcess = -1;
    int held[2] { -1, -1 };
    using before = lockCase::before;
    if (GetParam().found != before::nothing)
    {
        ASSERT_TRUE (lock.replaceWithText ("1\n"));
        const bool foreign = GetParam().found != before::ownCopiedFile;
        // Set by chmod because the mode a file gets on creation depends on the umask.
        ASSERT_EQ (chmod (lock.getFullPathName().toRawUTF8(),
                          GetParam().found == before::anotherUsersFile ? 0600 : GetParam().found == before::anotherUsersHeldFile ? 0666 : 0644),
                   0);
        if (foreign)
            ASSERT_EQ (chown (lock.getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
    }
    if (GetParam().found == before::anotherUsersHeldFile)
    {
        ASSERT_EQ (pipe (held), 0);
        otherProcess = fork();
        ASSERT_GE (otherProcess, 0);
        if (otherProcess == 0)
        {
            close (held[0]);
            // The group goes first: once the user id is given up, the process no longer has the
            // right to change its group. Opening and locking come after both, so the holder really
            // is another user's process.
            if (setgid (otherUser) != 0 || setuid (otherUser) != 0)
                _exit (1);
            const int fd = open (lock.getFullPathName().toRawUTF8(), O_RDWR);
            // The byte tells the parent how it went: 1 when the file was opened and locked, 0 when
            // either failed. The parent waits for it, so the lock is in place before the first
            // launch is tried.
            const char ready = fd >= 0 && flock (fd, LOCK_EX) == 0 ? 1 : 0;
            (void) ! write (held[1], &ready, 1);
            // The flock lasts as long as the descriptor is open, so the child sleeps here until
            // the parent kills it. _exit keeps it from running the test program's own clean-up.
            pause();
            _exit (0);
        }
        // With the parent's write end closed, a child that exits early leaves no writer and read()
        // returns 0, which fails the check; otherwise the read would wait for ever.
        close (held[1]);
        char ready = 0;
        ASSERT_EQ (read (held[0], &ready, 1), 1);
        ASSERT_EQ (ready, 1) << "the other user's process could not hold the lock file";
    }

    {
        singleInstanceLock first (data);
        // In the held-file case the child does not let go until it is killed further down, so a
        // first launch that waited for that lock would hang here.
        EXPECT_TRUE (first.acquired()) << "the first program did not start";
        EXPECT_EQ (first.problems().isNotEmpty(), GetParam().reported) << first.problems();
        if (GetParam().reported)
            EXPECT_TRUE (first.problems().contains (lock.getFullPathName())) << first.problems();
        if (GetParam().found == before::ownCopiedFile)
        {
            struct stat st {};
            ASSERT_EQ (stat (lock.getFullPathName().toRawUTF8(), &st), 0);
            // The mask drops the file type bits that st_mode also carries. The file was planted
            // with 0644, so 0600 shows that the mode was tightened.
            EXPECT_EQ (st.st_mode & 0777, 0600u) << "the copied lock file is still readable by others";
        }
        if (GetParam().otherRuntimeAndTemporaryFolders)
        {
            // Changed only once the first lock is held, so the two launches differ in their
            // surroundings but not in their data folder.
            setenv ("XDG_RUNTIME_DIR", place.file ("runtime2").getFullPathName().toRawUTF8(), 1);
            setenv ("TMPDIR", place.file ("tmp2").getFullPathName().toRawUTF8(), 1);
        }
        singleInstanceLock second (data);
        EXPECT_FALSE (second.acquired()) << "two programs run on one data folder";
        // Both locks are in this process, so the holder the second one reports must be the test's
        // own process id.
        EXPECT_EQ (second.holder(), (int) getpid());
    }
    // The guard matters: without a child the id is still -1, and kill (-1, SIGKILL) would hit
    // every process that root may signal.
    if (otherProcess > 0)
    {
        kill (otherProcess, SIGKILL);
        // Collects the killed child, which would otherwise stay behind as a zombie until the test
        // program ends.
        waitpid (otherProcess, nullptr, 0);
        close (held[0]);
    }
    // An empty old value is taken as not set and the variable is removed. Leaving it set but empty
    // would be a different state for later tests.
    for (const auto& [name, old] : { std::pair<const char*, juce::String> { "XDG_RUNTIME_DIR", oldRuntime },
                                     std::pair<const char*, juce::String> { "TMPDIR", oldTmp } })
        old.isEmpty() ? unsetenv (name) : setenv (name, old.toRawUTF8(), 1);
}

INSTANTIATE_TEST_SUITE_P (
    lockPlaces, standaloneLock,
    ::testing::Values (lockCase { "aFreshDataFolder", lockCase::before::nothing, false, false },
                       lockCase { "anotherUsersLockFile", lockCase::before::anotherUsersFile, false, true },
                       lockCase { "aLockFileHeldByAnotherUsersProcess", lockCase::before::anotherUsersHeldFile, false, true },
                       lockCase { "anotherRuntimeAndTemporaryFolder", lockCase::before::nothing, true, false },
                       lockCase { "anOwnLockFileCopiedWithTheDataFolder", lockCase::before::ownCopiedFile, false, false }),
    [] (const ::testing::TestParamInfo<lockCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
