#pragma once
// Where the light comes from for a control drawn for one place on a panel. Panels are lit by one lamp above their
// middle; the position letters "_A" (right end) to "_J" (left end) name ten places across the panel, so a control at
// the right end is lit from its upper left and one at the left end from its upper right.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::guiart
{
struct lightDirection
{
    char letter = 'E';
    // Unit vector from the control towards the lamp, in screen coordinates (y grows downwards).
    juce::Point<float> towardsLight;
};

// The ten position letters in order from the right end of a panel to its left end.
constexpr const char* positionLetters = "ABCDEFGHIJ";

lightDirection lightFor (char letter);
} // namespace tubeforge::guiart
