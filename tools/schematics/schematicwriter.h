#pragma once
// Readable schematics of netlist circuit classes, made from a class's AC netlist: every element that stands for a
// component of the class as its symbol, signal left to right (columns by distance from the input pins), the
// elements on a supply above, those on ground below, the rest on the signal row between, and components that no
// element names (plain values, texts) in a row of value boxes at the bottom. Every element gets a slot as wide as
// its symbol, leads and names; pots stand mirrored with the wiper towards the signal. A net of two to six pin ends is
// drawn as wires: ends side by side on a line join straight, the others run to a track of their own in the channel
// above or below the signal row; supplies are labels, ground its symbol, and other nets labels at the end of a lead.
// A circuit wider than a screen folds into bands one below the other, joined by risers at the right. The circuit's
// input and output pins are marked as such. Also the vector symbols and icons the schematics are drawn with.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace tubeforge
{
// The schematic text of a class. A passive network with pots (a tone stack, a volume network) is drawn as a ladder
// when its drawing reads cleanly that way (ladderschematic.h), every other class in rows by distance from the input.
// switchStarts: per switch of the class, the position it starts at (none given: the first).
juce::String writeSchematic (const circuit_definition& definition, const std::vector<int>& switchStarts = {});
// The drawing in rows only.
juce::String writeRowSchematic (const circuit_definition& definition);

// One drawn element of a class: a component (or a source impedance) as its symbol, with its nodes in the symbol's
// pin order (a pot: top, bottom, wiper).
struct schematicElement
{
    juce::String name, component, symbol;
    juce::StringArray nodes;
    int column = 0, row = 1;
};

// The elements of the class's AC netlist that stand for components, each component once.
std::vector<schematicElement> schematicElementsOf (const circuit_definition& definition);
// Whether a net is one of the class's input pins carrying signal, or one of its output pins.
bool isSchematicSignalInput (const circuit_definition& definition, const juce::String& node);

// The component names a schematic of the class must name: every component but measures ("<...>"), meta values
// ("META_..."), switch and pot positions ("POSITION_...", "..._POS_...").
juce::StringArray schematicComponentNames (const circuit_definition& definition);

// The drawn size of a symbol the writer places and its pins (in the node order of an instance line), false for a
// name it does not know.
bool schematicSymbolShape (const juce::String& name, int& w, int& h, std::vector<juce::Point<int>>& pins);

// Whether a node of the class is a supply rail: drawn as a label of its own, not joined by wires.
bool isSchematicRail (const circuit_definition& definition, const juce::String& node);

// Writes the input and output pins of the class that a drawing does not reach (not in `marked`; an input that is a
// supply rail is drawn as a label of its own) in a row at height `y` from `x` on, 128 px apart, and adds them to
// `marked`; returns how many it wrote.
int writeUnreachedPins (juce::StringArray& out, const circuit_definition& definition, juce::StringArray& marked, int x,
                        int y);

// The vector symbols by name ("res" -> the text of "res.svg") and the icons by file name ("npn.png").
std::map<juce::String, juce::String> schematicSymbols();
std::map<juce::String, juce::Image> schematicIcons();
} // namespace tubeforge
