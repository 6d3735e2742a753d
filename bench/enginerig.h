#pragma once
// A prepared processor at 48 kHz with factory modules of the data folder in chain A, for the engine benchmarks: the
// notifier silenced, the catalogue scanned from the factory data folder and the parameter queue drained.

#include "bench/silentnotifier.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge::bench
{
struct engineRig
{
    engineRig (const std::vector<const char*>& modules, double rate, int blockSize)
    {
        previous = jNotifier::install (&quiet);
        dataFolderLocation::setOverride (dataFolderLocation::factory());
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
        processor.reset (tubeforge::createPluginFilter());
        processor->prepareToPlay (rate, blockSize);
        engine = processor->getEngine();
        ok = true;
        for (const char* name : modules)
            ok = ok && engine->insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, -1, false) != nullptr;
        engine->getParamThread().drainQueue();
    }
    ~engineRig()
    {
        processor.reset();
        jNotifier::install (previous);
    }

    // The first module of chain A with this name, or nullptr.
    jcModule* module (const juce::String& name) const
    {
        for (int sub = 0; sub < 3; ++sub)
            for (int i = 0; i < engine->getNumModules (0, sub); ++i)
                if (engine->getModuleAt (0, sub, i)->getName() == name)
                    return engine->getModuleAt (0, sub, i);
        return nullptr;
    }

    silentNotifier quiet;
    jNotifier* previous = nullptr;
    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    bool ok = false;
};

// Items processed and the cost counters of a run over `samples` samples at 48 kHz. Inverted rates: elapsed time per
// 1e-9 samples is ns per sample; per samples / 4.8e6, percent of a core at 48 kHz.
inline void setPerSampleCounters (benchmark::State& state, double samples)
{
    state.SetItemsProcessed ((int64_t) samples);
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent_48k"] = benchmark::Counter (samples / 4.8e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The median time of one iteration (in ms) as the counter "median_ms", reported by the block cases as well as the
// load cases: Google Benchmark's CSV output takes its counter columns from the first case it reports and aborts on a
// later case with a counter outside them, so the block cases, registered before the load cases, carry this one too.
inline void setMedianCounter (benchmark::State& state, std::vector<double>& millis)
{
    std::sort (millis.begin(), millis.end());
    if (! millis.empty())
        state.counters["median_ms"] = millis[millis.size() / 2];
}

// A 110 Hz string, decaying and plucked again each second, at a guitar's level, on both channels of the block.
inline void fillString (juce::AudioBuffer<float>& buffer, long& sample, double rate)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++sample)
    {
        const double t = (double) (sample % (long) rate) / rate;
        const auto x = (float) (0.3 * std::exp (-3.0 * t) * std::sin (2.0 * 3.14159265358979 * 110.0 * t));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
}

// Plays blocks through the rig, each written by fill (buffer) outside the timing; the counters give ns per sample,
// the share of one core and the median time of one block.
template <typename blockFiller>
inline void playBlocks (benchmark::State& state, engineRig& r, int blockSize, blockFiller&& fill)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> millis;
    millis.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        state.PauseTiming();
        fill (buffer);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        r.processor->processBlock (buffer, midi);
        millis.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    setPerSampleCounters (state, (double) state.iterations() * blockSize);
    setMedianCounter (state, millis);
}

// Plays the string through the rig block by block.
inline void playStringBlocks (benchmark::State& state, engineRig& r, int blockSize, double rate)
{
    long sample = 0;
    playBlocks (state, r, blockSize, [&] (juce::AudioBuffer<float>& buffer) { fillString (buffer, sample, rate); });
}

// Loads the state stream into the engine once per iteration; the median time goes to the counter "median_ms".
inline void timePresetLoads (benchmark::State& state, jcEngine& engine, const juce::MemoryBlock& preset)
{
    std::vector<double> millis;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = engine.setPresetToEngine (preset, false);
        const auto end = std::chrono::steady_clock::now();
        if (! loaded || engine.getNumModules (0, 0) + engine.getNumModules (0, 1) + engine.getNumModules (0, 2) == 0)
        {
            state.SkipWithError ("the preset did not load");
            break;
        }
        millis.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    setMedianCounter (state, millis);
}
} // namespace tubeforge::bench
