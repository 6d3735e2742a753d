// The factory rack effects in the effects rack of a prepared engine at 48 kHz, in stereo as they play there: the cost
// per sample of each effect alone (blocks of 512) on a plucked string, and the time to load it from a preset.

#include "bench/enginerig.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;

const char* const effects[] = { "Ambience Reverb", "Echo Delay", "Stereo Chorus", "Pitch Shifter", "Exciter",
                                "Stereo Panner",   "Compressor", "Limiter",       "Noise Gate" };
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A prepared processor with the effect alone in the effects rack of chain A.
struct effectRig : bench::engineRig
{
    explicit effectRig (const char* effect) : bench::engineRig ({}, rate, blockSize)
    {
        ok = engine->insertModule (nullptr, getModuleUuidByName (effect), 0, 2, {}, {}, -1, false) != nullptr;
        engine->getParamThread().drainQueue();
    }
};

void effectBlock (benchmark::State& state)
{
    const char* name = effects[state.range (0)];
    effectRig r (name);
    if (! r.ok)
    {
        state.SkipWithError ("the effect is not in the factory data folder");
        return;
    }
    state.SetLabel (name);
    bench::playStringBlocks (state, r, blockSize, rate);
}
BENCHMARK (effectBlock)->DenseRange (0, 8)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

void effectLoad (benchmark::State& state)
{
    const char* name = effects[state.range (0)];
    juce::MemoryBlock preset;
    {
        effectRig saved (name);
        if (! saved.ok)
        {
            state.SkipWithError ("the effect is not in the factory data folder");
            return;
        }
        saved.processor->getStateInformation (preset);
    }
    effectRig r (name);
    state.SetLabel (name);
    bench::timePresetLoads (state, *r.engine, preset);
}
BENCHMARK (effectLoad)->DenseRange (0, 8)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace

BENCHMARK_MAIN();
