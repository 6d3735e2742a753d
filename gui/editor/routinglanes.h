#pragma once
// The lanes of parallel signal paths painted over module panels: branch 1 in blue, branch 2 in red, wide where the
// signal runs in that branch and thin where it only passes by, with curves where a module opens a branch and dots
// where the branches join. A pedal's lanes run left to right (blue along the top, red along the bottom), a rack
// unit's top to bottom (blue on the left, red on the right).

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
// group: the routing kind the engine assigned to the module's place (2 branch 1, 3 branch 2, 7 both; anything else
// paints nothing); own: the module's own routing kind (2 opens branch 1, 3 opens branch 2, 7 joins, 0 ordinary).
void paintRoutingLanes (juce::Graphics& g, int width, int height, bool pedal, int group, int own);

inline juce::Colour branchOneColour() { return juce::Colour (0x770000ff); }
inline juce::Colour branchTwoColour() { return juce::Colour (0x77ff0000); }
} // namespace tubeforge
