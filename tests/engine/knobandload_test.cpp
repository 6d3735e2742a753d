// One sound for a control's position, however it got there: every factory amplifier preset, each control of its
// amplifier's panel turned as a player turns it (a request to the parameter thread, its analyses run), plays the
// example DI as the same preset loaded with the control at that position, within -80 dB (the difference's energy
// against the signal's); and a control touched and put back where it reads plays as the preset before the touch.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/moduleplay.h"
#include "tests/engine/stormrig.h"

#include "engine/engine.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test::play;

constexpr int block = 64;
constexpr size_t excerpt = 12000;  // a quarter of a second at 48 kHz
constexpr double boundDb = -80.0;

// A control of a panel: its parameter and its range (a switch's positions are whole numbers).
struct panelKnob
{
    juce::String parameter;
    double low = 0.0, high = 1.0;
    bool isSwitch = false;

    // A position well away from `at`: the other end of a switch, the far side of a knob's travel.
    double awayFrom (double at) const
    {
        if (isSwitch)
            return at > low ? low : high;
        return at - low > 0.5 * (high - low) ? low + 0.2 * (high - low) : low + 0.8 * (high - low);
    }
};

// The knobs and switches of the module's panel (the power switch left out).
std::vector<panelKnob> panelKnobs (jcModule& module)
{
    std::vector<panelKnob> knobs;
    auto* archive = module.getArchive();
    std::unique_ptr<juce::XmlElement> panel (archive != nullptr ? archive->readXml ("gui_rack.xml") : nullptr);
    if (panel == nullptr)
        return knobs;
    for (auto* e : panel->getChildIterator())
    {
        const auto parameter = e->getStringAttribute ("MapName");
        if (parameter.isEmpty() || parameter == "MODULE_ENABLE" || ! e->getTagName().startsWith ("jControl")
            || module.getParameterValue (parameter).isVoid())
            continue;
        if (e->hasAttribute ("fMin") || e->hasAttribute ("fMax"))
            knobs.push_back ({ parameter, e->getDoubleAttribute ("fMin", 0.0), e->getDoubleAttribute ("fMax", 1.0), false });
        else if (e->hasAttribute ("iMin") || e->hasAttribute ("iMax"))
            knobs.push_back ({ parameter, (double) e->getIntAttribute ("iMin", 0), (double) e->getIntAttribute ("iMax", 1), true });
    }
    return knobs;
}

// A preset's rig, loaded into an engine of its own and played offline (a block waits for a busy engine).
struct loadedRig
{
    explicit loadedRig (const juce::MemoryBlock& state)
    {
        test::amplifierDataFolder();
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->prepareToPlay (rate, block);
        engine->setRendersOffline (true);
        loaded = engine->setPresetToEngine (state, false);
        engine->getParamThread().deliverQueued();
        for (int sub = 0; sub < 3 && amplifier == nullptr; ++sub)
            for (int i = 0; i < engine->getNumModules (0, sub) && amplifier == nullptr; ++i)
                if (auto* m = engine->getModuleAt (0, sub, i); m != nullptr && m->getName() != "Cabinet")
                    amplifier = m;
    }

    // The control turned as the editor turns it; back once its analyses are done.
    void turn (const juce::String& parameter, double position)
    {
        amplifier->paramToCoreInternal (parameter, position, true);
        engine->getParamThread().deliverQueued();
    }

    // The DI's first quarter second from rest (as loaded: no glide left, nothing of what played before).
    std::vector<float> play()
    {
        engine->clearSignalState();
        const auto& di = exampleDi();
        const std::vector<float> x (di.begin(), di.begin() + (std::ptrdiff_t) excerpt);
        return test::playInBlocks (*processor, x, block);
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock s;
        engine->getPresetFromEngine (s, stateSave::hostChunk);
        return s;
    }

    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    jcModule* amplifier = nullptr;
    bool loaded = false;
};

// The energy of the difference against the reference's, in dB (-400 when they are equal).
double apartDb (const std::vector<float>& played, const std::vector<float>& reference)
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

// Every preset of the factory amplifiers' bank.
std::vector<presetCase> factoryAmplifierPresets()
{
    std::vector<presetCase> cases;
    for (const auto& c : everyFactoryPreset())
        if (c.bank == "factory_amps")
            cases.push_back (c);
    return cases;
}

class knobAndLoad : public ::testing::TestWithParam<presetCase>
{
};

TEST_P (knobAndLoad, aControlPlaysItsPositionAsThePresetLoadedThere)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto preset = presetState (GetParam());
    ASSERT_FALSE (preset.isEmpty()) << GetParam() << " is not in the packed banks";
    loadedRig rig (preset);
    ASSERT_TRUE (rig.loaded && rig.amplifier != nullptr) << GetParam() << " did not load";
    const auto knobs = panelKnobs (*rig.amplifier);
    ASSERT_GE (knobs.size(), 3u) << rig.amplifier->getName() << " shows no knobs";
    const auto asLoaded = rig.play();
    ASSERT_GT (rms (asLoaded), 1e-4) << GetParam() << " plays nothing";

    for (const auto& knob : knobs)
    {
        // Where the knob reads (where the editor shows it), and a position well away.
        const double at = (double) rig.amplifier->getParameterValue (knob.parameter);
        const double away = knob.awayFrom (at);
        rig.turn (knob.parameter, away);
        const auto turned = rig.play();
        const auto turnedState = rig.state();
        rig.turn (knob.parameter, at);
        const auto back = rig.play();

        loadedRig there (turnedState);
        ASSERT_TRUE (there.loaded) << GetParam() << " with " << knob.parameter << " at " << away << " did not load";
        const auto loadedThere = there.play();
        EXPECT_LT (apartDb (turned, loadedThere), boundDb)
            << GetParam() << ": " << knob.parameter << " turned from " << at << " to " << away
            << " plays apart from the preset loaded with it there";
        EXPECT_LT (apartDb (back, asLoaded), boundDb)
            << GetParam() << ": " << knob.parameter << " turned to " << away << " and back to " << at
            << " plays apart from the preset as loaded";
    }
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifierPresets, knobAndLoad, ::testing::ValuesIn (factoryAmplifierPresets()),
                          [] (const ::testing::TestParamInfo<presetCase>& info) { return info.param.id; });
} // namespace
} // namespace tubeforge
