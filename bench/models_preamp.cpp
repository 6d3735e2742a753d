// Per-sample cost of the factory preamp's circuits in series (tubecircuit_standard_05, interstage gain,
// tubecircuit_standard_01, master gain), each analysed once and then run by its kernel, float and double, on a
// plucked-string-like signal. Items processed = samples.

#include "bench/benchsupport.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tubeforge;

namespace
{
// Two runners are set up before the timing loop. Each timed pass then sends one 512-sample block
// through the first, scales it into a second buffer, runs that through the other and scales the
// result in place. The same input block is replayed on every pass, and both gain loops sit inside
// the timed region, so their cost counts too.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

const circuitRegistry& stages()
{
    return bench::registryOf<&registerTubeStageCircuits>();
}

void preamp (benchmark::State& state, bool doublePrecision)
{
    offlineRunner first (stages(), "tubecircuit_standard_05", doublePrecision, rate);
    offlineRunner second (stages(), "tubecircuit_standard_01", doublePrecision, rate);
    for (auto* r : { &first, &second })
    {
        runNetlistUpdatePasses (r->getCircuit(), rate);
        r->prepare();
    }
    std::vector<float> input (blockSize), between (blockSize);
    for (int i = 0; i < blockSize; ++i)
        input[(size_t) i] = (float) (0.4 * std::exp (-i / 2000.0) * std::sin (2.0 * 3.14159265 * 110.0 * i / rate));
    std::vector<std::vector<float>> l, r;
    for (auto _ : state)
    {
        first.process (input.data(), input.data(), blockSize, l, r);
        // Both process calls are given the same l and r, so the first stage's output must be taken
        // out here before the second call uses them again.
        for (int i = 0; i < blockSize; ++i)
            between[(size_t) i] = 0.15f * l[0][(size_t) i];
        second.process (between.data(), between.data(), blockSize, l, r);
        for (auto& v : l[0])
            v *= 0.01f;
        benchmark::DoNotOptimize (l[0].data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second spent: 1000 ns/sample means 1,000,000 samples a second, or about
    // 20.8 s of audio at 48 kHz.
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (preamp, float, false);
BENCHMARK_CAPTURE (preamp, double, true);

BENCHMARK_MAIN();
