// The envelope followers and the Butterworth design behind the first of them.

#include "circuits/effects/dynamics/butterworthlowpass.h"
#include "tests/effects/dynamics_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace tubeforge
{
namespace
{
using test::dynamicsCircuitUnderTest;

constexpr double pi = 3.14159265358979323846;

TEST (butterworthLowPassTest, FourthOrderResponse)
{
    butterworthLowPassFilter f;
    f.setup (4, 48000.0, 1000.0);
    EXPECT_EQ (f.getStageCount(), 2);
    EXPECT_NEAR (std::abs (f.response (0.0)), 1.0, 1e-12);
    // -3 dB at the cut-off, a quadruple zero at Nyquist, 24 dB per octave well above the cut-off.
    EXPECT_NEAR (std::abs (f.response (2 * pi * 1000.0 / 48000.0)), std::sqrt (0.5), 1e-9);
    EXPECT_NEAR (std::abs (f.response (pi)), 0.0, 1e-12);
    auto at = [&] (double hz) { return std::abs (f.response (2 * pi * hz / 48000.0)); };
    const double octave = at (4000.0) / at (8000.0);
    EXPECT_GT (20 * std::log10 (octave), 24.0);
}

TEST (butterworthLowPassTest, CutoffsAreKeptBelowNyquistAndRedesignKeepsTheState)
{
    for (double hz : { 30000.0, 24000.0, 0.0, -5.0 })
    {
        butterworthLowPassFilter f;
        f.setup (4, 48000.0, hz);
        double y = 0;
        for (int i = 0; i < 10000; ++i)
            y = f.process (1.0);
        EXPECT_NEAR (y, 1.0, hz > 1.0 ? 1e-6 : 1.0) << hz;
        EXPECT_TRUE (std::isfinite (y)) << hz;
    }
    butterworthLowPassFilter f;
    f.setup (4, 48000.0, 50.0);
    for (int i = 0; i < 48000; ++i)
        f.process (0.5);
    f.setup (4, 48000.0, 100.0);
    EXPECT_NEAR (f.process (0.5), 0.5, 1e-3); // only the new coefficients' small transient, no reset
}

// The follower's output for a sine of amplitude a at hz after settling: mean and peak-to-peak ripple.
struct settled
{
    double mean, ripple;
};

settled followSine (dynamicsCircuitUnderTest& c, double a, double hz, double seconds = 1.0)
{
    const int n = (int) (seconds * 48000), tail = 4800;
    double sum = 0, lo = 1e9, hi = -1e9;
    for (int i = 0; i < n; ++i)
    {
        c.input (0, (float) (a * std::sin (2 * pi * hz * i / 48000.0)));
        const double y = c.step().left;
        if (i >= n - tail)
        {
            sum += y;
            lo = std::min (lo, y);
            hi = std::max (hi, y);
        }
    }
    return { sum / tail, hi - lo };
}

TEST (envelopeFollowerTest, DcAndSineAboveTheCutoff)
{
    // Table: the settled output for DC of either sign and for 1 kHz sines (cut-off 50 Hz): |v| and 2A/pi.
    std::printf ("  %-22s  %10s  %10s  %10s\n", "input", "output", "expected", "ripple");
    for (const char* type : { "envelope_follower", "envelope_follower4" })
        for (bool dbl : { false, true })
        {
            for (float v : { 0.5f, -0.25f })
            {
                dynamicsCircuitUnderTest c (type, dbl);
                c.input (0, v);
                const float y = c.run (48000).left;
                // (a float biquad this far below its sample rate is accurate to about 0.2 % at DC)
                EXPECT_NEAR (y, std::abs (v), (dbl ? 1e-6 : 2e-3) * std::abs (v)) << type;
                if (! dbl)
                    std::printf ("  %-22s  %10.6f  %10.6f\n",
                                 (juce::String (type) + " DC " + juce::String (v)).toRawUTF8(), y, std::abs (v));
            }
            for (double a : { 0.8, 0.1 })
            {
                dynamicsCircuitUnderTest c (type, dbl);
                const auto s = followSine (c, a, 1000.0);
                EXPECT_NEAR (s.mean, 2.0 * a / pi, 0.002 * a) << type;
                EXPECT_LT (s.ripple, 0.02 * a) << type;
                if (! dbl)
                    std::printf ("  %-22s  %10.6f  %10.6f  %10.6f\n",
                                 (juce::String (type) + " sine " + juce::String (a)).toRawUTF8(), s.mean,
                                 2 * a / pi, s.ripple);
            }
        }
}

TEST (envelopeFollowerTest, StepOvershootAndCutoffChangeWithoutReset)
{
    dynamicsCircuitUnderTest c ("envelope_follower", true);
    c.input (0, 1.0f);
    double peak = 0;
    for (int i = 0; i < 48000; ++i)
        peak = std::max (peak, (double) c.step().left);
    EXPECT_NEAR (peak, 1.108, 0.003); // the Butterworth step response
    c.set ("f4thOrderLowpassHz", 200.0);
    EXPECT_NEAR (c.step().left, 1.0f, 0.01f); // no reset: only the new coefficients' small transient
    c.set ("f4thOrderLowpassHz", 1.0e6); // above Nyquist: kept below it
    EXPECT_TRUE (std::isfinite (c.run (1000).left));
    EXPECT_NEAR (c.output().left, 1.0f, 1e-4f);
}

TEST (envelopeFollower4Test, CutoffChangeKeepsTheEnvelope)
{
    dynamicsCircuitUnderTest c ("envelope_follower4", false);
    c.input (0, 0.5f);
    c.run (48000);
    c.set ("fLowpassHz", 100.0);
    EXPECT_NEAR (c.step().left, 0.5f, 0.002f);
    c->prepare(); // a new prepare starts from 0
    EXPECT_LT (c.step().left, 0.01f);
}

TEST (envelopeFollower2Test, InstantAttackSmoothReleaseAndNoDc)
{
    for (bool dbl : { false, true })
    {
        dynamicsCircuitUnderTest c ("envelope_follower2", dbl);
        c.input (0, 0.7f);
        // followed in the same sample
        EXPECT_NEAR (c.step().left, 0.7f * (1 + std::exp (-6.283 / 48000.0)) / 2, 1e-6);
        EXPECT_LT (c.run (48000 * 10).left, 1e-4f); // DC is blocked by the 1 Hz high-pass
        // A burst, then silence: the output falls smoothly from the peak and never goes below 0.
        dynamicsCircuitUnderTest b ("envelope_follower2", dbl);
        for (int i = 0; i < 4800; ++i)
        {
            b.input (0, 0.5f * (float) std::sin (2 * pi * 440 * i / 48000.0));
            b.step();
        }
        b.input (0, 0.0f);
        float previous = b.step().left;
        for (int i = 0; i < 4800; ++i)
        {
            const float y = b.step().left;
            EXPECT_LE (y, previous + 1e-6f);
            EXPECT_GE (y, 0.0f);
            previous = y;
        }
        EXPECT_LT (previous, 0.05f);
    }
}

TEST (envelopeFollower3Test, AttackAndReleaseHalfTimes)
{
    // DC would be removed by the high-pass; a 1 kHz sine's rectified mean 2A/pi is the target.
    for (bool dbl : { false, true })
    {
        dynamicsCircuitUnderTest c ("envelope_follower_3", dbl, 48000.0, { { "fHighpassHz", 1.0 } });
        const double target = 2.0 * 0.5 / pi;
        auto feed = [&] (int samples, double a, int& n) {
            double last = 0, sum = 0;
            for (int i = 0; i < samples; ++i, ++n)
            {
                c.input (0, (float) (a * std::sin (2 * pi * 1000 * n / 48000.0)));
                last = c.step().left;
                sum += last;
            }
            return std::make_pair (last, sum / samples);
        };
        int n = 0;
        // After 5 ms (the attack half-time) the envelope has covered about half the distance.
        const auto attack = feed (240, 0.5, n);
        EXPECT_NEAR (attack.first / target, 0.5, 0.1);
        feed (48000, 0.5, n);
        // After the sine stops, the envelope halves in 100 ms.
        const double before = feed (48, 0.5, n).second;
        const auto release = feed (4800, 0.0, n);
        EXPECT_NEAR (release.first / before, 0.5, 0.05);
    }
    // Silence after a burst reaches exactly 0 instead of a subnormal tail (1 ms release: halves every 48 samples).
    for (bool dbl : { false, true })
    {
        dynamicsCircuitUnderTest c ("envelope_follower_3", dbl, 48000.0,
                                    { { "fReleaseMs", 1.0 }, { "fHighpassHz", 10000.0 } });
        c.input (0, 0.5f, -0.5f);
        c.run (10, false);
        c.input (0, 0.0f, 0.0f);
        const auto y = c.run (48000, false);
        EXPECT_EQ (y.left, 0.0f);
        EXPECT_EQ (y.right, 0.0f);
    }
}

TEST (envelopeFollower3Test, StereoChannelsAndSpeed)
{
    dynamicsCircuitUnderTest c ("envelope_follower_3", false);
    for (int i = 0; i < 4800; ++i)
    {
        c.input (0, 0.0f, 0.5f * (float) std::sin (2 * pi * 1000 * i / 48000.0));
        c.step (false);
    }
    EXPECT_EQ (c.output().left, 0.0f);
    EXPECT_GT (c.output().right, 0.2f);
    // Speed 2 doubles the attack: the same 240 samples cover about 0.29 of the way instead of 0.5.
    dynamicsCircuitUnderTest slow ("envelope_follower_3", false, 48000.0, { { "fSpeedCoeff", 2.0 } });
    float y = 0;
    for (int i = 0; i < 240; ++i)
    {
        slow.input (0, 0.5f * (float) std::sin (2 * pi * 1000 * i / 48000.0));
        y = slow.step().left;
    }
    EXPECT_NEAR (y / (2.0 * 0.5 / pi), 1.0 - std::pow (0.5, 0.5), 0.08);
}
} // namespace
} // namespace tubeforge
