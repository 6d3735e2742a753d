#pragma once
// The drawn size of each symbol the schematic writers place, and its pins in the node order of an instance line (a
// pot: top, bottom, wiper).

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
struct pinSpot
{
    int x, y;
};

struct symbolShape
{
    const char* name;
    int w, h;
    std::vector<pinSpot> pins;  // in the node order of an instance line
};

// The shape of a symbol by name; a resistor's for a name the writers do not place.
const symbolShape& shapeOf (const juce::String& name);
} // namespace tubeforge
