// The per-colour adjustments of imageops.h: each pixel unpremultiplied through JUCE's pixel access (one bitmap
// access for the whole image: the same arithmetic as Image::getPixelAt and Image::setPixelAt), changed and
// premultiplied again.
#include "gui/look/imageops.h"
#include "gui/look/imagepixels.h"

namespace tubeforge
{
namespace
{
// The callback gets an unpremultiplied colour and its result is stored premultiplied, so a pixel
// of alpha 0 has no colour to change. Null, invalid and non-ARGB images are left untouched.
template <typename F>
void adjustEachColour (juce::Image* img, F&& change)
{
    if (! pixels::usable (img))
        return;
    // This must come before the bitmap access is opened, which would otherwise point at pixels
    // still shared with other images.
    pixels::own (*img);
    const juce::Image::BitmapData data (*img, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            data.setPixelColour (x, y, change (data.getPixelColour (x, y)));
}

// Alpha passes through unscaled. The channels clamp separately, so a large factor can shift the
// hue: (0.8, 0.4, 0.2) times 2 gives (1.0, 0.8, 0.4).
juce::Colour scaledRgb (juce::Colour c, float m)
{
    return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, c.getFloatRed() * m),
                                        juce::jlimit (0.0f, 1.0f, c.getFloatGreen() * m),
                                        juce::jlimit (0.0f, 1.0f, c.getFloatBlue() * m), c.getFloatAlpha());
}
} // namespace

void setImageHue (juce::Image* img, juce::Colour colour)
{
    const float hue = colour.getHue();
    // A grey pixel stays grey, because its saturation of 0 is kept.
    adjustEachColour (img, [hue] (juce::Colour c) { return c.withHue (hue); });
}

void multiplyImageBrightness (juce::Image* img, float f)
{
    adjustEachColour (img, [f] (juce::Colour c) { return c.withMultipliedBrightness (f); });
}

void multiplyImageSaturation (juce::Image* img, float f)
{
    adjustEachColour (img, [f] (juce::Colour c) { return c.withMultipliedSaturation (f); });
}

void scaleImageRgb (juce::Image* img, float f)
{
    adjustEachColour (img, [f] (juce::Colour c) { return scaledRgb (c, f); });
}

void boostImageHighlights (juce::Image* img, float f)
{
    adjustEachColour (img, [f] (juce::Colour c) {
        float hue, saturation, brightness;
        // HSB brightness is the largest channel: with f = 0.5 a pixel of brightness 0.8 is
        // multiplied by 1.4.
        c.getHSB (hue, saturation, brightness);
        return scaledRgb (c, 1.0f + brightness * f);
    });
}
} // namespace tubeforge
