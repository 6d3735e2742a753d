/*
 * Paints the bevel in layers: a gradient, the highlight band, the rim lines and last the dark
 * outlines, so the outlines lie on top. One position value tilts the band, and it comes from the
 * caller or from where the component sits in its parent. Because the painting is costly to repeat,
 * the frame can also be kept in an image owned by the caller and composited from there.
 */
#include "gui/look/glassframe.h"

#include "gui/look/imageops.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// The tint of the glass: the default look and feel's label colour (our accent), read at every call.
juce::Colour glassTint()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId);
}
} // namespace

float automaticHighlightPosition (const juce::Component* component)
{
    float parentWidth = 1024.0f;
    float middle = 0.5f;
    if (component != nullptr)
    {
        if (auto* parent = component->getParentComponent())
            parentWidth = (float) parent->getWidth();
        middle = (float) component->getX() + (float) component->getWidth() * 0.5f;
    }
    // A component at x = 100, 100 wide, in a parent of 400 gives 150 / 400 = 0.375 and so a
    // position of 0.4375. A parent without width counts as centred, which avoids dividing by zero.
    const float place = parentWidth > 0.0f ? middle / parentWidth : 0.5f;
    return (std::min (0.95f, std::max (0.05f, place)) + 0.5f) / 2.0f;
}

void drawGlassFrame (juce::Graphics& g, const juce::Component* component, int x, int w, int h, bool flat, bool light,
                     float intensity, float highlightPos, float opacity)
{
    if (w == 0 || h == 0)
        return;
    const bool small = w < 30 || h < 30;
    // Large faces get a fainter band: a shorter side of 100 gives 500 / 600 = 0.83, and from 500
    // upwards the factor stays at 0.5.
    const float bandStrength = std::max (0.5f, 500.0f / (float) (std::min (w, h) + 500)) * intensity;

    const auto hf = (float) h;
    g.setGradientFill (light ? juce::ColourGradient (juce::Colour (0x00555555), 0.0f, hf / 2, juce::Colour (0x55ffffff),
                                                     0.0f, hf, false)
                             : juce::ColourGradient (juce::Colour (0x00000000), 0.0f, hf / 2, juce::Colour (0x33ffffff),
                                                     0.0f, hf, false));
    g.fillAll();

    const float hx = highlightPos > -50.0f ? highlightPos : automaticHighlightPosition (component);
    if (! flat)
    {
        const auto rim = glassTint().interpolatedWith (juce::Colours::white, 0.85f);
        const auto band = rim.interpolatedWith (juce::Colours::white, 0.5f);

        // a and b are the band's depths at the left and right edge and t is the height of the
        // curve's control point. With h = 100 and hx = 0.275 they are about 18, 48 and 44, so the
        // band is shallow on the left and deep on the right.
        const float a = hf * hx * 0.66f;
        const float b = hf * (1.0f - hx) * 0.66f;
        float t = (a + b) * 0.5f / 0.75f;
        if (small)
            t *= 1.25f;
        juce::Path bandPath;
        bandPath.startNewSubPath ((float) x, 0.0f);
        bandPath.lineTo ((float) x, a);
        bandPath.quadraticTo ((float) x + (float) w / 2, t, (float) (x + w), b);
        bandPath.lineTo ((float) (x + w), 0.0f);
        g.setColour (band.withMultipliedAlpha (light ? 0.375f : 0.25f).withMultipliedAlpha (bandStrength));
        g.fillPath (bandPath);

        // The parent's centre in the component's own coordinates: the rims of neighbouring
        // components brighten towards one common light above the middle of the parent.
        int cx = w / 2;
        if (component != nullptr)
            cx = component->getParentComponent() != nullptr
                     ? component->getParentComponent()->getWidth() / 2 - component->getX()
                     : component->getWidth() / 2;
        g.setGradientFill (juce::ColourGradient (rim.withMultipliedAlpha (opacity), (float) cx, -40.0f,
                                                 rim.withMultipliedAlpha (0.25f * opacity), (float) cx, 140.0f, true));
        // The two pieces of each side meet without overlapping, as a translucent pixel painted
        // twice would look brighter. With h = 100 and ai = 18 the left ones cover rows 3 to 18 and
        // 19 to 97.
        const int ai = (int) a, bi = (int) b;
        g.fillRect (x + 2, 2, w - 2, 1);
        g.fillRect (x + 2, 3, 1, ai - 2);
        g.fillRect (x + 2, ai + 1, 1, h - ai - 3);
        g.fillRect (x + w - 3, 3, 1, bi - 2);
        g.fillRect (x + w - 3, bi + 1, 1, h - bi - 3);
        g.fillRect (x + 3, h - 3, w - 6, 1);
    }

    // The root makes the outlines fade more slowly than the rim: an opacity of 0.25 leaves them at
    // 0.5.
    const float s = std::sqrt (opacity);
    g.setColour (juce::Colours::black.withMultipliedAlpha (s));
    g.drawRect (x, 0, w, h, 1);
    g.setColour (juce::Colours::black.withMultipliedAlpha (0.25f * s));
    g.drawRect (x + 1, 1, w - 2, h - 2, 1);
}

void updateGlassImage (const juce::Component* component, std::unique_ptr<juce::Image>& cache, int w, int h,
                       float intensity, float opacity)
{
    // Only the size is compared. After a change of intensity, opacity, tint or position the caller
    // has to reset the cache to see it.
    if (cache != nullptr && (cache->getWidth() != w || cache->getHeight() != h))
        cache.reset();
    if (cache != nullptr || w == 0 || h == 0)
        return;
    cache = std::make_unique<juce::Image> (newSoftwareImage (w, h));
    juce::Graphics g (*cache);
    drawGlassFrame (g, component, 0, w, h, false, false, intensity, -100.0f, opacity);
}

void drawGlassFrameInto (juce::Image* dst, const juce::Component* component, std::unique_ptr<juce::Image>& cache,
                         int x, int y, int w, int h, float intensity, float opacity)
{
    if (dst == nullptr)
        return;
    // A negative position moves the whole frame to the edge; it does not crop it.
    x = std::max (x, 0);
    y = std::max (y, 0);
    if (w < 0)
        w = dst->getWidth();
    if (h < 0)
        h = dst->getHeight();
    updateGlassImage (component, cache, w, h, intensity, opacity);
    if (cache != nullptr)
        blendImageOver (dst, cache.get(), x, y, w, h);
}
} // namespace tubeforge
