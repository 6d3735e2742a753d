// jcModule: loading its circuit network from the archive, connecting and ordering the circuits, forming the
// oversampled groups, and the routing values of its inputs (its block runners: module_blockruns.cpp).

#include "engine/module.h"

#include "engine/engine.h"
#include "framework/compilebudget.h"
#include "framework/directkernel.h"
#include "framework/expressionlimits.h"
#include "framework/numericvalue.h"
#include "framework/registry.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
namespace
{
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
    const auto figures = compileBudget::inForce();
    compileBudget::scope budget ("the module \"" + m_name + "\"", figures.moduleProcessor, figures.moduleWall);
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
            const auto factorOf = [] (int f) { return f >= 16 ? 16 : f >= 8 ? 8 : f >= 4 ? 4 : 2; };
            circuit->iOversampleFactor = circuit->iOversampleFactorByNetwork = factorOf (intAttribute (*e, "iOversampleFactor", 2));
            // At the upsampled quality a stage that runs at twice the module rate as it loads may run at the doubled
            // rate itself ("1"): one sub-sample, its group joined as ever.
            const int upsampled = intAttribute (*e, "iOversampleFactorUpsampled", 0);
            circuit->iOversampleFactorUpsampled = upsampled == 1 ? 1 : upsampled > 0 ? factorOf (upsampled) : 0;
            circuit->iPostLp_kHz = circuit->iPostLpByNetwork_kHz = intAttribute (*e, "iPostLp_kHz", 0);
            circuit->iPostLpUpsampled_kHz = std::max (-1, intAttribute (*e, "iPostLpUpsampled_kHz", -1));
            circuit->bPostLpUnityAtDc = boolAttribute (*e, "bPostLpUnityAtDc", false);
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
    // The walk that orders the network again (a switch moved, on whichever thread sets it) holds each circuit at
    // most once: its queue is sized for all of them here, so that no walk allocates.
    m_walkQueue.reserve (std::max ((size_t) maxSteps, m_circuits.size()));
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
    // The circuit keeps its own copy of its step functions (the probe runs step circuits through it), the same
    // pair as the entry's: a group member is told from the others by its entry differing. The loop, the thunks and
    // the groups call the kernels themselves, not an adapter in front of them.
    entry.mono = circuit->monoStepFunction = directKernel (circuit->fetchStepFunction (true));
    entry.stereo = circuit->stereoStepFunction = directKernel (circuit->fetchStepFunction (false));
    if (auto* common = dynamic_cast<jcCircuitCommon*> (circuit))
        common->takeAdaptersOutOfInnerKernels();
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

void jcModule::rebuildNetwork()
{
    m_processingOrder.clear();
    m_iStepCount = 0;
    m_iBlockRunnerCount = 0;
    m_iRunCount = 0;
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
    makeRunTable();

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
    if (m_gui != nullptr && onMessageThread())
        m_gui->repollControls();
}

double jcModule::getMaxInconsistencyError()
{
    const juce::ScopedLock sl (chainLockOrOwn());
    double m = 0.0;
    for (auto* c : m_processingOrder)
        m = std::max (m, c->getInconsistencyError());
    return m;
}

double jcModule::getMaxHeldInconsistencyError()
{
    const juce::ScopedLock sl (chainLockOrOwn());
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
    const juce::ScopedLock sl (chainLockOrOwn());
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
