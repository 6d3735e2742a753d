#pragma once
// What several benchmark programs share: a registry holding the circuit families one program measures, and the
// guitar-like test signal of the effect benchmarks.

#include "tests/support/registrysupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace tubeforge::bench
{
// One registry, built on first use, with the circuits of every registration function given (the tests' own).
using test::registryOf;

// A guitar-like test signal: one second at 48 kHz of decaying noisy plucks at about -12 dBFS.
inline const std::vector<float>& pluckSignal()
{
    static const std::vector<float> signal = [] {
        std::vector<float> s (48000);
        std::mt19937 generator (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (size_t i = 0; i < s.size(); ++i)
        {
            const double t = (double) (i % 12000) / 48000.0;
            const double tone = std::sin (2 * 3.14159265 * 196.0 * (double) i / 48000.0);
            s[i] = (float) (0.25 * std::exp (-6.0 * t) * (tone + 0.3 * noise (generator)));
        }
        return s;
    }();
    return signal;
}

// Items processed and the counter "ns/sample" of a kernel benchmark that runs `samples` samples per iteration.
inline void countSamples (benchmark::State& state, int samples)
{
    state.SetItemsProcessed (state.iterations() * samples);
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations() * samples),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace tubeforge::bench
