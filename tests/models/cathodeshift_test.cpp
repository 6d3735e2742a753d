// A gain stage whose bypassed cathode shifts its bias as the stage clips: the tube's mean current moves with the
// clipping, the bypass capacitor charges to the new mean through the cathode resistor, and the operating point
// slides along the curve over some tens of milliseconds. A loud note's second harmonic is set by where it settles.
// The stage as its kernel plays it (at the rate and through the antiderivative it plays at in its amplifier),
// against the transient of its own deck, once the cathode has settled. The Parlour 40's second gain stage driven
// far past cut-off: level within 0.2 dB, H2 and H3 within 1 dB (measured within 0.06, 0.6 and 0.4 dB; with its
// cathode held at rest, H2 3.2 dB under its circuit's at 10 V), and H2 as the cathode charges, over the periods up to
// 30 ms after the note starts, within 1 dB (0.6; the capacitor charging at a sixth of its pace, 1.5 to 2.7).
#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>

namespace tubeforge
{
namespace
{
double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

struct shiftCase
{
    const char* circuit;
    double rate;
    double hz;
    std::vector<double> volts;
    const char* name;
};

void PrintTo (const shiftCase& c, std::ostream* os) { *os << c.name; }

class cathodeShiftingAsItClips : public ::testing::TestWithParam<shiftCase>
{
};

TEST_P (cathodeShiftingAsItClips, playsALoudNotesHarmonicsAsItsCircuitDoes)
{
    const auto& c = GetParam();
    const double seconds = 0.25;
    test::standardStage s (c.circuit, c.rate, { "META_CATHODESHIFT=1" });
    ASSERT_NE (nullptr, s.circuit);
    s.circuit->bAntiderivative = true;
    std::vector<std::vector<double>> reference;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), c.volts, c.hz, seconds, c.rate, reference, error)) << error;
    const int window = (int) std::lround (8.0 * c.rate / c.hz);
    for (size_t k = 0; k < c.volts.size(); ++k)
    {
        const int length = (int) reference[k].size();
        ASSERT_GT (length, window);
        const auto played = test::playSine (s, c.volts[k], c.hz, c.rate, length);
        const std::vector<double> kernel (played.begin(), played.end());
        double hk[4], hs[4];
        for (int h = 1; h <= 3; ++h)
        {
            hk[h] = test::harmonicOverWindow (kernel, c.hz, c.rate, h, window);
            hs[h] = test::harmonicOverWindow (reference[k], c.hz, c.rate, h, window);
        }
        const double h2k = db (hk[2] / hk[1]), h2s = db (hs[2] / hs[1]), h3k = db (hk[3] / hk[1]), h3s = db (hs[3] / hs[1]);
        std::printf ("%s %.0f Hz, %.2f V: level %.2f / %.2f dB, H2 %.1f / %.1f dBc, H3 %.1f / %.1f dBc (kernel / simulator)\n",
                     c.circuit, c.hz, c.volts[k], db (hk[1]), db (hs[1]), h2k, h2s, h3k, h3s);
        // As the cathode charges: the harmonics over the periods that end 30 ms after the note starts.
        const size_t early = (size_t) std::lround (0.03 * c.rate);
        const std::vector<double> kernelEarly (kernel.begin(), kernel.begin() + (long) early),
            circuitEarly (reference[k].begin(), reference[k].begin() + (long) early);
        const double e2k = db (test::harmonicOverWindow (kernelEarly, c.hz, c.rate, 2, window)
                               / test::harmonicOverWindow (kernelEarly, c.hz, c.rate, 1, window));
        const double e2s = db (test::harmonicOverWindow (circuitEarly, c.hz, c.rate, 2, window)
                               / test::harmonicOverWindow (circuitEarly, c.hz, c.rate, 1, window));
        std::printf ("    at 30 ms: H2 %.1f / %.1f dBc\n", e2k, e2s);
        EXPECT_NEAR (db (hs[1]), db (hk[1]), 0.2) << c.volts[k] << " V";
        EXPECT_NEAR (h2s, h2k, 1.0) << "H2 at " << c.volts[k] << " V";
        EXPECT_NEAR (h3s, h3k, 1.0) << "H3 at " << c.volts[k] << " V";
        EXPECT_NEAR (e2s, e2k, 1.0) << "H2 at " << c.volts[k] << " V as the cathode charges";
    }
}

INSTANTIATE_TEST_SUITE_P (
    loudNotes, cathodeShiftingAsItClips,
    ::testing::Values (shiftCase { "p40_d", 192000.0, 1760.0, { 10.0, 30.0 }, "parlour40SecondGainStageAt1760Hz" },
                       shiftCase { "p40_d", 192000.0, 440.0, { 10.0, 30.0 }, "parlour40SecondGainStageAt440Hz" }),
    [] (const ::testing::TestParamInfo<shiftCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
