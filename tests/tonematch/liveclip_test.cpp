// The live route's analysis of a recorded test-tone file: the marker search, the cut stretches, the noise gate of
// the target and the speaker resonance.

#include "tests/support/testsupport.h"
#include "tonematch/profiler/liveclipanalysis.h"
#include "tonematch/profiler/profilerfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
// The analysis block and the bin of each marker expected at a rate, the bins in the order of
// markerFrequencies.
struct binCase
{
    double rate;
    int block;
    std::array<int, 5> bins;
};

class markerBins : public testing::TestWithParam<binCase>
{
};

TEST_P (markerBins, followTheRate)
{
    const auto& c = GetParam();
    // The block doubles with the rate from 48 to 96 kHz, which keeps a bin at 48000 / 4096 = 11.72
    // Hz and so gives both rates the same bins.
    EXPECT_EQ (markerBlockLength (c.rate), c.block);
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ (markerBin (markerFrequencies[m], c.rate), c.bins[(size_t) m]) << markerFrequencies[m];
}

// Bins are cut down, not rounded: 2700 Hz at 44.1 kHz is 2700 x 4096 / 44100 = 250.8 and belongs
// to bin 250. At 48 kHz it is 230.4, bin 230.
INSTANTIATE_TEST_SUITE_P (liveClip, markerBins,
                          testing::Values (binCase { 48000, 4096, { 93, 128, 162, 230, 196 } },
                                           binCase { 44100, 4096, { 102, 139, 176, 250, 213 } },
                                           binCase { 96000, 8192, { 93, 128, 162, 230, 196 } }),
                          [] (const auto& info) { return std::to_string ((int) info.param.rate) + "Hz"; });

// A test-tone file whose templates are decaying noise bursts, as a recording would hold it (with a noise floor).
clip recordedTones (unsigned seed)
{
    std::mt19937 g (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    testToneTemplates t;
    t.guitar.resize (48000 * 3);
    t.distortionDemo.resize (48000 * 4);
    // A new burst starts every 24000 samples (half a second) and decays to about 5 % (exp (-3))
    // before the next.
    for (size_t i = 0; i < t.guitar.size(); ++i)
        t.guitar[i] = u (g) * std::exp (-(float) (i % 24000) / 8000.0f);
    // The drive of 4 into tanh pushes most samples close to full level, a dense signal without the
    // guitar's gaps.
    for (auto& v : t.distortionDemo)
        v = std::tanh (4.0f * u (g));
    auto x = buildTestToneSequence (t);
    // Halves the whole sequence and lays noise of at most 0.0005 (about -66 dB) over it, so the
    // pauses aren't digital silence.
    for (auto& v : x)
        v = 0.5f * v + 0.0005f * u (g);
    return x;
}

TEST (liveClip, markersAreFoundInTheFileOrderAndOnlyThen)
{
    const auto x = recordedTones (1);
    const auto found = findMarkers (x, 48000.0);
    ASSERT_TRUE (found.found);
    EXPECT_NEAR (found.positions[0], 48000, 4096);
    // The second marker is expected at 288000 samples, or 6 s: 96000 before the guitar, its own
    // 144000 and 48000 after it. One analysis block of 4096 is allowed either way.
    EXPECT_NEAR (found.positions[1], 96000 + 144000 + 48000, 4096);
    // Reversed, the file holds the same tones in the wrong order, so finding the tones alone must
    // not be enough.
    auto backwards = x;
    std::reverse (backwards.begin(), backwards.end());
    EXPECT_FALSE (findMarkers (backwards, 48000.0).found);
    EXPECT_FALSE (findMarkers (clip (48000 * 20, 0.0f), 48000.0).found);
    // 100 samples are fewer than one analysis block.
    EXPECT_FALSE (findMarkers (clip (100, 0.0f), 48000.0).found);
}

TEST (liveClip, aRecordingIsCutIntoNoiseFloorAndDemo)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (writeMonoWav (file, recordedTones (2), 48000.0, 24).wasOk());
    liveClipResult r;
    ASSERT_TRUE (analyseLiveClip (file, 48000.0, r).wasOk());
    // The stretch is expected to be 3.5 s long, give or take one analysis block and a sample.
    EXPECT_NEAR ((double) r.silence.size(), 48000 * 3.5, 4096 + 1);
    // centre of the 2700 Hz burst to the 2300 Hz one: 1 s + the 4 s demo + 1 s, less 0.75 s at either end
    EXPECT_NEAR ((double) r.response.size(), 48000 * 4.5, 8192 + 1);
    // 6 s less 1.5 s leaves 4.5 s, with two blocks allowed because either end hangs on a marker of
    // its own. The pointers are checked with ASSERT, since the lines below dereference them.
    ASSERT_NE (r.reference, nullptr);
    ASSERT_NE (r.target, nullptr);
    EXPECT_GT (r.reference->chunkCount, 0);
    // The added noise peaks at about -66 dB, so a reference taken from the pause has to lie well
    // below -50.
    EXPECT_LT (referenceLevelDb (*r.reference), -50.0);
    EXPECT_TRUE (r.target->analysed);
    EXPECT_GE (r.impedancePeakHz, 35.0);
    EXPECT_LE (r.impedancePeakHz, 200.0);

    const auto silent = folder.file ("silent.wav");
    ASSERT_TRUE (writeMonoWav (silent, clip (48000 * 20, 0.0f), 48000.0, 16).wasOk());
    // The file is readable and long enough, so the marker search is what fails. The same result
    // object is passed in again, already filled.
    EXPECT_EQ (analyseLiveClip (silent, 48000.0, r).getErrorMessage(),
               "Could not find required markers in the audio file. Can't continue.");
    EXPECT_TRUE (analyseLiveClip (folder.file ("none.wav"), 48000.0, r).failed());
    EXPECT_EQ (analyseLiveClip (file, 0.0, r).getErrorMessage(), "Unknown sample rate. Please make sure audio is running.");
}

// An analysed profile whose spectrum is given directly (bin k at k x 48000 / 4096 Hz).
std::unique_ptr<frequencyprofile> spectrumWithPeakAt (double hz)
{
    auto p = std::make_unique<frequencyprofile> ("amp_profiler", 48000.0);
    p->chunkSize = 4096;
    p->spectrum.assign (2048, 1.0);
    // 100 Hz is 8.53 bins and rounds to bin 9, or 105.5 Hz, so a peak can be off by half a bin.
    // The loop below writes three bins to either side, so the rounded bin must be at least 3.
    const int k = (int) std::lround (hz * 4096 / 48000.0);
    for (int d = -3; d <= 3; ++d)
        p->spectrum[(size_t) (k + d)] = 10.0 - std::abs (d);
    // No audio went through the profile, so the flag is set by hand; without it the search returns
    // a fixed fallback, as the test below shows.
    p->analysed = true;
    return p;
}

TEST (liveClip, theSpeakerResonanceIsTheLargestExcessInItsRange)
{
    const double bin = 48000.0 / 4096;
    // Without a profile the middle of the range comes back: (35 + 200) / 2 = 117.5. A profile that
    // isn't analysed yet gives the point a quarter of the way up: 35 + 165 / 4 = 76.25.
    EXPECT_DOUBLE_EQ (findImpedancePeak (nullptr, nullptr, 35, 200), 117.5);
    auto unanalysed = std::make_unique<frequencyprofile> ("amp_profiler", 48000.0);
    EXPECT_DOUBLE_EQ (findImpedancePeak (unanalysed.get(), nullptr, 35, 200), 76.25);
    EXPECT_NEAR (findImpedancePeak (spectrumWithPeakAt (100).get(), nullptr, 35, 200), 100, bin);
    EXPECT_NEAR (findImpedancePeak (spectrumWithPeakAt (130).get(), nullptr, 35, 200), 130, bin);
    EXPECT_NEAR (findImpedancePeak (spectrumWithPeakAt (180).get(), nullptr, 35, 200), 180, bin);
}

TEST (liveClip, noiseGateAndEqualiserText)
{
    EXPECT_EQ (gateForDb (-194.0), 0.0);
    // The gate is exp (dB / 8.656), here exp (-4.159) = 0.0156237, slightly below the 0.0158489 of
    // the usual power of ten. At -194 it is exactly 0.
    EXPECT_NEAR (gateForDb (-36.0), 0.015623721982074816, 1e-12);
    EXPECT_EQ (speakerImpedanceEqText (115, 12, 2), "t=eq f=115.0 db=12.0 q=2.0, t=hs f=1600 q=0.5 db=10.0");
    // Frequencies are written with one decimal, so 87.94 becomes 87.9.
    EXPECT_TRUE (speakerImpedanceEqText (87.94, 12, 2).startsWith ("t=eq f=87.9 db=12.0"));
    frequencyprofile empty ("amp_profiler", 48000.0);
    // A profile without data has a fixed level of -200 instead of the logarithm of zero.
    EXPECT_EQ (referenceLevelDb (empty), -200.0);
    EXPECT_EQ (nextPowerOfTwo (256), 256);
    EXPECT_EQ (nextPowerOfTwo (257), 512);
    EXPECT_EQ (nextPowerOfTwo (0), 1);
}
} // namespace
} // namespace tubeforge::tonematch
