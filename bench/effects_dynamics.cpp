// Speed of the dynamics circuits (ns per sample; float and double instances, mono and stereo processing), of the
// engine's global compressor per 512-sample stereo block, and of silence after a burst against a running signal.

#include "circuits/effects/dynamics/optocompressor.h"
#include "framework/circuit.h"
#include "circuits/registry/registerall.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tubeforge;

const circuitRegistry& registry()
{
    return bench::registryOf<&registerDynamicsCircuits>();
}

// One circuit stepped sample by sample. Pin 0 gets the signal, pin 1 (control or envelope inputs) its magnitude.
void runCircuit (benchmark::State& state, const char* type, bool doublePrecision, bool mono, bool silenceAfterBurst)
{
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry(), doublePrecision, type, 1,
                                                      juce::ValueTree ("parameters"), nullptr, nullptr));
    c->sampleRate = 48000.0;
    c->prepare();
    const auto step = c->getProcessFunction (mono);
    auto& audio = c->getInputPin (0)->zero;
    auto& control = c->getInputPin (1)->zero;
    const auto& signal = bench::pluckSignal();
    if (silenceAfterBurst)
    {
        // A loud burst, then the state decays through a long silence before the measurement.
        for (size_t i = 0; i < signal.size(); ++i)
        {
            audio = { 4.0f * signal[i], 4.0f * signal[i] };
            control = { 4.0f * std::abs (signal[i]), 4.0f * std::abs (signal[i]) };
            step();
        }
        audio = control = { 0.0f, 0.0f };
        for (int i = 0; i < 48000 * 5; ++i)
            step();
    }
    size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
        {
            if (! silenceAfterBurst)
            {
                const float x = signal[position];
                position = position + 1 == signal.size() ? 0 : position + 1;
                audio = { x, -x };
                control = { std::abs (x), std::abs (x) };
            }
            step();
        }
        benchmark::DoNotOptimize (c->getOutputPin (0)->value);
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 512.0 * 1e-9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerCircuitBenchmarks()
{
    for (const auto& entry : registry())
        for (bool dbl : { false, true })
            for (bool mono : { true, false })
            {
                const auto name = entry.name + (dbl ? "/double" : "/float") + (mono ? "/mono" : "/stereo");
                benchmark::RegisterBenchmark (name.toRawUTF8(), [type = entry.name, dbl, mono] (benchmark::State& s) {
                    runCircuit (s, type.toRawUTF8(), dbl, mono, false);
                });
            }
    // Silence after a burst must cost no more than the running signal (decaying state is flushed).
    for (const char* type : { "limiter", "envelope_follower_3", "noisegate_1", "envelope_follower",
                              "envelope_follower2", "opto_compression_circuit", "simplified_optical_compressor" })
        for (bool dbl : { false, true })
        {
            const auto name = juce::String (type) + (dbl ? "/double" : "/float") + "/mono/silence_after_burst";
            benchmark::RegisterBenchmark (name.toRawUTF8(), [type, dbl] (benchmark::State& s) {
                runCircuit (s, type, dbl, true, true);
            });
        }
}

// The engine's global compressor on one 512-sample stereo block (the time includes copying the block in).
void globalCompressorBlock (benchmark::State& state)
{
    simpleOptoCompressor compressor;
    compressor.prepare (48000.0f, true, 0.08f, 4.0f, 0.0f, 85.0f, 20.0f);
    const auto& signal = bench::pluckSignal();
    std::vector<float> left (512), right (512);
    size_t position = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < 512; ++i)
        {
            left[i] = signal[position];
            right[i] = -signal[position];
            position = position + 1 == signal.size() ? 0 : position + 1;
        }
        compressor.processBlock (left.data(), right.data(), 512, 2);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * 512.0 * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (globalCompressorBlock);

const bool registered = (registerCircuitBenchmarks(), true);
} // namespace

BENCHMARK_MAIN();
