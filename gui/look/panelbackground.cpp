/*
 * Paints a shaded backdrop into an image the caller keeps, so that repeated paints at one size
 * cost only a comparison. Both public functions go through one routine and differ in the overlay
 * and the outline colour. The layers build up in order: glow, overlay, scan lines, outline.
 */
#include "gui/look/panelbackground.h"

#include "gui/look/imageops.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace tubeforge
{
namespace
{
void render (std::unique_ptr<juce::Image>& cache, juce::Colour base, int w, int h, int depth, float linesAlpha,
             float strength, bool overlay, juce::Colour outline)
{
    // Size alone decides: a new depth, linesAlpha or strength also needs an emptied cache.
    if (cache != nullptr && cache->getWidth() == w && cache->getHeight() == h)
        return;
    if (depth <= 0)
        depth = h;
    cache = std::make_unique<juce::Image> (newSoftwareImage (w, h));
    juce::Graphics g (*cache);
    const float cx = (float) w / 2.0f;
    const float d = (float) depth;
    const float s2 = strength * strength;
    // With depth 250 and strength 1 the centre is 1.7 times as bright as base and lies at y = 10;
    // the glow fades to base at y = 250, a radius of 240.
    g.setGradientFill (juce::ColourGradient (base.withMultipliedBrightness (s2 * (0.5f * std::sqrt (d / 250.0f) + 1.2f)),
                                             cx, d / 5.0f - 40.0f * s2, base, cx, strength * d, true));
    g.fillAll();
    if (overlay)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ffffff).withMultipliedAlpha (strength), cx, 0.0f,
                                                 juce::Colour (0x33000000).withMultipliedAlpha (strength), cx, d, false));
        g.fillAll();
    }
    if (linesAlpha > 0.01f)
    {
        g.setColour (base.overlaidWith (juce::Colour (0x2badd8e6)).withMultipliedAlpha (linesAlpha));
        for (int y = 0; y < h; y += 3)
            g.fillRect (0, y, w, 1);
        // Drawn last, so that the scan line in row 0 doesn't cover the top edge.
        g.setColour (outline);
        g.drawRect (0, 0, w, h, 1);
    }
}
} // namespace

void renderPanelBackground (std::unique_ptr<juce::Image>& cache, juce::Colour base, int w, int h, int depth,
                            float linesAlpha, float strength)
{
    render (cache, base, w, h, depth, linesAlpha, strength, true, juce::Colours::black.withAlpha (0.6f));
}

void renderDialogBackground (std::unique_ptr<juce::Image>& cache, juce::Colour base, int w, int h, int depth,
                             float linesAlpha, float strength)
{
    // Looked up on every call, but a changed tint shows only once the image is rendered again.
    const auto tint = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId);
    render (cache, base, w, h, depth, linesAlpha, strength, false, tint.withAlpha (0.6f));
}
} // namespace tubeforge
