// Tone stacks: the time from a pot turn to the installed path filter (deck, pole-zero run, design, install; median
// and p99) on the british passive stack, the Marigold four-channel network and the tube-loaded Oberon II stack, and
// the kernel's cost per sample on a guitar-like signal, float and double. Items processed = samples.

#include "bench/benchsupport.h"
#include "bench/kernelbench.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const circuitRegistry& toneStacks()
{
    return bench::registryOf<&registerToneStackCircuits>();
}

// Alternates the pot between positions so that every turn makes a new deck (no hash hit).
void potTurnToInstalledFilter (benchmark::State& state, const char* name, const char* pot)
{
    offlineRunner runner (toneStacks(), name, false, rate);
    runNetlistUpdatePasses (runner.getCircuit(), rate);
    runner.prepare();
    auto& c = runner.getCircuit();
    std::vector<double> micros;
    int k = 0;
    for (auto _ : state)
    {
        const double position = 0.05 + 0.9 * ((k++ * 37) % 100) / 100.0;
        const auto start = std::chrono::steady_clock::now();
        c.storeParameter (pot, position, true);
        c.parameterChanged (pot, position);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back (std::chrono::duration<double, std::micro> (end - start).count());
    }
    std::sort (micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min (micros.size() - 1, (size_t) std::ceil (micros.size() * 0.99) - 1)];
}

void kernel (benchmark::State& state, const char* name, bool doublePrecision)
{
    bench::netlistKernelPerSample (state, toneStacks(), name, doublePrecision);
}
} // namespace

BENCHMARK_CAPTURE (potTurnToInstalledFilter, british_treble, "tonestack_passive_british", "POSITION_RPOT_TREBLE")
    ->Iterations (300)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (potTurnToInstalledFilter, marigold_bass, "marigold_tonestack", "POSITION_RPOT_BASS_CLEAN")
    ->Iterations (300)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (potTurnToInstalledFilter, oberonii_mid, "tonestack_oberonii", "POSITION_RPOT_CRUNCH_MID")
    ->Iterations (300)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (kernel, british_float, "tonestack_passive_british", false);
BENCHMARK_CAPTURE (kernel, british_double, "tonestack_passive_british", true);
BENCHMARK_CAPTURE (kernel, merger_splitter_float, "harrow_merger_splitter", false);

BENCHMARK_MAIN();
