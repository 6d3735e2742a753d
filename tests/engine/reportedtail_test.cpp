// The tail the plug-in reports to its host (how long it keeps sounding once the input stops; hosts render that long
// past the end of a region and stop the plug-in after it) covers each factory rig's real decay: a second and a half
// of the example DI, then silence, rendered offline by `tubeforge-cli render` through the preset; from the last
// sample of the DI to the last output sample above -90 dBFS on either channel takes no longer than the tail an
// instance reports once it holds the preset. Fails when the tool has not been built.
#include "hosts/plugin/processor.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/moduleplay.h"

#include <cmath>
#include <iostream>

namespace tubeforge
{
namespace
{
using namespace test;
using namespace test::play;

constexpr double silenceSeconds = 12.0;
const double floorLevel = std::pow (10.0, -90.0 / 20.0);

class reportedTail : public ::testing::TestWithParam<presetCase>
{
};

TEST_P (reportedTail, coversTheTimeTheRigSoundsAfterTheInputStops)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto state = presetState (GetParam());
    ASSERT_FALSE (state.isEmpty()) << GetParam() << " is not in the packed banks";
    const auto& di = exampleDi();
    const size_t played = (size_t) (1.5 * rate);
    ASSERT_GE (di.size(), played);
    std::vector<float> input (di.begin(), di.begin() + (std::ptrdiff_t) played);
    size_t inputEnd = input.size();
    while (inputEnd > 0 && input[inputEnd - 1] == 0.0f)
        --inputEnd;
    input.resize (played + (size_t) (silenceSeconds * rate), 0.0f);

    temporaryFolder tmp;
    const auto stateFile = tmp.file ("preset.dat"), in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (in.createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* channels[] = { input.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) input.size()));
    }
    int code = -1;
    const auto report = runTool ({ "render", "--data", dataFolderLocation::factory().getFullPathName(), "--state",
                                   stateFile.getFullPathName(), in.getFullPathName(), out.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    const auto output = readStereo (out);
    ASSERT_EQ (output[0].size(), input.size());
    size_t last = inputEnd;
    for (const auto& channel : output)
        for (size_t i = inputEnd; i < channel.size(); ++i)
            if (std::abs (channel[i]) > floorLevel)
                last = std::max (last, i + 1);
    const double sounds = (double) (last - inputEnd) / rate;
    ASSERT_LT (sounds, silenceSeconds - 1.0) << GetParam() << " still sounds at the end of the render: is it silent?";

    useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setStateInformation (state.getData(), (int) state.getSize());
    processor->prepareToPlay (rate, 512);
    const double reported = processor->getTailLengthSeconds();
    processor->releaseResources();
    std::cout << GetParam() << ": sounds " << sounds << " s after the input stops, reports a tail of " << reported
              << " s\n";
    EXPECT_GE (reported, sounds) << GetParam();
}

INSTANTIATE_TEST_SUITE_P (Content, reportedTail, ::testing::ValuesIn (everyFactoryPreset()),
                          [] (const ::testing::TestParamInfo<presetCase>& info) {
                              return info.param.bank + "_" + info.param.id;
                          });
} // namespace
} // namespace tubeforge
