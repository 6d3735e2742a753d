// A preset or state loaded while the engine plays live: its modules are built and analysed beside the playing rig,
// which plays on untouched; the new rig takes over under a short hold, and the old modules are deleted after it.

#include "engine/engine.h"
#include "engine/modulerig.h"
#include "storage/catalogue.h"

namespace tubeforge
{
bool jcEngine::buildsBeside()
{
    // Offline every block waits for the load, and an engine not yet prepared, or prepared but not yet played live,
    // has no rig playing: those build in place.
    return isProcessorPrepared() && m_fSampleRate > 0.0f && ! rendersOffline()
           && m_bPlaysLive.load (std::memory_order_relaxed);
}

presetModule* jcEngine::buildBeside (const juce::String& moduleUuid, int chain, int sub, const juce::ValueTree& state,
                                     const juce::MemoryBlock& optionalPayload)
{
    // A hosted plug-in answers to its host's locks, not the module's: it is built in place, under the hold.
    if (moduleUuid.removeCharacters ("-{}").equalsIgnoreCase (hostedPluginUuid))
        return nullptr;
    if (chain < 0 || sub < 0 || chain >= numChains || sub >= numSubChains || ! state.hasType ("module"))
        return nullptr;
    auto archive = openModuleArchive (moduleUuid);
    if (archive == nullptr)
        return nullptr;
    const auto entry = findModuleByUuid (moduleUuid);
    m_bBuildingBeside.store (true);
    std::unique_ptr<jcModule> module;
    {
        const jcModule::besideScope beside;
        module = std::make_unique<jcModule> (this, archive.release(), state, optionalPayload, moduleUuid,
                                             entry.resamplePreference, sub, entry.disableWhenOutputTmx);
    }
    installProfilerRigs (*module);
    // The analyses of its preparation take the module's own lock: the playing rig never waits for them.
    module->reset();
    return module.release();
}

bool jcEngine::placeBuilt (presetModule* built, int chain, int sub)
{
    auto* module = dynamic_cast<jcModule*> (built);
    if (module == nullptr || chain < 0 || sub < 0 || chain >= numChains || sub >= numSubChains)
        return false;
    int inChain = 0;
    for (int s = 0; s < numSubChains; ++s)
        inChain += getNumModules (chain, s);
    if (inChain >= maxModulesPerChain)
        return false;
    markPresetModified (true, "insertModule");
    {
        lockedEngine hold (*this);
        module->placed();
        subChain (chain, sub).push_back (module);
        rebuildProcessingLists();
    }
    deliveryHold owner (&getParamThread());
    forwardStompAndAmpMeta();
    return true;
}

void jcEngine::discardBuilt (presetModule* built)
{
    delete dynamic_cast<jcModule*> (built);
}

void jcEngine::retireAllModules()
{
    lockedEngine hold (*this);
    for (auto& list : m_subChains)
    {
        for (auto* m : list)
            m_retired.push_back (m);
        list.clear();
    }
    rebuildProcessingLists();
}

void jcEngine::deleteRetired()
{
    // After the hold, on the loading thread: the old modules have left every list the audio thread reads, so
    // their panels and circuits go without holding up a block.
    m_bBuildingBeside.store (false);
    std::vector<jcModule*> gone;
    {
        const juce::ScopedLock sl (m_structureLock);
        gone.swap (m_retired);
    }
    for (auto* m : gone)
    {
        {
            // The sample pump runs a module under the structure lock: once this is held it runs this one no more.
            const juce::ScopedLock sl (m_structureLock);
            m_samplePumpThread->removeModule (m);
            if (m_profilingModule == m)
                m_profilingModule = nullptr;
        }
        m->deleteGUI();
        if (m_paramThread->purgeModule (m))
            delete m;
    }
}

void jcEngine::takeOver()
{
    // Under the hold: the signal path starts from rest, as freshly prepared, and the next block that runs
    // cross-fades from the old rig's recent sound.
    const juce::ScopedLock sl (m_chainLock);
    clearPathState();
    preparePath();
    m_bTakeoverPending = true;
    m_bBuildingBeside.store (false);
    m_dLoadCrossfadeSeconds = besideCrossfadeSeconds;
    m_iTakeovers.fetch_add (1, std::memory_order_relaxed);
}
} // namespace tubeforge
