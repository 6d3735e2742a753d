#pragma once
// Drawing a cached picture into a context that is scaled (the editor's zoom): the picture is resampled once, with
// high quality, to the context's scale and then blitted pixel for pixel, instead of being resampled on every paint.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
class scaledImageCache
{
public:
    // Draws source at the current origin of g. Call invalidate() whenever the source's pixels change.
    void draw (juce::Graphics& g, const juce::Image& source);
    void invalidate() { cached = {}; }

private:
    juce::Image cached;
    float scale = 1.0f;
};
} // namespace tubeforge
