#pragma once
// The glass frame that many control faces finish with: a thin light rim with a soft highlight along the top edge
// and a darker lower edge, cached per size.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
// Renders (or reuses) the cached frame of the target's size and composites it over the target.
void drawControlGlassInto (juce::Image& target, juce::Image& cache);
// A glass field of the given size (text displays and file selectors): a dark translucent pane with a highlight.
juce::Image renderGlassField (int width, int height, float amount);
} // namespace tubeforge
