#pragma once
// The alpha of one pixel of a picture (0 outside it): filmstrip kinds take a click only where their shown frame
// is opaque enough.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
inline int alphaAt (const juce::Image& image, int x, int y)
{
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return 0;
    return image.getPixelAt (x, y).getAlpha();
}

// Filmstrip kinds take a click where the shown frame's alpha is above this.
constexpr int opaqueEnoughForClick = 160;
} // namespace tubeforge
