// Tubeforge installed as a user installs it: `cmake --install` into a temporary prefix, which is then moved elsewhere
// (so nothing may depend on where it was installed, nor on the build tree), with the factory data folder made
// read-only, a home folder of the test's own and no data folder named in the environment. The installed LV2 plays in
// jalv on a dummy JACK server, the installed VST3 in JUCE's host, both sample for sample as `tubeforge-cli render`
// renders the default preset; the installed program names its JACK client, answers --help and refuses a second launch; whatever they
// write lands in the user's folders and nothing in the factory folder. Fails when the build is incomplete or a
// program (jackd, jalv, Xvfb, lv2_validate) is missing.

#include "tests/engine/clitool.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/jackplayrecord.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <map>
#include <vector>

extern char** environ;

namespace tubeforge::test
{
namespace
{
const char* const pluginUri = "https://korvane-electronics.com/plugins/tubeforge4";

// A program started with the test's environment, its output in a log file and its input a pipe that stays open
// until it is stopped (jalv ends at the end of its input).
class program : public process
{
public:
    program (const std::vector<std::string>& args, const juce::File& log) : process (args, log, true) {}
};

// The test's JACK client, which looks at the programs' ports.
struct jackProbe
{
    jack_client_t* client = nullptr;

    bool open (const std::string& server)
    {
        client = openWhenTheServerRuns ("tubeforge_install_probe", server);
        return client != nullptr;
    }

    std::vector<std::string> ports (const std::string& prefix, unsigned long flags) { return portsOf (client, prefix, flags); }

    ~jackProbe()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
};

// Every file of a folder with its size and time of change, to see that nothing was written into it.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*",
                                                juce::File::FollowSymlinks::no))
        lines.add (f.getRelativePathFrom (folder) + " " + juce::String (f.getSize()) + " "
                   + juce::String (f.getLastModificationTime().toMilliseconds()));
    lines.sort (false);
    return lines;
}

std::vector<float> readLeft (const juce::File& file, double& rate)
{
    return readWav (file, &rate);
}

bool writeStereo (const juce::File& file, const std::vector<float>& mono, double rate)
{
    juce::AudioBuffer<float> buffer (2, (int) mono.size());
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, mono.data(), (int) mono.size());
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// How far apart two renderings of one signal are: the residual's RMS over the reference's, at the lag (the played
// one later by 0 to maxLag samples) where they match best. lag receives that lag.
double mismatch (const std::vector<float>& reference, const std::vector<float>& played, int maxLag, int& lag)
{
    double best = 1e9;
    const size_t length = reference.size();
    for (int l = 0; l <= maxLag; ++l)
    {
        if (played.size() < length + (size_t) l)
            break;
        double residual = 0.0, energy = 0.0;
        for (size_t k = 0; k < length; ++k)
        {
            const double d = (double) played[k + (size_t) l] - reference[k];
            residual += d * d;
            energy += (double) reference[k] * reference[k];
        }
        const double ratio = std::sqrt (residual / std::max (energy, 1e-30));
        if (ratio < best)
            best = ratio, lag = l;
    }
    return best;
}

// An installation of the build in a temporary prefix, moved after installing, and a home folder for the programs.
class installed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto first = folder.file ("first-prefix");
        int code = -1;
        const auto output = runProgram ({ TUBEFORGE_TEST_CMAKE, "--install", TUBEFORGE_TEST_BUILD_DIR, "--prefix",
                                          first.getFullPathName() },
                                        code);
        ASSERT_EQ (code, 0) << output;
        ASSERT_TRUE (first.moveFileTo (prefix)) << "the installation could not be moved";
        factory = prefix.getChildFile ("share/tubeforge4");
        ASSERT_TRUE (factory.getChildFile ("default_preset.dat").existsAsFile());
        // Read-only for everyone but root, which the listing check stands in for.
        runProgram ({ "chmod", "-R", "a-w", factory.getFullPathName() }, code);
        before = listing (factory);
        home = folder.file ("home");
        ASSERT_TRUE (home.getChildFile ("run").createDirectory());
        for (const auto& [name, value] :
             std::map<std::string, juce::String> { { "HOME", home.getFullPathName() },
                                                   { "XDG_DATA_HOME", home.getFullPathName() + "/.local/share" },
                                                   { "XDG_CONFIG_HOME", home.getFullPathName() + "/.config" },
                                                   { "XDG_RUNTIME_DIR", home.getFullPathName() + "/run" },
                                                   { "LV2_PATH", prefix.getFullPathName() + "/lib/lv2:/usr/lib/lv2" } })
            setenv (name.c_str(), value.toRawUTF8(), 1);
        unsetenv ("TUBEFORGE_DATA_DIR");
        unsetenv ("TUBEFORGE_FACTORY_DATA_DIR");
    }

    void TearDown() override
    {
        probe.reset();
        jackd.reset();
        unsetenv ("JACK_DEFAULT_SERVER");
        EXPECT_EQ (listing (factory).joinIntoString ("\n"), before.joinIntoString ("\n"))
            << "something was written into the factory data folder";
        int code = 0;
        runProgram ({ "chmod", "-R", "u+w", prefix.getFullPathName() }, code);
    }

    // A JACK server with the dummy back-end under a name of this process, the probe client on it, and the programs
    // started from now on pointed at it.
    void startJack()
    {
        server = "tubeforge_install_" + std::to_string (getpid());
        jackd = std::make_unique<program> (dummyJackServer (server, 512), folder.file ("jackd.log"));
        probe = std::make_unique<jackProbe>();
        ASSERT_TRUE (probe->open (server)) << folder.file ("jackd.log").loadFileAsString();
        setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    }

    // Waits up to 90 s (a loaded machine starts programs slowly) for a client's two input and two output ports.
    void waitForPorts (const std::string& client, program& owner, std::vector<std::string>& inputs,
                       std::vector<std::string>& outputs)
    {
        for (int attempt = 0; attempt < 900 && (inputs.size() < 2 || outputs.size() < 2) && owner.running(); ++attempt)
        {
            juce::Thread::sleep (100);
            inputs = probe->ports (client, JackPortIsInput);
            outputs = probe->ports (client, JackPortIsOutput);
        }
    }

    juce::File userFolder() const { return home.getChildFile (".local/share/tubeforge4"); }
    // The plug-in read the factory data of the (moved) installation, not the build tree's, through the user's folder,
    // which it made.
    void expectTheUsersFolderMirrorsTheInstalledFactory() const
    {
        const auto preset = userFolder().getChildFile ("default_preset.dat");
        EXPECT_TRUE (preset.isSymbolicLink());
        EXPECT_EQ (preset.getLinkedTarget().getFullPathName(),
                   factory.getChildFile ("default_preset.dat").getFullPathName());
    }

    juce::File bin (const char* name) const { return prefix.getChildFile ("bin").getChildFile (name); }

    // The default preset's rendering of two seconds of DI by the build's own tool and data folder, and that DI.
    void renderReference (std::vector<float>& input, std::vector<float>& reference)
    {
        int code = -1;
        const auto di = folder.file ("di.wav"), in = folder.file ("in.wav"), ref = folder.file ("reference.wav");
        auto output = runProgram ({ cliBinary().getFullPathName(), "di", "--seconds", "2", "--rate", "48000",
                                    di.getFullPathName() },
                                  code);
        ASSERT_EQ (code, 0) << output;
        double rate = 0.0;
        input = readLeft (di, rate);
        ASSERT_EQ (rate, 48000.0);
        ASSERT_TRUE (writeStereo (in, input, rate));
        output = runProgram ({ cliBinary().getFullPathName(), "render", "--data",
                               juce::String (TUBEFORGE_TEST_BUILD_DIR) + "/data", "--rate", "48000", "--block", "512",
                               in.getFullPathName(), ref.getFullPathName() },
                            code);
        ASSERT_EQ (code, 0) << output;
        reference = readLeft (ref, rate);
        ASSERT_EQ (reference.size(), input.size());
    }

    temporaryFolder folder;
    juce::File prefix = folder.file ("moved prefix");
    juce::File factory, home;
    juce::StringArray before;
    std::string server;
    std::unique_ptr<program> jackd;
    std::unique_ptr<jackProbe> probe;
};

TEST_F (installed, layOutLikeLinuxAudioSoftwareAndTheLv2BundleValidates)
{
    for (const auto* path : { "bin/tubeforge-standalone", "bin/tubeforge-cli", "lib/lv2/tubeforge4.lv2/manifest.ttl",
                              "lib/lv2/tubeforge4.lv2/libtubeforge4.so",
                              "lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge4.so",
                              // the helper compiled circuits run in, beside every binary that may load one
                              "bin/tubeforge-circuithost", "lib/lv2/tubeforge4.lv2/tubeforge-circuithost",
                              "lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge-circuithost",
                              "share/tubeforge4/gui/tubeforge 4/splash.jpg", "share/applications/tubeforge4.desktop",
                              "share/icons/hicolor/scalable/apps/tubeforge4.svg" })
        EXPECT_TRUE (prefix.getChildFile (path).existsAsFile()) << path;
    const auto desktop = prefix.getChildFile ("share/applications/tubeforge4.desktop").loadFileAsString();
    EXPECT_TRUE (desktop.contains ("\nExec=tubeforge-standalone\n")) << desktop;
    EXPECT_TRUE (desktop.contains ("\nIcon=tubeforge4\n")) << desktop;
    // No space in a plug-in's path: hosts and tools that split at spaces read them whole.
    for (const auto& f : prefix.getChildFile ("lib").findChildFiles (juce::File::findFilesAndDirectories, true))
        EXPECT_FALSE (f.getFullPathName().fromFirstOccurrenceOf (prefix.getFullPathName(), false, false).contains (" "))
            << f.getFullPathName();

    juce::StringArray command { "lv2_validate" };
    for (const auto& ttl : prefix.getChildFile ("lib/lv2/tubeforge4.lv2").findChildFiles (juce::File::findFiles, false,
                                                                                          "*.ttl"))
        command.add (ttl.getFullPathName());
    // manifest.ttl, ui.ttl, and the plug-in's two descriptions: dsp.ttl, and nomidi.ttl without a MIDI input.
    ASSERT_EQ (command.size(), 5) << command.joinIntoString (" ");
    int code = -1;
    const auto report = runProgram (command, code);
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report;
    for (const char* description : { "dsp.ttl", "nomidi.ttl" })
    {
        const auto dsp = prefix.getChildFile ("lib/lv2/tubeforge4.lv2").getChildFile (description).loadFileAsString();
        EXPECT_TRUE (dsp.contains ("lv2:SimulatorPlugin")) << description << ":\n" << dsp;
        EXPECT_TRUE (dsp.contains ("foaf:mbox <mailto:support@korvane-electronics.com>")) << description << ":\n" << dsp;
    }

    // The VST3's factory information carries the plain e-mail address, which hosts show as it is.
    juce::MemoryBlock vst3;
    ASSERT_TRUE (prefix.getChildFile ("lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge4.so").loadFileAsData (vst3));
    const std::string bytes (static_cast<const char*> (vst3.getData()), vst3.getSize());
    EXPECT_NE (bytes.find (std::string ("support@korvane-electronics.com") + '\0'), std::string::npos);
    EXPECT_EQ (bytes.find ("mailto:support@korvane-electronics.com"), std::string::npos);
}

// No installed binary holds a path of the build tree or of the sources (as `strings` would show it): what it reads it
// finds from where it lies.
TEST_F (installed, noBinaryHoldsAPathOfTheBuildTreeOrTheSources)
{
    const juce::String buildTree (TUBEFORGE_TEST_BUILD_DIR);
    const auto sources = sourceTree().getFullPathName();
    int checked = 0;
    for (const auto* path : { "bin/tubeforge-standalone", "bin/tubeforge-cli", "bin/tubeforge-circuithost",
                              "lib/lv2/tubeforge4.lv2/libtubeforge4.so", "lib/lv2/tubeforge4.lv2/tubeforge-circuithost",
                              "lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge4.so",
                              "lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge-circuithost" })
    {
        juce::MemoryBlock binary;
        ASSERT_TRUE (prefix.getChildFile (path).loadFileAsData (binary)) << path;
        const std::string bytes (static_cast<const char*> (binary.getData()), binary.getSize());
        for (const auto& [what, text] : { std::pair { "the build tree", buildTree }, { "the sources", sources } })
        {
            const auto at = bytes.find (text.toStdString());
            EXPECT_EQ (at, std::string::npos)
                << path << " holds a path of " << what << ": "
                << juce::String (bytes.substr (at == std::string::npos ? 0 : at, 120).c_str());
        }
        ++checked;
    }
    EXPECT_EQ (checked, 7);
    // And the installed tool reads the (moved) installation's factory presets.
    int code = -1;
    const auto listed = runProgram ({ bin ("tubeforge-cli").getFullPathName(), "presets" }, code);
    EXPECT_EQ (code, 0) << listed;
    EXPECT_TRUE (listed.contains ("36 presets")) << listed;
}

// An installation whose factory data folder has gone: the installed tool says which folders it looked in for it.
TEST_F (installed, aMissingFactoryFolderSaysWhereItLooked)
{
    const auto away = prefix.getChildFile ("share/tubeforge4-away");
    ASSERT_TRUE (factory.moveFileTo (away));
    int code = -1;
    const auto said = runProgram ({ bin ("tubeforge-cli").getFullPathName(), "modules" }, code);
    ASSERT_TRUE (away.moveFileTo (factory));
    EXPECT_TRUE (said.contains ("GUI data could not be found. Please reinstall!")) << said;
    EXPECT_TRUE (said.contains (userFolder().getChildFile ("gui/tubeforge 4").getFullPathName())) << said;
    // Where the factory folder would be for the tool: beside it in its prefix, and in the folders above.
    for (const auto& looked : { factory, prefix.getParentDirectory().getChildFile ("share/tubeforge4") })
        EXPECT_TRUE (said.contains (looked.getFullPathName() + "\n") || said.endsWith (looked.getFullPathName()))
            << "does not name " << looked.getFullPathName() << ":\n" << said;
}

// An installation whose factory data folder has gone: the installed VST3 plays nothing, not the bare DI.
TEST_F (installed, aMissingFactoryFolderPlaysNothingInTheVst3)
{
    std::vector<float> input, reference;
    renderReference (input, reference);
    ASSERT_FALSE (HasFatalFailure());
    const auto away = prefix.getChildFile ("share/tubeforge4-away");
    ASSERT_TRUE (factory.moveFileTo (away));
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, prefix.getChildFile ("lib/vst3/tubeforge4.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    double loudest = 0.0, given = 0.0;
    for (size_t offset = 0; offset + 512 <= input.size(); offset += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + offset, 512);
        given = std::max (given, (double) block.getMagnitude (0, 0, 512));
        plugin->processBlock (block, midi);
        loudest = std::max (loudest, (double) block.getMagnitude (0, 512));
    }
    plugin->releaseResources();
    plugin.reset();
    ASSERT_TRUE (away.moveFileTo (factory));
    ASSERT_GT (given, 0.01);
    EXPECT_EQ (loudest, 0.0) << "without its factory folder the plug-in played up to " << loudest << " (the input's peak "
                              << given << ")";
}

TEST_F (installed, lv2PlaysTheDefaultPresetInJalvLikeTheCommandLineRender)
{
    std::vector<float> input, reference;
    renderReference (input, reference);
    ASSERT_FALSE (HasFatalFailure());

    startJack();
    ASSERT_FALSE (HasFatalFailure());
    // Played in freewheel, so that no cycle is lost on a busy machine; the DI then silence, for the lag search.
    auto signal = input;
    signal.resize (input.size() + 4096, 0.0f);
    jackPlayRecord io (server, signal);
    ASSERT_TRUE (io.connectedToTheServer()) << folder.file ("jackd.log").loadFileAsString();

    const std::string name = "tubeforge_jalv_" + std::to_string (getpid());
    const auto log = folder.file ("jalv.log");
    program jalv ({ "jalv", "-x", "-n", name, pluginUri }, log);
    // The default preset loads when the plug-in is first prepared, before its client is active.
    juce::String failure;
    const auto played = io.run (name, [&] { return jalv.running(); }, failure);
    ASSERT_EQ (played.size(), signal.size()) << failure << "\n" << log.loadFileAsString();
    EXPECT_TRUE (jalv.running()) << log.loadFileAsString();
    jalv.stop();

    int lag = -1;
    const double ratio = mismatch (reference, played, 4096, lag);
    std::cout << "jalv against the render: residual " << ratio << " of the signal, lag " << lag << " samples\n";
    EXPECT_EQ (ratio, 0.0) << "jalv's output differs from the render at best by " << ratio << " (lag " << lag << ")";
    expectTheUsersFolderMirrorsTheInstalledFactory();
}

// The installed VST3 plays in JUCE's own VST3 host (the built one plays in Ardour in the engine tests).
TEST_F (installed, vst3PlaysTheDefaultPresetLikeTheCommandLineRender)
{
    std::vector<float> input, reference;
    renderReference (input, reference);
    ASSERT_FALSE (HasFatalFailure());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, prefix.getChildFile ("lib/vst3/tubeforge4.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Tubeforge 4");
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (const std::vector<float>& signal) {
        std::vector<float> out;
        for (size_t offset = 0; offset < signal.size(); offset += 512)
        {
            const int n = (int) std::min<size_t> (512, signal.size() - offset);
            block.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal.data() + offset, n);
            plugin->processBlock (block, midi);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        }
        return out;
    };
    const auto played = play (input);

    // The tail it reports covers its answer to a loud impulse: after the tail it has fallen at least 40 dB.
    std::vector<float> impulse (48000 * 2, 0.0f);
    impulse[24000] = 0.9f;
    const auto answer = play (impulse);
    plugin->releaseResources();
    const double tail = plugin->getTailLengthSeconds();
    plugin.reset();
    float peak = 0.0f;
    for (size_t k = 24000; k < answer.size(); ++k)
        peak = std::max (peak, std::abs (answer[k]));
    ASSERT_GT (peak, 0.0f);
    size_t last = 24000;
    for (size_t k = 24000; k < answer.size(); ++k)
        if (std::abs (answer[k]) > peak * 0.01f)
            last = k;
    const double decay = (double) (last - 24000) / 48000.0;
    std::cout << "the impulse falls 40 dB in " << decay << " s; the reported tail is " << tail << " s\n";
    EXPECT_GE (tail, decay);
    int lag = -1;
    const double ratio = mismatch (reference, played, 0, lag);
    std::cout << "VST3 against the render: residual " << ratio << " of the signal\n";
    EXPECT_EQ (ratio, 0.0) << "the VST3's output differs from the render by " << ratio;
    expectTheUsersFolderMirrorsTheInstalledFactory();
}

TEST_F (installed, programAnswersHelpNamesItsJackClientRefusesASecondLaunchAndKeepsItsFilesInTheUsersFolder)
{
    // Without a display, before anything else.
    unsetenv ("DISPLAY");
    int code = -1;
    auto output = runProgram ({ bin ("tubeforge-standalone").getFullPathName(), "--help" }, code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (output.startsWith ("Usage: tubeforge-standalone")) << output;
    EXPECT_TRUE (output.contains ("--version")) << output;
    output = runProgram ({ bin ("tubeforge-standalone").getFullPathName(), "--version" }, code);
    EXPECT_EQ (code, 0);
    EXPECT_TRUE (output.startsWith ("Tubeforge 4 4.")) << output;
    output = runProgram ({ bin ("tubeforge-standalone").getFullPathName(), "--bogus" }, code);
    EXPECT_EQ (code, 2) << output;

    virtualDisplay xvfb (folder.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << folder.file ("xvfb.log").loadFileAsString();
    startJack();
    ASSERT_FALSE (HasFatalFailure());
    setenv ("DISPLAY", xvfb.name.c_str(), 1);

    // No device set-up saved: the running JACK server is chosen.
    const auto log = folder.file ("program.log");
    program first ({ bin ("tubeforge-standalone").getFullPathName().toStdString() }, log);
    std::vector<std::string> inputs, outputs;
    waitForPorts ("tubeforge4:", first, inputs, outputs);
    ASSERT_GE (inputs.size(), 2u) << log.loadFileAsString();
    EXPECT_EQ (inputs[0], "tubeforge4:in_1");
    ASSERT_GE (outputs.size(), 2u);
    EXPECT_EQ (outputs[0], "tubeforge4:out_1");

    output = runProgram ({ bin ("tubeforge-standalone").getFullPathName() }, code);
    EXPECT_EQ (code, 1);
    EXPECT_TRUE (output.contains ("Tubeforge 4 is already running")) << output;
    EXPECT_TRUE (first.running()) << log.loadFileAsString();

    // The program quits in order on SIGTERM, saving what it keeps; a busy machine makes that slow (the default ten
    // seconds were not always enough at a load of 50).
    const auto quitStart = juce::Time::getMillisecondCounterHiRes();
    const int status = first.stop (120);
    std::cout << "the program quit in " << (juce::Time::getMillisecondCounterHiRes() - quitStart) / 1000.0 << " s\n";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status << "\n" << log.loadFileAsString();
    unsetenv ("DISPLAY");
    // What the program keeps lands in the user's folder: the live preset and the device set-up it chose.
    EXPECT_TRUE (userFolder().getChildFile ("livepreset.dat").existsAsFile());
    EXPECT_FALSE (userFolder().getChildFile ("livepreset.dat").isSymbolicLink());
    const auto devices = userFolder().getChildFile ("livedevices.xml").loadFileAsString();
    EXPECT_TRUE (devices.contains ("deviceType=\"JACK\"")) << devices;
}
} // namespace
} // namespace tubeforge::test
