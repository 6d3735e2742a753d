// One NaN or infinite block entering a netlist stage does not silence the module (or the engine) until the next
// prepare: the following blocks of signal come out finite and audible again.
#include "tests/engine/enginefixture.h"

#include <cmath>
#include <limits>

namespace tubeforge::test
{
namespace
{
inline const char* const tubeUuid = "7e57000000000000000000000000000b"; // in -> tube stage 01 -> x 0.01 -> out

double rmsOf (const std::vector<float>& v)
{
    double s = 0.0;
    for (float x : v)
        s += (double) x * x;
    return std::sqrt (s / (double) v.size());
}

// One stereo block of a 440 Hz sine (value `bad` throughout when given) at 48 kHz, continuing the phase.
std::vector<std::vector<float>> runSine (engineWorld& world, double& phase, float bad = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, bad != 0.0f ? bad : (float) (0.3 * std::sin (phase)));
    juce::MidiBuffer midi;
    world.processor->processBlock (buffer, midi);
    std::vector<std::vector<float>> out (2);
    for (int c = 0; c < 2; ++c)
        out[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + 512);
    return out;
}

bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

TEST (nonFiniteRecovery, aBadBlockThroughATubeStageLeavesLaterBlocksAudible)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        engineWorld world;
        ASSERT_NE (world.insert (tubeUuid), nullptr);
        double phase = 0.0;
        std::vector<std::vector<float>> before, after;
        for (int i = 0; i < 40; ++i)
            before = runSine (world, phase);

        runSine (world, phase, bad);
        for (int i = 0; i < 40; ++i)
            after = runSine (world, phase);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_GT (rmsOf (before[(size_t) c]), 1e-3);
            EXPECT_TRUE (allFinite (after[(size_t) c])) << bad;
            EXPECT_NEAR (rmsOf (after[(size_t) c]), rmsOf (before[(size_t) c]), 0.05 * rmsOf (before[(size_t) c]) + 1e-6)
                << bad;
        }
    }
}
} // namespace
} // namespace tubeforge::test
