// The tube stages of the amplifier families and the tube tremolo: the analysis a preset that uses a class pays when
// it loads (create, supply and transfer-curve passes, rebuild, prepare; every run on a fresh circuit, so nothing is
// skipped by a deck hash), and the kernel's cost per sample for the kinds and topologies these classes bring (the
// tremolo, diode clipper, op-amp stage, linear stage with tube bias, two-input pair, two-input stage on OutC,
// split-load stage), float and double, on a guitar-like signal. Items processed = samples.

#include "bench/benchsupport.h"
#include "bench/kernelbench.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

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

const char* const familyClasses[] = {
    "jcm_a", "jcm_b", "jcm_c", "jcm_d", "jcm_e", "jcm_f", "jcm_ltp", "tube_tremolo", "p40_a", "p40_b", "p40_c",
    "p40_d", "p40_e", "p40_f", "p40_g", "p40_h", "p40_i", "amp_h1", "amp_h2", "amp_h3", "amp_h4", "amp_h5", "amp_h6",
    "amp_h7", "amp_h_ltp", "amp_h_ltp_v2", "amp_c25b", "amp_f_ltp", "amp_ashgrove_dual_ltp", "amp_ashgrove_dual_driver",
    "sundowner_ltp", "amp_harrow_ltp", "kx2000_tube1",
};

const char* const kernelClasses[] = { "tube_tremolo", "jcm_c", "jcm_f", "amp_ashgrove_dual_driver", "jcm_ltp", "p40_f", "p40_i" };

const bool registered = [] {
    for (const char* name : familyClasses)
        benchmark::RegisterBenchmark ((std::string ("analysis/") + name).c_str(), analysis, name)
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
