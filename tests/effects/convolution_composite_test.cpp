// Filter-spec texts, table look-up, resampling and file loading of the convolution circuits; the resampling
// low-pass and the resampling composite convolution circuit.

#include "platform/notifier.h"
#include "circuits/irloader/impulsefiles.h"
#include "storage/archive.h"
#include "tests/effects/convolution_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tubeforge
{
namespace
{
using namespace test;
using composite = composite_convolution<float>;

constexpr double pi = 3.14159265358979323846;

TEST (convolutionSupportTest, FilterSpecTokens)
{
    struct row
    {
        const char* token;
        const char* type;
        double hz, db, q;
    };
    // The rows show that keys match in either case while the type's own case is kept, that leading
    // blanks are skipped and that key order is free. Without a usable number, f falls back to 1000
    // and q to 0.5, and "db=abc" reads as 0. The last row expects (double) 0.7f rather than 0.7,
    // so q passes through single precision; the other values are exact in a float and don't reveal
    // it.
    const row rows[] = {
        { "t=eq f=75 db=14.0 q=9.25", "eq", 75.0, 14.0, 9.25 },
        { " T=HS F=1600 Q=0.5 DB=-6.0", "HS", 1600.0, -6.0, 0.5 },
        { "t=lp db=abc", "lp", 1000.0, 0.0, 0.5 },
        { "f=300 q=", "", 300.0, 0.0, 0.5 },
        { "t=eq q=0.7", "eq", 1000.0, 0.0, (double) 0.7f },
    };
    for (const auto& r : rows)
    {
        const auto spec = parseFilterSpecToken (r.token);
        EXPECT_EQ (spec.type, r.type) << r.token;
        EXPECT_EQ (spec.frequencyHz, r.hz) << r.token;
        EXPECT_EQ (spec.gainDb, r.db) << r.token;
        EXPECT_EQ (spec.q, r.q) << r.token;
    }

    // The list holds three entries for two slots; the checks below expect the first two entries to
    // land in order.
    genfilter<float> post[2];
    applyPostFilterList (post, "t=hs f=1600 q=0.5 db=-6.0, t=lp f=5000, t=eq f=100", 48000.0);
    EXPECT_EQ (post[0].type, "hs");
    EXPECT_EQ (post[1].type, "lp");
    EXPECT_EQ (post[1].frequencyHz, 5000.0);
    // A shorter list must also clear the slots it doesn't reach. Slot 1 held the low-pass a moment
    // ago and has to return to "none" at 44100 Hz, not at the 48000 Hz passed here; otherwise the
    // old filter would stay in the chain.
    applyPostFilterList (post, "t=hs f=1600 q=0.5 db=-6.0", 48000.0);
    EXPECT_EQ (post[1].type, "none");
    EXPECT_EQ (post[1].sampleRate, 44100.0);
    applyPostFilterList (post, "", 48000.0);
    EXPECT_EQ (post[0].type, "none");
}

TEST (convolutionSupportTest, InterpolateTableClampsAndInterpolates)
{
    // The count passed to interpolateTable is in x, y pairs, not in doubles. Outside the table the
    // end value holds: -5 gives the same 3.2 as 0, and 100 the same 15 as 70.
    const auto* t = microphonePositionTable;
    const std::pair<double, double> cases[] = { { 0.0, 3.2 }, { 13.0, 3.2 }, { 27.5, 2.0 }, { 42.5, 0.525 },
                                                { 70.0, 15.0 }, { 100.0, 15.0 }, { -5.0, 3.2 } };
    for (auto [x, y] : cases)
        EXPECT_NEAR (interpolateTable (t, 5, x), y, 1e-12) << x;
    // Pairs (10, 1), (5, 2), (0, 4) with falling x. Beyond either end the nearest pair's y is
    // returned, so 11 gives 1 and -1 gives 4. Halfway between 10 and 5, 7.5 gives 1.5.
    const double descending[] = { 10.0, 1.0, 5.0, 2.0, 0.0, 4.0 };
    EXPECT_EQ (interpolateTable (descending, 3, 11.0), 1.0);
    EXPECT_EQ (interpolateTable (descending, 3, -1.0), 4.0);
    EXPECT_NEAR (interpolateTable (descending, 3, 7.5), 1.5, 1e-12);
    // A single pair has no segment to interpolate over, so its y is the answer for an x far from
    // its own.
    const double single[] = { 3.0, 7.0 };
    EXPECT_EQ (interpolateTable (single, 1, 100.0), 7.0);
}

// Peak magnitude with `from` samples left out at both ends, so that filter edges and settling
// don't count. The bound is written as i + from < size because size - from would wrap around for a
// short vector; a vector of 2 * from samples or fewer gives 0.
double sineLevel (const std::vector<float>& v, size_t from)
{
    double peak = 0.0;
    for (size_t i = from; i + from < v.size(); ++i)
        peak = std::max (peak, (double) std::abs (v[i]));
    return peak;
}

TEST (convolutionSupportTest, DownsamplingBandLimitsFirst)
{
    // 21 kHz at 48 kHz would fold to 11 kHz at 32 kHz; it must be removed instead. 1 kHz passes.
    for (auto [hz, passes] : { std::pair { 21000.0, false }, std::pair { 1000.0, true } })
    {
        std::vector<float> s (4800);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = (float) std::sin (2.0 * pi * hz * (double) i / 48000.0);
        const auto down = resampleAudioBuffer (s, 48000.0, 32000.0, false);
        // 4800 samples * 32000 / 48000 = 3200.
        EXPECT_EQ (down.size(), 3200u);
        // At 32 kHz a 1 kHz sine has 32 samples per cycle, so some sample lies within 0.5 % of the
        // crest whatever the phase. That is why the peak can stand for the amplitude within 0.01.
        const double level = sineLevel (down, 300);
        if (passes)
            EXPECT_NEAR (level, 1.0, 0.01);
        else
            EXPECT_LT (level, 0.01);
    }
    // Equal rates must return the samples bit for bit, hence the exact comparison, and one sample
    // is enough input.
    const std::vector<float> one { 0.5f };
    EXPECT_EQ (resampleAudioBuffer (one, 48000.0, 48000.0, true), one);
    EXPECT_TRUE (resampleAudioBuffer ({}, 44100.0, 48000.0, true).empty());
}

TEST (convolutionSupportTest, FftConvolutionMatchesDirect)
{
    const auto a = decayingNoise (777, 4), b = decayingNoise (129, 5);
    const auto c = convolveRecordings (a, b);
    // The result has 777 + 129 = 906 samples, one more than the 905 a linear convolution fills.
    // The direct reference is requested at the same length so that the last sample is compared
    // too.
    ASSERT_EQ (c.size(), a.size() + b.size());
    const auto d = directConvolution (std::vector<double> (a.begin(), a.end()), std::vector<double> (b.begin(), b.end()),
                                      c.size());
    for (size_t i = 0; i < c.size(); ++i)
        ASSERT_NEAR (c[i], d[i], 1e-5);
    // The length rule holds for an empty response as well: 777 + 0 samples, all zero.
    EXPECT_EQ (convolveRecordings (a, {}), std::vector<float> (a.size(), 0.0f));
}

TEST (convolutionSupportTest, LoadAudioFileFromAFileOrItsFoldersArchive)
{
    scopedDataFolder data;
    const auto left = decayingNoise (1000, 8), right = decayingNoise (1000, 9);
    writeWav (data.file ("stereo.wav"), left, 48000.0, right);
    impulseAudio audio;
    // An empty string means success; otherwise the returned text is the error message.
    EXPECT_TRUE (loadAudioFile (data.file ("stereo.wav").getFullPathName(), 48000.0, false, -1, true, audio).isEmpty());
    ASSERT_EQ (audio.left.size(), 1000u);
    ASSERT_EQ (audio.right.size(), 1000u);
    // The file is already at the requested rate, so the samples must arrive unaltered and can be
    // compared exactly.
    EXPECT_EQ (audio.right[3], right[3]);
    // Now mixed to mono and limited to 10 ms, which is 480 samples at 48 kHz; the -1 above sets no
    // limit. The same audio object is reused, so the right channel left by the previous call has
    // to be emptied.
    EXPECT_TRUE (loadAudioFile (data.file ("stereo.wav").getFullPathName(), 48000.0, true, 10, true, audio).isEmpty());
    ASSERT_EQ (audio.left.size(), 480u);
    EXPECT_TRUE (audio.right.empty());
    EXPECT_FLOAT_EQ (audio.left[5], (left[5] + right[5]) * 0.5f);
    // Doubling the rate doubles the length, from 1000 to 2000 samples.
    EXPECT_TRUE (loadAudioFile (data.file ("stereo.wav").getFullPathName(), 96000.0, false, -1, true, audio).isEmpty());
    EXPECT_EQ (audio.left.size(), 2000u);

    // A packed archive "pack.sa" stands in for the folder "pack".
    jSimpleArchiveCreate pack (data.file ("pack.sa").getFullPathName());
    juce::MemoryBlock bytes;
    data.file ("stereo.wav").loadFileAsData (bytes);
    pack.add ("ir.wav", bytes);
    // The archive has to be written before the look-ups below, which go through the file on disk.
    ASSERT_TRUE (pack.write().wasOk());
    EXPECT_TRUE (loadAudioFile (data.file ("pack/ir.wav").getFullPathName(), 48000.0, false, -1, true, audio).isEmpty());
    // The previous load left 2000 samples here, so 1000 shows that the archive entry really
    // replaced them.
    EXPECT_EQ (audio.left.size(), 1000u);
    EXPECT_TRUE (loadAudioFile (data.file ("pack/none.wav").getFullPathName(), 48000.0, false, -1, true, audio)
                     .startsWith ("Could not load file "));
}

//======================================================================================================================
template <int K>
void checkResampler()
{
    // accumulate returns false until the K-th sample completes a group, then true with the group's
    // mean in average. For K = 3 the inputs 1, 2, 3 give 2, which is (K + 1) / 2.
    resamplefilter<double, K> r;
    double average = 0.0;
    for (int i = 1; i < K; ++i)
        EXPECT_FALSE (r.accumulate ((float) i, average));
    EXPECT_TRUE (r.accumulate ((float) K, average));
    EXPECT_NEAR (average, (K + 1) / 2.0, 1e-12);

    // Identity as the reduced-rate process: a constant settles at the design's DC gain of -1 dB.
    r.reset();
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        // The order matters: a completed group sets the new ramp before step produces this
        // sample's output. step runs once per full-rate sample, rampTo once per K.
        if (r.accumulate (0.5f, average))
            r.rampTo ((float) average);
        y = r.step();
    }
    // The expected level is 0.5 * 0.891, about 0.446; 4000 samples give the low-pass time to
    // settle.
    EXPECT_NEAR (y, 0.5 * std::pow (10.0, -1.0 / 20.0), 1e-4) << K;
    // Right after a reset the output is silence apart from the alternating offset's response.
    r.reset();
    for (int i = 0; i < K; ++i)
        EXPECT_LT (std::abs (r.step()), 1e-6f);
}

TEST (convolutionResampleTest, GroupsDcGainAndSilenceAfterReset)
{
    // K is a template argument, so each group size needs its own instantiation.
    checkResampler<2>();
    checkResampler<3>();
    checkResampler<4>();
    checkResampler<5>();
    checkResampler<6>();
}

TEST (convolutionResampleTest, RampAndOffsetSign)
{
    resamplefilter<float, 3> r;
    r.rampTo (3.0f);
    // In a fresh filter the three ramp entries run from 0 to the target in K - 1 = 2 equal steps:
    // 0, 1.5, 3.
    EXPECT_FLOAT_EQ (r.ramp[1], 1.5f);
    EXPECT_FLOAT_EQ (r.ramp[2], 3.0f);
    EXPECT_EQ (r.ramp[0], 0.0f);
    const double before = r.lowPassState.offset;
    r.step();
    // Each step flips the offset's sign and leaves its size alone, so the negation is exact.
    EXPECT_EQ (r.lowPassState.offset, -before);
    r.reset();
    EXPECT_EQ (r.lowPassState.offset, -before); // reset keeps the sign
}

//======================================================================================================================
TEST (convolutionCompositeTest, FactorFromRateAndTarget)
{
    struct row
    {
        double fs;
        int target, factor;
    };
    // The rows agree with the whole-number part of fs / target held between 1 and 6: 96000 / 44100
    // = 2.18 gives 2, and 192000 / 14700 = 13.06 stops at 6. A target of zero, below zero or above
    // the sample rate gives 1, meaning no reduction.
    const row rows[] = { { 88200, 44100, 2 }, { 96000, 44100, 2 }, { 176400, 44100, 4 }, { 192000, 44100, 4 },
                         { 48000, 44100, 1 }, { 44100, 14700, 3 }, { 48000, 14700, 3 }, { 96000, 14700, 6 },
                         { 192000, 14700, 6 }, { 48000, 0, 1 }, { 48000, -5, 1 }, { 48000, 96000, 1 } };
    for (const auto& r : rows)
        EXPECT_EQ (composite::factorFor (r.fs, r.target), r.factor) << r.fs << " " << r.target;
}

TEST (convolutionCompositeTest, DefaultsConvolveWithTheNormalisedResponseAfterOnePartition)
{
    scopedDataFolder data;
    const auto left = decayingNoise (2000, 21), right = decayingNoise (2000, 22);
    writeWav (data.file ("irs/stereo.wav"), left, 44100.0, right);
    // With false the runner builds the float circuit, which the dynamic_cast below relies on; a
    // mismatch would give a null pointer there.
    offlineRunner runner (convolutionRegistry(), "composite_convolution", false, 44100.0);
    juce::String error;
    runner.setParameter ("cFileName", "irs/stereo.wav", error);
    const auto input = decayingNoise (3000, 23, 1e9);
    const auto out = runOffline (runner, input);
    auto& c = *dynamic_cast<composite*> (&runner.getCircuit());
    EXPECT_EQ (c.factor, 1);
    EXPECT_FALSE (c.usesHead);
    EXPECT_EQ (c.chunk, 256);
    // RMS normalisation over both channels' first halves, then 44100 / 44100.
    double squares = 0.0;
    // Only the first 1000 of 2000 frames count. Both channels go into one sum, so the divisor is 2
    // * 1000 values, and the single resulting gain keeps the balance between left and right.
    for (int i = 0; i < 1000; ++i)
        squares += (double) (left[(size_t) i] * left[(size_t) i]) + (double) (right[(size_t) i] * right[(size_t) i]);
    // The root is narrowed to float before the division to follow the circuit's own precision.
    const double gain = 0.0008698977035938525 / (double) (float) std::sqrt (squares / 2000.0);
    const std::vector<double> x (input.begin(), input.end());
    const auto yl = directConvolution (x, std::vector<double> (left.begin(), left.end()), input.size());
    const auto yr = directConvolution (x, std::vector<double> (right.begin(), right.end()), input.size());
    for (size_t n = 0; n < input.size(); ++n)
    {
        // Without a head the output lags by one partition of 256 samples: samples 0 to 255 are
        // silent, and sample 256 carries the convolution's sample 0.
        const double el = n >= 256 ? yl[n - 256] * gain : 0.0, er = n >= 256 ? yr[n - 256] * gain : 0.0;
        ASSERT_NEAR (out.left[n], el, 2e-6) << n;
        ASSERT_NEAR (out.right[n], er, 2e-6) << n;
    }
}

TEST (convolutionCompositeTest, ChunksHeadAndFactors)
{
    scopedDataFolder data;
    writeWav (data.file ("ir.wav"), decayingNoise (5000, 31), 44100.0);
    struct row
    {
        double fs;
        const char* chunk;
        const char* head;
        int factor, block, firLength;
    };
    // The block sizes agree with dividing the chunk by the factor, rounding up to a power of two
    // and holding the result between 1 and 16384: 300 / 2 = 150 gives 256, 300 / 4 = 75 gives 128,
    // and 1 / 2 and -7 both end at 1. With a head the direct part is as long as the block, 64 in
    // the third row; without one it is 0.
    const row rows[] = { { 88200, "300", "0", 2, 256, 0 }, { 176400, "300", "0", 4, 128, 0 },
                         { 176400, "256", "1", 4, 64, 64 }, { 44100, "2", "0", 1, 2, 0 },
                         { 88200, "1", "0", 2, 1, 0 }, { 44100, "-7", "0", 1, 1, 0 },
                         { 44100, "2000000000", "0", 1, 16384, 0 } };
    for (const auto& r : rows)
    {
        offlineRunner runner (convolutionRegistry(), "composite_convolution", false, r.fs);
        juce::String error;
        runner.setParameter ("cFileName", "ir.wav", error);
        runner.setParameter ("iConvolutionChunkSize", r.chunk, error);
        runner.setParameter ("iUsesHead", r.head, error);
        const auto out = runOffline (runner, impulse (2000));
        auto& c = *dynamic_cast<composite*> (&runner.getCircuit());
        EXPECT_TRUE (c.impulseLoaded) << r.chunk;
        EXPECT_EQ (c.factor, r.factor) << r.chunk;
        EXPECT_EQ (c.chunk, r.block) << r.chunk;
        EXPECT_EQ (c.convolver.getFirLength(), r.firLength) << r.chunk;
        // Levels aren't compared here; this catches NaN or infinity at the extreme block sizes.
        for (float v : out.left)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (convolutionCompositeTest, HeadGivesNoLatencyAndReducedRateFollowsTheSignal)
{
    scopedDataFolder data;
    // Convolving with a single 1.0 returns the input, so any difference in the output comes from
    // latency, gain or resampling.
    const std::vector<float> unit { 1.0f };
    writeWav (data.file ("unit.wav"), unit, 44100.0);
    // Factor 1 with a head: a one-tap response (RMS normalisation off) passes the input at once.
    {
        offlineRunner runner (convolutionRegistry(), "composite_convolution", false, 44100.0);
        juce::String error;
        runner.setParameter ("cFileName", "unit.wav", error);
        runner.setParameter ("iUsesHead", "1", error);
        // Normalisation would scale the single tap and hide the unit gain being checked.
        runner.setParameter ("iNormalizeAgainstRMS", "0", error);
        const auto input = decayingNoise (500, 41, 1e9);
        const auto out = runOffline (runner, input);
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_FLOAT_EQ (out.left[n], input[n]);
    }
    // Factor 2 (88200 Hz): a low sine comes out at the resampler's -1 dB gain (and the rate gain 44100/44100).
    {
        // True selects the double circuit, so the cast below names composite_convolution<double>.
        offlineRunner runner (convolutionRegistry(), "composite_convolution", true, 88200.0);
        juce::String error;
        runner.setParameter ("cFileName", "unit.wav", error);
        runner.setParameter ("iUsesHead", "1", error);
        runner.setParameter ("iNormalizeAgainstRMS", "0", error);
        std::vector<float> input (8820);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) std::sin (2.0 * pi * 200.0 * (double) i / 88200.0);
        const auto out = runOffline (runner, input);
        auto& c = *dynamic_cast<composite_convolution<double>*> (&runner.getCircuit());
        EXPECT_EQ (c.factor, 2);
        // Skipping 2000 samples at each end leaves about eleven of the twenty cycles, past the
        // low-pass's settling. At 441 samples per cycle the peak sits practically on the crest,
        // expected near 0.891.
        EXPECT_NEAR (sineLevel (out.left, 2000), std::pow (10.0, -1.0 / 20.0), 0.01);
        EXPECT_EQ (out.left, out.right);
    }
}

TEST (convolutionCompositeTest, EmptyOrMissingFileBypasses)
{
    scopedDataFolder data;
    for (auto name : { "", "nothing.wav" })
    {
        recordingNotifier notes;
        // Installed before the runner exists, and destroyed after it, so messages from
        // construction, loading and processing all reach notes.
        scopedNotifier installed (notes);
        offlineRunner runner (convolutionRegistry(), "composite_convolution", false, 44100.0);
        juce::String error;
        runner.setParameter ("cFileName", name, error);
        const auto input = decayingNoise (300);
        const auto out = runOffline (runner, input);
        EXPECT_FALSE (dynamic_cast<composite*> (&runner.getCircuit())->impulseLoaded);
        // Bypass means the input comes back bit for bit, with neither gain nor delay.
        EXPECT_EQ (out.left, input);
        // An empty name counts as no file chosen and stays silent, while a missing file is
        // reported exactly once for the whole run.
        EXPECT_EQ (notes.entries().size(), juce::String (name).isEmpty() ? 0u : 1u) << name;
    }
}
TEST (convolutionCompositeTest, FileNamesLeadingOutOfTheDataFolderAreRefusedWithAMessage)
{
    scopedDataFolder data;
    temporaryFolder outside;
    // A real, loadable file has to exist outside; otherwise a failed load could simply mean that
    // nothing was found. The copy inside the data folder serves the "/ir.wav" case.
    writeWav (outside.file ("ir.wav"), decayingNoise (200, 3), 44100.0);
    writeWav (data.file ("ir.wav"), decayingNoise (200, 3), 44100.0);
    // The link's own path lies inside the data folder but its target doesn't, so "away/ir.wav"
    // contains no ".." and is only recognised once the link is resolved.
    symlink (outside.path().getFullPathName().toRawUTF8(), data.file ("away").getFullPathName().toRawUTF8());
    // Goes up to the data folder's parent and down into the other temporary folder.
    const auto upwards = juce::String ("../") + outside.path().getFileName() + "/ir.wav";
    for (const auto& name : { upwards, juce::String ("away/ir.wav"), juce::String ("../../../../../../etc/passwd"),
                              juce::String ("/ir.wav") })
    {
        recordingNotifier notes;
        scopedNotifier installed (notes);
        offlineRunner runner (convolutionRegistry(), "composite_convolution", false, 44100.0);
        juce::String error;
        runner.setParameter ("cFileName", name, error);
        runOffline (runner, decayingNoise (300));
        // A leading slash doesn't make the name absolute: "/ir.wav" is taken relative to the data
        // folder and loads the copy there.
        const bool inside = name == "/ir.wav";
        EXPECT_EQ (dynamic_cast<composite*> (&runner.getCircuit())->impulseLoaded, inside) << name;
        // The texts are joined before searching, so further messages or a different order don't
        // matter.
        if (! inside)
            EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("leads out")) << name << ": "
                                                                                        << notes.texts().joinIntoString ("\n");
    }
}
} // namespace
} // namespace tubeforge
