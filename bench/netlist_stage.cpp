// Netlist engine: time from a pot change to the installed path filter (deck, pole-zero run, design, install) on
// the test triode stage and the RC low-pass, a whole build of the triode stage, and the per-sample cost of the
// kernels.

#include "tests/netlist/testcircuits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
using namespace tubeforge;
using namespace tubeforge::test;

void reportPercentiles (benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort (micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min (micros.size() - 1, (size_t) std::ceil (micros.size() * 0.99) - 1)];
}

// Alternates the pot between positions so that every change makes a new deck (no hash hit).
template <class C>
void potChangeToInstalledFilter (benchmark::State& state, const char* pot)
{
    countingModule module;
    auto c = makeNetlistCircuit<C> (&module);
    c->sampleRate = 48000.0;
    c->buildTransferCurves();
    c->rebuild();
    c->prepare();
    std::vector<double> micros;
    int k = 0;
    for (auto _ : state)
    {
        const double position = 0.05 + 0.9 * ((k++ * 37) % 100) / 100.0;
        const auto start = std::chrono::steady_clock::now();
        c->storeParameter (pot, position, true);
        c->parameterChanged (pot, position);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back (std::chrono::duration<double, std::micro> (end - start).count());
    }
    if (! c->modelA.pathFilters[pathFilterInA_OutA].valid)
        state.SkipWithError ("no valid filter");
    reportPercentiles (state, micros);
}

void BM_PotChangeTriodeStage (benchmark::State& state) { potChangeToInstalledFilter<triode_stage<float>> (state, "POSITION_RPOT_BIAS"); }
void BM_PotChangeRcLowPass (benchmark::State& state) { potChangeToInstalledFilter<rc_lowpass<float>> (state, "POSITION_RPOT_TONE"); }
BENCHMARK (BM_PotChangeTriodeStage)->Iterations (300)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PotChangeRcLowPass)->Iterations (300)->Unit (benchmark::kMicrosecond);

// A whole build of the test triode stage, as a preset load makes it: the circuit made from its class, its operating
// point, transfer curves (the knee search and the even points of the gain-stage table), filters and kernel.
void BM_WholeBuildTriodeStage (benchmark::State& state)
{
    std::vector<double> micros;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto c = makeNetlistCircuit<triode_stage<float>>();
        c->sampleRate = 48000.0;
        c->buildTransferCurves();
        c->rebuild();
        c->prepare();
        micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        if (! c->modelA.pathFilters[pathFilterInA_OutA].valid)
        {
            state.SkipWithError ("no valid filter");
            break;
        }
    }
    reportPercentiles (state, micros);
}
BENCHMARK (BM_WholeBuildTriodeStage)->Iterations (100)->Unit (benchmark::kMicrosecond);

// One kernel, one sample per iteration, a 440 Hz sine at the input.
template <class C>
void kernel (benchmark::State& state, bool mono, void (*configure) (C&))
{
    auto c = makeNetlistCircuit<C>();
    c->sampleRate = 48000.0;
    configure (*c);
    c->buildTransferCurves();
    c->rebuild();
    c->prepare();
    const auto f = c->getProcessFunction (mono);
    std::vector<float> input (4800);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * (double) i / 48000.0);
    size_t i = 0;
    auto& pin = c->getInputPin (0)->zero;
    for (auto _ : state)
    {
        pin.left = pin.right = input[i];
        i = i + 1 == input.size() ? 0 : i + 1;
        f();
        benchmark::DoNotOptimize (c->getOutputPin (0)->value);
    }
    state.SetLabel (kernelNameOf (*c, mono));
}

template <class C>
void noConfiguration (C&) {}
template <class C>
void opAmp (C& c) { c.modelA.definition.kind = static_cast<int> (circuitKind::opAmp); }

void BM_KernelTriodeFloat (benchmark::State& s) { kernel<triode_stage<float>> (s, true, noConfiguration); }
void BM_KernelTriodeDouble (benchmark::State& s) { kernel<triode_stage<double>> (s, true, noConfiguration); }
void BM_KernelTriodeStereoFloat (benchmark::State& s) { kernel<triode_stage<float>> (s, false, noConfiguration); }
void BM_KernelLinearFloat (benchmark::State& s) { kernel<rc_lowpass<float>> (s, true, noConfiguration); }
void BM_KernelOpAmpFloat (benchmark::State& s) { kernel<rc_lowpass<float>> (s, true, opAmp); }
void BM_KernelDiodeFloat (benchmark::State& s) { kernel<diode_clipper<float>> (s, true, noConfiguration); }
BENCHMARK (BM_KernelTriodeFloat)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_KernelTriodeDouble)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_KernelTriodeStereoFloat)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_KernelLinearFloat)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_KernelOpAmpFloat)->Unit (benchmark::kNanosecond);
BENCHMARK (BM_KernelDiodeFloat)->Unit (benchmark::kNanosecond);

// The power-stage kernel (secondary-side speaker filters, two of them) on a stage without netlist.
class benchPowerStage : public definedCircuit<float>
{
public:
    benchPowerStage (const juce::String& typeName, int, juce::ValueTree, jSimpleArchive*, II_module* module)
        : definedCircuit<float> (
            [] (circuit_definition& d) {
                d.kind = static_cast<int> (circuitKind::powerStage);
                d.inputPins.addArray ({ "InA", "HT", "HT2", "InA_neg" });
                d.outputPins.addArray ({ "OutA", "Feedback" });
            },
            module, typeName)
    {
    }
};
void BM_KernelPowerStageFloat (benchmark::State& s)
{
    kernel<benchPowerStage> (s, true, [] (benchPowerStage& c) {
        c.storeParameter ("iImpedanceAlgorithm", 0, true);
        c.bAConly = true;
        c.sampleRate = 48000.0;
        c.parameterChanged ("SpeakerImpedanceGen2", "db=3 q=0.7 f=100 t=eq,db=-2 f=3000 t=hs");
    });
}
BENCHMARK (BM_KernelPowerStageFloat)->Unit (benchmark::kNanosecond);
} // namespace

BENCHMARK_MAIN();
