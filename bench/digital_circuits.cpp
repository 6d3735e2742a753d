// Per-sample cost of the digital circuits: one stereo step per sample on a noise input at 48000 Hz.

#include "bench/benchsupport.h"
#include "circuits/digital/registerdigital.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/digital/sfilter2nd.h"
#include "circuits/digital/standardcircuits.h"
#include "circuits/digital/summation.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tubeforge;

namespace
{
// Each benchmark function names a circuit type and its parameters, and runCircuit builds that
// circuit, feeds it and times it. The circuit gets its parameters, input pins and sample rate
// first, then rebuild and prepare, and its step function is fetched last. The argument 0 or 1
// added at registration arrives as state.range (0) and becomes the dbl flag of the factory call.
const circuitRegistry& registry()
{
    return bench::registryOf<&registerDigitalCircuits>();
}

void runCircuit (benchmark::State& state, const char* type, bool mono,
                 std::vector<std::pair<const char*, juce::var>> parameters)
{
    const bool dbl = state.range (0) != 0;
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry(), dbl, type, 1, juce::ValueTree ("circuit"), nullptr,
                                                      nullptr));
    for (auto& [name, value] : parameters)
        c->storeParameter (name, value, true);
    // The pins keep only addresses, so this array has to live as long as step is called.
    pinValue input[8];
    for (int i = 0; i < 8; ++i)
        c->getInputPin (i)->value = &input[i];
    c->sampleRate = 48000.0;
    c->rebuild();
    c->prepare();
    const auto step = c->getProcessFunction (mono);

    constexpr int block = 4096;
    std::vector<float> noise (block);
    juce::Random rnd (1);
    for (auto& v : noise)
        v = 0.5f * (rnd.nextFloat() - 0.5f);
    float sink = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            // The right channel reads the block backwards: at i = 0 left is noise[0] and right is
            // noise[4095], so the two channels carry different signals.
            for (auto& in : input)
                in = { noise[(size_t) i], noise[(size_t) (block - 1 - i)] };
            step();
            sink += c->getOutputPin (0)->value.left;
        }
    }
    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations() * block);
    // kIsRate divides by the elapsed time and kInvert takes the reciprocal: 4096000 samples in
    // 0.2048 s give 5e-8 s, or 50 ns.
    state.counters["ns/sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void sFilter2nd8 (benchmark::State& s)
{
    std::vector<std::pair<const char*, juce::var>> p;
    const char* types[] = { "lp", "hp", "eq", "ls", "hs", "n", "bp", "eq" };
    // The parameter list holds bare char pointers, so a static array owns the text. Every call
    // appends eight strings and points at the newest ones.
    static juce::StringArray names;
    for (int k = 0; k < 8; ++k)
    {
        names.add (sectionParameter (k, "-cType"));
        p.emplace_back (names[names.size() - 1].toRawUTF8(), types[k]);
    }
    runCircuit (s, "s_filter_2nd_8", false, p);
}
void summation8 (benchmark::State& s) { runCircuit (s, "summation_8", false, { { "weight3", 0.5 } }); }
void jCompensator (benchmark::State& s) { runCircuit (s, "j_compensator", false, {}); }
void solidstatePoweramp (benchmark::State& s) { runCircuit (s, "solidstate_poweramp", false, {}); }
void irDenoiser (benchmark::State& s) { runCircuit (s, "ir_denoiser", true, {}); }
} // namespace

BENCHMARK (sFilter2nd8)->Arg (0)->Arg (1);
BENCHMARK (summation8)->Arg (0)->Arg (1);
BENCHMARK (jCompensator)->Arg (0)->Arg (1);
BENCHMARK (solidstatePoweramp)->Arg (0)->Arg (1);
BENCHMARK (irDenoiser)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
