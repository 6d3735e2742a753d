// What the kernels compute, on a bare netlist circuit whose path filters, tables and limiters a test sets by hand.

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "tests/netlist/testcircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
template <typename T>
struct bench
{
    bench() : c (std::make_unique<test::bareStage<T>> ("bare", 1, juce::ValueTree ("parameters"), nullptr, nullptr))
    {
        for (int i = 0; i < 5; ++i)
            c->inputs[(size_t) i].value = &in[i];
    }

    void gain (int path, double g)
    {
        auto& b = c->modelA.pathFilters[(size_t) path].activeBank;
        b.gain = g;
        b.order = 0;
    }

    // tanh sampled at 81 points over -4..4, natural spline.
    static void tanhTable (alut<T, 256>& t, double scale = 1.0)
    {
        t.clear();
        for (int i = -40; i <= 40; ++i)
            t.addPoint (i * 0.1, scale * std::tanh (i * 0.1), false);
        t.build (0, 0.0f);
    }

    static void identityTable (alut<T, 256>& t)
    {
        t.clear();
        t.addPoint (-10.0, -10.0, false);
        t.addPoint (0.0, 0.0, false);
        t.addPoint (10.0, 10.0, false);
        t.build (alutFlag::linear, 0.0f);
    }

    // An output transformer that hands its drive on unchanged (a straight line over 0..400 V, unit turns ratio).
    void straightTransformer()
    {
        auto& tr = c->transformer;
        tr.curve.clear();
        tr.curve.addPoint (0.0, 0.0, false);
        tr.curve.addPoint (400.0, 400.0, false);
        tr.curve.build (alutFlag::linear, 0.0f);
        tr.configure (1.0, 1.0, 48000.0);
    }

    void run (const char* kernel)
    {
        const auto k = findNetlistKernel (kernel, std::is_same_v<T, double>);
        ASSERT_NE (nullptr, k.function) << kernel;
        k.function (static_cast<kernelState<T>*> (c.get()));
    }

    float out (int pin, bool right = false) const { return right ? c->outputs[(size_t) pin].value.right : c->outputs[(size_t) pin].value.left; }

    std::unique_ptr<test::bareStage<T>> c;
    pinValue in[5];
};

template <typename T>
class NetlistKernels : public ::testing::Test
{
};
using precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (NetlistKernels, precisions);

TYPED_TEST (NetlistKernels, TubeStageRunsPathThenTablePerChannel)
{
    bench<TypeParam> b;
    b.gain (pathFilterInA_OutA, 2.0);
    b.tanhTable (b.c->modelA.transferA);
    b.in[0] = { 0.1f, -0.3f };
    b.run ("tubeKernel_a2a_Stereo_Plain");
    EXPECT_NEAR (std::tanh (0.2), b.out (0), 1e-4);
    EXPECT_NEAR (std::tanh (-0.6), b.out (0, true), 1e-4);
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_NEAR (std::tanh (0.2), b.out (0), 1e-4);
    EXPECT_EQ (b.out (0), b.out (0, true));
    // A linear stage of the same circuit: the path alone.
    b.run ("linearKernel_a2a_Stereo");
    EXPECT_FLOAT_EQ (0.2f, b.out (0));
    EXPECT_FLOAT_EQ (-0.6f, b.out (0, true));
}

TYPED_TEST (NetlistKernels, SagWeightMixesNominalAndSaggedCurves)
{
    bench<TypeParam> b;
    b.gain (pathFilterInA_OutA, 1.0);
    auto& t = b.c->modelA.transferA;
    b.tanhTable (t);
    std::vector<double> half;
    for (int j = 0; j < t.knotCount; ++j)
        half.push_back (0.5 * std::tanh (t.knotsWide[j]));
    t.fitAlternate (half);
    b.in[0] = { 0.5f, 0.5f };
    for (const float w : { 1.0f, 0.0f, 0.25f, 1.5f })
    {
        b.in[1] = { 300.0f, w };
        b.run ("tubeKernel_a2a_Mono_Sag");
        const double expected = w * std::tanh (0.5) + (1.0 - w) * 0.5 * std::tanh (0.5);
        EXPECT_NEAR (expected, b.out (0), 1e-4) << "weight " << w;
    }
    // The plain member never reads the supply pin.
    b.in[1] = { 300.0f, 0.0f };
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_NEAR (std::tanh (0.5), b.out (0), 1e-4);
}

TYPED_TEST (NetlistKernels, TableLookupAtKnotsAndBeyondTheEnds)
{
    bench<TypeParam> b;
    b.gain (pathFilterInA_OutA, 1.0);
    auto& t = b.c->modelA.transferA;
    t.clear();
    for (int i = 0; i <= 4; ++i)
        t.addPoint (i, i * i, false);
    t.build (alutFlag::linear, 0.0f);
    b.in[0] = { 2.0f, 0.0f };
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_FLOAT_EQ (4.0f, b.out (0));
    EXPECT_EQ (2, t.cachedSegment.get());
    b.in[0] = { 2.5f, 0.0f };
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_FLOAT_EQ (6.5f, b.out (0));
    b.in[0] = { 6.0f, 0.0f };  // the last segment (3 to 4, slope 7) extends
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_FLOAT_EQ (30.0f, b.out (0));
    EXPECT_EQ (3, t.cachedSegment.get());
    b.in[0] = { -1.0f, 0.0f };  // the first segment (slope 1) extends
    b.run ("tubeKernel_a2a_Mono_Plain");
    EXPECT_FLOAT_EQ (-1.0f, b.out (0));
}

// From any cached segment, the lookup lands where a search from scratch lands: a step into a neighbour, a jump, a
// knot, both ends, and a value that is not a number (which the path before the table hands on as 0).
TYPED_TEST (NetlistKernels, TableLookupFromAnyCachedSegmentFindsTheSegmentOfTheValue)
{
    using T = TypeParam;
    bench<T> b;
    b.gain (pathFilterInA_OutA, 1.0);
    auto& t = b.c->modelA.transferA;
    bench<T>::tanhTable (t);  // knots -4, -3.9, ..., 4: segment k holds [-4 + k/10, -4 + (k+1)/10)
    const int last = t.knotCount - 2;
    // A path hands on finite samples only: NaN reaches the table as 0.
    auto expected = [&] (float x) {
        if (std::isnan (x))
            x = 0.0f;
        int k = 0;
        while (k < last && static_cast<T> (x) >= t.knots[k + 1])
            ++k;
        return k;
    };
    const float values[] = { 0.05f, 0.12f, 0.02f, -0.08f, -0.15f, 1.0f, -3.95f, -4.0f, -9.0f, 3.95f, 4.0f, 9.0f,
                             std::numeric_limits<float>::quiet_NaN(), 0.0f, 2.0f, 2.1f, 1.9f };
    for (const int start : { 0, 1, 39, 40, last - 1, last })
        for (const float x : values)
        {
            t.cachedSegment.set (start);
            b.in[0] = { x, 0.0f };
            b.run ("tubeKernel_a2a_Mono_Plain");
            EXPECT_EQ (expected (x), t.cachedSegment.get()) << "from " << start << " to " << x;
            {
                const int k = expected (x);
                const T d = static_cast<T> (std::isnan (x) ? 0.0f : x) - t.knots[k];
                const auto& s = t.segments[k];
                // The segment's cubic to the bit, in Horner's form as the plain build rounds it or with each
                // product and sum fused into one rounding as a build with fused multiply-add forms it.
                const float plain = static_cast<float> (d * ((s.d * d + s.c) * d + s.b) + s.a);
                const float fused = static_cast<float> (std::fma (d, std::fma (std::fma (s.d, d, s.c), d, s.b), s.a));
                EXPECT_TRUE (b.out (0) == plain || b.out (0) == fused)
                    << x << ": " << b.out (0) << ", not " << plain << " (or fused " << fused << ")";
            }
        }
}

TYPED_TEST (NetlistKernels, PairInputBIsOffsetRoundedInItsPrecision)
{
    bench<TypeParam> b;
    b.gain (pathFilterInB_OutA, 1.0);
    b.gain (pathFilterInB_OutB, 1.0);
    b.gain (pathFilterInA_OutA, 1.0);
    b.gain (pathFilterInA_OutB, 1.0);
    b.identityTable (b.c->modelA.transferA);
    b.identityTable (b.c->modelA.transferB);
    b.in[1] = { 1e-12f, 0.0f };
    b.run ("tubeKernel_ab2ab_Plain");
    if (std::is_same_v<TypeParam, float>)
        EXPECT_EQ (0.0f, b.out (0));
    else
        EXPECT_NEAR (1e-12, b.out (0), 1e-15);
    EXPECT_EQ (b.out (0), b.out (1));
    // Two-input merging stage: both halves through their output paths, summed.
    b.gain (pathFilterOutA_OutE, 0.5);
    b.gain (pathFilterOutB_OutE, 0.25);
    b.in[0] = { 1.0f, 0.0f };
    b.in[1] = { 1.0f, 0.0f };
    b.run ("tubeKernel_ab2e_Plain");
    EXPECT_NEAR (1.5, b.out (0), 1e-6);
    b.in[3] = { 0.5f, 0.0f };
    b.run ("tubeKernel_ab2eDirect_Plain");
    EXPECT_NEAR (1.75, b.out (0), 1e-6);
}

TYPED_TEST (NetlistKernels, SlewStepIsBoundedByRateOverSampleRate)
{
    bench<TypeParam> b;
    b.gain (pathFilterInA_OutA, 1.0);
    b.identityTable (b.c->modelA.transferA);
    b.c->modelA.slewA.setup (48000.0, 4800.0);  // 0.1 per sample
    b.in[0] = { 1.0f, 1.0f };
    b.run ("tubeKernel_a2a_Stereo_Slew");
    EXPECT_LT (b.c->modelA.slewA.state[0], TypeParam (0.1));
    EXPECT_GT (b.c->modelA.slewA.state[0], TypeParam (0.09));
    EXPECT_EQ (b.c->modelA.slewA.state[0], b.c->modelA.slewA.state[1]);
    for (int i = 0; i < 20; ++i)
        b.run ("tubeKernel_a2a_Stereo_Slew");
    EXPECT_NEAR (1.0, b.c->modelA.slewA.state[0], 1e-3);
}

TYPED_TEST (NetlistKernels, NonFiniteInputDoesNotSilenceTheStage)
{
    // Path filters drop what is not finite; a direct input reaches the slew chain without one, and the chain
    // starts again from rest.
    bench<TypeParam> b;
    for (int p : { pathFilterInA_OutA, pathFilterInA_OutB, pathFilterOutA_OutE, pathFilterOutB_OutE })
        b.gain (p, 1.0);
    b.tanhTable (b.c->modelA.transferA);
    b.tanhTable (b.c->modelA.transferB);
    b.c->modelA.slewA.setup (48000.0, 1e5);
    b.in[0] = { 0.1f, 0.0f };
    b.in[3] = { std::numeric_limits<float>::quiet_NaN(), 0.0f };
    b.run ("tubeKernel_ab2eDirect_Slew");
    b.in[3] = { 0.0f, 0.0f };
    for (int i = 0; i < 2000; ++i)
        b.run ("tubeKernel_ab2eDirect_Slew");
    EXPECT_TRUE (std::isfinite (b.out (0)));
    EXPECT_GT (std::abs (b.out (0)), 0.01f);

    // The all-pass chain has no path filter in front: a bad value reads as 0 and starts the chain again from rest
    // at once, so the next sample plays without the module's reset and nothing is left for it to clear.
    auto sweep = std::make_unique<allpass_sweep<TypeParam>>();
    sweep->setStageCount (2);
    sweep->center = TypeParam (0.5);
    sweep->feedbackGain = TypeParam (-0.3);
    b.c->allPassSweepState = std::move (sweep);
    b.in[0] = { std::numeric_limits<float>::quiet_NaN(), 0.0f };
    b.run ("allpassKernel_Sine_Mono");
    EXPECT_EQ (0.0f, b.out (0));
    b.in[0] = { 0.1f, 0.0f };
    b.run ("allpassKernel_Sine_Mono");
    EXPECT_TRUE (std::isfinite (b.out (0)));
    EXPECT_GT (std::abs (b.out (0)), 0.0f);
    EXPECT_FALSE (resetNonFiniteState (*b.c));
}

TYPED_TEST (NetlistKernels, AllPassIndexStaysInTheTable)
{
    bench<TypeParam> b;
    auto sweep = std::make_unique<allpass_sweep<TypeParam>>();
    for (auto& e : sweep->entries)
        e[0] = e[2] = TypeParam (0);
    sweep->setStageCount (4);
    b.c->allPassSweepState = std::move (sweep);
    auto& s = *b.c->allPassSweepState;
    b.in[0] = { 0.25f, -0.5f };
    for (const TypeParam center : { TypeParam (5), TypeParam (-3), std::numeric_limits<TypeParam>::quiet_NaN() })
    {
        s.center = center;
        s.depth = TypeParam (0.2);
        s.phaseStep = 0.01;
        b.run ("allpassKernel_Sine_Stereo");
        b.run ("allpassKernel_Triangle_Mono");
        EXPECT_TRUE (std::isfinite (b.out (0))) << center;
    }
    // Zero coefficients: every stage passes its input; the feedback of stage 1 comes back on the next sample.
    s.center = TypeParam (0.5);
    s.feedbackGain = TypeParam (0);
    std::memset (s.feedback, 0, sizeof (s.feedback));
    b.run ("allpassKernel_Sine_Stereo");
    EXPECT_FLOAT_EQ (0.25f, b.out (0));
    EXPECT_FLOAT_EQ (-0.5f, b.out (0, true));
}

TYPED_TEST (NetlistKernels, DiodeSwitchWeightStaysBetweenTheTwoNetworks)
{
    bench<TypeParam> b;
    auto& t = b.c->modelA.transferA;
    t.clear();
    t.addPoint (0.0, 0.0, false);
    t.addPoint (1.0, 5.0, false);  // the curve asks for weights far above 1
    t.build (alutFlag::linear, 0.0f);
    b.c->diodeSwitchSmoother.setup (48000.0, "lp", 100.0, 0.0, 0.7, 0.0);
    b.c->diodeSwitchSmoother.update();
    b.gain (pathFilterInA_DcIn, 1.0);
    b.c->modelB.pathFilters[pathFilterInA_DcIn].activeBank.gain = 1.0;
    b.gain (pathFilterInA_OutA, 1.0);                                    // open network
    b.c->modelB.pathFilters[pathFilterInA_OutA].activeBank.gain = 0.1;  // closed network
    b.in[0] = { 1.0f, 0.0f };
    for (int i = 0; i < 20000; ++i)
    {
        b.run ("diodeSwitchKernel");
        ASSERT_GE (b.c->diodeSwitchMix, TypeParam (0));
        ASSERT_LE (b.c->diodeSwitchMix, TypeParam (1));
    }
    EXPECT_NEAR (0.1, b.out (0), 1e-3);  // fully closed
    EXPECT_EQ (b.out (0), b.out (0, true));
}

TYPED_TEST (NetlistKernels, SoftClipIsHeldWithinTheLimitAndTheAcOnlyOpAmpIsNot)
{
    bench<TypeParam> b;
    b.gain (pathFilterInA_OutA, 10.0);
    b.gain (pathFilterInB_OutA, 10.0);
    b.identityTable (b.c->modelA.transferA);
    b.c->modelA.clipLevel = TypeParam (4.5);
    b.in[0] = { 100.0f, -100.0f };
    b.in[1] = { 1.0f, 0.0f };
    b.run ("softClipKernel_Stereo_Plain");
    EXPECT_FLOAT_EQ (4.5f, b.out (0));
    EXPECT_FLOAT_EQ (-4.5f, b.out (0, true));
    b.in[0] = { 0.1f, 0.0f };
    b.run ("softClipKernel_Mono_Plain");
    // The table maps what the path adds to the input (1.0 - 0.1), and the input is added back: the path's own gain.
    EXPECT_FLOAT_EQ (1.0f, b.out (0));
    // A clipping table bounds only what the path adds: the input passes beside it.
    b.tanhTable (b.c->modelA.transferA);
    b.in[0] = { 0.2f, 0.0f };
    b.run ("softClipKernel_Mono_Plain");
    EXPECT_NEAR (0.2 + std::tanh (1.8), b.out (0), 2e-3);
    b.in[0] = { 1.0f, 0.0f };
    b.run ("opampKernel_ab2a_Plain");
    EXPECT_FLOAT_EQ (4.5f, b.out (0));
    b.run ("opampKernel_ab2a_AcOnly");
    EXPECT_FLOAT_EQ (20.0f, b.out (0));
}

TYPED_TEST (NetlistKernels, PowerStageSagWeightOneIsThePlainCurve)
{
    auto prepare = [] (bench<TypeParam>& b) {
        b.gain (pathFilterInA_OutA, 1.0);
        b.tanhTable (b.c->modelA.transferA);
        auto& t = b.c->modelA.transferA;
        std::vector<double> sagged;
        for (int j = 0; j < t.knotCount; ++j)
            sagged.push_back (0.5 * std::tanh (t.knotsWide[j]));
        t.fitAlternate (sagged);
        b.straightTransformer();
    };
    bench<TypeParam> plain, sag, sagged;
    prepare (plain);
    prepare (sag);
    prepare (sagged);
    sag.in[1] = { 400.0f, 1.0f };
    sagged.in[1] = { 400.0f, 0.0f };
    double energyPlain = 0.0, energySagged = 0.0;
    for (int i = 0; i < 480; ++i)
    {
        const float x = (float) std::sin (2.0 * 3.14159265358979 * 500.0 * i / 48000.0);
        for (auto* b : { &plain, &sag, &sagged })
        {
            b->in[0] = { x, 0.0f };
            b->in[3] = { -x, 0.0f };
        }
        plain.run ("powerKernel_alg0_Filters2_Plain");
        sag.run ("powerKernel_alg0_Filters2_Sag");
        sagged.run ("powerKernel_alg0_Filters2_Sag");
        EXPECT_FLOAT_EQ (plain.out (0), sag.out (0));
        energyPlain += (double) plain.out (0) * plain.out (0);
        energySagged += (double) sagged.out (0) * sagged.out (0);
    }
    EXPECT_NEAR (0.25, energySagged / energyPlain, 0.02);  // the sagged curve is half the nominal one
}

TYPED_TEST (NetlistKernels, PowerStageDrivesTheTransformerWithTheDifferenceOfItsHalves)
{
    for (const char* kernel : { "powerKernel_alg0_Filters2_Plain", "powerKernel_alg1_Filters4_Plain",
                                "powerKernel_alg2_Filters2_AcOnly", "powerKernel_alg3_Filters4_Plain" })
    {
        bench<TypeParam> b;
        b.gain (pathFilterInA_OutA, 1.0);
        b.identityTable (b.c->modelA.transferA);
        b.straightTransformer();
        b.c->transformerGain = TypeParam (-0.5);
        b.c->feedbackGain = TypeParam (2);
        // Equal halves: no drive.
        b.in[0] = b.in[3] = { 0.3f, 0.0f };
        b.run (kernel);
        EXPECT_EQ (0.0f, b.out (0)) << kernel;
        // Opposite halves: the transformer passes the difference (high-passed near 2 Hz).
        double energy = 0.0;
        for (int i = 0; i < 480; ++i)
        {
            const float x = (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * i / 48000.0);
            b.in[0] = { x, 0.0f };
            b.in[3] = { -x, 0.0f };
            b.run (kernel);
            energy += (double) b.out (0) * b.out (0);
            if (std::string (kernel).find ("alg3") == std::string::npos)
                EXPECT_FLOAT_EQ (-b.out (0), b.out (1));
        }
        EXPECT_NEAR (2.0 * std::sqrt (0.5), std::sqrt (energy / 480.0), 0.05) << kernel;
    }
}

// The stages' paths step their cascades inside the stage's own code for the common orders and through the
// cascade's routine for the others: every order gives the samples of the cascade's own step to the bit.
class StagePaths : public ::testing::TestWithParam<int>
{
};

// An order-n cascade of stable sections, different on each path.
void stableCascade (poleCascade<double, 24, 2>::bankT& b, int order, int path)
{
    b.order = order;
    b.sectionCount = (order + 1) / 2;
    b.gain = 0.75 + 0.125 * path;
    for (int k = 0; k < b.sectionCount; ++k)
        b.setSection (k, { { 0.25 - 0.03 * k, -0.4 + 0.05 * path }, { -0.5 + 0.02 * k, 0.9 - 0.1 * path } });
    if ((order & 1) != 0)
        b.setSection (order / 2, { { 0.3, 0.0 }, { 0.6 - 0.1 * path, 0.0 } });
}

// A guitar-like test signal: two partials.
float testSignal (int i)
{
    return static_cast<float> (0.5 * std::sin (0.37 * i) + 0.25 * std::sin (2.9 * i));
}

// A tube stage: a chain of two paths (the plate path into the output path) and a second path from the same input.
template <typename T>
void expectTubePathsAsTheirCascades (int order)
{
    bench<T> b;
    poleCascade<double, 24, 2> plate, output, second;
    const std::pair<modelPath, poleCascade<double, 24, 2>*> paths[] = {
        { pathFilterInA_OutA, &plate }, { pathFilterOutA_OutC, &output }, { pathFilterInA_OutB, &second } };
    for (const auto& [path, reference] : paths)
    {
        auto& f = b.c->modelA.pathFilters[(size_t) path];
        stableCascade (f.activeBank, order, (int) path);
        f.clearStates();
        reference->activeBank = f.activeBank;
    }
    // The path's own step in the stage's precision, a float stage's output formed in float.
    const auto step = [] (poleCascade<double, 24, 2>& c, double x) {
        return std::is_same_v<T, float> ? static_cast<double> (c.processFloat (static_cast<float> (x), 0))
                                        : c.process (x, 0);
    };
    for (int i = 0; i < 200; ++i)
    {
        const float x = testSignal (i);
        b.in[0] = { x, x };
        b.run ("tubeKernel_a2c_AcOnly");
        EXPECT_EQ (static_cast<float> (step (output, static_cast<T> (step (plate, x)))), b.out (0)) << "sample " << i;
        b.run ("tubeKernel_a2ab_AcOnly");
        // The plate path ran once more: its reference follows.
        EXPECT_EQ (static_cast<float> (static_cast<T> (step (plate, x))), b.out (0)) << "sample " << i;
        EXPECT_EQ (static_cast<float> (static_cast<T> (step (second, x))), b.out (1)) << "sample " << i;
    }
}

TEST_P (StagePaths, TubeStageStepsItsPathsAsTheirCascades)
{
    expectTubePathsAsTheirCascades<float> (GetParam());
    expectTubePathsAsTheirCascades<double> (GetParam());
}

// A float push-pull power stage, whose halves step through one path side by side: it plays as the same stage with a
// plain path fed with the halves its cascade gives, one channel a half.
TEST_P (StagePaths, PowerStageStepsItsHalvesAsTheirCascade)
{
    auto prepare = [] (bench<float>& b) {
        b.tanhTable (b.c->modelA.transferA);
        b.straightTransformer();
    };
    bench<float> stage, fed;
    prepare (stage);
    prepare (fed);
    auto& f = stage.c->modelA.pathFilters[pathFilterInA_OutA];
    stableCascade (f.activeBank, GetParam(), 0);
    f.clearStates();
    poleCascade<double, 24, 2> halves;
    halves.activeBank = f.activeBank;
    fed.gain (pathFilterInA_OutA, 1.0);
    double energy = 0.0;
    for (int i = 0; i < 200; ++i)
    {
        const float x = testSignal (i), y = -0.8f * testSignal (i + 3);
        stage.in[0] = { x, 0.0f };
        stage.in[3] = { y, 0.0f };
        stage.run ("powerKernel_alg0_Filters2_Plain");
        fed.in[0] = { halves.processFloat (x, 0), 0.0f };
        fed.in[3] = { halves.processFloat (y, 1), 0.0f };
        fed.run ("powerKernel_alg0_Filters2_Plain");
        EXPECT_EQ (fed.out (0), stage.out (0)) << "sample " << i;
        EXPECT_EQ (fed.out (1), stage.out (1)) << "sample " << i;
        energy += (double) stage.out (0) * stage.out (0);
    }
    EXPECT_GT (energy, 1.0);  // the stage plays
}

INSTANTIATE_TEST_SUITE_P (NetlistKernels, StagePaths, ::testing::Range (0, 13),
                          [] (const ::testing::TestParamInfo<int>& info) { return "order" + std::to_string (info.param); });

} // namespace
} // namespace tubeforge
