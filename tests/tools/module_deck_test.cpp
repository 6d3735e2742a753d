// tubeforge-cli module-deck: the deck of every factory amplifier built of netlist circuits runs in the ngspice program
// as it is printed, and its output plays the sine that drives its input through the whole amplifier; the amplifier
// whose output comes from a digital part (the profiler's cabinet) is refused with a message that says why, and read
// at the node where its circuit ends when that node is asked for.
#include "tests/engine/clitool.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tubeforge
{
namespace
{
struct deckCase
{
    const char* module;
    bool hasNetlist;  // whether its netlist circuits reach its output
    const char* output = nullptr;  // the node read where they do not (--output)
};

// The factory amplifiers (category "Amplifiers|Full amps").
const deckCase deckCases[] = {
    { "Korvane 8808", true },   { "Quill AC30", true }, { "Quill Profiler 30", false, "amp" },
    { "Ashgrove Dual", true },  { "Kelmar M36", true }, { "Ember TC30", true },
    { "Utility 80", true },     { "Sundowner", true },  { "Korvane Parlour 40", true },
    { "Korvane Ironhill II", true },
};

// The level of harmonic k of 1 kHz over the last 20 ms of a signal at 48 kHz, its mean removed (relative to 1).
double harmonicLevel (const std::vector<double>& y, int k)
{
    const int n = 960;
    const size_t start = y.size() - (size_t) n;
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += y[start + (size_t) i] / n;
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (y[start + (size_t) i] - mean) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * 1000.0 * i / 48000.0);
    return 2.0 * std::abs (sum) / n;
}

class moduleDeck : public ::testing::TestWithParam<deckCase>
{
};

TEST_P (moduleDeck, runsInNgspiceAsPrintedAndPlaysTheSineThroughTheAmplifier)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const juce::File ngspice ("/usr/bin/ngspice");
    ASSERT_TRUE (ngspice.existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";

    if (! c.hasNetlist)
    {
        int refusedCode = 0;
        const auto said = test::runTool ({ "module-deck", c.module }, refusedCode);
        EXPECT_EQ (1, refusedCode) << said;
        EXPECT_TRUE (said.contains ("netlist circuits") && said.contains (c.module)) << said;
        if (c.output == nullptr)
            return;
    }
    int code = 0;
    juce::ChildProcess tool;
    juce::StringArray command { test::cliBinary().getFullPathName(), "module-deck", c.module, "--level", "-20" };
    if (c.output != nullptr)
        command.addArray ({ "--output", c.output });
    ASSERT_TRUE (tool.start (command, juce::ChildProcess::wantStdOut));
    const auto deck = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (120000));
    code = (int) tool.getExitCode();
    ASSERT_EQ (0, code) << deck;
    auto lines = juce::StringArray::fromLines (deck.trimEnd());
    ASSERT_EQ (juce::String (".end"), lines[lines.size() - 1]) << deck;
    const auto outputLine = lines[lines.size() - 2];
    ASSERT_TRUE (outputLine.startsWith ("* the module's output: v(")) << deck;
    const auto output = outputLine.fromFirstOccurrenceOf ("v(", false, false).upToFirstOccurrenceOf (")", false, false);
    if (c.output != nullptr)
        EXPECT_TRUE (output.endsWithIgnoreCase (juce::String ("_") + c.output)) << deck;

    // The deck as printed, with what a person adds before ".end" to read its output.
    test::temporaryFolder folder;
    const auto data = folder.file ("out.txt");
    lines.insert (lines.size() - 1, ".control");
    lines.insert (lines.size() - 1, "run");
    lines.insert (lines.size() - 1, "linearize v(" + output + ")");
    lines.insert (lines.size() - 1, "wrdata " + data.getFullPathName() + " v(" + output + ")");
    lines.insert (lines.size() - 1, ".endc");
    const auto file = folder.file ("deck.cir");
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    const auto log = test::runProgram ({ ngspice.getFullPathName(), "-b", file.getFullPathName() }, code);
    std::vector<double> y;
    for (const auto& r : juce::StringArray::fromLines (data.loadFileAsString()))
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.size() >= 2)
            y.push_back (t[1].getDoubleValue());
    }
    ASSERT_GE (y.size(), (size_t) 2400) << "the transient of 50 ms at 48 kHz steps did not run:\n" << log.getLastCharacters (3000);
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v)) << log.getLastCharacters (3000);

    const double fundamental = harmonicLevel (y, 1);
    const double h2 = 20.0 * std::log10 (harmonicLevel (y, 2) / fundamental + 1e-30);
    const double h3 = 20.0 * std::log10 (harmonicLevel (y, 3) / fundamental + 1e-30);
    std::cout << c.module << " deck, 1 kHz at -20 dBFS in: " << juce::String (20.0 * std::log10 (fundamental + 1e-30), 1)
              << " dBFS out, H2 " << juce::String (h2, 1) << " dBc, H3 " << juce::String (h3, 1) << " dBc\n";
    // The amplifiers play the DI at -20 to -12 dBFS rms at their defaults: a sine of -20 dBFS comes out well above
    // -60 dBFS through a deck that joins the whole chain, and none of them is a square wave at that level.
    EXPECT_GT (20.0 * std::log10 (fundamental + 1e-30), -60.0);
    EXPECT_LT (h2, 0.0);
    EXPECT_LT (h3, 0.0);
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, moduleDeck, ::testing::ValuesIn (deckCases),
                          [] (const ::testing::TestParamInfo<deckCase>& info) { return test::readableName (info.param.module); });

// An input file the deck cannot play is refused with a message that names it: missing, or not at the deck's rate.
TEST (moduleDeckInput, aFileItCannotPlayIsRefusedByName)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    test::temporaryFolder folder;
    const auto missing = folder.file ("no such phrase.wav");
    int code = 0;
    auto said = test::runTool ({ "module-deck", "Kelmar M36", "--input", missing.getFullPathName() }, code);
    EXPECT_EQ (1, code) << said;
    EXPECT_TRUE (said.contains ("no such phrase.wav")) << said;
    EXPECT_FALSE (said.contains (".end")) << said;

    const auto slow = folder.file ("phrase at 44100.wav");
    {
        juce::AudioBuffer<float> buffer (1, 4410);
        buffer.clear();
        std::unique_ptr<juce::OutputStream> stream (slow.createOutputStream().release());
        ASSERT_TRUE (stream != nullptr);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_TRUE (writer != nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    said = test::runTool ({ "module-deck", "Kelmar M36", "--input", slow.getFullPathName() }, code);
    EXPECT_EQ (1, code) << said;
    EXPECT_TRUE (said.contains ("phrase at 44100.wav") && said.contains ("44100")) << said;
    EXPECT_FALSE (said.contains (".end")) << said;
}

// A path aligner is a wire in the deck: the Parlour 40's mixer takes its clean path straight from the splitter's
// volume output, that output loaded by the mixer's input and the mixer's resistor for its source's impedance a wire,
// as in the amplifier, and nothing reads the aligner's own node.
TEST (moduleDeckWire, thePathAlignerBeforeTheParlour40sMixerIsAWire)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    int code = 0;
    const auto said = test::runTool ({ "module-deck", "Korvane Parlour 40" }, code);
    ASSERT_EQ (0, code) << said;
    juce::StringArray lines;
    lines.addLines (said);
    juce::String mixer, mixerDeck;
    bool inMixer = false;
    for (const auto& line : lines)
    {
        if (line.startsWith ("X8 "))
            mixer = line;
        if (line.startsWith (".subckt c8_"))
            inMixer = true;
        if (inMixer)
            mixerDeck << line << "\n";
        if (line.startsWith (".ends c8_"))
            inMixer = false;
    }
    ASSERT_TRUE (mixer.isNotEmpty()) << said;
    EXPECT_TRUE (mixer.startsWith ("X8 n_volume ")) << mixer;
    EXPECT_FALSE (said.contains ("n_clean")) << said;
    EXPECT_TRUE (mixerDeck.contains ("VR5wire ")) << mixerDeck;
}

// A node to read that no circuit of the deck drives is refused by name, with no deck.
TEST (moduleDeckOutput, aNodeNothingInTheDeckDrivesIsRefusedByName)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    int code = 0;
    // "out" is the profiler's output: a digital part the deck leaves out drives it.
    for (const char* node : { "nowhere", "out" })
    {
        const auto said = test::runTool ({ "module-deck", "Quill Profiler 30", "--output", node }, code);
        EXPECT_EQ (1, code) << said;
        EXPECT_TRUE (said.contains (juce::String ("\"") + node + "\"")) << said;
        EXPECT_FALSE (said.contains (".end")) << said;
    }
}
} // namespace
} // namespace tubeforge
