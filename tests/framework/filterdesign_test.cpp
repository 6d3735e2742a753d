// Elliptic and Chebyshev designs, checked against values computed here from the analytic formulas.

#include "framework/filterdesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tubeforge
{
namespace
{
const double pi = 3.14159265358979323846;

// ---- independent reference: complete elliptic integral and sn from the nome series ---------------------------

double referenceK (double k)
{
    // Arithmetic-geometric mean of 1 and sqrt(1 - k^2), which gives K = pi / (2 * mean). It
    // converges quadratically, so 40 rounds are ample. k must lie below 1; k = 0 gives pi / 2.
    double a = 1.0, b = std::sqrt (1.0 - k * k);
    for (int i = 0; i < 40; ++i)
    {
        // The new mean is held apart because the geometric mean on the next line still needs the
        // old a.
        const double an = (a + b) / 2.0;
        b = std::sqrt (a * b);
        a = an;
    }
    return pi / (2.0 * a);
}

// Sums the Fourier series of sn in powers of the nome q. k must be above 0 and below 1, since the
// result is divided by k and K.
double referenceSn (double u, double k)
{
    const double K = referenceK (k), Kp = referenceK (std::sqrt (1.0 - k * k));
    const double q = std::exp (-pi * Kp / K);
    double sum = 0.0;
    for (int j = 0; j < 50; ++j)
    {
        const double term = std::pow (q, j + 0.5);
        sum += term * std::sin ((2 * j + 1) * pi * u / (2.0 * K)) / (1.0 - std::pow (q, 2 * j + 1));
        // Terms shrink by a factor q each time, so the sum stops once they are too small to matter
        // in a double.
        if (term < 1e-17)
            break;
    }
    return sum * 2.0 * pi / (k * K);
}

// The transmission-zero frequencies, largest first.
std::vector<double> referenceZeros (int n, double k)
{
    const double K = referenceK (k);
    std::vector<double> zeros;
    for (int i = 1; i <= n / 2; ++i)
    {
        // Even orders use odd multiples of K/n and odd orders use even ones: n = 6 gives K/6,
        // 3K/6, 5K/6, and n = 5 gives 2K/5, 4K/5. sn rises from 0 to K, so its reciprocal falls
        // and the list comes out in descending order. Order 1 gives an empty list.
        const double u = (n % 2 == 0 ? 2.0 * i - 1.0 : 2.0 * i) * K / n;
        zeros.push_back (1.0 / (k * referenceSn (u, k)));
    }
    return zeros;
}

// The stop-band level (dB) from the degree equation k1 = k^n prod sn^4(u_i K).
double referenceStopbandDb (int n, double rippleDb, double k)
{
    const double K = referenceK (k);
    double k1 = std::pow (k, n);
    for (int i = 1; i <= n / 2; ++i)
        k1 *= std::pow (referenceSn ((2.0 * i - 1.0) * K / n, k), 4.0);
    // A ripple of R dB means a squared gain of 1 / (1 + eps^2) at the pass-band edge; R = 1 gives
    // eps^2 of about 0.259.
    const double eps2 = std::pow (10.0, rippleDb / 10.0) - 1.0;
    return -10.0 * std::log10 (1.0 + eps2 / (k1 * k1));
}

// |H(j w)| of an analog layout in dB.
double analogDb (const poleZeroLayout& layout, double w)
{
    // Every factor below is scaled to 1 at s = 0, so the product at w = 0 is exactly normalGain.
    std::complex<double> h (layout.normalGain, 0.0), s (0.0, w);
    auto factor = [&] (std::complex<double> pole, std::complex<double> zero, std::complex<double> at)
    {
        // A zero at infinity contributes a numerator of 1; the general expression would divide
        // infinity by infinity.
        const auto num = std::isinf (zero.real()) ? std::complex<double> (1.0) : (at - zero) / (-zero);
        return num / ((at - pole) / (-pole));
    };
    for (int i = 0; i < layout.pairCount(); ++i)
    {
        const auto& p = layout.pairs[i];
        h *= factor (p.pole1, p.zero1, s);
        if (! p.isSingle())
            h *= factor (p.pole2, p.zero2, s);
    }
    return 20.0 * std::log10 (std::abs (h));
}

// response takes radians per sample, so hz and rate need only share a unit: 0.25 at rate 1 is pi /
// 2.
double digitalDb (const iirCascade& cascade, double hz, double rate)
{
    return 20.0 * std::log10 (std::abs (cascade.response (2.0 * pi * hz / rate)));
}

struct extremes
{
    // The limits start reversed, so the first ordinary sample replaces both.
    double low = 1e300, high = -1e300;
};

// Samples steps + 1 evenly spaced points, both ends included. On a transmission zero a dB curve
// can reach minus infinity, which only affects `low`, so the stop-band checks read `high`.
template <class F>
extremes scan (F f, double from, double to, int steps = 4000)
{
    extremes e;
    for (int i = 0; i <= steps; ++i)
    {
        const double v = f (from + (to - from) * i / steps);
        e.low = std::min (e.low, v);
        e.high = std::max (e.high, v);
    }
    return e;
}

// The selectivity is the ratio of stop-band edge to pass-band edge, and its reciprocal is the
// modulus k of the reference functions: 2.8393972 gives k of about 0.352. The lower roll-off value
// brings the edges closer together.
TEST (EllipticPrototype, SelectivityFromRolloff)
{
    EXPECT_NEAR (ellipticSelectivity (0.0), 2.8393972, 1e-7);
    EXPECT_NEAR (ellipticSelectivity (-0.8), 1.8264944, 1e-7);
}

// Compares whole prototypes with the reference formulas. The rows mix even and odd orders, down to
// order 1, which has a single real pole and no finite zero.
TEST (EllipticPrototype, PolesZerosAndLevels)
{
    struct row
    {
        int order;
        double ripple, rolloff;
    } rows[] = { { 6, 0.05, 0.0 }, { 4, 0.25, -0.8 }, { 5, 0.1, 0.0 }, { 3, 0.5, 0.5 }, { 8, 0.05, 0.0 },
                 { 2, 1.0, 0.0 }, { 1, 0.5, 0.0 } };
    for (auto& r : rows)
    {
        SCOPED_TRACE (r.order);
        ellipticPrototype p;
        p.design (r.order, r.ripple, r.rolloff);
        const auto& a = p.analog;
        // Stops the test here on a mismatch, because the loops below index the pairs by the order.
        ASSERT_EQ (a.poleCount, r.order);
        const double xi = ellipticSelectivity (r.rolloff);
        const double k = 1.0 / xi;

        // Zeros: the analytic transmission zeros (as a set), conjugate pairs on the imaginary axis.
        auto expectedZeros = referenceZeros (r.order, k);
        std::vector<double> zeros;
        for (int i = 0; i < r.order / 2; ++i)
        {
            EXPECT_EQ (a.pairs[i].zero1.real(), 0.0);
            EXPECT_EQ (a.pairs[i].zero2, std::conj (a.pairs[i].zero1));
            EXPECT_EQ (a.pairs[i].pole2, std::conj (a.pairs[i].pole1));
            EXPECT_LT (a.pairs[i].pole1.real(), 0.0);
            zeros.push_back (a.pairs[i].zero1.imag());
        }
        // The design may hold its pairs in any order, so both lists are compared largest first.
        std::sort (zeros.rbegin(), zeros.rend());
        ASSERT_EQ (zeros.size(), expectedZeros.size());
        // The tolerance is relative, as the zeros of one design can differ widely in size.
        for (size_t i = 0; i < zeros.size(); ++i)
            EXPECT_NEAR (zeros[i], expectedZeros[i], 1e-9 * expectedZeros[i]);
        if (r.order % 2 != 0)
        {
            // Integer division finds the entry after the conjugate pairs: order 5 has pairs 0 and
            // 1, and its real pole at index 2.
            const auto& single = a.pairs[r.order / 2];
            EXPECT_TRUE (single.isSingle());
            EXPECT_LT (single.pole1.real(), 0.0);
            EXPECT_EQ (single.pole1.imag(), 0.0);
            EXPECT_TRUE (std::isinf (single.zero1.real()));
        }

        // Levels: ripple between 0 and -R up to 1 rad/s, exactly -R there, the analytic stop band from xi on.
        const double normalGain = r.order % 2 != 0 ? 1.0 : std::pow (10.0, -r.ripple / 20.0);
        // An even order starts at the bottom of its ripple at w = 0, so 1 dB gives a gain of about
        // 0.891; an odd order starts at exactly 1.
        EXPECT_DOUBLE_EQ (a.normalGain, normalGain);
        EXPECT_EQ (a.normalFrequency, 0.0);
        auto pass = scan ([&] (double w) { return analogDb (a, w); }, 0.0, 1.0);
        EXPECT_NEAR (pass.high, 0.0, 1e-6);
        EXPECT_NEAR (pass.low, -r.ripple, 1e-6);
        // The edge is evaluated directly and can be held to a tighter tolerance than the scan,
        // whose grid may fall beside a ripple peak.
        EXPECT_NEAR (analogDb (a, 1.0), -r.ripple, 1e-9);
        if (r.order >= 2)
        {
            const double stop = referenceStopbandDb (r.order, r.ripple, k);
            // The first grid point is xi itself, where the response already stands at the
            // stop-band level. What the scan adds is that no lobe further out rises above it.
            auto stopBand = scan ([&] (double w) { return analogDb (a, w); }, xi, 200.0, 40000);
            EXPECT_NEAR (stopBand.high, stop, 1e-3);
            EXPECT_NEAR (analogDb (a, xi), stop, 1e-6);
        }
    }
}

// Fixed figures guard against an error shared by the design and the reference formulas.
TEST (EllipticPrototype, KnownValuesOfTheAntiAliasingDesign)
{
    ellipticPrototype p;
    p.design (6, 0.05, 0.0);
    const std::complex<double> poles[] = { { -0.1207, 1.0787 }, { -0.3493, 0.8124 }, { -0.5059, 0.3063 } };
    // Looks for each pole in any pair, so the test does not depend on pair order. The 1e-4
    // tolerance matches figures rounded to four decimals.
    for (auto& expected : poles)
    {
        bool found = false;
        for (int i = 0; i < 3; ++i)
            found = found || std::abs (p.analog.pairs[i].pole1 - expected) < 1e-4;
        EXPECT_TRUE (found) << expected;
    }
    for (double zero : { 10.6400, 3.9507, 2.9332 })
    {
        bool found = false;
        for (int i = 0; i < 3; ++i)
            found = found || std::abs (p.analog.pairs[i].zero1.imag() - zero) < 1e-4;
        EXPECT_TRUE (found) << zero;
    }
    // Checks the reference function itself, since the prototype test relies on it for its
    // stop-band levels.
    EXPECT_NEAR (referenceStopbandDb (6, 0.05, 1.0 / 2.8393972), -93.53, 0.01);
    EXPECT_NEAR (referenceStopbandDb (4, 0.25, 1.0 / 1.8264944), -41.79, 0.01);
}

TEST (EllipticDigital, AntiAliasingFilterAt88200)
{
    ellipticLowPassFilter f (2);
    designEllipticLowPass (f, 6, 88200.0, 20000.0, 0.05, 0.0);
    // Order 6 makes three second-order stages; the loop at the end indexes them, hence the
    // assertion.
    ASSERT_EQ (f.cascade.stageCount, 3);
    EXPECT_NEAR (digitalDb (f.cascade, 0.0, 88200.0), -0.05, 1e-9);
    EXPECT_NEAR (digitalDb (f.cascade, 20000.0, 88200.0), -0.05, 1e-9);
    EXPECT_NEAR (digitalDb (f.cascade, 22050.0, 88200.0), -6.0, 0.1);
    // The bilinear transform maps analog frequency to tan(pi * hz / rate), so the edge ratio
    // applies to the tangents and not to the frequencies: 20000 Hz lands near 33230 Hz, not at
    // 2.84 times 20000.
    const double stopEdge = 88200.0 / pi * std::atan (2.8393972 * std::tan (pi * 20000.0 / 88200.0));
    EXPECT_NEAR (stopEdge, 33230.0, 5.0);
    // The scan ends 1 Hz short of half the rate, and the limit below leaves 0.03 dB over the
    // analytic -93.53 dB.
    auto stop = scan ([&] (double hz) { return digitalDb (f.cascade, hz, 88200.0); }, stopEdge, 44099.0);
    EXPECT_LE (stop.high, -93.5);
    auto pass = scan ([&] (double hz) { return digitalDb (f.cascade, hz, 88200.0); }, 0.0, 20000.0);
    EXPECT_GE (pass.low, -0.05 - 1e-9);
    EXPECT_LE (pass.high, 1e-9);

    // Each stage's poles are the bilinear images of prototype poles: z = (1 + f s) / (1 - f s).
    const double warp = std::tan (pi * 20000.0 / 88200.0);
    // Stage i is expected to come from prototype pair i, so a change to the stage order breaks
    // these checks even if the overall response stays the same.
    for (int i = 0; i < 3; ++i)
    {
        const auto s = f.prototype.analog.pairs[i].pole1;
        const auto z = (1.0 + warp * s) / (1.0 - warp * s);
        const auto& st = f.cascade.stages[i];
        // A conjugate pole pair z gives the denominator 1 - 2 Re(z) z^-1 + |z|^2 z^-2. std::norm
        // is the squared magnitude, which is what a2 needs.
        EXPECT_NEAR (st.a1, -2.0 * z.real(), 1e-12);
        EXPECT_NEAR (st.a2, std::norm (z), 1e-12);
        const auto s0 = f.prototype.analog.pairs[i].zero1;
        const auto z0 = (1.0 + warp * s0) / (1.0 - warp * s0);
        // Dividing by b0 removes the gain folded into a stage, leaving only the positions of the
        // zeros.
        EXPECT_NEAR (st.b1 / st.b0, -2.0 * z0.real(), 1e-12);
        EXPECT_NEAR (st.b2 / st.b0, 1.0, 1e-12);  // zeros on the unit circle
    }
}

TEST (EllipticDigital, HalfBandResamplingFilter)
{
    ellipticLowPassFilter f (1);
    // With rate 1, a cutoff of 0.25 is half of Nyquist, where tan(pi / 4) = 1 and the warp factor
    // drops out. The stop band then begins near 0.3406.
    designEllipticLowPass (f, 4, 1.0, 0.25, 0.25, -0.8);
    EXPECT_NEAR (digitalDb (f.cascade, 0.0, 1.0), -0.25, 1e-9);
    EXPECT_NEAR (digitalDb (f.cascade, 0.25, 1.0), -0.25, 1e-9);
    const double stopEdge = 1.0 / pi * std::atan (1.8264944 * std::tan (pi * 0.25));
    auto stop = scan ([&] (double hz) { return digitalDb (f.cascade, hz, 1.0); }, stopEdge, 0.5);
    EXPECT_LE (stop.high, -41.78);
}

// Order 5 gives two second-order stages and a final first-order one, whose a2 and b2 are zero so
// that it fits the same stage layout.
TEST (EllipticDigital, OddOrderHasAFirstOrderStageAndUnitDcGain)
{
    ellipticLowPassFilter f (1);
    designEllipticLowPass (f, 5, 48000.0, 10000.0, 0.1, 0.0);
    ASSERT_EQ (f.cascade.stageCount, 3);
    const auto& last = f.cascade.stages[2];
    EXPECT_EQ (last.a2, 0.0);
    EXPECT_EQ (last.b2, 0.0);
    EXPECT_EQ (last.b1, last.b0);  // 1 + z^-1 (scaled only in the first stage)
    EXPECT_NEAR (digitalDb (f.cascade, 0.0, 48000.0), 0.0, 1e-9);
}

// The prototype has its pass-band edge at 1 rad/s, so cutoff and sample rate enter only when it is
// mapped to digital stages. Changing those must keep designCount, while a new ripple or roll-off
// must raise it by one.
TEST (EllipticDigital, PrototypeIsCachedOnOrderRippleAndRolloff)
{
    ellipticLowPassFilter f (2);
    designEllipticLowPass (f, 6, 88200.0, 20000.0, 0.05, 0.0);
    // Copied by value, because the next design overwrites the stage it is compared with.
    const auto first = f.cascade.stages[0];
    designEllipticLowPass (f, 6, 88200.0, 15000.0, 0.05, 0.0);
    EXPECT_EQ (f.prototype.designCount, 1);
    // Shows that the stages were recomputed although the prototype was reused.
    EXPECT_NE (f.cascade.stages[0].a1, first.a1);
    designEllipticLowPass (f, 6, 64000.0, 16000.0, 0.05, 0.0);
    EXPECT_EQ (f.prototype.designCount, 1);
    designEllipticLowPass (f, 6, 64000.0, 16000.0, 0.1, 0.0);
    EXPECT_EQ (f.prototype.designCount, 2);
    designEllipticLowPass (f, 6, 64000.0, 16000.0, 0.1, -0.8);
    EXPECT_EQ (f.prototype.designCount, 3);
}

TEST (EllipticDigital, CutoffAtOrAboveNyquistStaysFinite)
{
    // Covers cutoffs exactly at Nyquist, above it, at zero and below zero.
    for (double cutoff : { 22050.0, 30000.0, 0.0, -5.0 })
    {
        ellipticLowPassFilter f (1);
        designEllipticLowPass (f, 6, 44100.0, cutoff, 0.05, 0.0);
        for (int i = 0; i < f.cascade.stageCount; ++i)
        {
            const auto& s = f.cascade.stages[i];
            for (double c : { s.a1, s.a2, s.b0, s.b1, s.b2 })
                EXPECT_TRUE (std::isfinite (c)) << cutoff;
        }
        // Finite coefficients alone do not show that the recursion behaves, so a step is also run
        // through the filter.
        double y = 0.0;
        for (int i = 0; i < 1000; ++i)
            y = f.process (0, 1.0);
        EXPECT_TRUE (std::isfinite (y)) << cutoff;
    }
}

TEST (Cascade, StepConvergesToTheDcGainAndNeverRestsAtZero)
{
    ellipticLowPassFilter f (2);
    designEllipticLowPass (f, 6, 48000.0, 12000.0, 0.05, 0.0);
    double left = 0.0, right = 0.0;
    // The two channels alternate, one fed a step and the other silence, so state shared between
    // them would show up as a signal on the right.
    for (int i = 0; i < 20000; ++i)
    {
        left = f.process (0, 1.0);
        right = f.process (1, 0.0);
    }
    // The order is even, so the step settles at the bottom of the ripple, -0.05 dB, and not at 1.
    EXPECT_NEAR (left, std::pow (10.0, -0.05 / 20.0), 1e-6);
    EXPECT_LT (std::abs (right), 1e-6);
    // Silence: a tiny alternating signal, never an exact zero, never denormal.
    double previous = f.process (1, 0.0);
    for (int i = 0; i < 100; ++i)
    {
        const double y = f.process (1, 0.0);
        EXPECT_NE (y, 0.0);
        // FP_NORMAL rules out subnormal numbers as well as infinities and NaN.
        EXPECT_EQ (std::fpclassify (y), FP_NORMAL);
        // A negative product means the sign flipped since the previous sample.
        EXPECT_LT (y * previous, 0.0);
        previous = y;
    }
}

// Checks the low-pass against closed-form poles, then the high-pass by its levels and one stage's
// zeros. The order is even, so each has its reference end, 0 Hz or Nyquist, at the bottom of the
// ripple, a gain of about 0.972.
TEST (Chebyshev, LowPassAndHighPassLevelsAndPoles)
{
    chebyshevFilter<2, 1> low;
    designChebyshevLowPass (low, 4, 48000.0, 1000.0, 0.25);
    const double ripple = std::pow (10.0, -0.25 / 20.0);
    EXPECT_NEAR (std::abs (low.cascade.response (0.0)), ripple, 1e-12);
    EXPECT_NEAR (digitalDb (low.cascade, 1000.0, 48000.0), -0.25, 1e-9);
    auto pass = scan ([&] (double hz) { return digitalDb (low.cascade, hz, 48000.0); }, 0.0, 1000.0);
    EXPECT_NEAR (pass.high, 0.0, 1e-6);
    EXPECT_NEAR (pass.low, -0.25, 1e-6);

    // Poles from the closed form, mapped by the bilinear transform.
    const double eps = std::sqrt (std::pow (10.0, 0.025) - 1.0);
    const double g = std::asinh (1.0 / eps) / 4.0;
    const double warp = std::tan (pi * 1000.0 / 48000.0);
    for (int i = 0; i < 2; ++i)
    {
        // Gives -3 pi / 8 and -pi / 8 for the two stages. These are the poles below the real axis;
        // their conjugates give the same a1 and a2, so one of each pair is enough.
        const double angle = (2 * i + 1 - 4) * pi / 8.0;
        const std::complex<double> s (-std::sinh (g) * std::cos (angle), std::cosh (g) * std::sin (angle));
        const auto z = (1.0 + warp * s) / (1.0 - warp * s);
        EXPECT_NEAR (low.cascade.stages[i].a1, -2.0 * z.real(), 1e-12);
        EXPECT_NEAR (low.cascade.stages[i].a2, std::norm (z), 1e-12);
        EXPECT_NEAR (low.cascade.stages[i].b1 / low.cascade.stages[i].b0, 2.0, 1e-12);  // zeros at -1
    }

    chebyshevFilter<2, 2> high;
    designChebyshevHighPass (high, 4, 48000.0, 1000.0, 0.25);
    // The high-pass has its pass band at the top, so its gain is read at pi, which is Nyquist.
    EXPECT_NEAR (std::abs (high.cascade.response (pi)), ripple, 1e-12);
    EXPECT_NEAR (digitalDb (high.cascade, 1000.0, 48000.0), -0.25, 1e-9);
    // 100 Hz is a decade below the cutoff, where a fourth-order slope of roughly 80 dB per decade
    // leaves ample room under this limit.
    EXPECT_LT (digitalDb (high.cascade, 100.0, 48000.0), -60.0);
    EXPECT_NEAR (high.cascade.stages[1].b1 / high.cascade.stages[1].b0, -2.0, 1e-12);  // zeros at +1
}

TEST (Chebyshev, OddOrdersAndCache)
{
    chebyshevFilter<4, 1> low, high;
    designChebyshevLowPass (low, 3, 44100.0, 5000.0, 0.5);
    designChebyshevHighPass (high, 3, 44100.0, 5000.0, 0.5);
    // Order 3 makes one second-order stage and one first-order stage, the latter at index 1.
    ASSERT_EQ (low.cascade.stageCount, 2);
    const auto& lowSingle = low.cascade.stages[1];
    EXPECT_EQ (lowSingle.b1, lowSingle.b0);  // 1 + z^-1
    const auto& highSingle = high.cascade.stages[1];
    EXPECT_EQ (highSingle.b1, -highSingle.b0);  // 1 - z^-1
    // Odd orders begin at the top of the ripple, so the gain is 1 at 0 Hz for the low-pass and at
    // Nyquist for the high-pass.
    EXPECT_NEAR (std::abs (low.cascade.response (0.0)), 1.0, 1e-12);
    EXPECT_NEAR (std::abs (high.cascade.response (pi)), 1.0, 1e-12);

    // A new cutoff alone reuses the prototype; the changed ripple in the next design forces a
    // second one.
    designChebyshevLowPass (low, 3, 44100.0, 2000.0, 0.5);
    EXPECT_EQ (low.prototype.designCount, 1);
    designChebyshevLowPass (low, 3, 44100.0, 2000.0, 0.25);
    EXPECT_EQ (low.prototype.designCount, 2);
}
} // namespace
} // namespace tubeforge
