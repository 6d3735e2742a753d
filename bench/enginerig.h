#pragma once
// A prepared processor at 48 kHz with factory modules of the data folder in chain A, for the engine benchmarks: the
// notifier silenced, the catalogue scanned from the factory data folder and the parameter queue drained.

#include "bench/silentnotifier.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"

#include <initializer_list>
#include <memory>

namespace tubeforge::bench
{
struct engineRig
{
    engineRig (std::initializer_list<const char*> modules, double rate, int blockSize)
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
} // namespace tubeforge::bench
