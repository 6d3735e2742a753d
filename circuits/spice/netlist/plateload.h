#pragma once
// The network a stage's plate drives, as its class carries it (the class option "plateload": resistors and
// capacitors named R.../C... "SHARED..." in its AC netlist), turned into the kernel's plateLoadNetwork.

#include "circuits/spice/kernels/kernelstate.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Whether a deck line is an element of the load (R.../C... "SHARED...").
bool isPlateLoadLine (const juce::String& line);

// The deck without the load's elements: the stage's own circuit, its plate unloaded.
juce::StringArray withoutPlateLoad (const juce::StringArray& lines);

// The load's elements among the deck's lines (values evaluated) in trapezoidal companion form at the rate, driven
// at the plate node; false with the reason when they form no such network (an element of another kind among them,
// a value that is not positive, a node held by nothing, none reaching the plate, too many capacitors).
bool designPlateLoad (const juce::StringArray& lines, const juce::String& plate, double sampleRate,
                      plateLoadNetwork& network, juce::String& error);
} // namespace tubeforge
