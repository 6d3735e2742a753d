// Tube-stage kernels that read their transfer tables through the tables' antiderivatives, against the plain look-up
// on a bare netlist circuit: a hard clipper's aliases fall, a slow input reads the curve as the plain look-up does,
// and an input that is not finite or a new fit of the table never leaves a stale memory behind.

#include "circuits/spice/kernels/antiderivativesteps.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "framework/runkernels.h"
#include "tests/engine/spectrum.h"
#include "tests/netlist/testcircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int analysed = 16384;
constexpr double pi = 3.14159265358979323846;

// A stage whose only path passes its input on, reading table A.
template <typename T>
struct clipperStage
{
    explicit clipperStage (const char* kernelName)
        : c (std::make_unique<test::bareStage<T>> ("bare", 1, juce::ValueTree ("parameters"), nullptr, nullptr)),
          kernel (findNetlistKernel (kernelName, std::is_same_v<T, double>))
    {
        for (int i = 0; i < 5; ++i)
            c->inputs[(size_t) i].value = &in[i];
        auto& b = c->modelA.pathFilters[(size_t) pathFilterInA_OutA].activeBank;
        b.gain = 1.0;
        b.order = 0;
    }

    // Straight up to +-1, flat beyond: a hard clipper.
    void hardClipper (double level = 1.0)
    {
        auto& t = c->modelA.transferA;
        t.clear();
        for (double x : { -100.0, -1.0, 1.0, 100.0 })
            t.addPoint (x, level * std::clamp (x, -1.0, 1.0), false);
        t.build (alutFlag::linear, 0.0f);
    }

    void tanhCurve()
    {
        auto& t = c->modelA.transferA;
        t.clear();
        for (int i = -40; i <= 40; ++i)
            t.addPoint (i * 0.1, std::tanh (i * 0.1), false);
        t.build (0, 0.0f);
    }

    // A power stage's curve in volts: knots 4 V apart from -60 to 60 V, bending to its two limits unevenly.
    void wideCurve()
    {
        auto& t = c->modelA.transferA;
        t.clear();
        for (int i = -15; i <= 15; ++i)
            t.addPoint (i * 4.0, 40.0 * std::tanh (i * 4.0 / 25.0) + 0.004 * (i * 4.0) * (i * 4.0), false);
        t.build (0, 0.0f);
    }

    float step (double x)
    {
        in[0].left = in[0].right = static_cast<float> (x);
        kernel.function (static_cast<kernelState<T>*> (c.get()));
        return c->outputs[0].value.left;
    }

    // The plain look-up of the table as it stands, of the input as the float input pin holds it.
    float plain (double x) const
    {
        return static_cast<float> (c->modelA.transferA.value (static_cast<T> (static_cast<float> (x))));
    }

    std::unique_ptr<test::bareStage<T>> c;
    netlistKernel kernel;
    pinValue in[5];
};

template <typename T>
std::vector<float> clippedSine (const char* kernelName, double hz, double amplitude)
{
    clipperStage<T> s (kernelName);
    s.hardClipper();
    std::vector<float> out;
    for (int n = 0; n < analysed + 4096; ++n)
        out.push_back (s.step (amplitude * std::sin (2.0 * pi * hz * n / rate)));
    return out;
}

template <typename T>
class AntiderivativeKernels : public ::testing::Test
{
};
using precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (AntiderivativeKernels, precisions);

TYPED_TEST (AntiderivativeKernels, HardClipperFoldsLessOfASevenKilohertzSine)
{
    // The plain clipper folds the sine's odd harmonics to 13 kHz (the 5th) and below; the mean over each step takes
    // at least this much off the strongest of them.
    struct drive
    {
        double amplitude, minimumDropDb;
    };
    const double hz = test::onBin (7000.0, rate, analysed);
    for (const drive d : { drive { 2.0, 15.0 }, drive { 8.0, 9.0 } })
    {
        const auto plain = test::strongestNonHarmonic (clippedSine<TypeParam> ("tubeKernel_a2a_Mono_Plain", hz, d.amplitude),
                                                       rate, hz, analysed);
        const auto smooth = test::strongestNonHarmonic (
            clippedSine<TypeParam> ("tubeKernel_a2a_Mono_Plain_Adaa", hz, d.amplitude), rate, hz, analysed);
        std::cout << "amplitude " << d.amplitude << ": strongest alias " << plain.dbc << " dBc at " << plain.hz
                  << " Hz plain, " << smooth.dbc << " dBc at " << smooth.hz << " Hz through the antiderivative\n";
        EXPECT_GT (plain.dbc, -30.0) << "the plain clipper should fold audibly at amplitude " << d.amplitude;
        EXPECT_LT (smooth.dbc, plain.dbc - d.minimumDropDb) << "amplitude " << d.amplitude;
    }
}

TYPED_TEST (AntiderivativeKernels, SlowInputReadsThePlainCurve)
{
    clipperStage<TypeParam> smooth ("tubeKernel_a2a_Mono_Plain_Adaa");
    smooth.tanhCurve();
    // A 2 Hz sine through the knee of the curve and beyond: each sample moves the input by at most 8e-4.
    double worst = 0.0, worstMidpoint = 0.0;
    double previous = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double x = 3.0 * std::sin (2.0 * pi * 2.0 * n / rate);
        const float y = smooth.step (x);
        if (n > 0)
        {
            worst = std::max (worst, std::abs ((double) y - (double) smooth.plain (x)));
            worstMidpoint = std::max (worstMidpoint, std::abs ((double) y - (double) smooth.plain (0.5 * (x + previous))));
        }
        previous = x;
    }
    // The mean over the step is the curve half a step back: within half a step of the plain value, and the plain
    // value at the midpoint to the look-up's own precision.
    EXPECT_LT (worst, 4.0e-4);
    // (The output pin holds a float.)
    const double precision = std::is_same_v<TypeParam, float> ? 2.0e-6 : 2.0e-7;
    EXPECT_LT (worstMidpoint, precision);

    // A held input reads the curve exactly (the midpoint of a step of nothing).
    for (const double x : { 0.0, 0.3, -1.7, 5.0 })
    {
        smooth.step (x);
        EXPECT_EQ (smooth.plain (x), smooth.step (x)) << "held at " << x;
    }
}

// Long steps (a 7.3 kHz sine of 55 V moves the input up to 50 V a sample, across a dozen knots of the curve) read the
// mean of the curve over the step: the exact integral of the table's cubics from the last input to this one, over
// the step. The integral here is formed apart, piece by piece between the knots the step crosses (Simpson's rule,
// exact for a cubic, on the segments' coefficients in double), so a wrong term of the antiderivative shows.
TYPED_TEST (AntiderivativeKernels, LongStepsReadTheExactMeanOfTheCurve)
{
    clipperStage<TypeParam> smooth ("tubeKernel_a2a_Mono_Plain_Adaa");
    smooth.wideCurve();
    const auto& t = smooth.c->modelA.transferA;
    auto curve = [&t] (double x) {
        int k = 0;
        while (k + 2 < t.knotCount && ! (x < (double) t.knots[k + 1]))
            ++k;
        const auto& g = t.segments[k];
        const double d = x - (double) t.knots[k];
        return (double) g.a + d * ((double) g.b + d * ((double) g.c + d * (double) g.d));
    };
    auto integral = [&] (double from, double to) {
        const double low = std::min (from, to), high = std::max (from, to);
        double sum = 0.0, a = low;
        for (int k = 1; k < t.knotCount - 1 && a < high; ++k)
        {
            const double b = std::min (high, (double) t.knots[k]);
            if (b > a)
            {
                // The cubic of the piece's own segment at its ends (the piece ends at the segment's right knot).
                const double m = 0.5 * (a + b);
                const double fb = b == (double) t.knots[k] ? curve (std::nextafter (b, a)) : curve (b);
                sum += (b - a) / 6.0 * (curve (a) + 4.0 * curve (m) + fb);
                a = b;
            }
        }
        if (high > a)
            sum += (high - a) / 6.0 * (curve (a) + 4.0 * curve (0.5 * (a + high)) + curve (high));
        return to >= from ? sum : -sum;
    };
    double worst = 0.0, previous = 0.0;
    int longSteps = 0;
    for (int n = 0; n < 4800; ++n)
    {
        // The input as the float pin hands it to the stage.
        const double x = (double) static_cast<float> (55.0 * std::sin (2.0 * pi * 7300.0 * n / rate));
        const float y = smooth.step (x);
        if (n > 0 && std::abs (x - previous) > 8.0)
        {
            ++longSteps;
            const double exact = integral (previous, x) / (x - previous);
            worst = std::max (worst, std::abs ((double) y - exact) / std::max (1.0, std::abs (exact)));
        }
        previous = x;
    }
    EXPECT_GT (longSteps, 3000);
    // The output pin holds a float: within a few of its last places of the exact mean.
    EXPECT_LT (worst, 2.4e-7) << "relative to the mean (or to 1 V, where it is smaller)";
}

// The paths hand the table finite samples only, so the look-up's own guard is tried on the step itself.
TYPED_TEST (AntiderivativeKernels, NonFiniteInputLeavesNoStaleMemory)
{
    using T = TypeParam;
    clipperStage<T> stage ("tubeKernel_a2a_Mono_Plain_Adaa");
    stage.hardClipper();
    const auto& table = stage.c->modelA.transferA;
    antiderivativeMemory memory;
    const auto read = [&] (double x) { return kernelsteps::tableNominalAntiderivative (table, static_cast<T> (x), memory); };
    const auto plain = [&] (double x) { return table.value (static_cast<T> (x)); };

    // The first look-up has no memory: plain.
    EXPECT_EQ (plain (0.5), read (0.5));
    EXPECT_NEAR (0.25, read (0.0), 1e-6);  // the mean of x over 0.5 .. 0
    // Not a number and infinities give what the plain look-up gives; the next finite input is read plainly.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        read (0.3);
        const T a = read (bad), b = plain (bad);
        EXPECT_EQ (std::isnan (a), std::isnan (b)) << bad;
        if (! std::isnan (b))
        {
            EXPECT_EQ (b, a) << bad;
        }
        EXPECT_EQ (plain (-0.25), read (-0.25)) << "after " << bad;
    }
    // A step to the largest inputs is the mean of the curve over it: its flat end, never an overflowed quotient; and
    // the way back is the same mean.
    const double huge = std::is_same_v<T, float> ? 3.0e38 : 1.0e300;
    EXPECT_NEAR (plain (huge), read (huge), 1e-6);
    EXPECT_NEAR (plain (huge), read (-0.75), 1e-6);
    EXPECT_NEAR (-0.5, read (-0.25), 1e-6);
}

TYPED_TEST (AntiderivativeKernels, NewFitLeavesNoStaleMemory)
{
    clipperStage<TypeParam> smooth ("tubeKernel_a2a_Mono_Plain_Adaa");
    smooth.hardClipper();
    smooth.step (0.2);
    smooth.step (0.4);
    // The table rebuilt at four times the level: a new antiderivative. The first look-up after it reads the new curve
    // plainly, with no jump from the old antiderivative's values.
    smooth.hardClipper (4.0);
    EXPECT_FLOAT_EQ (smooth.plain (0.6), smooth.step (0.6));
    // The next step is the mean of the new curve over the step again.
    EXPECT_NEAR (4.0 * 0.7, smooth.step (0.8), 1.0e-5);
}

// Two copies of a stage: one stepped sample by sample, the other through its run kernel over runs of every length
// (as an oversampled chain that runs whole blocks hands them); between(r, both) may change both alike after run r.
// The number of sub-samples whose outputs differ in any bit, and a line on the first of them.
template <typename T, typename Between>
size_t runsAgainstSampleBySample (clipperStage<T>& single, clipperStage<T>& inRuns, const std::vector<float>& input,
                                  Between&& between, std::string& firstDifference)
{
    const runKernel run = findRunKernel (inRuns.kernel.function);
    if (run == nullptr)
    {
        firstDifference = "the stage has no run kernel";
        return input.size();
    }
    std::vector<float> expected, got;
    const int lengths[] = { 8, 32, 5, 16, 1, 24, 3, 128, 8, 13 };
    std::vector<pinValue> in, out;
    size_t at = 0;
    for (int r = 0; at < input.size(); ++r)
    {
        const size_t n = std::min (input.size() - at, (size_t) lengths[r % 10]);
        in.assign (n, pinValue {});
        out.assign (n, pinValue {});
        for (size_t k = 0; k < n; ++k)
        {
            in[k].left = in[k].right = input[at + k];
            expected.push_back (single.step (input[at + k]));
        }
        run (static_cast<kernelState<T>*> (inRuns.c.get()), in.data(), out.data(), (int) n);
        for (size_t k = 0; k < n; ++k)
            got.push_back (out[k].left);
        at += n;
        between (r, single);
        between (r, inRuns);
    }
    size_t differing = 0;
    for (size_t k = 0; k < got.size(); ++k)
        if (std::memcmp (&expected[k], &got[k], sizeof (float)) != 0 && differing++ == 0)
        {
            std::ostringstream line;
            line << std::setprecision (9) << "first at " << k << " (input " << input[k] << "): " << got[k] << ", not "
                 << expected[k];
            firstDifference = line.str();
        }
    return differing;
}

// A curve straight through the origin.
template <typename T>
void straightCurve (clipperStage<T>& s, double slope)
{
    auto& t = s.c->modelA.transferA;
    t.clear();
    for (const double x : { -8.0, 8.0 })
        t.addPoint (x, slope * x, false);
    t.build (alutFlag::linear, 0.0f);
}

// A stage run over a stretch of sub-samples at once (an oversampled chain running whole blocks) sounds as it does
// sample by sample, to the bit: through means that fall near a point halfway between two floats (where the quotient,
// not its product by the step's reciprocal, decides the float: a curve straight through the origin, steps from f to
// g an odd number of float places apart, whose mean (f + g) / 2 lies halfway), held inputs and steps of one float
// place (read at the step's midpoint), inputs that are not finite (which the path hands on as 0), and a new fit of the
// table between two runs; in runs of every length.
TYPED_TEST (AntiderivativeKernels, RunsOfSubSamplesSoundAsSampleBySampleToTheBit)
{
    using T = TypeParam;
    clipperStage<T> single ("tubeKernel_a2a_Mono_Plain_Adaa"), inRuns ("tubeKernel_a2a_Mono_Plain_Adaa");
    straightCurve (single, 1.0);
    straightCurve (inRuns, 1.0);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> start (0.5f, 4.0f);
    std::uniform_int_distribution<int> places (8, 200);
    std::vector<float> input;
    for (int i = 0; input.size() < 120000; ++i)
    {
        const float f = start (rng) * (i % 3 == 0 ? -1.0f : 1.0f);
        const float place = std::nextafter (f, std::numeric_limits<float>::infinity()) - f;
        const float g = f + static_cast<float> (2 * places (rng) + 1) * place;
        input.push_back (f);
        input.push_back (g);
        if (i % 97 == 0)
            input.push_back (g);
        if (i % 5 == 0)
            input.push_back (std::nextafter (g, std::numeric_limits<float>::infinity()));
        if (i % 1009 == 0)
            input.push_back (std::numeric_limits<float>::quiet_NaN());
        if (i % 2003 == 0)
            input.push_back (std::numeric_limits<float>::infinity());
    }
    // Both tables fitted afresh between two runs, once, to a bent curve (whose cubics, read at the midpoint of a
    // step of one place, round otherwise than the step's mean now and then).
    std::string first;
    const size_t differing = runsAgainstSampleBySample (single, inRuns, input, [] (int r, clipperStage<T>& s) {
        if (r == 250)
            s.tanhCurve();
    }, first);
    EXPECT_EQ (0u, differing) << "of " << input.size() << " sub-samples; " << first;
}

// The same through a stage whose input path is a cascade of two second-order sections and a first-order one: a
// loud tone and a quiet one, a glide of the path to other coefficients and a crossfade to another cascade between
// two runs (the runs that follow step through them), and inputs that are not finite (the cascade starts again from
// rest).
TYPED_TEST (AntiderivativeKernels, RunsOfSubSamplesThroughAPathSoundAsSampleBySampleToTheBit)
{
    using T = TypeParam;
    clipperStage<T> single ("tubeKernel_a2a_Mono_Plain_Adaa"), inRuns ("tubeKernel_a2a_Mono_Plain_Adaa");
    // Section k: y = x + n0 x[-2] + n1 x[-1] + d0 y[-2] + d1 y[-1] (the first-order one: n0 x[-1] + d0 y[-1]).
    const auto cascade = [] (clipperStage<T>& s, double r, bool staged) {
        auto& f = s.c->modelA.pathFilters[(size_t) pathFilterInA_OutA];
        auto& b = staged ? f.stagedBank : f.activeBank;
        b.gain = 0.05;
        b.order = 5;
        b.sectionCount = 3;
        b.setSection (0, { { 0.3, -0.5 }, { -r * r, 2.0 * r * std::cos (0.1) } });
        b.setSection (1, { { -0.2, 0.4 }, { -0.81, 1.6 * std::cos (0.7) } });
        b.setSection (2, { { -0.5, 0.0 }, { 0.9, 0.0 } });
    };
    for (auto* s : { &single, &inRuns })
    {
        s->tanhCurve();
        cascade (*s, 0.95, false);
    }
    std::vector<float> input;
    for (int n = 0; n < 60000; ++n)
        input.push_back (static_cast<float> ((n < 30000 ? 20.0 : 0.3) * std::sin (2.0 * pi * 997.0 * n / rate)));
    for (const int n : { 7001, 44003 })
        input[(size_t) n] = std::numeric_limits<float>::infinity();
    input[20011] = std::numeric_limits<float>::quiet_NaN();
    std::string first;
    const size_t differing = runsAgainstSampleBySample (single, inRuns, input, [&cascade] (int r, clipperStage<T>& s) {
        auto& f = s.c->modelA.pathFilters[(size_t) pathFilterInA_OutA];
        if (r == 100)
        {
            cascade (s, 0.9, true);
            f.startGlide();
        }
        if (r == 300)
        {
            cascade (s, 0.97, true);
            f.startCrossfade (700);
        }
    }, first);
    EXPECT_EQ (0u, differing) << "of " << input.size() << " sub-samples; " << first;
}

// A stage read inside the loop a coupling capacitor closes from its plate to its grid (loop gain L at the bias, the
// capacitor's corner w): its curve was swept with the loop closed, so a straight stretch of slope k there stands for
// an open loop of slope k / (1 + L - L k). Below the corner the loop is open: a held input settles to that open
// loop's answer; well above it the curve answers as swept. Through its antiderivative (a straight curve: the mean
// over a step is the curve at its midpoint), on the stage's output behind it.
template <typename T>
void coupledLoopStage (clipperStage<T>& s, double loop, double hz, double slope)
{
    s.c->modelA.loopGain = static_cast<T> (-loop / (1.0 + loop));
    s.c->modelA.loopPole = static_cast<T> (std::exp (-2.0 * pi * hz / rate));
    auto& out = s.c->modelA.pathFilters[(size_t) pathFilterOutA_OutC].activeBank;
    out.gain = 1.0;
    out.order = 0;
    straightCurve (s, slope);
}

TYPED_TEST (AntiderivativeKernels, CoupledLoopOpensBelowItsCapacitorsCorner)
{
    using T = TypeParam;
    constexpr double loop = 8.56, hz = 19.2, slope = 0.5;
    clipperStage<T> held ("tubeKernel_a2c_CoupledLoop_Adaa"), tone ("tubeKernel_a2c_CoupledLoop_Adaa"),
        alone ("tubeKernel_a2c_Plain_Adaa");
    for (auto* s : { &held, &tone, &alone })
        coupledLoopStage (*s, loop, hz, slope);
    float settled = 0.0f;
    for (int n = 0; n < 48000; ++n)
        settled = held.step (1.0);
    EXPECT_NEAR (slope / (1.0 + loop - loop * slope), settled, 1e-4) << "a held input, the loop open";
    // A 4 kHz tone (200 times the corner), against the curve read on the drive alone: what the loop still takes out
    // of it is the corner over its frequency times the curve's departure from its straight line.
    double error = 0.0, energy = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const double x = std::sin (2.0 * pi * 4000.0 * n / rate);
        const double y = tone.step (x), reference = alone.step (x);
        if (n >= 24000)
            error += (y - reference) * (y - reference), energy += reference * reference;
    }
    EXPECT_LT (10.0 * std::log10 (error / energy), -40.0) << "a tone far above the corner, the loop closed";
}

// Run over stretches of sub-samples, the stage inside its coupled loop sounds as it does sample by sample, to the bit:
// a loud tone on a bent curve (its mean moves the loop), a held input and inputs that are not finite.
TYPED_TEST (AntiderivativeKernels, RunsOfSubSamplesInsideACoupledLoopSoundAsSampleBySampleToTheBit)
{
    using T = TypeParam;
    for (const char* name : { "tubeKernel_a2c_CoupledLoop_Adaa", "tubeKernel_a2c_CoupledLoop" })
    {
        clipperStage<T> single (name), inRuns (name);
        for (auto* s : { &single, &inRuns })
        {
            coupledLoopStage (*s, 8.56, 19.2, 1.0);
            s->tanhCurve();
        }
        std::vector<float> input;
        for (int n = 0; n < 60000; ++n)
            input.push_back (static_cast<float> (n < 40000 ? 0.3 + 3.0 * std::sin (2.0 * pi * 220.0 * n / rate) : 0.7));
        input[12007] = std::numeric_limits<float>::quiet_NaN();
        input[30011] = std::numeric_limits<float>::infinity();
        std::string first;
        const size_t differing = runsAgainstSampleBySample (single, inRuns, input, [] (int, clipperStage<T>&) {}, first);
        EXPECT_EQ (0u, differing) << name << ": of " << input.size() << " sub-samples; " << first;
    }
}

// The sagged look-up mixes the means of the nominal and the sagged curve over the step with the supply's weight.
TYPED_TEST (AntiderivativeKernels, SaggedLookUpMixesTheMeansOfBothCurves)
{
    clipperStage<TypeParam> stage ("tubeKernel_a2a_Mono_Sag_Adaa");
    stage.hardClipper();
    auto& table = stage.c->modelA.transferA;
    std::vector<double> half;
    for (int j = 0; j < table.knotCount; ++j)
        half.push_back (0.5 * std::clamp (table.knotsWide[j], -1.0, 1.0));
    table.fitAlternate (half);
    struct row
    {
        double weight, from, to, expected;
    };
    // Nominal y = x up to +-1, sagged y = x / 2: the mean over 0.2 .. 0.4 is 0.3 and 0.15; over 0.5 .. 1.5 it is
    // 0.875 and 0.4375.
    const row rows[] = { { 1.0, 0.2, 0.4, 0.3 }, { 0.0, 0.2, 0.4, 0.15 }, { 0.25, 0.2, 0.4, 0.1875 },
                         { 0.5, 0.5, 1.5, 0.65625 } };
    for (const auto& r : rows)
    {
        stage.in[1].left = stage.in[1].right = static_cast<float> (r.weight);
        stage.step (r.from);
        EXPECT_NEAR (r.expected, stage.step (r.to), 1e-6) << "weight " << r.weight << ", " << r.from << " to " << r.to;
        // Held, it reads the mixed curve itself.
        const double held = r.weight * std::min (r.to, 1.0) + (1.0 - r.weight) * 0.5 * std::min (r.to, 1.0);
        EXPECT_NEAR (held, stage.step (r.to), 1e-6) << "weight " << r.weight << ", held at " << r.to;
    }
}

// The mean over a step that a float stage hands on is the quotient change / step rounded to double and then to float,
// to the bit, however it is formed; the hardest inputs are the quotients that fall within a few units in the last
// place of a point halfway between two floats, where one rounding more or less picks the other float.
struct meanCase
{
    const char* name;
    // Where the quotient is put: anywhere, halfway from a random float f to the next float up, or halfway between
    // floats at the float range's ends; then offset by units in the last place of the double within +-spread.
    enum class around
    {
        randomValue,
        halfway,
        largestFloat,
        smallestNormal,
        below
    } where;
    int spread;
};

class MeanOverStep : public ::testing::TestWithParam<meanCase>
{
};

TEST_P (MeanOverStep, IsTheRoundedQuotientToTheBit)
{
    const auto c = GetParam();
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::uniform_int_distribution<int> exponent (-40, 40), offset (-c.spread, c.spread), sign (0, 1);
    const auto stepBy = [] (double v, int units) {
        for (; units > 0; --units)
            v = std::nextafter (v, std::numeric_limits<double>::infinity());
        for (; units < 0; ++units)
            v = std::nextafter (v, -std::numeric_limits<double>::infinity());
        return v;
    };
    int differing = 0, tried = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const float f = static_cast<float> (std::ldexp (mantissa (rng), exponent (rng)));
        double target = f;
        switch (c.where)
        {
            case meanCase::around::randomValue: target = std::ldexp (mantissa (rng), exponent (rng)); break;
            case meanCase::around::halfway:
                target = 0.5 * (static_cast<double> (f)
                                + static_cast<double> (std::nextafter (f, std::numeric_limits<float>::infinity())));
                break;
            case meanCase::around::largestFloat:
                target = static_cast<double> (std::numeric_limits<float>::max()) * (1.0 + std::ldexp (1.0, -24));
                break;
            case meanCase::around::smallestNormal:
                target = static_cast<double> (std::numeric_limits<float>::min()) * (1.0 - std::ldexp (1.0, -25));
                break;
            case meanCase::around::below:
                // Halfway between two floats below the normal ones (their spacing is 2^-149 down there).
                target = std::ldexp (std::floor (std::ldexp (mantissa (rng) - 1.0, 23)) + 0.5, -149);
                break;
        }
        target = stepBy (target, offset (rng)) * (sign (rng) != 0 ? -1.0 : 1.0);
        const double step = std::ldexp (mantissa (rng), exponent (rng) / 4) * (sign (rng) != 0 ? -1.0 : 1.0);
        const double change = target * step;
        if (! std::isfinite (change))
            continue;
        ++tried;
        const float expected = static_cast<float> (change / step);
        const float got = kernelsteps::meanOverStep<float> (change, step, 1.0 / step);
        std::uint32_t a, b;
        std::memcpy (&a, &expected, sizeof a);
        std::memcpy (&b, &got, sizeof b);
        if (a != b && ++differing <= 3)
            ADD_FAILURE() << c.name << ": " << change << " / " << step << " gives " << got << ", not " << expected;
    }
    EXPECT_GT (tried, 100000);
    EXPECT_EQ (0, differing) << c.name << ": " << differing << " of " << tried << " means differ";
}

INSTANTIATE_TEST_SUITE_P (AntiderivativeKernels, MeanOverStep,
                          ::testing::Values (meanCase { "anywhere", meanCase::around::randomValue, 0 },
                                             meanCase { "nearHalfwayBetweenFloats", meanCase::around::halfway, 6 },
                                             meanCase { "atHalfwayBetweenFloats", meanCase::around::halfway, 0 },
                                             meanCase { "nearTheLargestFloat", meanCase::around::largestFloat, 6 },
                                             meanCase { "nearTheSmallestNormalFloat", meanCase::around::smallestNormal, 6 },
                                             meanCase { "belowTheNormalFloats", meanCase::around::below, 6 }),
                          [] (const ::testing::TestParamInfo<meanCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace tubeforge
