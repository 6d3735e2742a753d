// Host automation on a live audio thread: every factory preset plays in a live (not offline) plug-in processor while
// the host ramps each control the preset binds to a host parameter, one change stamped inside each block as the
// VST3 and LV2 wrappers hand them over, with the callback lock held around each block as the wrappers hold it. The
// audio thread allocates nothing and makes no call that may wait for a lock; every control lands where the host
// left it, and the sound follows Volume. A change the engine cannot hand on at once (the parameter thread's inbox
// full) is handed on with a later block, never dropped.

#include "engine/threads.h"
#include "hosts/plugin/factoryprograms.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "tests/engine/datafolderuse.h"
#include "tests/support/audiothreadcounts.h"
#include "tests/support/lockwaithook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

void lockWaitMade()
{
    tubeforge::test::audiothread::noteLockWait();
}

namespace tubeforge::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int volumeIndex = 4;
constexpr int rampBlocks = 24;

// A plucked-string-like input, loud enough to drive the amplifier.
void fill (juce::AudioBuffer<float>& buffer, long start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = (double) (start + i) / rate;
        const float v = (float) (0.2 * std::sin (2.0 * 3.14159265358979323846 * 110.0 * t)
                                 * std::exp (-3.0 * std::fmod (t, 0.5)));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, v);
    }
}

double rmsOf (const juce::AudioBuffer<float>& buffer)
{
    double s = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        s += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    return std::sqrt (s / std::max (1, buffer.getNumSamples()));
}

// A live processor of one factory program, prepared and played in, and the DI it plays.
struct liveRig
{
    liveRig (int program, int blockSize) : block (blockSize), buffer (2, blockSize)
    {
        useDataFolder (dataFolderLocation::factory());
        processor.reset (createPluginFilter());
        processor->setCurrentProgram (program);
        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->setNonRealtime (false);
        processor->prepareToPlay (rate, block);
        for (int b = 0; b < 8; ++b)
            play();
    }
    ~liveRig() { processor->releaseResources(); }

    // One block as a wrapper runs it: the stamped change (if any) handed over, then the block under the callback
    // lock. With `counted`, the audio thread's allocations and lock waits are counted meanwhile.
    double play (int index = -1, float value = 0.0f, bool counted = false)
    {
        fill (buffer, played);
        played += buffer.getNumSamples();
        const juce::ScopedLock wrapper (processor->getCallbackLock());
        if (counted)
        {
            const audiothread::countingScope counting;
            if (index >= 0)
                processor->addStampedChange (index, buffer.getNumSamples() / 2, value);
            processor->processBlock (buffer, midi);
        }
        else
        {
            if (index >= 0)
                processor->addStampedChange (index, buffer.getNumSamples() / 2, value);
            processor->processBlock (buffer, midi);
        }
        return rmsOf (buffer);
    }

    // Everything the changes asked of the parameter thread applied (off the audio thread), and a few blocks played.
    void settle()
    {
        for (int b = 0; b < 4; ++b)
        {
            processor->getEngine()->getParamThread().deliverQueued();
            play();
        }
    }

    int block;
    std::unique_ptr<jAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long played = 0;
};

class hostAutomation : public ::testing::TestWithParam<int>
{
};

TEST_P (hostAutomation, liveAutomation)
{
    const int block = GetParam();
    useDataFolder (dataFolderLocation::factory());
    const auto& programs = factoryPrograms();
    ASSERT_GE (programs.size(), 30u);
    for (int program = 0; program < (int) programs.size(); ++program)
    {
        const auto& name = programs[(size_t) program].name;
        liveRig rig (program, block);
        auto& processor = *rig.processor;
        audiothread::allocations = 0;
        audiothread::lockWaits = 0;
        // The sound follows Volume, as the host automates it.
        ASSERT_TRUE (processor.describeHostParameter (volumeIndex).bound) << name;
        // Each level over a whole period of the DI's plucks (half a second), which starts where the other's starts.
        const auto levelAt = [&rig] (float volume) {
            rig.play (volumeIndex, volume, true);
            rig.settle();
            const long period = (long) (rate / 2.0);
            while (rig.played % period != 0)
            {
                const long left = period - rig.played % period;
                if (left < rig.block)
                {
                    rig.buffer.setSize (2, (int) left, false, false, true);
                    rig.play();
                    rig.buffer.setSize (2, rig.block, false, false, true);
                }
                else
                    rig.play();
            }
            double power = 0.0;
            for (long b = 0; b < period / rig.block; ++b)
            {
                const double rms = rig.play();
                power += rms * rms;
            }
            return std::sqrt (power);
        };
        const double loud = levelAt (1.0f), quiet = levelAt (0.0f);
        // (The Parlour 40 Lead, driven into its power stage, moves least: 2.2 dB.)
        EXPECT_GT (20.0 * std::log10 (loud / std::max (quiet, 1e-12)), 1.0) << name << ": Volume up against down (" << 20.0 * std::log10 (loud) << " and " << 20.0 * std::log10 (quiet) << " dB)";
        int automated = 0;
        for (int index = 0; index < (int) processor.getParameters().size(); ++index)
        {
            const auto d = processor.describeHostParameter (index);
            if (! d.bound)
                continue;
            // A ramp up and down across the control's range (a switch steps through its positions), ending away
            // from where the preset holds it.
            const float end = d.value > 0.5f ? 0.0f : 1.0f;
            const float start = 1.0f - end;
            for (int b = 0; b < rampBlocks; ++b)
                rig.play (index, start + (end - start) * (float) b / (float) (rampBlocks - 1), true);
            ++automated;
            rig.settle();
            EXPECT_NEAR (processor.getParameters()[index]->getValue(), end, 0.002f)
                << name << ": " << d.name << " (host parameter " << index << ") did not land where the host left it";
        }
        EXPECT_GT (automated, 0) << name;
        EXPECT_EQ (audiothread::allocations.load(), 0) << name << ": allocations on the audio thread";
        EXPECT_EQ (audiothread::lockWaits.load(), 0) << name << ": calls that may wait for a lock on the audio thread";
    }
}

// Holds the parameter thread's deliveries in their turn until released, so that its inbox fills.
struct heldTurns : deliveryTurns
{
    void waitForTurn (jcEngine&) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        entered = true;
        changed.notify_all();
        changed.wait (lock, [this] { return released; });
    }
    void turnDone (jcEngine&) override {}
    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
};

// The first factory program's Amp gain (a control the parameter thread applies) turned from the bottom to the top in one
// block: the level of the 16 blocks that follow once everything has been applied. With `fullInbox` the parameter
// thread's inbox is full when the change comes (its deliveries held back, the inbox filled to the brim) and stays
// so for `heldBlocks` blocks; with `turned` false the control is never turned.
double levelAfterGainTurn (bool turned, bool fullInbox, int heldBlocks, long& allocations, long& lockWaits)
{
    constexpr int gainIndex = 0;
    liveRig rig (0, 256);
    auto& processor = *rig.processor;
    auto& thread = processor.getEngine()->getParamThread();
    EXPECT_TRUE (processor.describeHostParameter (gainIndex).bound);
    rig.play (gainIndex, 0.0f);
    rig.settle();
    heldTurns turns;
    if (fullInbox)
    {
        thread.setTurns (&turns);
        EXPECT_TRUE (thread.post (nullptr, "held", 0, false));
        turns.waitUntilHeld();
        int posted = 0;
        while (thread.post (nullptr, "filler", posted, false))
            ++posted;
        EXPECT_GE (posted, (int) jParamThread::inboxSize - 1);
    }
    audiothread::allocations = 0;
    audiothread::lockWaits = 0;
    rig.play (gainIndex, turned ? 1.0f : 0.0f, true);
    for (int b = 0; b < heldBlocks; ++b)
        rig.play (-1, 0.0f, true);
    if (fullInbox)
    {
        turns.release();
        thread.setTurns (nullptr);
    }
    // The blocks after the inbox has room again: the change waiting with the engine is handed over with them.
    for (int b = 0; b < 4; ++b)
    {
        rig.play (-1, 0.0f, true);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    allocations = audiothread::allocations.load();
    lockWaits = audiothread::lockWaits.load();
    rig.settle();
    rig.settle();
    double sum = 0.0;
    for (int b = 0; b < 16; ++b)
        sum += rig.play();
    return 20.0 * std::log10 (sum / 16.0);
}

TEST (hostAutomation, fullParameterInbox)
{
    long allocations = 0, lockWaits = 0;
    const double atOnce = levelAfterGainTurn (true, false, 6, allocations, lockWaits);
    const double refused = levelAfterGainTurn (true, true, 6, allocations, lockWaits);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (lockWaits, 0);
    const double unturned = levelAfterGainTurn (false, false, 6, allocations, lockWaits);
    // Far apart when the value is lost (the control stays at the bottom) ...
    EXPECT_GT (std::abs (atOnce - unturned), 3.0) << atOnce << " dB turned, " << unturned << " dB not turned";
    // ... and within a hair of turned at once when the refused change comes with a later block.
    EXPECT_LT (std::abs (refused - atOnce), 0.1) << refused << " dB after a full inbox, " << atOnce << " dB at once, "
                                                  << unturned << " dB not turned";
}

INSTANTIATE_TEST_SUITE_P (blocks, hostAutomation, ::testing::Values (64, 1024),
                          [] (const auto& info) { return "frames" + std::to_string (info.param); });
} // namespace
} // namespace tubeforge::test
