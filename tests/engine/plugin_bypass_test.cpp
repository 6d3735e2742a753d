// The plug-in's own bypass (the VST3's bypass parameter, the LV2's "enabled" port) while a tone plays through the
// factory default preset, in the built plug-ins hosted through JUCE: switching it on and off glides between the rig
// and the dry tone, so no sample-to-sample step at either switch is larger than the tone's own (the largest step of
// the dry tone or of the rig's steady output); while it is on, the dry tone passes unchanged.
// Fails when the plug-ins have not been built.

#include "tests/engine/builtplugin.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/signalsteps.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
struct bypassCase
{
    const char* name;
    bool lv2;
};

class builtPluginBypass : public ::testing::TestWithParam<bypassCase>
{
};

TEST_P (builtPluginBypass, switchesWithoutAStepAndPassesTheDryToneWhileOn)
{
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", dataFolderLocation::factory().getFullPathName());
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::LV2PluginFormat lv2;
    if (GetParam().lv2)
    {
        lv2.searchPathsForPlugins (juce::FileSearchPath (builtLv2().getParentDirectory().getFullPathName()), true,
                                   false);
        plugin = instantiate (lv2, "https://korvane-electronics.com/plugins/tubeforge4", error);
    }
    else
        plugin = loadBuiltPlugin (error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the plug-in shows the host no bypass";

    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = 90, on = 40, off = 65;
    plugin->setPlayConfigDetails (2, 2, rate, block);
    plugin->prepareToPlay (rate, block);
    std::vector<float> dry, played;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == on)
            bypass->setValue (1.0f);
        if (b == off)
            bypass->setValue (0.0f);
        for (int i = 0; i < block; ++i)
        {
            const auto t = (double) (b * block + i) / rate;
            const auto x = (float) (0.3 * std::sin (2.0 * 3.14159265358979323846 * 220.0 * t));
            dry.push_back (x);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        plugin->processBlock (buffer, midi);
        played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    plugin->releaseResources();

    const float toneStep = std::max ({ largestStep (dry, 0, (int) dry.size()),
                                       largestStep (played, (on - 10) * block, on * block),
                                       largestStep (played, (blocks - 10) * block, blocks * block) });
    const float atOn = largestStep (played, on * block - block, (on + 4) * block);
    const float atOff = largestStep (played, off * block - block, (off + 4) * block);
    std::cout << GetParam().name << ": the tone's own largest step " << toneStep << ", at the switch on " << atOn
              << ", off " << atOff << "\n";
    EXPECT_GT (largestStep (played, (on - 10) * block, on * block), 0.0f) << "the rig plays nothing";
    EXPECT_LE (atOn, toneStep * 1.01f);
    EXPECT_LE (atOff, toneStep * 1.01f);
    // While bypassed (once the glide is over) the dry tone passes as it came.
    for (int i = (on + 5) * block; i < off * block; ++i)
        ASSERT_EQ (played[(size_t) i], dry[(size_t) i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (builtPlugin, builtPluginBypass,
                          ::testing::Values (bypassCase { "vst3", false }, bypassCase { "lv2", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
