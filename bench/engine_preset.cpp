// Time to load the factory default preset (the two-stage preamp and the cabinet) into a prepared engine:
// module construction, every analysis of its netlist stages, filter design and preparation; and to insert a module of
// four tube stages side by side (the test module "tubebranches"). Argument 0 runs the update passes serially, 1 lets
// them analyse independent stages in parallel.

#include "engine/module.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "bench/silentnotifier.h"
#include "storage/catalogue.h"
#include "tools/cli/archivetool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace
{
using namespace tubeforge;
using bench::silentNotifier;

// Times `load` on an engine prepared at 48 kHz over the data folder `data` (the update passes serial for argument 0,
// parallel for 1); `load` returns false when nothing loaded (the run then stops with `failure`), `undo` runs after
// each timed load.
void timeLoads (benchmark::State& state, const juce::File& data, const char* failure,
                const std::function<bool (jcEngine&)>& load, const std::function<void (jcEngine&)>& undo)
{
    jcModule::setParallelAnalyses (state.range (0) != 0);
    silentNotifier quiet;
    auto* previous = jNotifier::install (&quiet);
    dataFolderLocation::setOverride (data);
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
    std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
    processor->prepareToPlay (48000.0, 512);
    auto& engine = *processor->getEngine();
    std::vector<double> millis;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = load (engine);
        const auto end = std::chrono::steady_clock::now();
        if (! loaded)
        {
            state.SkipWithError (failure);
            break;
        }
        millis.push_back (std::chrono::duration<double, std::milli> (end - start).count());
        undo (engine);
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

void loadDefaultPreset (benchmark::State& state)
{
    const auto data = dataFolderLocation::factory();
    juce::MemoryBlock preset;
    if (! data.getChildFile ("default_preset.dat").loadFileAsData (preset))
    {
        state.SkipWithError ("the factory data folder has no default_preset.dat");
        return;
    }
    timeLoads (
        state, data, "the default preset did not load",
        [&preset] (jcEngine& engine) {
            return engine.setPresetToEngine (preset, false)
                && engine.getNumModules (0, 1) + engine.getNumModules (0, 0) + engine.getNumModules (0, 2) != 0;
        },
        [] (jcEngine&) {});
}
BENCHMARK (loadDefaultPreset)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (40);

void insertFourStageModule (benchmark::State& state)
{
    const auto source = juce::File (__FILE__).getParentDirectory().getParentDirectory().getChildFile ("tests/modules");
    juce::TemporaryFile data;
    data.getFile().getChildFile ("modules").createDirectory();
    packFolder (source.getChildFile ("tubebranches"), data.getFile().getChildFile ("modules/tubebranches.sa"));
    jcModule* module = nullptr;
    timeLoads (
        state, data.getFile(), "the four-stage test module did not load",
        [&module] (jcEngine& engine) {
            module = engine.insertModule (nullptr, "7e57000000000000000000000000000d", 0, 0, {}, {}, -1, false);
            return module != nullptr;
        },
        [&module] (jcEngine& engine) { engine.deleteModule (module, false); });
    data.getFile().deleteRecursively();
}
BENCHMARK (insertFourStageModule)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (40);
} // namespace

BENCHMARK_MAIN();
