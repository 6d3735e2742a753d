// One stage of each multi-device topology, run loud through its kernel against a transient analysis of its own full
// deck (the large-signal tube model, every capacitor): long-tailed pairs, two plate branches summed, the two-input
// mixer, two plates on one cathode mixed into one output, stages with a feedback input, a cathode follower with tube
// bias (kind 7), a two-input stage answering behind its coupling capacitor.

#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct loudCase
{
    const char* label;
    const char* stage;
    juce::StringArray settings;
    // The error-to-signal bound at -20, 0 and +20 dBFS, and why it is what it is (measured).
    double quietBound, loudBound, overdriveBound;
    const char* reason;
};

std::ostream& operator<< (std::ostream& s, const loudCase& c) { return s << c.label; }

// The bounds follow what limits each kernel (a gain error of g dB alone gives an error-to-signal of
// (10^(g/20) - 1)^2, and a phase error adds), about twice the measured error at -20 / 0 / +20 dBFS:
// - long-tailed pairs (stage 13, jcm_ltp): 5e-5 / 5e-5 / 0.10 and 5e-5 / 6e-5 / 8.9e-2: the small-signal paths are the
//   pair's linearisation at each tube's own operating point; at +20 dBFS the pair clips on tables from a DC sweep of
//   the first grid (stage 13's second grid held through its capacitor as the signal sees it, jcm_ltp's grids tied
//   for the sweep by its grid-short resistor), not from the pair's own dynamic clipping;
// - the M36 splitter (its second grid fed from OutC): 4.4e-6 / 3.1e-4 / 3.1e-2; its 110-fold gain clips it at 0 dBFS,
//   on tables swept with its coupling capacitors held and its grids apart, as the signal moves them (tied, as
//   its grid-short resistor asks, the sweep was common-mode and clipped 3.5 dB late: 0.14 / 0.16);
// - stage 21 (two plate branches summed into OutE): 2.2e-4 / 8.7e-4 / 7.3e-2, each branch's table of its own plate;
// - the two-input mixer (stage 28): 7e-4 at every level, while its gain agrees within 0.01 dB: what a phase
//   difference of about 1.5 degrees gives;
// - the feedback stages: stage 25 with its feedback input open and the cap to ground 2.1e-4 / 3.2e-4 / 3.0e-2 (the
//   feedback network is outside the kernel's table), stage 26 2e-4 / 2e-4 / 7e-4;
// - the cathode follower with tube bias (kind 7, the linear kernels: no curve, and none needed at these levels)
//   5.9e-4 at every level;
// - the merger (u80_merger_stage: two triodes on one cathode, their plates mixed into OutE) 1.4e-6 / 1.6e-4 /
//   2.4e-2: each plate's table comes from a sweep of both grids together;
// - the pentode driver (kyrd2_driver, its screen fed through 220k and decoupled by 100 uF) 7.6e-6 / 3.0e-5 / 2.0e-2:
//   its sweep holds the screen at its operating point as the decoupling does for the signal (swept on its feed
//   resistor, the screen took the stage's gain away: 0.84 at every level);
// - p40_f 1.6e-3 / 1.6e-3 / 4.8e-3 (its shunt feedback keeps the grid swing small), jcm_b 6.5e-5 at every level (its
//   cathode diode analysed at the stage's own current).
// - the splitters and stages of the later amplifiers: u80_ltp (12AT7s) 1.1e-6 / 1.8e-5 / 6.0e-2, sundowner_ltp
//   2.7e-7 / 3.0e-6 / 1.6e-2, p40_h (speaker feedback into its cathode, here open) 1.4e-7 / 5.3e-7 / 1.0e-4,
//   p40_i (split load) and stage 27 (its cathode held high by 100 k, a second output there) about 2e-6 at every level.
const loudCase loudCases[] = {
    { "Stage13", "tubecircuit_standard_13", {}, 2e-4, 2e-4, 0.2, "pair clipped on the DC sweep's tables" },
    { "JcmLtp", "jcm_ltp", {}, 2e-4, 2e-4, 0.15, "pair clipped on the DC sweep's tables" },
    { "M36Splitter", "amp_kelmar_m36_ltp", {}, 1e-5, 6e-4, 6e-2, "pair clipped on a sweep of the signal's path" },
    { "Stage21", "tubecircuit_standard_21", {}, 5e-4, 2e-3, 0.12, "two branches summed after their tables" },
    { "Stage28", "tubecircuit_standard_28", {}, 1.5e-3, 1.5e-3, 1.5e-3, "phase of the mixer's path" },
    { "Stage25FeedbackOn", "tubecircuit_standard_25", { "SWITCH_SILENCE_FEEDBACK=0", "SWITCH_CAP_TO_GROUND=1" }, 5e-4,
      1e-3, 6e-2, "feedback network outside the table" },
    { "Stage26", "tubecircuit_standard_26", {}, 5e-4, 5e-4, 1.5e-3, "feedback stage" },
    { "AshgroveDriver", "amp_ashgrove_dual_driver", {}, 2e-3, 2e-3, 2e-3, "linear kernel of a stage with tube bias" },
    { "P40f", "p40_f", {}, 3e-3, 3e-3, 1e-2, "shunt feedback, the grid swing stays small" },
    { "JcmB", "jcm_b", {}, 2e-4, 2e-4, 2e-4, "cathode diode at the stage's current" },
    { "U80Merger", "u80_merger_stage", {}, 3e-6, 3e-4, 5e-2, "two plates on one cathode summed into OutE" },
    { "U80Splitter", "u80_ltp", {}, 3e-6, 4e-5, 0.12, "pair of 12AT7s clipped on the DC sweep's tables" },
    { "SundownerSplitter", "sundowner_ltp", {}, 1e-6, 1e-5, 4e-2, "pair clipped on the DC sweep's tables" },
    { "P40h", "p40_h", {}, 5e-7, 2e-6, 3e-4, "feedback network at the cathode" },
    { "P40i", "p40_i", {}, 5e-6, 5e-6, 5e-6, "split load: the cathode resistor holds it linear" },
    { "Stage27", "tubecircuit_standard_27", {}, 5e-6, 5e-6, 5e-6, "second output from the cathode" },
    { "Kyrd2Driver", "kyrd2_driver", {}, 2e-5, 6e-5, 4e-2, "pentode swept with its decoupled screen held" },
};

class familyStageLoud : public ::testing::TestWithParam<loudCase>
{
};

// The stage's output 0 for a sine from rest.
} // namespace

TEST_P (familyStageLoud, SineFollowsTheSimulatorsTransient)
{
    const auto& c = GetParam();
    const double rate = 48000.0, seconds = 0.1, hz = 1000.0;
    const std::vector<double> amplitudes { 0.1, 1.0, 10.0 };
    test::standardStage s (c.stage, rate, c.settings);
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
        const auto y = test::playSine (s, amplitudes[k], hz, rate, length);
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

namespace
{
// A stage driven on its first input against the transient of its deck in its second and third harmonics at -40,
// -20, 0 and +6 dBFS, once its coupling capacitors have settled (0.6 s): within the bounds (dB) wherever the
// circuit's harmonic is above -90 dBc.
void expectHarmonicsFollowTheTransient (const char* label, const char* stage, double h2Bound, double h3Bound,
                                        const char* reason)
{
    const double rate = 48000.0, seconds = 0.6, hz = 1000.0;
    const std::vector<double> amplitudes { 0.01, 0.1, 1.0, 2.0 };
    test::standardStage s (stage, rate, {});
    ASSERT_NE (nullptr, s.circuit);
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, hz, seconds, rate, reference, error,
                                        s.runner.getOutputName (0)))
        << error;
    const int length = (int) reference[0].size();
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const auto y = test::playSine (s, amplitudes[k], hz, rate, length);
        const std::vector<double> kernel (y.begin(), y.end());
        for (int h : { 2, 3 })
        {
            const double simulated = test::harmonicDbc (reference[k], h), ours = test::harmonicDbc (kernel, h);
            std::printf ("%s at %.0f dBFS: H%d %.1f dBc, the circuit %.1f dBc (%s)\n", label,
                         20.0 * std::log10 (amplitudes[k]), h, ours, simulated, reason);
            if (simulated > -90.0)
            {
                EXPECT_NEAR (ours, simulated, h == 2 ? h2Bound : h3Bound) << "H" << h << " at amplitude " << amplitudes[k];
            }
        }
    }
}
} // namespace

// A long-tailed pair (stage 13: its second grid held by its capacitor, biased 3.5 V above cut-off) against the
// transient of its deck in its second and third harmonics, from -40 to +6 dBFS, once its coupling capacitors have
// settled (0.6 s; the second grid's takes 0.1 s): within 2.5 dB wherever the circuit's harmonic is above -90 dBc.
// Measured: H2 -103.1 / -83.1 / -63.1 / -56.3 against -100.8 / -80.8 / -61.2 / -57.1 dBc, H3 within 0.2 dB where
// above -90 (the table's even points used to begin a tenth of the sweep above cut-off, on the bias: H2 -123 at
// -20 dBFS).
TEST (familyStageHarmonics, LongTailedPairFollowsTheTransientsSecondAndThirdHarmonics)
{
    expectHarmonicsFollowTheTransient ("stage 13", "tubecircuit_standard_13", 2.5, 2.5, "second grid held by its capacitor");
}

// A stage whose plate feeds its own grid back (the 8808's V5A: C3 and R14, a third of the plate's swing at the grid)
// against the transient of its deck in its second harmonic from -40 to +6 dBFS: within 5 dB where the circuit's is
// above -90 dBc. The loop takes the curvature down as it takes the gain down (about eightfold); read on the grid
// alone the kernel's H2 stood 15.4 dB above the circuit's at every level (-94.6 against -110.0 dBc at -20 dBFS).
// Measured: 4.3 dB below (-114.3): the curve is swept on the plate's DC load (R24 alone), while the signal's load
// takes R14 and R7 as well, whose steeper line bends the plate more.
TEST (familyStageHarmonics, PlateToGridFeedbackTakesTheSecondHarmonicDownAsTheCircuitsLoopDoes)
{
    expectHarmonicsFollowTheTransient ("amp_8808_v5a", "amp_8808_v5a", 5.0, 5.0, "plate fed back to its grid");
}

// The same stage read inside the loop C3 closes (the class option "coupledloop", not set in the factory class): the
// loop's gain at the bias and C3's corner come from the circuit's values and its operating point, the measures
// <CoupledLoopGain> (the grid's third of the plate's swing times the plate's gain on R24 with R5 unbypassed: 8.56)
// and <CoupledLoopHz> (C3 with R7 and R6 beside R14 and the grid's ways to ground: 19.2 Hz).
TEST (familyStageHarmonics, CoupledLoopOfAPlateFedBackToItsGridComesFromItsCircuit)
{
    const double rate = 48000.0;
    test::standardStage s ("amp_8808_v5a", rate, {});
    ASSERT_NE (nullptr, s.circuit);
    EXPECT_EQ (juce::String ("tubeKernel_a2c_Plain"), s.circuit->kernelName (true)) << "the factory class reads the drive alone";
    s.circuit->modelA.definition.analysisOptions.add ("coupledloop");
    s.circuit->modelA.poleZeroHashA = 0;
    runNetlistUpdatePasses (s.runner.getCircuit(), rate);
    s.runner.prepare();
    EXPECT_EQ (juce::String ("tubeKernel_a2c_CoupledLoop"), s.circuit->kernelName (true));
    const double loop = 8.56, hz = 19.19;
    EXPECT_NEAR (-loop / (1.0 + loop), s.circuit->modelA.loopGain, 0.002);
    EXPECT_NEAR (hz, -std::log (s.circuit->modelA.loopPole) * rate / (2.0 * pi), 0.05);
}

namespace
{
struct pairCase
{
    const char* label;
    const char* stage;
    // How far the kernel's H2 and H3 may stand from the circuit's (dB), where the circuit's are above -90 dBc.
    double h2Bound, h3Bound;
    const char* reason;
};

std::ostream& operator<< (std::ostream& s, const pairCase& c) { return s << c.label; }

// Measured (kernel against circuit at -40 / -20 / 0 / +6 dBFS where the circuit's harmonic is above -90 dBc). The
// sweep keeps a pair's grids apart, the second grid held on the tail through its capacitor, the tail's resistors and
// the networks hanging off it behind capacitors (a presence control) as the circuit has them, and the first grid
// takes the tail's share through its leak and its source:
// - jcm_ltp: H2 within 1.2 dB (-79.3/-59.0/-51.9 against -79.4/-59.3/-53.1), H3 within 0.1 dB;
// - amp_8808_ltp: H2 within 0.2 dB, H3 within 0.3 dB;
// - amp_oberonii_ltp and amp_4410_ltp: H2 and H3 within 0.1 dB;
// - stage 15: H2 within 0.3 dB, H3 within 0.2 dB.
const pairCase pairCases[] = {
    { "JcmLtp", "jcm_ltp", 2.0, 2.0, "grids apart, presence network on the tail" },
    { "Amp8808Ltp", "amp_8808_ltp", 2.0, 2.0, "grids apart" },
    { "OberoniiLtp", "amp_oberonii_ltp", 2.0, 2.0, "grids apart, tail fed back to the first grid" },
    { "Amp4410Ltp", "amp_4410_ltp", 2.0, 2.0, "grids apart, tail fed back to the first grid" },
    { "Stage15", "tubecircuit_standard_15", 2.0, 1.5, "tail fed back to the first grid" },
};

class familyPairHarmonics : public ::testing::TestWithParam<pairCase>
{
};
} // namespace

// Each long-tailed pair against the transient of its deck in its second and third harmonics.
TEST_P (familyPairHarmonics, SecondAndThirdHarmonicsFollowTheTransient)
{
    const auto& c = GetParam();
    expectHarmonicsFollowTheTransient (c.label, c.stage, c.h2Bound, c.h3Bound, c.reason);
}

INSTANTIATE_TEST_SUITE_P (OnePerPair, familyPairHarmonics, ::testing::ValuesIn (pairCases),
                          [] (const ::testing::TestParamInfo<pairCase>& info) { return std::string (info.param.label); });

INSTANTIATE_TEST_SUITE_P (OnePerTopology, familyStageLoud, ::testing::ValuesIn (loudCases),
                          [] (const ::testing::TestParamInfo<loudCase>& info) { return std::string (info.param.label); });
} // namespace tubeforge
