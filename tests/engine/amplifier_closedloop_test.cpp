// The global feedback loop of a factory amplifier as a user hears it: the gain from the loop's input (the master, ahead
// of the splitter) to the module's output, the render against the transient of its whole deck on quiet sines (-40
// dBFS, where the loop is linear) from 40 Hz to 5 kHz. Both sides play the same preamp into the loop, so what is left
// is the loop: its forward path, the feedback taken from the speaker's winding through its own resistance, and the
// capacitor that brings it to the splitter's tail. The Ashgrove Dual's feedback source is 8 ohm in series with its
// winding; a deck that ties the far end of that resistor to ground loads the feedback with it behind the input's
// coupling and plays the loop 1 dB louder at 110 Hz than the amplifier.
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

struct loopComparison
{
    const char* module;
    // The node that feeds the loop.
    const char* loopInput;
    // The most the render's closed-loop gain may differ from its deck's (dB) at each of loopTones.
    double level[5];
};

std::ostream& operator<< (std::ostream& s, const loopComparison& c) { return s << c.module; }

constexpr double loopTones[] = { 40.0, 110.0, 440.0, 1760.0, 5000.0 };

class closedFeedbackLoop : public ::testing::TestWithParam<loopComparison>
{
};

TEST_P (closedFeedbackLoop, playsFromItsInputToTheSpeakerAsItsWholeCircuit)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    juce::String table;
    table << c.module << ", the render's gain from " << c.loopInput << " to the output less its deck's at -40 dBFS:";
    for (int f = 0; f < (int) std::size (loopTones); ++f)
    {
        const auto x = sine (-40.0, loopTones[f]);
        double gain[2] {};
        for (int side = 0; side < 2; ++side)
        {
            const char* node = side == 0 ? c.loopInput : nullptr;
            juce::String error;
            const auto deck = deckOutput (c.module, node, x, error);
            ASSERT_TRUE (error.isEmpty()) << loopTones[f] << " Hz: " << error;
            const auto played = playedOutput (c.module, node, nullptr, x, error);
            ASSERT_TRUE (error.isEmpty()) << error;
            gain[side] = toneOf (played, loopTones[f]).level - toneOf (deck, loopTones[f]).level;
        }
        const double difference = gain[1] - gain[0];
        table << " " << juce::String (loopTones[f], 0) << " Hz " << juce::String (difference, 2) << " dB";
        EXPECT_LE (std::abs (difference), c.level[f]) << loopTones[f] << " Hz";
    }
    std::cout << table << "\n";
}

// Bounds: the measured figures (40 / 110 / 440 / 1760 / 5000 Hz, dB) with about 0.15 dB of room. The Ashgrove Dual
// -0.32 / -0.30 / -0.29 / -0.21 / +0.24 (its power stage reporting twice the drain its tubes draw, so its supply's
// taps rest low: a flat 0.3 dB; with its feedback resistor's far end on ground in its deck the 110 Hz reads 1 dB
// further off).
const loopComparison comparisons[] = {
    { "Ashgrove Dual", "master", { 0.45, 0.45, 0.45, 0.35, 0.4 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, closedFeedbackLoop, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<loopComparison>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
