// Factory rigs in the live-mode processor and the plug-in's processor, with a tone in: a gig slot that a program
// change switches to starts from a clean state (nothing rings on from when it last played), a switch never steps
// further than the steady signal does, and a storm of parameter changes, reinitialisations, preset loads and slot
// switches never lets a block through dry nor jumps more than a smooth fade.

#include "hosts/standalone/gigprocessor.h"
#include "storage/bankstore.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

// A bank "livestorm" of factory rigs: each amplifier into the cabinet.
struct factoryRigs
{
    static const factoryRigs& get()
    {
        static const factoryRigs rigs;
        test::amplifierDataFolder();
        return rigs;
    }
    juce::String bank;
    std::vector<juce::String> presets;

private:
    factoryRigs()
    {
        test::amplifierDataFolder();
        bank = createBank ("livestorm");
        for (const char* amp : { "Korvane 8808", "Quill AC30" })
        {
            std::unique_ptr<jAudioProcessor> p (createPluginFilter());
            p->prepareToPlay (rate, block);
            auto* engine = p->getEngine();
            engine->insertModule (nullptr, getModuleUuidByName (amp), 0, 0, {}, {}, -1, false);
            engine->insertModule (nullptr, getModuleUuidByName ("Cabinet"), 0, 0, {}, {}, -1, false);
            engine->getParamThread().deliverQueued();
            juce::MemoryBlock state;
            engine->getPresetFromEngine (state, stateSave::hostChunk);
            const auto id = juce::String (amp).removeCharacters (" ").toLowerCase();
            savePresetFolder (bank, id, amp, state, {});
            presets.push_back (id);
        }
    }
};

// One block of the processor as the player runs it; the input is a 220 Hz sine of the amplitude (0: silence).
struct player
{
    explicit player (juce::AudioProcessor& p) : processor (p) {}

    void play (float amplitude, juce::MidiBuffer midi = {}, int length = block)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i, ++sample)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * test::pi * 220.0 * (double) sample / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        input.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        processor.processBlock (buffer, midi);
        const float* out = buffer.getReadPointer (0);
        // Silence in and silence out is no dry block.
        bool dry = amplitude > 0.0f;
        for (int i = 0; i < length; ++i)
        {
            dry = dry && out[i] == input[(size_t) i];
            largestStep = std::max (largestStep, std::abs (out[i] - previous));
            steps.push_back (std::abs (out[i] - previous));
            outputs.push_back (out[i]);
            peak = std::max (peak, std::abs (out[i]));
            previous = out[i];
        }
        dryBlocks += dry ? 1 : 0;
        ++blocks;
    }

    static juce::MidiBuffer programChange (int program)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        return midi;
    }

    // The largest step of the steady output: the tone played until the rig settles, then measured as long again.
    float steadyStep (float amplitude, int blocksEach)
    {
        for (int b = 0; b < blocksEach; ++b)
            play (amplitude);
        resetMeasures();
        for (int b = 0; b < blocksEach; ++b)
            play (amplitude);
        return largestStep;
    }

    // The larger of the steady steps of the two slots, each switched to by its program change and played on.
    float steadyStepOfSlots (float amplitude, int blocksEach)
    {
        float largest = 0.0f;
        for (int slot : { 0, 1 })
        {
            play (amplitude, programChange (slot));
            largest = std::max (largest, steadyStep (amplitude, blocksEach));
        }
        return largest;
    }

    void resetMeasures()
    {
        largestStep = peak = 0.0f;
        steps.clear();
        outputs.clear();
    }

    juce::AudioProcessor& processor;
    std::vector<float> input, steps, outputs; // the steps and the output since the measures were reset
    long sample = 0;
    float previous = 0.0f, largestStep = 0.0f, peak = 0.0f;
    int dryBlocks = 0, blocks = 0;
};

// A prepared live-mode processor with the two factory rigs in slots 0 and 1 and the first one on the main engine.
struct liveRig
{
    liveRig()
    {
        const auto& rigs = factoryRigs::get();
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE (processor.loadSlot (i, rigs.bank, rigs.presets[(size_t) i])) << rigs.presets[(size_t) i];
        EXPECT_TRUE (processor.getEngine()->loadPreset (rigs.bank, rigs.presets[0]));
        processor.getEngine()->getParamThread().deliverQueued();
    }

    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    jAudioProcessorGigEnabled processor;
};

TEST (liveModeRigs, aSlotSwitchedToByProgramChangeStartsCleanAndNoSwitchStepsFurtherThanTheSignal)
{
    liveRig rig;
    player p (rig.processor);
    // Steady: each slot with the tone; the largest step of either is the bound for the switches.
    const float steadyStep = p.steadyStepOfSlots (0.3f, 400);
    ASSERT_GT (steadyStep, 1e-3f);
    // Switches back and forth, the tone playing on: through each switch's crossfade no step beyond the steady ones.
    // (What follows is the rig's own onset from rest, as of a tone into a rested amplifier.)
    float switchStep = 0.0f;
    const auto fade = (size_t) (jAudioProcessorGigEnabled::switchFadeSeconds * rate);
    for (int round = 0; round < 6; ++round)
    {
        p.resetMeasures();
        p.play (0.3f, player::programChange (round % 2));
        for (size_t b = 1; b * block < fade; ++b)
            p.play (0.3f);
        ASSERT_GE (p.steps.size(), fade);
        switchStep = std::max (switchStep, *std::max_element (p.steps.begin(), p.steps.begin() + (long) fade));
        for (int b = 0; b < 300; ++b)
            p.play (0.3f);
        juce::Thread::sleep (50); // the stopped slot is made clean meanwhile, as while a player plays on
    }
    EXPECT_LE (switchStep, steadyStep) << "steady " << steadyStep;

    // Slot 0 played the tone loudly and was left for slot 1; 1.5 s of silence later a program change brings it back
    // with silence coming in: nothing of its old state is heard.
    p.play (0.8f, player::programChange (0));
    for (int b = 0; b < 200; ++b)
        p.play (0.8f);
    p.play (0.0f, player::programChange (1));
    for (int b = 0; b < (int) (1.5 * rate) / block; ++b)
    {
        p.play (0.0f);
        if (b % 16 == 0)
            juce::Thread::sleep (1);
    }
    p.resetMeasures();
    p.play (0.0f, player::programChange (0));
    for (int b = 0; b < 200; ++b)
        p.play (0.0f);
    EXPECT_LT (p.peak, 1e-4f) << "the slot rang on from its old state";
    EXPECT_EQ (p.dryBlocks, 0);
}

// A switch lands anywhere in the tone's period: at each of 24 points of it, no step through the crossfade goes
// beyond the steady signal's, the rig switched to starting from rest on its first edge as on any other.
TEST (liveModeRigs, aSwitchAtAnyPointOfTheToneStepsNoFurtherThanTheSteadySignal)
{
    liveRig rig;
    player p (rig.processor);
    const float steadyStep = p.steadyStepOfSlots (0.3f, 400);
    ASSERT_GT (steadyStep, 1e-3f);
    const double period = rate / 220.0;
    const auto fade = (size_t) (jAudioProcessorGigEnabled::switchFadeSeconds * rate);
    float switchStep = 0.0f;
    int worstPoint = -1;
    for (int point = 0; point < 24; ++point)
    {
        // Shorter blocks bring the tone to this point of its period where the switching block starts.
        auto wait = std::lround (std::fmod (point * period / 24.0 - std::fmod ((double) p.sample, period) + 2.0 * period, period));
        for (; wait > 0; wait -= block)
            p.play (0.3f, {}, (int) std::min<long> (wait, block));
        p.resetMeasures();
        p.play (0.3f, player::programChange (point % 2));
        for (size_t b = 1; b * block < fade; ++b)
            p.play (0.3f);
        ASSERT_GE (p.steps.size(), fade);
        const float step = *std::max_element (p.steps.begin(), p.steps.begin() + (long) fade);
        if (step > switchStep)
        {
            switchStep = step;
            worstPoint = point;
        }
        for (int b = 0; b < 300; ++b)
            p.play (0.3f);
        juce::Thread::sleep (50); // the stopped slot is made clean meanwhile
    }
    EXPECT_LE (switchStep, steadyStep) << "steady " << steadyStep << "; at point " << worstPoint << " of 24";
    std::cout << "largest switch step " << switchStep << " (at point " << worstPoint << " of 24), steady " << steadyStep << "\n";
}

// A pedal learnt in a slot moves from its top to its bottom while the other slot plays: back on the slot (once its
// analyses have run), its first 20 ms already play the pedal's new position, as the slot played from rest there
// does; nothing of the position the pedal has left glides out first.
class pedalWhileAway : public ::testing::TestWithParam<int>
{
};

TEST_P (pedalWhileAway, theSlotComesBackPlayingWhereThePedalIs)
{
    liveRig rig;
    const int slot = GetParam(), other = 1 - slot;
    auto* engine = rig.processor.getSlotEngine (slot);
    auto* amp = engine->getModuleAt (0, 0, 0);
    ASSERT_NE (amp, nullptr);
    amp->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 11, 0), test::continuousRange (0.0f, 1.0f, 0.0f));
    const auto pedal = [] (int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, value), 0);
        return midi;
    };
    const auto fade = (size_t) (jAudioProcessorGigEnabled::switchFadeSeconds * rate);
    const auto first20ms = (size_t) (0.02 * rate);
    // The peak of the slot's own sound over its first 20 ms once a switch to it has faded in.
    const auto returnPeak = [&] (player& p) {
        p.resetMeasures();
        p.play (0.3f, player::programChange (slot));
        for (size_t b = 1; b * block < first20ms; ++b)
            p.play (0.3f);
        float peak = 0.0f;
        for (size_t i = fade; i < first20ms && i < p.steps.size(); ++i)
            peak = std::max (peak, std::abs (p.outputs[i]));
        return peak;
    };

    player p (rig.processor);
    p.play (0.3f, pedal (127));
    engine->getParamThread().deliverQueued();
    p.play (0.3f, player::programChange (slot));
    for (int b = 0; b < 300; ++b)
        p.play (0.3f);
    const float playing = p.peak;
    // Away on the other slot, the pedal goes down; the slot takes it meanwhile.
    p.play (0.3f, player::programChange (other));
    for (int b = 0; b < 20; ++b)
        p.play (0.3f);
    for (int value = 120; value >= 0; value -= 8)
        p.play (0.3f, pedal (value));
    p.play (0.3f, pedal (0));
    for (int b = 0; b < 150; ++b)
    {
        p.play (0.3f);
        if (b % 16 == 0)
            engine->getParamThread().deliverQueued();
    }
    ASSERT_EQ ((double) amp->getParameterValue ("fGain"), 0.0);
    juce::Thread::sleep (50); // the slot that stopped is made clean meanwhile, as while a player plays on
    const float back = returnPeak (p);

    // The same slot played from rest at that position, as a reference.
    p.play (0.3f, player::programChange (other));
    for (int b = 0; b < 150; ++b)
        p.play (0.3f);
    juce::Thread::sleep (50);
    engine->clearSignalState();
    const float fromRest = returnPeak (p);
    ASSERT_GT (playing, 0.05f);
    ASSERT_LT (fromRest, 0.1f * playing) << "the slot plays loudly at the pedal's bottom";
    EXPECT_LE (back, 1.25f * fromRest + 1e-4f) << "played " << playing << ", from rest at the bottom " << fromRest;
}

INSTANTIATE_TEST_SUITE_P (factoryRigs, pedalWhileAway, ::testing::Values (0, 1), [] (const auto& info) {
    return info.param == 0 ? std::string ("korvane8808") : std::string ("quillAc30");
});

// A click from one slot to the other makes the window prepare the slot it left; a program change back to that slot
// comes while it does, and a pedal learnt in it moves on: the slot plays from the block that carries the program
// change, never a silent or faded block, and it ends where the pedal's last message put it.
TEST (liveModeRigs, aSwitchBackWhileTheLeftSlotIsPreparedPlaysAtOnceAndKeepsItsControllers)
{
    liveRig rig;
    auto* engine = rig.processor.getSlotEngine (1);
    auto* amp = engine->getModuleAt (0, 0, 0);
    ASSERT_NE (amp, nullptr);
    amp->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 11, 0), test::continuousRange (0.0f, 1.0f, 0.0f));
    player p (rig.processor);
    rig.processor.selectSlot (1);
    for (int b = 0; b < 200; ++b)
        p.play (0.3f);
    // The click to slot 0, and the window preparing slot 1 on its own thread.
    rig.processor.selectSlot (0);
    p.play (0.3f);
    std::atomic<bool> prepared { false };
    std::thread window ([&] {
        rig.processor.preparePreviousSlot();
        prepared = true;
    });
    // Slot 1 back once its preparation is under way (or over), and the pedal moving through it.
    for (int b = 0; b < 4000 && ! prepared.load() && engine->getBusyCount() == 0; ++b)
    {
        p.play (0.3f);
        juce::Thread::sleep (0);
    }
    const int heldBefore = engine->getHeldBlockCount();
    p.resetMeasures();
    p.play (0.3f, player::programChange (1));
    int silentBlocks = 0, last = 0;
    for (int b = 0; b < 60; ++b)
    {
        juce::MidiBuffer midi;
        if (b < 5)
        {
            last = 90 - 20 * b;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, last), 0);
        }
        p.play (0.3f, midi);
        const auto from = p.outputs.end() - block;
        silentBlocks += std::all_of (from, p.outputs.end(), [] (float v) { return std::abs (v) < 1e-4f; }) ? 1 : 0;
        juce::Thread::sleep (1);
    }
    window.join();
    engine->getParamThread().deliverQueued();
    EXPECT_EQ (engine->getHeldBlockCount(), heldBefore) << "slot 1 faded while it was prepared";
    EXPECT_EQ (silentBlocks, 0);
    EXPECT_NEAR ((double) amp->getParameterValue ("fGain"), last / 127.0, 1e-6) << "a controller was lost";
}

// Eight slots, each with a pedal learnt on its gain, the first one playing: every pedal move reaches all eight, and
// the playing slot's analyses go first. While it analyses what the pedal moved, at most one waiting slot analyses
// beside it (one that had begun before the move); the others wait until it is done, and all of them follow after.
TEST (liveModeRigs, aPedalMoveIsAnalysedForThePlayingSlotFirst)
{
    liveRig rig;
    const auto& rigs = factoryRigs::get();
    for (int i = 2; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        ASSERT_TRUE (rig.processor.loadSlot (i, rigs.bank, rigs.presets[(size_t) i % 2]));
    std::vector<jcModule*> gains;
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
    {
        gains.push_back (rig.processor.getSlotEngine (i)->getModuleAt (0, 0, 0));
        ASSERT_NE (gains.back(), nullptr);
        gains.back()->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 11, 0),
                                      test::continuousRange (0.0f, 1.0f, 0.0f));
    }
    player p (rig.processor);
    p.play (0.3f, player::programChange (0));
    const auto delivering = [&] (int slot) {
        return ! rig.processor.getSlotEngine (slot)->getParamThread().getDeliveringValue (gains[(size_t) slot], "fGain").isVoid();
    };
    // A watcher beside the audio: how many waiting slots analyse the gain at a moment the playing one does.
    std::atomic<bool> stop { false };
    std::atomic<int> mostBeside { 0 }, playingSeen { 0 };
    std::thread watcher ([&] {
        while (! stop.load())
        {
            if (delivering (0))
            {
                int beside = 0;
                for (int i = 1; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
                    beside += delivering (i) ? 1 : 0;
                ++playingSeen;
                mostBeside = std::max (mostBeside.load(), beside);
            }
            std::this_thread::yield();
        }
    });
    const int moves[] = { 20, 110, 45, 90, 5, 127 };
    for (int value : moves)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, value), 0);
        p.play (0.3f, midi);
        // About a third of a second of blocks at their pace, and on until every slot has followed.
        for (int b = 0; b < 250 || (b < 20000 && std::any_of (gains.begin(), gains.end(), [&] (jcModule* m) {
                                       return (double) m->getParameterValue ("fGain") != value / 127.0;
                                   })); ++b)
        {
            p.play (0.3f);
            juce::Thread::sleep (1);
        }
    }
    stop = true;
    watcher.join();
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_NEAR ((double) gains[i]->getParameterValue ("fGain"), 1.0, 1e-6) << "slot " << i << " did not follow";
    EXPECT_GT (playingSeen.load(), 0) << "the playing slot's analyses were never seen";
    EXPECT_LE (mostBeside.load(), 1) << "waiting slots analysed beside the playing one";
}

// Parameter changes, reinitialisations, preset loads and slot switches from another thread while the processor
// plays a tone: no block is the dry input, and no sample steps further than the steadiest rig's largest step allows
// (a fade in or out of the rig never steps further than the rig itself does).
struct stormCase
{
    const char* name;
    bool live;
};

class dryStorm : public ::testing::TestWithParam<stormCase>
{
};

TEST_P (dryStorm, neverOutputsTheDryInputNorJumps)
{
    const auto& rigs = factoryRigs::get();
    std::unique_ptr<jAudioProcessor> owner;
    jAudioProcessorGigEnabled* live = nullptr;
    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    if (GetParam().live)
    {
        auto gig = std::make_unique<jAudioProcessorGigEnabled>();
        live = gig.get();
        owner = std::move (gig);
    }
    else
        owner.reset (createPluginFilter());
    auto& processor = *owner;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    auto* engine = processor.getEngine();
    ASSERT_TRUE (engine->loadPreset (rigs.bank, rigs.presets[0]));
    engine->getParamThread().deliverQueued();
    for (int i = 0; live != nullptr && i < 2; ++i)
        ASSERT_TRUE (live->loadSlot (i, rigs.bank, rigs.presets[(size_t) i]));

    player p (processor);
    // The steady step bound: every rig of the storm with its gain at the top, where its steps are largest.
    float steadyStep = 0.0f;
    auto gainUp = [] (jcEngine* e) {
        if (auto* amp = e != nullptr ? e->getModuleAt (0, 0, 0) : nullptr)
        {
            amp->paramToCoreInternal ("fGain", 1.0, false);
            e->getParamThread().deliverQueued();
        }
    };
    for (int slot : live != nullptr ? std::vector<int> { jAudioProcessorGigEnabled::mainSlot, 0, 1 } : std::vector<int> { 0 })
    {
        gainUp (live != nullptr && slot != jAudioProcessorGigEnabled::mainSlot ? live->getSlotEngine (slot) : engine);
        if (live != nullptr)
        {
            if (slot == jAudioProcessorGigEnabled::mainSlot)
                live->selectMainEngine();
            else
                p.play (0.5f, player::programChange (slot));
        }
        steadyStep = std::max (steadyStep, p.steadyStep (0.5f, 300));
    }
    ASSERT_GT (steadyStep, 1e-3f);
    p.resetMeasures();
    p.dryBlocks = 0;

    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    std::thread storm ([&] {
        juce::MemoryBlock state;
        engine->getPresetFromEngine (state, stateSave::hostChunk);
        for (int tick = 0; ! stop.load(); ++tick)
        {
            juce::Thread::sleep (7);
            const int what = tick % 10;
            if (what == 3)
                engine->setPresetToEngine (state, false);
            else if (what == 6)
            {
                if (auto* amp = engine->getModuleAt (0, 0, 0))
                    amp->reset();
            }
            else if (what == 9)
                engine->prepare();
            else if (live != nullptr && what == 1)
                live->selectSlot (tick % 20 < 10 ? 0 : 1);
            else if (live != nullptr && what == 5)
                live->preparePreviousSlot();
            else if (live != nullptr && what == 7 && tick % 40 == 7)
                live->loadSlot (1, rigs.bank, rigs.presets[1]);
            else if (auto* amp = engine->getModuleAt (0, 0, 0))
                amp->paramToCoreInternal ("fGain", 0.2 + 0.8 * ((tick * 37) % 100) / 100.0, true);
            ++changes;
        }
    });
    // At least 2.5 s of audio, and on until the storm has made its changes however slowly the machine runs (a
    // generous cap ends a storm that never gets going).
    const int changesWanted = 41;
    const int leastBlocks = (int) (2.5 * rate) / block, mostBlocks = (int) (600.0 * rate) / block;
    for (int b = 0; b < leastBlocks || (changes.load() < changesWanted && b < mostBlocks); ++b)
    {
        // Program changes in the live processor too, in the block that carries them.
        juce::MidiBuffer midi;
        if (live != nullptr && b % 150 == 75)
            midi = player::programChange ((b / 150) % 2);
        p.play (0.5f, midi);
        juce::Thread::sleep (b % 4 == 0 ? 1 : 0);
    }
    stop = true;
    storm.join();
    EXPECT_GE (changes.load(), changesWanted);
    EXPECT_EQ (p.dryBlocks, 0) << "of " << p.blocks;
    EXPECT_LE (p.largestStep, 1.5f * steadyStep) << "steady " << steadyStep;
}

// The stand-alone's live-mode processor playing its main rig while its preset browser loads the two rigs in turn,
// six loads: each is built beside the playing rig and takes over with its cross-fade; no block is the dry input,
// none is quiet (below a hundredth of the typical block's peak), and no sample steps further than a rig's own.
TEST (liveModeMainEngine, presetLoadsBuiltBesideWithoutADryOrQuietBlock)
{
    const auto& rigs = factoryRigs::get();
    jAudioProcessorGigEnabled processor;
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    auto* engine = processor.getEngine();
    ASSERT_TRUE (engine->loadPreset (rigs.bank, rigs.presets[0]));
    engine->getParamThread().deliverQueued();
    player p (processor);
    // The steady step bound: each rig's largest step while it plays on its own (the second loaded while playing).
    float steadyStep = p.steadyStep (0.5f, 300);
    ASSERT_TRUE (engine->loadPreset (rigs.bank, rigs.presets[1]));
    steadyStep = std::max (steadyStep, p.steadyStep (0.5f, 300));
    ASSERT_GT (steadyStep, 1e-3f);
    p.resetMeasures();
    p.dryBlocks = 0;
    const int takeoversBefore = engine->getTakeoverCount(), fadesBefore = engine->getTakeoverFadeCount();

    constexpr int wanted = 6;
    std::atomic<int> loads { 0 };
    std::atomic<bool> stop { false };
    std::thread browser ([&] {
        for (int i = 0; i < wanted && ! stop.load(); ++i)
        {
            juce::Thread::sleep (120);
            engine->loadPreset (rigs.bank, rigs.presets[(size_t) (i + 1) % rigs.presets.size()]);
            ++loads;
        }
    });
    // At least two seconds, and on until the loads are done however slowly the machine runs (a cap ends a storm
    // that never gets going).
    const int leastBlocks = (int) (2.0 * rate) / block, mostBlocks = (int) (600.0 * rate) / block;
    for (int b = 0; b < leastBlocks || (loads.load() < wanted && b < mostBlocks); ++b)
    {
        p.play (0.5f);
        juce::Thread::sleep (b % 4 == 0 ? 1 : 0);
    }
    stop = true;
    browser.join();
    // The last load's takeover heard too.
    for (int b = 0; b < 100; ++b)
        p.play (0.5f);
    ASSERT_EQ (loads.load(), wanted);
    EXPECT_EQ (engine->getTakeoverCount() - takeoversBefore, wanted) << "loads built in place, not beside the playing rig";
    EXPECT_EQ (engine->getTakeoverFadeCount() - fadesBefore, wanted) << "takeovers without their cross-fade";
    EXPECT_EQ (p.dryBlocks, 0) << "of " << p.blocks;
    // No click: a takeover never steps further than the steadier rig's own largest step allows.
    EXPECT_LE (p.largestStep, 1.5f * steadyStep) << "steady " << steadyStep;
    std::vector<float> peaks;
    for (size_t at = 0; at + block <= p.outputs.size(); at += block)
        peaks.push_back (*std::max_element (p.outputs.begin() + (std::ptrdiff_t) at,
                                            p.outputs.begin() + (std::ptrdiff_t) (at + block),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    for (auto& v : peaks)
        v = std::abs (v);
    auto sorted = peaks;
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) sorted.size() / 2, sorted.end());
    const float typical = sorted[sorted.size() / 2];
    ASSERT_GT (typical, 0.0f);
    const auto quiet = std::count_if (peaks.begin(), peaks.end(), [&] (float v) { return v < 0.01f * typical; });
    EXPECT_EQ (quiet, 0) << "of " << peaks.size() << " blocks";
}

INSTANTIATE_TEST_SUITE_P (processors, dryStorm,
                          ::testing::Values (stormCase { "plugin", false }, stormCase { "liveMode", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
