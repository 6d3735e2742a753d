#pragma once
// Block schematics of the digital circuits, drawn from a fresh instance of a circuit type: a box holding the symbol
// of the circuit's kind (a gain triangle, a filter's response, an impulse response for a convolution, a transfer
// curve for dynamics, a wave for modulation, routing lines, a jack for the module's input and output), the
// circuit's input pins on the left and output pins on the right, and below the box one clickable part per editable
// parameter: a filter part per filter section (its "-cType" group), a value box per integer, number, text or memory
// block, and the program part of a circuit compiled from source code. The type name stands above the box.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tubeforge
{
class II_circuit;

// One clickable part of a block schematic: the part's instance name (a parameter name, or the prefix of a filter
// section's parameters) and its symbol ("exposed_float", "tweak_genfilter_2nd", ...).
struct blockPart
{
    juce::String name, symbol;
};

// The parts a block schematic of the circuit holds for its parameters, in the order of its parameter tree.
std::vector<blockPart> blockParametersOf (II_circuit& circuit);

// The schematic text of a digital circuit.
juce::String writeBlockSchematic (II_circuit& circuit);

// The kind of symbol drawn in the box for a type name: "gain", "filter", "convolution", "dynamics", "modulation",
// "routing", "connector", "analysis", "program" or "block".
juce::String blockKindOf (const juce::String& typeName);
} // namespace tubeforge
