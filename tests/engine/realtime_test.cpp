// The audio thread's promises (no allocation in steady state), state streams through the engine, the hosted
// plug-in module with a fake plug-in, and a stress test of concurrent chain changes (run under ThreadSanitizer by
// scripts/tsan).

#include "tests/engine/enginefixture.h"

#include "engine/module3rdparty.h"
#include "tests/support/fakeplugininstance.h"

#include "tests/engine/amplifierrig.h"
#include "tests/engine/stormrig.h"
#include "tests/support/allocationhook.h"
#include "tests/support/audiothreadcounts.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::atomic<long> allocations { 0 };
thread_local bool countAllocations = false;
} // namespace

// The C allocator itself is counted too (what operator new and C code below it take).
void allocationMade()
{
    if (countAllocations)
        ++allocations;
    tubeforge::test::audiothread::noteAllocation();
}

namespace tubeforge::test
{
namespace
{
struct countingScope
{
    countingScope()
    {
        allocations = 0;
        countAllocations = true;
    }
    ~countingScope() { countAllocations = false; }
};

// The allocation count needs the program's own operator new, which ThreadSanitizer replaces: that build has no
// such test (rather than one that passes by skipping).
#ifndef TF_TSAN
TEST (realtime, processBlockAllocatesNothingAfterPreparation)
{
    engineWorld w;
    w.insert (gainUuid, 0, 0);
    w.insert (switchUuid, 0, 1);
    w.insert (split1Uuid, 0, 2);
    w.insert (split2Uuid, 0, 2);
    w.insert (mixerUuid, 0, 2);
    w.insert (resampleUuid, 1, 0);
    w.insert (chainInputUuid, 1, 1);
    w.engine->paramToCore ("outputfilter_enable", 1, true, true);
    w.engine->paramToCore ("compression_enable", 1, true, true);
    w.engine->paramToCore ("noisegate", 0.3, true, true);
    w.engine->paramToCore ("chain_a_pan", 0.3, true, true);
    w.engine->setTunerActive (true);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto fill = [&buffer] (int offset) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * (offset + i) + c));
    };
    for (int b = 0; b < 40; ++b) // the tuner's first analysis frame and the networks' ordering happen here
    {
        fill (b * 512);
        w.processor->processBlock (buffer, midi);
    }
    long counted;
    {
        countingScope scope;
        for (int b = 40; b < 140; ++b)
        {
            fill (b * 512);
            w.processor->processBlock (buffer, midi);
        }
        counted = allocations.load();
    }
    EXPECT_EQ (counted, 0);
}
#endif

#ifndef TF_TSAN // the allocation count needs the program's own operator new, which the sanitizer replaces
// The kernels of netlist circuits are looked up when a network is ordered, which happens on the first block after a
// preset load: their table is ready before (the registry fill builds it), so that block allocates nothing either.
TEST (realtime, theFirstBlockAfterAPresetLoadAllocatesNothing)
{
    const char* tubeUuid = "7e57000000000000000000000000000b"; // in -> tube stage 01 -> x 0.01 -> out
    juce::MemoryBlock state;
    {
        engineWorld w;
        w.insert (tubeUuid, 0, 0);
        w.insert (gainUuid, 0, 1);
        w.insert (tubeUuid, 1, 0);
        w.processor->getStateInformation (state);
    }
    engineWorld w;
    w.processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (w.engine->getNumModules (0, 0), 1);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * i + c));
    long counted;
    {
        countingScope scope;
        w.processor->processBlock (buffer, midi);
        counted = allocations.load();
    }
    EXPECT_EQ (counted, 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f) << "the tube stage ran";
}
#endif

#ifndef TF_TSAN // the allocation count needs the program's own operator new, which the sanitizer replaces
// Each factory amplifier into the cabinet, played in real time while a pot turns every 10 ms, a preset loads every
// 200 ms and a MIDI controller bound to the pot comes with every block: the audio thread allocates nothing, neither
// for the controller (handed to the parameter thread), nor in the first blocks after each load (the networks are
// ordered before the rig plays again), nor while the chain lock is taken (the block fades instead of waiting).
class stormAllocations : public ::testing::TestWithParam<stormAmplifier>
{
};

TEST_P (stormAllocations, theAudioThreadAllocatesNothing)
{
    amplifierDataFolder();
    stormRig rig (GetParam());
    ASSERT_TRUE (rig.ok) << GetParam().name;
    allocations = 0;
    int blocks = 0;
    float controlled = -1.0f;
    rig.storm (1.5, [&] (int, double) { ++blocks; }, [] { countAllocations = true; }, 2, 30);
    const long counted = allocations.load();
    EXPECT_EQ (counted, 0) << GetParam().name;
    EXPECT_GT (blocks, 1000);
    EXPECT_GE (rig.loads, 2); // the storm plays on until there were two (a load takes longer on a busy machine)
    EXPECT_GE (rig.turns, 30);
    // The controller still moves the pot: one more controller message, routed by the parameter thread.
    juce::AudioBuffer<float> buffer (2, stormRig::block);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, stormRig::controller, 127), 0);
    rig.processor->processBlock (buffer, midi);
    rig.engine->getParamThread().deliverQueued();
    if (auto* amp = rig.engine->getModuleAt (0, 0, 0))
        controlled = (float) (double) amp->getParameterValue (GetParam().pot);
    EXPECT_NEAR (controlled, 1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, stormAllocations, ::testing::ValuesIn (stormAmplifiers),
                          [] (const auto& info) { return std::string (info.param.caseName); });
#endif

#ifndef TF_TSAN // the allocation count needs the program's own operator new, which the sanitizer replaces
// The same storm, judged by its preset loads: each one is built beside the playing rig and takes over with its
// cross-fade, no block of the whole storm is quiet (a dropout of the playing rig), and the audio thread allocates
// nothing. Each load is judged by what it did, not by how long it took: on a busy machine a load takes longer.
class stormLoads : public ::testing::TestWithParam<stormAmplifier>
{
};

TEST_P (stormLoads, everyLoadBuiltBesideWithoutAQuietBlock)
{
    amplifierDataFolder();
    stormRig rig (GetParam());
    ASSERT_TRUE (rig.ok) << GetParam().name;
    constexpr size_t most = 60000;
    std::vector<float> peaks;
    peaks.reserve (most);
    rig.storm (1.5,
               [&] (int, double) {
                   if (peaks.size() == peaks.capacity())
                       return;
                   float p = 0.0f;
                   for (int i = 0; i < rig.played->getNumSamples(); ++i)
                       p = std::max (p, std::abs (rig.played->getSample (0, i)));
                   peaks.push_back (p);
               },
               [] { countAllocations = true; }, 4, 0);
    const long counted = allocations.load();
    EXPECT_EQ (counted, 0) << GetParam().name;
    ASSERT_GE (rig.loads, 4);
    EXPECT_EQ (rig.engine->getTakeoverCount(), rig.loads) << "loads built in place, not beside the playing rig";
    // Each takeover cross-fades in the next block that runs (the last load may have ended after the last block).
    const int fades = rig.engine->getTakeoverFadeCount(), takeovers = rig.engine->getTakeoverCount();
    EXPECT_TRUE (fades == takeovers || fades == takeovers - 1) << fades << " cross-fades, " << takeovers << " takeovers";
    // Quiet: a block whose peak is below a hundredth of the storm's typical one (the first tenth of a second, where
    // the rig starts from rest, left out).
    const size_t first = (size_t) (0.1 * stormRig::rate / stormRig::block);
    ASSERT_GT (peaks.size(), first + 100);
    std::vector<float> sorted (peaks.begin() + (std::ptrdiff_t) first, peaks.end());
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) sorted.size() / 2, sorted.end());
    const float typical = sorted[sorted.size() / 2];
    ASSERT_GT (typical, 0.0f);
    int quiet = 0, firstQuiet = -1;
    for (size_t b = first; b < peaks.size(); ++b)
        if (peaks[b] < 0.01f * typical)
        {
            ++quiet;
            if (firstQuiet < 0)
                firstQuiet = (int) b;
        }
    EXPECT_EQ (quiet, 0) << GetParam().name << ": the first in block " << firstQuiet << " of " << peaks.size();
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, stormLoads, ::testing::ValuesIn (stormAmplifiers),
                          [] (const auto& info) { return std::string (info.param.caseName); });
#endif

// What the storm's quiet blocks are judged against: wherever the player and the controller turn the pot, the rig
// plays the storm's tone well above the storm's quiet (a hundredth of its typical peak). Its peak at the lowest
// turn is at least a twentieth of its peak at the top of the turns, each with the pot settled. A rig silent there
// would fail the storm only where its pot stays low long enough, as on a busy machine.
class stormTurns : public ::testing::TestWithParam<stormAmplifier>
{
};

TEST_P (stormTurns, everyRigSoundsAtTheBottomOfTheTurns)
{
    amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    auto* amp = loadAmplifierIntoCabinet (*processor, *engine, GetParam().name, stormRig::rate, stormRig::block);
    ASSERT_NE (amp, nullptr) << GetParam().name;
    std::vector<float> x ((size_t) (0.4 * stormRig::rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.3 * std::sin (2.0 * 3.14159265358979 * 110.0 * (double) i / stormRig::rate));
    auto settledPeak = [&] (double position) {
        // Delivered and settled before the tone, however long another thread's delivery under way takes.
        amp->paramToCoreInternal (GetParam().pot, position, false);
        engine->getParamThread().deliverQueued();
        const auto y = playInBlocks (*processor, x, stormRig::block);
        float peak = 0.0f;
        for (size_t i = y.size() / 2; i < y.size(); ++i)
            peak = std::max (peak, std::abs (y[i]));
        return peak;
    };
    const float top = settledPeak (stormRig::lowestTurn + 0.8), bottom = settledPeak (stormRig::lowestTurn);
    ASSERT_GT (top, 0.0f) << GetParam().name;
    EXPECT_GE (bottom, 0.05f * top) << GetParam().name << " at " << stormRig::lowestTurn << ": " << bottom
                                    << " against " << top;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, stormTurns, ::testing::ValuesIn (stormAmplifiers),
                          [] (const auto& info) { return std::string (info.param.caseName); });

#ifndef TF_TSAN // the allocation count needs the program's own operator new, which the sanitizer replaces
// A tone-matching capture records into chunks made ready when it starts, and the correction filters run in place:
// neither allocates on the audio thread.
TEST (realtime, toneMatchingCapturesAndCorrectionsAllocateNothing)
{
    engineWorld w;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    };
    auto run = [&] (int blocks) {
        countingScope scope;
        for (int b = 0; b < blocks; ++b)
        {
            fill();
            w.processor->processBlock (buffer, midi);
        }
        return allocations.load();
    };
    w.engine->paramToCore ("profilenow", 0, true, true);
    w.engine->paramToCore ("pickupprofilenow", 0, true, true);
    EXPECT_EQ (run (1100), 0); // more than the capture length of 10 s at 48 kHz
    // Targets recorded from a brighter noise.
    for (auto* unit : { &w.engine->outputMatcher(), &w.engine->inputMatcher() })
    {
        auto target = std::make_unique<tonematch::frequencyprofile> (unit->name, 48000.0);
        float previous = 0.0f;
        for (int i = 0; i < 48000 * 4; ++i)
        {
            const float x = random.nextFloat() - 0.5f;
            target->addSample (x - 0.9f * previous);
            previous = x;
        }
        unit->target = std::move (target);
    }
    w.engine->paramToCore ("profilenowquick", 0, true, true);
    w.engine->paramToCore ("pickupprofilenowquick", 0, true, true);
    ASSERT_EQ ((int) w.engine->getParameterValue ("profileenable"), 1);
    ASSERT_EQ ((int) w.engine->getParameterValue ("pickupprofileenable"), 1);
    EXPECT_EQ (run (200), 0);
}
#endif

TEST (stateStream, aStateWrittenByTheEngineRendersTheSameAgain)
{
    juce::MemoryBlock state;
    std::vector<std::vector<float>> first;
    {
        engineWorld w;
        w.insert (gainUuid, 0, 0);
        auto* s = w.insert (switchUuid, 0, 1);
        s->paramToCoreInternal ("iSelect", 1, false);
        s->paramToCoreInternal ("fGainB", 3.0, false);
        w.insert (gainUuid, 1, 2);
        w.engine->paramToCore ("chain_mix", 0.3, true, true);
        w.processor->getStateInformation (state);
        first = w.run (256, 0.2f, 0.1f);
    }
    engineWorld again;
    again.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (again.engine->getNumModules (0, 1), 1);
    EXPECT_EQ (again.engine->getNumModules (1, 2), 1);
    EXPECT_EQ ((int) again.engine->getModuleAt (0, 1, 0)->getParameterValue ("iSelect"), 1);
    const auto second = again.run (256, 0.2f, 0.1f);
    EXPECT_EQ (first, second);
}

TEST (stateStream, storedDataAppliesKnownGlobalsAndNeverRunsCommands)
{
    juce::MemoryBlock state;
    {
        engineWorld w;
        w.engine->paramToCore ("outputfilter_3_hz", 800.0, true, true);
        w.engine->paramToCore ("IM_LOW", 6.0, true, true);
        // A stored tree that carries command names (as a hostile or damaged file might).
        w.engine->getStateTree().setProperty ("outputfilter_reset", 1, nullptr);
        w.engine->getStateTree().setProperty ("global_streaming_routing_mute_toggle", 1, nullptr);
        w.processor->getStateInformation (state);
    }
    engineWorld again;
    again.processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ ((double) again.engine->getParameterValue ("outputfilter_3_hz"), 800.0);
    EXPECT_EQ ((double) again.engine->getParameterValue ("IM_LOW"), 6.0);
    EXPECT_EQ (again.engine->getGlobalRoutingMode(), 0) << "the mute toggle did not run";
}

TEST (stateStream, aDamagedStateChangesNothing)
{
    engineWorld w;
    w.insert (gainUuid);
    juce::MemoryBlock state;
    w.processor->getStateInformation (state);
    w.insert (gainUuid);
    // The stream cut off in the middle of its last record.
    w.processor->setStateInformation (state.getData(), (int) state.getSize() - 7);
    EXPECT_EQ (w.engine->getNumModules (0, 0), 2);
}

//======================================================================================================================
// Hosted plug-in module

class fakePlugin : public fakePluginInstance
{
public:
    fakePlugin (int ins, int outs) : fakePluginInstance (ins, outs) {}

    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override { ++releases; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        largestBlock = std::max (largestBlock, buffer.getNumSamples());
        exceededPreparation = exceededPreparation || buffer.getNumSamples() > preparedBlock;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain (c, 0, buffer.getNumSamples(), gain);
        if (produceNaN && buffer.getNumChannels() > 1)
            buffer.setSample (1, 0, std::numeric_limits<float>::quiet_NaN());
    }
    void getStateInformation (juce::MemoryBlock& block) override
    {
        block.replaceAll (&gain, sizeof gain);
    }
    void setStateInformation (const void* data, int size) override
    {
        if (size == (int) sizeof gain)
            std::memcpy (&gain, data, sizeof gain);
    }

    float gain = 2.0f;
    bool produceNaN = false;
    double preparedRate = 0.0;
    int preparedBlock = 0, largestBlock = 0, releases = 0;
    bool exceededPreparation = false;
};

struct hostedWorld : engineWorld
{
    hostedWorld()
    {
        setPluginInstanceFactory ([this] (const juce::String& id, double) -> std::unique_ptr<juce::AudioPluginInstance> {
            if (! id.startsWith ("fake"))
                return nullptr;
            auto p = std::make_unique<fakePlugin> (id.endsWith ("mono") ? 1 : 2, id.endsWith ("mono") ? 1 : 2);
            last = p.get();
            return p;
        });
    }
    ~hostedWorld() { setPluginInstanceFactory (nullptr); }

    jcModule3rdParty* insertHosted (const juce::String& identifier, int sub = 0)
    {
        juce::ValueTree state ("module");
        state.setProperty ("identifier", identifier, nullptr);
        return dynamic_cast<jcModule3rdParty*> (
            engine->insertModule (nullptr, jcEngine::hostedPluginUuid, 0, sub, state, {}, -1, false));
    }

    fakePlugin* last = nullptr;
};

TEST (hostedPlugin, processesThroughItsGainsAndIsPreparedForTheLargestBlock)
{
    hostedWorld w;
    auto* m = w.insertHosted ("fake");
    ASSERT_NE (m, nullptr);
    ASSERT_NE (w.last, nullptr);
    EXPECT_EQ (m->getPluginName(), "Fake");
    EXPECT_EQ ((double) m->getState ({}).getProperty ("INPUTDB"), 0.0);
    auto out = w.run (4096, 0.1f, 0.1f);
    EXPECT_NEAR (out[0].back(), 0.2f, 1e-6f);
    EXPECT_FALSE (w.last->exceededPreparation);
    EXPECT_EQ (w.last->largestBlock, 4096);
    out = w.run (40000, 0.1f, 0.1f);
    EXPECT_FALSE (w.last->exceededPreparation) << "longer blocks are handed over in prepared pieces";
}

TEST (hostedPlugin, nonFiniteOutputBecomesSilenceInBothChannels)
{
    hostedWorld w;
    auto* m = w.insertHosted ("fake", 2);
    ASSERT_NE (m, nullptr);
    w.last->produceNaN = true;
    w.engine->paramToCore ("monoize", 0, true, true);
    const auto out = w.run (64, 0.1f, 0.1f);
    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[1][0], 0.0f);
}

TEST (hostedPlugin, itsStateTravelsWithTheEngineState)
{
    juce::MemoryBlock state;
    {
        hostedWorld w;
        w.insertHosted ("fake");
        w.last->gain = 0.75f;
        w.processor->getStateInformation (state);
    }
    hostedWorld again;
    again.processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (again.engine->getNumModules (0, 0), 1);
    ASSERT_NE (again.last, nullptr);
    EXPECT_EQ (again.last->gain, 0.75f);
}

TEST (hostedPlugin, loadingNothingRemovesThePluginAndAFailedLoadPassesAudio)
{
    hostedWorld w;
    auto* m = w.insertHosted ("fake");
    m->paramToCoreInternal ("LOAD", "", false);
    EXPECT_EQ (m->getPluginName(), "");
    EXPECT_FALSE (m->getState ({}).hasProperty ("identifier"));
    auto* failed = w.insertHosted ("missing");
    ASSERT_NE (failed, nullptr);
    const auto out = w.run (64, 0.1f, 0.1f);
    EXPECT_NEAR (out[0].back(), 0.1f, 1e-6f);
    juce::MemoryBlock payload ("x", 1);
    failed->getOptionalPayload (payload);
    EXPECT_EQ (payload.getSize(), 0u);
}

TEST (hostedPlugin, inputGainRampsInFiftyMilliseconds)
{
    hostedWorld w;
    auto* m = w.insertHosted ("fake");
    m->paramToCoreInternal ("INPUTDB", -6.0, false);
    EXPECT_NEAR (m->getInputGain().step, (std::exp (-6.0 / 8.656) - 1.0) / 2400.0, 1e-9);
    const bool modified = w.engine->isPresetModified();
    EXPECT_TRUE (modified);
}

//======================================================================================================================
// Stress: audio, chain changes and parameter posts at once

TEST (stress, audioKeepsRunningWhileModulesComeAndGoAndParametersArrive)
{
    engineWorld w;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.1f);
            w.processor->processBlock (buffer, midi);
            ++blocks;
        }
    });
    std::thread poster ([&] {
        int k = 0;
        while (! stop)
        {
            if (auto* m = w.engine->getModuleAt (0, 0, 0))
                w.engine->getParamThread().post (m, "iSelect", (k++) % 2, false);
            w.engine->getParamThread().post (nullptr, "fGain", k, false);
            std::this_thread::yield();
        }
    });
    // Each round of changes lasts until the audio thread has played a block during it, however slowly a busy
    // machine schedules that thread; two minutes over all the rounds is a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    const auto blockDuring = [&] (int before) {
        while (blocks.load() <= before && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        return blocks.load() > before;
    };
    const char* uuids[] = { gainUuid, switchUuid, resampleUuid, split1Uuid, mixerUuid };
    int roundsWithAudio = 0;
    for (int round = 0; round < 60; ++round)
    {
        const int before = blocks.load();
        w.insert (uuids[round % 5], 0, round % 3, 0);
        if (w.engine->getNumModules (0, 0) > 2)
            w.engine->moveModuleWithinSubChain (0, 0, 0, 2);
        if (round % 3 == 2)
            w.engine->deleteModule (w.engine->getModuleAt (0, round % 3, 0), false);
        w.engine->paramToCore ("chain_mix", (round % 10) / 10.0, true, true);
        roundsWithAudio += blockDuring (before) ? 1 : 0;
    }
    w.engine->clearAllModules();
    stop = true;
    audio.join();
    poster.join();
    EXPECT_EQ (roundsWithAudio, 60) << "the audio thread stopped playing while the chain changed";
    EXPECT_EQ (w.engine->getNumModules (0, 0), 0);
}
} // namespace
} // namespace tubeforge::test
