// What a host lists for the plug-in's parameters follows the rig: a fresh instance names the parameters its default
// preset binds after the controls they drive, and gives each the control's value in the preset as its default (so a
// host's "reset to default" leaves the preset as it is); a preset with a pedal makes its on switch a two-position
// toggle; and the host is told when a preset changes them.
#include "hosts/plugin/processor.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/moduleplay.h"

#include <iostream>

namespace tubeforge
{
namespace
{
using namespace test;
using namespace test::play;

struct parameterInfoChanges : juce::AudioProcessorListener
{
    int told = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++told;
    }
};

// Runs the message loop until the host was told (at most a minute: a busy machine's message loop is slow, one that
// never tells the host never ends).
bool waitUntilTold (const parameterInfoChanges& changes, int atLeast)
{
    for (int i = 0; i < 600 && changes.told < atLeast; ++i)
        pumpMessages (100);
    return changes.told >= atLeast;
}

void expectDefaultsAreTheRigsValues (jAudioProcessor& processor, const char* rig)
{
    for (auto* p : processor.getParameters())
        if (processor.describeHostParameter (p->getParameterIndex()).bound)
            EXPECT_FLOAT_EQ (p->getDefaultValue(), p->getValue())
                << rig << ": \"" << p->getName (100) << "\" (parameter " << p->getParameterIndex() << ")";
}

TEST (hostParameters, followTheRigsControlsAndTellTheHostWhenAPresetChangesThem)
{
    useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->startWithDefaultPreset();
    const auto params = processor->getParameters();
    ASSERT_GE (params.size(), 26);

    // The factory default preset, the 8808 at its defaults (its bass knob at 5 of 10), before the instance plays.
    EXPECT_EQ (params[0]->getName (100), "Gain");
    EXPECT_EQ (params[1]->getName (100), "Bass");
    EXPECT_EQ (params[2]->getName (100), "Middle");
    EXPECT_NEAR (params[1]->getDefaultValue(), 0.5f, 1e-4f);
    EXPECT_EQ (params[16]->getName (100), "Switch 1") << "a parameter the rig leaves unbound keeps its name";
    EXPECT_FALSE (params[16]->isDiscrete());
    expectDefaultsAreTheRigsValues (*processor, "the default preset");

    parameterInfoChanges changes;
    processor->addListener (&changes);
    processor->prepareToPlay (48000.0, 512);
    const auto rig = presetState ({ "factory_rigs", "boosted_lead_echo" });
    ASSERT_FALSE (rig.isEmpty());
    const int before = changes.told;
    processor->setStateInformation (rig.getData(), (int) rig.getSize());
    EXPECT_TRUE (waitUntilTold (changes, before + 1)) << "the host was not told that the parameters changed";
    processor->removeListener (&changes);

    for (auto* p : params)
        std::cout << "parameter " << p->getParameterIndex() << ": " << p->getName (100) << ", default "
                  << p->getDefaultValue() << ", steps " << (p->isDiscrete() ? p->getNumSteps() : 0) << "\n";
    // The overdrive pedal in front: its footswitch (no label on the panel) is a toggle the host steps between off
    // and on, named after the pedal; the pedal's knobs by their labels.
    EXPECT_EQ (params[16]->getName (100), "Tallow Overdrive On");
    EXPECT_EQ (params[5]->getName (100), "Drive");
    EXPECT_FLOAT_EQ (params[16]->getDefaultValue(), 1.0f) << "the pedal is on in the preset";
    EXPECT_TRUE (params[16]->isDiscrete());
    EXPECT_TRUE (params[16]->isBoolean());
    EXPECT_EQ (params[16]->getNumSteps(), 2);
    EXPECT_NEAR (params[0]->getDefaultValue(), params[0]->getValue(), 1e-6f);
    EXPECT_GT (std::abs (params[0]->getDefaultValue() - 0.5f), 0.05f) << "the gain's default is not the new rig's";
    expectDefaultsAreTheRigsValues (*processor, "Boosted Lead with Echo");
    processor->releaseResources();
}
} // namespace
} // namespace tubeforge
