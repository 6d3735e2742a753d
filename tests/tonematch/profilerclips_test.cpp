// The profiler's clip operations and the test-tone file: trimming, fades, RMS, marker bursts, the file's layout.

#include "tests/support/testsupport.h"
#include "tonematch/profiler/clipbuffer.h"
#include "tonematch/profiler/profilerfiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// Checks in-memory clip functions against short arrays worked out by hand, and the file writers
// against a temporary folder they really write to. A table drives one parameterised test for the
// trimming; the remaining tests stand alone and share no state, so their order does not matter.
// The layout test addresses the built sequence by sample offsets, and the saving test takes its
// expected length from that same builder. Where durations matter in the A/B tests the rate is
// 1000, so a sample index reads as milliseconds.
struct trimCase
{
    const char* name;
    clip input;
    int pre, post;
    clip expected;
};

class trimToThresholdCases : public testing::TestWithParam<trimCase>
{
};

TEST_P (trimToThresholdCases, keepsTheAudibleSpanWithItsMargins)
{
    // A copy, because the trimming works in place and the parameter itself is const.
    auto c = GetParam();
    trimToThreshold (c.input, 0.5f, c.pre, c.post);
    EXPECT_EQ (c.input, c.expected);
}

// In the first row samples 3 and 5 are audible, so margins of one keep samples 2 to 6. Margins
// that reach past an end stop there, and -1 acts like 1. With nothing above the threshold the
// result is the last `pre` samples, not an empty clip. The comparison is strict: a sample of
// exactly 0.5 is cut.
INSTANTIATE_TEST_SUITE_P (
    clipOperations, trimToThresholdCases,
    testing::Values (trimCase { "marginsInside", { 0, 0, 0, 1, 0, 1, 0, 0, 0 }, 1, 1, { 0, 1, 0, 1, 0 } },
                     trimCase { "marginsClampedAtTheEnds", { 0, 1, 0, 0, 1 }, 5, 5, { 0, 1, 0, 0, 1 } },
                     trimCase { "negativeMarginsCountByTheirSize", { 0, 0, 1, 0, 0 }, -1, -1, { 0, 1, 0 } },
                     trimCase { "emptyStaysEmpty", {}, 2, 2, {} },
                     trimCase { "nothingAudibleKeepsTheLastPreSamples", { 0, 0, 0, 0, 0 }, 2, 2, { 0, 0 } },
                     trimCase { "thresholdItselfIsNotAudible", { 0.5f, 1, 0.5f }, 0, 0, { 1 } }),
    [] (const auto& info) { return test::readableName (info.param.name); });

TEST (clipOperations, fadesRiseToOneAndFallToZeroAtTheLastSample)
{
    clip dst (2, 0.0f);
    const clip ones (8, 1.0f);
    // The eight ones land behind the two samples already in dst, so it has to grow to 10. The
    // fade-in over two samples gives 1/2 and 2/2, never a zero; the fade-out over four gives 3/4,
    // 2/4, 1/4 and 0, so the very last sample is silent.
    mixWithFades (dst, ones.data(), 8, 0, 2, 2, 4);
    ASSERT_EQ (dst.size(), 10u); // grown
    const float expected[] = { 0, 0, 0.5f, 1, 1, 1, 0.75f, 0.5f, 0.25f, 0 };
    for (size_t i = 0; i < dst.size(); ++i)
        EXPECT_NEAR (dst[i], expected[i], 1e-6) << i;
}

TEST (clipOperations, rmsNormalisationAndSilence)
{
    clip x { 0.5f, -0.5f, 0.5f, -0.5f };
    // The RMS of x is 0.5 and a target of 0 stands for an RMS of 1, hence a gain of 2.
    EXPECT_NEAR (normalizeRms (x, 0.0f), 2.0f, 1e-6);
    EXPECT_NEAR (x[0], 1.0f, 1e-6);
    clip silent (4, 0.0f);
    // Silence has no usable gain: the function reports 0 but must not multiply by it or divide by
    // the zero RMS. The peak version below reports 1 in the same situation, so callers cannot
    // treat the two results alike.
    EXPECT_EQ (normalizeRms (silent, 0.0f), 0.0f);
    EXPECT_EQ (silent, clip (4, 0.0f));
}

TEST (clipOperations, peakNormalisationLeavesSilenceAlone)
{
    clip x { 0.25f, -0.5f };
    // The largest magnitude counts, here the negative sample: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ (peakNormalise (x), 2.0f);
    EXPECT_FLOAT_EQ (x[1], -1.0f);
    clip silent (3, 0.0f);
    EXPECT_FLOAT_EQ (peakNormalise (silent), 1.0f);
}

TEST (testToneFile, markerBurstIsCentredWithSilentEdges)
{
    const auto burst = makeMarkerTone (1100.0, 48000.0);
    // Two seconds at 48 kHz. The loop below covers the first and the last half second, samples 0
    // to 23999 and 72000 to 95999, which must be exactly zero.
    ASSERT_EQ (burst.size(), 96000u);
    float edge = 0.0f, peak = 0.0f;
    for (int i = 0; i < 24000; ++i)
        edge = std::max ({ edge, std::abs (burst[(size_t) i]), std::abs (burst[(size_t) (72000 + i)]) });
    for (float v : burst)
        peak = std::max (peak, std::abs (v));
    EXPECT_EQ (edge, 0.0f);
    // The peak is 1/32; the tolerance allows for samples that miss the crest of the tone.
    EXPECT_NEAR (peak, 0.03125f, 0.0005f);
}

TEST (testToneFile, sectionsFollowTheLayoutAndTemplatesPeakAtOne)
{
    testToneTemplates t;
    t.guitar.assign (1000, 0.0f);
    t.guitar[500] = 0.25f;
    t.distortionDemo.assign (30000, 0.0f);
    t.distortionDemo[20000] = 0.5f; // the demo is trimmed to 9600 samples either side of its audible sample
    const auto file = buildTestToneSequence (t);
    // Five blocks of 96000, three seconds of silence (144000), the guitar twice and the trimmed
    // demo. The demo keeps samples 10400 to 29600 of its 30000, so neither margin is cut short by
    // an end.
    ASSERT_EQ (file.size(), 5u * 96000 + 144000 + 2 * 1000 + (9600 + 1 + 9600));
    for (int i = 96000; i < 96000 + 144000; ++i)
        ASSERT_EQ (file[(size_t) i], 0.0f) << i;
    // One block, the silence and a second block come before the first guitar, which therefore
    // starts at 336000. The templates are scaled separately: 0.25 and 0.5 both become 1.
    const size_t guitar1 = 96000 + 144000 + 96000;
    EXPECT_FLOAT_EQ (file[guitar1 + 500], 1.0f);
    EXPECT_FLOAT_EQ (file[guitar1 + 1000 + 96000 + 500], 1.0f);
    // Two guitars and two more blocks later the demo starts at 530000; its audible sample sits
    // behind the margin of 9600. The fifth block follows the demo.
    const size_t demo = guitar1 + 2 * 1000 + 2 * 96000;
    EXPECT_FLOAT_EQ (file[demo + 9600], 1.0f);
}

TEST (testToneFile, isWrittenAt48kHzWhateverTheTemplatesAre)
{
    test::temporaryFolder folder;
    testToneTemplates t;
    t.guitar.assign (4800, 0.1f);
    const auto target = folder.file ("tones.aiff");
    ASSERT_TRUE (saveTestToneFile (target, t).wasOk());
    // The requested name ends in aiff, but the file is found under wav.
    const auto written = target.withFileExtension ("wav");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFiles, "*"), 1); // no temporary file left
    // Equal lengths at 48000 show that reading back involves no change of rate. The demo template
    // is left empty here, which the builder has to accept.
    const auto loaded = loadTemplate (written, 48000.0, false);
    EXPECT_EQ (loaded.size(), buildTestToneSequence (t).size());
}

TEST (abClip, excerptIsTenSecondsAtMostWithAFadedLastSecond)
{
    const double rate = 1000.0;
    // A clip shorter than ten seconds comes back unchanged, without a fade.
    EXPECT_EQ (demoExcerpt (clip (4000, 1.0f), rate), clip (4000, 1.0f));
    const auto longer = demoExcerpt (clip (25000, 1.0f), rate);
    ASSERT_EQ (longer.size(), 10000u);
    // The last sample before the fade; halfway through it, at 9500, the level is down to about a
    // half.
    EXPECT_FLOAT_EQ (longer[8999], 1.0f);
    EXPECT_LT (longer[9500], 0.51f);
    EXPECT_FLOAT_EQ (longer[9999], 0.0f);
}

TEST (abClip, partsFollowEachOtherAndTheWholePeaksAtNineTenths)
{
    const double rate = 1000.0;
    clip label (100, 0.1f), original (300, 0.2f), modelledLabel (100, 0.1f), modelled (300, 0.4f);
    const auto ab = buildDemoClip (label, original, false, modelledLabel, modelled, rate);
    // 100 + 300 + 100 + 300 samples, with no gaps between the parts.
    ASSERT_EQ (ab.size(), 800u);
    float peak = 0.0f;
    for (float v : ab)
        peak = std::max (peak, std::abs (v));
    EXPECT_NEAR (peak, 0.9f, 1e-6);
    // every part at the same RMS: the middle of the original and of the modelled rig are equally loud
    EXPECT_NEAR (ab[250], ab[650], 1e-6);
    // Empty labels are allowed and take up no room.
    EXPECT_EQ (buildDemoClip ({}, original, false, {}, modelled, rate).size(), 600u);
}

TEST (abClip, aSavedCopyTakesTheWavExtensionAndRefusesBadNames)
{
    test::temporaryFolder folder;
    const auto clipFile = folder.file ("tmx_profiler_1.wav");
    ASSERT_TRUE (writeMonoWav (clipFile, clip (480, 0.5f), 48000.0, 16).wasOk());
    ASSERT_TRUE (saveDemoClipAs (clipFile, folder.file ("mine.mp3")).wasOk());
    EXPECT_TRUE (folder.file ("mine.wav").existsAsFile());
    EXPECT_FALSE (folder.file ("mine.mp3").existsAsFile());
    // CON is a reserved device name on Windows, even with an extension.
    EXPECT_TRUE (saveDemoClipAs (clipFile, folder.file ("con.wav")).failed());
    // A missing source must fail without leaving an empty target behind.
    EXPECT_TRUE (saveDemoClipAs (folder.file ("missing.wav"), folder.file ("other.wav")).failed());
    EXPECT_FALSE (folder.file ("other.wav").existsAsFile());
    EXPECT_EQ (demoClipName (3), "tmx_profiler_3.wav");
}
} // namespace
} // namespace tubeforge::tonematch
