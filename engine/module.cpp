#include "engine/module.h"

#include "engine/engine.h"
#include "framework/expressionlimits.h"
#include "framework/numericvalue.h"
#include "framework/registry.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/catalogue.h"

#include <cmath>
#include <cstring>

namespace tubeforge
{
namespace
{
modulePanelFactory& panelFactory()
{
    static modulePanelFactory factory = nullptr;
    return factory;
}

// A resampling low-pass at twice the engine's rate: the steep one or the 4th-order one (see the constructor). An
// even-order elliptic low-pass is designed with its ripple's peaks at unity, so its band starts at the ripple's foot
// (-0.1 and -0.25 dB); `unityAtDc` sets it to unity at DC instead.
void designResamplingLowPass (ellipticLowPassFilter& filter, bool steep, bool unityAtDc)
{
    if (steep)
        designEllipticLowPass (filter, 10, 1.0, 0.22, 0.1, -2.0);
    else
        designEllipticLowPass (filter, 4, 1.0, 0.25, 0.25, -0.8);
    if (unityAtDc)
    {
        filter.digital.normalGain = 1.0;
        filter.cascade.setLayout (filter.digital);
    }
}
} // namespace

void setModulePanelFactory (modulePanelFactory factory)
{
    panelFactory() = factory;
}

namespace
{
// Modules built on this thread are built beside the playing rig while this is above 0 (see besideScope).
thread_local int besideBuilds = 0;
} // namespace

//======================================================================================================================
// Construction and state

jcModule::jcModule (jcEngine* engine, jSimpleArchive* archive, juce::ValueTree moduleState,
                    const juce::MemoryBlock& optionalPayload, const juce::String& uuid, int defaultResamplePreference,
                    int subChainIndex, bool disableWhenOutputTMX, bool loadNetwork)
    : m_engine (engine), m_uuid (uuid), m_archive (archive)
{
    m_bBeside = engine != nullptr && besideBuilds > 0;
    m_iSubChain = subChainIndex;
    m_bDisableWhenOutputTMX = disableWhenOutputTMX;
    m_name = getModuleNameByUuid (uuid);

    if (m_archive != nullptr)
        if (auto xml = m_archive->readXml ("meta.xml"); xml != nullptr && xml->getTagName().equalsIgnoreCase ("module"))
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                m_metaAttributes.set (xml->getAttributeName (i), xml->getAttributeValue (i));

    m_iDefaultResamplePreference = defaultResamplePreference;
    // The resampling stages' low-pass at twice the rate (the module's highest quality). A module whose meta file asks
    // for resampling="steep" takes a 10th-order elliptic flat to 0.22 of that rate (21 kHz of a 48 kHz engine), some
    // 90 dB down from 0.275: the images of the doubled signal never reach its stages to bend with the note, and what
    // lies just above the engine's half rate never folds onto 20 to 24 kHz. The others a 4th-order one flat to 0.25,
    // 42 dB down only from 0.457, whose smaller turn of the band's phase their comparisons with their circuits hold
    // (the Kelmar M36's). resampling="steepdown" takes the steep one on the way back down only: the stages play
    // what the 4th-order one hands them (the Utility 80's circuits are compared there), and their harmonics just
    // above the engine's half rate (a 4.9 kHz note's fifth) do not fold onto 20 to 24 kHz.
    // resamplinglevel="flat" sets both low-passes to unity at DC: the module then plays a tone as loud at its highest
    // quality as at the others (through the 4th-order one up and the steep one down the Utility 80 plays 1 kHz 0.34
    // dB low, through the steep pair the others 0.18 dB). No factory module asks for it yet: their comparisons with
    // their circuits at the highest quality hold the ripple's foot (with it the Kelmar M36's at -12 dBFS, the
    // Ironhill II's at -20 dBFS and the Utility 80's at -12 dBFS, whose renders play above their decks there, come
    // past their bounds).
    const auto resampling = getMetaAttribute ("resampling");
    const bool steepUp = resampling == "steep", steepDown = steepUp || resampling == "steepdown";
    const bool flat = getMetaAttribute ("resamplinglevel") == "flat";
    for (auto* f : { &m_downsamplingFilterStereo, &m_downsamplingFilterMono })
        designResamplingLowPass (*f, steepDown, flat);
    for (auto* f : { &m_upsamplingFilterStereo, &m_upsamplingFilterMono })
        designResamplingLowPass (*f, steepUp, flat);

    m_state = moduleState.isValid() ? moduleState : juce::ValueTree ("module");
    m_iResamplePreference = (int) m_state.getProperty ("iResamplePreference", m_iDefaultResamplePreference);
    setChannelsInUse ((int) m_state.getProperty ("ChannelsInUse", 1));
    m_bFadeAPending = m_bFadeBPending = true;
    m_walkQueue.reserve (maxSteps);
    m_processingOrder.reserve (maxSteps);

    if (loadNetwork)
    {
        loadCircuitNetwork();
        restoreStoredData (optionalPayload);
    }

    m_bFoldedUp = (bool) m_state.getProperty ("bFoldedUp", false);
    m_bEnabled = (bool) m_state.getProperty ("bEnabled", true);
    readMaps();
}

jcModule::~jcModule()
{
    m_lifeToken.reset();
    for (int i = (int) m_circuits.size(); --i >= 0;)
        delete m_circuits[(size_t) i];
    m_circuits.clear();
}

juce::ValueTree jcModule::getState (const juce::String& friendlyName)
{
    const juce::ScopedLock sl (m_mapLock);
    if (friendlyName.isNotEmpty())
        m_state.setProperty ("MODULE_FRIENDLY_NAME", friendlyName, nullptr);
    auto copy = m_state.createCopy();
    writeMaps (copy);
    return copy;
}

void jcModule::getOptionalPayload (juce::MemoryBlock& out)
{
    bool any = false;
    for (auto* c : m_circuits)
    {
        if (! c->hasStoredData())
            continue;
        juce::MemoryBlock data;
        c->saveStoredData (data);
        if (data.getSize() == 0)
            continue;
        const juce::int32 header[2] { juce::ByteOrder::swapIfBigEndian ((juce::int32) c->getId()),
                                      juce::ByteOrder::swapIfBigEndian ((juce::int32) data.getSize()) };
        out.append (header, sizeof header);
        out.append (data.getData(), data.getSize());
        any = true;
    }
    if (! any)
        out.setSize (0);
}

void jcModule::restoreStoredData (const juce::MemoryBlock& payload)
{
    const auto size = payload.getSize();
    const auto* bytes = static_cast<const char*> (payload.getData());
    size_t offset = 0;
    while (offset + 8 <= size)
    {
        const auto suid = (int) juce::ByteOrder::littleEndianInt (bytes + offset);
        const auto n = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + offset + 4);
        if (n < 0 || offset + 8 + (size_t) n > size)
            break;
        for (auto* c : m_circuits)
            if (c->getId() == suid)
            {
                juce::MemoryBlock copy (bytes + offset + 8, (size_t) n);
                c->restoreStoredData (copy.getData(), copy.getSize());
            }
        offset += 8 + (size_t) n;
    }
}

//======================================================================================================================
// Meta values, preferences, panel

void jcModule::setMeta (const juce::String& name, const juce::var& value)
{
    bool found = false;
    for (auto& m : m_metaValues)
        if (m.first.equalsIgnoreCase (name))
        {
            m.second = value;
            found = true;
            break;
        }
    if (! found)
        m_metaValues.emplace_back (name, value);
    if (m_engine != nullptr)
        m_engine->getParamThread().post (this, "modulemetachanged", value, false);
}

void jcModule::subscribeMeta (const juce::String& name)
{
    if (! m_subscribedMeta.contains (name, true))
        m_subscribedMeta.add (name);
}

void jcModule::requestMeta()
{
    if (m_engine != nullptr)
        m_engine->getParamThread().post (this, "modulemetarequest", 0, false);
}

void jcModule::sendMetaToCircuits (const juce::String& name, const juce::var& value)
{
    // As a parameter: cheap handlers under the chain lock, analysing circuits lock only to install.
    auto& lock = chainLockOrOwn();
    for (auto* c : m_circuits)
    {
        const bool analysing = c->wantsParameterThread();
        if (! analysing)
            lock.enter();
        c->parameterChanged (name, value);
        if (! analysing)
            lock.exit();
    }
}

juce::var jcModule::findMetaValue (const juce::String& name) const
{
    for (auto& m : m_metaValues)
        if (m.first.equalsIgnoreCase (name))
            return m.second;
    return {};
}

int jcModule::getResamplePreference()
{
    return m_state.hasProperty ("iResamplePreference") ? (int) m_state.getProperty ("iResamplePreference") : -1;
}

void jcModule::setPreferedResampling (int preference)
{
    if (preference == -1)
    {
        m_state.removeProperty ("iResamplePreference", nullptr);
        m_iResamplePreference = m_iDefaultResamplePreference;
    }
    else
    {
        m_state.setProperty ("iResamplePreference", preference, nullptr);
        m_iResamplePreference = preference;
    }
    if (m_engine != nullptr)
        m_engine->markPresetModified (true, "setPreferedResampling");
    reset();
}

juce::String jcModule::getMetaAttribute (const juce::String& key) const
{
    return m_metaAttributes.getValue (key, {});
}

modulePanel* jcModule::createGUI (juce::Component* parent, bool automaticKind)
{
    if (m_gui == nullptr && panelFactory() != nullptr)
    {
        std::unique_ptr<modulePanel> made (panelFactory() (*this, parent, automaticKind ? -1 : m_iSubChain));
        {
            const juce::ScopedLock sl (m_panelLock);
            m_gui = std::move (made);
        }
        if (m_gui != nullptr)
            m_gui->repollControls();
    }
    return m_gui.get();
}

void jcModule::deleteGUI()
{
    std::unique_ptr<modulePanel> gone;
    {
        const juce::ScopedLock sl (m_panelLock);
        gone = std::move (m_gui);
    }
}

void jcModule::refreshGUI()
{
    if (m_gui != nullptr)
        m_gui->repollControls();
}

void jcModule::notifyPanel()
{
    if (onMessageThread())
    {
        if (m_gui != nullptr)
            m_gui->repollControls();
        return;
    }
    // The panel re-reads its controls on the message thread: from another thread (the parameter thread applying a
    // MIDI controller) it marks itself to do so, while the panel cannot go away. The audio thread
    // gets here only with host automation, and neither waits nor allocates: the panel is asked when its lock is free
    // (it is taken only while a panel is handed in or out, and a panel handed in re-reads its controls itself).
    const juce::ScopedTryLock sl (m_panelLock);
    if (sl.isLocked() && m_gui != nullptr)
        m_gui->repollControls();
}

juce::CriticalSection* jcModule::getEngineLock()
{
    if (m_bBeside)
        return &m_ownLock;
    return m_engine != nullptr ? &m_engine->getChainLock() : nullptr;
}

juce::CriticalSection& jcModule::chainLockOrOwn()
{
    return m_engine != nullptr && ! m_bBeside ? m_engine->getChainLock() : m_ownLock;
}

jcModule::besideScope::besideScope() { ++besideBuilds; }

jcModule::besideScope::~besideScope() { --besideBuilds; }

void jcModule::placed()
{
    if (! m_bBeside || m_engine == nullptr)
        return;
    // Under the engine's chain lock: from here on the circuits install what they analyse under it, as the
    // audio thread runs them under it.
    m_bBeside = false;
    for (auto* c : m_circuits)
        if (auto* previous = c->exchangeCircuitLock (&m_engine->getChainLock()); previous != &m_ownLock)
            c->exchangeCircuitLock (previous);
}

II_engine* jcModule::getEngine()
{
    return m_engine;
}

void jcModule::showMessage (const juce::String& text)
{
    if (m_engine != nullptr)
        m_engine->notifyUser (text);
    else
        jNotifier::showAlert (text, jNotifier::programTitle);
}

float jcModule::getEngineRate()
{
    return m_engine != nullptr ? m_engine->getSampleRate() : m_fDetachedRate;
}

float jcModule::getSampleRate()
{
    return getEngineRate();
}

int jcModule::getIndexInChain()
{
    int chain, sub, index;
    if (m_engine != nullptr && m_engine->findModule (this, chain, sub, index))
        return index;
    return -1;
}

//======================================================================================================================
// Parameters

jcModule::automationOnThisThread& jcModule::thisThreadsAutomation() noexcept
{
    static thread_local automationOnThisThread automation;
    return automation;
}

bool jcModule::onMessageThread()
{
    return ! thisThreadsAutomation().withoutWaiting && juce::MessageManager::existsAndIsCurrentThread();
}

bool jcModule::paramToCoreInternal (const juce::String& name, const juce::var& value, bool updateGui)
{
    if (m_engine != nullptr)
        m_engine->wakeModules();
    if (name == "MODULE_ENABLE")
    {
        // A value sets the state; only a void value (a button without value) toggles it.
        if (value.isVoid())
            setEnabled (! m_bEnabled);
        else
            setEnabled ((int) value == 1);
        if (updateGui)
            notifyPanel();
        return true;
    }
    if (name == "MODULE_FRIENDLY_NAME")
    {
        m_state.setProperty ("MODULE_FRIENDLY_NAME", value.toString(), nullptr);
        if (updateGui)
            notifyPanel();
        return true;
    }
    if (isRoutingValue (name))
        return setRoutingValue (name, value);
    bool wantsThread = false, anyHasAlias = false, numeric = false;
    for (auto* c : m_circuits)
        if (c->hasAlias (name))
        {
            anyHasAlias = true;
            wantsThread = wantsThread || c->wantsParameterThread();
            if (value.isString())
            {
                const auto current = c->getParameterByAlias (name);
                numeric = numeric || current.isInt() || current.isInt64() || current.isDouble() || current.isBool();
            }
        }
    // A number must be finite, and a numeric parameter takes text only when it is a number.
    double number = 0.0;
    if ((value.isDouble() && ! std::isfinite ((double) value)) || (numeric && ! finiteNumberOf (value, number)))
    {
        const auto message = "The value \"" + value.toString() + "\" of " + name + " in the module " + m_name
                             + " is not a finite number; the parameter was left as it was.";
        if (m_engine != nullptr)
            m_engine->notifyUser (message);
        else
            jNotifier::showAlert (message, jNotifier::programTitle);
        return false;
    }
    if (wantsThread && m_engine != nullptr)
    {
        if (! m_engine->getParamThread().post (this, name, numeric ? juce::var (number) : value, updateGui))
            thisThreadsAutomation().postRefused = true;
    }
    else if (anyHasAlias)
        setParameterByAlias (name, numeric ? juce::var (number) : value, updateGui);
    return true;
}

bool jcModule::setParameterByAlias (const juce::String& alias, const juce::var& value, bool updateGui)
{
    if (m_engine != nullptr)
        m_engine->wakeModules();
    auto& lock = chainLockOrOwn();
    bool reorder = false;
    for (auto* c : m_circuits)
    {
        // Cheap change handlers run under the chain lock, so they never overlap a block. Circuits that analyse take
        // the lock themselves only while they install their results.
        const bool analysing = c->wantsParameterThread();
        if (! analysing)
            lock.enter();
        const bool changed = c->setParameterByAlias (alias, value);
        if (! analysing)
            lock.exit();
        reorder = reorder || changed;
    }
    if (reorder)
    {
        // The network is ordered again here, not by the next block on the audio thread.
        const juce::ScopedLock sl (lock);
        m_bRebuildNetwork = true;
        rebuildNetwork();
    }
    if (updateGui)
        notifyPanel();
    return true;
}

juce::var jcModule::getParameterValue (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    if (name == "MODULE_ENABLE")
        return isEnabled() ? 1 : 0;
    if (name == "MODULE_FRIENDLY_NAME")
        return m_state.getProperty ("MODULE_FRIENDLY_NAME", juce::String()).toString();
    if (isRoutingValue (name))
        return getRoutingValue (name);
    if (m_engine != nullptr)
    {
        auto queued = m_engine->getParamThread().getQueuedValue (this, name);
        if (! queued.isVoid())
            return queued;
        auto delivering = m_engine->getParamThread().getDeliveringValue (this, name);
        if (! delivering.isVoid())
            return delivering;
    }
    for (auto* c : m_processingOrder)
        if (auto v = c->getParameterByAlias (name); ! v.isVoid())
            return v;
    for (auto* c : m_circuits)
        if (auto v = c->getParameterByAlias (name); ! v.isVoid())
            return v;
    if (m_state.hasProperty (name))
        return m_state.getProperty (name);
    return {};
}

juce::var jcModule::getCircuitParameter (const juce::String& path)
{
    for (auto* c : m_circuits)
        if (auto v = c->getParameter (path); ! v.isVoid())
            return v;
    return {};
}

void jcModule::setCircuitParameter (const juce::String& path, const juce::var& value)
{
    if (m_engine != nullptr)
        m_engine->wakeModules();
    for (auto* c : m_circuits)
        if (! c->getParameter (path).isVoid())
        {
            deliveryHold owner (m_engine != nullptr ? &m_engine->getParamThread() : nullptr);
            const juce::ScopedLock sl (chainLockOrOwn());
            c->setParameter (path, value, true);
            return;
        }
}

bool jcModule::isEnabled()
{
    return m_bEnabled && ! m_bBroken;
}

bool jcModule::isActive (bool outputMatchingOn)
{
    if (outputMatchingOn && m_bDisableWhenOutputTMX)
        return false;
    return isEnabled();
}

} // namespace tubeforge
