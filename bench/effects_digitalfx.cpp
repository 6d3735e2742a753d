// Speed of the digital effect circuits: ns per sample for each (float and double, mono and stereo steps at 48 kHz),
// and the worst 64-sample block of the three whose work comes in bursts (pitch shifter, ambience reverb, exciter),
// reported as the counters "max_block_us", "p999_block_us" and "mean_block_us".

#include "circuits/registry/registerall.h"
#include "circuits/effects/fx/anti_aliasing.h"
#include "circuits/effects/fx/chorus_circuit.h"
#include "circuits/effects/fx/delay_circuit.h"
#include "circuits/effects/fx/envelopematcher.h"
#include "circuits/effects/fx/exciter_circuit.h"
#include "circuits/effects/fx/reverb_ambience_a.h"
#include "circuits/effects/fx/stft_pitchshifter.h"
#include "circuits/effects/fx/super_pan.h"
#include "circuits/effects/fx/true_bypass.h"
#include "circuits/effects/fx/wah_circuit.h"

#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace tubeforge;

// Two measurements share one setup path: makePrepared creates a circuit with the settings it is
// tested at, and perSample or worstBlock then drives its step function with the pluck signal.
// perSample reports an average cost, while worstBlock times blocks singly to expose uneven load.
// The benchmarks are registered before main by the initialiser of registered, which walks the type
// table.
const circuitRegistry& registry()
{
    return bench::registryOf<&registerPitchShifterCircuits, &registerAmbienceExciterCircuits, &registerModulationCircuits>();
}

std::unique_ptr<II_circuit> makePrepared (const char* type, bool doublePrecision)
{
    // Types without a branch below, such as chorus_circuit or true_bypass, are created from an
    // empty tree. A new type that needs a setting to do its work needs its own branch.
    juce::ValueTree parameters ("parameters");
    if (juce::String (type) == "reverb_ambience_a")
        parameters.setProperty ("bEnable", 1, nullptr);
    if (juce::String (type) == "stft_pitchshifter")
        parameters.setProperty ("fPitchFactor", 1.5, nullptr);
    if (juce::String (type) == "anti_aliasing")
        parameters.setProperty ("iExternalEnable", 1, nullptr);
    if (juce::String (type) == "delay_circuit")
        parameters.setProperty ("fDelayLineCurrentMS", 50.0, nullptr);
    if (juce::String (type) == "super_pan")
    {
        parameters.setProperty ("fPanHaas", 0.5, nullptr);
        parameters.setProperty ("fPanFilter", 0.5, nullptr);
    }
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry(), doublePrecision, type, 1, parameters, nullptr, nullptr));
    // The anti-aliasing filter engages only where its cut-off lies below 0.4 of the rate.
    c->sampleRate = juce::String (type) == "anti_aliasing" ? 96000.0 : 48000.0;
    // Called after the rate is assigned. At 96000 the limit mentioned above is 38400 Hz, against
    // 19200 Hz at 48000.
    c->prepare();
    return c;
}

void perSample (benchmark::State& state, const char* type, bool doublePrecision, bool mono)
{
    auto c = makePrepared (type, doublePrecision);
    const auto step = c->getProcessFunction (mono);
    // Both references are taken once and written before every step, so the circuit must outlive
    // them.
    auto& audio = c->getInputPin (0)->zero;
    auto& side = c->getInputPin (1)->zero;
    const auto& signal = bench::pluckSignal();
    size_t i = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 256; ++k)
        {
            const float x = signal[i];
            audio = { x, -x };
            // The second input gets a related but different signal: x = 0.4 gives audio { 0.4,
            // -0.4 } and side { 0.2, 0.4 }.
            side = { 0.5f * x, x };
            step();
            // The position carries over between iterations and wraps by comparison, so the signal
            // may have any non-zero length.
            if (++i == signal.size())
                i = 0;
        }
        benchmark::DoNotOptimize (c->getOutputPin (0)->value);
    }
    state.SetItemsProcessed (state.iterations() * 256);
    // Inverting the rate turns samples per second into time per sample; the factor 256 has to
    // match the inner loop.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 256,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Blocks of 64 samples timed one by one: the worst block holds an FFT frame or a reduced-rate burst. The maximum
// includes any preemption of the benchmark thread; the 99.9th percentile is the burst cost without it.
void worstBlock (benchmark::State& state, const char* type, bool doublePrecision)
{
    auto c = makePrepared (type, doublePrecision);
    const auto step = c->getProcessFunction (false);
    auto& audio = c->getInputPin (0)->zero;
    const auto& signal = bench::pluckSignal();
    size_t i = 0;
    std::vector<double> times;
    // Reserving the full iteration count up front keeps push_back from reallocating in the middle
    // of the run.
    times.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        // Only the 64 steps and their input writes lie between the two clock reads; storing the
        // duration is outside them.
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 64; ++k)
        {
            const float x = signal[i];
            audio = { x, x };
            step();
            if (++i == signal.size())
                i = 0;
        }
        times.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (c->getOutputPin (0)->value);
    }
    // Without a measurement, times.back() would be undefined and the mean would divide by zero.
    if (times.empty())
        return;
    double total = 0.0;
    for (double t : times)
        total += t;
    // Sorting puts the maximum last and lets a percentile be read by index.
    std::sort (times.begin(), times.end());
    state.counters["max_block_us"] = times.back();
    // With 20000 blocks the index is 19980, which leaves 19 slower or equal blocks above it. The
    // min keeps the index inside the vector.
    state.counters["p999_block_us"] = times[std::min (times.size() - 1, (size_t) ((double) times.size() * 0.999))];
    state.counters["mean_block_us"] = total / (double) times.size();
}

// Adding a name here registers four more benchmarks, one for each precision and channel mode. The
// name must exist in the registry above.
const char* const types[] = { "stft_pitchshifter", "envelopematcher", "envelopematcher_stereo", "anti_aliasing",
                              "reverb_ambience_a", "exciter_circuit", "chorus_circuit", "wah_circuit", "true_bypass",
                              "delay_circuit", "super_pan" };

// The 11 types give 44 entries named like "wah_circuit/float/mono". The lambdas copy the type
// pointer, which stays valid because it refers to a string literal.
const bool registered = [] {
    for (const char* type : types)
        for (bool dbl : { false, true })
            for (bool mono : { true, false })
                benchmark::RegisterBenchmark ((std::string (type) + (dbl ? "/double" : "/float") + (mono ? "/mono" : "/stereo")).c_str(),
                                              [type, dbl, mono] (benchmark::State& s) { perSample (s, type, dbl, mono); });
    // The iteration count is fixed at 20000 so that the percentile always rests on the same number
    // of blocks: 1280000 samples, or about 26.7 s of audio at 48000 Hz.
    for (const char* type : { "stft_pitchshifter", "reverb_ambience_a", "exciter_circuit" })
        for (bool dbl : { false, true })
            benchmark::RegisterBenchmark ((std::string ("worst_block_64/") + type + (dbl ? "/double" : "/float")).c_str(),
                                          [type, dbl] (benchmark::State& s) { worstBlock (s, type, dbl); })
                ->Iterations (20000);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
