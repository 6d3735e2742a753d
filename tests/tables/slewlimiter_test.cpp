/*
 * Checks a slew limiter that moves a per-channel state towards the input by scale * atan
 * (difference / scale), then filters the result. Since atan stays below pi/2, a step stays below
 * slewRate / sampleRate. The tests read the state for the limiter's own behaviour, because the
 * value returned by process has already been through the filters. Calling setup derives the scale
 * and clears the state, so it comes before each run.
 */
#include "circuits/spice/tables/slewlimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tubeforge;

namespace
{
constexpr double halfPi = 1.5707963267948966;
}

TEST (slewlimiter, setupCases)
{
    struct row
    {
        double fs, rate;
        bool enabled;
        double expectedRate, expectedFs;
    };
    // A rate of zero or less disables the limiter and puts 1e12 in its place; a sample rate of 0
    // falls back to 44100.
    const row cases[] = {
        { 44100, 0, false, 1e12, 44100 },
        { 48000, -5, false, 1e12, 48000 },
        { 0, 1e6, true, 1e6, 44100 },
        { 96000, 500000, true, 500000, 96000 },
    };
    for (const auto& c : cases)
    {
        slewlimiter<double> s;
        // A leftover value, so that the reset done by setup shows.
        s.state[0] = 3.0;
        s.setup (c.fs, c.rate);
        EXPECT_EQ (s.enabled, c.enabled);
        EXPECT_EQ (s.slewRate, c.expectedRate);
        EXPECT_EQ (s.sampleRate, c.expectedFs);
        EXPECT_DOUBLE_EQ (s.scale * halfPi, c.expectedRate / c.expectedFs);
        EXPECT_EQ (s.state[0], 0.0);
    }
    // A new limiter is disabled at 44100 Hz; in single precision its scale is 14435822.
    slewlimiter<float> f;
    EXPECT_FALSE (f.enabled);
    EXPECT_EQ (f.scale, 14435822.0f);
    EXPECT_FLOAT_EQ (f.inverseScale, 6.927212e-8f);
}

TEST (slewlimiter, firstStepOfALargeJump)
{
    // A 10 V step at 10 V per sample: the first change is 10 (2/pi) atan(pi/2), about 6.39, then it approaches 10.
    struct row
    {
        double fs;
    };
    for (const row& c : { row { 44100 }, row { 48000 } })
    {
        slewlimiter<double> d;
        d.setup (c.fs, 10.0 * c.fs);
        d.process (10.0, 0);
        // Here scale is 10 / (pi/2), about 6.366, and difference / scale is pi/2.
        EXPECT_NEAR (d.state[0], 10.0 * (2.0 / 3.141592653589793) * std::atan (halfPi), 1e-9);
        EXPECT_NEAR (d.state[0], 6.39, 0.005);
        double previous = d.state[0];
        for (int n = 0; n < 20; ++n)
        {
            d.process (10.0, 0);
            EXPECT_LT (d.state[0] - previous, 10.0);
            EXPECT_LE (d.state[0], 10.0);
            previous = d.state[0];
        }
        EXPECT_NEAR (d.state[0], 10.0, 1e-3);

        slewlimiter<float> f;
        f.setup (c.fs, 10.0 * c.fs);
        f.process (10.0f, 0);
        EXPECT_NEAR (f.state[0], 6.3909f, 1e-4f);
    }
}

TEST (slewlimiter, smallDifferencesPassAlmostUnchanged)
{
    slewlimiter<double> s;
    s.setup (48000.0, 1e6);
    // For small z, atan (z) is about z - z^3/3, so the relative loss is z^2/3: with z = 0.01 about
    // 3.3e-5. The next term, z^4/5 = 2e-9, fits in the tolerance.
    const double d = 0.01 * s.scale;
    s.process (d, 0);
    EXPECT_NEAR ((d - s.state[0]) / d, (d / s.scale) * (d / s.scale) / 3.0, 1e-8);
}

TEST (slewlimiter, channelsAreSeparateAndSetupResetsThem)
{
    slewlimiter<double> s;
    s.setup (48000.0, 48000.0);  // 1 V per sample
    s.process (5.0, 0);
    EXPECT_GT (s.state[0], 0.0);
    EXPECT_EQ (s.state[1], 0.0);
    s.process (-5.0, 1);
    EXPECT_LT (s.state[1], 0.0);
    // The same arguments again: the reset must not depend on a changed rate.
    s.setup (48000.0, 48000.0);
    EXPECT_EQ (s.state[0], 0.0);
    EXPECT_EQ (s.state[1], 0.0);
    EXPECT_EQ (s.couplingFilter.inputHistory[1][0], 0.0);
}

TEST (slewlimiter, outputRunsThroughHighPassAndLowPass)
{
    slewlimiter<double> s;
    s.setup (48000.0, 0.0);
    // A constant input decays through the 10 Hz high-pass.
    double y = 0.0;
    for (int n = 0; n < 48000; ++n)
        y = s.process (1.0, 0);
    EXPECT_LT (std::abs (y), 0.05);
    // A value that is not finite does not stay in the limiter.
    EXPECT_TRUE (std::isfinite (s.process (std::numeric_limits<double>::quiet_NaN(), 0)));
    // A state that is not a number would spoil every later difference.
    EXPECT_EQ (s.state[0], 0.0);
    EXPECT_TRUE (std::isfinite (s.process (0.5, 0)));
    EXPECT_TRUE (std::isfinite (s.state[0]));
}
