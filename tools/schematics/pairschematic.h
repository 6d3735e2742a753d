#pragma once
// A long-tailed pair drawn the way an engineer draws it: the two triodes side by side at one height (the second one
// mirrored, its grid to the right), their plate loads standing above the plates, and the common tail hanging below
// the joined cathodes in one column down to ground. The parts around the pair (the input's coupling network, the grid
// leaks, the feedback network) take the free places nearest the nodes they join, and every net is drawn as wires at
// right angles found around the parts. The drawing is kept only when it passes the legibility check and fits the
// tweak page; otherwise the text is empty and the caller draws the class in rows.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Whether the class holds a long-tailed pair: two triodes sharing their cathode node.
bool hasLongTailedPair (const circuit_definition& definition);
// faults, when given, collects why each way of drawing the pair was refused.
juce::String writePairSchematic (const circuit_definition& definition, juce::StringArray* faults = nullptr);
} // namespace tubeforge
