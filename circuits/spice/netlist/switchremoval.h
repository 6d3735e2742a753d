#pragma once
// Which netlist lines a switch position removes: the deck builder leaves them out of the deck and the schematic
// writer draws a switched circuit's ways from them.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Whether an entry of a switch's position list removes the netlist line of this name (its first token): a line by
// its name, a subcircuit's lines ("X1", "U1") by the name they end in.
bool switchEntryRemoves (const juce::String& entry, const juce::String& lineName);

// Whether the switch at this position (0 to 3) removes the line of this name.
bool switchRemovesLine (const circuit_switch& sw, int position, const juce::String& lineName);

// Whether a switch of the definition, at its present position, removes the line with this first token.
bool removedBySwitch (const circuit_definition& d, const juce::String& firstToken);
} // namespace tubeforge
