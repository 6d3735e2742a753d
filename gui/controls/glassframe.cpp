/*
 * Draws two glass looks in code: a translucent frame laid over a finished control picture, and a
 * dark pane for text fields. drawControlGlassInto keeps the frame in an image held by its caller
 * and renders it again only when the target's size differs. renderGlassField keeps nothing and
 * returns a new image on each call.
 */
#include "gui/controls/glassframe.h"

#include "gui/controls/palette.h"

namespace tubeforge
{
namespace
{
juce::Image renderFrame (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    // The half-pixel inset puts the one-pixel rim on pixel centres, which keeps it sharp.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
    // A quarter of the shorter side, at most 4: with a height of 12 as the shorter side, 11 x 0.25
    // gives 2.75.
    const float corner = std::min (4.0f, std::min (r.getWidth(), r.getHeight()) * 0.25f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), 0.0f, 0.0f,
                                             juce::Colours::black.withAlpha (0.45f), 0.0f, (float) h, false));
    g.drawRoundedRectangle (r, corner, 1.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, (float) h * 0.45f, false));
    g.fillRoundedRectangle (r.reduced (1.0f).withHeight (r.getHeight() * 0.45f), corner);
    return img;
}
} // namespace

void drawControlGlassInto (juce::Image& target, juce::Image& cache)
{
    if (! target.isValid())
        return;
    // The cache holds one size, so targets of different sizes sharing it would force a new render
    // at each change.
    if (! cache.isValid() || cache.getWidth() != target.getWidth() || cache.getHeight() != target.getHeight())
        cache = renderFrame (target.getWidth(), target.getHeight());
    juce::Graphics g (target);
    g.drawImageAt (cache, 0, 0);
}

juce::Image renderGlassField (int width, int height, float amount)
{
    // A zero or negative size becomes one pixel, so there is always an image to draw into.
    width = std::max (1, width);
    height = std::max (1, height);
    juce::Image img (juce::Image::ARGB, width, height, true);
    juce::Graphics g (img);
    const auto r = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);
    const float corner = std::min (5.0f, (float) height * 0.3f);
    g.setColour (palette::displayGlass.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, amount)));
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.14f * amount), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, (float) height * 0.55f,
                                             false));
    g.fillRoundedRectangle (r.reduced (1.0f).withHeight ((float) height * 0.5f), corner);
    // The outline comes last so that the highlight does not lighten it.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    return img;
}
} // namespace tubeforge
