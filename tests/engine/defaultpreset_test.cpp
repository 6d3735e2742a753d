// The default preset of a fresh plug-in instance, without hosting: until the instance is prepared, its state is the
// data folder's default preset; a state the host restores first replaces it; the offline renderer's processor (not
// made by the plug-in's entry) starts empty.

#include "tests/engine/enginefixture.h"

#include <map>

namespace tubeforge::test
{
namespace
{
juce::MemoryBlock stateOf (jAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

TEST (freshProcessor, reportsTheDefaultPresetAsItsStateUntilTheHostRestoresOne)
{
    testDataFolder(); // no default preset of its own: the factory one is the fallback
    juce::MemoryBlock expected;
    ASSERT_TRUE (dataFolderLocation::defaultPreset().loadFileAsData (expected))
        << dataFolderLocation::defaultPreset().getFullPathName();
    ASSERT_GT (expected.getSize(), 0u);

    std::unique_ptr<jAudioProcessor> fresh (createPluginFilter());
    fresh->startWithDefaultPreset();
    EXPECT_EQ (stateOf (*fresh), expected);
    // Its program is the factory preset the default preset is ("8808 Crunch").
    EXPECT_EQ (fresh->getProgramName (fresh->getCurrentProgram()), "8808 Crunch");

    // The gain module's rig, restored by the host before the instance is prepared, is what it reports from then on.
    juce::MemoryBlock restored;
    {
        engineWorld w;
        w.insert (gainUuid, 0, 1);
        w.processor->getStateInformation (restored);
    }
    std::unique_ptr<jAudioProcessor> restoredFirst (createPluginFilter());
    restoredFirst->startWithDefaultPreset();
    restoredFirst->setStateInformation (restored.getData(), (int) restored.getSize());
    const auto reported = stateOf (*restoredFirst);
    EXPECT_NE (reported, expected);
    engineWorld again;
    ASSERT_TRUE (again.engine->setPresetToEngine (reported, false));
    ASSERT_NE (again.engine->getModuleAt (0, 1, 0), nullptr);
    EXPECT_EQ (again.engine->getModuleAt (0, 1, 0)->getModuleUuid(), juce::String (gainUuid));

    std::unique_ptr<jAudioProcessor> offline (createPluginFilter());
    EXPECT_NE (stateOf (*offline), expected);
}

// A host shows a parameter at the value it was last told: when the instance loads the default preset on its own, it
// tells the host every parameter's value, as a state the host restores does.
TEST (freshProcessor, tellsTheHostTheParameterValuesOfTheDefaultPresetItLoads)
{
    useDataFolder (pluginDataFolder()); // the factory default preset, whose amplifier's bass knob sits at 5
    std::unique_ptr<jAudioProcessor> fresh (createPluginFilter());
    fresh->startWithDefaultPreset();
    struct heardValues : juce::AudioProcessorParameter::Listener
    {
        std::map<int, float> values;
        void parameterValueChanged (int index, float value) override { values[index] = value; }
        void parameterGestureChanged (int, bool) override {}
    } heard;
    auto* bass = fresh->getParameters()[1];
    ASSERT_EQ (bass->getName (100), "Bass");
    bass->addListener (&heard);
    fresh->prepareToPlay (48000.0, 512);
    bass->removeListener (&heard);
    EXPECT_NEAR (bass->getValue(), 0.5f, 1e-4f);
    ASSERT_EQ (heard.values.count (1), 1u) << "the host was not told the bass knob's value";
    EXPECT_NEAR (heard.values[1], 0.5f, 1e-4f);
    fresh->releaseResources();
}
// The title shows the preset the program starts with from the first start on: the factory default is a preset of a
// factory bank, and is named as that preset.
TEST (freshProcessor, namesTheFactoryDefaultPresetItStartsWith)
{
    useDataFolder (pluginDataFolder());
    std::unique_ptr<jAudioProcessor> fresh (createPluginFilter());
    fresh->startWithDefaultPreset();
    fresh->prepareToPlay (48000.0, 512);
    const auto name = fresh->getEngine()->getCurrentPresetName();
    EXPECT_TRUE (name.startsWith ("8808 Crunch^")) << name;
    EXPECT_TRUE (name.contains ("Factory Amps")) << name;
    EXPECT_TRUE (fresh->getEngine()->isPresetKnown());
    fresh->releaseResources();
}

} // namespace
} // namespace tubeforge::test

#include "tests/support/boundedcost.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge::test
{
namespace
{
// A default preset that is a pipe or /dev/zero is refused at once, with a message; the instance starts empty.
TEST (freshProcessor, aDefaultPresetThatIsAPipeOrADeviceIsRefusedAtOnce)
{
    for (const bool pipe : { true, false })
    {
        temporaryFolder data;
        const auto preset = data.file ("default_preset.dat");
        if (pipe)
            ASSERT_EQ (mkfifo (preset.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_EQ (symlink ("/dev/zero", preset.getFullPathName().toRawUTF8()), 0);
        useDataFolder (data.path());
        recordingNotifier notes;
        scopedNotifier installed (notes);
        std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
        bool loaded = true;
        juce::MemoryBlock state;
        const auto spent = measureCost ([&] {
            loaded = processor->loadDefaultPreset();
            processor->startWithDefaultPreset();
            processor->getStateInformation (state);
        });
        EXPECT_FALSE (loaded);
        EXPECT_LT (spent.seconds, spent.quickSeconds);
        EXPECT_LT (spent.peakGrowthMegabytes, 64);
        EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains (pipe ? "pipe" : "device"))
            << notes.texts().joinIntoString ("\n");
        processor.reset();
        testDataFolder();
    }
}
} // namespace
} // namespace tubeforge::test
