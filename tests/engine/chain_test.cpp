// Chain operations, processing order, routing kinds and the chain mix.

#include "tests/engine/enginefixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tubeforge::test
{
namespace
{
// Translates the modules of a sub-chain back into letters by pointer: the first entry of named is
// A, the second B, and so on. A module that is not in named adds nothing, so the result comes out
// shorter than the sub-chain and a comparison with the expected letters fails.
std::vector<juce::String> order (jcEngine& e, int chain, int sub, const std::vector<jcModule*>& named)
{
    std::vector<juce::String> names;
    for (int i = 0; i < e.getNumModules (chain, sub); ++i)
    {
        auto* m = e.getModuleAt (chain, sub, i);
        for (size_t k = 0; k < named.size(); ++k)
            if (named[k] == m)
                names.push_back (juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    }
    return names;
}

// Both indices refer to the order before the move. Moving 0 to 2 puts A in front of C, which gives
// B, A, C, D: A ends at index 1, since its own old place closes up behind it.
struct moveCase
{
    int from, to;
    std::vector<juce::String> expected;
};

class moveTest : public ::testing::TestWithParam<moveCase>
{
};

TEST_P (moveTest, dropsInFrontOfTheModuleAtTheTarget)
{
    engineWorld w;
    std::vector<jcModule*> m;
    for (int i = 0; i < 4; ++i)
        m.push_back (w.insert (gainUuid));
    // Read after the four inserts, so that the comparison at the end counts only what the move
    // itself adds.
    const int before = w.engine->getPresetChangeCounter();
    EXPECT_TRUE (w.engine->moveModuleWithinSubChain (0, 0, GetParam().from, GetParam().to));
    EXPECT_EQ (order (*w.engine, 0, 0, m), GetParam().expected);
    EXPECT_TRUE (w.engine->isPresetModified());
    EXPECT_GT (w.engine->getPresetChangeCounter(), before);
}

// The rows cover the edges of the target: -1 goes to the front, 4 is one past the end and 99 far
// past it, and both of these append. Moving 2 onto itself leaves the order alone, yet the call
// must still return true and raise the change counter.
INSTANTIATE_TEST_SUITE_P (moves, moveTest,
                          ::testing::Values (moveCase { 0, 2, { "B", "A", "C", "D" } },
                                             moveCase { 3, 1, { "A", "D", "B", "C" } },
                                             moveCase { 1, -1, { "B", "A", "C", "D" } },
                                             moveCase { 2, 2, { "A", "B", "C", "D" } },
                                             moveCase { 0, 4, { "B", "C", "D", "A" } },
                                             moveCase { 1, 99, { "A", "C", "D", "B" } }),
                          [] (const auto& info) {
                              return "from" + std::to_string (info.param.from) + "_to"
                                     + (info.param.to < 0 ? "Minus" + std::to_string (-info.param.to) : std::to_string (info.param.to));
                          });

// The sub-chain already holds two modules when the third goes in at index, so position 2 means it
// was appended.
struct insertCase
{
    int index;
    int expectedPosition;
};

class insertTest : public ::testing::TestWithParam<insertCase>
{
};

TEST_P (insertTest, placesAtTheIndexOrAppends)
{
    engineWorld w;
    w.insert (gainUuid);
    w.insert (gainUuid);
    auto* m = w.insert (gainUuid, 0, 0, GetParam().index);
    ASSERT_NE (m, nullptr);
    int chain, sub, index;
    ASSERT_TRUE (w.engine->findModule (m, chain, sub, index));
    EXPECT_EQ (index, GetParam().expectedPosition);
    EXPECT_EQ (w.engine->getNumModules (0, 0), 3);
}

// Here -1, 2 and 50 all append, while 0 and 1 push the existing modules back. Three rows share
// position 2, so the test name needs the index as well: GoogleTest requires the names within a
// suite to differ.
INSTANTIATE_TEST_SUITE_P (inserts, insertTest,
                          ::testing::Values (insertCase { -1, 2 }, insertCase { 2, 2 }, insertCase { 50, 2 },
                                             insertCase { 0, 0 }, insertCase { 1, 1 }),
                          [] (const auto& info) {
                              const int i = info.param.index;
                              return "index" + (i < 0 ? "Minus" + std::to_string (-i) : std::to_string (i)) + "_modules"
                                     + std::to_string (info.param.expectedPosition);
                          });

TEST (chainOperations, insertRefusesUnknownModulesWrongTreesAndMissingChains)
{
    engineWorld w;
    EXPECT_EQ (w.insert ("00000000000000000000000000000042"), nullptr);

    const int before = w.engine->getPresetChangeCounter();
    // Chain and sub-chain are valid here, so what gets the call refused is the type of the tree,
    // "preset" instead of "module".
    EXPECT_EQ (w.engine->insertModule (nullptr, gainUuid, 0, 0, juce::ValueTree ("preset"), {}, -1, false), nullptr);
    EXPECT_GT (w.engine->getPresetChangeCounter(), before) << "a failed insert still marks the preset";

    // With -1 for chain and sub-chain the place has to come from the tree, and this one carries
    // none.
    EXPECT_EQ (w.engine->insertModule (nullptr, gainUuid, -1, -1, juce::ValueTree ("module"), {}, -1, false), nullptr);

    // The same call as above, but now the tree names its place: the module lands in chain 1,
    // sub-chain 2, although both arguments are -1.
    juce::ValueTree placed ("module");
    placed.setProperty ("iChain", 1, nullptr);
    placed.setProperty ("iSubChain", 2, nullptr);
    auto* m = w.engine->insertModule (nullptr, gainUuid, -1, -1, placed, {}, -1, false);
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (w.engine->getNumModules (1, 2), 1);
    EXPECT_EQ (m->getChannelsInUse(), 1) << "a given state keeps its channel count, even in the effects";
    EXPECT_EQ (w.insert (gainUuid, 0, 2)->getChannelsInUse(), 2) << "a fresh effects module is stereo";
}

TEST (chainOperations, replacingKeepsTheLengthAndDeletingEmptiesTheQueue)
{
    engineWorld w;
    auto* a = w.insert (gainUuid);
    w.insert (gainUuid);
    // The last argument turns the insert into a replacement: the module at index 0 gives way to
    // the new one and the length stays 2, where a plain insert would make it 3.
    auto* b = w.engine->insertModule (nullptr, switchUuid, 0, 0, {}, {}, 0, true);
    EXPECT_EQ (w.engine->getNumModules (0, 0), 2);
    EXPECT_EQ (w.engine->getModuleAt (0, 0, 0), b);
    int chain, sub, index;
    EXPECT_FALSE (w.engine->findModule (a, chain, sub, index));

    // Queued changes of a deleted module are withdrawn with it.
    w.engine->getParamThread().shutDown();
    // The parameter thread is shut down first so that it cannot work off these two changes itself.
    // The empty queue at the end is then the doing of deleteModule.
    w.engine->getParamThread().post (b, "iSelect", 1, false);
    w.engine->getParamThread().post (b, "fGainA", 1.0, false);
    w.engine->deleteModule (b, true);
    EXPECT_EQ (w.engine->getParamThread().getQueueSize(), 0);
}

TEST (chainOperations, deletingARoutingModuleDeletesItsGroupButNotThePlainModulesBetween)
{
    engineWorld w;
    w.insert (split1Uuid);
    auto* plain = w.insert (gainUuid);
    w.insert (split2Uuid);
    auto* mixer = w.insert (mixerUuid);
    // The indices are 0 split, 1 gain, 2 split, 3 mixer, and all of them fall into group 0.
    // Deleting the mixer takes 0, 2 and 3 with it; the gain module carries the same group number
    // but stays, and moves up to index 0.
    w.engine->assignRoutingGroups();
    EXPECT_EQ (mixer->m_iRoutingGroup, 0);
    EXPECT_EQ (plain->m_iRoutingGroup, 0);
    EXPECT_FALSE (w.engine->isOutsideRoutingGroup (0, 0, 1));
    EXPECT_TRUE (w.engine->isOutsideRoutingGroup (0, 0, 0)) << "the opening module is outside";
    w.engine->deleteModule (mixer, true);
    ASSERT_EQ (w.engine->getNumModules (0, 0), 1);
    EXPECT_EQ (w.engine->getModuleAt (0, 0, 0), plain);
}

TEST (chainOperations, routingGroupsRunOnAcrossSubChainsUntilAMixer)
{
    engineWorld w;
    auto* open = w.insert (split1Uuid, 0, 0);
    auto* amp = w.insert (gainUuid, 0, 1);
    auto* mixer = w.insert (mixerUuid, 0, 1);
    auto* after = w.insert (gainUuid, 0, 2);
    auto* second = w.insert (split1Uuid, 1, 0);
    // The group opened in sub-chain 0 stays open into sub-chain 1, where the mixer closes it, so
    // the module in sub-chain 2 gets -1. The numbers run on from chain to chain: the split in
    // chain 1 opens group 1, not a new group 0.
    w.engine->assignRoutingGroups();
    EXPECT_EQ (open->m_iRoutingGroup, 0);
    EXPECT_EQ (amp->m_iRoutingGroup, 0);
    EXPECT_EQ (mixer->m_iRoutingGroup, 0);
    EXPECT_EQ (after->m_iRoutingGroup, -1);
    EXPECT_EQ (second->m_iRoutingGroup, 1);
}

TEST (chainOperations, subChainSwitchesRebuildOnlyTheirChainsList)
{
    engineWorld w;
    w.insert (gainUuid, 0, 1);
    w.insert (gainUuid, 1, 1);
    w.engine->paramToCore ("bEnableAmpsA", 2, true, true);
    EXPECT_TRUE (w.engine->getProcessingList (0).empty()) << "only 1 switches on";
    EXPECT_EQ (w.engine->getProcessingList (1).size(), 1u);
    w.engine->paramToCore ("bEnableAmpsA", 1, true, true);
    EXPECT_EQ (w.engine->getProcessingList (0).size(), 1u);

    // Sub-chain 2 is the one the effects switch governs, as sub-chain 1 is for the amps switch
    // above. The module stays in its chain when the switch goes off; what changes is that
    // usesChainInput no longer counts it.
    w.insert (chainInputUuid, 1, 2);
    EXPECT_TRUE (w.engine->usesChainInput());
    w.engine->paramToCore ("bEnableEffectsB", 0, true, true);
    EXPECT_FALSE (w.engine->usesChainInput()) << "a switched-off chain-input module does not count";
}

TEST (chainOperations, clearingEverythingEmptiesTheRigAndClearsTheMark)
{
    engineWorld w;
    w.insert (gainUuid, 0, 0);
    w.insert (gainUuid, 1, 2);
    w.engine->clearEverythingRelatedToPreset();
    EXPECT_EQ (w.engine->getNumModules (0, 0) + w.engine->getNumModules (1, 2), 0);
    EXPECT_FALSE (w.engine->isPresetModified());
}

//======================================================================================================================
// Routing kinds and processing order

struct kindCase
{
    const char* uuid;
    // The kind the module has by itself and the kind it is routed by agree in every row but the
    // chain-input one, which is 1 by itself and routed as 0, like a plain module.
    int ownKind;
    int routingKind;
    int inputs;
};

class kindTest : public ::testing::TestWithParam<kindCase>
{
};

TEST_P (kindTest, comesFromTheInputsAndTheName)
{
    engineWorld w;
    auto* m = w.insert (GetParam().uuid);
    ASSERT_NE (m, nullptr);
    w.run (64, 0.1f, 0.1f);
    EXPECT_EQ (m->getOwnRoutingKind(), GetParam().ownKind);
    EXPECT_EQ (m->getRoutingKind(), GetParam().routingKind);
    EXPECT_EQ (m->getInputCircuitCount(), GetParam().inputs);
}

// The input count alone does not settle the kind: the mixer and the chain-input module both have
// two inputs, yet report 7 and 1. The test names stay distinct because no two rows share an own
// kind.
INSTANTIATE_TEST_SUITE_P (kinds, kindTest,
                          ::testing::Values (kindCase { gainUuid, 0, 0, 1 }, kindCase { split1Uuid, 2, 2, 1 },
                                             kindCase { split2Uuid, 3, 3, 1 }, kindCase { mixerUuid, 7, 7, 2 },
                                             kindCase { chainInputUuid, 1, 0, 2 }),
                          [] (const auto& info) { return "kind" + std::to_string (info.param.ownKind) + "_inputs" + std::to_string (info.param.inputs); });

TEST (processingOrder, runsFromTheInputsToTheOutput)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    w.run (16, 0.1f, 0.1f);
    ASSERT_EQ (m->getStepCount(), 3);
    // The list is kept from the output backwards: entry 0 is the output circuit and the last entry
    // the input. Code that wants the signal's order has to read it from the end. The local name
    // hides the helper order() in this test.
    const auto& order = m->getProcessingOrder();
    EXPECT_EQ (order[0]->getTypeName(), "moduleoutput");
    EXPECT_EQ (order[1]->getTypeName(), "simplegain");
    EXPECT_EQ (order[2]->getTypeName(), "moduleinput");
    EXPECT_EQ (m->getOutputCircuitCount(), 1);
}

TEST (processingOrder, aSwitchOrdersOnlyItsActiveInputAndReordersWhenItChanges)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    auto out = w.run (64, 0.2f, 0.2f);
    EXPECT_EQ (m->getStepCount(), 4) << "output, switch, gain A, input";
    EXPECT_NEAR (out[0].back(), 0.2f, 1e-6f);
    m->paramToCoreInternal ("iSelect", 1, false);
    out = w.run (64, 0.2f, 0.2f);
    EXPECT_EQ (m->getStepCount(), 4);
    EXPECT_NEAR (out[0].back(), 0.05f, 1e-6f) << "gain B: x 0.25";
}

// Each branch starts from the signal that enters the group, and the mixer adds them: 0.2 + 0.1 =
// 0.3. Were the two splits run one after the other, 0.4 * 0.5 * 0.25 = 0.05 would come out.
TEST (processingOrder, mixerTakesTheBranchesOfItsGroup)
{
    engineWorld w;
    w.insert (split1Uuid);
    w.insert (split2Uuid);
    w.insert (mixerUuid);
    const auto out = w.run (64, 0.4f, 0.4f);
    EXPECT_NEAR (out[0].back(), 0.4f * 0.5f + 0.4f * 0.25f, 1e-6f);
    EXPECT_NEAR (out[1].back(), 0.4f * 0.5f + 0.4f * 0.25f, 1e-6f) << "both branches reach the right channel";
}

// The second input of the module is the engine's input, untouched by the gain before it: 0.2 from
// the chain plus 0.4 gives 0.6.
TEST (processingOrder, chainInputModuleAddsTheEngineInput)
{
    engineWorld w;
    w.insert (gainUuid);
    w.insert (chainInputUuid);
    const auto out = w.run (64, 0.4f, 0.4f);
    EXPECT_NEAR (out[0].back(), 0.4f * 0.5f + 0.4f, 1e-6f);
}

//======================================================================================================================
// Chain mix, pan and invert

struct mixCase
{
    // 0 is chain A alone, 1 is chain B alone.
    double mix;
    int invert;
    // 0 is hard left, 1 hard right. In the middle the factor is 2 * 0.5 = 1 on both sides, so a
    // centred chain keeps its level.
    double panA, panB;
};

class mixTest : public ::testing::TestWithParam<mixCase>
{
};

TEST_P (mixTest, mixesPansAndInvertsBothChains)
{
    engineWorld w;
    w.insert (gainUuid, 0, 1);   // chain A: x 0.5
    w.insert (switchUuid, 1, 1); // chain B: x 1
    const auto& c = GetParam();
    w.engine->paramToCore ("chain_mix", c.mix, true, true);
    w.engine->paramToCore ("chain_b_invert", c.invert, true, true);
    w.engine->paramToCore ("chain_a_pan", c.panA, true, true);
    w.engine->paramToCore ("chain_b_pan", c.panB, true, true);
    const auto out = w.run (256, 0.2f, 0.2f);
    const double a = 0.2 * 0.5, b = 0.2 * (c.invert == 1 ? -1.0 : 1.0);
    // Pan and mix multiply, and the chains add. For mix 0.7 and pan B 0.9, with a = 0.1 and b =
    // 0.2: left is 0.1 * 0.3 + 0.2 * 0.2 * 0.7 = 0.058, right is 0.03 + 0.2 * 1.8 * 0.7 = 0.282.
    // Inversion only changes the sign of b.
    const double left = a * 2.0 * (1.0 - c.panA) * (1.0 - c.mix) + b * 2.0 * (1.0 - c.panB) * c.mix;
    const double right = a * 2.0 * c.panA * (1.0 - c.mix) + b * 2.0 * c.panB * c.mix;
    EXPECT_NEAR (out[0].back(), left, 1e-5);
    EXPECT_NEAR (out[1].back(), right, 1e-5);
    EXPECT_NEAR (out[0][0], 0.0, 1e-7) << "both chains are delayed by 2 samples";
}

INSTANTIATE_TEST_SUITE_P (mixes, mixTest,
                          ::testing::Values (mixCase { 0.5, 0, 0.5, 0.5 }, mixCase { 0.25, 0, 0.5, 0.5 },
                                             mixCase { 0.25, 1, 0.5, 0.5 }, mixCase { 0.5, 0, 0.25, 0.5 },
                                             mixCase { 0.7, 0, 0.5, 0.9 }, mixCase { 0.0, 0, 0.5, 0.5 }),
                          [] (const auto& info) {
                              const auto& c = info.param;
                              return readableName ("mix " + juce::String (c.mix) + (c.invert != 0 ? " inverted" : "")
                                                   + " pan " + juce::String (c.panA) + " " + juce::String (c.panB));
                          });

TEST (chainMix, anEmptyChainAPassesChainBWithoutDelayPanOrLevel)
{
    engineWorld w;
    w.insert (gainUuid, 1, 0);
    // A mix of 0.1 would leave 0.01 of chain B's signal if it were applied. The very first sample
    // must already be 0.2 * 0.5 = 0.1, which rules out both the mix and the 2 samples of delay.
    w.engine->paramToCore ("chain_mix", 0.1, true, true);
    const auto out = w.run (32, 0.2f, 0.2f);
    EXPECT_NEAR (out[0][0], 0.1f, 1e-6f);
}

TEST (engineBlock, aBusyEngineOutputsExactSilenceAndMutedBlocksStillMeter)
{
    engineWorld w;
    w.insert (gainUuid);
    w.engine->raiseBusyCounter();
    auto out = w.run (64, 0.3f, 0.3f);
    w.engine->lowerBusyCounter();
    // Compared exactly, without a tolerance: a busy block has to hold true zeros, not merely
    // something very quiet.
    for (auto& channel : out)
        for (float v : channel)
            EXPECT_EQ (v, 0.0f);

    w.engine->paramToCore ("global_streaming_routing_mute_toggle", 1, true, true);
    out = w.run (64, 0.3f, 0.3f);
    EXPECT_EQ (out[0].back(), 0.0f);
    EXPECT_GT ((double) w.engine->getParameterValue ("outputlevel"), 0.0) << "the meter sees the signal before the mute";
    EXPECT_EQ ((int) w.engine->getParameterValue ("global_streaming_routing_mute"), 1);
    // The toggle flips at each 1 it receives, so the same value that switched the mute on takes it
    // off again.
    w.engine->paramToCore ("global_streaming_routing_mute_toggle", 1, true, true);
    EXPECT_EQ (w.engine->getGlobalRoutingMode(), 0);
}

// A host playing small blocks (64 samples at 48 kHz: the fade in after a hold spans three of them) while the engine
// is busy now and then: the output fades out where it was and back in to the tone, with no click anywhere, whichever
// point of the tone the hold ends at.
TEST (engineBlock, aBlockHeldWhileBusyFadesOutAndBackInWithoutAClick)
{
    engineWorld w;
    w.insert (gainUuid);
    constexpr int n = 64;
    // The sample count and the last output sample live outside the lambda, so the tone runs on
    // from one call to the next and a jump at the seam between two blocks is measured too.
    long sample = 0;
    float previous = 0.0f;
    const auto play = [&] (int blocks) {
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i, ++sample)
            {
                const auto x = (float) (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * (double) sample / 48000.0));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            juce::MidiBuffer midi;
            w.processor->processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                largest = std::max (largest, std::abs (buffer.getSample (0, i) - previous));
                previous = buffer.getSample (0, i);
            }
        }
        return largest;
    };
    // The start from silence is played away first, so that the next 100 blocks give the tone's own
    // largest step.
    play (100);
    const float steady = play (100);
    ASSERT_GT (steady, 1e-3f);
    // A fade's own slope: a full swing of the tone over the 3 ms fade.
    const float fadeSlope = 0.8f / (0.003f * 48000.0f);
    for (int hold = 1; hold <= 3; ++hold)
        for (int phase = 0; phase < 15; ++phase)
        {
            // One period of the 50 Hz tone is 960 samples, or 15 blocks; phase lengthens the
            // stretch after each hold and so shifts where the next one falls. The 8 blocks at
            // least (512 samples) let the fade in, which spans three, finish before the engine is
            // busy again.
            w.engine->raiseBusyCounter();
            float largest = play (hold);
            w.engine->lowerBusyCounter();
            largest = std::max (largest, play (8 + phase));
            // The slope of the tone and that of the fade can add up, hence the sum. The fade's
            // part is 0.8 / 144, about 0.0056, while a hard cut near the peak would step by the
            // whole level of the tone.
            EXPECT_LE (largest, steady + fadeSlope) << "held " << hold << " blocks, released at block " << phase << " of the tone";
        }
}

// Another thread holds the chain lock for a moment while a tone plays (as a result put into service while the
// module plays does, when its thread is held off the processor meanwhile): the blocks that cannot run the chains play
// on from the recent output and none falls silent; the tone comes back with no step beyond a cross-fade's, whichever
// point of the tone the hold begins at, however many blocks it lasts, and also when a second hold comes a block
// later, while the tone is still fading back (with blocks of 64 samples the fade spans three of them).
struct missedLockCase
{
    int blockSize;
};

class missedChainLock : public ::testing::TestWithParam<missedLockCase>
{
};

TEST_P (missedChainLock, aBlockThatMissesItPlaysOnWithoutAGapOrAClick)
{
    engineWorld w;
    w.insert (gainUuid);
    const int n = GetParam().blockSize;
    constexpr float amplitude = 0.5f;
    long sample = 0;
    float previous = 0.0f;
    struct played
    {
        // quietestRms starts far above any level of the tone, so the first block replaces it. It
        // is kept per block: a single silent block shows, where an average over the run would hide
        // it.
        float largestStep = 0.0f, quietestRms = 1e9f;
    };
    // A 440 Hz tone: its period does not divide the loop the output plays on with, so the loop's seams are heard.
    const auto play = [&] (int blocks) {
        played p;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i, ++sample)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) sample / 48000.0));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            juce::MidiBuffer midi;
            w.processor->processBlock (buffer, midi);
            p.quietestRms = std::min (p.quietestRms, buffer.getRMSLevel (0, 0, n));
            for (int i = 0; i < n; ++i)
            {
                p.largestStep = std::max (p.largestStep, std::abs (buffer.getSample (0, i) - previous));
                previous = buffer.getSample (0, i);
            }
        }
        return p;
    };
    // Blocks played while another thread holds the chain lock.
    const auto playHeld = [&] (int blocks) {
        std::atomic<bool> held { false }, release { false };
        std::thread other ([&] {
            // The lock has to be held by another thread, because a JUCE CriticalSection lets its
            // own thread in again and the block would then not miss it.
            const juce::ScopedLock chain (w.engine->getChainLock());
            held = true;
            while (! release)
                std::this_thread::yield();
        });
        // Without this wait the first blocks could still get the lock and would run the chains
        // normally.
        while (! held)
            std::this_thread::yield();
        const auto during = play (blocks);
        release = true;
        // The join makes sure the lock is free before the next block plays, and that the thread is
        // done with the flags it holds by reference before they go out of scope.
        other.join();
        return during;
    };
    // 20 * 512 / n keeps the length at 10240 samples for either block size: 20 blocks of 512 or
    // 160 of 64.
    play (20 * 512 / n);
    const auto steady = play (20 * 512 / n);
    ASSERT_GT (steady.quietestRms, 0.1f);
    // A cross-fade's own slope: a full swing of the tone over the loop's 2.5 ms seams.
    const float crossFadeSlope = 2.0f * amplitude / (0.0025f * 48000.0f);
    for (int hold = 1; hold <= 3; ++hold)
        for (int phase = 0; phase < 6; ++phase)
        {
            play (2 + phase);
            const auto during = playHeld (hold);
            // One block is too short for the fade back to end when blocks have 64 samples, so the
            // second hold starts in the middle of it.
            const auto between = play (1);
            const auto again = playHeld (1);
            const auto after = play (512 / n);
            // The level is checked only in this stretch; the 512 samples before it are left for
            // the tone to return and are measured for steps alone.
            const auto back = play (8 * 512 / n);
            // A block of 512 samples (10.7 ms) would be heard as a gap; one of 64 is shorter than the fade itself.
            if (n >= 512)
                EXPECT_GT (during.quietestRms, 0.5f * steady.quietestRms)
                    << "held " << hold << " blocks after " << phase << ": a block fell silent";
            const float largest = std::max ({ during.largestStep, between.largestStep, again.largestStep, after.largestStep,
                                              back.largestStep });
            EXPECT_LE (largest, steady.largestStep + crossFadeSlope) << "held " << hold << " blocks after " << phase;
            EXPECT_GT (back.quietestRms, 0.9f * steady.quietestRms) << "the tone came back";
        }
    // The engine busy for a block a little earlier (its output faded out and back in): what the output plays on with
    // is what played, that fade included, so the loop, which reaches back 20 ms, replays no step where it was.
    for (int gap = 640; gap <= 896; gap += 64)
    {
        w.engine->raiseBusyCounter();
        const auto busy = play (1);
        w.engine->lowerBusyCounter();
        // The gap is rounded down to whole blocks: 10 to 14 blocks of 64, but a single one of 512
        // for every gap. The busy block thus stays within the 960 samples (20 ms) that the loop
        // reaches back.
        const auto before = play (std::max (1, gap / n));
        const auto during = playHeld (3);
        const auto after = play (8 * 512 / n);
        const float largest = std::max ({ busy.largestStep, before.largestStep, during.largestStep, after.largestStep });
        EXPECT_LE (largest, steady.largestStep + crossFadeSlope) << "held 3 blocks " << gap << " samples after a busy block";
    }
}

INSTANTIATE_TEST_SUITE_P (blocks, missedChainLock, ::testing::Values (missedLockCase { 512 }, missedLockCase { 64 }),
                          [] (const auto& info) { return "of" + std::to_string (info.param.blockSize) + "Samples"; });

TEST (auditionClip, playsOverTheOutputEvenWhileBusyAndEndsAfterItsLastSample)
{
    engineWorld w;
    {
        juce::AudioBuffer<float> clip (1, 1000);
        for (int i = 0; i < 1000; ++i)
            clip.setSample (0, i, 0.25f);
        const auto file = testDataFolder().getChildFile ("clip.wav");
        // A JUCE output stream on an existing file starts at its end, so a clip left by an earlier
        // run would be appended to.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the stream. It is destroyed at the end of this scope, which
        // completes the file before the engine is asked to load it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (clip, 0, 1000);
    }
    w.engine->paramToCore ("audition", "../clip.wav", true, true);
    EXPECT_FALSE (w.engine->hasAuditionClip()) << "a clip name may not leave the data folder";
    w.engine->paramToCore ("audition", "clip.wav", true, true);
    ASSERT_TRUE (w.engine->hasAuditionClip());
    EXPECT_EQ ((int) w.engine->getParameterValue ("audition"), 1);
    // Starting a clip is an action, not a setting, so it must not end up in the saved state.
    EXPECT_FALSE (w.engine->getStateTree().hasProperty ("audition"));

    auto out = w.run (512, 0.0f, 0.0f);
    EXPECT_NEAR (out[0][0], 0.25f, 1e-6f);
    EXPECT_NEAR (out[1][511], 0.25f, 1e-6f);
    w.engine->raiseBusyCounter();
    out = w.run (512, 0.3f, 0.3f);
    w.engine->lowerBusyCounter();
    // The clip has 1000 samples and the first block took 512, so 488 are left: indices 0 to 487 of
    // this block, with silence from 488 on.
    EXPECT_NEAR (out[0][487], 0.25f, 1e-6f) << "the clip goes on while the engine is busy";
    EXPECT_EQ (out[0][488], 0.0f) << "and nothing else is heard";
    EXPECT_TRUE (w.engine->hasAuditionClip());
    w.run (512, 0.0f, 0.0f);
    EXPECT_FALSE (w.engine->hasAuditionClip()) << "deleted at the start of the third block";

    w.engine->paramToCore ("audition", "clip.wav", true, true);
    // The different case shows that names are compared without regard to it.
    w.engine->paramToCore ("audition", "CLIP.wav", true, true);
    EXPECT_FALSE (w.engine->hasAuditionClip()) << "the same name again stops it";
}

TEST (engineBlock, cpuLoadReadingDrainsTheHistory)
{
    engineWorld w;
    for (int i = 0; i < 5; ++i)
        w.run (64, 0.1f, 0.1f);
    const auto first = w.engine->getParameterValue ("cpuusage");
    ASSERT_NE (first.getBinaryData(), nullptr);
    EXPECT_EQ (first.getBinaryData()->getSize() % 4, 0u);
    EXPECT_GE (first.getBinaryData()->getSize(), 4u);
    // No block has run since the first reading, so this one must give an empty block of data,
    // still present but with size 0.
    const auto second = w.engine->getParameterValue ("cpuusage");
    EXPECT_EQ (second.getBinaryData()->getSize(), 0u);
}

TEST (engineInput, aNullLeftChannelWithARightChannelGivesNoStaleLeftData)
{
    engineWorld w;
    // Leaves a signal behind from an earlier block, so that left data kept from it would show up
    // as something other than 0.
    w.run (64, 0.3f, 0.3f);
    // The outputs start at 9, so a channel that process does not write is noticed.
    std::vector<float> right (64, 0.2f), outLeft (64, 9.0f), outRight (64, 9.0f);
    float* in[2] { nullptr, right.data() };
    float* out[2] { outLeft.data(), outRight.data() };
    // With monoize off the right channel stays out of the left one, whose expected value is 0.
    w.engine->paramToCore ("monoize", 0, true, true);
    w.engine->process (in, out, 64);
    EXPECT_EQ (outLeft.back(), 0.0f);
    EXPECT_NEAR (outRight.back(), 0.2f, 1e-6f);
}
} // namespace
} // namespace tubeforge::test
