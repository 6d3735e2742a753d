// Speed of the program's real FFT against JUCE's FFT (its built-in fallback on this platform), forward plus
// inverse of one block.
#include "circuits/digital/fft.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

namespace
{
// Both benchmarks take a block of n reproducible noise samples through a forward and an inverse
// transform and count n items per iteration, so their item rates compare directly. The FFT objects
// and buffers are made before the timed loop, which leaves their setup out of the result.
template <typename T>
std::vector<T> noise (int n)
{
    std::mt19937 generator (1);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<T> x ((size_t) n);
    for (auto& v : x)
        v = (T) uniform (generator);
    return x;
}

template <typename T>
void realFftRoundTrip (benchmark::State& state)
{
    const int n = (int) state.range (0);
    tubeforge::realFft<T> fft (n);
    auto x = noise<T> (n);
    std::vector<T> re ((size_t) fft.bins()), im ((size_t) fft.bins());
    for (auto _ : state)
    {
        fft.forward (x.data(), re.data(), im.data());
        // The result goes back into x, so the next pass starts from this pass's output.
        fft.inverse (re.data(), im.data(), x.data());
        benchmark::DoNotOptimize (x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}

void juceFftRoundTrip (benchmark::State& state)
{
    const int n = (int) state.range (0);
    int order = 0;
    // Finds the exponent JUCE expects: n = 64 gives 6 and n = 65536 gives 16.
    while ((1 << order) < n)
        ++order;
    juce::dsp::FFT fft (order);
    auto x = noise<float> (n);
    // JUCE's real-only transforms work in place and need room for 2n floats.
    std::vector<float> buffer ((size_t) n * 2);
    for (auto _ : state)
    {
        // The input is restored every pass because the transforms overwrite the buffer; this copy
        // is part of the measured time.
        std::copy (x.begin(), x.end(), buffer.begin());
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        fft.performRealOnlyInverseTransform (buffer.data());
        benchmark::DoNotOptimize (buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK_TEMPLATE (realFftRoundTrip, float)->RangeMultiplier (4)->Range (64, 65536);
BENCHMARK_TEMPLATE (realFftRoundTrip, double)->RangeMultiplier (4)->Range (64, 65536);
BENCHMARK (juceFftRoundTrip)->RangeMultiplier (4)->Range (64, 65536);
BENCHMARK_MAIN();
