// The built plug-in in Ardour 7 without its window (its Lua session tool, "ardour7-lua", on Ardour's dummy back-end;
// how Ardour gets each piece: ardourhost.h): a session whose stereo track plays a guitar-like WAV that starts with
// silence through the plug-in, as LV2 and as VST3, exported offline as 32-bit float without dither or normalisation,
// sounds as `tubeforge-cli render` of the same state and input, to float rounding, whether the state is in the
// session, loaded as a preset while the engine runs, or saved and loaded as a user preset; mono and stereo tracks,
// hosts without a display and the factory presets Ardour offers.
//
// Each state case plays `runs` fresh Ardour sessions (2; TUBEFORGE_ARDOUR_RUNS=20 plays 20 of each, about five
// minutes for the three).
// Fails when Ardour, the tool or the plug-ins are missing.

#include "tests/engine/ardourhost.h"

#include <iostream>
#include <sys/wait.h>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;
using namespace ardour;

// Where Ardour gets the plug-in's state from: written into the session (restored when the session loads), or loaded
// as a preset while the engine runs.
struct ardourCase
{
    const char* name;
    const char* format;
    bool presetWhilePlaying;
    const char* lv2Plugin = ""; // which of the bundle's LV2s (the one with a MIDI input when empty)
};

class ardourPlays : public ::testing::TestWithParam<ardourCase>
{
};

TEST_P (ardourPlays, theStateAsTheToolRendersIt)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;

    // A state of its own (the factory default preset played 6 dB hotter), so that a state Ardour never handed over
    // cannot pass for it, and the tool's render of it.
    const inputFiles input;
    const auto known = input.folder.file ("known.dat");
    int code = 0;
    const auto saved = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--set",
                                  "global:inputadjustdb=6", "--save-state", known.getFullPathName(),
                                  input.mono.getFullPathName(), input.folder.file ("unused.wav").getFullPathName() },
                                code);
    ASSERT_EQ (code, 0) << saved;
    juce::MemoryBlock state;
    ASSERT_TRUE (known.loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512, known.getFullPathName());
    ASSERT_EQ (reference.size(), input.samples.size());
    ASSERT_GT (differenceDb (renderWithTool (input.mono, 512), reference), -20.0)
        << "the state does not change the sound";

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    ardourSession setup { c.format };
    setup.lv2Plugin = c.lv2Plugin;
    if (c.presetWhilePlaying)
    {
        ardour.addLv2Preset ("Known", state);
        setup.preset = "Known";
    }
    else
        setup.state = &state;
    const int runs = runsPerCase();
    for (int run = 0; run < runs; ++run)
    {
        juce::String log;
        const auto exported = playInArdour (ardour, "run" + juce::String (run), setup, input, log);
        ASSERT_EQ (exported.getNumChannels(), 2) << log;
        ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto played = channel (exported, ch);
            const auto db = differenceDb (played, reference);
            std::cout << c.name << " run " << run << " channel " << ch << ": " << db << " dB against the tool\n";
            EXPECT_LT (db, -100.0) << "run " << run << ", channel " << ch;
            EXPECT_GE (firstSound (played), onset) << "output before the input, run " << run;
        }
    }
}

// The RMS level of a signal in dB.
double levelDb (const std::vector<float>& x)
{
    double sum = 0.0;
    for (auto v : x)
        sum += (double) v * v;
    return x.empty() || sum == 0.0 ? -400.0 : 10.0 * std::log10 (sum / (double) x.size());
}

// Mono and stereo tracks as a producer sets them up: a DI on a mono track (strict I/O on, Ardour's default, and off)
// plays exactly as the same DI on both inputs of a stereo track, and a stereo track with the DI on its left input
// only plays as loud as both (within 0.1 dB); the stereo track plays as the tool renders the DI.
struct busCase
{
    const char* name;
    const char* format;
};

class ardourBuses : public ::testing::TestWithParam<busCase>
{
};

TEST_P (ardourBuses, aMonoTrackAndALeftOnlyInputPlayAsTheDiOnBothInputs)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    const auto leftOnly = input.folder.file ("left.wav");
    {
        juce::AudioBuffer<float> buffer (2, (int) input.samples.size());
        buffer.clear();
        buffer.copyFrom (0, 0, input.samples.data(), (int) input.samples.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (leftOnly.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512);
    ASSERT_EQ (reference.size(), input.samples.size());

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    const auto play = [&] (const juce::String& name, int inputs, bool strictIo, const juce::File& wav) {
        ardourSession setup { c.format, &state };
        setup.inputs = inputs;
        setup.strictIo = strictIo;
        setup.wav = wav;
        juce::String log;
        const auto exported = playInArdour (ardour, name, setup, input, log);
        EXPECT_EQ (exported.getNumChannels(), 2) << name << ": " << log;
        EXPECT_EQ (exported.getNumSamples(), (int) input.samples.size()) << name << ": " << log;
        return exported;
    };
    const auto both = play ("both", 2, true, input.stereo);
    ASSERT_EQ (both.getNumChannels(), 2);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (differenceDb (channel (both, ch), reference), -100.0) << "stereo track, channel " << ch;

    // With strict I/O a mono track stays mono after the plug-in, and Ardour's mono panner sends it to both sides of
    // the master at its pan law (-3 dB at the centre); without, the track takes the plug-in's two outputs.
    const struct
    {
        const char* name;
        int inputs;
        bool strictIo;
        float panGain;
    } monoTracks[] { { "monoStrict", 1, true, std::pow (10.0f, -3.0f / 20.0f) }, { "monoLoose", 1, false, 1.0f } };
    for (const auto& track : monoTracks)
    {
        const auto mono = play (track.name, track.inputs, track.strictIo, input.mono);
        if (mono.getNumChannels() != 2)
            continue;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto expected = channel (both, ch);
            for (auto& v : expected)
                v *= track.panGain;
            const auto db = differenceDb (channel (mono, ch), expected);
            std::cout << c.name << " " << track.name << " channel " << ch << ": " << db
                      << " dB against the stereo track, level " << levelDb (channel (mono, ch)) << " dB against "
                      << levelDb (channel (both, ch)) << " dB\n";
            EXPECT_LT (db, -100.0) << track.name << ", channel " << ch;
        }
    }

    const auto left = play ("left", 2, true, leftOnly);
    if (left.getNumChannels() == 2)
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto shortBy = levelDb (channel (both, ch)) - levelDb (channel (left, ch));
            std::cout << c.name << " left input only, channel " << ch << ": " << shortBy << " dB below both\n";
            EXPECT_LT (std::abs (shortBy), 0.1) << "channel " << ch;
        }
}

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourBuses,
                          ::testing::Values (busCase { "lv2", "LV2" }, busCase { "vst3", "VST3" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A host without a display, as on a render farm: with DISPLAY unset the plug-in makes no connection to an X server
// (every connect call of Ardour and the plug-in traced) and the export plays as the tool renders; with a display
// whose server goes away after the session (and the plug-in) loaded, and before the export, the export ends well and
// plays the same, and nothing connected to that server.
struct headlessCase
{
    const char* name;
    const char* format;
    bool displayDies;
};

class ardourHeadless : public ::testing::TestWithParam<headlessCase>
{
};

TEST_P (ardourHeadless, makesNoDisplayConnectionAndExports)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const juce::File strace ("/usr/bin/strace"), xvfb ("/usr/bin/Xvfb");
    ASSERT_TRUE (strace.existsAsFile()) << "strace is not installed (scripts/setup installs it)";
    ASSERT_TRUE (xvfb.existsAsFile()) << "Xvfb is not installed (scripts/setup installs \"xvfb\")";
    const inputFiles input;
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512);

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    const auto trace = ardour.file ("connect.trace");
    // A display of its own: a number no other server uses, and its server started for this test.
    std::unique_ptr<process> server;
    juce::String display;
    if (c.displayDies)
    {
        for (int n = 80 + (int) (getpid() % 400); n < 1000 && display.isEmpty(); ++n)
            if (! juce::File ("/tmp/.X11-unix/X" + juce::String (n)).exists()
                && ! juce::File ("/tmp/.X" + juce::String (n) + "-lock").exists())
                display = ":" + juce::String (n);
        ASSERT_TRUE (display.isNotEmpty());
        server = std::make_unique<process> (std::vector<std::string> { xvfb.getFullPathName().toStdString(),
                                                                       display.toStdString(), "-nolisten", "tcp" },
                                            ardour.file ("xvfb.log"));
        const auto socket = juce::File ("/tmp/.X11-unix/X" + display.substring (1));
        for (int i = 0; i < 200 && ! socket.exists(); ++i)
            juce::Thread::sleep (50);
        ASSERT_TRUE (socket.exists()) << "Xvfb did not start: " << ardour.file ("xvfb.log").loadFileAsString();
    }
    const auto ready = ardour.file ("ready"), go = ardour.file ("go");
    ardourSession setup { c.format, &state };
    setup.runExport = [&] (const std::vector<std::string>& lua, juce::String& output) {
        std::vector<std::string> command { "env" };
        if (c.displayDies)
            command.insert (command.end(), { "DISPLAY=" + display.toStdString(),
                                             "HOSTSOUND_READY=" + ready.getFullPathName().toStdString(),
                                             "HOSTSOUND_GO=" + go.getFullPathName().toStdString() });
        else
            command.insert (command.end(), { "-u", "DISPLAY" });
        command.insert (command.end(), { strace.getFullPathName().toStdString(), "-f", "-k", "-qq", "-e",
                                         "trace=connect", "-o", trace.getFullPathName().toStdString() });
        command.insert (command.end(), lua.begin(), lua.end());
        if (! c.displayDies)
            return runToEnd (command, ardour.logFile(), output);
        process host (command, ardour.logFile());
        for (int i = 0; i < 1200 && host.running() && ! ready.exists(); ++i)
            juce::Thread::sleep (100);
        // The display goes away while the session is loaded and no editor is open.
        server->stop();
        go.create();
        for (int i = 0; i < 3000 && host.running(); ++i)
            juce::Thread::sleep (100);
        const bool ended = ! host.running();
        const int status = host.stop();
        output = ardour.logFile().loadFileAsString();
        if (! ended)
            output << "\n(did not end within five minutes)";
        else if (WIFSIGNALED (status))
            output << "\n(killed by signal " << WTERMSIG (status) << ")";
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    };
    juce::String log;
    const auto exported = playInArdour (ardour, "headless", setup, input, log);
    ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
    if (c.displayDies)
        EXPECT_TRUE (ready.exists()) << log;
    for (int ch = 0; ch < exported.getNumChannels(); ++ch)
        EXPECT_LT (differenceDb (channel (exported, ch), reference), -100.0) << "channel " << ch;
    juce::StringArray connections;
    connections.addLines (trace.loadFileAsString());
    juce::StringArray toDisplay;
    // A connection's line, and the call stack strace prints below it.
    for (int i = 0; i < connections.size(); ++i)
        if (connections[i].contains ("X11-unix") || connections[i].contains ("htons(6000)"))
            for (int j = i; j < connections.size() && (j == i || connections[j].startsWith (" > ")); ++j)
                toDisplay.add (connections[j]);
    EXPECT_TRUE (trace.existsAsFile()) << "no trace of the connect calls: " << log;
    EXPECT_TRUE (toDisplay.isEmpty()) << "connections to an X server:\n" << toDisplay.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourHeadless,
                          ::testing::Values (headlessCase { "lv2NoDisplay", "LV2", false },
                                             headlessCase { "vst3NoDisplay", "VST3", false },
                                             headlessCase { "lv2DisplayDies", "LV2", true },
                                             headlessCase { "vst3DisplayDies", "VST3", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A user preset through Ardour's own preset handling, as its preset menu does: the plug-in's state saved as a preset
// and loaded back (a hung load is told from a slow one by a minute after the save: a busy machine's load takes a few
// seconds, a hang never ends; the time it took is printed), and the export after the load plays as before, as the
// tool renders the state.
struct userPresetCase
{
    const char* name;
    const char* format;
    const char* lv2Plugin = ""; // which of the bundle's LV2s (the one with a MIDI input when empty)
};

class ardourUserPreset : public ::testing::TestWithParam<userPresetCase>
{
};

TEST_P (ardourUserPreset, savesAndLoadsWithoutHangingAndPlaysTheSame)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512);

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    ardourSession setup { c.format, &state };
    setup.lv2Plugin = c.lv2Plugin;
    bool loadCameBack = false;
    setup.runExport = [&] (const std::vector<std::string>& lua, juce::String& output) {
        std::vector<std::string> command { "env", "HOSTSOUND_USER_PRESET=Mine" };
        command.insert (command.end(), lua.begin(), lua.end());
        process host (command, ardour.logFile());
        int savedAt = -1;
        int i = 0;
        for (; i < 3000 && host.running(); ++i)
        {
            const auto text = ardour.logFile().loadFileAsString();
            if (savedAt < 0 && text.contains ("preset saved: "))
                savedAt = i;
            if (! loadCameBack && text.contains ("user preset loaded: "))
            {
                loadCameBack = true;
                std::cout << "[          ] the preset loaded " << (i - savedAt) * 0.1 << " s after the save" << std::endl;
            }
            if (savedAt >= 0 && ! loadCameBack && i - savedAt > 600)
                break;
            juce::Thread::sleep (100);
        }
        const bool ended = ! host.running();
        const int status = host.stop();
        output = ardour.logFile().loadFileAsString();
        loadCameBack = loadCameBack || output.contains ("user preset loaded: ");
        if (! ended)
            output << "\n(stopped: " << (savedAt >= 0 && ! loadCameBack ? "the preset load did not come back within a minute"
                                                                        : "it did not end within five minutes")
                   << ")";
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    };
    juce::String log;
    const auto exported = playInArdour (ardour, "userpreset", setup, input, log);
    EXPECT_TRUE (loadCameBack) << log;
    ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
    for (int ch = 0; ch < exported.getNumChannels(); ++ch)
        EXPECT_LT (differenceDb (channel (exported, ch), reference), -100.0) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourUserPreset,
                          ::testing::Values (userPresetCase { "lv2", "LV2" }, userPresetCase { "vst3", "VST3" },
                                             userPresetCase { "lv2WithoutMidi", "LV2", lv2WithoutMidiUri }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Ardour offers every factory preset as a preset of the plug-in (the LV2's presets in its bundle, the VST3's program
// list), and one of them loaded through Ardour's preset handling while the engine runs plays as
// `tubeforge-cli render --preset` of the same preset.
class ardourFactoryPresets : public ::testing::TestWithParam<userPresetCase>
{
};

TEST_P (ardourFactoryPresets, offersEveryFactoryPresetAndPlaysOneAsTheToolDoes)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    const juce::String chosen = "Ironhill II Crunch";
    const auto chosenState = input.folder.file ("chosen.dat");
    int code = 0;
    const auto saved = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--preset",
                                  chosen, "--save-state", chosenState.getFullPathName(), input.mono.getFullPathName(),
                                  input.folder.file ("unused.wav").getFullPathName() },
                                code);
    ASSERT_EQ (code, 0) << saved;
    const auto reference = renderWithTool (input.mono, 512, chosenState.getFullPathName());
    ASSERT_EQ (reference.size(), input.samples.size());
    ASSERT_GT (differenceDb (renderWithTool (input.mono, 512), reference), -20.0) << "the preset sounds as the default";
    const auto factory = factoryPresetNames();
    ASSERT_EQ (factory.size(), 36);

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    ardourSession setup { c.format, &state };
    setup.lv2Plugin = c.lv2Plugin;
    setup.preset = chosen;
    setup.runExport = [&] (const std::vector<std::string>& lua, juce::String& output) {
        const auto labels = ardour.file ("labels.txt");
        labels.replaceWithText (factory.joinIntoString ("\n") + "\n", false, false, "\n");
        std::vector<std::string> command { "env", "HOSTSOUND_FIND_PRESETS=" + labels.getFullPathName().toStdString() };
        command.insert (command.end(), lua.begin(), lua.end());
        return runToEnd (command, ardour.logFile(), output);
    };
    juce::String log;
    const auto exported = playInArdour (ardour, "factorypreset", setup, input, log);
    for (const auto& name : factory)
        EXPECT_TRUE (log.contains ("offered preset: " + name + "\n")) << "Ardour does not offer " << name << ":\n" << log;
    ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
    for (int ch = 0; ch < exported.getNumChannels(); ++ch)
    {
        const auto db = differenceDb (channel (exported, ch), reference);
        std::cout << c.name << ", preset " << chosen << ", channel " << ch << ": " << db << " dB against the tool\n";
        EXPECT_LT (db, -100.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourFactoryPresets,
                          ::testing::Values (userPresetCase { "lv2", "LV2" }, userPresetCase { "vst3", "VST3" },
                                             userPresetCase { "lv2WithoutMidi", "LV2", lv2WithoutMidiUri }),
                          [] (const auto& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourPlays,
                          ::testing::Values (ardourCase { "lv2StateInTheSession", "LV2", false },
                                             ardourCase { "lv2PresetLoadedWhilePlaying", "LV2", true },
                                             ardourCase { "vst3StateInTheSession", "VST3", false },
                                             ardourCase { "lv2WithoutMidiStateInTheSession", "LV2", false,
                                                          lv2WithoutMidiUri },
                                             ardourCase { "lv2WithoutMidiPresetLoadedWhilePlaying", "LV2", true,
                                                          lv2WithoutMidiUri }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
