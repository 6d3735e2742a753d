#pragma once
// circuit_definition: the record by which a netlist circuit describes itself once, when it is created: its three
// netlist texts, the components it exposes as parameters (values, pots with their taper, meta entries, device
// models), its switches, pin names, which inputs and outputs exist, its kind, node aliases and option words.
// Plain data: the netlist engine turns it into decks, filters, tables and kernels. Its evaluated meta entries are
// the `named_value` records the simulator's analyses fill (only the record type is used here, nothing of the
// simulator's code).

#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tubeforge
{
// Splits a netlist text into lines at a line feed, a carriage return, or a carriage return followed by a line feed
// (one break). Lines stay as they are; a text ending with a break gives an empty last line; an empty text gives none.
juce::StringArray splitNetlistLines (const juce::String& text);

struct netlist_text
{
    juce::StringArray lines;  // empty until splitLines
    juce::String text;

    // Replaces `lines` by the lines of `text`.
    void splitLines() { lines = splitNetlistLines (text); }

    bool operator== (const netlist_text& o) const { return lines == o.lines && text == o.text; }
};

// One component entry: a plain value ("R1", "RPOT_GAIN" with its taper, "POSITION_RPOT_GAIN"), a meta entry
// ("<gm.v1a>" with an expression in `text`) or a device model ("V1a" with the model name in `text`).
struct circuit_component
{
    juce::String name;
    double value = 0.0;
    juce::String text;
    double taper = 0.0;

    bool operator== (const circuit_component& o) const
    {
        return name == o.name && value == o.value && text == o.text && taper == o.taper;
    }
};

// A switch parameter and, per position 0 to 3, the netlist lines the deck leaves out at that position.
struct circuit_switch
{
    static constexpr int positions = 4;

    juce::String name;
    juce::StringArray removedAt[positions];
    std::int32_t position = -1;  // -1 until the deck builder first reads the switch

    circuit_switch() = default;
    circuit_switch (const juce::String& switchName, const juce::String& at0, const juce::String& at1,
                    const juce::String& at2, const juce::String& at3);

    // Splits a position text at spaces, tabs, carriage returns and line feeds. Every break ends a token (two breaks
    // in a row give an empty token); a double-quoted stretch stays together, quotes included; an empty text gives
    // an empty list.
    static juce::StringArray splitPositionList (const juce::String& text);

    // The removal list of a position; none for positions outside 0 to 3.
    const juce::StringArray* removedAtPosition (int pos) const
    {
        return pos >= 0 && pos < positions ? &removedAt[pos] : nullptr;
    }

    bool operator== (const circuit_switch& o) const;
};

using stringPair = std::pair<juce::String, juce::String>;
inline stringPair makeStringPair (const juce::String& first, const juce::String& second) { return { first, second }; }
inline void appendStringPair (std::vector<stringPair>& list, const stringPair& pair) { list.push_back (pair); }

// The kinds of netlist circuit.
enum class circuitKind : std::int32_t
{
    none = 0,
    linear = 1,
    tubeStage = 2,
    softClip = 3,
    diode = 4,
    opAmp = 5,
    unusedDiodeLike = 6,
    linearTubeBias = 7,
    powerStage = 8,
    supply = 9,
    diodeSwitch = 10,
    allPassSweep = 11,
    transistorStage = 12
};

struct circuit_definition
{
    netlist_text acNetlist;       // the full circuit with its AC source: pole-zero, all-pass sweep, impedance decks
    netlist_text dcNetlist;       // with the swept source "VDCINPUT dcinput 0 0" and a ".dc" line
    netlist_text reducedNetlist;  // the AC netlist without capacitors: operating-point decks
    std::vector<stringPair> liveUpdatePaths;  // (parameter, path selector)
    std::vector<circuit_switch> switches;
    std::vector<circuit_component> components;
    std::vector<named_value> metaValues;  // evaluated meta entries, filled by the engine

    bool hasInA = false;
    bool hasInB = false;
    bool hasOutA = false;
    bool hasOutB = false;
    bool hasOutC = false;
    bool hasOutD = false;
    bool hasOutE = false;
    bool hasTransferCurves = false;  // set by the definitions of stages with transfer tables; the engine goes by kind
    bool hasDirectInA = false;
    bool hasDirectInB = false;
    bool jitterFromFirstAttempt = false;
    bool broadcastsOutputImpedance = false;

    juce::StringArray inputPins;   // at most eight, in pin order
    juce::StringArray outputPins;  // at most eight, in pin order
    std::vector<stringPair> outputNodePairs;
    std::int32_t kind = 0;
    juce::StringArray analysisOptions;

    void addComponent (const circuit_component& component) { components.push_back (component); }
    void addSwitch (const circuit_switch& sw) { switches.push_back (sw); }

    // Splits the three netlist texts into their line lists: AC, DC, reduced.
    void splitNetlists();

    bool isKind (circuitKind k) const { return kind == static_cast<std::int32_t> (k); }

    // The first component of that name (ignoring case), or none.
    const circuit_component* findComponent (const juce::String& name) const;
    // Whether an option word is listed as a whole entry, ignoring case.
    bool hasAnalysisOption (const juce::String& word) const;
    // The path selector of the first live-update pair for the parameter (ignoring case), or none: every path.
    const juce::String* liveUpdateSelection (const juce::String& parameter) const;
    // The alias of a node through the first pair that names it, in either direction, or an empty text.
    juce::String pairedNode (const juce::String& node) const;

    bool operator== (const circuit_definition& o) const;
    bool operator!= (const circuit_definition& o) const { return ! (*this == o); }
};
} // namespace tubeforge
