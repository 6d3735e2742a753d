// Every class of the tube-stage file (standard stages 01 to 35, the phase splitters, the amplifier families' stages
// and the tube tremolo), one registered benchmark per class under its name: the analysis a preset that uses the
// class pays when it loads (create, supply and transfer-curve passes, rebuild, prepare; every run on a fresh
// circuit, so nothing is skipped by a deck hash). And the kernel's cost per sample for the kinds and topologies the
// file brings (the tremolo, diode clipper, op-amp stage, cathode follower with tube bias, long-tailed pairs, the
// two-input mixers into OutA and OutE, feedback-input stages, direct grid inputs, the split-load stage), float and
// double, on a guitar-like signal. Items processed = samples.

#include "bench/benchsupport.h"
#include "bench/kernelbench.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;

const circuitRegistry& stages()
{
    return bench::registryOf<&registerTubeStageCircuits>();
}

void analysis (benchmark::State& state, const char* name)
{
    for (auto _ : state)
    {
        offlineRunner runner (stages(), name, false, rate);
        runNetlistUpdatePasses (runner.getCircuit(), rate);
        runner.prepare();
        benchmark::DoNotOptimize (&runner);
    }
}

void kernel (benchmark::State& state, const char* name, bool doublePrecision)
{
    bench::netlistKernelPerSample (state, stages(), name, doublePrecision);
}

// The kernels by kind and topology.
const char* const kernelClasses[] = {
    "tube_tremolo",             // the tremolo's own kernel
    "jcm_c",                    // diode clipper
    "jcm_f",                    // op-amp stage
    "amp_ashgrove_dual_driver", // cathode follower with tube bias (linear kernel)
    "tubecircuit_standard_13",  // long-tailed pair, two outputs
    "jcm_ltp",                  // long-tailed pair with two inputs
    "tubecircuit_standard_28",  // two-input mixer
    "u80_merger_stage",         // two plates mixed into OutE
    "tubecircuit_standard_25",  // feedback input
    "p40_f",                    // shunt feedback, output on OutC
    "amp_kelmar_m36_ltp",       // pair whose feedback input reaches OutC beside the plate
    "tubecircuit_standard_21",  // direct grid inputs into OutE
    "tubecircuit_standard_22",  // split load, OutC and OutD
    "p40_i",
};

const bool registered = [] {
    static std::vector<std::string> names;
    for (const auto& row : netlistFamilyOrder ("tubestage"))
        names.push_back (row.name.toStdString());
    for (const auto& name : names)
        benchmark::RegisterBenchmark (("analysis/" + name).c_str(), analysis, name.c_str())
            ->Unit (benchmark::kMillisecond)
            ->Iterations (5);
    for (const char* name : kernelClasses)
        for (bool doublePrecision : { false, true })
            benchmark::RegisterBenchmark ((std::string ("kernel/") + name + (doublePrecision ? "/double" : "/float")).c_str(),
                                          kernel, name, doublePrecision);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
