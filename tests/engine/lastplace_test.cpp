// A factory amplifier's sound does not hang on the last place of its input: plucked notes rendered by
// `tubeforge-cli render` through the preset, and again with a few samples of the first note each moved to the next
// float, come out within -100 dB of each other. A change that small is below anything the amplifier resolves; a
// render that moves further carries rounding of its own that any change ahead of it draws afresh (as the power
// stages' speaker filters did in float, 60 to 75 dB below the signal), and then so does every analysis result
// changed in its seventh digit. Fails when the tool has not been built.

#include "tests/engine/clitool.h"
#include "tests/engine/hostsound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;

std::vector<float> renderPreset (const juce::String& preset, const std::vector<float>& input)
{
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    const auto out = tmp.file ("out.wav");
    writeWav (in, input);
    int code = 0;
    const auto report = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--preset",
                                   preset, in.getFullPathName(), out.getFullPathName() },
                                 code);
    EXPECT_EQ (code, 0) << report;
    return readWav (out);
}

class lastPlaceOfTheInput : public ::testing::TestWithParam<const char*>
{
};

TEST_P (lastPlaceOfTheInput, movesTheSoundByNoMoreThanTheInputMoves)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto input = notesAfterSilence();
    // Every thousandth sample of the first note, each to its neighbouring float.
    auto moved = input;
    for (size_t i = (size_t) onset + 200; i < (size_t) onset + 12000; i += 1000)
    {
        ASSERT_NE (moved[i], 0.0f);
        moved[i] = std::nextafter (moved[i], 1.0f);
    }
    const auto reference = renderPreset (GetParam(), input);
    const auto output = renderPreset (GetParam(), moved);
    ASSERT_EQ (reference.size(), input.size());
    ASSERT_EQ (output.size(), input.size());
    EXPECT_LT (differenceDb (output, reference), -100.0);
}

// One preset of each amplifier whose power stage ran its speaker filters in float and moved by -60 to -75 dB.
INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, lastPlaceOfTheInput,
                          ::testing::Values ("8808 Crunch", "TC30 Clean", "U80 Crunch", "Parlour 40 Clean",
                                             "Ironhill II Crunch", "M36 Lead"),
                          [] (const ::testing::TestParamInfo<const char*>& info) {
                              juce::String name (info.param);
                              return name.removeCharacters (" ").toStdString();
                          });
} // namespace
} // namespace tubeforge::test
