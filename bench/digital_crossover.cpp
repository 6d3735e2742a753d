// Per-sample cost of the crossover splitters and the first-order chains: one stereo step per sample at 48000 Hz,
// on noise and on an impulse decaying into silence (which must not get slower: tiny results are flushed to 0).

#include "circuits/digital/crossover.h"
#include "bench/benchsupport.h"
#include "circuits/digital/registerdigital.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/digital/sfilter1st.h"
#include "circuits/digital/sfilter2nd.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tubeforge;

namespace
{
// The benchmarks are registered from code: the initialiser of registered runs before main and adds
// one entry per combination of circuit type, precision and signal. Each entry is a lambda holding
// copies of its settings, which it later hands to runSplitter. That function builds the circuit,
// then times whole passes over a signal from makeSignal.
const circuitRegistry& registry()
{
    return bench::registryOf<&registerDigitalCircuits>();
}

// Noise, or an impulse followed by a long silence (long enough for a double band at 200 Hz to decay below 1e-300).
std::vector<float> makeSignal (bool decay)
{
    // At 48000 Hz the decay signal lasts about 0.68 s. The fixed seed below gives every noise run
    // the same samples.
    std::vector<float> s (decay ? 32768 : 4096, 0.0f);
    juce::Random rnd (1);
    if (decay)
        s[0] = 1.0f;
    else
        for (auto& v : s)
            v = 0.5f * (rnd.nextFloat() - 0.5f);
    return s;
}

void runSplitter (benchmark::State& state, juce::String type, bool dbl, bool decay, parameterTextList parameters)
{
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry(), dbl, type, 1, juce::ValueTree ("circuit"), nullptr,
                                                      nullptr));
    for (auto& [name, value] : parameters)
        c->storeParameter (name, value, true);
    pinValue input;
    c->getInputPin (0)->value = &input;
    c->sampleRate = 48000.0;
    c->rebuild();
    const auto step = c->getProcessFunction (false);
    const auto signal = makeSignal (decay);
    // Ends on the highest-numbered output that has a name, skipping unnamed pins on the way; pin 0
    // stays if no other is named.
    const auto* last = c->getOutputPin (0);
    for (int k = 1; k < jcCircuitCommon::numPins; ++k)
        if (c->getOutputPinName (k).isNotEmpty())
            last = c->getOutputPin (k);

    float sink = 0;
    for (auto _ : state)
    {
        // Pausing keeps the cost of prepare out of the figure.
        state.PauseTiming();
        c->prepare(); // every pass starts from silence, so the decay runs its whole course each time
        state.ResumeTiming();
        for (float x : signal)
        {
            input = { x, -x };
            step();
            sink += last->value.left;
        }
    }
    benchmark::DoNotOptimize (sink);
    // The two signals differ in length, so the count uses signal.size(); a decay pass adds 32768
    // samples and a noise pass 4096.
    const double samples = (double) state.iterations() * (double) signal.size();
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["ns/sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The bool exists only to make the lambda run during static initialisation. This first group adds
// 3 kinds x 7 output counts x 2 x 2 = 84 benchmarks.
const bool registered = [] {
    const char* const kinds[] = { "crossover_%d", "crossover_%d_2nd", "crossover_v2_%d_2nd" };
    for (const char* kind : kinds)
        for (int outputs = 2; outputs <= 8; ++outputs)
            for (bool dbl : { false, true })
                for (bool decay : { false, true })
                {
                    // With the second kind and outputs = 3 this gives "crossover_3_2nd", and the
                    // name becomes, say, "crossover_3_2nd/float/noise".
                    const auto type = juce::String::formatted (kind, outputs);
                    const auto name = type + (dbl ? "/double" : "/float") + (decay ? "/decay" : "/noise");
                    // The lambda runs after these loops have ended, so it must capture by value.
                    benchmark::RegisterBenchmark (name.toRawUTF8(), [=] (benchmark::State& s) {
                        runSplitter (s, type, dbl, decay, {});
                    });
                }
    for (bool dbl : { false, true })
        for (bool decay : { false, true })
        {
            parameterTextList p;
            const char* types[] = { "lp", "hp", "ls", "hs", "lsm", "hsm", "lpm", "hpm" };
            for (int k = 0; k < 8; ++k)
            {
                p.emplace_back (sectionParameter (k, "-cType"), types[k]);
                p.emplace_back (sectionParameter (k, "-db"), "6");
                // Spreads the eight sections from 100 for k = 0 to 800 for k = 7.
                p.emplace_back (sectionParameter (k, "-freq"), juce::String (100 * (k + 1)));
            }
            const juce::String name = juce::String ("s_filter_1st_8") + (dbl ? "/double" : "/float")
                                      + (decay ? "/decay" : "/noise");
            benchmark::RegisterBenchmark (name.toRawUTF8(), [=] (benchmark::State& s) {
                runSplitter (s, "s_filter_1st_8", dbl, decay, p);
            });
        }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
