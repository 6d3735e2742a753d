// Per-sample cost of the path filters every netlist class designs at its defaults (48 kHz, double precision): each
// class analysed as a module would analyse it, then all its installed path filters run one sample each, for every
// class in turn. Counters: ns per sample of all classes' paths together, the number of paths and their total order.
// Compare builds to see what a change of the filter design costs on the audio path.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/circuitfile.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 1024;

// Copies of every installed path filter of every class at its defaults (the supplies and classes with code of
// their own aside, as the response table has them).
const std::vector<pathFilter>& designedPaths()
{
    static const std::vector<pathFilter> paths = [] {
        std::vector<pathFilter> all;
        registerAllCircuits();
        for (const auto& family : netlistFamilies())
            for (const auto& row : netlistFamilyOrder (family))
            {
                const auto* cls = findNetlistClass (row.name);
                if (family == "powersupply" || cls == nullptr || cls->data == nullptr || cls->data->creator.isNotEmpty())
                    continue;
                offlineRunner runner (getCircuitRegistry(), row.name, true, rate);
                if (! runner.isValid())
                    continue;
                runNetlistUpdatePasses (runner.getCircuit(), rate);
                runner.prepare();
                if (auto* c = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit()))
                    for (int p = 0; p < modelPathCount; ++p)
                        if (c->modelA.pathInstalled[(size_t) p] && c->modelA.pathFilters[(size_t) p].activeBank.order > 0)
                            all.push_back (c->modelA.pathFilters[(size_t) p]);
            }
        return all;
    }();
    return paths;
}

void everyClassPath (benchmark::State& state)
{
    auto paths = designedPaths();
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> d (-0.1, 0.1);
    std::vector<double> input (blockSize);
    for (auto& x : input)
        x = d (rng);
    int order = 0;
    for (const auto& p : paths)
        order += p.activeBank.order;
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : input)
            for (auto& p : paths)
                sum += p.process (x, 0);
        benchmark::DoNotOptimize (sum);
    }
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["paths"] = static_cast<double> (paths.size());
    state.counters["order"] = order;
}
BENCHMARK (everyClassPath)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
