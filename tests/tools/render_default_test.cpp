// The main job end to end: the synthetic DI rendered through the factory default preset (an amplifier into the
// cabinet) gives a finite, audible, unclipped file that is not the input.
#include "platform/datafolder.h"
#include "tests/engine/clitool.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace tubeforge
{
namespace
{
// Starts the command-line tool, blocks until it is done and returns what it printed, which the
// tests pass on as their failure message. exitCode is written only once the process has started,
// so after a failed start it keeps the value the caller gave it.
juce::String run (const juce::StringArray& args, juce::uint32& exitCode)
{
    juce::ChildProcess process;
    juce::StringArray command (test::cliBinary().getFullPathName());
    command.addArray (args);
    if (! process.start (command))
        return "cannot start";
    // Draining the output comes before the wait: a child that fills its pipe stops until somebody
    // reads, and would then sit out the two-minute limit below.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    exitCode = process.getExitCode();
    return output;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    return test::readWavChannels (file);
}

TEST (RenderDefaultPreset, ExampleDiThroughTheFactoryRigIsAudibleFiniteAndUnclipped)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto factory = dataFolderLocation::factory();
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").existsAsFile()) << factory.getFullPathName();
    // The child process inherits this environment, so the variable has to be set before the first
    // run.
    setenv ("TUBEFORGE_DATA_DIR", factory.getFullPathName().toRawUTF8(), 1);

    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav"), out = tmp.file ("out.wav");
    // Any value but 0 serves here: if the first command cannot start, code stays 99 and the
    // assertion after it fails.
    juce::uint32 code = 99;
    run ({ "di", "--seconds", "2", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0u);
    const auto report = run ({ "render", in.getFullPathName(), out.getFullPathName() }, code);
    // Cleared before the render's exit code is checked, because a failing ASSERT returns from the
    // test at once.
    unsetenv ("TUBEFORGE_DATA_DIR");
    ASSERT_EQ (code, 0u) << report;
    EXPECT_TRUE (report.contains ("real-time factor")) << report;

    const auto dry = readWav (in), wet = readWav (out);
    // The loop below uses one index for both files, so their lengths must match first.
    ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
    double sum = 0.0, difference = 0.0, peak = 0.0;
    for (int c = 0; c < wet.getNumChannels(); ++c)
        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            const double v = wet.getSample (c, i);
            // Checked sample by sample because std::max keeps its first argument when the second
            // is NaN, so a NaN would not show in peak.
            ASSERT_TRUE (std::isfinite (v)) << i;
            sum += v * v;
            peak = std::max (peak, std::abs (v));
            // Channels the input lacks are compared with its last one: with a mono input, output
            // channel 1 reads input channel min (1, 0) = 0.
            const double d = v - dry.getSample (std::min (c, dry.getNumChannels() - 1), i);
            difference += d * d;
        }
    const double rms = std::sqrt (sum / (wet.getNumChannels() * (double) wet.getNumSamples()));
    // 1e-3 of full scale is -60 dB.
    EXPECT_GT (rms, 1e-3);
    EXPECT_LT (peak, 1.0);
    // Both sides are sums of squares, so the RMS difference has to exceed about 3 % of the
    // output's RMS (the square root of 0.001).
    EXPECT_GT (difference, 1e-3 * sum);
}

// Where a load spends its time: the rig's load, then each analysis pass of the amplifier with its batches, its
// clock time, its floor (no more than its time: each batch's slowest member ran inside it) and the circuit that took
// longest, named by its class; the passes together take no more than the load.
TEST (RenderDefaultPreset, AnalysisTimesNameEachPassAndTheCircuitThatHoldsItUp)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto factory = dataFolderLocation::factory();
    setenv ("TUBEFORGE_DATA_DIR", factory.getFullPathName().toRawUTF8(), 1);
    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav"), out = tmp.file ("out.wav");
    juce::uint32 code = 99;
    run ({ "di", "--seconds", "0.01", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0u);
    const auto report = run ({ "render", "--module", "Korvane 8808", "--analysis-times", in.getFullPathName(),
                               out.getFullPathName() },
                             code);
    unsetenv ("TUBEFORGE_DATA_DIR");
    ASSERT_EQ (code, 0u) << report;
    juce::StringArray lines;
    lines.addLines (report);
    // load starts below zero so that a report with no load line fails the check at the end.
    double load = -1.0, passes = 0.0;
    juce::StringArray seen;
    for (const auto& line : lines)
    {
        if (line.startsWith ("load "))
            load = line.fromFirstOccurrenceOf ("load ", false, false).getDoubleValue();
        if (! line.startsWith ("pass "))
            continue;
        // A line of the form "pass module | pass name | batches | time | floor n | slowest name#n"
        // splits into six fields; trimming them lets the first two be compared exactly.
        juce::StringArray fields;
        fields.addTokens (line.fromFirstOccurrenceOf ("pass ", false, false), "|", "");
        fields.trim();
        ASSERT_EQ (6, fields.size()) << line;
        EXPECT_EQ (juce::String ("Korvane 8808"), fields[0]) << line;
        seen.add (fields[1]);
        EXPECT_GE (fields[2].getIntValue(), 1) << line;
        const double ms = fields[3].getDoubleValue();
        const double floor = fields[4].fromFirstOccurrenceOf ("floor ", false, false).getDoubleValue();
        EXPECT_GT (floor, 0.0) << line;
        // Both figures are parsed from printed text, hence the slack: a floor of 3.15 against a
        // time of 3.1 still passes.
        EXPECT_LE (floor, ms + 0.1) << line;
        EXPECT_TRUE (fields[5].startsWith ("slowest ") && fields[5].contains ("#")) << line;
        passes += ms;
    }
    // Comparing the joined names fixes the order too, so a missing, repeated or swapped pass
    // fails.
    EXPECT_EQ (juce::String ("operating points,transfer curves,filters and kernels"), seen.joinIntoString (",")) << report;
    EXPECT_GT (load, 0.0) << report;
    EXPECT_LE (passes, load + 0.1) << report;
}
} // namespace
} // namespace tubeforge
