#pragma once
// Passive networks with pots (tone stacks, volume networks) drawn as a ladder, the way they are drawn on paper: the
// chain of pots to ground stands upright in one column (treble above bass above middle, ground at the bottom), the
// parts feeding it from the input lie across as rungs from a column at its left, the input's series parts run
// upright down that column, wipers lead sideways to what they drive, and parts to ground hang below their node. Every
// net is drawn as wires at right angles. The drawing is kept only when it passes the legibility check. One wider than
// the tweak page, or a network no way of growing the ladder draws cleanly, is folded to the page's width
// (placedschematic.h); when that fails too, a clean ladder is kept as it is, else the text is empty and the caller
// draws the class in rows.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// faults, when given, collects why each way of drawing the ladder was refused. A network whose switch picks one of two
// channels is drawn as its channels behind their switch (switchedschematic.h; switchStarts as there).
juce::String writeLadderSchematic (const circuit_definition& definition, juce::StringArray* faults = nullptr,
                                   const std::vector<int>& switchStarts = {});
} // namespace tubeforge
