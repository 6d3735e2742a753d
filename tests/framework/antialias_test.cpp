// The anti-aliasing entry points: cut-off rules, DC gains, routing of outputs, and the thunk choice.

#include "fakes.h"
#include "framework/oversampledgroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using test::passDouble;
using test::passFloat;
using test::wire;

struct rig
{
    passFloat source { "source" };
    passFloat circuit { "stage" };

    rig (bool oversampled, int postLp, double moduleRate, const char* inputName = "In")
    {
        source.outputs_ ({ "Out" });
        circuit.inputs_ ({ inputName, "Side" }).outputs_ ({ "Out", "Aux" });
        circuit.bIsOversampled = oversampled;
        circuit.iPostLp_kHz = postLp;
        wire (source, 0, circuit, inputName, "n");
        circuit.sampleRate = oversampled ? 2.0 * moduleRate : moduleRate;
        circuit.prepareAntiAliasing();
        circuit.monoStepFunction = circuit.fetchStepFunction (true);
        circuit.stereoStepFunction = circuit.fetchStepFunction (false);
    }

    // Runs n samples of a constant input and returns the last output pin 0 value.
    pinValue run (pinValue in, int n, bool mono)
    {
        for (int i = 0; i < n; ++i)
        {
            source.outputs[0].value = in;
            (mono ? circuit.monoStepFunction : circuit.stereoStepFunction)();
        }
        return circuit.outputs[0].value;
    }
};

TEST (AntiAliasing, CutoffRules)
{
    struct row
    {
        bool oversampled;
        int postLp;
        double moduleRate;
        double cutoff;
    } rows[] = {
        { true, 0, 44100.0, 20000.0 },
        { true, 0, 32000.0, 16000.0 },
        { true, 12, 44100.0, 12000.0 },
        { true, 12, 32000.0, 12000.0 },
        { true, 30, 44100.0, 22050.0 },
        { false, 15, 44100.0, 15000.0 },
        { false, 30, 44100.0, 0.49 * 44100.0 },  // kept below half the rate
        { false, 22, 44100.0, 0.49 * 44100.0 },
        { false, 0, 44100.0, 0.0 },
    };
    for (auto& r : rows)
    {
        rig t (r.oversampled, r.postLp, r.moduleRate);
        EXPECT_DOUBLE_EQ (t.circuit.antiAliasCutoff(), r.cutoff) << r.postLp << " " << r.moduleRate;
        if (r.cutoff > 0.0 && ! r.oversampled)
        {
            for (auto* f : { &t.circuit.monoInputFilter, &t.circuit.stereoInputFilter, &t.circuit.monoOutputFilter,
                             &t.circuit.stereoOutputFilter })
            {
                ASSERT_EQ (f->cascade.stageCount, 3);
                // -0.05 dB at the cut-off: the filter was designed for it.
                const double w = 2.0 * juce::MathConstants<double>::pi * r.cutoff / t.circuit.sampleRate;
                EXPECT_NEAR (20.0 * std::log10 (std::abs (f->cascade.response (w))), -0.05, 1e-6);
            }
        }
        if (r.oversampled)
        {
            // The resamplers keep the band up to the cut-off (at most 20 kHz and 0.46 of the module rate) flat; a
            // post low-pass below it follows the down-sampling at the module rate, -0.05 dB at its cut-off.
            const double band = std::min ({ r.cutoff, 20000.0, 0.46 * r.moduleRate });
            // The down-sampling's guard low-pass is 0.05 dB down at the band's edge, the half-bands flat.
            for (auto* resampler : { &t.circuit.inputResampler, &t.circuit.outputResampler })
            {
                ASSERT_EQ (resampler->getFactor(), 2);
                const double expected = resampler->isGuarded() ? -0.05 : 0.0;
                EXPECT_NEAR (20.0 * std::log10 (std::abs (resampler->response (band / r.moduleRate))), expected, 1e-4);
            }
            EXPECT_FALSE (t.circuit.inputResampler.isGuarded());
            EXPECT_TRUE (t.circuit.outputResampler.isGuarded());
            const bool post = r.cutoff < 20000.0 && r.postLp > 0;
            EXPECT_EQ (t.circuit.postLowPassAfterDownsampling, post) << r.postLp << " " << r.moduleRate;
            if (post)
            {
                const double w = 2.0 * juce::MathConstants<double>::pi * r.cutoff / r.moduleRate;
                EXPECT_NEAR (20.0 * std::log10 (std::abs (t.circuit.stereoOutputFilter.cascade.response (w))), -0.05, 1e-6);
            }
        }
    }
}

TEST (AntiAliasing, DcGainsOfPostLowPassAndOversampling)
{
    const double single = std::pow (10.0, -0.05 / 20.0);
    struct row
    {
        bool oversampled;
        int postLp;
        bool mono;
        double gain;
    } rows[] = {
        { false, 15, true, single },
        { false, 15, false, single },
        { true, 0, true, single },  // the half-bands pass DC unchanged, the down-sampling's guard -0.05 dB
        { true, 0, false, single },
        { true, 10, false, single * single },  // and the post low-pass after down-sampling
    };
    for (auto& r : rows)
    {
        rig t (r.oversampled, r.postLp, 44100.0);
        const auto out = t.run ({ 0.5f, -0.25f }, 20000, r.mono);
        EXPECT_NEAR (out.left, 0.5 * r.gain, 2e-6) << r.oversampled << r.mono;
        if (! r.mono)
            EXPECT_NEAR (out.right, -0.25 * r.gain, 2e-6);
        EXPECT_NEAR (single, 0.99426, 1e-5);
        EXPECT_NEAR (single * single, 0.98855, 1e-5);
    }
}

// A post low-pass asked to pass DC unchanged plays DC at unity and its band between unity and its ripple above it,
// where the plain one plays DC and its band from its ripple's foot (-0.05 dB) up to unity.
TEST (AntiAliasing, APostLowPassAskedForUnityAtDcPassesDcUnchanged)
{
    const double pi = 3.141592653589793;
    for (const double hz : { 0.0, 1000.0, 5000.0, 12000.0, 18000.0 })
    {
        rig t (false, 20, 48000.0);
        t.circuit.bPostLpUnityAtDc = true;
        t.circuit.prepareAntiAliasing();
        // The tone's amplitude over the second half second (whole periods of every tone).
        std::complex<double> sum;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = (float) (0.5 * std::cos (2.0 * pi * hz * i / 48000.0));
            const auto out = t.run ({ x, x }, 1, false);
            if (i >= 24000)
                sum += (double) out.left * std::polar (1.0, -2.0 * pi * hz * i / 48000.0);
        }
        const double gainDb = 20.0 * std::log10 ((hz == 0.0 ? 1.0 : 2.0) * std::abs (sum) / 24000.0 / 0.5);
        EXPECT_GE (gainDb, -1e-4) << hz << " Hz";
        EXPECT_LE (gainDb, 0.05 + 1e-4) << hz << " Hz";
    }
}

TEST (AntiAliasing, MonoTouchesOnlyTheLeftValues)
{
    rig t (true, 0, 44100.0);
    t.circuit.outputs[0].value.right = 9.0f;
    t.run ({ 1.0f, 1.0f }, 100, true);
    EXPECT_EQ (t.circuit.outputs[0].value.right, 9.0f);
    EXPECT_EQ (t.circuit.antiAliasSlot.right, 0.0f);
}

TEST (AntiAliasing, StereoChannelsHaveSeparateStates)
{
    rig t (false, 10, 48000.0);
    const auto out = t.run ({ 1.0f, 0.0f }, 5000, false);
    EXPECT_GT (out.left, 0.99f);
    EXPECT_LT (std::abs (out.right), 1e-6f);
}

TEST (AntiAliasing, OversampledKernelRunsTwiceAndOtherOutputsAreRaw)
{
    rig t (true, 0, 44100.0);
    t.run ({ 0.0f, 0.0f }, 3, true);
    EXPECT_EQ (t.circuit.runs, 6);
    EXPECT_EQ (t.circuit.outputs[1].value.left, 6.0f);  // the second run's raw value

    rig post (false, 12, 44100.0);
    post.run ({ 0.0f, 0.0f }, 3, false);
    EXPECT_EQ (post.circuit.runs, 3);
}

TEST (AntiAliasing, OtherInputsReadUpstreamDirectly)
{
    rig t (true, 0, 44100.0);
    passFloat side ("side");
    side.outputs_ ({ "Out" });
    wire (side, 0, t.circuit, "Side", "s");
    EXPECT_EQ (t.circuit.inputs[1].value, &side.outputs[0].value);
    EXPECT_EQ (t.circuit.antiAliasInputCount, 1);
}

// A push-pull pair in miniature: output 0 is InA - InB, output 1 the opposite. Oversampled or post-low-passed, both
// inputs keep their own signals (nothing cancels) and both outputs are filtered alike, sample for sample.
class differential : public passFloat
{
public:
    using passFloat::passFloat;
    void processMono() override
    {
        outputs[0].value.left = inputs[0].value->left - inputs[1].value->left;
        outputs[1].value.left = -outputs[0].value.left;
    }
    void processStereo() override
    {
        processMono();
        outputs[0].value.right = inputs[0].value->right - inputs[1].value->right;
        outputs[1].value.right = -outputs[0].value.right;
    }
};

TEST (AntiAliasing, twoDrivenInputsStayApartAndTwoOutputsStayInStep)
{
    const double single = std::pow (10.0, -0.05 / 20.0);
    for (const bool oversampled : { true, false })
        for (const bool mono : { true, false })
        {
            passFloat a ("a"), b ("b"), load ("load");
            a.outputs_ ({ "Out" });
            b.outputs_ ({ "Out" });
            load.inputs_ ({ "Side" });
            differential c ("pair");
            c.inputs_ ({ "InA", "InA_neg" }).outputs_ ({ "OutA", "OutB" });
            c.bIsOversampled = oversampled;
            c.iPostLp_kHz = oversampled ? 0 : 15;
            wire (a, 0, c, "InA", "plus");
            wire (b, 0, c, "InA_neg", "minus");
            wire (c, 1, load, "Side", "inverted");
            c.sampleRate = oversampled ? 96000.0 : 48000.0;
            c.prepareAntiAliasing();
            auto step = c.fetchStepFunction (mono);
            double largest = 0.0;
            for (int i = 0; i < 4000; ++i)
            {
                const auto x = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
                a.outputs[0].value = { x, x };
                b.outputs[0].value = { -x, -x };
                step();
                EXPECT_NEAR (c.outputs[1].value.left, -c.outputs[0].value.left, 1e-6) << i;
                largest = std::max (largest, (double) std::abs (c.outputs[0].value.left));
            }
            // The difference of the two inputs, 1.0 at its peak, through the filters' pass band.
            EXPECT_NEAR (largest, single, 0.02) << oversampled << mono;
            if (! mono)
            {
                EXPECT_NEAR (c.outputs[1].value.right, -c.outputs[0].value.right, 1e-6);
            }
        }
}

// A loop of two oversampled circuits stepped as one group: `mix` adds half of `echo`'s output to its outside input,
// `echo` copies `mix`. The pin between them reads the raw value, each kernel runs once per sub-sample, and at DC the
// loop settles at twice the input (through the input and output filters' pass-band gains).
class halfEcho : public passFloat
{
public:
    using passFloat::passFloat;
    void processMono() override
    {
        ++runs;
        outputs[0].value.left = inputs[0].value->left + 0.5f * inputs[1].value->left;
    }
};

TEST (OversampledGroup, aLoopClosesInsideTheGroupAtEveryOversamplingFactor)
{
    // (A factor of 1, as a stage of the upsampled quality may run: one sub-sample, the resamplers passing it on.)
    for (const int factor : { 1, 2, 4 })
    {
        passFloat source ("source"), echo ("echo"), load ("load");
        halfEcho mix ("mix");
        source.outputs_ ({ "Out" });
        mix.inputs_ ({ "InA", "InB" }).outputs_ ({ "Out" });
        echo.inputs_ ({ "In" }).outputs_ ({ "Out" });
        load.inputs_ ({ "Side" });
        for (auto* c : { static_cast<passFloat*> (&mix), &echo })
        {
            c->bIsOversampled = true;
            c->iOversampleFactor = factor;
        }
        wire (source, 0, mix, "InA", "in");
        wire (echo, 0, mix, "InB", "back");
        wire (mix, 0, echo, "In", "mixed");
        wire (mix, 0, load, "Side", "mixed");
        for (auto* c : { static_cast<passFloat*> (&mix), &echo })
        {
            c->sampleRate = 48000.0 * factor;
            c->prepareAntiAliasing();
            c->fetchStepFunction (true);
        }
        EXPECT_EQ (mix.subSampleCount(), factor);
        EXPECT_EQ (mix.outputResampler.getStepCount(), factor == 4 ? 2 : factor == 2 ? 1 : 0);
        oversampledGroup group;
        group.add (&mix);
        group.add (&echo);
        group.finish();
        EXPECT_EQ (echo.inputs[0].value, &mix.outputs[0].value);
        EXPECT_EQ (mix.inputs[1].value, &echo.outputs[0].value);
        for (int i = 0; i < 4000; ++i)
        {
            source.outputs[0].value.left = 0.25f;
            oversampledGroup::stepMono (&group);
        }
        EXPECT_EQ (mix.runs, 4000 * factor);
        // The loop's DC gain is 2 after the up-sampling (DC unchanged); `mix` is read inside the group, so it
        // leaves unfiltered.
        EXPECT_NEAR (load.inputs[0].value->left, 0.5, 1e-4) << factor;
    }
}

// A chain of oversampled linear stages stepped as one group, its last stage read outside: a tone leaves it at the
// chain's gain, delayed and shaped only as the first stage's up-sampler and the last one's down-sampler say, in both
// channels, whether the group steps along diagonals (each stage reads its neighbour) or sub-sample by sub-sample (the
// last stage also reads the first).
class weightedSum : public passFloat
{
public:
    using passFloat::passFloat;
    void processMono() override { outputs[0].value.left = gain * inputs[0].value->left + side * inputs[1].value->left; }
    void processStereo() override
    {
        outputs[0].value.left = gain * inputs[0].value->left + side * inputs[1].value->left;
        outputs[0].value.right = gain * inputs[0].value->right + side * inputs[1].value->right;
    }
    float gain = 1.0f, side = 0.0f;
};

struct groupToneCase
{
    int factor;
    bool readsPastItsNeighbour;
    bool mono;
    const char* name;
};

class oversampledGroupTone : public ::testing::TestWithParam<groupToneCase>
{
};

TEST_P (oversampledGroupTone, leavesAtTheChainsGainAndTheResamplersPhase)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0, pi = 3.14159265358979323846;
    for (const double hz : { 1000.0, 9000.0 })
    {
        passFloat source ("source"), load ("load");
        weightedSum first ("first"), second ("second"), third ("third");
        source.outputs_ ({ "Out" });
        load.inputs_ ({ "Side" });
        for (auto* s : { &first, &second, &third })
        {
            s->inputs_ ({ "In", "Tap" }).outputs_ ({ "Out" });
            s->bIsOversampled = true;  // before wiring: it routes the "In" pins through the resamplers
            s->iOversampleFactor = c.factor;
        }
        first.gain = 0.5f;
        second.gain = 3.0f;
        wire (source, 0, first, "In", "in");
        wire (first, 0, second, "In", "a");
        std::vector<weightedSum*> stages { &first, &second };
        if (c.readsPastItsNeighbour)
        {
            third.side = 0.5f;  // third = second + first / 2
            wire (second, 0, third, "In", "b");
            wire (first, 0, third, "Tap", "a");
            stages.push_back (&third);
        }
        wire (*stages.back(), 0, load, "Side", "out");
        for (auto* s : stages)
        {
            s->sampleRate = rate * c.factor;
            s->prepareAntiAliasing();
            s->fetchStepFunction (c.mono);
        }
        ASSERT_EQ (first.subSampleCount(), c.factor);
        ASSERT_EQ (first.inputResampler.getFactor(), c.factor);
        ASSERT_EQ (stages.back()->outputResampler.getFactor(), c.factor);
        oversampledGroup group;
        for (auto* s : stages)
            ASSERT_TRUE (group.add (s));
        group.finish();
        const double gain = c.readsPastItsNeighbour ? 0.5 * 3.0 + 0.5 * 0.5 : 0.5 * 3.0;
        const auto designed = gain * first.inputResampler.response (hz / rate) * stages.back()->outputResampler.response (hz / rate);
        // A second of settling, then a second measured (whole cycles: the tone on a bin).
        std::complex<double> left, right;
        for (int n = 0; n < 2 * (int) rate; ++n)
        {
            const auto x = (float) std::sin (2.0 * pi * hz * n / rate);
            source.outputs[0].value = { x, -x };
            (c.mono ? oversampledGroup::stepMono : oversampledGroup::stepStereo) (&group);
            if (n >= (int) rate)
            {
                const auto turn = std::polar (1.0, -2.0 * pi * hz * (n - rate) / rate);
                left += (double) load.inputs[0].value->left * turn;
                right += (double) load.inputs[0].value->right * turn;
            }
        }
        // A unit sine reads -j.
        const auto measured = 2.0 * left / rate / std::complex<double> (0.0, -1.0);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (measured) / std::abs (designed)), 0.0, 0.001) << hz << " Hz";
        EXPECT_NEAR (std::remainder (std::arg (measured) - std::arg (designed), 2.0 * pi), 0.0, 1e-3) << hz << " Hz";
        if (! c.mono)
        {
            const auto measuredRight = 2.0 * right / rate / std::complex<double> (0.0, 1.0);
            EXPECT_NEAR (std::abs (measuredRight - measured), 0.0, 1e-4 * std::abs (designed)) << hz << " Hz";
        }
    }
}

const groupToneCase groupToneCases[] = {
    { 1, false, true, "onceAlongDiagonalsMono" },         { 1, true, false, "onceSubSampleBySubSampleStereo" },
    { 2, false, true, "twiceAlongDiagonalsMono" },        { 2, true, true, "twiceSubSampleBySubSampleMono" },
    { 4, false, true, "fourTimesAlongDiagonalsMono" },    { 4, true, false, "fourTimesSubSampleBySubSampleStereo" },
    { 8, false, false, "eightTimesAlongDiagonalsStereo" }, { 8, true, true, "eightTimesSubSampleBySubSampleMono" },
};

INSTANTIATE_TEST_SUITE_P (factorsAndOrders, oversampledGroupTone, ::testing::ValuesIn (groupToneCases),
                          [] (const ::testing::TestParamInfo<groupToneCase>& info) { return std::string (info.param.name); });

TEST (AntiAliasing, SilenceNeverRestsAtExactZero)
{
    rig t (true, 0, 44100.0);
    float previous = t.run ({ 0.0f, 0.0f }, 1, true).left;
    for (int i = 0; i < 50; ++i)
    {
        const float now = t.run ({ 0.0f, 0.0f }, 1, true).left;
        EXPECT_NE (now, 0.0f);
        EXPECT_NE (std::fpclassify (now), FP_SUBNORMAL);
        previous = now;
    }
    juce::ignoreUnused (previous);
}

TEST (AntiAliasing, ThunkChoiceAndFallbacks)
{
    rig over (true, 0, 44100.0);
    EXPECT_EQ (over.circuit.monoStepFunction.function, &oversampledThunkMono);
    EXPECT_EQ (over.circuit.stereoStepFunction.function, &oversampledThunkStereo);
    EXPECT_EQ (over.circuit.innerMonoFunction.function, &callProcessMono);
    EXPECT_EQ (over.circuit.innerStereoFunction.function, &callProcessStereo);

    rig post (false, 5, 44100.0);
    EXPECT_EQ (post.circuit.monoStepFunction.function, &antiAliasThunkMono);
    EXPECT_EQ (post.circuit.stereoStepFunction.function, &antiAliasThunkStereo);

    // No input whose name begins with "In": the plain kernel, never a thunk without a source.
    for (auto [oversampled, postLp] : { std::pair { true, 0 }, std::pair { false, 8 } })
    {
        rig side (oversampled, postLp, 44100.0, "sidechain");
        EXPECT_EQ (side.circuit.antiAliasSource, nullptr);
        EXPECT_EQ (side.circuit.monoStepFunction.function, &callProcessMono);
        EXPECT_EQ (side.circuit.stereoStepFunction.function, &callProcessStereo);
        side.run ({ 1.0f, 1.0f }, 4, true);
        EXPECT_EQ (side.circuit.runs, 4);
    }
}

TEST (AntiAliasing, FloatAndDoubleBehaveAlike)
{
    passFloat fs ("s");
    passDouble ds ("s");
    passFloat f ("c");
    passDouble d ("c");
    fs.outputs_ ({ "Out" });
    ds.outputs_ ({ "Out" });
    f.inputs_ ({ "In" }).outputs_ ({ "Out" });
    d.inputs_ ({ "In" }).outputs_ ({ "Out" });
    f.bIsOversampled = d.bIsOversampled = true;
    wire (fs, 0, f, "In", "n");
    wire (ds, 0, d, "In", "n");
    f.sampleRate = d.sampleRate = 96000.0;
    f.prepareAntiAliasing();
    d.prepareAntiAliasing();
    auto fm = f.fetchStepFunction (true), dm = d.fetchStepFunction (true);
    for (int i = 0; i < 200; ++i)
    {
        fs.outputs[0].value.left = ds.outputs[0].value.left = (float) std::sin (i * 0.3);
        fm();
        dm();
        ASSERT_EQ (f.outputs[0].value.left, d.outputs[0].value.left) << i;
    }
}
} // namespace
} // namespace tubeforge
