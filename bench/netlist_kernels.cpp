// Per-sample cost of the netlist kernels by family, precision and form: every path filter a fourth-order cascade,
// transfer tables of 200 knots, slew limiters enabled, a sag weight on the supply pin.

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/spicecircuit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace tubeforge;

namespace
{
// Times single kernels on a hand-filled circuit, with no netlist analysed. A stage fills the
// filters, tables, sweep, transformer and smoothers of one circuit, so that the same setup serves
// whichever kernel is asked for. runKernel looks the kernel up by name, writes the input pins
// before each call and lets the kernel work on the circuit's state. The benchmarks are registered
// by a static initialiser, which has to run before the benchmark main at the end.
constexpr int blockSize = 4096;

template <typename T>
class benchStage : public spicecircuit<T>
{
public:
    using spicecircuit<T>::spicecircuit;
    // Left empty because stage writes the filters and tables directly.
    void defineCircuit (circuit_definition&) override {}
};

void fourthOrder (pathFilter& f)
{
    auto& b = f.activeBank;
    b.order = 4;
    b.sectionCount = 2;
    b.gain = 0.5;
    // Fills every slot up to the capacity, not just the two in use, so no section is left without
    // coefficients.
    for (int k = 0; k < b.capacity; ++k)
        b.setSection (k, { { 0.1, 0.2 }, { -0.5, 1.0 } });
}

// Tabulates tanh at 200 points from -5 to 5, about 0.05 apart, within the table's 256 places, then
// adds a second set of values at 0.8 of the height.
template <typename T>
void curve (alut<T, 256>& t)
{
    t.clear();
    for (int i = 0; i < 200; ++i)
    {
        const double x = -5.0 + 10.0 * i / 199.0;
        t.addPoint (x, std::tanh (x), false);
    }
    t.build (alutFlag::akima, 0.0f);
    std::vector<double> sagged;
    // The second set needs one value per knot of the finished table, so it is computed from the
    // knots after build and not from the points added above.
    for (int j = 0; j < t.knotCount; ++j)
        sagged.push_back (0.8 * std::tanh (t.knotsWide[j]));
    t.fitAlternate (sagged);
}

template <typename T>
struct stage
{
    stage() : c (std::make_unique<benchStage<T>> ("bench", 1, juce::ValueTree ("parameters"), nullptr, nullptr))
    {
        for (auto* m : { &c->modelA, &c->modelB })
        {
            for (auto& f : m->pathFilters)
                fourthOrder (f);
            curve (m->transferA);
            curve (m->transferB);
            m->slewA.setup (48000.0, 20000.0);
            m->slewB.setup (48000.0, 20000.0);
        }
        // The circuit keeps the addresses of this object's own pins, so a stage must stay where it
        // was constructed; after a move the inputs would still point into the old object.
        for (int i = 0; i < 5; ++i)
            c->inputs[(size_t) i].value = &pins[i];
        // These right values last for the whole run, since runKernel writes only the left side of
        // pin 1 and leaves pin 2 alone.
        pins[1].right = pins[2].right = 0.7f;
        auto sweep = std::make_unique<allpass_sweep<T>>();
        for (int k = 0; k < allpass_sweep<T>::entryCount; ++k)
        {
            // Entry 0 gets -0.9 and entry 500 gets -0.5, with the opposite sign in column 2.
            sweep->entries[k][0] = T (-0.9 + 0.8 * k / 1000.0);
            sweep->entries[k][2] = -sweep->entries[k][0];
        }
        sweep->setStageCount (6);
        sweep->center = T (0.5);
        sweep->depth = T (0.3);
        sweep->phaseStep = 0.001;
        sweep->triangleStep = 0.0005f;
        sweep->feedbackGain = T (-0.3);
        sweep->feedbackStage = 1;
        // Ownership passes to the circuit here, so the sweep has to be filled in before this line;
        // the local pointer is null afterwards.
        c->allPassSweepState = std::move (sweep);
        c->diodeSwitchSmoother.setup (48000.0, "lp", 100.0, 0.0, 0.7, 0.0);
        c->diodeSwitchSmoother.update();
        auto& tr = c->transformer;
        tr.curve.clear();
        // 100 points from 0 to 396 on a curve that starts with slope 1 and levels off just below
        // 100.
        for (int x = 0; x < 400; x += 4)
            tr.curve.addPoint (x, 100.0 * std::tanh (x / 100.0), false);
        tr.curve.build (alutFlag::akima | alutFlag::normaliseSlope, 0.0f);
        tr.configure (1.0, 1.0, 48000.0);
        for (auto& f : c->speakerFilters)
        {
            f.setup (48000.0, "peak", 120.0, 6.0, 1.0, 0.0);
            f.update();
        }
        c->postLowPass.setup (48000.0, "lp", 6000.0, 0.0, 0.5, 0.0);
        c->postLowPass.update();

        // The fixed seed gives every kernel the same noise, so their times can be compared.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        input.resize (blockSize);
        for (auto& x : input)
            x = d (rng);
        // A guitar note as a stage inside a 4x oversampled group sees it: 110 Hz at 192 kHz, a slow input that
        // mostly stays within the segment of the table it was in.
        slow.resize (blockSize);
        // The largest step between samples is about 0.0072 against a point spacing of 0.05, so
        // crossing one spacing takes at least about seven samples, before any fed-back output is
        // added.
        for (int i = 0; i < blockSize; ++i)
            slow[(size_t) i] = static_cast<float> (2.0 * std::sin (2.0 * 3.14159265358979 * 110.0 * i / 192000.0));
    }

    std::unique_ptr<benchStage<T>> c;
    pinValue pins[5];
    std::vector<float> input;
    std::vector<float> slow;
};

// Chained: each sample's input takes in the last output, as a stage in a chain of stages waits for the one before
// it, and moves slowly as in an oversampled group; the time per sample is then the kernel's longest path rather
// than its share of the processor's throughput.
template <typename T>
void runKernel (benchmark::State& state, const char* name, bool chained = false)
{
    stage<T> s;
    // The precision asked for must match T, because the call below hands the kernel a kernelState
    // of T.
    const auto k = findNetlistKernel (name, std::is_same_v<T, double>);
    if (k.function == nullptr)
    {
        state.SkipWithError ("no such kernel");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The chained form reads the output that the previous call left in the circuit, so
            // this call cannot start its arithmetic on x until that one has finished.
            const float x = chained ? s.slow[(size_t) i] + 0.25f * s.c->outputs[0].value.left : s.input[(size_t) i];
            s.pins[0] = { x, -x };
            s.pins[1].left = s.pins[3].left = 0.5f * x;
            k.function (static_cast<kernelState<T>*> (s.c.get()));
        }
        benchmark::DoNotOptimize (s.c->outputs[0].value);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Names are looked up only when a benchmark runs; one that is not found is reported as an error on
// that benchmark and the others still run.
const char* const families[] = {
    "bypassStereo",
    "linearKernel_a2a_Mono",
    "linearKernel_a2a_Stereo",
    "linearKernel_ab2ab_Stereo",
    "tubeKernel_a2a_Mono_Plain",
    "tubeKernel_a2a_Mono_Plain_Adaa",
    "tubeKernel_a2a_Stereo_Plain",
    "tubeKernel_a2a_Mono_SagSlew",
    "tubeKernel_a2a_Stereo_SagSlew",
    "tubeKernel_ab2a_Sag",
    "tubeKernel_a2a_Mono_Sag_Adaa",
    "tubeKernel_a2ab_Sag_Adaa",
    "tubeKernel_a2c_Slew",
    "tubeKernel_a2c_Plain_Adaa",
    "tubeKernel_ab2ab_SagSlew",
    "tubeKernel_ab2cd_SagSlew",
    "tubeKernel_a2ad_Plain",
    "tubeKernel_ab2eDirect_SagSlew",
    "softClipKernel_Mono_Slew",
    "softClipKernel_Stereo_Slew",
    "opampKernel_ab2a_Slew",
    "diodeSwitchKernel",
    "allpassKernel_Sine_Mono",
    "allpassKernel_Triangle_Stereo",
    "powerKernel_alg1_Filters4_Sag",
    "powerKernel_alg2_Filters2_Plain",
};

const bool registered = [] {
    for (const char* name : families)
    {
        benchmark::RegisterBenchmark ((std::string ("float/") + name).c_str(), [name] (benchmark::State& s) { runKernel<float> (s, name); });
        benchmark::RegisterBenchmark ((std::string ("double/") + name).c_str(), [name] (benchmark::State& s) { runKernel<double> (s, name); });
        // Chained runs are registered in float only, under names such as
        // float/chained/diodeSwitchKernel.
        benchmark::RegisterBenchmark ((std::string ("float/chained/") + name).c_str(),
                                      [name] (benchmark::State& s) { runKernel<float> (s, name, true); });
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
