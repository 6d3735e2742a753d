// Clipping stages while they clip, at the levels a guitar gives them: a sine (5 kHz unless the table below gives
// another) from -40 to -6 dBFS through the kernels at 48 kHz against one transient analysis of the stage's own deck
// (one copy of the stage per level): the fundamental within 5 degrees and 0.25 dB of the circuit's, the third
// harmonic within 1.5 dB where the circuit's is above -60 dBc, unless the table gives a stage its own third-harmonic
// bound (never its own phase).
// - Op-amps whose diodes clip across their feedback capacitor: clipped, the diodes carry the feedback current and the
//   capacitor no longer delays the output; a kernel that clips after the capacitor's pole ran 21-29 degrees late of
//   the circuit (the Tallow's clipping stage) from -40 dBFS up. Measured: ts_clipping -2.6 to -4.5 degrees, +0.07 to
//   +0.18 dB, the third harmonic within 0.4 dB; vell_softclip within 1.9 degrees and 0.13 dB, its third harmonic
//   within 1.2 dB (at -12 and -6 dBFS; it was 4.7 degrees and 1 dB off at -6 dBFS).
// - A transistor saturating into a JFET's gate (tarn_stage1, a gain of 166 that clips from -40 dBFS on), whose
//   bypassed source feeds the base back: clipped, the loop no longer feeds the output back and the stage loses the
//   lead the loop gives it (37 degrees at 1 kHz). Its curve is read inside that loop and swept with the source held.
//   With a slew limit on its unclipped drive it ran 6 to 66 degrees late at 5 kHz, with the curve after the loop 37
//   degrees early at 1 kHz; swept with the source resistor bare, 2.3 to 3.4 dB quiet. Measured: within 4.3 degrees
//   at 5 kHz and 0.5 at 1 kHz, 0.25 dB, its third harmonic up to 2.1 dB low at -20 dBFS (a millivolt-wide
//   transition that the transient's Miller capacitance sharpens at that level).
#include "tests/models/standardstage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double rate = 48000.0;
constexpr double seconds = 0.12;
// The last 0.05 s: whole periods of 1 and 5 kHz, from 0.07 s on (the coupling capacitors settled).
constexpr int window = 2400;
const double levels[] = { -40.0, -30.0, -20.0, -12.0, -6.0 };

// Harmonic h of the tone over the last `window` samples, as a phasor.
template <typename Sample>
std::complex<double> harmonic (const std::vector<Sample>& y, int h, double hz)
{
    std::complex<double> s;
    const size_t start = y.size() - (size_t) window;
    for (int i = 0; i < window; ++i)
        s += (double) y[start + (size_t) i] * std::polar (1.0, -2.0 * pi * hz * h * (double) (start + (size_t) i) / rate);
    return 2.0 * s / (double) window;
}

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

struct clippingCase
{
    const char* label;
    const char* name;
    double hz = 5000.0;
    double third = 1.5;  // dB, the third harmonic against the circuit's
};

std::ostream& operator<< (std::ostream& o, const clippingCase& c) { return o << c.label; }

const clippingCase cases[] = {
    { "ts_clipping", "ts_clipping" },
    { "vell_softclip", "vell_softclip" },
    { "tarn_stage1", "tarn_stage1", 5000.0, 2.2 },
    { "tarn_stage1_1kHz", "tarn_stage1", 1000.0, 2.2 },
};

class ClippingStagePhase : public ::testing::TestWithParam<clippingCase>
{
};
} // namespace

TEST_P (ClippingStagePhase, FollowsTheCircuitsPhaseWhileItClips)
{
    const auto& c = GetParam();
    test::standardStage s (c.name, rate);
    ASSERT_NE (nullptr, s.circuit) << c.name;
    std::vector<double> amplitudes;
    for (double l : levels)
        amplitudes.push_back (std::pow (10.0, l / 20.0));
    std::vector<std::vector<double>> simulated;
    juce::String error;
    ASSERT_TRUE (test::transientCopies (s.fullDeck(), amplitudes, c.hz, seconds, rate, simulated, error)) << error;
    const int length = (int) simulated[0].size();
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        const auto kernel = test::playSine (s, amplitudes[k], c.hz, rate, length);
        const auto k1 = harmonic (kernel, 1, c.hz), s1 = harmonic (simulated[k], 1, c.hz);
        const auto k3 = harmonic (kernel, 3, c.hz), s3 = harmonic (simulated[k], 3, c.hz);
        const double phase = std::arg (k1 / s1) * 180.0 / pi;
        const double level = db (std::abs (k1)) - db (std::abs (s1));
        const double circuitThird = db (std::abs (s3)) - db (std::abs (s1));
        const double third = (db (std::abs (k3)) - db (std::abs (k1))) - circuitThird;
        std::printf ("%s at %.0f Hz, %.0f dBFS: fundamental %+.2f degrees, %+.3f dB; third harmonic %+.2f dB against "
                     "the circuit's (%.1f dBc)\n",
                     c.name, c.hz, levels[k], phase, level, third, circuitThird);
        EXPECT_LE (std::abs (phase), 5.0) << levels[k] << " dBFS";
        EXPECT_LE (std::abs (level), 0.25) << levels[k] << " dBFS";
        // Where the stage has begun to clip (a third harmonic above -60 dBc); below, both are at the noise of the
        // transient's steps.
        if (circuitThird > -60.0)
        {
            EXPECT_LE (std::abs (third), c.third) << levels[k] << " dBFS";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Clippers, ClippingStagePhase, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<clippingCase>& info) {
                              return std::string (info.param.label);
                          });
} // namespace tubeforge
