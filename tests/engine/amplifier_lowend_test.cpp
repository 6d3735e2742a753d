// The bass of the factory amplifiers whose push-pull pair is cathode biased, as a user hears it with the power stage
// designing its paths on the pair's shared cathode held (its component META_HOLDSPAIRCATHODE at 1), against the
// transient of its whole deck, both read at the module's output (or where its circuit ends): quiet sines (-30 dBFS,
// where every stage is linear) from 40 to 220 Hz through the engine's input gain. The cathode stands still when the
// splitter drives the two grids in opposite phase; paths designed with both tubes on one input move it through its
// bypass and cut the low band (2 to 3.5 dB at 40 Hz, 0.6 to 0.7 dB at 110 Hz), a difference no playing level moves.
// The Kelmar M36's splitter drives each power grid through its own coupling capacitor and then the grid's (C7 and
// R33): the two divide the low band together, and its outputs interact through its second grid's divider, so that no
// impedance handed on stands for them; it plays them with its paths under the grids' networks (its component
// META_OUTPUTLOAD at 1), and with its supply's taps where its circuit has them (the power stage's
// META_REPORTEDDRAIN at 1).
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
    // The tones (Hz) and the most the render's level may differ from its deck's (dB) at each.
    double tones[4], level[4];
    // The components given to the render's circuits beside META_HOLDSPAIRCATHODE at 1.
    std::vector<std::pair<juce::String, double>> settings {};
};

std::ostream& operator<< (std::ostream& s, const bassComparison& c) { return s << c.module; }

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
    auto settings = c.settings;
    settings.emplace_back ("META_HOLDSPAIRCATHODE", 1.0);
    for (int f = 0; f < 4; ++f)
    {
        const auto x = sine (-30.0, c.tones[f]);
        juce::String error;
        const auto deck = deckOutput (c.module, c.node, x, error);
        ASSERT_TRUE (error.isEmpty()) << c.tones[f] << " Hz: " << error;
        const auto played = playedOutput (c.module, c.node, c.speaker, x, error, settings);
        ASSERT_TRUE (error.isEmpty()) << error;
        const double difference = toneOf (played, c.tones[f]).level - toneOf (deck, c.tones[f]).level;
        table << " " << juce::String (c.tones[f], 0) << " Hz " << juce::String (difference, 2) << " dB";
        EXPECT_LE (std::abs (difference), c.level[f]) << c.tones[f] << " Hz";
    }
    std::cout << table << "\n";
}

// Bounds: the measured figures (40 / 60 / 110 / 220 Hz, dB) with 0.1 to 0.15 dB of room. The Ember TC30 +0.20 /
// +0.10 / +0.16 / +0.31 (with both tubes on one input -3.45 / -1.96 / -0.58 / +0.11; its tone stack plays 0.3 to 0.5 dB
// above its circuit there), the Quill AC30 -0.04 / -0.12 / -0.19 / -0.23 (-2.06 / -1.26 / -0.69 / -0.47), the Quill
// Profiler 30 where its circuit ends, its power stage told of no speaker as in its output table, -0.06 / -0.14 /
// -0.21 / -0.25. The Kelmar M36 at 60 / 80 / 110 / 220 Hz +0.14 / +0.08 / +0.00 / -0.15 (as it plays, its splitter's
// outputs handed on as one resistor and its pair's cathode moving, +1.13 / +1.25 / +1.02 / +0.19; with the cathode
// held alone +2.97 / +2.48 / +1.86 / +0.70; with the grids' networks and the cathode but the supply's taps 3 to 4.5 %
// under its circuit's, -0.13 / -0.21 / -0.31 / -0.52).
const bassComparison comparisons[] = {
    { "Ember TC30", nullptr, nullptr, { 40, 60, 110, 220 }, { 0.3, 0.25, 0.3, 0.45 } },
    { "Quill AC30", nullptr, nullptr, { 40, 60, 110, 220 }, { 0.15, 0.25, 0.3, 0.35 } },
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", { 40, 60, 110, 220 }, { 0.2, 0.25, 0.35, 0.4 } },
    { "Kelmar M36", nullptr, nullptr, { 60, 80, 110, 220 }, { 0.25, 0.2, 0.15, 0.3 }, { { "META_OUTPUTLOAD", 1.0 }, { "META_REPORTEDDRAIN", 1.0 } } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, bassOfAPushPullAmplifier, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<bassComparison>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
