// One owner for a module's analyses: parameter changes that the parameter thread analyses never run at the same time
// as the module's update passes (resets, engine preparation, preset loads, meta forwards). A storm of pot changes
// during module updates and audio blocks (run under ThreadSanitizer by scripts/tsan) ends with the last value analysed and the
// audio finite.

#include "tests/engine/enginefixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace tubeforge::test
{
namespace
{
inline const char* const tubeDriveUuid = "7e57000000000000000000000000000c"; // in -> tube stage 05 ("Drive") -> out

TEST (stress, potChangesDuringModuleUpdatesHaveOneOwner)
{
    engineWorld w;
    ASSERT_NE (w.insert (tubeDriveUuid), nullptr);
    juce::MemoryBlock preset;
    w.processor->getStateInformation (preset);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, posted { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stop)
        {
            for (int i = 0; i < 256; ++i, phase += 0.05)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (phase));
            w.processor->processBlock (buffer, midi);
            ++blocks;
        }
    });
    std::thread pots ([&] {
        int k = 0;
        while (! stop)
        {
            // Posted straight to the parameter thread: a preset load may replace the module at any moment.
            if (auto* m = w.engine->getModuleAt (0, 0, 0))
                w.engine->getParamThread().post (m, "Drive", 0.05 + 0.9 * ((k++ * 37) % 100) / 100.0, false);
            ++posted;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    // The storm is under way before the updates start: loads whose analyses are kept from an earlier run take a
    // few milliseconds, less than the threads may need to start on a busy machine.
    for (int wait = 0; wait < 5000 && (blocks.load() == 0 || posted.load() == 0); ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    for (int round = 0; round < 12; ++round)
    {
        if (auto* m = w.engine->getModuleAt (0, 0, 0))
            m->reset();
        if (round % 4 == 3)
            w.processor->prepareToPlay (round % 8 == 3 ? 44100.0 : 48000.0, 256);
        if (round % 4 == 1)
            w.processor->setStateInformation (preset.getData(), (int) preset.getSize());
    }
    stop = true;
    pots.join();
    audio.join();
    EXPECT_GT (posted.load(), 0);
    EXPECT_GT (blocks.load(), 0);

    // The last value wins and is the one analysed.
    auto* module = w.engine->getModuleAt (0, 0, 0);
    ASSERT_NE (module, nullptr);
    module->paramToCore ("Drive", 0.75);
    auto& thread = w.engine->getParamThread();
    for (int wait = 0; wait < 5000 && thread.getQueueSize() > 0; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    thread.drainQueue();
    EXPECT_NEAR ((double) module->getParameterValue ("Drive"), 0.75, 1e-12);
    const auto out = w.run (512, 0.2f, 0.2f);
    for (float v : out[0])
        ASSERT_TRUE (std::isfinite (v));
}

TEST (parameterThread, aHeldBackDeliveryWaitsForTheRelease)
{
    engineWorld w;
    auto* module = w.insert (tubeDriveUuid);
    ASSERT_NE (module, nullptr);
    auto& thread = w.engine->getParamThread();
    thread.holdDeliveries();
    module->paramToCore ("Drive", 0.3);
    EXPECT_EQ (thread.drainQueue(), 0) << "no delivery while an update holds them back";
    EXPECT_EQ (thread.getQueueSize(), 1);
    thread.releaseDeliveries();
    for (int wait = 0; wait < 5000 && thread.getQueueSize() > 0; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    thread.drainQueue();
    EXPECT_EQ (thread.getQueueSize(), 0);
    EXPECT_NEAR ((double) module->getParameterValue ("Drive"), 0.3, 1e-12);
}
// Offline callers drain the queue on their own thread while the parameter thread delivers too: the two never apply
// messages at the same time (two changes of one circuit analysed side by side corrupt it), and draining waits for a
// delivery under way, so that it returns with the queue applied.
TEST (parameterThread, drainingWhileTheThreadDeliversAppliesOneMessageAtATime)
{
    engineWorld w;
    auto* module = w.insert (tubeDriveUuid);
    ASSERT_NE (module, nullptr);
    auto& thread = w.engine->getParamThread();
    for (int round = 0; round < 150; ++round)
    {
        const double last = 0.05 + 0.9 * (round % 10) / 10.0;
        thread.post (module, "Drive", 0.9 - last, false);
        thread.post (module, "Drive", last, false);
        thread.notify();
        std::thread helper ([&] { thread.drainQueue(); });
        thread.drainQueue();
        helper.join();
        EXPECT_EQ (thread.getQueueSize(), 0) << round;
        EXPECT_NEAR ((double) module->getParameterValue ("Drive"), last, 1e-12) << round;
    }
    const auto out = w.run (512, 0.2f, 0.2f);
    for (float v : out[0])
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace
} // namespace tubeforge::test
