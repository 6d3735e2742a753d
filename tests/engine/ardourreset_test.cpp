// "Reset to default" of the built plug-in in an Ardour 7 session (its Lua session tool on the dummy back-end, as in
// ardourhost.h): what the export plays after it. Fails when Ardour, the tool or the plug-ins are missing.

#include "tests/engine/ardourhost.h"

#include <iostream>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;
using namespace ardour;

// "Reset to default" in Ardour (its Lua tool's reset of the plug-in, as the plug-in window's menu does) on a session
// that plays the factory default preset: the export after the reset plays as before, the tool's render of that
// preset, because each parameter's default is its control's value in the preset; the host lists the parameters by
// the names of the controls they drive.
TEST (builtPluginInArdour, vst3ResetToDefaultKeepsThePresetsSoundAndNamesItsControls)
{
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512);
    ASSERT_EQ (reference.size(), input.samples.size());

    ardourHost ardour;
    ardour.scanVst3();
    for (const bool reset : { false, true })
    {
        ardourSession setup { "VST3", &state };
        setup.runExport = [&] (const std::vector<std::string>& lua, juce::String& output) {
            std::vector<std::string> command { "env", "HOSTSOUND_PARAMETER_NAMES=1" };
            if (reset)
                command.push_back ("HOSTSOUND_RESET=1");
            command.insert (command.end(), lua.begin(), lua.end());
            return runToEnd (command, ardour.logFile(), output);
        };
        juce::String log;
        const auto exported = playInArdour (ardour, reset ? "reset" : "asLoaded", setup, input, log);
        ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
        if (reset)
            EXPECT_TRUE (log.contains ("reset to default")) << log;
        for (int ch = 0; ch < exported.getNumChannels(); ++ch)
        {
            const auto db = differenceDb (channel (exported, ch), reference);
            std::cout << (reset ? "after the reset" : "as loaded") << ", channel " << ch << ": " << db
                      << " dB against the tool\n";
            EXPECT_LT (db, -100.0) << (reset ? "after the reset" : "as loaded") << ", channel " << ch;
        }
        // The default preset's amplifier (the 8808) by its panel's names; a parameter the rig does not bind (it has
        // no pedal) keeps its own name.
        const std::pair<int, const char*> names[] { { 0, "Gain" },      { 1, "Bass" },      { 2, "Middle" },
                                                    { 3, "Treble" },    { 4, "Lead" },      { 11, "Presence" },
                                                    { 12, "Master" },   { 16, "Switch 1" } };
        for (const auto& [index, name] : names)
            EXPECT_TRUE (log.contains ("parameter " + juce::String (index) + ": " + name + "\n"))
                << "parameter " << index << " is not named \"" << name << "\":\n" << log;
    }
}

// A saved session whose plug-in plays a factory preset other than the default one, reopened, and every parameter
// reset to its default ("Reset to default" in Ardour's plug-in menu, its Lua tool's reset): the LV2's export plays
// as `tubeforge-cli render` of that preset, as it did before the reset. (Ardour 7.3 reads a VST3's parameter
// defaults once, when it makes the instance, before it restores the session's state, and ignores the plug-in's
// kParamTitlesChanged: its reset of a VST3 sets the defaults of the rig a fresh instance starts with.)
struct reopenedCase
{
    const char* name;
    const char* format;
    const char* preset;
    const char* lv2Plugin = ""; // which of the bundle's LV2s (the one with a MIDI input when empty)
};

class ardourReopenedReset : public ::testing::TestWithParam<reopenedCase>
{
};

TEST_P (ardourReopenedReset, playsThePresetAsBeforeTheReset)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    const auto presetState = input.folder.file ("preset.dat");
    int code = 0;
    const auto saved = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--preset",
                                  c.preset, "--save-state", presetState.getFullPathName(), input.mono.getFullPathName(),
                                  input.folder.file ("unused.wav").getFullPathName() },
                                code);
    ASSERT_EQ (code, 0) << saved;
    juce::MemoryBlock state;
    ASSERT_TRUE (presetState.loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512, presetState.getFullPathName());
    ASSERT_EQ (reference.size(), input.samples.size());
    ASSERT_GT (differenceDb (renderWithTool (input.mono, 512), reference), -20.0) << "the preset sounds as the default";

    ardourHost ardour;
    if (juce::String (c.format) == "VST3")
        ardour.scanVst3();
    ardourSession setup { c.format, &state };
    setup.lv2Plugin = c.lv2Plugin;
    setup.runExport = [&] (const std::vector<std::string>& lua, juce::String& output) {
        std::vector<std::string> command { "env", "HOSTSOUND_RESET=1" };
        command.insert (command.end(), lua.begin(), lua.end());
        return runToEnd (command, ardour.logFile(), output);
    };
    juce::String log;
    const auto exported = playInArdour (ardour, "reopened", setup, input, log);
    ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
    EXPECT_TRUE (log.contains ("reset to default")) << log;
    for (int ch = 0; ch < exported.getNumChannels(); ++ch)
    {
        const auto db = differenceDb (channel (exported, ch), reference);
        std::cout << c.name << ", after the reset, channel " << ch << ": " << db << " dB against the tool\n";
        EXPECT_LT (db, -100.0) << "channel " << ch;
    }
}

// A saved session of the LV2 without a MIDI input whose control ports hold values its state does not (a knob moved
// in the host, then moved again in the plug-in's own editor, which tells the host nothing), reopened: the export plays
// the state, as `tubeforge-cli render` of it, not the ports' values (which would differ by more than -40 dB); the
// ports set a parameter only when they move.
TEST (builtPluginInArdour, lv2WithoutMidiReopenedWithPortsTheStateDoesNotHoldPlaysItsState)
{
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    const auto state = defaultPresetState();
    ASSERT_GT (state.getSize(), 0u);
    const auto reference = renderWithTool (input.mono, 512);
    ASSERT_EQ (reference.size(), input.samples.size());
    const std::pair<juce::String, float> ports[] { { "amp_gain", 0.95f }, { "bass", 1.0f }, { "treble", 0.05f } };
    juce::StringArray asThePortsSay;
    for (const auto& [symbol, value] : ports)
        asThePortsSay.addArray ({ "--automate", symbol + "@0=" + juce::String (value) });
    ASSERT_GT (differenceDb (renderWithTool (input.mono, 512, {}, asThePortsSay), reference), -40.0)
        << "the ports' values hardly change the sound";

    ardourHost ardour;
    ardourSession setup { "LV2", &state };
    setup.lv2Plugin = lv2WithoutMidiUri;
    setup.portValues.assign (std::begin (ports), std::end (ports));
    juce::String log;
    const auto exported = playInArdour (ardour, "staleports", setup, input, log);
    ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
    for (int ch = 0; ch < exported.getNumChannels(); ++ch)
    {
        const auto db = differenceDb (channel (exported, ch), reference);
        std::cout << "reopened, channel " << ch << ": " << db << " dB against the tool's render of the state\n";
        EXPECT_LT (db, -100.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourReopenedReset,
                          ::testing::Values (reopenedCase { "lv2IronhillIICrunch", "LV2", "Ironhill II Crunch" },
                                             reopenedCase { "lv2Ac30Lead", "LV2", "AC30 Lead" },
                                             reopenedCase { "lv2WithoutMidiIronhillIICrunch", "LV2",
                                                            "Ironhill II Crunch", lv2WithoutMidiUri }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
