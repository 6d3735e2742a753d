#include "engine/module.h"

#include "engine/engine.h"
#include "framework/expressionlimits.h"
#include "framework/numericvalue.h"
#include "framework/compilebudget.h"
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

bool containsIgnoringCase (const juce::String& text, const char* part)
{
    return text.containsIgnoreCase (part);
}

// The six recognised input circuits and their position (0 main, 1 second, 2 third, 3 fourth, 4 fifth).
int inputPosition (const juce::String& typeName)
{
    if (typeName.equalsIgnoreCase ("moduleinput"))
        return 0;
    if (typeName.equalsIgnoreCase ("moduleinput secondary") || typeName.equalsIgnoreCase ("moduleinput chaininput"))
        return 1;
    if (typeName.equalsIgnoreCase ("moduleinput third"))
        return 2;
    if (typeName.equalsIgnoreCase ("moduleinput fourth"))
        return 3;
    if (typeName.equalsIgnoreCase ("moduleinput fifth"))
        return 4;
    return -1;
}

// Leading decimal integer of an attribute (0 when there is none).
int intAttribute (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return e.getStringAttribute (name).trimStart().getIntValue();
}

bool boolAttribute (const juce::XmlElement& e, const char* name, bool fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const auto text = e.getStringAttribute (name).trimStart();
    if (text.isEmpty())
        return false;
    const auto c = text[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}
} // namespace

void setModulePanelFactory (modulePanelFactory factory)
{
    panelFactory() = factory;
}

//======================================================================================================================
// Mapping ranges

int mappingRange::integerStep (double x) const
{
    const int n = integerMaximum - integerMinimum + 1;
    const int step = (int) std::floor (integerMinimum + x * n + 0.01);
    return std::min (step, integerMaximum);
}

float mappingRange::normalise (const juce::var& value) const
{
    if (targetType == targetContinuous)
    {
        // A continuous target reads where its value sits in the range, so a host sees the knob as it is.
        double v = 0.0;
        if (! finiteNumberOf (value, v) || maximum == minimum)
            return 0.0f;
        return juce::jlimit (0.0f, 1.0f, (float) ((v - minimum) / ((double) maximum - minimum)));
    }
    if (targetType != targetSwitch)
        return 0.0f;
    const int n = integerMaximum - integerMinimum + 1;
    if (n <= 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) ((int) value - integerMinimum) / (float) n);
}

float mappingRange::valueForText (const juce::String& text) const
{
    // The display text ("Pos 5.00", "Pos \"2\"") or the bare number it shows.
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("Pos"))
        t = t.substring (3).trim();
    t = t.unquoted().trim();
    double number = 0.0;
    if (! finiteNumberOf (t, number))
        return 0.0f;
    if (targetType == targetSwitch)
        return normalise (juce::roundToInt (number));
    if (targetType != targetContinuous)
        return 0.0f;
    const bool tips = tipMaximum != tipMinimum;
    const double low = tips ? tipMinimum : minimum, high = tips ? tipMaximum : maximum;
    if (high == low)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) ((number - low) / (high - low)));
}

float mappingRange::quantise (float x) const
{
    return targetType == targetSwitch ? normalise (integerStep (x)) : x;
}

juce::String mappingRange::displayText (float x) const
{
    if (targetType == targetSwitch)
        return "Pos \"" + juce::String (integerStep (x)) + "\"";
    return "Pos " + juce::String (tipMinimum + x * (tipMaximum - tipMinimum), 2);
}

double mappingRange::curve (double v) const
{
    if (logFactor >= 0.01f)
        return juce::jlimit (0.0, 1.0, (std::exp (v * logFactor) - 1.0) / (std::exp ((double) logFactor) - 1.0));
    return v;
}

void mappingRange::write (juce::ValueTree& one) const
{
    one.setProperty ("iTargetType", targetType, nullptr);
    if (targetType == targetContinuous)
    {
        one.setProperty ("fMin", (double) minimum, nullptr);
        one.setProperty ("fMax", (double) maximum, nullptr);
        one.setProperty ("fTipMax", (double) tipMaximum, nullptr);
        one.setProperty ("fTipMin", (double) tipMinimum, nullptr);
        one.setProperty ("fLog", (double) logFactor, nullptr);
    }
    else if (targetType == targetSwitch)
    {
        one.setProperty ("iMin", integerMinimum, nullptr);
        one.setProperty ("iMax", integerMaximum, nullptr);
    }
}

void mappingRange::read (const juce::ValueTree& one)
{
    targetType = (int) one.getProperty ("iTargetType", 0);
    if (targetType == targetContinuous)
    {
        minimum = (float) (double) one.getProperty ("fMin", 0.0);
        maximum = (float) (double) one.getProperty ("fMax", 0.0);
        tipMaximum = (float) (double) one.getProperty ("fTipMax", (double) maximum);
        tipMinimum = (float) (double) one.getProperty ("fTipMin", (double) minimum);
        logFactor = (float) (double) one.getProperty ("fLog", -1.0);
    }
    else if (targetType == targetSwitch)
    {
        integerMinimum = (int) one.getProperty ("iMin", 0);
        integerMaximum = (int) one.getProperty ("iMax", 0);
    }
}

//======================================================================================================================
// Construction and state

jcModule::jcModule (jcEngine* engine, jSimpleArchive* archive, juce::ValueTree moduleState,
                    const juce::MemoryBlock& optionalPayload, const juce::String& uuid, int defaultResamplePreference,
                    int subChainIndex, bool disableWhenOutputTMX, bool loadNetwork)
    : m_engine (engine), m_uuid (uuid), m_archive (archive)
{
    m_iSubChain = subChainIndex;
    m_bDisableWhenOutputTMX = disableWhenOutputTMX;
    m_name = getModuleNameByUuid (uuid);

    if (m_archive != nullptr)
        if (auto xml = m_archive->readXml ("meta.xml"); xml != nullptr && xml->getTagName().equalsIgnoreCase ("module"))
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                m_metaAttributes.set (xml->getAttributeName (i), xml->getAttributeValue (i));

    m_iDefaultResamplePreference = defaultResamplePreference;
    for (auto* f : { &m_downsamplingFilterStereo, &m_upsamplingFilterStereo, &m_downsamplingFilterMono,
                     &m_upsamplingFilterMono })
        designEllipticLowPass (*f, 4, 1.0, 0.25, 0.25, -0.8);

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

void jcModule::readMaps()
{
    const juce::ScopedLock sl (m_mapLock);
    auto automation = m_state.getChildWithName ("automationmap");
    if (automation.isValid())
    {
        for (auto one : automation)
        {
            automationmapentry entry;
            entry.owner = this;
            entry.automationType = (int) one.getProperty ("automation_type", 0);
            entry.parameterName = one.getProperty ("param_map").toString();
            entry.read (one);
            m_automationMap.push_back (entry);
        }
        m_state.removeChild (automation, nullptr);
    }
    auto midi = m_state.getChildWithName ("midimap");
    if (midi.isValid())
    {
        for (auto one : midi)
        {
            midimapentry entry;
            entry.isController = (int) one.getProperty ("bIsCC", 0) != 0;
            entry.isNote = (int) one.getProperty ("bIsNote", 0) != 0;
            entry.isPitchWheel = (int) one.getProperty ("bIsPitchWheel", 0) != 0;
            entry.number = (int) one.getProperty ("iWhichNoteOrCC", 0);
            entry.parameterName = one.getProperty ("param_map").toString();
            entry.read (one);
            m_midiMap.push_back (entry);
        }
        m_state.removeChild (midi, nullptr);
    }
}

juce::ValueTree jcModule::getState (const juce::String& friendlyName)
{
    const juce::ScopedLock sl (m_mapLock);
    if (friendlyName.isNotEmpty())
        m_state.setProperty ("MODULE_FRIENDLY_NAME", friendlyName, nullptr);
    auto copy = m_state.createCopy();
    if (! m_automationMap.empty())
    {
        juce::ValueTree map ("automationmap");
        for (auto& e : m_automationMap)
        {
            juce::ValueTree one ("one");
            one.setProperty ("automation_type", e.automationType, nullptr);
            one.setProperty ("param_map", e.parameterName, nullptr);
            e.write (one);
            map.appendChild (one, nullptr);
        }
        copy.appendChild (map, nullptr);
    }
    if (! m_midiMap.empty())
    {
        juce::ValueTree map ("midimap");
        for (auto& e : m_midiMap)
        {
            juce::ValueTree one ("one");
            one.setProperty ("bIsCC", e.isController, nullptr);
            one.setProperty ("bIsNote", e.isNote, nullptr);
            one.setProperty ("bIsPitchWheel", e.isPitchWheel, nullptr);
            one.setProperty ("iWhichNoteOrCC", e.number, nullptr);
            one.setProperty ("param_map", e.parameterName, nullptr);
            e.write (one);
            map.appendChild (one, nullptr);
        }
        copy.appendChild (map, nullptr);
    }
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
    auto& lock = m_engine != nullptr ? m_engine->getChainLock() : m_ownLock;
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
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (m_gui != nullptr)
            m_gui->repollControls();
        return;
    }
    // The panel re-reads its controls on the message thread: from another thread (the parameter thread applying a
    // MIDI controller) it posts itself a message to do so, while the panel cannot go away. The audio thread never
    // gets here.
    const juce::ScopedLock sl (m_panelLock);
    if (m_gui != nullptr)
        m_gui->repollControls();
}

juce::CriticalSection* jcModule::getEngineLock()
{
    return m_engine != nullptr ? &m_engine->getChainLock() : nullptr;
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
        m_engine->getParamThread().post (this, name, numeric ? juce::var (number) : value, updateGui);
    else if (anyHasAlias)
        setParameterByAlias (name, numeric ? juce::var (number) : value, updateGui);
    return true;
}

bool jcModule::setParameterByAlias (const juce::String& alias, const juce::var& value, bool updateGui)
{
    if (m_engine != nullptr)
        m_engine->wakeModules();
    auto& lock = m_engine != nullptr ? m_engine->getChainLock() : m_ownLock;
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
            const juce::ScopedLock sl (m_engine != nullptr ? m_engine->getChainLock() : m_ownLock);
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

//======================================================================================================================
// Network loading and ordering

namespace
{
const juce::Identifier schematicPositionsType ("schematicpositions"), panelType ("panel");

// The position the user gave a circuit's panel, kept in the module state; otherwise the network's own.
std::pair<float, float> storedPosition (const juce::ValueTree& state, int suid, std::pair<float, float> fallback)
{
    for (const auto& panel : state.getChildWithName (schematicPositionsType))
        if (panel.hasType (panelType) && (int) panel.getProperty ("suid", -1) == suid)
        {
            // A state anyone may have written: only plain numbers within the work area are taken.
            auto coordinate = [&panel] (const char* name, double& out)
            {
                const auto text = panel.getProperty (name).toString().trim();
                out = text.getDoubleValue();
                return text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && std::isfinite (out)
                       && std::abs (out) <= 1.0e6;
            };
            double x = 0, y = 0;
            if (coordinate ("x", x) && coordinate ("y", y))
                return { (float) x, (float) y };
        }
    return fallback;
}
} // namespace

void jcModule::storeCircuitPosition (int suid, float x, float y)
{
    const juce::ScopedLock sl (m_mapLock);
    auto positions = m_state.getOrCreateChildWithName (schematicPositionsType, nullptr);
    auto panel = juce::ValueTree();
    for (auto child : positions)
        if (child.hasType (panelType) && (int) child.getProperty ("suid", -1) == suid)
            panel = child;
    if (! panel.isValid())
    {
        panel = juce::ValueTree (panelType);
        panel.setProperty ("suid", suid, nullptr);
        positions.appendChild (panel, nullptr);
    }
    panel.setProperty ("x", juce::roundToInt (x), nullptr);
    panel.setProperty ("y", juce::roundToInt (y), nullptr);
}

void jcModule::loadCircuitNetwork()
{
    // The module's circuit programs compile as its circuits are made, within one budget for them all.
    compileBudget::scope budget ("the module \"" + m_name + "\"", compileBudget::moduleProcessorSeconds,
                                 compileBudget::moduleWallSeconds);
    m_bRebuildNetwork = true;
    m_circuits.clear();
    const auto title = m_name;
    const auto text = m_archive != nullptr ? m_archive->readText ("circuitnetwork.xml") : juce::String();
    // The network comes from an archive anyone may have written: a text the checked parser refuses (too deeply
    // nested, a document type, no XML at all) leaves the module without circuits and broken.
    juce::String parseError;
    auto root = parseXml (text, &parseError);
    if (root == nullptr)
    {
        m_bBroken = true;
        jNotifier::showAlert ("Error loading circuitnetwork.xml: " + parseError, title);
        return;
    }

    juce::String missing, refused;
    if (root->getTagName() == "circuitnetwork")
    {
        auto defaultPreset = m_archive->readValueTree ("default_preset.vt");
        bool tooMany = false;
        for (auto* e : root->getChildIterator())
        {
            if (e->getTagName() != "circuit")
                continue;
            const auto stockName = e->getStringAttribute ("stockname");
            const int suid = intAttribute (*e, "SUID", 0);
            bool duplicate = false;
            for (auto* c : m_circuits)
                duplicate = duplicate || c->getId() == suid;
            if (duplicate)
            {
                jNotifier::showAlert ("The module has circuits with non-unique SUID's", title);
                continue;
            }
            if ((int) m_circuits.size() >= maxSteps)
            {
                // The step table holds 128 circuits; a larger network cannot run.
                tooMany = true;
                continue;
            }
            const bool is64 = boolAttribute (*e, "bIs64bit", false);
            auto parameters = findCircuitParameters (suid, stockName, defaultPreset);
            II_circuit* circuit = is64 ? createDoubleCircuit (stockName, suid, parameters, m_archive.get(), this)
                                       : createFloatCircuit (stockName, suid, parameters, m_archive.get(), this);
            if (circuit == nullptr)
            {
                if (missing.isNotEmpty())
                    missing << ", ";
                missing << stockName;
                continue;
            }
            circuit->bAConly = boolAttribute (*e, "bAConly", false);
            circuit->bIsSaggy = boolAttribute (*e, "bIsSaggy", true);
            circuit->bSimplified = boolAttribute (*e, "bSimplified", false);
            circuit->bObfuscatedUI = boolAttribute (*e, "bObfuscatedUI", false);
            circuit->bIsOversampled = boolAttribute (*e, "bIsOversampled", false);
            circuit->bAntiderivative = circuit->bAntiderivativeByNetwork = boolAttribute (*e, "bAntiderivative", false);
            circuit->iOversampleFactor = intAttribute (*e, "iOversampleFactor", 2) >= 4 ? 4 : 2;
            circuit->iPostLp_kHz = intAttribute (*e, "iPostLp_kHz", 0);
            circuit->setPosition (storedPosition (m_state, suid, { (float) intAttribute (*e, "x", 0), (float) intAttribute (*e, "y", 0) }));
            m_circuits.push_back (circuit);
            for (auto* child : e->getChildIterator())
            {
                const auto tag = child->getTagName();
                for (int i = 0; i < child->getNumAttributes(); ++i)
                {
                    const auto attribute = child->getAttributeName (i);
                    const auto value = child->getAttributeValue (i);
                    if (tag.equalsIgnoreCase ("nodemap"))
                        circuit->setPinNode (attribute, value);
                    else if (tag.equalsIgnoreCase ("parametermap"))
                        circuit->setAlias (attribute, value, true);
                    else if (tag.equalsIgnoreCase ("parametertransformation"))
                    {
                        if (auto problem = expressionTextProblem (value); problem.isNotEmpty())
                            refused << (refused.isEmpty() ? "" : "; ") << "the transformation of " << attribute
                                    << " in circuit " << suid << ": " << problem;
                        else
                            circuit->setTransformation (attribute, value, true);
                    }
                }
            }
        }
        if (tooMany)
            m_bBroken = true;
    }
    if (refused.isNotEmpty())
    {
        // Checked here so that the module is known to be unusable before any of its parameters is set.
        jNotifier::showAlert ("Error loading circuitnetwork.xml: " + refused, title);
        for (int i = (int) m_circuits.size(); --i >= 0;)
            delete m_circuits[(size_t) i];
        m_circuits.clear();
        m_bBroken = true;
        return;
    }

    if (missing.isNotEmpty())
    {
        for (int i = (int) m_circuits.size(); --i >= 0;)
            delete m_circuits[(size_t) i];
        m_circuits.clear();
        jNotifier::showAlert ("Failed to load module '" + m_name + "' because it refers to circuit(s): " + missing
                                  + " not available in this program.",
                              title);
        return;
    }
    if (m_circuits.empty())
        jNotifier::showAlert ("The module has no circuits!", title);

    int inputs = 0;
    bool chainInput = false;
    for (auto* c : m_circuits)
        if (containsIgnoringCase (c->getTypeName(), "moduleinput"))
        {
            ++inputs;
            chainInput = chainInput || containsIgnoringCase (c->getTypeName(), "moduleinput chaininput");
        }
    if (inputs >= 2)
        m_iRoutingKind = chainInput ? 1 : 7;
    const char* groupNames[] = { "[1]", "[2]", "[3]", "[4]", "[5]" };
    for (int k = 0; k < 5; ++k)
        if (m_name.containsIgnoreCase (groupNames[k]))
            m_iRoutingKind = 2 + k;

    connectCircuits();

    if (m_bBroken)
    {
        const auto message = "The module " + m_name + " is broken or incompatible and will be permanently disabled.";
        if (m_engine != nullptr)
            m_engine->notifyUser (message);
        else
            jNotifier::showAlert (message, jNotifier::programTitle);
    }
}

juce::ValueTree jcModule::findCircuitParameters (int suid, const juce::String& stockName, juce::ValueTree defaultPreset)
{
    for (auto child : m_state)
        if (child.hasType ("circuit") && (int) child.getProperty ("suid", -1) == suid)
            return child;
    if (defaultPreset.isValid())
        for (auto child : defaultPreset)
            if (child.hasType ("circuit") && (int) child.getProperty ("suid", -1) == suid)
            {
                // Part of the module state from now on, so that later changes of the circuit are saved with it.
                auto copy = child.createCopy();
                m_state.appendChild (copy, nullptr);
                return copy;
            }
    juce::ValueTree fresh ("circuit");
    fresh.setProperty ("circuitname", stockName, nullptr);
    fresh.setProperty ("suid", suid, nullptr);
    m_state.appendChild (fresh, nullptr);
    return fresh;
}

void jcModule::connectCircuits()
{
    for (auto* source : m_circuits)
        for (int j = 0; j < jcCircuitCommon::numPins; ++j)
        {
            const auto node = source->getOutputPinNode (j);
            if (node.isEmpty())
                continue;
            for (auto* target : m_circuits)
                target->connectNode (source->getOutputPin (j), node);
        }
    for (auto* c : m_circuits)
        c->pinsConnected();
}

void jcModule::appendStep (II_circuit* circuit)
{
    m_processingOrder.push_back (circuit);
    auto& entry = m_stepTable[(size_t) m_iStepCount];
    // The circuit keeps its own copy of its step functions (the probe runs step circuits through it).
    entry.mono = circuit->monoStepFunction = circuit->fetchStepFunction (true);
    entry.stereo = circuit->stereoStepFunction = circuit->fetchStepFunction (false);
    entry.circuit = circuit;
    entry.resetNonFinite = circuit->getNonFiniteReset();
    ++m_iStepCount;
}

void jcModule::formOversampledGroups()
{
    m_iGroupCount = 0;
    // The oversampled circuits of the step table (at most 32 take part) and which of them are joined directly, by a
    // pin either way, running the same number of sub-samples.
    constexpr int most = 32;
    std::array<int, most> steps {};
    std::array<jcCircuitCommon*, most> circuits {};
    int n = 0;
    for (int i = 0; i < m_iStepCount && n < most; ++i)
        if (auto* c = dynamic_cast<jcCircuitCommon*> (m_stepTable[(size_t) i].circuit); c != nullptr && c->bIsOversampled)
        {
            steps[(size_t) n] = i;
            circuits[(size_t) n++] = c;
        }
    const auto reads = [] (jcCircuitCommon* reader, II_circuit* source) {
        for (auto& pin : reader->inputs)
            if (pin.source != nullptr && pin.source->owner == source)
                return true;
        return false;
    };
    std::array<std::uint32_t, most> joined {};
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (a != b && circuits[(size_t) a]->subSampleCount() == circuits[(size_t) b]->subSampleCount()
                && (reads (circuits[(size_t) a], circuits[(size_t) b]) || reads (circuits[(size_t) b], circuits[(size_t) a])))
                joined[(size_t) a] |= 1u << b;

    // Each set of joined circuits steps as one group at the place of its member that steps last (steps run from the
    // end of the table), so that everything feeding it from outside is ready. A circuit outside the set that steps
    // between its members and reads one of them that stepped before it would then read the member's previous value:
    // such a set is left as it is (each member runs its own thunk).
    std::uint32_t seen = 0;
    for (int a = n; --a >= 0;)
    {
        if (((seen >> a) & 1u) || m_iGroupCount >= maxGroups)
            continue;
        std::uint32_t set = 1u << a;
        for (std::uint32_t grown = 0; grown != set;)
        {
            grown = set;
            for (int b = 0; b < n; ++b)
                if ((set >> b) & 1u)
                    set |= joined[(size_t) b];
        }
        seen |= set;
        if ((set & (set - 1)) == 0)
            continue;
        int firstStep = -1, lastStep = m_iStepCount;
        for (int b = 0; b < n; ++b)
            if ((set >> b) & 1u)
            {
                firstStep = std::max (firstStep, steps[(size_t) b]);
                lastStep = std::min (lastStep, steps[(size_t) b]);
            }
        const auto memberStep = [&] (II_circuit* c) {
            for (int b = 0; b < n; ++b)
                if (((set >> b) & 1u) && circuits[(size_t) b] == c)
                    return steps[(size_t) b];
            return -1;
        };
        bool sound = true;
        for (int i = lastStep + 1; i < firstStep && sound; ++i)
        {
            auto* outsider = dynamic_cast<jcCircuitCommon*> (m_stepTable[(size_t) i].circuit);
            if (outsider == nullptr || memberStep (outsider) >= 0)
                continue;
            for (auto& pin : outsider->inputs)
                if (pin.source != nullptr && memberStep (pin.source->owner) > i)
                    sound = false;
        }
        if (! sound)
            continue;
        auto& group = m_oversampledGroups[(size_t) m_iGroupCount];
        group.clear();
        for (int b = n; --b >= 0;)
            if ((set >> b) & 1u)
                group.add (circuits[(size_t) b]);
        group.finish();
        for (int b = 0; b < n; ++b)
            if ((set >> b) & 1u)
            {
                auto& entry = m_stepTable[(size_t) steps[(size_t) b]];
                const bool runs = steps[(size_t) b] == lastStep;
                entry.mono = runs ? processFunction { &group, &oversampledGroup::stepMono } : processFunction { nullptr, &stepNothing };
                entry.stereo = runs ? processFunction { &group, &oversampledGroup::stepStereo } : processFunction { nullptr, &stepNothing };
            }
        ++m_iGroupCount;
    }
}

void jcModule::findBlockRunners()
{
    m_iBlockRunnerCount = 0;
    for (int i = m_iStepCount; --i >= 0 && m_iBlockRunnerCount < maxBlockRunners;)
    {
        auto& entry = m_stepTable[(size_t) i];
        // A member of an oversampled group keeps running in its group.
        if (entry.mono != entry.circuit->monoStepFunction)
            continue;
        if (const auto runner = entry.circuit->getBlockRunner(); ! runner.isNull())
        {
            m_blockRunnerSteps[(size_t) m_iBlockRunnerCount] = i;
            m_blockRunners[(size_t) m_iBlockRunnerCount++] = runner;
        }
    }
}

void jcModule::rebuildNetwork()
{
    m_processingOrder.clear();
    m_iStepCount = 0;
    m_iBlockRunnerCount = 0;
    if (m_circuits.empty())
    {
        m_bRebuildNetwork = false;
        return;
    }
    for (auto* c : m_circuits)
        c->visited = false;

    m_walkQueue.clear();
    for (auto* c : m_circuits)
        if (containsIgnoringCase (c->getTypeName(), "moduleoutput") && ! containsIgnoringCase (c->getTypeName(), "secondary"))
        {
            c->visited = true;
            m_walkQueue.push_back (c);
        }
    std::array<II_circuit*, 5> inputs {};
    for (auto* c : m_circuits)
        if (int p = inputPosition (c->getTypeName()); p >= 0)
            inputs[(size_t) p] = c;

    bool overflow = false;
    for (size_t head = 0; head < m_walkQueue.size(); ++head)
    {
        auto* c = m_walkQueue[head];
        if (m_iStepCount >= maxSteps)
        {
            overflow = true;
            break;
        }
        appendStep (c);
        c->collectUpstream (m_walkQueue);
    }
    for (int p = 4; p >= 0; --p)
        if (inputs[(size_t) p] != nullptr)
        {
            if (m_iStepCount >= maxSteps)
            {
                overflow = true;
                break;
            }
            appendStep (inputs[(size_t) p]);
        }

    formOversampledGroups();
    findBlockRunners();

    const bool sound = ! overflow && ! m_processingOrder.empty()
                       && containsIgnoringCase (m_processingOrder.front()->getTypeName(), "moduleoutput")
                       && containsIgnoringCase (m_processingOrder.back()->getTypeName(), "moduleinput");
    if (! sound && ! m_bBroken)
    {
        const auto message = "The module " + m_name + " is broken or incompatible and will be permanently disabled.";
        if (m_engine != nullptr)
            m_engine->notifyUser (message);
        else
            jNotifier::showAlert (message, jNotifier::programTitle);
    }
    if (! sound)
        m_bBroken = true;

    m_iInputCircuitCount = 0;
    for (int i = (int) m_processingOrder.size(); --i >= 0;)
    {
        if (! containsIgnoringCase (m_processingOrder[(size_t) i]->getTypeName(), "moduleinput"))
            break;
        ++m_iInputCircuitCount;
    }
    m_iOutputCircuitCount = 0;
    for (auto* c : m_processingOrder)
    {
        if (! containsIgnoringCase (c->getTypeName(), "moduleoutput"))
            break;
        ++m_iOutputCircuitCount;
    }
    m_iBlockCircuitCount = 0;
    for (auto* c : m_processingOrder)
        if ((containsIgnoringCase (c->getTypeName(), "moduleinput")
             || containsIgnoringCase (c->getTypeName(), "moduleoutput"))
            && m_iBlockCircuitCount < maxSteps)
            m_blockCircuits[(size_t) m_iBlockCircuitCount++] = c;
    m_bRebuildNetwork = false;
    if (m_gui != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        m_gui->repollControls();
}

double jcModule::getMaxInconsistencyError()
{
    const juce::ScopedLock sl (m_engine != nullptr ? m_engine->getChainLock() : m_ownLock);
    double m = 0.0;
    for (auto* c : m_processingOrder)
        m = std::max (m, c->getInconsistencyError());
    return m;
}

double jcModule::getMaxHeldInconsistencyError()
{
    const juce::ScopedLock sl (m_engine != nullptr ? m_engine->getChainLock() : m_ownLock);
    double m = 0.0;
    for (auto* c : m_processingOrder)
        m = std::max (m, c->getHeldInconsistencyError());
    return m;
}

void jcModule::publishInconsistency (int numSamples) noexcept
{
    double current = 1.0;
    for (auto* c : m_circuits)
        current = std::max (current, c->getInconsistencyError());
    m_publishedError.store (current, std::memory_order_relaxed);
    m_iSamplesToHeldPublish -= numSamples;
    if (numSamples > 0 && m_iSamplesToHeldPublish > 0)
        return;
    const float rate = getEngineRate();
    m_iSamplesToHeldPublish = rate > 0.0f ? (int) (rate * 0.1f) : 4800;
    double held = 1.0;
    for (auto* c : m_circuits)
        held = std::max (held, c->getHeldInconsistencyError());
    m_publishedHeldError.store (held, std::memory_order_relaxed);
}

bool jcModule::isRoutingValue (const juce::String& name)
{
    return name == "MODULE_OUTPUT_GAIN" || name == "TMX_INPUT_EXTERNAL" || name == "MODULE_INPUT_EXTERNAL";
}

bool jcModule::setRoutingValue (const juce::String& name, const juce::var& value)
{
    double number = 0.0;
    if (! finiteNumberOf (value, number))
        return false;
    if (m_engine != nullptr)
        m_engine->wakeModules();
    const juce::ScopedLock sl (m_engine != nullptr ? m_engine->getChainLock() : m_ownLock);
    if (name == "MODULE_OUTPUT_GAIN")
        m_fOutputGain.store ((float) juce::jlimit (0.0, 1.0, number));
    else if (name == "MODULE_INPUT_EXTERNAL")
        m_bModuleInputExternal.store (number != 0.0);
    else
        routeProfilerInputs (number != 0.0);
    return true;
}

juce::var jcModule::getRoutingValue (const juce::String& name) const
{
    if (name == "MODULE_OUTPUT_GAIN")
        return (double) m_fOutputGain.load();
    if (name == "MODULE_INPUT_EXTERNAL")
        return m_bModuleInputExternal.load() ? 1 : 0;
    if (name == "TMX_INPUT_EXTERNAL")
        return m_bTmxInputExternal ? 1 : 0;
    return {};
}

void jcModule::routeProfilerInputs (bool external)
{
    // The pins are only re-pointed: the processing order stays, and the module input runs before every other
    // circuit of a sample, so a profiler reads this sample's input.
    for (auto& [pin, wired] : m_profilerWiring)
        pin->value = wired;
    m_profilerWiring.clear();
    m_bTmxInputExternal = external;
    if (! external)
        return;
    pinValue* input = &m_silentInput;
    for (auto* c : m_circuits)
        if (c->getTypeName() == "moduleinput")
        {
            input = &c->getOutputPin (0)->value;
            break;
        }
    for (auto* c : m_circuits)
        if (c->getTypeName() == "tmx_profiler")
        {
            auto* pin = c->getInputPin (0);
            m_profilerWiring.emplace_back (pin, pin->value);
            pin->value = input;
        }
}
} // namespace tubeforge
