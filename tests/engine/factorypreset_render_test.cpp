// Every factory preset plays the example DI as it did when its reference render was stored: the first quarter of a
// second of the DI through the preset's rig, as `tubeforge-cli render --state` plays it, within -100 dB (the
// difference's energy against the reference's) of tests/engine/fixtures/presetrenders/BANK_ID.wav. A change to the
// analyses or the filters' design that moves what a preset sounds like shows here; where such a change is meant
// (a class brought closer to its circuit), the references are stored again with TUBEFORGE_STORE_PRESET_RENDERS=1
// set for one run. Fails when the tool has not been built.
#include "tests/engine/moduleplay.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace tubeforge
{
namespace
{
using namespace test;
using namespace test::play;

constexpr size_t excerpt = 12000;  // a quarter of a second at 48 kHz

juce::File referenceOf (const presetCase& c)
{
    return sourceTree().getChildFile ("tests/engine/fixtures/presetrenders").getChildFile (c.bank + "_" + c.id + ".wav");
}

void store (const juce::File& file, const std::vector<float>& samples)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    const float* channels[] = { samples.data() };
    ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) samples.size()));
}

// The energy of the difference against the reference's, in dB.
double differenceDb (const std::vector<float>& played, const std::vector<float>& reference)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < std::min (played.size(), reference.size()); ++i)
    {
        error += std::pow ((double) played[i] - reference[i], 2.0);
        signal += (double) reference[i] * reference[i];
    }
    if (error == 0.0)
        return -400.0;
    return signal > 0.0 ? 10.0 * std::log10 (error / signal) : 400.0;
}

class FactoryPresetRender : public ::testing::TestWithParam<presetCase>
{
};

TEST_P (FactoryPresetRender, playsTheDiAsItsStoredReference)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto state = presetState (GetParam());
    ASSERT_FALSE (state.isEmpty()) << GetParam() << " is not in the packed banks";
    const auto& di = exampleDi();
    ASSERT_GE (di.size(), excerpt);
    const std::vector<float> signal (di.begin(), di.begin() + (std::ptrdiff_t) excerpt);
    const auto played = renderState (state, signal);
    ASSERT_EQ (played.size(), signal.size());
    ASSERT_GT (rms (played), 1e-4) << GetParam() << " plays nothing";

    const auto file = referenceOf (GetParam());
    if (std::getenv ("TUBEFORGE_STORE_PRESET_RENDERS") != nullptr)
        store (file, played);
    const auto reference = readWav (file);
    ASSERT_EQ (reference.size(), played.size()) << "no reference render of " << GetParam() << " at " << file.getFullPathName();
    EXPECT_LT (differenceDb (played, reference), -100.0) << GetParam() << " plays differently from its reference";
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryPresetRender, ::testing::ValuesIn (everyFactoryPreset()),
                          [] (const ::testing::TestParamInfo<presetCase>& info) {
                              return info.param.bank + "_" + info.param.id;
                          });
} // namespace
} // namespace tubeforge
