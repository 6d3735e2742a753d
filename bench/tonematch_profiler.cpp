// Cost of the amplifier profiler and the master filter at 48 kHz: the master filter's processing with its transform
// on (items are samples: ns per sample is 1e9 / items_per_second), the profiler's whole prerecorded-route analysis
// against an in-process rig (a soft clipper with a gain control; the counter "audioSecondsPerSecond" is seconds of
// recording analysed per second), and one amp-dynamics pass.

#include "framework/circuit.h"
#include "tests/support/registrysupport.h"
#include "tonematch/profiler/profileranalysis.h"
#include "tonematch/circuits/masterfilter.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
using namespace tubeforge;
using namespace tubeforge::tonematch;

constexpr double rate = 48000.0;

clip noise (double seconds, unsigned seed, float level = 0.25f)
{
    std::mt19937 g (seed);
    std::uniform_real_distribution<float> u (-level, level);
    clip x ((size_t) (seconds * rate));
    for (auto& v : x)
        v = u (g);
    return x;
}

// A guitar-like test signal: decaying plucks of noise.
clip plucks (double seconds, unsigned seed)
{
    auto x = noise (seconds, seed, 1.0f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= (float) std::exp (-(double) (i % 24000) / 6000.0);
    return x;
}

struct clipperRig : modelledRig
{
    double gain = 0.5;
    bool render (const clip& in, clip& out) override
    {
        out.resize (in.size());
        const double drive = 1.0 + 20.0 * gain;
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (float) std::tanh (drive * in[i]);
        return true;
    }
    double getControl (const juce::String& name) override { return name == "GAIN_PRIMARY" ? gain : 0.5; }
    void setControl (const juce::String& name, double v) override
    {
        if (name == "GAIN_PRIMARY")
            gain = v;
    }
};

void masterFilterProcessing (benchmark::State& state)
{
    std::unique_ptr<II_circuit> c (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(), false,
                                                      "tmx_profiler_v2", 1, juce::ValueTree ("parameters"), nullptr,
                                                      nullptr));
    c->declareParameters();
    c->sampleRate = rate;
    c->rebuild();
    c->prepare();
    auto feed = [&] (const clip& x) {
        for (float v : x)
        {
            c->getInputPin (0)->zero = { v, v };
            c->getProcessFunction (true)();
        }
    };
    auto set = [&] (const char* name, int v) {
        c->storeParameter (name, v, true);
        c->parameterChanged (name, v);
    };
    set ("iModeSource", 1);
    feed (noise (11, 1));
    set ("iModeTarget", 1);
    auto target = noise (11, 2);
    for (size_t i = 1; i < target.size(); ++i)
        target[i] = 0.7f * target[i] + 0.3f * target[i - 1];
    feed (target);
    set ("iModeTarget", 0);
    set ("iIsTransformEnabled", 1);
    if ((int) c->getParameter ("iIsTransformEnabled") != 1)
    {
        state.SkipWithError ("no transform was built");
        return;
    }
    const bool mono = state.range (0) == 1;
    const auto step = c->getProcessFunction (mono);
    auto& in = c->getInputPin (0)->zero;
    float x = 0.1f;
    for (auto _ : state)
    {
        x = -x;
        in = { x, -x };
        step();
        benchmark::DoNotOptimize (c->getOutputPin (0)->value);
    }
    state.SetItemsProcessed ((int64_t) state.iterations());
    state.SetLabel (mono ? "mono, transform on" : "stereo, transform on");
}
BENCHMARK (masterFilterProcessing)->Arg (1)->Arg (0);

void profilerAnalysisRun (benchmark::State& state)
{
    const auto recording = plucks ((double) state.range (0), 3);
    clip target (recording);
    for (auto& v : target)
        v = std::tanh (8.0f * v);
    const auto test = plucks (12.0, 4);
    for (auto _ : state)
    {
        clipperRig rig;
        gainControls controls;
        profilerAnalysis analysis (target, test, rate, controls);
        const auto r = analysis.run (rig);
        if (r.failed())
        {
            state.SkipWithError (r.getErrorMessage().toRawUTF8());
            return;
        }
        benchmark::DoNotOptimize (analysis.matcher.get());
    }
    state.counters["audioSecondsPerSecond"] =
        benchmark::Counter ((double) state.range (0) * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel (std::to_string (state.range (0)) + " s recording, 12 s test signal");
}
BENCHMARK (profilerAnalysisRun)->Arg (30)->Unit (benchmark::kMillisecond);

void dynamicsPass (benchmark::State& state)
{
    const auto reference = plucks (12.0, 5), software = plucks (12.0, 6);
    for (auto _ : state)
    {
        dynamicsPassState s;
        clip r (reference), w (software);
        benchmark::DoNotOptimize (dynamicsPassPrerecorded (s, r, w, rate, 1, "Prerecording"));
    }
    state.SetLabel ("two 12 s recordings");
}
BENCHMARK (dynamicsPass)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
