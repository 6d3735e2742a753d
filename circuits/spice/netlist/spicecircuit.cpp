#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
bool isKind (const circuit_definition& d, circuitKind k) { return d.isKind (k); }

// Paths of each input in the order the pass designs them, and in the order it installs them.
const int designOrderA[] = { pathFilterInA_OutA, pathFilterInA_OutB,  pathFilterOutA_OutC, pathFilterOutB_OutD,
                             pathFilterInA_DcIn, pathFilterDcIn_DcOut, pathFilterOutA_OutE };
const int installOrderA[] = { pathFilterInA_OutA, pathFilterInA_OutB, pathFilterOutA_OutC, pathFilterOutB_OutD,
                              pathFilterOutA_OutE };
const int pathsB[] = { pathFilterInB_OutA, pathFilterInB_OutB, pathFilterOutB_OutE };

bool isDcPair (int p) { return p == pathFilterInA_DcIn || p == pathFilterDcIn_DcOut; }

// Replaces every occurrence of `what` (ignoring case) by `with`. With `sharedEdge` the search goes on from the last
// character of each replacement, so that " InB InB " loses both names (the blank between them serves both).
juce::String replaceIgnoringCase (const juce::String& text, const juce::String& what, const juce::String& with,
                                  bool sharedEdge)
{
    juce::String s = text;
    int from = 0;
    for (;;)
    {
        const int at = s.indexOfIgnoreCase (from, what);
        if (at < 0)
            return s;
        s = s.substring (0, at) + with + s.substring (at + what.length());
        from = at + with.length() - (sharedEdge ? 1 : 0);
    }
}

double spiceModelParameter (const juce::String& subcircuit, const juce::String& key, double fallback)
{
    for (int i = 0;; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            return fallback;
        if (m->subcircuitName.equalsIgnoreCase (subcircuit) && m->parameters.containsKey (key))
            return m->parameters.getValue (key, {}).getDoubleValue();
    }
}

juce::String mapSubcircuitNode (const juce::String& node, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    if (node == "0")
        return node;
    for (int i = 0; i < entry.pins.size(); ++i)
        if (entry.pins[i].equalsIgnoreCase (node))
            return i < nodes.size() ? nodes[i] : juce::String();
    return node + "." + instance;
}

// Maps the nodes of every V(a) and V(a,b) reference of a behavioural or controlled-source line.
juce::String mapNodeReferences (juce::String l, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    for (int j = 1; j < l.length() - 3; ++j)
    {
        if ((l[j] != 'V' && l[j] != 'v') || l[j + 1] != '(')
            continue;
        const int close = l.indexOf (j, ")");
        if (close < 0)
            break;
        const int comma = l.indexOf (j, ",");
        if (j < comma && comma < close)
        {
            const auto second = mapSubcircuitNode (l.substring (comma + 1, close), instance, entry, nodes);
            l = l.substring (0, comma + 1) + second + l.substring (close);
            const auto first = mapSubcircuitNode (l.substring (j + 2, comma), instance, entry, nodes);
            l = l.substring (0, j + 2) + first + l.substring (comma);
        }
        else
        {
            const auto only = mapSubcircuitNode (l.substring (j + 2, close), instance, entry, nodes);
            l = l.substring (0, j + 2) + only + l.substring (close);
        }
    }
    return l;
}

// Whether a switch list entry removes the line with this first token.
bool switchEntryRemoves (const juce::String& entry, const juce::String& firstToken)
{
    if (entry.isEmpty())
        return false;
    if (entry.startsWithIgnoreCase ("X"))
        return firstToken.endsWithIgnoreCase ("." + entry);
    if (entry.startsWithIgnoreCase ("U"))
        return firstToken.endsWithIgnoreCase (".X" + entry);
    return firstToken.equalsIgnoreCase (entry);
}

// The text after a key ("db=") up to the end of its number, read as a number; false when the key is missing or
// followed by nothing.
bool speakerNumber (const juce::String& spec, const char* key, double& value)
{
    const int at = spec.indexOfIgnoreCase (key);
    if (at < 0)
        return false;
    const juce::String rest = spec.substring (at + (int) std::strlen (key));
    if (rest.isEmpty())
        return false;
    value = rest.trimStart().getDoubleValue();
    return true;
}
} // namespace

//======================================================================================================================
template <typename T>
spicecircuit<T>::spicecircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module)
    : jcCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      spiceRunner (&spice_runner::standard()),
      jitterSeed (static_cast<std::uint32_t> (typeName.hashCode()))
{
    outputImpedanceCache.fill (-1.0);
    buildSpiceModelLibrary();
}

template <typename T>
spicecircuit<T>::~spicecircuit() = default;

template <typename T>
void spicecircuit<T>::reportOnce (const juce::String& text)
{
    {
        const juce::ScopedLock sl (reportLock);
        if (! reportedTexts.insert (text).second)
            return;
    }
    jNotifier::showAlert (text, jNotifier::programTitle);
}

template <typename T>
void spicecircuit<T>::reportAnalysisFailure (std::int64_t hash, const juce::String& what)
{
    {
        const juce::ScopedLock sl (reportLock);
        if (! reportedFailures.insert (hash).second)
            return;
    }
    jNotifier::showAlert ("In circuit " + this->getTypeName() + ", " + what, jNotifier::programTitle);
}

//======================================================================================================================
// Definition and parameters

template <typename T>
void spicecircuit<T>::loadDefinition()
{
    modelA.definition = circuit_definition();
    defineCircuit (modelA.definition);
    modelA.definition.splitNetlists();
    modelB = modelA;
    const auto& d = modelA.definition;
    for (int i = 0; i < d.inputPins.size() && i < jcCircuitCommon::numPins; ++i)
        this->inputs[(size_t) i].name = d.inputPins[i];
    for (int i = 0; i < d.outputPins.size() && i < jcCircuitCommon::numPins; ++i)
        this->outputs[(size_t) i].name = d.outputPins[i];
    if (isKind (d, circuitKind::allPassSweep))
        allPassSweepState = std::make_unique<allpass_sweep<T>>();
    else
        allPassSweepState.reset();
}

template <typename T>
void spicecircuit<T>::declareParameters()
{
    const auto& d = modelA.definition;
    auto declare = [this] (const juce::String& name, const juce::var& value) { this->storeParameter (name, value, false); };
    if (isKind (d, circuitKind::powerStage))
    {
        declare ("fTransformerSaturation", 1.0);
        declare ("fTransformerLeakage", 1.0);
        declare ("fFeedbackGain", 1.0);
        declare ("fSpeakerInteraction", 1.0);
        declare ("iImpedanceAlgorithm", 2);
    }
    else if (isKind (d, circuitKind::allPassSweep))
    {
        const allpass_parameters p;
        declare ("fSweepFromHz", p.sweepFromHz);
        declare ("fSweepToHz", p.sweepToHz);
        declare ("fHz", p.hz);
        declare ("iOscillatorType", p.oscillatorType);
        declare ("iAllPassStages", p.stages);
        declare ("iFeedbackToStage", p.feedbackToStage);
        declare ("fFeedback", p.feedback);
    }
    for (const auto& c : d.components)
    {
        if (c.name.startsWithIgnoreCase ("META_OUTZ_R"))
            usesSourceImpedance = true;
        if (c.name.containsIgnoreCase ("_POS_") || c.name.containsChar ('<') || c.name.containsChar ('>'))
            continue;
        if (c.text.isNotEmpty())
            declare (c.name, c.text);
        else if (c.name.startsWithIgnoreCase ("R"))
            declare (c.name, (juce::int64) encodeResistorCode (c.value, static_cast<int> (static_cast<juce::int64> (c.taper))));
        else if (c.name.startsWithIgnoreCase ("C"))
            declare (c.name, (int) encodeCapacitorCode (c.value));
        else
            declare (c.name, c.value);
    }
}

template <typename T>
int spicecircuit<T>::getParameterCount()
{
    return this->parameterTree.isValid() ? this->parameterTree.getNumProperties() : 0;
}

template <typename T>
double spicecircuit<T>::getHeldInconsistencyError()
{
    const double held = heldInconsistencyError;
    const double updated = 0.9 * held + 0.1 * inconsistencyError;
    heldInconsistencyError = updated < 100.0 || std::isnan (updated) ? updated : 100.0;
    return held;
}

//======================================================================================================================
// Expressions

template <typename T>
double spicecircuit<T>::evaluateExpression (const juce::String& text, const std::vector<circuit_component>& components,
                                            const named_value_list* operatingPoint, const named_value_list* dcResults,
                                            juce::StringArray* unresolvedOut)
{
    juce::String error;
    juce::StringArray unresolved;
    const double value = evaluateNetlistExpression (text, components, operatingPoint, dcResults, *this, error, unresolved);
    if (error.isNotEmpty())
        this->reportMessage (error);
    for (const auto& name : unresolved)
        reportOnce ("In circuit " + this->getTypeName() + ", the variable " + name
                    + " could not be resolved. This is probably due to an error is the spice netlist.");
    if (unresolvedOut != nullptr)
        unresolvedOut->addArray (unresolved);
    return value;
}

template <typename T>
double spicecircuit<T>::evaluateMeasure (const juce::String& measureName, bool& found)
{
    found = false;
    const circuit_component* c = modelA.definition.findComponent (measureName);
    if (c == nullptr)
        return 0.0;
    found = true;
    const juce::String expression = c->text.substring (1, std::max (1, c->text.length() - 1));
    return evaluateExpression (expression, modelA.definition.components, &modelA.operatingPointResults,
                               &modelA.dcResults);
}

//======================================================================================================================
// Deck builder

template <typename T>
void spicecircuit<T>::setupSlewFromParameters()
{
    juce::var all = this->getParameterValue ("SLEW_RATE");
    juce::var a = this->getParameterValue ("SLEW_RATE_A");
    juce::var b = this->getParameterValue ("SLEW_RATE_B");
    if (a.isVoid())
        a = all;
    if (b.isVoid())
        b = all;
    auto rateOf = [] (const juce::var& v) { return v.isDouble() ? static_cast<double> (v) : -1.0; };
    const double fs = this->sampleRate;
    auto setup = [this, fs] (slewlimiter<T>& limiter, double rate) {
        // Only a changed setting is written (under the lock): the kernels run this limiter.
        const double effective = rate > 0.0 ? rate : slewlimiter<T>::disabledRate;
        const double effectiveRate = fs > 0.0 ? fs : 44100.0;
        if (limiter.slewRate == effective && limiter.enabled == (rate > 0.0) && limiter.sampleRate == effectiveRate)
            return;
        optionalScopedLock l (this->circuitLock);
        limiter.setup (fs, rate);
    };
    setup (modelA.slewA, rateOf (a));
    setup (modelA.slewB, rateOf (b));
}

template <typename T>
bool spicecircuit<T>::substituteBraces (juce::String& line, const model_type& model, T supplyScale,
                                        juce::StringArray& unresolved)
{
    // Every brace pair of the line is evaluated.
    int from = 0;
    bool any = false;
    for (;;)
    {
        const int open = line.indexOf (from, "{");
        if (open < 0)
            break;
        const int close = line.indexOf (open, "}");
        if (close < 0)
            break;
        const juce::String expression = line.substring (open + 1, close);
        double value = evaluateExpression (expression, model.definition.components, nullptr, nullptr, &unresolved);
        if (expression.trimStart().startsWithIgnoreCase ("V") && supplyScale < T (0.99))
            value *= static_cast<double> (supplyScale);
        const juce::String text = formatDeckNumber (value);
        line = line.substring (0, open) + text + line.substring (close + 1);
        from = open + text.length();
        any = true;
    }
    return any;
}

template <typename T>
bool spicecircuit<T>::buildDeck (model_type& model, int mode, std::int64_t previousHash, T supplyScale)
{
    auto& d = model.definition;
    const netlist_text* source = nullptr;
    netlist_deck* deck = nullptr;
    bool slewSetup = false;
    if (mode & deckDcSweep)
        source = &d.dcNetlist, deck = &model.dcSweepDeck;
    else if (mode & deckOutputImpedance)
        source = &d.acNetlist, deck = &model.outputImpedanceDeck;
    else if (mode & deckAc)
    {
        source = &d.acNetlist;
        deck = (mode & deckInputB) ? &model.poleZeroDeckB : &model.poleZeroDeckA;
        slewSetup = (mode & deckPoleZero) != 0;
    }
    else if (mode & deckOperatingPoint)
        source = &d.reducedNetlist, deck = &model.operatingPointDeck;
    else if (mode & deckPoleZero)
        source = &d.acNetlist, deck = &model.poleZeroDeckA;
    if (source == nullptr)
    {
        model.builtDeckComplete = false;
        return false;
    }
    deck->clear();

    if (slewSetup)
        setupSlewFromParameters();

    for (auto& sw : d.switches)
        sw.position = static_cast<int> (this->getParameterValue (sw.name));

    // The AC source: only VA, or the source of the driven input.
    juce::StringArray acSources;
    for (const auto& line : source->lines)
        if (line.startsWithIgnoreCase ("v"))
        {
            const auto tokens = splitAtBlanks (line);
            for (const auto& t : tokens)
                if (t.equalsIgnoreCase ("AC"))
                {
                    acSources.add (tokens[0]);
                    break;
                }
        }
    const bool onlyVA = acSources.size() == 1 && acSources[0].equalsIgnoreCase ("VA");
    const bool useB = ! onlyVA && (mode & deckInputB) != 0;
    const juce::String variant = (mode & (deckDcSweep | deckOutputImpedance | deckOperatingPoint)) ? "dc" : "pz";

    juce::StringArray out;
    juce::StringArray unresolved;
    bool complete = true;
    for (const auto& line : source->lines)
    {
        if (line.isEmpty() || line.startsWith (";"))
            continue;
        const juce::String first = firstTokenOf (line);
        bool removed = false;
        for (const auto& sw : d.switches)
            if (auto* list = sw.removedAtPosition (sw.position))
                for (const auto& entry : *list)
                    removed = removed || switchEntryRemoves (entry, first);
        if (removed)
            continue;
        if (line.startsWithIgnoreCase ("x"))
        {
            expandSubcircuit (out, line, variant, (mode & deckAc) != 0, complete);
            continue;
        }
        juce::String l = line;
        if (l.startsWithIgnoreCase ("d"))
        {
            const auto tokens = splitAtBlanks (l);
            const juce::String modelText = this->getParameterVar (tokens[0]).toString();
            juce::StringArray kept;
            for (int i = 0; i < 3 && i < tokens.size(); ++i)
                kept.add (tokens[i]);
            l = kept.joinIntoString (" ") + " " + modelText;
            if (const diode_model* row = findDiodeModel (modelText))
                out.add (row->modelLine);
        }
        if (! l.startsWithIgnoreCase ("e") && ! l.startsWithIgnoreCase (".func") && l.containsChar ('{')
            && l.containsChar ('}'))
        {
            substituteBraces (l, model, supplyScale, unresolved);
            out.add (l);
            continue;
        }
        if (l.startsWithIgnoreCase ("v"))
        {
            auto tokens = splitAtBlanks (l);
            int acAt = -1;
            for (int i = 0; i < tokens.size() && acAt < 0; ++i)
                if (tokens[i].equalsIgnoreCase ("AC"))
                    acAt = i;
            if (acAt >= 0)
            {
                const bool keep = (tokens[0].equalsIgnoreCase ("VA") && ! useB) || (tokens[0].equalsIgnoreCase ("VB") && useB);
                if (! keep)
                    continue;
                if (acAt + 1 < tokens.size())
                    tokens.set (acAt + 1, "1");
                else
                    tokens.add ("1");
                l = tokens.joinIntoString (" ");
            }
        }
        if (l.isNotEmpty())
            out.add (l);
    }

    const juce::String undriven = (mode & deckInputB) ? " InA " : " InB ";
    for (int i = 0; i < out.size(); ++i)
        out.set (i, replaceIgnoringCase (out[i], undriven, " 0 ", true));

    if (mode & deckAc)
    {
        for (const auto& mv : d.metaValues)
        {
            const int dot = mv.name.indexOfChar ('.');
            const juce::String key = dot < 0 ? mv.name : mv.name.substring (0, dot);
            const juce::String scope = dot < 0 ? juce::String() : mv.name.substring (dot) + " ";
            const juce::String value = formatDeckNumber (mv.value);
            for (int i = 0; i < out.size(); ++i)
                if (scope.isEmpty() || out[i].containsIgnoreCase (scope))
                    out.set (i, replaceIgnoringCase (out[i], "{" + key + "}", value, false));
        }
        out.add (".ac lin 3 250 750");
    }
    if (mode & deckPoleZero)
        out.add (".pz 0 0 0 0 vol pz");
    if (mode & deckOperatingPoint)
        out.add (".op");
    if (mode & deckOutputImpedance)
    {
        juce::String pin;
        if (mode & deckInputB)
            pin = d.hasOutE ? "OutE" : (d.hasOutD ? "OutD" : "OutB");
        else
            pin = d.hasOutE ? "OutE" : (d.hasOutC ? "OutC" : "OutA");
        out.add ("Rout_OUTZ 0 " + findPairedNode (d.outputNodePairs, pin) + " 100meg");
    }

    // A brace left outside the lines the simulator evaluates itself means a name nobody filled in.
    for (const auto& l : out)
        if (l.containsChar ('{') && ! l.startsWithIgnoreCase ("e") && ! l.startsWithIgnoreCase (".func"))
            complete = false;

    deck->lines = out;
    deck->text = out.joinIntoString ("\n");
    model.builtDeckHash = deckHash (deck->text);
    model.builtDeckComplete = complete && unresolved.isEmpty();
    return model.builtDeckHash != previousHash;
}

template <typename T>
void spicecircuit<T>::expandSubcircuit (juce::StringArray& deckLines, const juce::String& instanceLine,
                                        const juce::String& variant, bool withSlew, bool& complete)
{
    const auto tokens = splitAtWhiteSpace (instanceLine);
    if (tokens.size() < 2)
        return;
    const juce::String instance = tokens[0].substring (1);
    juce::StringArray nodes;
    for (int i = 1; i < tokens.size() - 1; ++i)
        nodes.add (tokens[i]);
    const juce::String last = tokens[tokens.size() - 1];

    if (last.equalsIgnoreCase ("relay2"))
    {
        const int position = static_cast<int> (this->getParameterValue (instance + "_SWITCH"));
        if (nodes.size() >= 3 && (position == 0 || position == 1))
            deckLines.add ("R." + instance + " " + nodes[position] + " " + nodes[2] + " 0.001");
        return;
    }

    const juce::String modelName = getParameter (instance).toString();
    if (modelName.isEmpty())
        return;
    const spice_model* entry = nullptr;
    for (int i = 0; entry == nullptr; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            break;
        if (m->modelName.equalsIgnoreCase (modelName) && m->variant.equalsIgnoreCase (variant))
            entry = m;
    }
    if (entry == nullptr)
    {
        reportOnce ("Could not find Spice source code for subcircuit: " + modelName
                    + ". The preset will be in an undetermined state.");
        complete = false;
        return;
    }

    if (withSlew)
    {
        const double fs = this->sampleRate;
        auto setSlew = [&] (slewlimiter<T>& limiter, const char* out, const char* marker) {
            if (! nodes.contains (out) && ! nodes.contains (marker))
                return;
            const double rate = spiceModelParameter (modelName, "slewrate", -1.0);
            if (rate > 0.0 && ! (limiter.enabled && limiter.slewRate == rate))
            {
                optionalScopedLock l (this->circuitLock);
                limiter.setup (fs, rate);
            }
        };
        setSlew (modelA.slewA, "OutA", "SlewRateOutA");
        setSlew (modelA.slewB, "OutB", "SlewRateOutB");
    }

    const spice_model* byName = findSpiceModelBySubcircuit (modelName);
    const bool opamp = byName != nullptr && byName->kind.equalsIgnoreCase ("opamp");
    for (const auto& libraryLine : entry->lines)
    {
        auto t = splitAtWhiteSpace (libraryLine);
        if (t.isEmpty())
            continue;
        if (! t[0].startsWith ("."))
            t.set (0, t[0] + "." + instance);
        const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase (t[0][0]);
        auto mapAt = [&] (int i) {
            if (i < t.size())
                t.set (i, mapSubcircuitNode (t[i], instance, *entry, nodes));
        };
        if (c == 'r' || c == 'c' || c == 'l' || c == 'd' || c == 'b')
            mapAt (1), mapAt (2);
        else if (c == 'g' || c == 'e')
        {
            mapAt (1), mapAt (2);
            if (t.size() > 3 && ! t[3].startsWithIgnoreCase ("value"))
                mapAt (3), mapAt (4);
        }
        juce::String l = t.joinIntoString (" ");
        if (c == 'b' || c == 'e' || c == 'g')
            l = mapNodeReferences (l, instance, *entry, nodes);
        if (opamp && l.containsChar ('{') && l.containsChar ('}'))
        {
            const int open = l.indexOfChar ('{');
            const int close = l.indexOfChar (open, '}');
            if (close > open)
            {
                juce::String expression = l.substring (open + 1, close);
                juce::StringArray keys, values;
                for (int i = 0;; ++i)
                {
                    const spice_model* m = getSpiceModel (i);
                    if (m == nullptr)
                        break;
                    if (! m->subcircuitName.equalsIgnoreCase (modelName))
                        continue;
                    for (const auto& k : m->parameters.getAllKeys())
                    {
                        const int at = keys.indexOf (k, true);
                        if (at >= 0)
                            values.set (at, m->parameters[k]);
                        else
                            keys.add (k), values.add (m->parameters[k]);
                    }
                }
                for (int k = 0; k < keys.size(); ++k)
                    expression = expression.replace (keys[k], values[k]);
                juce::StringArray unresolved;
                const double value = evaluateExpression (expression, modelA.definition.components, nullptr, nullptr,
                                                         &unresolved);
                if (! unresolved.isEmpty())
                    complete = false;
                l = l.substring (0, open) + formatDeckNumber (value) + l.substring (close + 1);
            }
        }
        deckLines.add (l);
    }
}

template <typename T>
bool spicecircuit<T>::changesNetlist (const juce::String& name)
{
    const auto& d = modelA.definition;
    juce::StringArray candidates;
    if (name.startsWithIgnoreCase ("RPOT_"))
    {
        for (const auto& line : d.acNetlist.lines)
            if (line.containsIgnoreCase ("POSITION_" + name))
            {
                const int dot = line.indexOfChar ('.');
                if (dot < 0)
                    continue;
                const juce::String group = line.substring (dot + 1).upToFirstOccurrenceOf (" ", false, false);
                candidates.addIfNotAlreadyThere (group, false);
            }
    }
    else
        candidates.add (name);
    for (const auto* deck : { &modelA.poleZeroDeckA, &modelA.poleZeroDeckB })
        for (const auto& line : deck->lines)
        {
            const juce::String first = firstTokenOf (line);
            for (const auto& c : candidates)
                if (first.equalsIgnoreCase (c) || (c.startsWithIgnoreCase ("U") && first.endsWithIgnoreCase (".X" + c))
                    || (c.startsWithIgnoreCase ("X") && first.endsWithIgnoreCase ("." + c)))
                    return true;
        }
    return false;
}

//======================================================================================================================
// Pole-zero pass

template <typename T>
void spicecircuit<T>::jitterComponents (juce::StringArray& deckLines, int attempt)
{
    const int extra = modelA.definition.jitterFromFirstAttempt ? 1 : 0;
    for (int i = 0; i < deckLines.size(); ++i)
    {
        const juce::String& line = deckLines[i];
        if (! (line.startsWithIgnoreCase ("R") || line.startsWithIgnoreCase ("C")))
            continue;
        auto tokens = splitAtBlanks (line);
        const double u = static_cast<double> (jitterRandom() % 10000u) / 10000.0;
        double value = 0.0;
        if (tokens.size() < 2 || ! parseSpiceValue (tokens[tokens.size() - 1], value))
            continue;
        const double factor = 1.0 + (attempt + extra) * 0.01 * (u - 0.5);
        tokens.set (tokens.size() - 1, formatDeckNumber (factor * value));
        const juce::String joined = tokens.joinIntoString (" ");
        if (joined != line)
            deckLines.set (i, joined);
    }
}

template <typename T>
void spicecircuit<T>::buildLinearModel (model_type& model, bool smooth, const juce::String& selection)
{
    auto& d = model.definition;
    bool crossfadeStarted = false;
    for (int input = 0; input < 2; ++input)
    {
        const bool isB = input == 1;
        ac_reference_set reference;
        reference.selectPaths (selection);
        pz_result_set results;
        results.selectPaths (selection);
        if (! d.analysisOptions.isEmpty())
            results.jobNames = d.analysisOptions;
        auto wanted = [&] (int p) { return results.paths[(size_t) simulatorPathOf (p)].wanted; };
        auto gainsOf = [&] (int p) -> const std::vector<std::complex<double>>& {
            return reference.paths[(size_t) simulatorPathOf (p)].gains;
        };

        const int* designOrder = isB ? pathsB : designOrderA;
        const int designCount = isB ? 3 : 7;
        bool anyWanted = false;
        for (int k = 0; k < designCount; ++k)
            anyWanted = anyWanted || wanted (designOrder[k]);
        if (! anyWanted || ! (isB ? d.hasInB : d.hasInA))
            continue;
        std::int64_t& recorded = isB ? model.poleZeroHashB : model.poleZeroHashA;
        if (! buildDeck (model, deckPoleZero | deckAc | (isB ? deckInputB : 0), recorded, T (1)))
            continue;
        netlist_deck& deck = isB ? model.poleZeroDeckB : model.poleZeroDeckA;
        const std::int64_t built = model.builtDeckHash;
        const juce::String inputName = isB ? "InB" : "InA";

        bool anyRun = false;
        bool fitted = false;
        juce::String failure;
        if (! model.builtDeckComplete)
            failure = "names in the netlist could not be resolved";
        else
        {
            jitterRandom.seed (jitterSeed);
            for (int attempt = 0; attempt < 10 && ! fitted; ++attempt)
            {
                bool allGood = true;
                jitterComponents (deck.lines, attempt);
                if (spiceRunner->poleZero (deck.lines, inputName, reference, results, d.outputNodePairs) != 0)
                {
                    failure = spiceRunner->lastError();
                    continue;
                }
                anyRun = true;
                for (int k = 0; k < designCount; ++k)
                {
                    const int p = designOrder[k];
                    auto& filter = model.pathFilters[(size_t) p];
                    if (gainsOf (p).empty() || ! wanted (p) || (attempt != 0 && filter.valid))
                        continue;
                    if (isDcPair (p))
                    {
                        const int other = p == pathFilterInA_DcIn ? pathFilterDcIn_DcOut : pathFilterInA_DcIn;
                        if (! wanted (other) || gainsOf (other).empty())
                            continue;
                    }
                    auto& pz = results.paths[(size_t) simulatorPathOf (p)].result;
                    filter.setFromPoleZero (this->sampleRate, pz.poles, pz.zeros, reference.frequencies, gainsOf (p),
                                            attempt);
                    checkPoleZeroFit (filter, pz, allGood);
                }
                if (allGood)
                {
                    recorded = built;
                    fitted = true;
                }
            }
        }

        if (! anyRun)
        {
            // Nothing could be analysed: the previous filters stay and the deck is tried again next time. A path
            // that never had a design is silenced rather than passing the raw input on as if it were modelled.
            reportAnalysisFailure (built, "the analysis of input " + juce::String (isB ? "B" : "A")
                                              + " failed; the previous filters stay in place. " + failure);
            optionalScopedLock l (this->circuitLock);
            for (int k = 0; k < designCount; ++k)
            {
                const int p = designOrder[k];
                if (wanted (p) && ! model.pathInstalled[(size_t) p])
                    model.pathFilters[(size_t) p].setSilent();
            }
            continue;
        }
        if (! fitted)
            reportAnalysisFailure (built, "some filters of input " + juce::String (isB ? "B" : "A")
                                              + " do not match the circuit; they keep their previous design.");

        optionalScopedLock l (this->circuitLock);
        auto install = [&] (int p, bool silence) {
            auto& filter = model.pathFilters[(size_t) p];
            if (silence)
                filter.setSilent();
            else
            {
                const bool wasValid = filter.valid;
                crossfadeStarted = installPoleFilter (filter, smooth, gainsOf (p)) || crossfadeStarted;
                if (wasValid)
                    model.pathInstalled[(size_t) p] = true;
            }
        };
        const int* order = isB ? pathsB : installOrderA;
        const int count = isB ? 3 : 5;
        for (int k = 0; k < count; ++k)
            if (wanted (order[k]))
                install (order[k], gainsOf (order[k]).empty());
        if (! isB && wanted (pathFilterInA_DcIn) && wanted (pathFilterDcIn_DcOut))
        {
            const bool both = ! gainsOf (pathFilterInA_DcIn).empty() && ! gainsOf (pathFilterDcIn_DcOut).empty();
            install (pathFilterInA_DcIn, ! both);
            install (pathFilterDcIn_DcOut, ! both);
        }
    }

    double worst = -1.0;
    for (const auto& f : modelA.pathFilters)
        if (! f.acMagnitudes.empty())
            worst = std::max (worst, f.fitError);
    inconsistencyError = worst > 0.0 ? worst : 0.0;
    heldInconsistencyError = std::max (heldInconsistencyError, inconsistencyError);

    if (crossfadeStarted)
    {
        optionalScopedLock l (this->circuitLock);
        if (this->module != nullptr)
            this->module->refreshCircuitStepFunctions (this);
    }
}

//======================================================================================================================
// Rebuild

template <typename T>
void spicecircuit<T>::rebuild()
{
    const auto& d = modelA.definition;
    const double fs = this->sampleRate;
    // The module sets a new rate just before this pass and prepares afterwards: designs made for the old rate must
    // not survive it because their deck text is unchanged.
    for (auto* model : { &modelA, &modelB })
        if (! (model->designedSampleRate == fs))
        {
            model->poleZeroHashA = model->poleZeroHashB = 0;
            model->designedSampleRate = fs;
        }
    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
    {
        allpass_sweep_request request;
        request.pointCount = 40;
        request.taperAmount = 1.0;
        bool ran = false;
        if (buildDeck (modelA, deckPoleZero, modelA.poleZeroHashA, T (1)) && modelA.builtDeckComplete)
        {
            spiceRunner->allPassSweep (modelA.poleZeroDeckA.lines, request, d.outputNodePairs);
            ran = true;
        }
        allpass_parameters p;
        p.sweepFromHz = static_cast<double> (this->getParameterValue ("fSweepFromHz"));
        p.sweepToHz = static_cast<double> (this->getParameterValue ("fSweepToHz"));
        p.hz = static_cast<double> (this->getParameterValue ("fHz"));
        p.feedbackToStage = static_cast<int> (this->getParameterValue ("iFeedbackToStage"));
        p.feedback = static_cast<double> (this->getParameterValue ("fFeedback"));
        optionalScopedLock l (this->circuitLock);
        auto& sweep = *allPassSweepState;
        if (ran)
            sweep.applySweepPoints (request.points, fs);
        sweep.startOscillators (p.hz, fs);
        sweep.setFeedback (p.feedbackToStage, p.feedback);
        sweep.setSweepRange (p.sweepFromHz, p.sweepToHz);
        return;
    }
    if (isKind (d, circuitKind::powerStage))
    {
        auto parameterOr1 = [this] (const char* name) {
            const juce::var v = this->getParameterValue (name);
            return v.isVoid() ? 1.0 : static_cast<double> (v);
        };
        bool found = false;
        const double gain = evaluateMeasure ("<TransformerGain>", found);
        const double saturation = parameterOr1 ("fTransformerSaturation");
        const double leakage = parameterOr1 ("fTransformerLeakage");
        {
            optionalScopedLock l (this->circuitLock);
            transformerGain = static_cast<T> (found ? gain : 1.0);
            feedbackGain = static_cast<T> (parameterOr1 ("fFeedbackGain"));
            // A saturation of 0 would make the transformer's output scale infinite: a tiny drive stands in for it
            // (negative values keep working, the curve is odd).
            transformer.configure (std::abs (saturation) < 1e-6 ? 1e-6 : saturation, leakage, fs > 0.0 ? fs : 44100.0);
            auto& curve = transformer.curve;
            curve.clear();
            double y = 0.0;
            for (int x = 0; x < 400;)
            {
                curve.addPoint (x, y, true);
                y += 100.0 * std::exp (-0.02 * (x - 5.0) * (x - 5.0)) + 100.0 / (x / 20.0 + 5.0);
                x += x <= 40 ? 1 : (x <= 80 ? 2 : (x <= 200 ? 4 : 16));
            }
            curve.build (alutFlag::extendEnds | alutFlag::akima | alutFlag::normaliseSlope, 0.0f);
            for (auto& f : speakerFilters)
            {
                f.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
                f.update();
            }
        }
        if (this->module != nullptr)
        {
            this->module->subscribeMeta ("SpeakerImpedanceGen2");
            this->module->requestMeta();
        }
        buildLinearModel (modelA, false, {});
        const double v = evaluateMeasure ("<postlphz>", found);
        optionalScopedLock l (this->circuitLock);
        if (found && v > 1.0 && v < 20000.0)
            postLowPass.setup (fs, "lp", v, 0.0, 0.5, 0.0);
        else
            postLowPass.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
        postLowPass.update();
        return;
    }
    if (isKind (d, circuitKind::diodeSwitch))
    {
        this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 0, true);
        buildLinearModel (modelA, false, {});
        this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 1, true);
        buildLinearModel (modelB, false, {});
        removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
        optionalScopedLock l (this->circuitLock);
        diodeSwitchMix = T (0);
        diodeSwitchSmoother.setup (fs, "lp", 100.0, 0.0, 0.7, 0.0);
        diodeSwitchSmoother.update();
        return;
    }
    buildLinearModel (modelA, false, {});
}

template <typename T>
void spicecircuit<T>::removeParameter (const juce::String& path)
{
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    if (node.isValid())
        node.removeProperty (property, nullptr);
}

template <typename T>
juce::var spicecircuit<T>::getParameterVar (const juce::String& path)
{
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    return node.isValid() ? node.getProperty (property) : juce::var();
}

//======================================================================================================================
// Transfer curves

template <typename T>
void spicecircuit<T>::runOperatingPoint (model_type& model, T supplyScale)
{
    if (! buildDeck (model, deckOperatingPoint, model.operatingPointHash, supplyScale))
        return;
    const std::int64_t built = model.builtDeckHash;
    if (! model.builtDeckComplete)
    {
        reportAnalysisFailure (built, "the operating point could not be analysed: names in the netlist could not be resolved.");
        return;
    }
    model.operatingPointHash = built;
    if (spiceRunner->operatingPoint (model.operatingPointDeck.lines, model.operatingPointResults,
                                     model.definition.outputNodePairs)
        != 0)
    {
        // Tried again on the next pass.
        model.operatingPointHash = 0;
        reportAnalysisFailure (built, "the operating point could not be solved. " + spiceRunner->lastError());
    }
}

template <typename T>
double spicecircuit<T>::operatingPointBias (const model_type& model) const
{
    if (auto* v = findNamedValue (&model.operatingPointResults, "Vgridu2"))
        return v->value;
    if (auto* v = findNamedValue (&model.operatingPointResults, "Vdcinput"))
        return v->value;
    return 0.0;
}

template <typename T>
void spicecircuit<T>::buildDcTransfer (model_type& model, int mode)
{
    auto& d = model.definition;
    if (! buildDeck (model, deckDcSweep, model.dcSweepHash, T (1)))
        return;
    const std::int64_t built = model.builtDeckHash;
    if (! model.builtDeckComplete)
    {
        reportAnalysisFailure (built, "the DC transfer could not be analysed: names in the netlist could not be resolved.");
        return;
    }
    dc_transfer_result job;
    job.jobNames = d.analysisOptions;
    job.mode = mode;
    job.maxPoints = 256;
    switch (mode)
    {
        case 1: job.low = -4.5, job.high = 4.5, job.stepScale = 1.0, job.stepCount = 100, job.fixedStep = false; break;
        case 3: job.low = -9.0, job.high = 9.0, job.stepScale = 0.3, job.stepCount = 100, job.fixedStep = false; break;
        case 5: job.low = -25.0, job.high = 25.0, job.stepScale = 0.7, job.stepCount = 100, job.fixedStep = false; break;
        default: job.low = -1.0, job.high = 10.0, job.stepScale = 1.0, job.stepCount = 100, job.fixedStep = true; break;
    }
    const double bias = operatingPointBias (model);
    const int rc = spiceRunner->dcTransfer (model.dcSweepDeck.lines, job, d.outputNodePairs);
    const size_t n = job.sweep.size();
    if (n == 0 || job.outA.size() != n)
    {
        reportAnalysisFailure (built, "the DC transfer sweep gave no points; the previous curve stays. "
                                          + (rc != 0 ? spiceRunner->lastError() : juce::String()));
        return;
    }
    model.dcSweepHash = built;
    auto& table = model.transferA;
    table.clear();
    const double u = std::max (static_cast<double> (n) / 246.0, 1.0);
    if (mode == 5)
    {
        if (job.dcInput.size() != n || job.dcOutput.size() != n)
            return;
        double least = std::numeric_limits<double>::infinity(), greatest = -least;
        for (size_t i = 0; i < n; ++i)
            if (job.dcInput[i] != 0.0)
            {
                const double r = job.dcOutput[i] / job.dcInput[i];
                least = std::min (least, r);
                greatest = std::max (greatest, r);
            }
        const double span = greatest - least;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = std::min (static_cast<size_t> (static_cast<double> (k) * u), n - 1);
            if (job.dcInput[i] == 0.0)
                continue;
            const double r = job.dcOutput[i] / job.dcInput[i];
            // Without any spread of the ratio the switch never changes: it transmits fully everywhere.
            const double y = span > 0.0 ? juce::jlimit (0.0, 1.0, (r - least) / span) : 1.0;
            table.addPoint (job.dcInput[i], y, true);
        }
    }
    else
        for (double s = 0.0; s < static_cast<double> (n); s += u)
        {
            const size_t i = static_cast<size_t> (s);
            if (mode == 6)
            {
                const double cathode = i < job.cathode.size() ? job.cathode[i] : 0.0;
                const double input = i < job.dcInput.size() ? job.dcInput[i] : 0.0;
                table.addPoint (input - bias - cathode, job.outA[i], true);
            }
            else
                table.addPoint (job.sweep[i], job.outA[i], true);
        }
    int flags = mode == 5 ? (alutFlag::flatEnds | alutFlag::akima)
                          : (alutFlag::normaliseSlope | alutFlag::removeOffset | alutFlag::flatEnds | alutFlag::akima);
    if (d.hasAnalysisOption ("dcmonotonic"))
        flags |= alutFlag::monotonic;
    optionalScopedLock l (this->circuitLock);
    table.build (flags, 0.0f);
}

template <typename T>
int spicecircuit<T>::inputPinNamed (const char* name, bool prefix)
{
    for (int i = 0; i < jcCircuitCommon::numPins; ++i)
    {
        const auto n = this->getInputPinName (i);
        if (prefix ? n.startsWithIgnoreCase (name) : n.equalsIgnoreCase (name))
            return i;
    }
    return -1;
}

template <typename T>
void spicecircuit<T>::storeSupplyVoltages()
{
    auto supplyVoltage = [this] (int pin, double& v) {
        if (pin < 0)
            return false;
        const juce::var answer = this->getSourceMeta (pin, "V");
        if (! answer.isDouble())
            return false;
        v = static_cast<double> (answer);
        if (v < 0.1)
            v = 100.0;
        return true;
    };
    double v = 0.0;
    if (isKind (modelA.definition, circuitKind::powerStage))
    {
        if (supplyVoltage (inputPinNamed ("HT", false), v))
            this->storeParameter ("VHT", v, true);
        if (supplyVoltage (inputPinNamed ("HT2", false), v))
            this->storeParameter ("VHT2", v, true);
        return;
    }
    if (supplyVoltage (inputPinNamed ("V", true), v))
    {
        this->storeParameter ("VPP", v, true);
        this->storeParameter ("VHT", v, true);
        this->storeParameter ("VHT2", v, true);
    }
}

template <typename T>
int spicecircuit<T>::buildGainStageTransfer (model_type& model, T supplyScale, float inputScaleA, float inputScaleB)
{
    auto& d = model.definition;
    if (! buildDeck (model, deckDcSweep, model.dcSweepHash, supplyScale))
        return 1;
    const std::int64_t built = model.builtDeckHash;
    if (! model.builtDeckComplete)
    {
        reportAnalysisFailure (built, "the stage's transfer curve could not be analysed: names in the netlist could not be resolved.");
        return 1;
    }
    const double bias = operatingPointBias (model);
    dc_transfer_result job;
    job.center = bias;
    const bool biasedLinear = isKind (d, circuitKind::linearTubeBias);
    job.mode = biasedLinear ? 4 : 2;
    job.low = biasedLinear ? -300.0 : -250.0;
    job.maxPoints = 256;
    const int rc = spiceRunner->dcTransfer (model.dcSweepDeck.lines, job, d.outputNodePairs);
    const size_t n = job.sweep.size();
    if (n == 0 || job.outA.size() != n)
    {
        reportAnalysisFailure (built, "the stage's transfer sweep gave no points; the previous curves stay. "
                                          + (rc != 0 ? spiceRunner->lastError() : juce::String()));
        return 1;
    }
    model.dcSweepHash = built;
    int result = 1;
    {
        optionalScopedLock l (this->circuitLock);
        model.transferA.clear();
        model.transferB.clear();
        for (size_t j = 0; j < n; ++j)
        {
            const double x = job.sweep[j] - bias;
            model.transferA.addPoint (x, job.outA[j], true);
            if (job.outB.size() == n)
                model.transferB.addPoint (x, job.outB[j], true);
        }
        const int flags = alutFlag::normaliseSlope | alutFlag::removeOffset | alutFlag::flatEnds | alutFlag::akima;
        const int a = model.transferA.build (flags, inputScaleA);
        const int b = model.transferB.build (flags, inputScaleB);
        if (a == alutBuild::fallbackLine || b == alutBuild::fallbackLine)
            result = 0;
        // The sag pass builds modelB on these input axes; the refit of the sagged set resets the tables' own.
        if (&model == &modelA)
            nominalInputScale = { model.transferA.inputScale, model.transferB.inputScale };
    }
    if (result == 0)
    {
        if (isKind (d, circuitKind::powerStage))
            reportOnce ((this->module != nullptr ? this->module->getName() : juce::String())
                        + ": The poweramp stage has zero gain. The bias is possibly incorrect for these tubes.");
        else if (! biasedLinear)
            reportOnce ("A gain stage has zero gain: " + this->getTypeName());
    }
    model.dcResults = job.derivatives;

    for (const auto& c : d.components)
    {
        if (! c.name.startsWith ("<"))
            continue;
        const juce::String key = c.name.substring (1, c.name.length() - 1);
        const circuit_component* source = d.findComponent (c.name);
        const juce::String expression = source->text.substring (1, std::max (1, source->text.length() - 1));
        const double value = evaluateExpression (expression, d.components, &model.operatingPointResults, &model.dcResults);
        bool stored = false;
        for (auto& mv : d.metaValues)
            if (! stored && mv.name.equalsIgnoreCase (key))
                mv.value = value, stored = true;
        if (! stored)
            d.metaValues.push_back ({ key, value });
    }
    return result;
}

template <typename T>
void spicecircuit<T>::buildSaggedCurves (int supplyInput)
{
    const juce::var answer = supplyInput >= 0 ? this->getSourceMeta (supplyInput, "Vdrop") : juce::var();
    if (! answer.isDouble() || static_cast<double> (answer) >= 0.97)
    {
        sagCurvesReady = false;
        return;
    }
    const T vdrop = static_cast<T> (static_cast<double> (answer));
    runOperatingPoint (modelB, vdrop);
    buildGainStageTransfer (modelB, vdrop, static_cast<float> (nominalInputScale[0]), static_cast<float> (nominalInputScale[1]));
    optionalScopedLock l (this->circuitLock);
    auto refit = [] (alut<T, 256>& nominal, const alut<T, 256>& sagged) {
        std::vector<double> values;
        for (int j = 0; j < nominal.knotCount; ++j)
            values.push_back (static_cast<double> (sagged.value (static_cast<T> (nominal.knotsWide[j]))));
        nominal.fitAlternate (values);
    };
    if (modelA.definition.hasOutA)
        refit (modelA.transferA, modelB.transferA);
    if (modelA.definition.hasOutB)
        refit (modelA.transferB, modelB.transferB);
    sagCurvesReady = true;
}

template <typename T>
void spicecircuit<T>::buildTransferCurves()
{
    const auto& d = modelA.definition;
    {
        const juce::var peak = this->getParameterValue ("fVPeakToPeak");
        optionalScopedLock l (this->circuitLock);
        modelA.clipLevel = peak.isDouble() ? static_cast<T> (0.5 * static_cast<double> (peak)) : T (4.5);
    }
    switch (static_cast<circuitKind> (d.kind))
    {
        case circuitKind::tubeStage:
        case circuitKind::powerStage:
        case circuitKind::linearTubeBias:
        {
            storeSupplyVoltages();
            runOperatingPoint (modelA, T (1));
            buildGainStageTransfer (modelA, T (1), 0.0f, 0.0f);
            if (isKind (d, circuitKind::linearTubeBias))
                sagCurvesReady = false;
            else
                buildSaggedCurves (isKind (d, circuitKind::powerStage) ? inputPinNamed ("HT", false) : inputPinNamed ("V", true));
            break;
        }
        case circuitKind::softClip: buildDcTransfer (modelA, 1); break;
        case circuitKind::diode:
        case circuitKind::unusedDiodeLike: buildDcTransfer (modelA, 3); break;
        case circuitKind::diodeSwitch:
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 2, true);
            buildDcTransfer (modelA, 5);
            removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
            sagCurvesReady = false;
            break;
        case circuitKind::transistorStage:
            runOperatingPoint (modelA, T (1));
            buildDcTransfer (modelA, 6);
            break;
        default: break;
    }
}

//======================================================================================================================
// Parameter changes and supply voltages

template <typename T>
void spicecircuit<T>::readSweepParameters()
{
    if (allPassSweepState == nullptr)
        return;
    allPassSweepState->setSweepRange (static_cast<double> (this->getParameterValue ("fSweepFromHz")),
                                      static_cast<double> (this->getParameterValue ("fSweepToHz")));
}

template <typename T>
void spicecircuit<T>::applySpeakerText (const juce::String& text)
{
    const double k = static_cast<double> (this->getParameterValue ("fSpeakerInteraction"));
    juce::StringArray specs;
    if (text.isNotEmpty())
        specs.addTokens (text, ",", "");
    const double fs = this->sampleRate;
    optionalScopedLock l (this->circuitLock);
    for (int i = 0; i < 4; ++i)
    {
        auto& f = speakerFilters[(size_t) i];
        if (i < specs.size())
        {
            const juce::String& spec = specs[i];
            double db = 0.0, q = 0.5, hz = 1000.0;
            speakerNumber (spec, "db=", db);
            speakerNumber (spec, "q=", q);
            speakerNumber (spec, "f=", hz);
            juce::String type;
            const int at = spec.indexOfIgnoreCase ("t=");
            if (at >= 0)
                type = spec.substring (at + 2).upToFirstOccurrenceOf (" ", false, false);
            f.setup (fs, type, static_cast<T> (hz), static_cast<T> (db) * static_cast<T> (k), static_cast<T> (q), 0.0);
        }
        else
            f.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
        f.update();
    }
    const bool wasFour = fourSpeakerFilters;
    fourSpeakerFilters = specs.size() > 2;
    // The two- and four-filter kernels differ: a changed count needs the module to fetch the kernel again, or the
    // filters beyond the second would not run until its next update.
    if (wasFour != fourSpeakerFilters && this->module != nullptr)
        this->module->refreshCircuitStepFunctions (this);
}

template <typename T>
void spicecircuit<T>::broadcastOutputImpedance (const juce::String& key)
{
    for (int o = 0; o < jcCircuitCommon::numPins; ++o)
    {
        const auto listeners = this->outputs[(size_t) o].listeners;
        for (auto* pin : listeners)
            if (pin != nullptr && pin->owner != nullptr)
                pin->owner->parameterChanged ("<meta>", key);
    }
}

template <typename T>
int spicecircuit<T>::parameterChanged (const juce::String& name, const juce::var& valueIn)
{
    const juce::var value = valueIn;
    const auto& d = modelA.definition;
    const juce::String text = value.toString();

    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
    {
        optionalScopedLock l (this->circuitLock);
        auto& sweep = *allPassSweepState;
        if (name.equalsIgnoreCase ("iFeedbackToStage") || name.equalsIgnoreCase ("fFeedback"))
            sweep.setFeedback (static_cast<int> (this->getParameterValue ("iFeedbackToStage")),
                               static_cast<double> (this->getParameterValue ("fFeedback")));
        if (name.equalsIgnoreCase ("fSweepFromHz") || name.equalsIgnoreCase ("fSweepToHz"))
            readSweepParameters();
        if (name.equalsIgnoreCase ("fHz"))
            sweep.setRate (static_cast<double> (this->getParameterValue ("fHz")), this->sampleRate);
    }

    if (! usesSourceImpedance && name.containsIgnoreCase ("<meta>") && text.equalsIgnoreCase ("outz"))
        return 0;

    if (isKind (d, circuitKind::diodeSwitch))
    {
        if (name.equalsIgnoreCase ("SWITCH_BYPASSED"))
        {
            optionalScopedLock l (this->circuitLock);
            bypassed = static_cast<bool> (this->getParameterValue ("SWITCH_BYPASSED"));
        }
        else if (name.equalsIgnoreCase ("SWITCH_USE_PRE_DIODE_RESISTOR") || name.equalsIgnoreCase ("POSITION_RPOT_AMOUNT"))
        {
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 0, true);
            buildLinearModel (modelA, false, {});
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 1, true);
            buildLinearModel (modelB, false, {});
            removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
        }
    }

    if (isKind (d, circuitKind::powerStage))
    {
        if (name.equalsIgnoreCase ("SpeakerImpedanceGen2"))
        {
            lastSpeakerText = text;
            hasSpeakerText = true;
            applySpeakerText (text);
            return 0;
        }
        if (name.equalsIgnoreCase ("fSpeakerInteraction"))
        {
            // A new interaction factor re-applies the last speaker specification; the number is no specification.
            if (hasSpeakerText)
                applySpeakerText (lastSpeakerText);
            return 0;
        }
    }

    if (name.equalsIgnoreCase ("fFeedbackGain"))
    {
        optionalScopedLock l (this->circuitLock);
        feedbackGain = static_cast<T> (static_cast<double> (value));
        return 0;
    }

    if (name.containsIgnoreCase ("POSITION") || name.containsIgnoreCase ("SWITCH") || name.containsIgnoreCase ("<meta>"))
    {
        if (isKind (d, circuitKind::diodeSwitch))
        {
            outputImpedanceCache.fill (-1.0);
            return 0;
        }
        const juce::String* selection = d.liveUpdateSelection (name);
        buildLinearModel (modelA, ! name.containsIgnoreCase ("SWITCH"), selection != nullptr ? *selection : juce::String());
        const bool announce = isKind (d, circuitKind::linear) ? ! name.containsIgnoreCase ("<meta>")
                                                              : (d.broadcastsOutputImpedance && ! text.equalsIgnoreCase ("outz"));
        if (announce)
        {
            outputImpedanceCache.fill (-1.0);
            broadcastOutputImpedance ("outz");
        }
    }
    return 0;
}

template <typename T>
void spicecircuit<T>::readSupplyVoltages()
{
    switch (static_cast<circuitKind> (modelA.definition.kind))
    {
        case circuitKind::linear:
        case circuitKind::softClip:
        case circuitKind::diode:
        case circuitKind::opAmp:
        case circuitKind::unusedDiodeLike:
        case circuitKind::diodeSwitch:
        case circuitKind::allPassSweep:
        case circuitKind::transistorStage: return;
        default: break;
    }
    storeSupplyVoltages();
    runOperatingPoint (modelA, T (1));
}

//======================================================================================================================
// Meta queries

template <typename T>
juce::var spicecircuit<T>::getOutputMeta (int output, const juce::String& key)
{
    if (! key.equalsIgnoreCase ("outz") || output < 0 || output >= spicemodel<T>::outputCount)
        return {};
    if (isKind (modelA.definition, circuitKind::powerStage))
        return 8.0;
    const auto index = static_cast<size_t> (output);
    if (outputImpedanceCache[index] >= 0.0)
        return outputImpedanceCache[index];
    const bool changed = buildDeck (modelA, deckOutputImpedance | deckAc | (output != 0 ? deckInputB : 0),
                                    modelA.outputImpedanceHash[index], T (1));
    double value = modelA.outputImpedance[index];
    if (changed)
    {
        // A run that fails, or gives no usable impedance, leaves the output unmeasured: the circuits reading it fall
        // back to their own default instead of taking 0 ohm.
        if (! modelA.builtDeckComplete)
            return {};
        const std::int64_t built = modelA.builtDeckHash;
        impedance_result result;
        result.value = 0.0;
        result.frequency = 1000.0;
        const int rc = spiceRunner->acImpedance (modelA.outputImpedanceDeck.lines, result, modelA.definition.outputNodePairs);
        if (rc != 0 || ! std::isfinite (result.value) || result.value <= 0.0)
        {
            reportAnalysisFailure (built, "the output impedance could not be measured. " + spiceRunner->lastError());
            return {};
        }
        modelA.outputImpedanceHash[index] = built;
        modelA.outputImpedance[index] = value = result.value;
    }
    else if (modelA.outputImpedanceHash[index] == 0)
        return {};
    outputImpedanceCache[index] = value;
    return value;
}

template <typename T>
juce::var spicecircuit<T>::getInputMeta (int input, const juce::String& key)
{
    juce::String measure;
    if (key.equalsIgnoreCase ("InZ"))
        measure = "<" + this->getInputPinName (input) + "InZ>";
    else if (key.equalsIgnoreCase ("InZmin"))
        measure = "<" + this->getInputPinName (input) + "InZmin>";
    else
        return {};
    bool found = false;
    const double value = evaluateMeasure (measure, found);
    return found ? value : 1.0;
}

template <typename T>
juce::var spicecircuit<T>::getParameter (const juce::String& path)
{
    if (path.equalsIgnoreCase ("textStats"))
    {
        juce::StringArray lines;
        bool found = false;
        double v = evaluateMeasure ("<idleCurrent>", found);
        if (found)
            lines.add ("Idle current: " + juce::String (v * 1000.0, 1) + "mA per tube through the plate.");
        v = evaluateMeasure ("<idleHT>", found);
        if (found)
            lines.add ("HT voltage: " + juce::String (v, 1) + "V");
        v = evaluateMeasure ("<idleBias>", found);
        if (found)
            lines.add ("Grid - Cathode (effective bias): " + juce::String (v, 1) + "V");
        return lines.joinIntoString ("\n");
    }
    return jcCircuit<T>::getParameter (path);
}

//======================================================================================================================
// Preparation and kernels

template <typename T>
void spicecircuit<T>::prepare()
{
    const double fs = this->sampleRate;
    for (auto* model : { &modelA, &modelB })
    {
        if (! (model->preparedSampleRate == fs))
        {
            // Designs the rebuild of this pass already made at this rate stay recorded.
            const auto a = model->poleZeroHashA, b = model->poleZeroHashB;
            model->forgetRuns();
            if (model->designedSampleRate == fs)
                model->poleZeroHashA = a, model->poleZeroHashB = b;
            model->preparedSampleRate = fs;
        }
        for (int p = 0; p < pathFilterInA_DcIn; ++p)
            clearPathHistory (model->pathFilters[(size_t) p]);
    }
    const auto& d = modelA.definition;
    if (isKind (d, circuitKind::diodeSwitch))
        bypassed = static_cast<bool> (this->getParameterValue ("SWITCH_BYPASSED"));
    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
        allPassSweepState->setStageCount (static_cast<int> (this->getParameterValue ("iAllPassStages")));
}

template <typename T>
processFunction spicecircuit<T>::getProcessFunction (bool mono)
{
    return netlistProcessFunction (*this, mono);
}

template class spicecircuit<float>;
template class spicecircuit<double>;
} // namespace tubeforge
