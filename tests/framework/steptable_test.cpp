// A table whose block runner does not cut it in one place plays what it plays sample by sample, to the bit: a
// stage the runner reads a sample late (it steps after the runner's place) runs ahead of the runner over the block,
// and the steps after the runner that read that stage, one before its place (a sample late) and one after it, read
// each sample's value as they did, across spans longer than the table keeps at once.
#include "framework/steptable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tubeforge
{
namespace
{
struct network
{
    std::vector<float> input, early, late;
    int sample = 0, read = 0, readEarlier = 0;  // the cursors of the source and the readers
    pinValue source, stage, smoothed;
    float stageState = 0.0f, smoothState = 0.0f;
    // The runner's block.
    keptValues values;
    blockPairs pairs;
    float block[blockRunner::maxSamples][2] {};
    float produced[blockRunner::maxSamples][2] {};

    static network& of (void* o) { return *static_cast<network*> (o); }
    static void readInput (void* o)
    {
        auto& n = of (o);
        n.source = { n.input[(size_t) n.read++], 0.0f };
    }
    static void stageStep (void* o)
    {
        auto& n = of (o);
        n.stageState = 0.9f * n.stageState + n.source.left * n.source.left;
        n.stage = { n.stageState, n.stageState };
    }
    static float smooth (float& state, float x) { return state = 0.5f * state + x; }
    static void smoothStep (void* o)
    {
        auto& n = of (o);
        const float y = smooth (n.smoothState, n.stage.left);
        n.smoothed = { y, y };
    }
    static void readEarly (void* o)
    {
        auto& n = of (o);
        n.early[(size_t) n.readEarlier++] = 3.0f * n.stage.left + n.smoothed.left;
    }
    static void readLate (void* o)
    {
        auto& n = of (o);
        n.late[(size_t) n.sample] = n.stage.left - n.smoothed.left;
        ++n.sample;
    }
    static blockPairs& open (void* o, int samples, bool)
    {
        auto& n = of (o);
        n.pairs = {};
        n.pairs.input = n.block;
        n.pairs.source = &n.values.collectedOnes[0].value;
        n.pairs.output = n.produced;
        n.pairs.outputCount = samples;
        n.pairs.sink = &n.smoothed;
        n.pairs.bounded = false;
        return n.pairs;
    }
    static void run (void* o, int samples, bool)
    {
        auto& n = of (o);
        for (int s = 0; s < samples; ++s)
            n.produced[s][0] = n.produced[s][1] = smooth (n.smoothState, n.block[s][0]);
    }

    void start (int length)
    {
        input.resize ((size_t) length);
        for (int s = 0; s < length; ++s)
            input[(size_t) s] = 0.5f + std::sin (0.013f * (float) s) + 0.25f * std::sin (0.31f * (float) s);
        early.assign ((size_t) length, 0.0f);
        late.assign ((size_t) length, 0.0f);
        sample = read = readEarlier = 0;
        source = stage = smoothed = {};
        stageState = smoothState = 0.0f;
    }
};

stepEntry entry (network& n, processFunction::function_type f)
{
    return { { &n, f }, { &n, f }, nullptr, {} };
}

stepEntry entry (processFunction f)
{
    return { f, f, nullptr, {} };
}

size_t differing (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        count += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1 : 0;
    return count;
}

TEST (stepTableAcrossARunner, readersOfAStageAheadOfTheRunnerHearEachSampleAsSampleBySample)
{
    for (const int length : { 1, 255, 256, 257, 700, 5000 })
        for (const int block : { 1, 64, 300, 4096 })
        {
            SCOPED_TRACE (testing::Message() << length << " samples in blocks of " << block);
            // Sample by sample: the source, the smoothing (it reads the stage, which steps after it, a sample
            // late), the early reader (the stage a sample late), the stage, the late reader (this sample's).
            network plain;
            plain.start (length);
            const stepEntry bySample[] { entry (plain, &network::readLate), entry (plain, &network::stageStep),
                                         entry (plain, &network::readEarly), entry (plain, &network::smoothStep),
                                         entry (plain, &network::readInput) };
            for (int s = 0; s < length; s += block)
                runStepTable (bySample, 5, nullptr, nullptr, 0, std::min (block, length - s), true);

            // The smoothing as a block runner: the source and the stage ahead of it (the smoothing's input
            // collected at its place), the readers after it with the stage's value put back at its place.
            network blocks;
            blocks.start (length);
            auto& v = blocks.values;
            v.keptOnes[0].pin = &blocks.stage;
            v.keptCount = 1;
            v.restoredOnes[0] = { &v.keptOnes[0], 1, 0 };
            v.restoredCount = 1;
            v.collectedOnes[0].from = &blocks.stage;
            v.collectedCount = 1;
            const blockRunner runner { &blocks, &network::run, &network::open };
            const stepEntry table[] { entry (blocks, &network::readLate),
                                      entry (keptValues::restoreStep (v.restoredOnes[0])),
                                      entry (blocks, &network::readEarly),
                                      entry (blocks, &network::smoothStep),  // the runner's place: never run
                                      entry (keptValues::keepStep (v.keptOnes[0])),
                                      entry (blocks, &network::stageStep),
                                      entry (keptValues::collectStep (v.collectedOnes[0])),
                                      entry (blocks, &network::readInput) };
            const int runnerStep = 3;
            for (int s = 0; s < length; s += block)
                runStepTable (table, 8, &runnerStep, &runner, 1, std::min (block, length - s), true, &v);

            ASSERT_EQ (length, blocks.sample);
            EXPECT_EQ (0u, differing (plain.early, blocks.early)) << "the reader before the stage's place";
            EXPECT_EQ (0u, differing (plain.late, blocks.late)) << "the reader after the stage's place";
            double energy = 0.0;
            for (const float x : plain.late)
                energy += (double) x * x;
            EXPECT_GT (energy, 0.0);
        }
}
} // namespace
} // namespace tubeforge
