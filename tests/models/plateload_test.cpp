// A stage whose plate drives a tone stack straight (its class carries the stack's network) as its kernel plays it,
// against the transient of its own deck, plate and stack together: driven from a few volts to far past cut-off and
// saturation at 110 and 440 Hz, at the rate it plays at in its amplifier (8x). The stack charges through the plate
// resistor while the tube is cut off and through the conducting tube while it is driven hard, and that asymmetry is
// the stage's second harmonic (with the plate handing the stack its impedance at rest, 5 to 32 dB too little).
#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 384000.0;

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

// Magnitude of harmonic h of hz over the last `window` samples of y, its mean removed.
double harmonic (const std::vector<double>& y, double hz, int h, int window)
{
    const size_t start = y.size() - (size_t) window;
    double mean = 0.0;
    for (int i = 0; i < window; ++i)
        mean += y[start + (size_t) i] / window;
    std::complex<double> s;
    for (int i = 0; i < window; ++i)
        s += (y[start + (size_t) i] - mean) * std::polar (1.0, -2.0 * pi * hz * h * i / rate);
    return 2.0 * std::abs (s) / window;
}

struct loadCase
{
    double hz;
    const char* name;
};

class plateIntoItsStack : public ::testing::TestWithParam<loadCase>
{
};

// The level within 0.5 dB and H2 within 1.5 dB of the simulator's at each drive (measured within 0.2 and 1.2 dB);
// H3 within 5 dB (4.6 dB apart at 3 V, where the stage's own curve makes it and the stack has no part in it, within
// 0.2 dB from 30 V).
TEST_P (plateIntoItsStack, chargesTheStackAsTheCircuitDoes)
{
    const double hz = GetParam().hz, seconds = 0.1;
    const std::vector<double> amplitudes { 3.0, 10.0, 30.0, 100.0 };
    test::standardStage s ("amp_ashgrove_dual_v2a", rate);
    ASSERT_NE (nullptr, s.circuit);
    ASSERT_GT (s.circuit->modelA.plateLoad.count, 0) << "the stage built no load on its plate";
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, hz, seconds, rate, reference, error)) << error;
    const int window = (int) std::lround (4.0 * rate / hz);  // the last four periods
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const int length = (int) reference[k].size();
        ASSERT_GT (length, window);
        const auto played = test::playSine (s, amplitudes[k], hz, rate, length);
        const std::vector<double> kernel (played.begin(), played.end());
        double hk[4], hs[4];
        for (int h = 1; h <= 3; ++h)
        {
            hk[h] = harmonic (kernel, hz, h, window);
            hs[h] = harmonic (reference[k], hz, h, window);
        }
        const double h2k = db (hk[2] / hk[1]), h2s = db (hs[2] / hs[1]), h3k = db (hk[3] / hk[1]), h3s = db (hs[3] / hs[1]);
        std::printf ("%.0f Hz, %.0f V: level %.2f / %.2f dB, H2 %.1f / %.1f dBc, H3 %.1f / %.1f dBc (kernel / simulator)\n", hz,
                     amplitudes[k], db (hk[1]), db (hs[1]), h2k, h2s, h3k, h3s);
        EXPECT_NEAR (db (hs[1]), db (hk[1]), 0.5) << amplitudes[k] << " V";
        EXPECT_NEAR (h2s, h2k, 1.5) << "H2 at " << amplitudes[k] << " V";
        EXPECT_NEAR (h3s, h3k, 5.0) << "H3 at " << amplitudes[k] << " V";
    }
}

struct foldCase
{
    const char* circuit;
    double rate;
    double volts;
    int bin;  // the tone's bin in a window of 65536 samples, so that its harmonics and whatever folds lie on bins too
    double bound;
    const char* name;
};

class plateIntoItsStackReadThroughItsAntiderivative : public ::testing::TestWithParam<foldCase>
{
};

// The strongest of what a loud treble note's harmonics fold into the band (dBc): every bin from 40 Hz to 20 kHz of
// the last window of the stage's output but the harmonics and their neighbours; its frequency into hz.
double strongestFold (const std::vector<double>& played, const foldCase& c, int window, double& hz)
{
    std::vector<double> y (played.end() - window, played.end());
    double mean = 0.0;
    for (double v : y)
        mean += v / window;
    auto at = [&] (int k) {
        std::complex<double> sum;
        for (int i = 0; i < window; ++i)
            sum += (y[(size_t) i] - mean) * std::polar (1.0, -2.0 * pi * (double) k * i / window);
        return std::abs (sum);
    };
    const double fundamental = at (c.bin);
    double worst = -400.0;
    int worstBin = 0;
    for (int k = (int) (40.0 * window / c.rate); k < (int) (20000.0 * window / c.rate); ++k)
        if (std::abs (k - c.bin * (int) std::lround ((double) k / c.bin)) > 2)
            if (const double d = db (at (k) / fundamental); d > worst)
                worst = d, worstBin = k;
    hz = worstBin * c.rate / window;
    return worst;
}

// The stage of a fold case played on its loud treble note through its antiderivative, its plate's two-step mean read
// through points or through its tables.
std::vector<double> playFoldCase (const foldCase& c, int window, bool atPoints)
{
    test::standardStage s (c.circuit, c.rate);
    EXPECT_NE (nullptr, s.circuit);
    if (s.circuit == nullptr)
        return {};
    EXPECT_GT (s.circuit->modelA.plateLoad.count, 0) << "the stage built no load on its plate";
    s.circuit->bAntiderivative = true;
    s.circuit->modelA.plateLoad.readAtPoints = atPoints;
    const auto played = test::playSine (s, c.volts, c.bin * c.rate / window, c.rate, 2 * window);
    return { played.begin(), played.end() };
}

// Read through its antiderivative at the rate it plays at, a loud treble note past cut-off folds nothing above the
// bound into the band below 20 kHz between its harmonics: the plate's mean over each step holds the impedance's step
// at cut-off (the Ashgrove's third stage, 7.1 kHz at 100 V, read at each sample's drive alone folds to -39 dBc). The
// Ember TC30's and Quill AC30's second stages read their plates over the last two steps: 7.1 kHz at 100 V through the
// TC30's at four times the rate -69.8 dBc (-51.4 over the last step alone), 3 kHz at 100 V through the AC30's at twice
// -60.2 (-45.5).
TEST_P (plateIntoItsStackReadThroughItsAntiderivative, foldsNoneOfALoudTrebleNoteIntoTheBand)
{
    const auto& c = GetParam();
    const int window = 1 << 16;
    const auto played = playFoldCase (c, window, false);
    ASSERT_FALSE (played.empty());
    double hz = 0.0;
    const double worst = strongestFold (played, c, window, hz);
    std::printf ("%s, %.1f Hz at %.0f V: strongest fold %.1f dBc at %.0f Hz\n", c.circuit, c.bin * c.rate / window,
                 c.volts, worst, hz);
    EXPECT_LT (worst, c.bound);
}

class plateTwoStepMeanThroughItsTables : public ::testing::TestWithParam<foldCase>
{
};

// The two-step mean through the plate's tables (two antiderivatives of each of its two parts at each step's end)
// plays the note as the eight points through each step do: the same strongest fold within 1.5 dB and the same
// output within the bound.
TEST_P (plateTwoStepMeanThroughItsTables, foldsALoudTrebleNoteAsThePointsThroughEachStepDo)
{
    const auto& c = GetParam();
    const int window = 1 << 16;
    const auto tabled = playFoldCase (c, window, false);
    const auto points = playFoldCase (c, window, true);
    ASSERT_EQ (points.size(), tabled.size());
    ASSERT_FALSE (points.empty());
    double hzTabled = 0.0, hzPoints = 0.0;
    const double foldTabled = strongestFold (tabled, c, window, hzTabled);
    const double foldPoints = strongestFold (points, c, window, hzPoints);
    double signal = 0.0, difference = 0.0;
    for (size_t i = points.size() - (size_t) window; i < points.size(); ++i)
    {
        signal += points[i] * points[i];
        difference += (tabled[i] - points[i]) * (tabled[i] - points[i]);
    }
    const double apart = 10.0 * std::log10 (std::max (difference, 1e-300) / signal);
    std::printf ("%s at %.0f V: strongest fold %.1f dBc at %.0f Hz through its tables, %.1f at %.0f Hz through points; "
                 "%.1f dB apart\n",
                 c.circuit, c.volts, foldTabled, hzTabled, foldPoints, hzPoints, apart);
    EXPECT_NEAR (foldPoints, foldTabled, 1.5);
    EXPECT_LT (apart, c.bound);
}
INSTANTIATE_TEST_SUITE_P (
    loudTrebleNotes, plateIntoItsStackReadThroughItsAntiderivative,
    ::testing::Values (foldCase { "amp_ashgrove_dual_v2a", rate, 100.0, 1211, -65.0, "ashgroveThirdStageAt7k1" },
                       foldCase { "amp_ember_tc30_v1b", 192000.0, 100.0, 2423, -65.0, "emberTc30SecondStageAt7k1" },
                       foldCase { "amp_quill_ac30_v2", 96000.0, 100.0, 2049, -57.0, "quillAc30SecondStageAt3k" }),
    [] (const ::testing::TestParamInfo<foldCase>& info) { return std::string (info.param.name); });

// The bound here is of the two forms' difference (dB of the note).
INSTANTIATE_TEST_SUITE_P (
    loudTrebleNotes, plateTwoStepMeanThroughItsTables,
    ::testing::Values (foldCase { "amp_ember_tc30_v1b", 192000.0, 100.0, 2423, -50.0, "emberTc30SecondStageAt7k1" },
                       foldCase { "amp_quill_ac30_v2", 96000.0, 100.0, 2049, -50.0, "quillAc30SecondStageAt3k" }),
    [] (const ::testing::TestParamInfo<foldCase>& info) { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (ashgroveThirdStage, plateIntoItsStack,
                          ::testing::Values (loadCase { 110.0, "At110Hz" }, loadCase { 440.0, "At440Hz" }),
                          [] (const ::testing::TestParamInfo<loadCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
