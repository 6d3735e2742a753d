#pragma once
// The per-sample cost of one netlist circuit's kernel: the circuit analysed once (update passes, prepare), then run
// in 512-sample blocks over the guitar-like signal. Items processed = samples; the counter "ns/sample".

#include "bench/benchsupport.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/tubestage_pattern.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace tubeforge::bench
{
inline void netlistKernelPerSample (benchmark::State& state, const circuitRegistry& registry, const char* name,
                                    bool doublePrecision)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    offlineRunner runner (registry, name, doublePrecision, rate);
    runNetlistUpdatePasses (runner.getCircuit(), rate);
    runner.prepare();
    const auto& signal = pluckSignal();
    std::vector<std::vector<float>> l, r;
    size_t at = 0;
    for (auto _ : state)
    {
        runner.process (signal.data() + at, signal.data() + at, blockSize, l, r);
        at = at + 2 * blockSize > signal.size() ? 0 : at + blockSize;
        benchmark::DoNotOptimize (l[0].data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace tubeforge::bench
