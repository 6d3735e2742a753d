// The profiler's template audio in the factory data: every template the profiler's code names is a real Ogg Opus
// file there and loads, and the templates have the character their users rely on.

#include "platform/datafolder.h"
#include "tests/support/testsupport.h"
#include "tonematch/profiler/clipbuffer.h"
#include "tonematch/profiler/profilerfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

namespace tubeforge::tonematch
{
namespace
{
constexpr double rate = 48000.0;

// Every ".opus" name the profiler's code hands to profilerTemplate (also through a conditional), from its sources.
std::set<std::string> namedTemplates()
{
    std::set<std::string> names;
    const std::regex literal ("\"([^\"]+\\.opus)\"");
    for (const auto& entry : juce::RangedDirectoryIterator (test::sourceTree().getChildFile ("tonematch"), true, "*.cpp"))
    {
        juce::StringArray lines;
        lines.addLines (entry.getFile().loadFileAsString());
        for (int i = 0; i < lines.size(); ++i)
        {
            // A call may continue on the next line.
            const auto text = (lines[i] + " " + lines[std::min (i + 1, lines.size() - 1)]).toStdString();
            if (lines[i].contains ("profilerTemplate ("))
                for (std::sregex_iterator m (text.begin(), text.end(), literal), end; m != end; ++m)
                    names.insert ((*m)[1].str());
        }
    }
    return names;
}

juce::File factoryTemplate (const std::string& name)
{
    return dataFolderLocation::factory().getChildFile ("profiles/tmx2_templates").getChildFile (juce::String (name));
}

double rmsDb (const clip& x, size_t start, size_t count)
{
    double sum = 0.0;
    for (size_t i = start; i < start + count; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) count + 1e-30);
}
} // namespace

TEST (profilerTemplates, theCodeNamesEveryTemplateItsUsersNeed)
{
    const auto names = namedTemplates();
    for (const char* expected : { "test.opus", "generic_cab.opus", "lp_both_pu_short.opus", "dist_demo.opus",
                                  "say_original_recording.opus", "say_source_amp.opus", "say_modeled_amp.opus" })
        EXPECT_EQ (names.count (expected), 1u) << expected;
}

class factoryTemplateFile : public ::testing::TestWithParam<std::string>
{
};

TEST_P (factoryTemplateFile, isAnOggOpusFileThatLoads)
{
    const auto file = factoryTemplate (GetParam());
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 64u);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "OggS");
    EXPECT_TRUE (juce::String (static_cast<const char*> (bytes.getData()) + 28, 8) == "OpusHead");
    const auto samples = loadTemplate (file, rate, true);
    ASSERT_GT (samples.size(), (size_t) (0.1 * rate));
    float peak = 0.0f;
    for (float v : samples)
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, std::abs (v));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_LE (peak, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (named, factoryTemplateFile, ::testing::ValuesIn ([] {
                              const auto names = namedTemplates();
                              return std::vector<std::string> (names.begin(), names.end());
                          }()),
                          [] (const auto& info) { return test::readableName (info.param); });

// The test signal spans soft and hard playing: its loudest and softest audible 100 ms differ by more than 15 dB.
TEST (profilerTemplates, theTestSignalSpansSoftAndHardPlaying)
{
    const auto x = loadTemplate (factoryTemplate ("test.opus"), rate, true);
    ASSERT_GT (x.size(), (size_t) (10 * rate));
    const auto window = (size_t) (0.1 * rate);
    double loudest = -300.0, softest = 300.0;
    for (size_t start = 0; start + window <= x.size(); start += window)
    {
        const double level = rmsDb (x, start, window);
        loudest = std::max (loudest, level);
        if (level > -60.0)
            softest = std::min (softest, level);
    }
    EXPECT_GT (loudest - softest, 15.0);
}

// The generic cabinet is a short response with its energy at the front, not a plain impulse.
TEST (profilerTemplates, theGenericCabinetIsAShortFrontLoadedResponse)
{
    const auto h = loadTemplate (factoryTemplate ("generic_cab.opus"), rate, true);
    ASSERT_GT (h.size(), (size_t) (0.05 * rate));
    double total = 0.0, front = 0.0, largest = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double e = (double) h[i] * h[i];
        total += e;
        if (i < (size_t) (0.02 * rate))
            front += e;
        largest = std::max (largest, e);
    }
    EXPECT_GT (front / total, 0.9);
    EXPECT_LT (largest / total, 0.5);
}

// The distortion demo has silence around it, which the test-tone file trims to 200 ms either side.
TEST (profilerTemplates, theDistortionDemoIsTrimmedToItsPlaying)
{
    auto x = loadTemplate (factoryTemplate ("dist_demo.opus"), rate, true);
    const auto before = x.size();
    peakNormalise (x);
    trimToThreshold (x, clipTrimThreshold, 9600, 9600);
    EXPECT_LT (x.size(), before);
    EXPECT_GT (x.size(), (size_t) (4 * rate));
}
} // namespace tubeforge::tonematch
