#pragma once
// A prepared processor at 48 kHz with factory modules of the data folder in chain A, for the engine benchmarks: the
// notifier silenced, the catalogue scanned from the factory data folder and the parameter queue drained.

#include "bench/silentnotifier.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <memory>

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
} // namespace tubeforge::bench
