#pragma once
// A passive network whose switch picks one of two channels (each channel's parts left out at the other position)
// drawn as an engineer draws it: the network both channels share runs from the input along the top to the channel
// switch at its right (the lever towards the channel it starts at, its name above, each contact carrying its
// channel's name), and below it each channel's stack in a band of its own, its input carrying its channel's name and
// its pots upright in one column; the channels' outputs join at the right on the module's output. Kept only when it
// passes the legibility check and fits the tweak page; otherwise the text is empty.

#include "circuits/spice/tables/circuitdefinition.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// switchStarts: per switch of the definition, the position it starts at (none given: the first).
juce::String writeSwitchedChannelsSchematic (const circuit_definition& definition, const std::vector<int>& switchStarts = {},
                                             juce::StringArray* faults = nullptr);
} // namespace tubeforge
