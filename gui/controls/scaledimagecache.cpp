/*
 * Draws a picture directly at scale 1 and otherwise through a copy resampled to physical pixels.
 * The copy is rebuilt when the scale or target size changes, so new pixels at the same size need
 * invalidate().
 */
#include "gui/controls/scaledimagecache.h"

#include <cmath>

namespace tubeforge
{
void scaledImageCache::draw (juce::Graphics& g, const juce::Image& source)
{
    if (! source.isValid())
        return;
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (std::abs (s - 1.0f) < 0.001f || s <= 0.0f)
    {
        g.drawImageAt (source, 0, 0);
        return;
    }
    const int w = std::max (1, juce::roundToInt ((float) source.getWidth() * s));
    const int h = std::max (1, juce::roundToInt ((float) source.getHeight() * s));
    if (! cached.isValid() || scale != s || cached.getWidth() != w || cached.getHeight() != h)
    {
        cached = source.rescaled (w, h, juce::Graphics::highResamplingQuality);
        scale = s;
    }
    juce::Graphics::ScopedSaveState state (g);
    // Cancels the context's own scale: at 1.5, a source 100 wide is cached 150 wide and lands on
    // 150 physical pixels.
    g.addTransform (juce::AffineTransform::scale (1.0f / s));
    // A low resampling quality makes a translation-only blit snap to whole pixels (the fast path).
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageAt (cached, 0, 0);
}
} // namespace tubeforge
