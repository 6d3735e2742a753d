// The pieces around the analysis: the settings file's readers and limits, re-deriving a profile for another rate
// and size, and audio files loaded and resampled (from disk and from inside a packed archive).

#include "tests/tonematch/unitscope.h"
#include "storage/audiofileloading.h"
#include "tonematch/matching/frequencyprofile.h"
#include "tonematch/matching/tmxsettings.h"
#include "tools/cli/archivetool.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <climits>

namespace tubeforge::tonematch
{
namespace
{
// A data folder of the test's own with a settings file.
struct settingsScope : test::dataFolderScope
{
    // The readers take a section name and no path, so they find this file through the data folder
    // of the scope: keep the scope alive and write the text before reading. A failed ASSERT leaves
    // just this function, not the calling test.
    void settings (const juce::String& text) { ASSERT_TRUE (folder.file ("tmx.xml").replaceWithText (text)); }
};
//======================================================================================================================
struct chunkCase
{
    const char* name;
    int requested;
    double rate;
    int expected;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo (const chunkCase& c, std::ostream* os) { *os << c.name; }

class chunkSizeRule : public ::testing::TestWithParam<chunkCase>
{
};

TEST_P (chunkSizeRule, givesTheAnalysisSize)
{
    EXPECT_EQ (analysisChunkSize (GetParam().requested, GetParam().rate), GetParam().expected);
}

// The limits apply before the power-of-two test: INT_MAX is no power of two, yet gives 131072 and
// not the default 16384 that 3000 gets. They apply again after the scaling for high rates, so
// 131072 at 384 kHz is not doubled. The thresholds lie a little above 96 and 192 kHz, which keeps
// those rates themselves in the lower group.
INSTANTIATE_TEST_SUITE_P (
    sizes, chunkSizeRule,
    ::testing::Values (chunkCase { "defaultAt48k", 16384, 48000.0, 16384 }, chunkCase { "defaultAt96k", 16384, 96000.0, 16384 },
                       chunkCase { "doubledJustAbove97k", 16384, 97001.0, 32768 },
                       chunkCase { "doubledAt192k", 16384, 192000.0, 32768 },
                       chunkCase { "quadrupledAbove193k", 16384, 193001.0, 65536 },
                       chunkCase { "smallestKept", 128, 44100.0, 128 }, chunkCase { "belowSmallest", 64, 44100.0, 128 },
                       chunkCase { "negative", -4096, 44100.0, 128 }, chunkCase { "largestKept", 131072, 44100.0, 131072 },
                       chunkCase { "largestAfterDoubling", 131072, 384000.0, 131072 },
                       chunkCase { "huge", INT_MAX, 44100.0, 131072 }, chunkCase { "notAPowerOfTwo", 3000, 44100.0, 16384 },
                       chunkCase { "powerOfTwoBelowDefault", 4096, 44100.0, 4096 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct textCase
{
    const char* text;
    int number;
    bool flag;
};

void PrintTo (const textCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class settingText : public ::testing::TestWithParam<textCase>
{
};

TEST_P (settingText, readsAsNumberAndSwitch)
{
    EXPECT_EQ (settingInt (GetParam().text), GetParam().number);
    EXPECT_EQ (settingBool (GetParam().text), GetParam().flag);
}

// The number is read up to the first character that does not fit, and saturates at the ends of
// int. The switch is not "number other than zero": 42 is off, while 12abc, which starts with 1, is
// on, and so are true and Yes with no number at all.
INSTANTIATE_TEST_SUITE_P (texts, settingText,
                          ::testing::Values (textCase { "42", 42, false }, textCase { "  -7", -7, false },
                                             textCase { "+3", 3, false }, textCase { "12abc", 12, true },
                                             textCase { "abc", 0, false }, textCase { "", 0, false },
                                             textCase { "1", 1, true }, textCase { " true", 0, true },
                                             textCase { "Yes", 0, true }, textCase { "no", 0, false },
                                             textCase { "99999999999999", INT_MAX, false },
                                             textCase { "-99999999999999", INT_MIN, false }),
                          [] (const auto& info) {
                              // GoogleTest names must be unique and cannot hold a minus sign.
                              // Spelling it out keeps the two long numbers, which differ in
                              // nothing but the sign, apart.
                              const juce::String t (info.param.text);
                              return test::readableName ((t.trim().startsWithChar ('-') ? "minus " : "") + t);
                          });

TEST (toneMatchingSettings, valuesOutsideTheirRangesAreClamped)
{
    settingsScope data;
    // XML attribute names are case-sensitive, so the mixed spellings here are part of the format
    // and must stay as they are. Each value lies beyond a limit except the chunk size: 3000 is in
    // range but no power of two, and is replaced by 16384.
    data.settings ("<tmx><output_options SmoothingParameter=\"1000\" SmoothingDcHz=\"-5\" LowerSmoothingHz=\"50\" "
                   "upperSmoothingHz=\"99999\" m_fSmoothing5Hz=\"1e9\" AnalyzisChunkSize=\"3000\"/></tmx>");
    const auto s = readAnalysisSettings ("output_options", 48000.0);
    EXPECT_EQ (s.smoothingParameter, 200);
    EXPECT_EQ (s.smoothingParameterUpper, 200); // follows the lower one when absent
    EXPECT_EQ (s.smoothingDcHz, 2);
    EXPECT_EQ (s.lowerSmoothingHz, 100);
    EXPECT_EQ (s.upperSmoothingHz, 15000);
    EXPECT_EQ (s.smoothing5Hz, 10000.0);
    EXPECT_EQ (s.chunkSize, 16384);
}

TEST (toneMatchingSettings, aSectionWithoutValuesHasItsOwnDefaults)
{
    settingsScope data;
    data.settings ("<tmx><input_options AnalyzisChunkSize=\"8192\"/></tmx>");
    // The 8192 from the file is doubled for 192 kHz, which gives 16384. The smoothing default
    // depends on the section: 20 for this one, 40 for output_options below.
    const auto s = readAnalysisSettings ("input_options", 192000.0);
    EXPECT_EQ (s.smoothingParameter, 20);
    EXPECT_EQ (s.chunkSize, 16384);
    // Another unit has no section: the built-in defaults.
    EXPECT_EQ (readAnalysisSettings ("output_options", 48000.0).smoothingParameter, 40);
}

class unreadableSettings : public ::testing::TestWithParam<const char*>
{
};

// The texts are an empty file, one cut off inside a tag, one with the wrong root element and one
// that is no XML. Two of them carry a SmoothingParameter of 9, so a reader that accepted part of a
// bad file would return 9 instead of 40.
TEST_P (unreadableSettings, giveTheBuiltInDefaults)
{
    settingsScope data;
    data.settings (GetParam());
    const auto s = readAnalysisSettings ("output_options", 48000.0);
    EXPECT_EQ (s.smoothingParameter, 40);
    EXPECT_EQ (s.chunkSize, 16384);
    const auto r = readResponseSettings ("output_options");
    EXPECT_TRUE (r.perceptualNormalization);
    EXPECT_FALSE (r.extremePowerDamping);
}

// The test names come from the first 20 characters, so a new text must differ from the others
// within them.
INSTANTIATE_TEST_SUITE_P (files, unreadableSettings,
                          ::testing::Values ("", "<tmx><output_options SmoothingParameter=\"9\"", "<other><output_options "
                                             "SmoothingParameter=\"9\"/></other>", "not xml at all"),
                          [] (const auto& info) { return test::readableName (juce::String (info.param).substring (0, 20)); });

//======================================================================================================================
// An analysed profile whose spectrum is value(bin).
std::unique_ptr<frequencyprofile> analysedProfile (double rate, int chunkSize, const std::function<double (int)>& value)
{
    // Fills the fields directly instead of analysing audio, so each bin is known exactly. The
    // spectrum holds chunkSize / 2 bins, and bin i stands for i * rate / chunkSize Hz; a chunkSize
    // of 0 leaves it empty.
    auto p = std::make_unique<frequencyprofile> ("output_options", rate);
    p->chunkSize = chunkSize;
    p->spectrum.resize ((size_t) chunkSize / 2);
    for (int i = 0; i < chunkSize / 2; ++i)
        p->spectrum[(size_t) i] = value (i);
    p->analysed = true;
    return p;
}

// With the size unchanged, half the rate makes a bin half as wide, 23.4 Hz instead of 46.9, so new
// bin i lies at old position i / 2. Bin 7 falls between old bins 3 and 4 and reads 4.5.
TEST (resampledProfile, halfTheRateReadsEveryBinAtHalfItsIndex)
{
    const auto p = analysedProfile (48000.0, 1024, [] (int i) { return 1.0 + i; });
    const auto q = p->resampledTo (24000.0, 1024);
    ASSERT_EQ (q->spectrum.size(), 512u);
    EXPECT_EQ (q->chunkSize, 1024);
    EXPECT_EQ (q->sampleRate, 24000.0);
    EXPECT_TRUE (q->analysed);
    // Away from the lowest bins, where the interpolation repeats bin 0 for the missing neighbours.
    for (int i = 6; i < 500; ++i)
        ASSERT_NEAR (q->spectrum[(size_t) i], 1.0 + 0.5 * i, 1e-6) << "bin " << i;
}

// New bin i lies at old bin 2i, so the 512 old bins reach up to new bin 255. Everything from 256
// on lies above the 12 kHz that the source could hold and has to be filled.
TEST (resampledProfile, twiceTheRatePadsTheTopWithTheMeanOfTheHighestTenthKnown)
{
    const auto p = analysedProfile (24000.0, 1024, [] (int i) { return 1.0 + i; });
    const auto q = p->resampledTo (48000.0, 1024);
    ASSERT_EQ (q->spectrum.size(), 512u);
    for (int i = 3; i < 250; ++i)
        ASSERT_NEAR (q->spectrum[(size_t) i], 1.0 + 2.0 * i, 1e-6) << "bin " << i;
    double top = 0.0;
    // A tenth of the 256 known bins, rounded up, is 26: bins 230 to 255. The mean is taken from
    // the result itself, so interpolation effects near the upper edge do not disturb the
    // comparison.
    for (int i = 230; i < 256; ++i)
        top += q->spectrum[(size_t) i];
    top /= 26;
    for (int i = 256; i < 512; ++i)
        ASSERT_DOUBLE_EQ (q->spectrum[(size_t) i], top) << "bin " << i;
}

TEST (resampledProfile, aSmallerSizeAtTheSameRateKeepsTheLowBins)
{
    const auto p = analysedProfile (48000.0, 2048, [] (int i) { return 0.5 * i; });
    const auto q = p->resampledTo (48000.0, 512);
    ASSERT_EQ (q->spectrum.size(), 256u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (q->spectrum[(size_t) i], 0.5 * i);
}

// With no bins to read from, the result still has the requested size, 256 / 2 = 128 bins, and the
// neutral value 1.
TEST (resampledProfile, anEmptyProfileGivesAFlatOne)
{
    const auto p = analysedProfile (48000.0, 0, [] (int) { return 0.0; });
    const auto q = p->resampledTo (44100.0, 256);
    ASSERT_EQ (q->spectrum.size(), 128u);
    for (const double v : q->spectrum)
        EXPECT_EQ (v, 1.0);
}

//======================================================================================================================
void writeWav (const juce::File& file, int channels, double rate, int frames)
{
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destructor, at the end of this function,
    // completes the file, so callers can load it as soon as the helper returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> b (channels, frames);
    // Each channel is a 440 Hz sine of amplitude 0.5, shifted by one radian per channel, so that
    // tests can tell the channels apart and predict their mix.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate + c));
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (b, 0, frames));
}

TEST (audioFileLoading, stereoAt48kBecomesMonoAt44kOfTheScaledLength)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("stereo.wav");
    writeWav (file, 2, 48000.0, 48000);
    std::vector<float> left, right;
    const int n = loadAudioFile (file.getFullPathName(), left, right, 44100.0, true, 0, false, true, true);
    // 44100 / 48000 = 0.91875, so one second stays one second: 44100 samples.
    EXPECT_EQ (n, (int) (48000 * 0.91875));
    EXPECT_EQ (left.size(), (size_t) n);
    EXPECT_TRUE (right.empty());
    // The two channels' sines (one radian apart) mix to cos(0.5) of one of them.
    float peak = 0.0f;
    // The middle half leaves out both ends, where the resampler has no full set of neighbouring
    // samples. The expected peak is 0.5 * 0.878, about 0.439; one channel alone would reach 0.5.
    for (int i = n / 4; i < 3 * n / 4; ++i)
        peak = std::max (peak, std::abs (left[(size_t) i]));
    EXPECT_NEAR (peak, 0.5f * std::cos (0.5f), 0.01f);
}

TEST (audioFileLoading, keepsBothChannelsWithoutTheMonoMixAndHonoursTheLengthLimit)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("stereo.wav");
    writeWav (file, 2, 44100.0, 44100);
    std::vector<float> left, right;
    // The limit is in milliseconds: 250 ms at 44100 Hz is 11025 of the 44100 frames. The rates
    // match, so no resampling changes the count.
    const int n = loadAudioFile (file.getFullPathName(), left, right, 44100.0, false, 250, false, true, false);
    EXPECT_EQ (n, 11025);
    EXPECT_EQ (left.size(), 11025u);
    EXPECT_EQ (right.size(), 11025u);
    // Sample 100 is about -0.007 on the left and 0.417 on the right, so a copied channel would
    // show.
    EXPECT_NE (left[100], right[100]);
}

TEST (audioFileLoading, aMissingFileIsSilentUnlessAskedToReport)
{
    recordingNotifier notes;
    // Declared after notes, so it is destroyed first and the notifier is still alive when it is
    // uninstalled.
    scopedNotifier installed (notes);
    std::vector<float> left, right;
    // The two calls differ in the eighth argument alone, which turns the report on. Both return 0.
    EXPECT_EQ (loadAudioFile ("/nonexistent/none.wav", left, right, 44100.0, true, 0, true, false, true), 0);
    EXPECT_TRUE (notes.texts().isEmpty());
    EXPECT_EQ (loadAudioFile ("/nonexistent/none.wav", left, right, 44100.0, true, 0, true, true, true), 0);
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].startsWith ("Could not load file /nonexistent/none.wav"));
}

TEST (audioFileLoading, aFileThatIsNoAudioIsReported)
{
    test::temporaryFolder folder;
    recordingNotifier notes;
    scopedNotifier installed (notes);
    // The name ends in .wav, so the rejection has to come from the content. The message differs
    // from the one for a missing file.
    ASSERT_TRUE (folder.file ("noise.wav").replaceWithText ("this is not a wave file"));
    std::vector<float> left, right;
    EXPECT_EQ (loadAudioFile (folder.file ("noise.wav").getFullPathName(), left, right, 44100.0, true, 0, true, true, true), 0);
    EXPECT_TRUE (left.empty());
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].startsWith ("Unknown file format"));
}

class archiveEntryPath : public ::testing::TestWithParam<const char*>
{
};

// An entry of a packed archive is addressed as the archive's path (with or without ".sa"), a separator and the name.
TEST_P (archiveEntryPath, loadsTheEntry)
{
    test::temporaryFolder folder;
    const auto content = folder.file ("content");
    ASSERT_TRUE (content.createDirectory());
    writeWav (content.getChildFile ("clip.wav"), 1, 44100.0, 4410);
    // The folder holds clips.sa and content but no directory named clips, so the path without the
    // extension can succeed through the archive alone.
    ASSERT_TRUE (packFolder (content, folder.file ("clips.sa")).wasOk());
    std::vector<float> left, right;
    const auto path = folder.path().getFullPathName() + "/" + GetParam();
    EXPECT_EQ (loadAudioFile (path, left, right, 44100.0, true, 0, false, true, false), 4410);
    // Sample 100 lies close to a zero crossing, where the sine changes by about 0.03 per sample.
    // An offset of a single sample would therefore exceed the tolerance.
    EXPECT_NEAR (left[100], 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * 100 / 44100.0), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (paths, archiveEntryPath, ::testing::Values ("clips.sa/clip.wav", "clips/clip.wav"),
                          [] (const auto& info) { return test::readableName (info.param); });
} // namespace
} // namespace tubeforge::tonematch
