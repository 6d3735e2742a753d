// One stage of each topology the amplifier families bring, run loud through its kernel against a transient analysis
// of its own full deck (the large-signal tube model, every capacitor): a long-tailed pair, a cathode follower with
// tube bias (kind 7), a two-input mixer answering behind its coupling capacitor, a stage with a feedback input.

#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct loudCase
{
    const char* label;
    const char* stage;
    // The error-to-signal bound at -20, 0 and +20 dBFS, and why it is what it is (measured).
    double quietBound, loudBound, overdriveBound;
    const char* reason;
};

std::ostream& operator<< (std::ostream& s, const loudCase& c) { return s << c.label; }

// The bounds follow the small-signal gaps the response tests measure (a gain error of g dB alone gives an
// error-to-signal of (10^(g/20) - 1)^2 and a phase error adds): measured at -20 / 0 / +20 dBFS, jcm_ltp 1.6e-3 /
// 1.8e-3 / 8.9e-2 (at +20 dBFS the pair clips, and its two tables come from the sweep of one grid), the cathode
// follower 1.2e-3 at every level (kind 7 runs the linear kernels: no curve, and none needed at these levels),
// p40_f 1.6e-3 / 1.6e-3 / 4.8e-3 (its shunt feedback keeps the grid swing small), jcm_b 6.5e-5 at every level (its
// cathode diode analysed at the stage's own current).
const loudCase loudCases[] = {
    { "JcmLtp", "jcm_ltp", 3e-3, 3e-3, 0.15, "pair gain 0.6 dB high" },
    { "AshgroveDriver", "amp_ashgrove_dual_driver", 2e-3, 2e-3, 2e-3, "linear kernel of a stage with tube bias" },
    { "P40f", "p40_f", 3e-3, 3e-3, 1e-2, "shunt feedback, the grid swing stays small" },
    { "JcmB", "jcm_b", 2e-4, 2e-4, 2e-4, "cathode diode at the stage's current" },
};

class familyStageLoud : public ::testing::TestWithParam<loudCase>
{
};
} // namespace

TEST_P (familyStageLoud, SineFollowsTheSimulatorsTransient)
{
    const auto& c = GetParam();
    const double rate = 48000.0, seconds = 0.1, hz = 1000.0;
    const std::vector<double> amplitudes { 0.1, 1.0, 10.0 };
    test::standardStage s (c.stage, rate);
    ASSERT_NE (nullptr, s.circuit);
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, hz, seconds, rate, reference, error,
                                        s.runner.getOutputName (0)))
        << error;
    const int length = (int) reference[0].size();
    const int window = (int) std::lround (0.02 * rate);
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = (float) (amplitudes[k] * std::sin (2.0 * pi * hz * i / rate));
        s.runner.prepare();
        const auto y = s.run (x);
        // The last 20 ms of both, each without its mean.
        double meanK = 0.0, meanS = 0.0;
        for (int i = length - window; i < length; ++i)
        {
            meanK += y[(size_t) i] / window;
            meanS += reference[k][(size_t) i] / window;
        }
        double errorEnergy = 0.0, signalEnergy = 0.0;
        for (int i = length - window; i < length; ++i)
        {
            const double kernel = y[(size_t) i] - meanK, simulated = reference[k][(size_t) i] - meanS;
            ASSERT_TRUE (std::isfinite (kernel));
            errorEnergy += (kernel - simulated) * (kernel - simulated);
            signalEnergy += simulated * simulated;
        }
        const double ratio = errorEnergy / signalEnergy;
        std::printf ("%s at %.0f dBFS: error/signal %.2e (%s)\n", c.label, 20.0 * std::log10 (amplitudes[k]), ratio, c.reason);
        EXPECT_LE (ratio, k == 0 ? c.quietBound : (k == 1 ? c.loudBound : c.overdriveBound)) << amplitudes[k];
    }
}

INSTANTIATE_TEST_SUITE_P (OnePerTopology, familyStageLoud, ::testing::ValuesIn (loudCases),
                          [] (const ::testing::TestParamInfo<loudCase>& info) { return std::string (info.param.label); });
} // namespace tubeforge
