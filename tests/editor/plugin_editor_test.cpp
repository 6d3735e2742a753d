// The built VST3 plug-in opens its editor through JUCE's own hosting, on a window of the virtual X server, and
// closes it and the instance cleanly. Fails when the plug-in has not been built (a full build builds it).

#include "tests/editor/editorfixture.h"

#include "gui/controls/automationnames.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace tubeforge::test
{
namespace
{
TEST (builtPlugin, opensItsRackEditorInAHostAndClosesItCleanly)
{
    const auto vst3 = builtVst3();
    ASSERT_TRUE (vst3.exists()) << vst3.getFullPathName() << " is missing: build the plug-in";
    // The plug-in finds its data folder (modules, GUI, default preset) through the environment.
    ::setenv ("TUBEFORGE_DATA_DIR", editorDataFolder().getFullPathName().toRawUTF8(), 1);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, vst3.getFullPathName());
    ASSERT_FALSE (found.isEmpty());
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GE (editor->getHeight(), 690);
        testWindow window (editor->getWidth(), editor->getHeight());
        window.content().addAndMakeVisible (*editor);
        pump (300);
        // The rack editor's size (the generic editor of the parameters would be another): 758 across at zoom 1.
        EXPECT_EQ (editor->getWidth(), 758);
        snapshot (window.content(), "plugin_editor_hosted");
        window.content().removeChildComponent (editor.get());
    }
    instance->releaseResources();
    instance.reset();
    pump (50);
}
TEST (pluginEditor, installsThePluginsHostParametersAsTheControlsAutomationNames)
{
    installAutomationNames ({});
    ASSERT_EQ (automationTypeCount(), 0);
    editorWorld w;
    ASSERT_GT (getNumAutomationTypes(), 0);
    EXPECT_EQ (automationTypeCount(), getNumAutomationTypes());
    EXPECT_EQ (automationTypeName (0), "Amp gain");
    EXPECT_EQ (automationTypeName (automationTypeCount()), "Un-named automation type");
    // The host lists a parameter the rig leaves unbound by the menu's name, and one the rig binds by the control
    // it drives (the default preset's amplifier gain).
    EXPECT_EQ (w.processor->getParameters()[25]->getName (64), automationTypeName (25));
    EXPECT_EQ (w.processor->getParameters()[0]->getName (64), "Gain");
}
} // namespace
} // namespace tubeforge::test
