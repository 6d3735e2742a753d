// spicecircuit<T>: building simulator decks from the netlists and braces, its switches and supplies.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/paircathode.h"
#include "circuits/spice/netlist/pushpullload.h"
#include "circuits/spice/netlist/smallsignaldeck.h"
#include "circuits/spice/netlist/switchremoval.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
bool isKind (const circuit_definition& d, circuitKind k) { return d.isKind (k); }

// A resistor that stands for an input's source impedance ("R5 N001 InA {META_OUTZ_RInA}") as the source's shelf, where
// it gives one: the resistor keeps its name and the high band's impedance, in series with it each shelf (a resistor
// with a capacitor across it) adds what the band below its corner adds, and a capacitor across the whole takes what
// the plate's capacitance takes. False (nothing added) for every other line and a source without one.
bool expandSourceShelf (juce::StringArray& out, const juce::String& line, II_circuit& circuit, const circuit_definition& d)
{
    if (! line.startsWithIgnoreCase ("r"))
        return false;
    auto tokens = juce::StringArray::fromTokens (line, " \t", "");
    tokens.removeEmptyStrings();
    if (tokens.size() != 4 || ! tokens[3].startsWithIgnoreCase ("{META_OUTZ_R") || ! tokens[3].endsWithChar ('}'))
        return false;
    const auto pin = tokens[3].substring (12, tokens[3].length() - 1);
    const auto shelf = sourceShelfOf (circuit, d.components, pin);
    if (! shelf.isValid())
        return false;
    const auto name = tokens[0];
    juce::String from = tokens[1];
    auto to = [&name] (int k) { return "shelf" + juce::String (k) + "_" + name; };
    // A source coupled out ends in its capacitor.
    const bool coupled = shelf.coupling > 0.0;
    const juce::String chainEnd = coupled ? "couple_" + name : tokens[2];
    const bool anySection = shelf.sections[0].shunt > 0.0;
    out.add (name + " " + from + " " + (anySection ? to (0) : chainEnd) + " " + formatDeckNumber (shelf.series));
    from = to (0);
    for (int k = 0; k < source_shelf::maxSections; ++k)
    {
        const auto& section = shelf.sections[(size_t) k];
        if (! (section.shunt > 0.0))
            continue;
        const bool last = k + 1 == source_shelf::maxSections || ! (shelf.sections[(size_t) k + 1].shunt > 0.0);
        const juce::String end = last ? chainEnd : to (k + 1);
        out.add (name + "_SHELF" + juce::String (k) + " " + end + " " + from + " " + formatDeckNumber (section.shunt));
        out.add ("C_SHELF" + juce::String (k) + "_" + name + " " + end + " " + from + " " + formatDeckNumber (section.capacitance));
        from = end;
    }
    if (coupled)
        out.add ("C_COUPLE_" + name + " " + chainEnd + " " + tokens[2] + " " + formatDeckNumber (shelf.coupling));
    if (shelf.across > 1e-14)
        out.add ("C_ACROSS_" + name + " " + tokens[1] + " " + tokens[2] + " " + formatDeckNumber (shelf.across));
    return true;
}
} // namespace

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
        if (model.plateSupplyVolts > 0.0 && expression.trim() == "VHT")
            value = model.plateSupplyVolts;
        const juce::String text = formatDeckNumber (value);
        line = line.substring (0, open) + text + line.substring (close + 1);
        from = open + text.length();
        any = true;
    }
    return any;
}

namespace
{
// Supplies beyond this many volts (either sign) belong to no amplifier: a damaged or hostile value, which would
// send the simulator searching for minutes, is refused before any deck is built.
constexpr double maximumSupplyVolts = 10000.0;

// The complaint about the first supply parameter that is not a finite voltage within the range, or an empty text.
juce::String supplyProblem (II_circuit& circuit)
{
    for (const char* name : { "VPP", "VHT", "VHT2" })
    {
        const juce::var value = circuit.getParameterValue (name);
        if (value.isVoid())
            continue;
        const double volts = static_cast<double> (value);
        if (! std::isfinite (volts) || std::abs (volts) > maximumSupplyVolts)
            return "the supply voltage " + juce::String (name) + " = " + value.toString()
                 + " V is outside the range a stage can be analysed at (at most "
                 + juce::String (maximumSupplyVolts, 0) + " V); the previous curves and filters stay.";
    }
    return {};
}
} // namespace

template <typename T>
bool spicecircuit<T>::buildDeck (model_type& model, int mode, std::int64_t previousHash, T supplyScale)
{
    auto& d = model.definition;
    if (const auto problem = supplyProblem (*this); problem.isNotEmpty())
    {
        reportOnce ("In circuit " + this->getTypeName() + ", " + problem);
        model.builtDeckComplete = false;
        return false;
    }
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
    {
        // A position beyond the switch's four is taken as the nearest one it has, and said once.
        const int wanted = static_cast<int> (this->getParameterValue (sw.name));
        sw.position = juce::jlimit (0, circuit_switch::positions - 1, wanted);
        if (sw.position != wanted)
            reportOnce ("In circuit " + this->getTypeName() + ", the switch " + sw.name + " has no position "
                        + juce::String (wanted) + "; position " + juce::String (sw.position) + " is used.");
    }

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
    // The decks the path filters are designed from take each source's impedance over the band, unless the class
    // takes it at 1 kHz only (option "sourceat1khz", README of circuits/models) and the instance keeps that (its
    // META_SOURCEAT1KHZ, when the class carries one, not 0).
    const juce::var at1kHzHere = this->getParameterVar ("META_SOURCEAT1KHZ");
    const bool at1kHz = d.analysisOptions.contains ("sourceat1khz", true)
                     && (at1kHzHere.isVoid() || static_cast<double> (at1kHzHere) != 0.0);
    const bool shelfSources = (mode & deckPoleZero) != 0 && (mode & deckAc) != 0 && (mode & deckOutputImpedance) == 0 && ! at1kHz;
    // A splitter's copy of the grid networks its outputs drive (option "outputload") is out of every deck where the
    // instance leaves it out.
    const bool withoutOutputLoad = d.hasAnalysisOption ("outputload") && ! carriesOutputLoad();
    for (const auto& line : source->lines)
    {
        if (line.isEmpty() || line.startsWith (";"))
            continue;
        const juce::String first = firstTokenOf (line);
        if (removedBySwitch (d, first))
            continue;
        if (withoutOutputLoad && first.length() >= 7 && (first.startsWithIgnoreCase ("R") || first.startsWithIgnoreCase ("C"))
            && first.substring (1).startsWithIgnoreCase ("SHARED"))
            continue;
        if (line.startsWithIgnoreCase ("x"))
        {
            // A triode or a tetrode measured at the operating point enters the small-signal decks as its tangent
            // there.
            auto tangent = variant == "pz" ? linearisedTriodeLines (model, line) : juce::StringArray();
            if (tangent.isEmpty() && variant == "pz")
                tangent = linearisedTetrodeLines (model, line);
            if (tangent.isEmpty())
                expandSubcircuit (out, line, variant, (mode & deckAc) != 0, complete);
            else
                out.addArray (tangent);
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
        if (shelfSources && expandSourceShelf (out, l, *this, d))
            continue;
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
                const bool both = (mode & deckBothInputs) != 0 && (tokens[0].equalsIgnoreCase ("VA") || tokens[0].equalsIgnoreCase ("VB"));
                const bool keep = both || (tokens[0].equalsIgnoreCase ("VA") && ! useB) || (tokens[0].equalsIgnoreCase ("VB") && useB);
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

    // The undriven input is tied to ground. An output-impedance deck of a second output asks with deckInputB too (it
    // picks the pin below): there the undriven input is the one whose source was dropped, so a stage with one input
    // keeps its source VA and its InA.
    const bool inputBDriven = (mode & deckOutputImpedance) ? useB : (mode & deckInputB) != 0;
    const juce::String undriven = inputBDriven ? " InA " : " InB ";
    if ((mode & deckBothInputs) == 0)
        for (int i = 0; i < out.size(); ++i)
            out.set (i, replaceIgnoringCase (out[i], undriven, " 0 ", true));

    if ((mode & deckAc) && variant == "pz")
    {
        applyTriodeSlopes (out, model.triodeSlopes);
        shortFloatingSources (out, d);
    }
    if (mode & deckAc)
    {
        for (const auto& mv : d.metaValues)
        {
            const int dot = mv.name.indexOfChar ('.');
            const juce::String key = dot < 0 ? mv.name : mv.name.substring (0, dot);
            const juce::String scope = dot < 0 ? juce::String() : mv.name.substring (dot) + " ";
            const juce::String value = formatDeckNumber (mv.value);
            for (int i = 0; i < out.size(); ++i)
                if (scope.isEmpty() || containsIgnoringCase (out[i], scope))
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
        if (mode & deckOutputPair)
            out.add ("Rout_OUTZ " + findPairedNode (d.outputNodePairs, "OutB") + " " + findPairedNode (d.outputNodePairs, "OutA")
                     + " 100meg");
        else
            out.add ("Rout_OUTZ 0 " + findPairedNode (d.outputNodePairs, pin) + " 100meg");
    }

    if (isKind (d, circuitKind::powerStage) && isPairOnOneInput (d))
    {
        if (mode & deckDcSweep)
        {
            const double centre = operatingPointBias (model);
            loadPairOnItsPrimary (out, &centre, evaluateExpression ("META_OUTZ_RInA", d.components, nullptr, nullptr));
            if (pairCathodeMoves (d, [this, &d] (const juce::String& t) { return evaluateExpression (t, d.components, nullptr, nullptr); }))
                readFirstPlateOnOutB (out);
        }
        else if ((mode & deckAc) || (mode & deckOutputImpedance) || (mode & deckPoleZero))
        {
            const auto* idle = findNamedValue (&model.operatingPointResults, "IRTRANNYHALF");
            loadPairInClassA (out, idle != nullptr ? idle->value : 0.0);
            // Driven from a splitter whose two outputs swing in opposite phase, the pair's currents cancel in their
            // shared cathode, which stands still: the paths are designed with it held, where both tubes on one
            // input would move it (a corner near 40 Hz that the amplifier never plays). The splitter says so, or
            // the stage itself (its component META_HOLDSPAIRCATHODE at 1, a parameter of each instance).
            const int drive = this->getInputPinIndex ("InA");
            const bool opposite = drive >= 0 && static_cast<bool> (this->getSourceMeta (drive, "holdspaircathode"));
            const bool told = std::any_of (d.components.begin(), d.components.end(),
                                           [] (const circuit_component& c) { return c.name.equalsIgnoreCase ("META_HOLDSPAIRCATHODE"); })
                           && evaluateExpression ("META_HOLDSPAIRCATHODE", d.components, nullptr, nullptr) > 0.5;
            if ((mode & deckPoleZero) && (opposite || told)
                && std::any_of (out.begin(), out.end(), [] (const juce::String& l) { return splitAtBlanks (l).contains ("cathode", true); }))
                out.add ("VPAIRCATHODE cathode 0 0");
        }
        else if (mode & deckOperatingPoint)
            loadPairOnItsPrimary (out, nullptr);
    }

    // Power stages too: a bypassed common cathode carries no signal, so the transconductance measures and the curve
    // are taken with it held, not degenerated by the bare resistor.
    if ((mode & deckDcSweep) && (isKind (d, circuitKind::tubeStage) || isKind (d, circuitKind::powerStage)))
        addSweepHoldLines (model, out);
    if ((mode & deckDcSweep) && isKind (d, circuitKind::transistorStage) && d.hasOutC)
        out.addArray (outputCouplingHoldLines (model));
    if ((mode & deckDcSweep) && isKind (d, circuitKind::transistorStage))
        out.addArray (bypassHoldLines (model, out));

    // A brace left outside the lines the simulator evaluates itself means a name nobody filled in. Behavioural
    // current sources ("G... VALUE={...}", as in the pentode models) are such lines too.
    for (const auto& l : out)
        if (l.containsChar ('{') && ! l.startsWithIgnoreCase ("e") && ! l.startsWithIgnoreCase (".func")
            && ! (l.startsWithIgnoreCase ("g") && l.containsIgnoreCase ("value={")))
            complete = false;

    deck->lines = out;
    deck->text = out.joinIntoString ("\n");
    model.builtDeckHash = deckHash (deck->text);
    model.builtDeckComplete = complete && unresolved.isEmpty();
    return model.builtDeckHash != previousHash;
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

template void spicecircuit<float>::setupSlewFromParameters();
template bool spicecircuit<float>::substituteBraces (juce::String&, const spicemodel<float>&, float, juce::StringArray&);
template bool spicecircuit<float>::buildDeck (spicemodel<float>&, int, std::int64_t, float);
template bool spicecircuit<float>::changesNetlist (const juce::String&);
template void spicecircuit<double>::setupSlewFromParameters();
template bool spicecircuit<double>::substituteBraces (juce::String&, const spicemodel<double>&, double, juce::StringArray&);
template bool spicecircuit<double>::buildDeck (spicemodel<double>&, int, std::int64_t, double);
template bool spicecircuit<double>::changesNetlist (const juce::String&);
} // namespace tubeforge
