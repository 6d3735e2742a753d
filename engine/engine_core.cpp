// The engine's lifetime, locks, threads and chain operations.

#include "engine/engine.h"
#include "engine/module3rdparty.h"
#include "engine/modulerig.h"
#include "engine/enginehost.h"
#include "circuits/registry/registerall.h"
#include "platform/notifier.h"
#include "storage/catalogue.h"
#include "storage/options.h"
#include "storage/staterecord.h"

#include <algorithm>
#include <optional>

namespace tubeforge
{
ScopedBusyCounter::ScopedBusyCounter (std::atomic<int>* c, juce::CriticalSection* l) : counter (c), lock (l)
{
    if (lock != nullptr)
        lock->enter();
    ++*counter;
    if (lock != nullptr)
        lock->exit();
}

ScopedBusyCounter::~ScopedBusyCounter()
{
    if (lock != nullptr)
        lock->enter();
    --*counter;
    if (lock != nullptr)
        lock->exit();
}

jcEngine* createEngine (engineHost* processor)
{
    return new jcEngine (processor);
}

jcEngine::jcEngine (engineHost* processor) : m_processor (processor)
{
    m_cpuLoadHistory.reserve (100);
    for (auto& f : m_gestureFlags)
        f = false;
    m_outputMatcher = std::make_unique<tonematch::frequencymatcher> ("output_options");
    m_inputMatcher = std::make_unique<tonematch::frequencymatcher> ("input_options");
    m_outputMatcher->audioPath = &m_chainLock;
    m_inputMatcher->audioPath = &m_chainLock;
    m_profilingModule = nullptr;
    registerAllCircuits();
    scanModuleCatalogue();
    setGlobalRoutingMode (0);
    m_fSampleRate = -1.0f;

    m_samplePumpThread = std::make_unique<jFreeRunningSamplePumpThread> (*this);
    m_samplePumpThread->startThread();
    m_paramThread = std::make_unique<jParamThread> (*this);
    m_paramThread->startThread();

    m_dAReference = 440.0;
    m_tuningStandard = "Standard: E2 A2 D3 G3 B3 E4";
    resetGlobalParameters();
    m_bUsesChainInput = false;
    m_bMidiLearnArmed = false;
    m_bMidiCaptured = false;
    for (auto& f : m_gestureFlags)
        f = false;
    loadEngineOptionFlags();
}

jcEngine::~jcEngine()
{
    // The threads end first, while no engine lock is held, so neither can be stuck waiting for one.
    m_paramThread->shutDown();
    m_samplePumpThread->shutDown();
    {
        lockedEngine hold (*this);
        clearAllModules();
    }
    m_paramThread.reset();
    m_samplePumpThread.reset();
}

void jcEngine::raiseBusyCounter()
{
    const juce::ScopedLock sl (m_busyCounterLock);
    ++m_iBusyCounter;
}

void jcEngine::lowerBusyCounter()
{
    // The last one out orders every network that a change left to be ordered, so that the first block afterwards
    // does no set-up work on the audio thread.
    if (m_iBusyCounter.load() == 1)
        readyNetworks();
    const juce::ScopedLock sl (m_busyCounterLock);
    --m_iBusyCounter;
}

void jcEngine::readyNetworks()
{
    const juce::ScopedLock chain (m_chainLock);
    for (auto& list : m_subChains)
        for (auto* m : list)
            m->ensureNetwork();
}

int jcEngine::getBusyCount()
{
    const juce::ScopedLock sl (m_busyCounterLock);
    return m_iBusyCounter;
}

bool jcEngine::isProcessorPrepared()
{
    return m_processor != nullptr && m_processor->isPrepared();
}

juce::MemoryBlock jcEngine::takeEditorScreenshot()
{
    // Painting the editor is for the message thread only; a save from elsewhere goes without a picture.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    auto* editor = m_editor.load();
    if (editor == nullptr || mm == nullptr || ! mm->isThisTheMessageThread())
        return {};
    return editor->presetScreenshotJpeg();
}

bool jcEngine::isPluginHosted()
{
    return m_processor == nullptr || ! m_processor->hasAutosaveListener();
}

void jcEngine::notifyAutosave()
{
    if (m_processor != nullptr)
        m_processor->notifyAutosave();
}

void jcEngine::notifyUser (const juce::String& text)
{
    presetEngine::notifyUser (text);
}

void jcEngine::say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&)
{
    paramToCore (key, value1, true, true);
}

void jcEngine::wakeModules()
{
    const juce::ScopedLock sl (m_structureLock);
    for (auto& list : m_processingLists)
        for (auto* m : list)
            m->m_bProcessNextBlock = true;
}

bool jcEngine::saveModulePreset (II_module* module, const juce::File& file)
{
    return presetEngine::saveModulePreset (dynamic_cast<presetModule*> (module), file);
}

//======================================================================================================================
// Free-running modules, profiling, meta values

void jcEngine::addFreeRunningModule (II_module* module)
{
    if (auto* m = dynamic_cast<jcModule*> (module))
        m_samplePumpThread->addModule (m);
}

void jcEngine::removeFreeRunningModule (II_module* module)
{
    if (auto* m = dynamic_cast<jcModule*> (module))
        m_samplePumpThread->removeModule (m);
}

void jcEngine::setProfilingModule (II_module* module)
{
    const juce::ScopedLock sl (m_chainLock);
    m_profilingModule = dynamic_cast<jcModule*> (module);
    m_auditionClip.reset();
}

void jcEngine::forwardModuleMeta (jcModule* module, int chain, int sub)
{
    // Handing a meta value on redesigns a few filters of the receiving circuits. Delivered by the parameter thread
    // (the values a load or a change published, while the audio runs), the values are read under the structure lock
    // and handed on outside the engine's locks, as a parameter is: the analysing circuits take the chain lock only to
    // install what they designed, and no module update overlaps a delivery. Forwarded by a change of the chains on
    // another thread, the chain lock is held throughout, which keeps module updates of other threads out. The busy
    // counter is not raised here, because the parameter thread forwards the values that a load published some time
    // after the load has returned, while the audio runs: raising it made the first blocks after loading an amplifier
    // into a cabinet silent.
    std::optional<juce::ScopedLock> chainHold;
    if (! getParamThread().isDeliveringOnThisThread())
        chainHold.emplace (m_chainLock);
    struct handOver
    {
        jcModule* receiver;
        juce::String name;
        juce::var value;
    };
    std::vector<handOver> values;
    moduleUse inUse (getParamThread());
    {
        const juce::ScopedLock structureHold (m_structureLock);
        auto& list = subChain (chain, sub);
        for (size_t k = 1; k < list.size(); ++k)
        {
            if (module != nullptr && list[k] != module)
                continue;
            auto* receiver = list[k - 1];
            auto* sender = list[k];
            for (auto& name : receiver->getSubscribedMeta())
                values.push_back ({ receiver, name, sender->findMetaValue (name) });
        }
    }
    for (const auto& v : values)
        v.receiver->sendMetaToCircuits (v.name, v.value);
}

void jcEngine::forwardStompAndAmpMeta()
{
    forwardModuleMeta (nullptr, 0, 0);
    forwardModuleMeta (nullptr, 0, 1);
    forwardModuleMeta (nullptr, 1, 0);
    forwardModuleMeta (nullptr, 1, 1);
}

//======================================================================================================================
// Chain operations

bool jcEngine::containsModule (jcModule* module)
{
    const juce::ScopedLock sl (m_structureLock);
    for (auto& list : m_subChains)
        if (std::find (list.begin(), list.end(), module) != list.end())
            return true;
    return false;
}

jcModule* jcEngine::insertModule (jSimpleArchive* archive, const juce::String& moduleUuid, int chain, int sub,
                                  const juce::ValueTree& moduleState, const juce::MemoryBlock& optionalPayload,
                                  int index, bool replace)
{
    markPresetModified (true, "insertModule");
    std::unique_ptr<jSimpleArchive> owned (archive);
    const bool hosted = moduleUuid.removeCharacters ("-{}").equalsIgnoreCase (hostedPluginUuid);
    if (owned == nullptr)
        owned = openModuleArchive (moduleUuid);
    // A hosted plug-in needs no circuits: without a catalogue archive it gets an empty one.
    if (owned == nullptr && hosted)
        owned = std::make_unique<jSimpleArchive>();
    if (owned == nullptr)
        return nullptr;

    // The state comes parsed (and bounded) from the stream or preset that held it; it is not read again here.
    juce::ValueTree state;
    const bool givenState = moduleState.isValid();
    if (givenState)
    {
        if (! moduleState.hasType ("module"))
            return nullptr;
        state = moduleState;
    }
    else
    {
        state = owned->readValueTree ("default_preset.vt");
        if (! state.isValid() || ! state.hasType ("module"))
        {
            state = juce::ValueTree ("module");
            state.setProperty ("UUID", moduleUuid, nullptr);
        }
    }
    if (chain < 0)
        chain = (int) state.getProperty ("iChain", -1);
    if (sub < 0)
        sub = (int) state.getProperty ("iSubChain", -1);
    if (chain < 0 || sub < 0 || chain >= numChains || sub >= numSubChains)
        return nullptr;
    if (! replace)
    {
        int inChain = 0;
        for (int s = 0; s < numSubChains; ++s)
            inChain += getNumModules (chain, s);
        if (inChain >= maxModulesPerChain)
        {
            notifyUser ("Chain " + juce::String::charToString ((juce::juce_wchar) ('A' + chain)) + " already holds "
                        + juce::String (maxModulesPerChain) + " modules, the most a chain can hold.");
            return nullptr;
        }
    }

    const auto entry = findModuleByUuid (moduleUuid);
    jcModule* module;
    if (hosted)
        module = new jcModule3rdParty (this, owned.release(), state, optionalPayload, moduleUuid,
                                       entry.resamplePreference, sub, entry.disableWhenOutputTmx);
    else
        module = new jcModule (this, owned.release(), state, optionalPayload, moduleUuid, entry.resamplePreference,
                               sub, entry.disableWhenOutputTmx);

    if (! givenState && sub == 2)
        module->setChannelsInUse (2);
    // A profiler in the module renders the module's own amplifier.
    if (! hosted)
        installProfilerRigs (*module);

    auto& target = subChain (chain, sub);
    if (! replace)
    {
        placeModule (module, target, index, true);
    }
    else
    {
        placeModule (module, target, index, false);
        jcModule* old = nullptr;
        {
            const juce::ScopedLock sl (m_structureLock);
            if (index >= 0 && index + 1 < (int) target.size())
                old = target[(size_t) index + 1];
        }
        deleteModule (old, true);
    }
    return module;
}

presetModule* jcEngine::insertModule (const juce::String& moduleUuid, int chain, int sub,
                                      const juce::ValueTree& state, const juce::MemoryBlock& optionalPayload,
                                      int index, bool replace)
{
    return insertModule (nullptr, moduleUuid, chain, sub, state, optionalPayload, index, replace);
}

void jcEngine::placeModule (jcModule* module, std::vector<jcModule*>& target, int index, bool)
{
    if (module == nullptr)
        return;
    if (isProcessorPrepared())
        module->reset();
    else
        module->reinitialise (1, false, false, false);
    {
        lockedEngine hold (*this);
        if (index < 0 || index > (int) target.size())
            index = (int) target.size();
        target.insert (target.begin() + index, module);
        rebuildProcessingLists();
    }
    // The forwarded metas analyse the receiving circuits under the chain lock, with no delivery under way.
    deliveryHold owner (&getParamThread());
    forwardStompAndAmpMeta();
}

void jcEngine::rebuildModuleViews()
{
    if (auto* editor = m_editor.load())
        editor->requestRebuild();
}

void jcEngine::removeAndDelete (jcModule* module)
{
    // Called with the engine's locks held; the module has already left its sub-chain.
    module->deleteGUI();
    m_samplePumpThread->removeModule (module);
    if (m_profilingModule == module)
        m_profilingModule = nullptr;
    if (m_paramThread->purgeModule (module))
        delete module;
}

void jcEngine::deleteModule (jcModule* module, bool)
{
    if (module == nullptr)
        return;
    markPresetModified (true, "deleteModule");
    {
        lockedEngine hold (*this);
        int chain, sub, index;
        if (! findModule (module, chain, sub, index))
            return;
        auto& list = subChain (chain, sub);
        const int group = module->getRoutingKind() != 0 ? module->m_iRoutingGroup : -1;
        list.erase (list.begin() + index);
        removeAndDelete (module);
        if (group >= 0)
            for (int i = (int) list.size(); --i >= 0;)
            {
                auto* m = list[(size_t) i];
                if (m->getRoutingKind() != 0 && m->m_iRoutingGroup == group)
                {
                    list.erase (list.begin() + i);
                    removeAndDelete (m);
                }
            }
        rebuildProcessingLists();
    }
    forwardStompAndAmpMeta();
}

bool jcEngine::moveModuleWithinSubChain (int chain, int sub, int fromIndex, int toIndex)
{
    {
        lockedEngine hold (*this);
        auto& list = subChain (chain, sub);
        if (toIndex == -1)
            toIndex = 0;
        if (fromIndex >= 0 && fromIndex < (int) list.size() && fromIndex != toIndex)
        {
            auto* moved = list[(size_t) fromIndex];
            jcModule* anchor = toIndex >= 0 && toIndex < (int) list.size() ? list[(size_t) toIndex] : nullptr;
            list.erase (list.begin() + fromIndex);
            if (anchor != nullptr)
                list.insert (std::find (list.begin(), list.end(), anchor), moved);
            else
                list.push_back (moved);
        }
        rebuildProcessingLists();
    }
    markPresetModified (true, "moveModuleWithinSubChain");
    forwardStompAndAmpMeta();
    return true;
}

void jcEngine::reloadModule (jcModule* module)
{
    int chain, sub, index;
    {
        const juce::ScopedLock sl (m_structureLock);
        if (! findModule (module, chain, sub, index))
            return;
    }
    insertModule (nullptr, module->getModuleUuid(), chain, sub, {}, {}, index, true);
}

void jcEngine::clearAllModules()
{
    lockedEngine hold (*this);
    for (int c = 0; c < numChains; ++c)
        for (int s = 0; s < numSubChains; ++s)
        {
            auto& list = subChain (c, s);
            while (! list.empty())
            {
                auto* m = list.back();
                list.pop_back();
                removeAndDelete (m);
            }
        }
    rebuildProcessingLists();
}

void jcEngine::clearEverythingRelatedToPreset()
{
    lockedEngine hold (*this);
    clearAllModules();
    resetGlobalParameters();
    m_outputMatcher->clearAll();
    m_inputMatcher->clearAll();
    markPresetModified (false, "clearEverythingRelatedToPreset");
}

void jcEngine::rebuildProcessingLists()
{
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    bool usesChainInput = false;
    for (int c = 0; c < numChains; ++c)
    {
        auto& list = m_processingLists[(size_t) c];
        list.clear();
        for (int s = 0; s < numSubChains; ++s)
            if (m_subChainSwitches[(size_t) (c * 3 + s)])
                for (auto* m : subChain (c, s))
                {
                    list.push_back (m);
                    usesChainInput = usesChainInput || m->getOwnRoutingKind() == 1;
                }
    }
    m_bUsesChainInput = usesChainInput;
}

void jcEngine::assignRoutingGroups()
{
    const juce::ScopedLock sl (m_structureLock);
    int running = 0, group = -1;
    for (auto& list : m_subChains)
        for (auto* m : list)
        {
            const int kind = m->getRoutingKind();
            if (kind != 0)
                running = kind;
            m->m_iCurrentRoutingKind = running;
            if (kind == 2)
                ++group;
            if (running == 0)
                m->m_iRoutingGroup = -1;
            else
            {
                m->m_iRoutingGroup = group;
                if (running == 7)
                    running = 0;
            }
        }
}

bool jcEngine::findModule (jcModule* module, int& chain, int& sub, int& index)
{
    const juce::ScopedLock sl (m_structureLock);
    for (int c = 0; c < numChains; ++c)
        for (int s = 0; s < numSubChains; ++s)
        {
            auto& list = subChain (c, s);
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == module)
                {
                    chain = c;
                    sub = s;
                    index = (int) i;
                    return true;
                }
        }
    chain = sub = index = -1;
    return false;
}

bool jcEngine::findModule (presetModule* module, int& chain, int& sub, int& index)
{
    return findModule (dynamic_cast<jcModule*> (module), chain, sub, index);
}

int jcEngine::getNumModules (int chain, int sub)
{
    const juce::ScopedLock sl (m_structureLock);
    if (chain < 0 || chain >= numChains || sub < 0 || sub >= numSubChains)
        return 0;
    return (int) subChain (chain, sub).size();
}

jcModule* jcEngine::getModuleAt (int chain, int sub, int index)
{
    const juce::ScopedLock sl (m_structureLock);
    if (chain < 0 || chain >= numChains || sub < 0 || sub >= numSubChains)
        return nullptr;
    auto& list = subChain (chain, sub);
    return index >= 0 && index < (int) list.size() ? list[(size_t) index] : nullptr;
}

presetModule* jcEngine::getModule (int chain, int sub, int index)
{
    return getModuleAt (chain, sub, index);
}

bool jcEngine::isOutsideRoutingGroup (int chain, int sub, int index)
{
    auto* m = getModuleAt (chain, sub, index);
    return m == nullptr || m->m_iRoutingGroup == -1 || m->getRoutingKind() == 2;
}

bool jcEngine::hasSpeakerModule (int chain, int sub)
{
    const juce::ScopedLock sl (m_structureLock);
    for (auto* m : subChain (chain, sub))
        if (moduleHasCategory (m->getModuleUuid(), "Speakers"))
            return true;
    return false;
}

std::vector<jcModule*> jcEngine::getProcessingList (int chain)
{
    const juce::ScopedLock sl (m_structureLock);
    return m_processingLists[(size_t) chain];
}
} // namespace tubeforge
