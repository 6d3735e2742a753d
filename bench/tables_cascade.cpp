// Per-sample cost of a path filter's cascade by order (0 to 48 poles), steady and during a glide, and of its float
// step (the output formed in float for a float kernel).

#include "circuits/spice/tables/polefilter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace tubeforge;

namespace
{
// Samples per iteration of the steady and float runs, and the factor that turns their iterations
// into samples.
constexpr int blockSize = 4096;

// The fixed seed gives every order the same input, so differences between figures come from the
// filter.
std::vector<double> noise()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> v (blockSize);
    for (auto& x : v)
        x = d (rng);
    return v;
}

// Stable sections: poles of z^2 - z + 0.5 (radius 0.71), a first-order pole at 0.5.
std::unique_ptr<polefilter<double, 24>> cascade (int order)
{
    auto f = std::make_unique<polefilter<double, 24>>();
    auto& b = f->activeBank;
    b.order = order;
    // Rounds up, as an odd order needs one more section for its single pole: order 5 takes 3
    // sections, order 48 takes 24.
    b.sectionCount = (order + 1) / 2;
    b.gain = 0.5;
    for (int k = 0; k < b.capacity; ++k)
        b.setSection (k, { { 0.1, 0.2 }, { -0.5, 1.0 } });
    // The feedback terms stand lowest power first: z^2 = 1.0 z - 0.5 for a pair. For order 5 the
    // last section is index 2, and its first term becomes 0.5, the lone pole.
    if (order & 1)
        b.denominator (order / 2, 0) = 0.5;
    return f;
}

void cascadeSteady (benchmark::State& state)
{
    const auto input = noise();
    auto f = cascade (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : input)
            sum += f->process (x, 0);
        benchmark::DoNotOptimize (sum);
    }
    // Rate and invert together give elapsed time divided by samples: 1000 iterations in 0.04096 s
    // are 4096000 samples, shown as 10 ns.
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void cascadeFloat (benchmark::State& state)
{
    const auto wide = noise();
    // Narrowed before the loop, so the conversion is not timed.
    const std::vector<float> input (wide.begin(), wide.end());
    auto f = cascade (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : input)
            sum += f->processFloat (x, 0);
        benchmark::DoNotOptimize (sum);
    }
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void cascadeGliding (benchmark::State& state)
{
    const auto input = noise();
    const int order = static_cast<int> (state.range (0));
    auto f = cascade (order);
    // The design starts as a copy and differs in gain alone, so order and sections match and
    // structureChanged can be false.
    f->designBank = f->activeBank;
    f->designBank.gain = 0.6;
    f->valid = true;
    f->structureChanged = false;
    for (auto _ : state)
    {
        // Installing the design stays out of the measured time, which covers only the filter
        // steps.
        state.PauseTiming();
        f->installDesign (true);  // a fresh 1024-step glide for every block
        state.ResumeTiming();
        double sum = 0.0;
        // Stops after 1024 samples, the length of the glide, so no steady samples dilute the
        // figure; the counter below therefore multiplies by 1024 and not by blockSize.
        for (int i = 0; i < 1024; ++i)
            sum += f->process (input[static_cast<size_t> (i)], 0);
        benchmark::DoNotOptimize (sum);
    }
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * 1024,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Every order up to 24 shows the cost of odd orders beside even ones; 48 fills all 24 sections.
BENCHMARK (cascadeSteady)->DenseRange (0, 24)->Arg (36)->Arg (48);
BENCHMARK (cascadeFloat)->Arg (1)->Arg (3)->Arg (5)->Arg (6)->Arg (12);
BENCHMARK (cascadeGliding)->Arg (2)->Arg (12)->Arg (24);

BENCHMARK_MAIN();
