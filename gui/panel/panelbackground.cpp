/*
 * Paints a panel's surface in layers: a vertical gradient, faint lines on alternate rows, and a
 * dark strip along the bottom.
 */
#include "gui/panel/panelbackground.h"

namespace tubeforge
{
juce::Image renderPanelSurface (juce::Colour base, int width, int height)
{
    // A width or height below 1 becomes 1, since an image without pixels is not valid to draw on.
    juce::Image image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
    juce::Graphics g (image);
    // A fully transparent base would paint nothing, so dark grey replaces it.
    if (base.getAlpha() == 0)
        base = juce::Colour (0xff2b2e33);
    const float h = (float) image.getHeight();
    g.setGradientFill (juce::ColourGradient (base.brighter (0.25f), 0.0f, 0.0f, base.darker (0.5f), 0.0f, h, false));
    g.fillAll();
    // fine horizontal brushing
    juce::Random random (0x5eed);
    // The seed is fixed, so equal sizes and colours give the same pattern.
    for (int y = 0; y < image.getHeight(); y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.015f + 0.02f * random.nextFloat()));
        g.drawHorizontalLine (y, 0.0f, (float) image.getWidth());
    }
    // the two bottom rows darker
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0, image.getHeight() - 2, image.getWidth(), 2);
    return image;
}
} // namespace tubeforge
