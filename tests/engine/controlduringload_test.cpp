// A control moved while a preset loads beside the playing rig (the host's automation of a knob, a foot controller
// bound to it): the move lands on the new rig, which plays at the control's new position once it has taken over,
// not at the position the preset stored.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/stormrig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tubeforge::test
{
namespace
{
struct controlMove
{
    const char* name;
    bool pedal; // a MIDI controller with the next block; else a host value, as the plug-in queues it
};

class controlDuringLoad : public ::testing::TestWithParam<controlMove>
{
};

TEST_P (controlDuringLoad, landsOnTheNewRig)
{
    amplifierDataFolder();
    stormRig rig (stormAmplifiers[1]);
    ASSERT_TRUE (rig.ok);
    auto* engine = rig.engine;
    constexpr int hostIndex = 0;
    constexpr float hostValue = 0.9f;
    const double wanted = GetParam().pedal ? 1.0 : (double) hostValue;
    // The state loaded: the pot low, bound to the host's first automation parameter as well as to the controller.
    juce::MemoryBlock state;
    {
        auto* amp = engine->getModuleAt (0, 0, 0);
        ASSERT_NE (amp, nullptr);
        mappingRange range;
        range.targetType = 0;
        range.minimum = 0.0f;
        range.maximum = 1.0f;
        amp->addAutomationMapping (rig.amplifier.pot, hostIndex, range);
        amp->paramToCoreInternal (rig.amplifier.pot, 0.2, false);
        engine->getParamThread().deliverQueued();
        engine->getPresetFromEngine (state, stateSave::hostChunk);
    }
    std::atomic<bool> stop { false }, sendPedal { false }, pedalSent { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, stormRig::block);
        juce::MidiBuffer midi;
        long sample = 0;
        while (! stop.load())
        {
            for (int i = 0; i < stormRig::block; ++i, ++sample)
            {
                const auto x = (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 110.0 * (double) sample / stormRig::rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            midi.clear();
            if (sendPedal.exchange (false))
            {
                if (GetParam().pedal)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, stormRig::controller, 127), 0);
                else
                    engine->queueAutomationValue (hostIndex, hostValue);
                pedalSent = true;
            }
            rig.processor->processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });
    // Loads of the state with the pot low until one is caught building (on a busy machine some finish first).
    int caught = 0;
    for (int attempt = 0; attempt < 20 && caught == 0; ++attempt)
    {
        std::atomic<bool> done { false };
        std::thread loader ([&] {
            engine->setPresetToEngine (state, false);
            done = true;
        });
        while (! done.load() && ! engine->isBuildingBeside())
            std::this_thread::yield();
        pedalSent = false;
        sendPedal = true;
        while (! pedalSent.load())
            std::this_thread::yield();
        const bool during = engine->isBuildingBeside();
        loader.join();
        if (! during)
        {
            // Not during the build: put the pot back as the state has it and try again.
            engine->getParamThread().deliverQueued();
            continue;
        }
        ++caught;
        // The controller reaches the modules through the parameter thread.
        for (int wait = 0; wait < 200; ++wait)
        {
            engine->getParamThread().deliverQueued();
            juce::Thread::sleep (5);
        }
        auto* amp = engine->getModuleAt (0, 0, 0);
        ASSERT_NE (amp, nullptr);
        EXPECT_NEAR ((double) amp->getParameterValue (rig.amplifier.pot), wanted, 1e-3)
            << "the control moved during the load is lost: the new rig plays the stored position";
    }
    stop = true;
    audio.join();
    EXPECT_EQ (caught, 1) << "no load was caught while it was building";
    EXPECT_GE (engine->getTakeoverCount(), 1);
}

INSTANTIATE_TEST_SUITE_P (loads, controlDuringLoad,
                          ::testing::Values (controlMove { "knob", false }, controlMove { "pedal", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
