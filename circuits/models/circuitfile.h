#pragma once
// The data file of one netlist circuit class ("circuits/models/<family>/<name>.circuit"): what its definition holds
// (netlists, components, switches, pins, flags, kind, node pairs, live-update pairs, analysis options), its info
// texts and, where a kind needs code of its own, the name of its creator. The file form is described in
// circuits/models/README.md.

#include "circuits/spice/tables/circuitdefinition.h"

#include <vector>

namespace tubeforge
{
class II_circuit;

struct circuit_file
{
    juce::String path;
    juce::String name;  // the registered name; also the file's name without ".circuit"
    // Info texts, as a describe function gives them.
    juce::String keywords;
    juce::String categories;  // one category a line
    juce::String description;
    juce::String version;
    juce::String creator;  // a kind-specific creator hook; empty: the generic netlist stage
    int creatorLine = 0;
    // The definition as the define step leaves it: netlist texts (lines not yet split), lists, flags, kind, pins.
    circuit_definition definition;
    std::vector<int> switchStarts;  // per switch of the definition, the start position it stores
};

// Reads a class file; false with `error` set ("path:line: message") when it is malformed.
bool parseCircuitFile (const juce::String& path, const char* data, std::size_t size, circuit_file& file,
                       juce::String& error);

// The define step of a class file: fills the definition and stores each switch's start position on the circuit
// (as an integer, without forcing, so a stored position stays).
void applyCircuitFile (const circuit_file& file, circuit_definition& definition, II_circuit& circuit);

// The reduced (operating-point) text of an AC text: the AC text without its capacitor lines (first character "C").
juce::String reducedNetlistOf (const juce::String& acText);

// The DC sweep text of an AC text: the AC text without the lines that begin "VA " or "VB ", then
// "VDCINPUT dcinput 0 0" and ".dc VDCINPUT 0 1 0.1".
juce::String dcSweepNetlistOf (const juce::String& acText);
} // namespace tubeforge
