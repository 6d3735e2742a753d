// Cost per sample of a circuit step: the plain kernel, the post low-pass thunk and the 2x oversampled thunk,
// float and double, mono and stereo. Items processed = samples.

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

enum class mode
{
    plain,
    postLowPass,
    oversampled
};

template <typename T>
void stepCircuit (benchmark::State& state, mode m, bool mono)
{
    gainKernel<float> source;
    gainKernel<T> circuit;
    circuit.bIsOversampled = m == mode::oversampled;
    circuit.iPostLp_kHz = m == mode::postLowPass ? 15 : 0;
    source.outputs[0].node = "n";
    circuit.setPinNode ("In", "n");
    circuit.connectNode (&source.outputs[0], "n");
    circuit.sampleRate = m == mode::oversampled ? 88200.0 : 44100.0;
    circuit.prepareAntiAliasing();
    const auto step = circuit.fetchStepFunction (mono);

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
        benchmark::DoNotOptimize (circuit.outputs[0].value);
    }
    state.SetItemsProcessed (state.iterations() * block);
}

void registerAll()
{
    struct variant
    {
        const char* name;
        mode m;
    } variants[] = { { "plain", mode::plain }, { "antialias", mode::postLowPass }, { "oversampled", mode::oversampled } };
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
