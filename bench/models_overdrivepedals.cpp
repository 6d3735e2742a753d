// The overdrive, op-amp overdrive and chorus pedal stages: the kernel's cost per sample on a guitar-like signal, one
// real deck per kernel kind (1 linear, 3 soft clip, 4 diode with its output at OutC, 5 op-amp with one and two
// inputs), float and double. Items processed = samples; the counter "ns/sample".

#include "bench/kernelbench.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

using namespace tubeforge;

namespace
{
const circuitRegistry& pedals()
{
    return bench::registryOf<&registerTsPedalCircuits, &registerGuvPedalCircuits, &registerChorusPedalCircuits>();
}

void kernel (benchmark::State& state, const char* name, bool doublePrecision)
{
    bench::netlistKernelPerSample (state, pedals(), name, doublePrecision);
}
} // namespace

BENCHMARK_CAPTURE (kernel, kind1_ts_input_float, "ts_input", false);
BENCHMARK_CAPTURE (kernel, kind1_ce2_wetpost_float, "ce2_wetpost", false);
BENCHMARK_CAPTURE (kernel, kind1_ce2_wetpost_double, "ce2_wetpost", true);
BENCHMARK_CAPTURE (kernel, kind3_ts_clipping_float, "ts_clipping", false);
BENCHMARK_CAPTURE (kernel, kind3_ts_clipping_double, "ts_clipping", true);
BENCHMARK_CAPTURE (kernel, kind4_guv_diode_tone_float, "guv_diode_tone", false);
BENCHMARK_CAPTURE (kernel, kind4_guv_diode_tone_double, "guv_diode_tone", true);
BENCHMARK_CAPTURE (kernel, kind5_ts_filter_float, "ts_filter", false);
BENCHMARK_CAPTURE (kernel, kind5_ts_filter_double, "ts_filter", true);
BENCHMARK_CAPTURE (kernel, kind5_two_inputs_ce2_postmerge_float, "ce2_postmerge", false);

BENCHMARK_MAIN();
