// Per-sample cost of the kernels' transfer-table look-ups (plain, sagged, and both through the antiderivative) on a
// tube stage's table: about a hundred even points with far flat ends, normalised, with a sagged set. The input is a
// note with an inharmonic partial over 90 % of the table's points at a two-times oversampled rate (96 kHz): at
// 60 Hz it crosses a knot every ten samples or so (mostly the cached segment), at 300 Hz every other sample (the
// cached segment or a neighbour), at 1200 Hz about two a sample (mostly a search). As in a stage, each look-up's
// input waits on the one before (a chain); both precisions. White noise over the same range (argument 0) jumps
// anywhere each sample. The counter "knots/sample" gives the crossings.

#include "circuits/spice/kernels/antiderivativesteps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace tubeforge;

namespace
{
constexpr int blockSize = 4096;
constexpr double rate = 96000.0;

template <typename T>
std::unique_ptr<alut<T, 256>> stageTable()
{
    auto t = std::make_unique<alut<T, 256>>();
    // A triode's plate swing: soft into cut-off, harder into grid current.
    for (int i = 0; i < 95; ++i)
    {
        const double x = -12.0 + 24.0 * i / 94.0;
        t->addPoint (x, x < 0.0 ? 60.0 * std::tanh (x / 6.0) : 40.0 * std::tanh (x / 3.0), true);
    }
    t->build (alutFlag::normaliseSlope | alutFlag::removeOffset | alutFlag::flatEnds | alutFlag::keepDirection, 0.0f);
    std::vector<double> sagged;
    for (int j = 0; j < t->knotCount; ++j)
        sagged.push_back (0.8 * static_cast<double> (t->primaryValue (j, t->knots[j])));
    t->fitAlternate (sagged);
    return t;
}

// A note at frequency (Hz) with an inharmonic partial, so that the path through the knots never repeats within a
// block; at its peaks it reaches over 90 % of the table's inner points. Frequency 0: white noise over that range.
template <typename T>
std::vector<T> drive (const alut<T, 256>& t, double frequency)
{
    const double reach
        = 0.9 * std::min (-static_cast<double> (t.knots[3]), static_cast<double> (t.knots[t.knotCount - 4]));
    std::vector<T> v (blockSize);
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-reach, reach);
    for (int i = 0; i < blockSize; ++i)
    {
        if (frequency == 0.0)
        {
            v[(size_t) i] = static_cast<T> (noise (rng));
            continue;
        }
        const double phase = 2.0 * 3.141592653589793 * frequency * i / rate;
        v[(size_t) i] = static_cast<T> (reach * (0.75 * std::sin (phase) + 0.25 * std::sin (2.41 * phase + 1.0)));
    }
    return v;
}

enum class form
{
    plain,
    sagged,
    antiderivative,
    saggedAntiderivative
};

template <typename T, form F>
void lookUp (benchmark::State& state)
{
    const auto t = stageTable<T>();
    const double frequency = static_cast<double> (state.range (0));
    const auto x = drive (*t, frequency);
    antiderivativeMemory memory;
    T zero = T (0);
    benchmark::DoNotOptimize (zero);
    const T w = T (0.75);
    T y = T (0);
    for (auto _ : state)
    {
        for (const T v : x)
        {
            const T in = v + zero * y;
            if constexpr (F == form::plain)
                y = kernelsteps::tableNominal (*t, in);
            else if constexpr (F == form::sagged)
                y = kernelsteps::tableSagged (*t, in, w);
            else if constexpr (F == form::antiderivative)
                y = kernelsteps::tableNominalAntiderivative (*t, in, memory);
            else
                y = kernelsteps::tableSaggedAntiderivative (*t, in, w, memory);
        }
        benchmark::DoNotOptimize (y);
    }
    // Knots the input crosses per sample on average.
    double crossed = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        for (int j = 1; j < t->knotCount - 1; ++j)
            crossed += (x[i - 1] < t->knots[j]) != (x[i] < t->knots[j]) ? 1.0 : 0.0;
    state.SetLabel (frequency == 0.0 ? std::string ("white noise")
                                     : std::to_string (static_cast<int> (frequency)) + " Hz at 96 kHz");
    state.counters["knots/sample"] = crossed / static_cast<double> (x.size() - 1);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_TEMPLATE (lookUp, float, form::plain)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);
BENCHMARK_TEMPLATE (lookUp, float, form::sagged)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);
BENCHMARK_TEMPLATE (lookUp, float, form::antiderivative)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);
BENCHMARK_TEMPLATE (lookUp, float, form::saggedAntiderivative)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);
BENCHMARK_TEMPLATE (lookUp, double, form::plain)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);
BENCHMARK_TEMPLATE (lookUp, double, form::saggedAntiderivative)->Arg (60)->Arg (300)->Arg (1200)->Arg (0);

BENCHMARK_MAIN();
