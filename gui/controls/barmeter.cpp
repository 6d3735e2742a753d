/*
 * Draws a bar meter from two pictures, either cross-fading them over the whole face or splitting
 * them at an edge that follows the value. The build step loads the pictures, hands them over with
 * the fade choice and sizes the control; rendering then composes the face from entry 0. The lit
 * picture's shape decides whether the edge moves vertically or horizontally.
 */
#include "gui/controls/barmeter.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
jControlMeters::jControlMeters() = default;

void jControlMeters::setImages (juce::Image lit, juce::Image dim, bool fade)
{
    litImage = lit;
    dimImage = dim;
    fadeMode = fade;
    setPollPeriod (25);
}

float jControlMeters::getMeterLength()
{
    return (float) std::max (getWidth(), getHeight());
}

void jControlMeters::renderFace()
{
    buildMeterImages();
    if (! litImage.isValid() || ! dimImage.isValid())
        return;
    // Everything below blends over the face, so the previous drawing has to go first.
    clearImageRect (&faceImage, 0, 0, -1, -1);
    const auto& value = getEntry (0).value;
    const double v = value.isUndefined() || value.isVoid() ? 0.0 : getNormalised (0);
    const int W = getWidth(), H = getHeight();
    if (fadeMode)
    {
        blendCrossfadeOver (&faceImage, &dimImage, &litImage, (float) v, 0, 0, W, H, 0, 0, 0, 0);
        return;
    }
    const float L = getMeterLength(), inset = getMeterInset();
    const float e = v > 0.99 ? 0.0f : inset;
    const float s = v < 0.01 ? inset : 0.0f;
    if (litImage.getHeight() > litImage.getWidth())
    {
        // The edge counts from the top, so lit grows upwards. With L 100, inset 2 and v 0.5, b is
        // 52: dim fills rows 0 to 50, row 51 is mixed and lit starts at 52.
        const float b = (float) (1.0 - v) * L + e + s;
        const int k = (int) std::floor (b);
        if (k - 1 > 0)
            blendImageRegionOver (&faceImage, &dimImage, 0, 0, W, k - 1, 0, 0);
        if (k - 1 >= 0)
            blendCrossfadeOver (&faceImage, &litImage, &dimImage, b - (float) k, 0, k - 1, W, 1, 0, k - 1, 0, k - 1);
        // Near v 0 the insets can push k past the height, leaving no lit rows to draw.
        if (k < H)
            blendImageRegionOver (&faceImage, &litImage, 0, std::max (0, k), W, H - std::max (0, k), 0, std::max (0, k));
    }
    else
    {
        // Here lit grows from the left, so v is used directly.
        const float b = (float) v * L + e + s;
        const int k = (int) std::floor (b);
        if (k - 1 > 0)
            blendImageRegionOver (&faceImage, &litImage, 0, 0, k - 1, H, 0, 0);
        if (k - 1 >= 0)
            blendCrossfadeOver (&faceImage, &dimImage, &litImage, b - (float) k, k - 1, 0, 1, H, k - 1, 0, k - 1, 0);
        if (k < W)
            blendImageRegionOver (&faceImage, &dimImage, std::max (0, k), 0, W - std::max (0, k), H, std::max (0, k), 0);
    }
}

jControl* jControlMeters::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    auto* meter = new jControlMeters();
    panel.addControlFromXml (meter, &e);
    const auto name = readString (e, "bg");
    const auto lit = readImage (archive, name + "_min.png");
    const auto dim = readImage (archive, name + "_max.png");
    meter->setImages (lit, dim, readBool (e, "bFader", false));
    // The lit picture's size is the fallback for the bounds, so it must be loaded by now.
    meter->setBounds (place.boundsOr (lit.getWidth(), lit.getHeight()));
    return meter;
}
} // namespace tubeforge
