// Pedal stages: the kernel's cost per sample on a guitar-like signal for each kind the pedals use (1 linear wah,
// 3 op-amp soft clip, 4 diode clipper with its tone filter, 5 op-amp stage, 10 diode noise gate, 11 phase shifter,
// 12 transistor stage), and the wah's pedal moves: pole-zero reruns per second (deck, pole-zero run, design,
// install). Items processed = samples, or reruns.

#include "bench/benchsupport.h"
#include "bench/kernelbench.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;

const circuitRegistry& pedals()
{
    return bench::registryOf<&registerWahDelayPedalCircuits, &registerDistortionPedalCircuits, &registerGatePhaseCircuits>();
}

void kernel (benchmark::State& state, const char* name, bool doublePrecision)
{
    bench::netlistKernelPerSample (state, pedals(), name, doublePrecision);
}

// The wah's pedal rocked back and forth: every move makes a new deck (no hash hit).
void wahPedalMoves (benchmark::State& state)
{
    offlineRunner runner (pedals(), "kelsweep_wah", false, rate);
    runNetlistUpdatePasses (runner.getCircuit(), rate);
    runner.prepare();
    auto& c = runner.getCircuit();
    int k = 0;
    for (auto _ : state)
    {
        const double position = ((k++ * 37) % 100) / 99.0;
        c.storeParameter ("POSITION_RPOT_WAH", position, true);
        c.parameterChanged ("POSITION_RPOT_WAH", position);
    }
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (wahPedalMoves)->Iterations (300)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (kernel, kind1_kelsweep_wah_float, "kelsweep_wah", false);
BENCHMARK_CAPTURE (kernel, kind1_kelsweep_wah_double, "kelsweep_wah", true);
BENCHMARK_CAPTURE (kernel, kind3_talvane_dist_float, "talvane_dist", false);
BENCHMARK_CAPTURE (kernel, kind4_ratdiode_float, "ratdiode", false);
BENCHMARK_CAPTURE (kernel, kind4_passive_diode_clipper_float, "passive_diode_clipper", false);
BENCHMARK_CAPTURE (kernel, kind5_ratop_float, "ratop", false);
BENCHMARK_CAPTURE (kernel, kind10_diodenoisegate_a_float, "diodenoisegate_a", false);
BENCHMARK_CAPTURE (kernel, kind10_diodenoisegate_a_double, "diodenoisegate_a", true);
BENCHMARK_CAPTURE (kernel, kind11_phaseshift_float, "phaseshift", false);
BENCHMARK_CAPTURE (kernel, kind11_phaseshift_double, "phaseshift", true);
BENCHMARK_CAPTURE (kernel, kind12_tarn_stage1_float, "tarn_stage1", false);
BENCHMARK_CAPTURE (kernel, kind12_p90output_float, "p90output", false);
BENCHMARK_CAPTURE (kernel, kind12_p90output_b_double, "p90output_b", true);

BENCHMARK_MAIN();
