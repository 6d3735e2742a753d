// A preset loaded while a tone plays, on an audio thread that calls for a block every block's duration as a host's
// does: by the host (a program, a state) or by the plug-in's own preset buttons, five factory presets one after the
// other. The old rig plays on while the new one loads (or what it played, fading, while the engine is held), and the
// new one cross-fades in: no block of digital silence unless the load outlasts the fade, and no sample-to-sample
// step larger than the steady tone's through the presets.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/loadpaths.h"
#include "tests/support/signalsteps.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace tubeforge::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

class loadWhilePlaying : public ::testing::TestWithParam<loadPath>
{
};

TEST_P (loadWhilePlaying, playsOnAndCrossFadesWithoutSilenceOrAStep)
{
    amplifierDataFolder();
    const auto& programs = factoryPrograms();
    ASSERT_GE (programs.size(), 30u);
    const int chosen[] = { 0, 7, 14, 21, 28 };

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->setCurrentProgram (programs.size() > 30 ? 30 : 1);
    processor->prepareToPlay (sampleRate, blockSize);

    // Half a second of steady tone before the first load and after each.
    constexpr int steadyBlocks = (int) (0.5 * sampleRate / blockSize);
    constexpr int maxBlocks = 60 * steadyBlocks;
    pacedAudio audio (*processor, sampleRate, blockSize, maxBlocks, [] (juce::AudioBuffer<float>& buffer, long first) {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) (first + i) / sampleRate;
            const auto x = (float) (0.1 * std::sin (2.0 * 3.14159265358979323846 * 196.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
    });
    const auto& played = audio.played;
    const auto waitForBlock = [&] (int b) { audio.waitForBlock (b); };
    struct load
    {
        int from, to; // the blocks played when the load began and when it returned
    };
    std::vector<load> loads;
    waitForBlock (steadyBlocks);
    for (int program : chosen)
    {
        const int from = audio.blocksPlayed;
        GetParam().load (*processor, program);
        loads.push_back ({ from, (int) audio.blocksPlayed });
        waitForBlock (loads.back().to + steadyBlocks);
    }
    const int total = audio.finish();
    ASSERT_GE (total, loads.back().to + steadyBlocks) << "the audio thread stopped early";

    // The steady tone's largest step: the stretch before the first load, and each preset's before the next load.
    double steady = 0.0;
    for (size_t k = 0; k <= loads.size(); ++k)
    {
        const int end = k < loads.size() ? loads[k].from : total;
        steady = std::max (steady, largestStep (played, (size_t) (end - steadyBlocks / 2) * blockSize, (size_t) end * blockSize));
    }
    ASSERT_GT (steady, 0.0) << "the presets play nothing";
    const int fadeBlocks = (int) (jcEngine::loadFadeSeconds * sampleRate / blockSize);
    for (size_t k = 0; k < loads.size(); ++k)
    {
        const auto& l = loads[k];
        const int end = l.to + steadyBlocks / 2;
        int silent = -1;
        for (int b = l.from; b < end && silent < 0; ++b)
        {
            bool zero = true;
            for (int i = 0; i < blockSize && zero; ++i)
                zero = played[(size_t) (b * blockSize + i)] == 0.0f;
            // A load that outlasts the fade may end in silence; one that does not, never.
            if (zero && b - l.from < fadeBlocks)
                silent = b;
        }
        const double step = largestStep (played, (size_t) (l.from - 1) * blockSize, (size_t) end * blockSize);
        std::cout << GetParam().name << ", " << programs[(size_t) chosen[k]].name << ": loaded in "
                  << (l.to - l.from) * blockSize / sampleRate * 1000.0 << " ms of blocks, largest step " << step
                  << " (steady " << steady << ")" << (silent >= 0 ? ", a silent block" : "") << "\n";
        EXPECT_LT (silent, 0) << programs[(size_t) chosen[k]].name << ": block " << silent - l.from
                              << " of the load is digital silence";
        EXPECT_LE (step, steady * 1.01) << programs[(size_t) chosen[k]].name;
    }
    processor->releaseResources();
}

// A host that prepares the plug-in again (a new buffer size, a resume) and restores a state as its audio starts
// again: the engine has not yet played since, so the state is built in place under the hold. Meanwhile what the rig
// played before plays on, fading slowly, and the new rig cross-fades in from it: no block of digital silence
// while the load lasts no longer than that fade, and no step larger than the steady tone's.
TEST (loadWhilePlaying, stateRestoredAsTheHostResumesPlaysOnFromTheRigsSound)
{
    amplifierDataFolder();
    const auto& programs = factoryPrograms();
    ASSERT_GE (programs.size(), 30u);
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->setCurrentProgram (30);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto tone = [] (juce::AudioBuffer<float>& buffer, long first) {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) (first + i) / sampleRate;
            const auto x = (float) (0.1 * std::sin (2.0 * 3.14159265358979323846 * 196.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
    };
    const auto rms = [] (const std::vector<float>& x, int fromBlock, int toBlock) {
        double sum = 0.0;
        for (size_t i = (size_t) fromBlock * blockSize; i < (size_t) toBlock * blockSize; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / ((double) (toBlock - fromBlock) * blockSize));
    };
    constexpr int steadyBlocks = (int) (0.5 * sampleRate / blockSize);
    double steady = 0.0, oldLevel = 0.0;
    {
        pacedAudio before (*processor, sampleRate, blockSize, steadyBlocks, tone);
        before.waitForBlock (steadyBlocks);
        ASSERT_EQ (before.finish(), steadyBlocks);
        steady = largestStep (before.played, (size_t) (steadyBlocks / 2) * blockSize, (size_t) steadyBlocks * blockSize);
        oldLevel = rms (before.played, steadyBlocks / 2, steadyBlocks);
    }
    ASSERT_GT (oldLevel, 0.0) << "the preset plays nothing";

    // The host prepares again, starts restoring another amplifier's state, and its audio thread calls for blocks
    // again while the load holds the engine.
    processor->prepareToPlay (sampleRate, blockSize);
    std::atomic<bool> loaded { false }, heldAtFirstBlock { false };
    std::atomic<int> loadEnd { -1 };
    constexpr int maxBlocks = 20 * steadyBlocks;
    // The host's first block comes while the load holds the engine.
    pacedAudio audio (*processor, sampleRate, blockSize, maxBlocks,
                      [&] (juce::AudioBuffer<float>& buffer, long first) {
                          if (first == 0)
                          {
                              // As a host's audio thread, at real-time priority (where the system allows it), so
                              // that a busy machine cannot keep it from the moment the load holds the engine.
                              sched_param priority {};
                              priority.sched_priority = sched_get_priority_min (SCHED_FIFO);
                              pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);
                              while (! processor->getEngine()->isLoadHeld() && ! loaded)
                                  std::this_thread::yield();
                              heldAtFirstBlock = ! loaded;
                          }
                          tone (buffer, first);
                      },
                      [&] (int b) {
                          if (loaded && loadEnd < 0)
                              loadEnd = b;
                      });
    std::thread loader ([&] {
        hostState (*processor, 7);
        loaded = true;
    });
    loader.join();
    while (loadEnd < 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    audio.waitForBlock (loadEnd + steadyBlocks);
    const int total = audio.finish();
    ASSERT_GE (total, loadEnd + steadyBlocks) << "the audio thread stopped early";
    ASSERT_TRUE (heldAtFirstBlock) << "the state loaded before the engine was held";

    // The blocks under the load play on from what the rig played before, fading slowly: a quarter of the way
    // into that fade they keep at least a third of its level (not a fade to silence at once).
    const auto& played = audio.played;
    const int fadeBlocks = (int) (jcEngine::loadFadeSeconds * sampleRate / blockSize);
    for (int b = 0; b < std::min (loadEnd.load(), fadeBlocks / 4); ++b)
        EXPECT_GE (rms (played, b, b + 1), oldLevel / 3.0) << "block " << b << " (the load ended at block " << loadEnd << ")";
    // Each rig's own steady step bounds it, the larger of the two: the old one before the load, the new one alone.
    steady = std::max (steady, largestStep (played, (size_t) (loadEnd + steadyBlocks / 2) * blockSize,
                                            (size_t) (loadEnd + steadyBlocks) * blockSize));
    EXPECT_LE (largestStep (played, 0, (size_t) (loadEnd + steadyBlocks / 2) * blockSize), steady * 1.01);
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (loads, loadWhilePlaying,
                          ::testing::ValuesIn (loadPaths),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
