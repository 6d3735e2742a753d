// Power supplies: the sag kernel's cost per sample (ns/sample) of every supply in float and double, sagging under a
// heavy load (200 ohm at the reservoir) and drained by a guitar-like signal at a hard playing level; and the time a
// supply takes to get ready (update passes, operating point, sag ratio, filter design). Items processed = samples.

#include "bench/benchsupport.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace tubeforge;

namespace
{
constexpr double rate = 48000.0;
constexpr float drainVolts = 1500.0f;

const circuitRegistry& supplies() { return bench::registryOf<&registerPowerSupplyCircuits>(); }

// A supply analysed as a module would analyse it, loaded so that it sags, its drain fed from a value of the
// benchmark's own.
struct drainedSupply
{
    drainedSupply (const char* name, bool doublePrecision)
        : circuit (createCircuitFrom (supplies(), doublePrecision, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr))
    {
        auto& c = *circuit;
        c.getInputPin (0)->value = &drain;
        runNetlistUpdatePasses (c, rate);
        c.storeParameter ("RLOADHTmin", 200.0, true);
        c.storeParameter ("RLOADHT", 200.0, true);
        c.parameterChanged ("RLOADHT", 200.0);
        c.updatePass = 3;
        c.buildTransferCurves();
        c.rebuild();
        c.prepare();
        step = c.getProcessFunction (false);
    }

    std::unique_ptr<II_circuit> circuit;
    pinValue drain;
    processFunction step;
};

void kernel (benchmark::State& state, const char* name, bool doublePrecision)
{
    drainedSupply s (name, doublePrecision);
    if (s.circuit->getOutputMeta (0, "Vdrop").operator double() >= 0.97)
        state.SkipWithError ("the supply does not sag");
    const auto& signal = bench::pluckSignal();
    size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 512; ++i)
        {
            s.drain.left = drainVolts * signal[at + (size_t) i];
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
        drainedSupply s (name, false);
        benchmark::DoNotOptimize (s.step.function);
    }
}

const char* const classes[] = {
    "powersupply_orangead30tc", "powersupply_8808",      "powersupply_kelmar_m36", "powersupply_u80", "powersupply_ashgrove_dual",
    "powersupply_sundowner",    "powersupply_parlour40", "powersupply_f",          "powersupply_irh",
};

const bool registered = [] {
    for (bool doublePrecision : { false, true })
        for (const char* name : classes)
            benchmark::RegisterBenchmark ((std::string ("kernel/") + (doublePrecision ? "double/" : "float/") + name).c_str(),
                                          [=] (benchmark::State& s) { kernel (s, name, doublePrecision); });
    for (const char* name : classes)
        benchmark::RegisterBenchmark ((std::string ("ready/") + name).c_str(), [name] (benchmark::State& s) { ready (s, name); })
            ->Iterations (5)
            ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
