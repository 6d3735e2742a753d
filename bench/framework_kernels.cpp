// Cost per sample of a circuit step: the plain kernel, the post low-pass thunk and the 2x, 4x and 8x oversampled thunks,
// float and double, mono and stereo; and a chain of three oversampled circuits stepped one by one (each filtering its
// own input and output) against the same chain stepped as one group (filters only at its ends). Items processed =
// samples.

#include "framework/oversampledgroup.h"
#include "framework/standarddigital.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tubeforge;

namespace
{
template <typename T>
class gainKernel : public standard_digital<T>
{
public:
    gainKernel() : standard_digital<T> ("gain", 1, juce::ValueTree ("p"), nullptr, nullptr)
    {
        this->inputs[0].name = "In";
        this->outputs[0].name = "Out";
    }
    void prepare() override {}
    void processMono() override
    {
        this->outputs[0].value.left = (float) (gain * (T) this->inputs[0].value->left);
    }
    void processStereo() override
    {
        this->outputs[0].value.left = (float) (gain * (T) this->inputs[0].value->left);
        this->outputs[0].value.right = (float) (gain * (T) this->inputs[0].value->right);
    }
    T gain = T (0.7);
};

// Blocks of 1024 samples of a sine (its negation on the right) from `source`, one `step` per sample.
template <typename Step>
void runBlocks (benchmark::State& state, standard_digital<float>& source, Step step, pinValue& result)
{
    constexpr int block = 1024;
    float input[block];
    for (int i = 0; i < block; ++i)
        input[i] = (float) std::sin (i * 0.05);
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            source.outputs[0].value = { input[i], -input[i] };
            step();
        }
        benchmark::DoNotOptimize (result);
    }
    state.SetItemsProcessed (state.iterations() * block);
}

enum class mode
{
    plain,
    postLowPass,
    oversampled,
    oversampled4,
    oversampled8
};

template <typename T>
void stepCircuit (benchmark::State& state, mode m, bool mono)
{
    gainKernel<float> source;
    gainKernel<T> circuit;
    circuit.bIsOversampled = m == mode::oversampled || m == mode::oversampled4 || m == mode::oversampled8;
    circuit.iOversampleFactor = m == mode::oversampled8 ? 8 : m == mode::oversampled4 ? 4 : 2;
    circuit.iPostLp_kHz = m == mode::postLowPass ? 15 : 0;
    source.outputs[0].node = "n";
    circuit.setPinNode ("In", "n");
    circuit.connectNode (&source.outputs[0], "n");
    circuit.sampleRate = 44100.0 * circuit.subSampleCount();
    circuit.prepareAntiAliasing();
    const auto step = circuit.fetchStepFunction (mono);

    runBlocks (state, source, [&] { step(); }, circuit.outputs[0].value);
}

// Three 2x-oversampled gain kernels in a chain, read at its end by a plain circuit.
void stepChain (benchmark::State& state, bool grouped)
{
    gainKernel<float> source, a, b, c, load;
    load.inputs[0].name = "Side";
    const auto join = [] (gainKernel<float>& from, gainKernel<float>& to, const char* pin, const char* node) {
        from.outputs[0].node = node;
        to.setPinNode (pin, node);
        to.connectNode (&from.outputs[0], node);
    };
    for (auto* k : { &a, &b, &c })
        k->bIsOversampled = true;
    join (source, a, "In", "n0");
    join (a, b, "In", "n1");
    join (b, c, "In", "n2");
    join (c, load, "Side", "n3");
    processFunction steps[3];
    int i = 0;
    for (auto* k : { &a, &b, &c })
    {
        k->sampleRate = 88200.0;
        k->prepareAntiAliasing();
        steps[i++] = k->fetchStepFunction (true);
    }
    oversampledGroup group;
    for (auto* k : { &a, &b, &c })
        group.add (k);
    if (grouped)
        group.finish();

    runBlocks (
        state, source,
        [&] {
            if (grouped)
                oversampledGroup::stepMono (&group);
            else
                for (auto& f : steps)
                    f();
        },
        c.outputs[0].value);
}

void registerAll()
{
    struct variant
    {
        const char* name;
        mode m;
    } variants[] = { { "plain", mode::plain },
                     { "antialias", mode::postLowPass },
                     { "oversampled", mode::oversampled },
                     { "oversampled4", mode::oversampled4 },
                     { "oversampled8", mode::oversampled8 } };
    for (auto& v : variants)
        for (bool mono : { true, false })
        {
            const std::string suffix = std::string (v.name) + (mono ? "/mono" : "/stereo");
            const mode m = v.m;
            benchmark::RegisterBenchmark (("float/" + suffix).c_str(),
                                          [m, mono] (benchmark::State& s) { stepCircuit<float> (s, m, mono); });
            benchmark::RegisterBenchmark (("double/" + suffix).c_str(),
                                          [m, mono] (benchmark::State& s) { stepCircuit<double> (s, m, mono); });
        }
    benchmark::RegisterBenchmark ("chainOfThree/oneByOne/mono", [] (benchmark::State& s) { stepChain (s, false); });
    benchmark::RegisterBenchmark ("chainOfThree/grouped/mono", [] (benchmark::State& s) { stepChain (s, true); });
}
} // namespace

int main (int argc, char** argv)
{
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
