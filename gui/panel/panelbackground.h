#pragma once
// The shaded surface a panel draws beneath its picture when its file asks for the look and feel's background.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
juce::Image renderPanelSurface (juce::Colour base, int width, int height);
} // namespace tubeforge
