// The bass of the factory amplifiers whose push-pull pair is cathode biased, as a user hears it with the power stage
// designing its paths on the pair's shared cathode held (its component META_HOLDSPAIRCATHODE at 1), against the
// transient of its whole deck, both read at the module's output (or where its circuit ends): quiet sines (-30 dBFS,
// where every stage is linear) from 40 to 220 Hz through the engine's input gain. The cathode stands still when the
// splitter drives the two grids in opposite phase; paths designed with both tubes on one input move it through its
// bypass and cut the low band (2 to 3.5 dB at 40 Hz, 0.6 to 0.7 dB at 110 Hz), a difference no playing level moves.
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

struct bassComparison
{
    const char* module;
    // Where both are read: the network's node, or nullptr for the module's output.
    const char* node;
    // The speaker its power stage plays into in the render, or nullptr for the one the module gives it.
    const char* speaker;
    // The most the render's level may differ from its deck's (dB) at each of bassTones.
    double level[4];
};

std::ostream& operator<< (std::ostream& s, const bassComparison& c) { return s << c.module; }

constexpr double bassTones[] = { 40.0, 60.0, 110.0, 220.0 };

class bassOfAPushPullAmplifier : public ::testing::TestWithParam<bassComparison>
{
};

TEST_P (bassOfAPushPullAmplifier, playsItsLowBandAtTheLevelOfItsWholeCircuitWithThePairsCathodeHeld)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    juce::String table;
    table << c.module << ", the render's level less its deck's at -30 dBFS:";
    for (int f = 0; f < 4; ++f)
    {
        const auto x = sine (-30.0, bassTones[f]);
        juce::String error;
        const auto deck = deckOutput (c.module, c.node, x, error);
        ASSERT_TRUE (error.isEmpty()) << bassTones[f] << " Hz: " << error;
        const auto played = playedOutput (c.module, c.node, c.speaker, x, error, { { "META_HOLDSPAIRCATHODE", 1.0 } });
        ASSERT_TRUE (error.isEmpty()) << error;
        const double difference = toneOf (played, bassTones[f]).level - toneOf (deck, bassTones[f]).level;
        table << " " << juce::String (bassTones[f], 0) << " Hz " << juce::String (difference, 2) << " dB";
        EXPECT_LE (std::abs (difference), c.level[f]) << bassTones[f] << " Hz";
    }
    std::cout << table << "\n";
}

// Bounds: the measured figures (40 / 60 / 110 / 220 Hz, dB) with 0.1 to 0.15 dB of room. The Ember TC30 +0.20 /
// +0.10 / +0.16 / +0.31 (with both tubes on one input -3.45 / -1.96 / -0.58 / +0.11; its tone stack plays 0.3 to 0.5 dB
// above its circuit there), the Quill AC30 -0.04 / -0.12 / -0.19 / -0.23 (-2.06 / -1.26 / -0.69 / -0.47), the Quill
// Profiler 30 where its circuit ends, its power stage told of no speaker as in its output table, -0.06 / -0.14 /
// -0.21 / -0.25.
const bassComparison comparisons[] = {
    { "Ember TC30", nullptr, nullptr, { 0.3, 0.25, 0.3, 0.45 } },
    { "Quill AC30", nullptr, nullptr, { 0.15, 0.25, 0.3, 0.35 } },
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", { 0.2, 0.25, 0.35, 0.4 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, bassOfAPushPullAmplifier, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<bassComparison>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
