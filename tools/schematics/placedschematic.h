#pragma once
// Drawings made of a core placed as an engineer draws it, the other parts in the free places nearest the nodes they
// join, and every net as wires at right angles found around the parts. Kept only when they pass the legibility check
// and fit the tweak page; otherwise the text is empty.
//
// A long-tailed pair drawn the way an engineer draws it: the two triodes side by side at one height (the second one
// mirrored, its grid to the right), their plate loads standing above the plates, and the common tail hanging below
// the joined cathodes in one column down to ground. The parts around the pair (the input's coupling network, the grid
// leaks, the feedback network) take the free places nearest the nodes they join, and every net is drawn as wires at
// right angles found around the parts. The drawing is kept only when it passes the legibility check and fits the
// tweak page; otherwise the text is empty and the caller draws the class in rows.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// Whether the class holds a long-tailed pair: two triodes sharing their cathode node.
bool hasLongTailedPair (const circuit_definition& definition);
// faults, when given, collects why each way of drawing the pair was refused.
juce::String writePairSchematic (const circuit_definition& definition, juce::StringArray* faults = nullptr);

// A passive network with pots folded to the tweak page's width: the chain of pots to ground upright in one column (top
// to bottom as they stand in the network, ground at the bottom), each wiper facing the side its parts lie on, a bank
// of parallel parts side by side or stacked. A tone network around one triode (between its plate and grid) is folded
// around the triode's stage: the triode upright, its plate load above the plate, its cathode resistor below.
juce::String writePotChainSchematic (const circuit_definition& definition, juce::StringArray* faults = nullptr);
// How many of a drawing's wires cross one another (a run across cutting a run down between its ends).
int crossingWires (const juce::String& text);
// Every clean drawing of that kind that fits the page, one for each way of placing and routing that gives one.
std::vector<juce::String> potChainSchematics (const circuit_definition& definition);
} // namespace tubeforge
