// Host automation of the built plug-in in an Ardour 7 session (its Lua session tool on the dummy back-end, as in
// ardourhost.h), exported offline: repeatable, at the sample it is stamped with, as `tubeforge-cli render --automate`
// plays it. Fails when Ardour, the tool or the plug-ins are missing.

#include "tests/engine/ardourhost.h"

#include <iostream>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;
using namespace ardour;

// "Bass" automated in a session, from the default preset's knob (at 5) to 10 while a note sounds: two offline exports
// are the same, sample for sample; until the block in which the automation moves, the export is the tool's render of
// the same state, sample for sample, and from there on it is not; the change comes within a block of where the
// automation moves. The VST3 takes each point of the host's automation at its offset: it changes at the step's
// sample, never before it. Ardour 7.3 hands an automated LV2 property over as a message in a later cycle: the LV2
// changes after the step, within a block. The LV2 without a MIDI input has the parameter as a control port, and
// Ardour ends its cycle where the port's automation moves: it changes at the step's sample, as the VST3.
struct automatedCase
{
    const char* name;
    const char* format;
    const char* list; // Ardour's automation list of the plug-in's "Bass"
    const char* lv2Plugin = ""; // which of the LV2s (the one with MIDI when empty)
};

class ardourAutomates : public ::testing::TestWithParam<automatedCase>
{
};

TEST_P (ardourAutomates, exportsAutomatedBassTheSameEveryTimeWithinABlockOfTheStep)
{
    const auto& c = GetParam();
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    juce::MemoryBlock state;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state));
    const auto reference = renderWithTool (input.mono, 512);
    ASSERT_EQ (reference.size(), input.samples.size());

    const bool vst3 = juce::String (c.format) == "VST3";
    const automationStep step { c.list, onset + 16000, 0.5f, 1.0f };
    ardourHost ardour;
    if (vst3)
        ardour.scanVst3();
    // The VST3's host parameter shows the bass knob of the preset the fresh instance loaded.
    ardourSession setup { c.format, &state, { step }, {}, vst3 ? "Bass" : "" };
    setup.lv2Plugin = c.lv2Plugin;
    const bool atItsSample = vst3 || setup.lv2Plugin == lv2WithoutMidiUri;
    std::vector<std::vector<float>> exports;
    juce::String log;
    for (int run = 0; run < 2; ++run)
    {
        const auto exported = playInArdour (ardour, "automated" + juce::String (run), setup, input, log);
        ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << log;
        exports.push_back (channel (exported, 0));
        if (vst3)
            EXPECT_TRUE (log.contains ("Bass reads 0.500")) << log;
    }
    EXPECT_EQ (exports[0], exports[1]) << "two exports of the same automation differ";

    const int cycle = log.fromFirstOccurrenceOf ("samples per cycle: ", false, false).getIntValue();
    ASSERT_GT (cycle, 0) << log;
    const auto& played = exports[0];
    int firstChange = -1;
    for (size_t i = 0; i < played.size() && firstChange < 0; ++i)
        if (played[i] != reference[i])
            firstChange = (int) i;
    std::cout << c.name << ": first change at sample " << firstChange << " (automation at " << step.at
              << ", blocks of " << cycle << ")\n";
    EXPECT_GT (firstChange, step.at - cycle) << "the sound changed before the block the automation falls in";
    if (atItsSample)
    {
        EXPECT_GE (firstChange, step.at) << "the sound changed before the automation's sample";
    }
    if (setup.lv2Plugin == lv2WithoutMidiUri)
    {
        EXPECT_LE (firstChange, step.at + 64) << "the LV2 without MIDI changed well after the automation's sample";
    }
    EXPECT_LT (firstChange, step.at + cycle) << "the change came more than a block late";
    EXPECT_GT (differenceDb (std::vector<float> (played.begin() + step.at, played.end()),
                             std::vector<float> (reference.begin() + step.at, reference.end())),
               -40.0)
        << "Bass at 10 hardly changes the sound";
}

// One session automating three of the plug-in's parameters ("Amp gain", "Bass", "Treble"), each stepping at a sample
// inside a block while notes sound, exported through the VST3 and through the LV2 without a MIDI input (whose
// parameters are control ports): each export agrees within -60 dB with `tubeforge-cli render` of the same state given
// the same automation (--automate), which plays each step at its sample, and the two exports agree within -60 dB; the
// steps are heard (the render without them differs by more than -40 dB).
TEST (builtPluginInArdour, vst3AndLv2ExportsOfThreeAutomatedParametersAreTheToolsRenderOfTheSameAutomation)
{
    const auto missing = missingForArdour();
    ASSERT_TRUE (missing.isEmpty()) << missing;
    const inputFiles input;
    const auto state = defaultPresetState();
    ASSERT_GT (state.getSize(), 0u);
    struct automated
    {
        int index;
        const char* id;
        int at;
        float from, to;
    };
    const automated steps[] { { 0, "amp_gain", onset + 9001, 0.5f, 0.95f },
                              { 1, "bass", onset + 16411, 0.5f, 1.0f },
                              { 3, "treble", onset + 61237, 0.5f, 0.05f } };
    juce::StringArray automate;
    for (const auto& s : steps)
        automate.addArray ({ "--automate", juce::String (s.id) + "@0=" + juce::String (s.from), "--automate",
                             juce::String (s.id) + "@" + juce::String (s.at) + "=" + juce::String (s.to) });
    const auto reference = renderWithTool (input.mono, 512, {}, automate);
    ASSERT_EQ (reference.size(), input.samples.size());
    const auto plain = renderWithTool (input.mono, 512);
    const auto heard = differenceDb (plain, reference);
    std::cout << "the tool's render without the automation: " << heard << " dB against it with\n";
    EXPECT_GT (heard, -40.0) << "the automation is hardly heard";

    ardourHost ardour;
    ardour.scanVst3();
    std::vector<juce::AudioBuffer<float>> exports;
    for (const bool vst3 : { true, false })
    {
        const juce::String format = vst3 ? "VST3" : "LV2";
        ardourSession setup { format, &state };
        setup.lv2Plugin = vst3 ? "" : lv2WithoutMidiUri;
        // Ardour's automation list of a parameter: the VST3's by its index; the LV2's by its control port, whose
        // index follows the LV2's own nine ports (audio, atom, latency, free-wheeling, enabled).
        for (const auto& s : steps)
            setup.steps.push_back ({ "parameter-" + juce::String (vst3 ? s.index : 9 + s.index), s.at, s.from, s.to });
        juce::String log;
        exports.push_back (playInArdour (ardour, "three" + format, setup, input, log));
        const auto& exported = exports.back();
        ASSERT_EQ (exported.getNumSamples(), (int) input.samples.size()) << format << ": " << log;
        for (int ch = 0; ch < exported.getNumChannels(); ++ch)
        {
            const auto db = differenceDb (channel (exported, ch), reference);
            std::cout << format << ", channel " << ch << " ("
                      << log.fromFirstOccurrenceOf ("samples per cycle: ", true, false)
                             .upToFirstOccurrenceOf ("\n", false, false)
                      << "): " << db << " dB against the tool's render with the automation\n";
            EXPECT_LT (db, -60.0) << format << ", channel " << ch;
        }
    }
    ASSERT_EQ (exports[0].getNumChannels(), exports[1].getNumChannels());
    for (int ch = 0; ch < exports[0].getNumChannels(); ++ch)
    {
        const auto db = differenceDb (channel (exports[1], ch), channel (exports[0], ch));
        std::cout << "channel " << ch << ": the LV2's export " << db << " dB against the VST3's\n";
        EXPECT_LT (db, -60.0) << "the two exports of one session differ, channel " << ch;
    }
}


INSTANTIATE_TEST_SUITE_P (builtPluginInArdour, ardourAutomates,
                          ::testing::Values (automatedCase { "lv2", "LV2",
                                                             "property-https://korvane-electronics.com/plugins/"
                                                             "tubeforge4:bass" },
                                             automatedCase { "vst3", "VST3", "parameter-1" },
                                             automatedCase { "lv2WithoutMidi", "LV2", "parameter-10",
                                                             lv2WithoutMidiUri }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
