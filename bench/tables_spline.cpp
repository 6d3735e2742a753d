// Per-sample cost of a transfer-curve lookup: a slowly varying input (the cached segment hits) and white noise
// (mostly binary searches), in both precisions.

#include "circuits/spice/tables/alut.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr int blockSize = 4096;

template <typename T>
std::unique_ptr<alut<T, 256>> transferCurve()
{
    auto t = std::make_unique<alut<T, 256>>();
    for (int i = 0; i < 200; ++i)
    {
        const double x = -8.0 + 16.0 * i / 199.0;
        t->addPoint (x, 3.0 * std::tanh (x) + 0.2 * x, true);
    }
    t->build (alutFlag::akima | alutFlag::flatEnds | alutFlag::removeOffset | alutFlag::normaliseSlope, 0.0f);
    return t;
}

template <typename T>
std::vector<T> input (bool noisy)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> d (-8.0, 8.0);
    std::vector<T> v (blockSize);
    for (int i = 0; i < blockSize; ++i)
        v[static_cast<size_t> (i)] = static_cast<T> (noisy ? d (rng) : 6.0 * std::sin (2.0 * 3.141592653589793 * 110.0 * i / 48000.0));
    return v;
}

template <typename T>
void lookup (benchmark::State& state)
{
    const auto table = transferCurve<T>();
    const auto x = input<T> (state.range (0) != 0);
    for (auto _ : state)
    {
        T sum = 0;
        for (T v : x)
            sum += table->value (v);
        benchmark::DoNotOptimize (sum);
    }
    state.SetLabel (state.range (0) != 0 ? "white noise" : "110 Hz sine");
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_TEMPLATE (lookup, float)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (lookup, double)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
