// The built LV2 plug-in, hosted through JUCE's LV2PluginFormat: it is found by its URI, shows the 26 automation
// parameters and processes audio exactly as the VST3 build of the same engine does; its metadata has no empty entries.
// Fails when the plug-ins have not been built (a full build builds them).

#include "tests/engine/builtplugin.h"
#include "tests/engine/enginefixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace tubeforge::test
{
namespace
{
// Four blocks of a 0.2 constant through a plug-in; the last block's left channel.
std::vector<float> render (juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.2f);
        plugin.processBlock (buffer, midi);
    }
    plugin.releaseResources();
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + 512 };
}

TEST (builtPlugin, hostsAsLv2LikeTheVst3)
{
    const auto lv2Bundle = builtLv2();
    const auto lv2Folder = lv2Bundle.getParentDirectory();
    const auto vst3 = builtVst3();
    ASSERT_TRUE (lv2Bundle.isDirectory()) << "the LV2 is not built at " << lv2Bundle.getFullPathName();
    ASSERT_TRUE (vst3.exists()) << "the VST3 is not built at " << vst3.getFullPathName();
    // Both builds load into this one process (each runs its own copies of the simulator library). The fresh instances
    // compared here find no default preset anywhere, so they run the same empty rig.
    temporaryFolder empty;
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    const scopedEnvironment factory ("TUBEFORGE_FACTORY_DATA_DIR", empty.path().getFullPathName());

    juce::LV2PluginFormat lv2;
    const auto uris = lv2.searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true, false);
    const juce::String uri = "https://korvane-electronics.com/plugins/tubeforge4";
    ASSERT_TRUE (uris.contains (uri)) << uris.joinIntoString (", ");

    juce::String error;
    auto plugin = instantiate (lv2, uri, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getName(), "Tubeforge 4");
    auto params = plugin->getParameters();
    ASSERT_GE (params.size(), 26);
    juce::StringArray names;
    for (auto* p : params)
        names.add (p->getName (100));
    // The names the bundle gives them, true of every rig: their own automation names, not the default preset's
    // controls ("Gain" of its amplifier).
    EXPECT_TRUE (names.contains ("Amp gain")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Misc 5")) << names.joinIntoString (", ");
    EXPECT_FALSE (names.contains ("Gain")) << names.joinIntoString (", ");
    const auto fromLv2 = render (*plugin);
    plugin.reset();

    juce::VST3PluginFormat vst3Format;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3Format.findAllTypesForFile (found, vst3.getFullPathName());
    ASSERT_FALSE (found.isEmpty());
    auto reference = vst3Format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (reference, nullptr) << error;
    const auto fromVst3 = render (*reference);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (fromLv2[(size_t) i]));
        ASSERT_EQ (fromLv2[(size_t) i], fromVst3[(size_t) i]) << i;
    }
    EXPECT_GT (std::abs (fromLv2.back()), 0.01f);
}

// The bundle's metadata names the maker's web site and e-mail and the factory presets: no empty address (which a
// host resolves to the metadata file itself) and no empty label.
TEST (builtPlugin, lv2MetadataHasNoEmptyEntries)
{
    const auto bundle = builtLv2();
    ASSERT_TRUE (bundle.isDirectory()) << "the LV2 is not built at " << bundle.getFullPathName();
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto dsp = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.isNotEmpty() && dsp.isNotEmpty());
    for (const auto* text : { &manifest, &dsp })
    {
        EXPECT_FALSE (text->contains ("<>")) << *text;
        EXPECT_FALSE (text->contains ("\"\"")) << *text;
    }
    EXPECT_TRUE (dsp.contains ("foaf:homepage <https://korvane-electronics.com>")) << dsp;
    EXPECT_TRUE (dsp.contains ("foaf:mbox <mailto:support@korvane-electronics.com>")) << dsp;
    EXPECT_TRUE (manifest.contains ("rdfs:label \"8808 Crunch\"")) << manifest;
    int presets = 0;
    for (const auto& line : juce::StringArray::fromLines (manifest))
        presets += line.trim() == "a pset:Preset ;" ? 1 : 0;
    EXPECT_EQ (presets, 36) << manifest;
}
} // namespace
} // namespace tubeforge::test
