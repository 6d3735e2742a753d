// A preset loaded while the plug-in plays live, by each of the three ways a preset arrives, from one factory preset
// to another, on an audio thread that calls for a block every block's duration as a host's does. The new rig is built
// beside the old one: until it takes over the output is the old rig's, sample for sample as a render with no load;
// the takeover never gives two quiet blocks in a row nor a sample-to-sample step above what either rig makes; and once
// its cross-fade is over the output is the new preset's, sample for sample as a render of it from rest that starts
// where it took over.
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
#include <tuple>
#include <vector>

namespace tubeforge::test
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The played input: a steady chord of two tones, the same for every sample index in every render.
float inputAt (long sample)
{
    const double t = (double) sample / sampleRate;
    return (float) (0.08 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t)
                    + 0.04 * std::sin (2.0 * juce::MathConstants<double>::pi * 293.7 * t));
}

void fillInput (juce::AudioBuffer<float>& buffer, long start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = inputAt (start + i);
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

std::vector<float> freshRender (int program, int firstBlock, int blocks)
{
    return test::freshRender (program, firstBlock, blocks, sampleRate, blockSize, fillInput);
}

struct presetPair
{
    int from, to;
    const char* fromName;
    const char* toName;
};

const presetPair presetPairs[] = { { 0, 7, "8808 Clean", "Ashgrove Crunch" },
                                   { 14, 21, "TC30 Lead", "Parlour 40 Clean" },
                                   { 28, 0, "Profiler 30 Crunch", "8808 Clean" } };

std::string caseName (const loadPath& path, const presetPair& pair)
{
    const auto bare = [] (const char* name) {
        return juce::String (name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    };
    return (juce::String (path.name) + "_" + bare (pair.fromName) + "To" + bare (pair.toName)).toStdString();
}

class loadBeside : public ::testing::TestWithParam<std::tuple<loadPath, presetPair>>
{
};

TEST_P (loadBeside, oldRigPlaysOnUntouchedThenTheNewOneAsRenderedFresh)
{
    amplifierDataFolder();
    const auto& [path, pair] = GetParam();
    ASSERT_GE (factoryPrograms().size(), 30u);
    ASSERT_EQ (factoryPrograms()[(size_t) pair.from].name, pair.fromName);
    ASSERT_EQ (factoryPrograms()[(size_t) pair.to].name, pair.toName);

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->setCurrentProgram (pair.from);
    processor->prepareToPlay (sampleRate, blockSize);
    auto* engine = processor->getEngine();

    constexpr int steadyBlocks = (int) (0.4 * sampleRate / blockSize);
    constexpr int maxBlocks = 200 * steadyBlocks;
    std::vector<int> fades ((size_t) maxBlocks, 0), held ((size_t) maxBlocks, 0);
    pacedAudio audio (*processor, sampleRate, blockSize, maxBlocks, fillInput, [&] (int b) {
        fades[(size_t) b] = engine->getTakeoverFadeCount();
        held[(size_t) b] = engine->getHeldBlockCount();
    });
    const auto& played = audio.played;
    const auto waitForBlock = [&] (int b) { audio.waitForBlock (b); };
    waitForBlock (steadyBlocks);
    const int loadFrom = audio.blocksPlayed;
    path.load (*processor, pair.to);
    const int loadTo = audio.blocksPlayed;
    waitForBlock (loadTo + steadyBlocks);
    const int total = audio.finish();
    processor->releaseResources();
    ASSERT_GE (total, loadTo + steadyBlocks) << "the audio thread stopped early";
    EXPECT_EQ (engine->getTakeoverCount(), 1) << "the load was not built beside the playing rig";

    // The block that ran the new rig first, and the first block that could not run the old one.
    int takeover = -1, firstHeld = -1;
    for (int b = 1; b < total && takeover < 0; ++b)
        if (fades[(size_t) b] > fades[(size_t) b - 1])
            takeover = b;
    ASSERT_GE (takeover, loadFrom) << "no takeover cross-fade";
    for (int b = 1; b <= takeover && firstHeld < 0; ++b)
        if (held[(size_t) b] > held[(size_t) b - 1])
            firstHeld = b;
    const int oldEnd = firstHeld >= 0 ? firstHeld : takeover;
    const int fadeBlocks = (int) std::ceil (jcEngine::besideCrossfadeSeconds * sampleRate / blockSize);

    const auto before = freshRender (pair.from, 0, takeover + steadyBlocks);
    const auto after = freshRender (pair.to, takeover, total - takeover);
    std::cout << caseName (path, pair) << ": load " << (loadTo - loadFrom) * blockSize / sampleRate * 1000.0
              << " ms of blocks, takeover in block " << takeover - loadFrom << " of the load, "
              << takeover - oldEnd << " block(s) held (played on from the old rig's recent sound)\n";

    // Until the takeover: the old rig, untouched by the load.
    int firstDifferent = -1;
    for (int i = 0; i < oldEnd * blockSize && firstDifferent < 0; ++i)
        if (played[(size_t) i] != before[(size_t) i])
            firstDifferent = i;
    EXPECT_LT (firstDifferent, 0) << "the old rig differs from a render without the load at sample " << firstDifferent
                                  << ", block " << firstDifferent / blockSize - loadFrom << " of the load";

    // After the cross-fade: the new rig as rendered fresh from the takeover.
    const int settled = takeover + fadeBlocks + 1;
    firstDifferent = -1;
    for (int i = settled * blockSize; i < total * blockSize && firstDifferent < 0; ++i)
        if (played[(size_t) i] != after[(size_t) (i - takeover * blockSize)])
            firstDifferent = i;
    EXPECT_LT (firstDifferent, 0) << "after its cross-fade the new rig differs from a fresh render at block "
                                  << firstDifferent / blockSize - takeover << " after the takeover";

    // Through the takeover: no step above either rig's steady one, no two quiet blocks in a row.
    // What either rig makes: the old one up to the takeover, the new one from rest on (its start is heard).
    const double oldSteady = largestStep (before, (size_t) (takeover - steadyBlocks / 2) * blockSize,
                                          (size_t) takeover * blockSize);
    const double newSteady = largestStep (after, 0, after.size());
    const double step = largestStep (played, (size_t) (oldEnd - 1) * blockSize, (size_t) (settled + 1) * blockSize);
    EXPECT_LE (step, std::max (oldSteady, newSteady) * 1.01)
        << "steady steps: old " << oldSteady << ", new " << newSteady;
    const auto peakOf = [] (const std::vector<float>& y, size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to && i < y.size(); ++i)
            p = std::max (p, std::abs (y[i]));
        return p;
    };
    const float quiet = 0.1f * std::min (peakOf (before, (size_t) (takeover - steadyBlocks / 2) * blockSize,
                                                 (size_t) takeover * blockSize),
                                         peakOf (after, (size_t) (steadyBlocks / 2) * blockSize, after.size()));
    ASSERT_GT (quiet, 0.0f) << "a rig plays nothing";
    int quietRun = 0, longestQuietRun = 0;
    for (int b = loadFrom; b < settled + 1; ++b)
    {
        quietRun = peakOf (played, (size_t) b * blockSize, (size_t) (b + 1) * blockSize) < quiet ? quietRun + 1 : 0;
        longestQuietRun = std::max (longestQuietRun, quietRun);
    }
    EXPECT_LT (longestQuietRun, 2) << "quiet blocks in a row through the takeover";
}

INSTANTIATE_TEST_SUITE_P (loads, loadBeside, ::testing::Combine (::testing::ValuesIn (loadPaths), ::testing::ValuesIn (presetPairs)),
                          [] (const auto& info) {
                              return caseName (std::get<0> (info.param), std::get<1> (info.param));
                          });
} // namespace
} // namespace tubeforge::test
