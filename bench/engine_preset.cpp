// Time to load the factory default preset (the "Korvane 8808" amplifier and the cabinet) into a prepared engine: module
// construction, every analysis of its netlist stages, filter design and preparation.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "bench/silentnotifier.h"
#include "storage/catalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using namespace tubeforge;
using bench::silentNotifier;

void loadDefaultPreset (benchmark::State& state)
{
    silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    const auto data = dataFolderLocation::factory();
    dataFolderLocation::setOverride (data);
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
    juce::MemoryBlock preset;
    if (! data.getChildFile ("default_preset.dat").loadFileAsData (preset))
    {
        state.SkipWithError ("the factory data folder has no default_preset.dat");
        jNotifier::install (previous);
        return;
    }
    std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
    processor->prepareToPlay (48000.0, 512);
    auto* engine = processor->getEngine();
    std::vector<double> millis;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = engine->setPresetToEngine (preset, false);
        const auto end = std::chrono::steady_clock::now();
        if (! loaded || engine->getNumModules (0, 1) + engine->getNumModules (0, 0) + engine->getNumModules (0, 2) == 0)
        {
            state.SkipWithError ("the default preset did not load");
            break;
        }
        millis.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (millis.begin(), millis.end());
    if (! millis.empty())
    {
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["p99_ms"] = millis[std::min (millis.size() - 1, (size_t) ((double) millis.size() * 0.99))];
    }
    processor.reset();
    jNotifier::install (previous);
}
BENCHMARK (loadDefaultPreset)->Unit (benchmark::kMillisecond)->Iterations (40);
} // namespace

BENCHMARK_MAIN();
