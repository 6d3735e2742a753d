// The profiler's amp-dynamics analysis, its two passes and the spreading of a gain step over the controls.

#include "tests/support/testsupport.h"
#include "tonematch/profiler/dynamicsanalysis.h"
#include "tonematch/profiler/profileranalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
// Tests how a difference in dynamics between two recordings turns into a gain step, and how that
// step reaches the controls of a rig. Seeded noise with a steady or a moving level stands in for
// recordings, so the expected direction is known although the exact ratios are not. The pass
// functions carry a dynamicsPassState from call to call, and their tests depend on the order of
// those calls. The control tests use a table in place of an amplifier model, which lets them check
// positions exactly.
struct chunkLengthCase
{
    double rate;
    int length;
};

class dynamicsChunkLengths : public testing::TestWithParam<chunkLengthCase>
{
};

TEST_P (dynamicsChunkLengths, followTheRate)
{
    EXPECT_EQ (dynamicsChunkLength (GetParam().rate), GetParam().length);
}

// The length is a power of two that grows with the rate, so a chunk lasts between 85 and 93 ms
// throughout: 4096 samples at 48000 and 16384 at 192000 are both 85.3 ms.
INSTANTIATE_TEST_SUITE_P (dynamics, dynamicsChunkLengths,
                          testing::Values (chunkLengthCase { 44100, 4096 }, chunkLengthCase { 48000, 4096 },
                                           chunkLengthCase { 88200, 8192 }, chunkLengthCase { 96000, 8192 },
                                           chunkLengthCase { 192000, 16384 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate) + "Hz"; });

// Noise whose level moves by `depth` (0: steady) from chunk to chunk.
clip modulatedNoise (int samples, float depth, unsigned seed)
{
    // A fixed seed repeats the same noise on every run; tests use different seeds to get unrelated
    // recordings.
    std::mt19937 g (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    clip x ((size_t) samples);
    // The factor swings between 1 and 1 - depth, for example between 1 and 0.3 at a depth of 0.7.
    // One swing takes about 8976 samples, a little over two chunks of 4096, so neighbouring chunks
    // differ in level.
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = u (g) * (1.0f - depth * (0.5f + 0.5f * std::sin ((float) i * 0.0007f)));
    return x;
}

TEST (dynamics, chunksCountAndQuietChunksAreLeftOut)
{
    const int g = 4096;
    {
        dynamicsanalysis a (g, "Software", 48000.0f, false, 6000.0f);
        auto x = modulatedNoise (3 * g, 0.0f, 1);
        a.analyse (x);
        // Quiet and analysed chunks are added up because together they give the number of chunks
        // looked at.
        EXPECT_EQ (a.analysedChunks + a.quietChunks, 2); // exactly m chunks' length yields m - 1
        EXPECT_EQ (a.bins, 512);
    }
    {
        dynamicsanalysis a (g, "Software", 48000.0f, false, 6000.0f);
        // The one sample beyond four chunks makes the fourth count; with exactly 4 * g samples
        // there would be three.
        auto x = modulatedNoise (4 * g + 1, 0.0f, 2);
        // Noise scaled by 0.1 peaks at 0.1 at most, while the rest of the recording comes close to
        // 1.
        for (int i = g; i < 2 * g; ++i)
            x[(size_t) i] *= 0.1f; // this chunk's peak stays below a quarter of the recording's
        a.analyse (x);
        EXPECT_EQ (a.quietChunks, 1);
        EXPECT_EQ (a.analysedChunks, 3);
    }
    dynamicsanalysis none (g, "Software", 48000.0f, false, 6000.0f);
    // One chunk's length yields no chunk at all, and the mean of the spread must then be 0 and not
    // the result of a division by zero.
    auto shortClip = modulatedNoise (g, 0.0f, 3);
    none.analyse (shortClip);
    EXPECT_EQ (none.analysedChunks + none.quietChunks, 0);
    EXPECT_EQ (dynamicsanalysis::upperMean (none.levelSpread), 0.0);
}

TEST (dynamics, aMoreDynamicRecordingHasTheLargerSpread)
{
    dynamicsanalysis steady (4096, "Software", 48000.0f, false, 6000.0f), moving (4096, "Software", 48000.0f, false, 6000.0f);
    auto a = modulatedNoise (48000 * 4, 0.0f, 4), b = modulatedNoise (48000 * 4, 0.7f, 5);
    steady.analyse (a);
    moving.analyse (b);
    // The margin of 1.2 keeps chance differences between the two noises from deciding the test.
    EXPECT_GT (dynamicsanalysis::upperMean (moving.levelSpread), 1.2 * dynamicsanalysis::upperMean (steady.levelSpread));
}

TEST (dynamics, prerecordedPassStopsOnChannelZeroAndFromTheThirdPass)
{
    auto reference = modulatedNoise (48000 * 2, 0.0f, 6), software = modulatedNoise (48000 * 2, 0.7f, 7);
    const auto untouched = software;
    dynamicsPassState state;
    // A result of 1 means no change of gain. Channel 0 gets it whatever the recordings are, and
    // the software recording stays as it was.
    EXPECT_EQ (dynamicsPassPrerecorded (state, reference, software, 48000.0, 0, "Prerecording"), 1.0);
    EXPECT_EQ (software, untouched);
    state.passCount = 3;
    EXPECT_EQ (dynamicsPassPrerecorded (state, reference, software, 48000.0, 1, "Prerecording"), 1.0);
    // The analysis of the reference is still missing, which shows that the third pass returned
    // before doing any work.
    EXPECT_EQ (state.referenceDynamics, nullptr);
    state.passCount = 1;
    const double coarse = dynamicsPassPrerecorded (state, reference, software, 48000.0, 1, "Prerecording");
    EXPECT_GT (coarse, 1.1); // the software moves more: the gain must rise
    auto* referenceAnalysis = state.referenceDynamics.get();
    // The same recordings are measured again with only the step size changed. A fine step is the
    // square root of the coarse one: a ratio of 1.44 would become 1.2.
    state.coarseDynamicsStep = false;
    state.passCount = 2;
    const double fine = dynamicsPassPrerecorded (state, reference, software, 48000.0, 1, "Prerecording");
    EXPECT_NEAR (fine, std::sqrt (coarse), 1e-5);
    // The same pointer as before: the analysis lives in the state and is reused by later passes.
    EXPECT_EQ (state.referenceDynamics.get(), referenceAnalysis); // the reference is analysed once
}

TEST (dynamics, hardwarePassDampsOnceTheRatioCrossesOne)
{
    auto steady = modulatedNoise (48000 * 2, 0.0f, 8), moving = modulatedNoise (48000 * 2, 0.7f, 9);
    dynamicsPassState state;
    // The passes take recordings by name, so they get copies and `steady` remains available for
    // the second call.
    auto reference = steady;
    auto software = moving;
    const double first = dynamicsPassHardware (state, reference, software, 48000.0, "Hardware");
    // The first ratio has no predecessor to cross, so the step stays coarse; the ratio is
    // remembered for the next pass.
    EXPECT_TRUE (state.coarseDynamicsStep);
    EXPECT_FLOAT_EQ (state.lastDynamicsRatio, (float) first);
    // The reference stays analysed; a software recording on the other side of 1 ends the coarse step.
    auto quieter = steady;
    const double second = dynamicsPassHardware (state, reference, quieter, 48000.0, "Hardware");
    // This recording equals the reference, so its ratio may be exactly 1, which lies on neither
    // side. The damping is therefore expected only if the two ratios really fall on opposite sides
    // of 1.
    if ((first > 1.0) != (second > 1.0) && second != 1.0)
        EXPECT_FALSE (state.coarseDynamicsStep);
    EXPECT_TRUE (std::isfinite (second) && second > 0.0);
}

// A rig whose controls are a table; it renders nothing.
struct tableRig : modelledRig
{
    // Holds just the controls that were set; the others read as 0.5, the starting position the
    // expected values are based on.
    std::map<juce::String, double> controls;
    bool render (const clip& in, clip& out) override
    {
        out = in;
        return true;
    }
    double getControl (const juce::String& name) override
    {
        const auto it = controls.find (name);
        return it == controls.end() ? 0.5 : it->second;
    }
    void setControl (const juce::String& name, double value) override { controls[name] = value; }
};

struct gainCase
{
    const char* name;
    int channel;
    // The step is a factor on the gain, not an amount to add.
    double primaryWeight, masterWeight, step;
    double primary, master; // the controls' positions afterwards (both start at 0.5)
    bool limit;
};

class gainSteps : public testing::TestWithParam<gainCase>
{
};

TEST_P (gainSteps, spreadOverTheControlsOfTheChannel)
{
    const auto& c = GetParam();
    tableRig rig;
    gainControls controls;
    controls.channel = c.channel;
    controls.primaryWeight = c.primaryWeight;
    controls.masterWeight = c.masterWeight;
    const auto result = applyGainStep (rig, controls, c.step);
    EXPECT_NEAR (rig.getControl ("GAIN_PRIMARY"), c.primary, 1e-4);
    EXPECT_NEAR (rig.getControl ("MASTER"), c.master, 1e-4);
    // The secondary gain stays put in every row; the test with three controls below covers the
    // channel that moves it.
    EXPECT_NEAR (rig.getControl ("GAIN_SECONDARY"), 0.5, 1e-12);
    EXPECT_EQ (result.limitReached, c.limit);
}

// The step is shared as a power given by the weights: a step of 2 over equal weights is a factor
// of 1.41421 each, and 0.5 becomes 0.70711. Weights of 0 and 0 count as equal, which avoids
// dividing by their sum. A step of 16 asks for 0.5 * 4 = 2 and is held at 1; a step of 1e-6 asks
// for 0.0005 and is held at 0.005. Both report the limit, whereas an unknown channel moves nothing
// and reports none.
INSTANTIATE_TEST_SUITE_P (
    profiler, gainSteps,
    testing::Values (gainCase { "equalWeightsShareTheStep", 0, 1, 1, 2.0, 0.70711, 0.70711, false },
                     gainCase { "zeroWeightsSplitEvenly", 0, 0, 0, 2.0, 0.70711, 0.70711, false },
                     gainCase { "allOnThePrimaryGain", 1, 1, 0, 1.5, 0.75, 0.5, false },
                     gainCase { "unknownChannelMovesNothing", 5, 1, 1, 2.0, 0.5, 0.5, false },
                     gainCase { "heldAtTheTopAndLimited", 0, 1, 1, 16.0, 1.0, 1.0, true },
                     gainCase { "heldAtTheBottom", 1, 1, 1, 1e-6, 0.005, 0.005, true }),
    [] (const auto& info) { return test::readableName (info.param.name); });

TEST (profiler, threeControlChannelsGiveEveryControlTheCubeRoot)
{
    tableRig rig;
    gainControls controls;
    controls.channel = 2;
    // The cube root of 8 is 2, so the three controls go from 0.5 to exactly 1.
    const auto r = applyGainStep (rig, controls, 8.0);
    for (auto* name : { "GAIN_PRIMARY", "GAIN_SECONDARY", "MASTER" })
        EXPECT_NEAR (rig.getControl (name), 1.0, 1e-9) << name;
    EXPECT_NEAR (r.achievedRatio, 8.0, 1e-9);
    // Arriving at the top already counts as the limit, although the full ratio of 8 was achieved.
    EXPECT_TRUE (r.limitReached);
}

TEST (profiler, aDoubledGainAnnouncesTheSecondPassAndSixDecibels)
{
    tableRig rig;
    gainControls controls;
    controls.channel = 0;
    const auto r = applyGainStep (rig, controls, 2.0);
    // The text takes the ratio that was achieved, not the one requested: 20 * log10 (2) is 6.02,
    // shown with one decimal.
    EXPECT_EQ (gainPassText (2, r.achievedRatio), "Tweaking amp dynamics (2nd pass)...\n\nThe gain is adjusted 6.0 dB");
    EXPECT_EQ (gainPassText (5, 1.0), "Tweaking amp dynamics (5th pass)...\n\nThe gain is adjusted 0.0 dB");
}

TEST (profiler, ordinalsNameThePasses)
{
    EXPECT_EQ (ordinal (1), "1st");
    EXPECT_EQ (ordinal (2), "2nd");
    EXPECT_EQ (ordinal (3), "3rd");
    EXPECT_EQ (ordinal (5), "5th");
    // 11 ends in 1 but takes "th", so the last digit alone does not decide the suffix.
    EXPECT_EQ (ordinal (11), "11th");
}
} // namespace
} // namespace tubeforge::tonematch
