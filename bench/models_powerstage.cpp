// Power stages: the kernel's cost per sample (ns/sample) of every class at its defaults in float, driven in push-pull
// by a guitar-like signal at a hard playing level; the kernel variants (speaker-filter placements 0 to 3 with two and
// four filters, sag mixing, AC only, double precision) on the 8808 stage, some of them inside a feedback loop; and the
// time a stage takes to get ready (update passes and rebuild: operating point, sweep, pole-zero, transformer), per
// class. Items processed = samples.

#include "bench/benchsupport.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "tests/netlist/testcircuits.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;
constexpr float driveVolts = 80.0f;  // the pluck signal peaks near 0.25: about 20 V on each grid
const char* const cabinetSpeaker = "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0";
const char* const fourFilterSpeaker = "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0, t=eq f=3000 db=-4 q=2, t=lp f=9000 q=0.7";

const circuitRegistry& powerStages() { return bench::registryOf<&registerPowerStageCircuits>(); }

// A stage analysed as a module would analyse it, its drive pins fed from two values of the benchmark's own.
struct drivenStage
{
    drivenStage (const char* name, bool doublePrecision, const char* speaker, int placement, test::fakeSupply* supply,
                 bool acOnly)
        : circuit (createCircuitFrom (powerStages(), doublePrecision, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr))
    {
        auto& c = *circuit;
        c.storeParameter ("iImpedanceAlgorithm", placement, true);
        c.bAConly = acOnly;
        if (supply != nullptr)
        {
            test::wire (*supply, 0, c, "HT", "ht");
            test::wire (*supply, 0, c, "HT2", "ht");
        }
        c.getInputPin (0)->value = &a;
        c.getInputPin (3)->value = &b;
        runNetlistUpdatePasses (c, rate);
        c.rebuild();
        if (speaker != nullptr)
            c.parameterChanged ("SpeakerImpedanceGen2", speaker);
        c.prepare();
        step = c.getProcessFunction (false);
    }

    std::unique_ptr<II_circuit> circuit;
    pinValue a, b;
    processFunction step;
};

// looped: each sample's drive less a share of the sample before's "Feedback", as a global feedback loop closes it
// around the stage, so that every sample waits on the one before it (the cost then follows the kernel's longest
// path from its inputs to that output rather than its count of steps).
void kernel (benchmark::State& state, const char* name, bool doublePrecision, const char* speaker, int placement,
             double sag, bool acOnly, bool looped = false)
{
    test::fakeSupply tap (400.0, sag);
    tap.outputs[0].value = { 400.0f, 0.5f };
    drivenStage s (name, doublePrecision, speaker, placement, sag < 1.0 ? &tap : nullptr, acOnly);
    const auto& signal = bench::pluckSignal();
    size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
        {
            float x = driveVolts * signal[at + (size_t) i];
            if (looped)
                x -= 0.5f * s.circuit->getOutputPin (1)->value.left;
            s.a.left = x;
            s.b.left = -x;
            s.step.function (s.step.object);
        }
        at = at + 1024 > signal.size() ? 0 : at + 512;
        benchmark::DoNotOptimize (s.circuit->getOutputPin (0)->value.left);
    }
    bench::countSamples (state, 512);
}

void ready (benchmark::State& state, const char* name)
{
    for (auto _ : state)
    {
        drivenStage s (name, false, nullptr, 2, nullptr, false);
        benchmark::DoNotOptimize (s.step.function);
    }
}

const char* const classes[] = {
    "standard_powerstage_01", "standard_powerstage_01b", "standard_powerstage_8808", "standard_powerstage_oberonii",
    "standard_powerstage_02", "standard_powerstage_02b", "standard_powerstage_u80", "standard_powerstage_jcm900",
    "standard_powerstage_03", "standard_powerstage_h", "standard_powerstage_ashgrove_dual", "standard_powerstage_f",
    "standard_powerstage_fb", "standard_powerstage_sundowner", "marigold_power",
};

const bool registered = [] {
    for (const char* name : classes)
        benchmark::RegisterBenchmark ((std::string ("kernel/float/") + name).c_str(),
                                      [name] (benchmark::State& s) { kernel (s, name, false, cabinetSpeaker, 2, 1.0, false); });
    const char* const stage = "standard_powerstage_8808";
    for (int placement = 0; placement < 4; ++placement)
        for (bool four : { false, true })
            benchmark::RegisterBenchmark (("variant/float/alg" + std::to_string (placement) + (four ? "_Filters4" : "_Filters2")).c_str(),
                                          [=] (benchmark::State& s) {
                                              kernel (s, stage, false, four ? fourFilterSpeaker : cabinetSpeaker, placement, 1.0, false);
                                          });
    benchmark::RegisterBenchmark ("variant/float/alg2_Filters2_Sag",
                                  [=] (benchmark::State& s) { kernel (s, stage, false, cabinetSpeaker, 2, 0.8, false); });
    benchmark::RegisterBenchmark ("variant/float/alg2_Filters2_AcOnly",
                                  [=] (benchmark::State& s) { kernel (s, stage, false, cabinetSpeaker, 2, 1.0, true); });
    for (int placement : { 2, 3 })
        benchmark::RegisterBenchmark (("looped/float/alg" + std::to_string (placement) + "_Filters2").c_str(),
                                      [=] (benchmark::State& s) { kernel (s, stage, false, cabinetSpeaker, placement, 1.0, false, true); });
    benchmark::RegisterBenchmark ("looped/float/alg2_Filters2_Sag",
                                  [=] (benchmark::State& s) { kernel (s, stage, false, cabinetSpeaker, 2, 0.8, false, true); });
    benchmark::RegisterBenchmark ("variant/double/alg2_Filters2_Plain",
                                  [=] (benchmark::State& s) { kernel (s, stage, true, cabinetSpeaker, 2, 1.0, false); });
    benchmark::RegisterBenchmark ("variant/double/alg2_Filters4_Sag",
                                  [=] (benchmark::State& s) { kernel (s, stage, true, fourFilterSpeaker, 2, 0.8, false); });
    for (const char* name : classes)
        benchmark::RegisterBenchmark ((std::string ("ready/") + name).c_str(), [name] (benchmark::State& s) { ready (s, name); })
            ->Iterations (5)
            ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
