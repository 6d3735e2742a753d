// The factory pedals in a prepared engine at 48 kHz: the wah rocked by its pedal parameter while audio runs (blocks
// of 128, paced as a sound card would ask for them, 4 s): another thread moves "fPedal" every 2 ms, each move a new
// pole-zero analysis on the parameter thread, and the benchmark reports the worst and the mean block time against the
// block's own duration (2667 us); and the cost per sample of each pedal alone (blocks of 512).

#include "bench/enginerig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using namespace tubeforge;

const char* const pedals[] = { "Tallow Overdrive", "Ratchet Distortion", "Brightwater Chorus",
                               "Kelsweep Wah",     "Phase Shifter",      "Diode Noise Gate" };
constexpr double rate = 48000.0;

void wahSweptWhileAudioRuns (benchmark::State& state)
{
    constexpr int blockSize = 128;
    bench::engineRig r ({ "Kelsweep Wah" }, rate, blockSize);
    auto* wah = r.ok ? r.module ("Kelsweep Wah") : nullptr;
    if (wah == nullptr)
    {
        state.SkipWithError ("the wah is not in the factory data folder");
        return;
    }
    std::atomic<bool> stop { false };
    std::atomic<int> moves { 0 };
    std::thread foot ([&] {
        for (int k = 0; ! stop; ++k)
        {
            const double position = 1.0 - std::abs (1.0 - (k % 100) / 50.0);  // heel to toe and back in 200 ms
            wah->paramToCoreInternal ("fPedal", position, false);
            ++moves;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long sample = 0;
    double worstUs = 0.0, totalUs = 0.0;
    std::vector<double> millis;
    millis.reserve ((size_t) state.max_iterations);
    // The blocks come at the pace a sound card asks for them, so that the pedal moves while they run.
    const auto period = std::chrono::microseconds ((long) (1e6 * blockSize / rate));
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        state.PauseTiming();
        bench::fillString (buffer, sample, rate);
        due += period;
        std::this_thread::sleep_until (due);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        r.processor->processBlock (buffer, midi);
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
        worstUs = std::max (worstUs, us);
        totalUs += us;
        millis.push_back (us / 1000.0);
    }
    stop = true;
    foot.join();
    r.engine->getParamThread().drainQueue();
    // The counters of the pedal cases too: Google Benchmark's CSV output takes its columns from the first case it
    // reports (this one) and aborts on a later case with a counter outside them.
    bench::setPerSampleCounters (state, (double) state.iterations() * blockSize);
    bench::setMedianCounter (state, millis);
    state.counters["worst_block_us"] = worstUs;
    state.counters["mean_block_us"] = totalUs / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["block_duration_us"] = 1e6 * blockSize / rate;
    state.counters["pedal_moves"] = moves.load();
}
BENCHMARK (wahSweptWhileAudioRuns)->Unit (benchmark::kMicrosecond)->Iterations (1500);

void pedalBlock (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const char* name = pedals[state.range (0)];
    bench::engineRig r ({ name }, rate, blockSize);
    if (! r.ok)
    {
        state.SkipWithError ("the pedal is not in the factory data folder");
        return;
    }
    state.SetLabel (name);
    bench::playStringBlocks (state, r, blockSize, rate);
}
BENCHMARK (pedalBlock)->DenseRange (0, 5)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
} // namespace

BENCHMARK_MAIN();
