// A preset loaded while a tone plays, on an audio thread that calls for a block every block's duration as a host's
// does: by the host (a program, a state) or by the plug-in's own preset buttons, five factory presets one after the
// other. The old rig plays on while the new one loads (or what it played, fading, while the engine is held), and the
// new one cross-fades in: no block of digital silence unless the load outlasts the fade, and no sample-to-sample
// step larger than the steady tone's through the presets.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/loadpaths.h"
#include "tests/support/signalsteps.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P (loads, loadWhilePlaying,
                          ::testing::ValuesIn (loadPaths),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
