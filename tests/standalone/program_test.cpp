// The stand-alone program as a user runs it: under a virtual X server, on a JACK server with the dummy back-end (both
// started here and stopped by their process ids), with a fresh data folder. A JACK client of the test feeds a sine
// into the program and records what comes out: the default preset plays (finite, not silent), and the window is
// shown (its picture is written under the build folder).

#include "platform/datafolder.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/jackplayrecord.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace tubeforge
{
namespace
{
// The test's JACK client: a sine out, a recording in.
struct jackProbe
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    double phase = 0.0, increment = 0.0;
    std::mutex lock;
    std::vector<float> recorded;
    std::atomic<bool> recording { false };

    static int callback (jack_nframes_t n, void* self) { return static_cast<jackProbe*> (self)->process (n); }

    int process (jack_nframes_t n)
    {
        auto* o = static_cast<float*> (jack_port_get_buffer (out, n));
        auto* i = static_cast<const float*> (jack_port_get_buffer (in, n));
        for (jack_nframes_t k = 0; k < n; ++k)
        {
            o[k] = 0.25f * (float) std::sin (phase);
            phase += increment;
        }
        if (recording.load())
        {
            std::unique_lock<std::mutex> l (lock, std::try_to_lock);
            if (l.owns_lock())
                recorded.insert (recorded.end(), i, i + n);
        }
        return 0;
    }

    bool open (const std::string& server)
    {
        client = test::openWhenTheServerRuns ("tubeforge_probe", server);
        if (client == nullptr)
            return false;
        out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        increment = 2.0 * M_PI * 220.0 / jack_get_sample_rate (client);
        jack_set_process_callback (client, &callback, this);
        return jack_activate (client) == 0;
    }

    // The program's ports ("tubeforge4:in_1" ...), once they exist.
    std::vector<std::string> programPorts (unsigned long flags)
    {
        std::vector<std::string> names;
        if (const char** ports = jack_get_ports (client, "tubeforge4:", JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (int k = 0; ports[k] != nullptr; ++k)
                names.emplace_back (ports[k]);
            jack_free (ports);
        }
        return names;
    }

    ~jackProbe()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
};

TEST (standaloneProgram, playsTheDefaultPresetOnJackAndShowsItsWindow)
{
    ASSERT_TRUE (test::standaloneBinary().existsAsFile()) << test::standaloneBinary().getFullPathName();
    test::temporaryFolder logs;
    test::virtualDisplay xvfb (logs.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
    const std::string server = "tubeforge_test_" + std::to_string (getpid());
    test::process jackd (test::dummyJackServer (server, 512), logs.file ("jackd.log"));
    ASSERT_TRUE (jackd.started()) << "jackd could not be started";

    jackProbe probe;
    const bool connected = probe.open (server);
    ASSERT_TRUE (connected) << "no JACK server " << server << ": " << jackd.report();

    // A fresh data folder: the factory data with a device set-up that names the JACK server's ports.
    test::temporaryFolder data;
    dataFolderLocation::factory().copyDirectoryTo (data.path());
    data.file ("livedevices.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"JACK\" "
                          "audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000\" "
                          "audioDeviceBufferSize=\"512\"/>\n");
    const auto shots = test::cliBinary().getParentDirectory().getParentDirectory().getChildFile ("gui-screenshots");
    shots.createDirectory();
    const auto shot = shots.getChildFile ("standalone.png");
    shot.deleteFile();
    setenv ("DISPLAY", xvfb.name.c_str(), 1);
    setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv ("TUBEFORGE_DATA_DIR", data.path().getFullPathName().toRawUTF8(), 1);
    setenv ("TUBEFORGE_STANDALONE_SCREENSHOT", shot.getFullPathName().toRawUTF8(), 1);
    test::process program ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("program.log"));
    ASSERT_TRUE (program.started());

    // Up to 90 s: under a full parallel test run the program's start (its editor, the default amplifier's analyses)
    // takes many times what it takes alone (about a second).
    std::vector<std::string> inputs, outputs;
    for (int attempt = 0; attempt < 900 && (inputs.size() < 2 || outputs.size() < 2) && program.running(); ++attempt)
    {
        juce::Thread::sleep (100);
        inputs = probe.programPorts (JackPortIsInput);
        outputs = probe.programPorts (JackPortIsOutput);
    }
    ASSERT_GE (inputs.size(), 2u) << "the program did not open its JACK ports: " << program.report();
    ASSERT_GE (outputs.size(), 1u);
    for (const auto& p : inputs)
        ASSERT_TRUE (test::connectWhenActive (probe.client, jack_port_name (probe.out), p.c_str())) << program.report();
    ASSERT_TRUE (test::connectWhenActive (probe.client, outputs[0].c_str(), jack_port_name (probe.in)))
        << program.report();

    // The default preset loads when the program is first prepared, before its client is active; the output is held
    // silent while its amplifier's analyses finish, which a busy machine makes slow. Up to 90 s for the sound to
    // start, then three seconds of the output are recorded, however long they take to come.
    const auto recordedSoFar = [&] {
        std::lock_guard<std::mutex> l (probe.lock);
        return probe.recorded.size();
    };
    const auto lastSecondSounds = [&] {
        std::lock_guard<std::mutex> l (probe.lock);
        if (probe.recorded.size() < 48000u)
            return false;
        double energy = 0.0;
        for (auto i = probe.recorded.size() - 48000u; i < probe.recorded.size(); ++i)
            energy += (double) probe.recorded[i] * probe.recorded[i];
        return std::sqrt (energy / 48000.0) > 1e-3;
    };
    probe.recording = true;
    for (int attempt = 0; attempt < 900 && ! lastSecondSounds() && program.running(); ++attempt)
        juce::Thread::sleep (100);
    {
        std::lock_guard<std::mutex> l (probe.lock);
        probe.recorded.clear();
    }
    for (int attempt = 0; attempt < 900 && recordedSoFar() < 3u * 48000u && program.running(); ++attempt)
        juce::Thread::sleep (100);
    probe.recording = false;
    EXPECT_TRUE (program.running()) << "the program ended while playing: " << program.report();
    std::vector<float> recorded;
    {
        std::lock_guard<std::mutex> l (probe.lock);
        recorded = probe.recorded;
    }
    ASSERT_GE (recorded.size(), 3u * 48000u) << "the program played " << recorded.size() << " samples";
    double energy = 0.0;
    for (const float v : recorded)
    {
        ASSERT_TRUE (std::isfinite (v));
        energy += (double) v * v;
    }
    const double rms = std::sqrt (energy / (double) recorded.size());
    EXPECT_GT (rms, 1e-3) << "the program's output is silent";
    EXPECT_LT (rms, 1.0);

    for (int attempt = 0; attempt < 600 && ! shot.existsAsFile(); ++attempt)
        juce::Thread::sleep (100);
    EXPECT_TRUE (shot.existsAsFile()) << "no window picture at " << shot.getFullPathName();
    program.stop();
    jack_deactivate (probe.client);
    jackd.stop();
    unsetenv ("TUBEFORGE_STANDALONE_SCREENSHOT");
    unsetenv ("TUBEFORGE_DATA_DIR");
}
// The output of a command line (standard output), run to its end.
juce::String outputOf (const juce::StringArray& args)
{
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut))
        return {};
    return child.readAllProcessOutput();
}

// A second launch on the data folder the first program holds, as a player double-clicks the icon again: it says on
// screen, in a window of its own, that the program runs already, asks the first program to bring its window forward
// (which goes on playing), and ends with status 1.
TEST (standaloneProgram, aSecondLaunchSaysSoOnScreenAndBringsTheFirstForward)
{
    ASSERT_TRUE (test::standaloneBinary().existsAsFile()) << test::standaloneBinary().getFullPathName();
    test::temporaryFolder logs, data;
    test::virtualDisplay xvfb (logs.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
    dataFolderLocation::factory().copyDirectoryTo (data.path());
    data.file ("showsplash.txt").replaceWithText ("false");
    const auto shot = logs.file ("first.png");
    setenv ("DISPLAY", xvfb.name.c_str(), 1);
    setenv ("TUBEFORGE_DATA_DIR", data.path().getFullPathName().toRawUTF8(), 1);
    setenv ("TUBEFORGE_STANDALONE_SCREENSHOT", shot.getFullPathName().toRawUTF8(), 1);
    test::process first ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("first.log"));
    ASSERT_TRUE (first.started());
    unsetenv ("TUBEFORGE_STANDALONE_SCREENSHOT");
    // Its window is up once its picture is written (up to 90 s on a busy machine).
    for (int attempt = 0; attempt < 900 && ! shot.existsAsFile() && first.running(); ++attempt)
        juce::Thread::sleep (100);
    ASSERT_TRUE (shot.existsAsFile()) << "the first program's window did not open: " << first.report();

    test::process second ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("second.log"));
    ASSERT_TRUE (second.started());
    const auto secondPid = juce::String ((int) second.id());
    bool shown = false;
    for (int attempt = 0; attempt < 300 && ! shown && second.running(); ++attempt)
    {
        juce::Thread::sleep (100);
        shown = outputOf ({ "xdotool", "search", "--onlyvisible", "--pid", secondPid, "--name", "Tubeforge 4" })
                    .trim()
                    .isNotEmpty();
    }
    EXPECT_TRUE (shown) << "the second launch showed nothing on screen: " << second.report();
    // It goes by itself after a few seconds, when the player has not closed it.
    for (int attempt = 0; attempt < 600 && second.running(); ++attempt)
        juce::Thread::sleep (100);
    const int status = second.stop (30);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status << "\n" << second.report();
    const auto said = logs.file ("second.log").loadFileAsString();
    EXPECT_TRUE (said.contains ("Tubeforge 4 is already running with the data folder " + data.path().getFullPathName()))
        << said;
    EXPECT_TRUE (said.contains ("Its window was brought forward")) << said;
    EXPECT_TRUE (first.running()) << "the first program did not take the request: " << first.report();
    first.stop (60);
    unsetenv ("TUBEFORGE_DATA_DIR");
    unsetenv ("DISPLAY");
}
// The player quits while the data folder can't take the live preset (something came to stand in its place): the window
// says so before it goes and the program ends only when the player has read it (here a second request to quit, as
// a session's end sends), with status 1; what the live preset would have held is kept under the state folder, and
// the next start says where.
TEST (standaloneProgram, aLivePresetTheDataFolderRefusesAtExitIsToldAndKept)
{
    ASSERT_TRUE (test::standaloneBinary().existsAsFile()) << test::standaloneBinary().getFullPathName();
    test::temporaryFolder logs, data, state;
    test::virtualDisplay xvfb (logs.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
    dataFolderLocation::factory().copyDirectoryTo (data.path());
    data.file ("showsplash.txt").replaceWithText ("false");
    const auto shot = logs.file ("window.png");
    setenv ("DISPLAY", xvfb.name.c_str(), 1);
    setenv ("TUBEFORGE_DATA_DIR", data.path().getFullPathName().toRawUTF8(), 1);
    const auto oldState = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    setenv ("XDG_STATE_HOME", state.path().getFullPathName().toRawUTF8(), 1);
    setenv ("TUBEFORGE_STANDALONE_SCREENSHOT", shot.getFullPathName().toRawUTF8(), 1);
    {
        test::process program ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("program.log"));
        ASSERT_TRUE (program.started());
        for (int attempt = 0; attempt < 900 && ! shot.existsAsFile() && program.running(); ++attempt)
            juce::Thread::sleep (100);
        ASSERT_TRUE (shot.existsAsFile()) << "the window did not open: " << program.report();
        // Something comes to stand where the live preset goes while the program plays.
        data.file ("livepreset.dat").deleteFile();
        ASSERT_TRUE (data.file ("livepreset.dat/in the way").create().wasOk());

        kill (program.id(), SIGTERM);
        for (int attempt = 0; attempt < 600 && ! logs.file ("program.log").loadFileAsString().contains ("could not save")
                              && program.running();
             ++attempt)
            juce::Thread::sleep (100);
        juce::Thread::sleep (500);
        EXPECT_TRUE (program.running()) << "the program went before its message could be read: " << program.report();
        const int status = program.stop (60); // the second request: the player has read it
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << status << "\n" << program.report();
    }
    const auto said = logs.file ("program.log").loadFileAsString();
    EXPECT_TRUE (said.contains (data.file ("livepreset.dat").getFullPathName())) << said;
    const auto kept = state.path().findChildFiles (juce::File::findFiles, true, "livepreset.dat");
    ASSERT_EQ (kept.size(), 1) << said;
    EXPECT_TRUE (said.contains (kept[0].getFullPathName())) << said;
    EXPECT_GT (kept[0].getSize(), 0);

    // The next start says where it was kept.
    ASSERT_TRUE (data.file ("livepreset.dat").deleteRecursively());
    shot.deleteFile();
    {
        test::process program ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("next.log"));
        for (int attempt = 0; attempt < 900 && ! shot.existsAsFile() && program.running(); ++attempt)
            juce::Thread::sleep (100);
        ASSERT_TRUE (shot.existsAsFile()) << "the window did not open: " << program.report();
        program.stop (60);
    }
    EXPECT_TRUE (logs.file ("next.log").loadFileAsString().contains (kept[0].getFullPathName()))
        << logs.file ("next.log").loadFileAsString();
    unsetenv ("TUBEFORGE_STANDALONE_SCREENSHOT");
    unsetenv ("TUBEFORGE_DATA_DIR");
    unsetenv ("DISPLAY");
    setenv ("XDG_STATE_HOME", oldState.toRawUTF8(), 1);
}
} // namespace
} // namespace tubeforge
