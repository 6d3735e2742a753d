/*
 * Blends, scales, tints and folds pictures pixel by pixel on the CPU. The blending, scaling and
 * tinting loops read a pixel as four floats, do their arithmetic on premultiplied values and write
 * back through one function that rounds and clamps. The mixing calls all end in the two-image
 * blendCrossfadeOver. Apart from alphaAt, the public functions do nothing, or return a null image,
 * when the picture they work on is not a valid ARGB image.
 */
#include "gui/controls/imagemix.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::imagemix
{
namespace
{
// Rounds to the nearest integer and then clamps to a byte: 177.8 becomes 178, 300 becomes 255 and
// -4 becomes 0.
inline juce::uint8 sat (float v)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) (v + 0.5f));
}

// One premultiplied pixel on the 0..255 scale, kept as floats so that rounding happens once, on
// writing.
struct rgba
{
    float a, r, g, b;
};

// The cast holds only for ARGB data, so callers check isArgb first. Coordinates are not checked
// here.
inline rgba readPremultiplied (const juce::Image::BitmapData& d, int x, int y)
{
    const auto* px = reinterpret_cast<const juce::PixelARGB*> (d.getPixelPointer (x, y));
    return { (float) px->getAlpha(), (float) px->getRed(), (float) px->getGreen(), (float) px->getBlue() };
}

inline void writePremultiplied (juce::Image::BitmapData& d, int x, int y, const rgba& c)
{
    auto* px = reinterpret_cast<juce::PixelARGB*> (d.getPixelPointer (x, y));
    // A premultiplied colour may not exceed its alpha, so each channel is capped at alpha before
    // rounding. This is also where scaled colours saturate.
    px->setARGB (sat (c.a), sat (std::min (c.r, c.a)), sat (std::min (c.g, c.a)), sat (std::min (c.b, c.a)));
}

// Premultiplied source-over: a source alpha of 102 gives k = 0.6, so an opaque destination keeps
// 102 + 255 x 0.6 = 255.
inline void over (juce::Image::BitmapData& d, int x, int y, const rgba& s)
{
    const auto dst = readPremultiplied (d, x, y);
    const float k = 1.0f - s.a / 255.0f;
    writePremultiplied (d, x, y, { s.a + dst.a * k, s.r + dst.r * k, s.g + dst.g * k, s.b + dst.b * k });
}

bool isArgb (const juce::Image& i)
{
    return i.isValid() && i.getFormat() == juce::Image::ARGB;
}

// Outside the picture the result is transparent, so a source region may overhang its image and
// simply fades out there.
rgba sample (const juce::Image& image, const juce::Image::BitmapData& d, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return { 0, 0, 0, 0 };
    return readPremultiplied (d, x, y);
}
} // namespace

void blendCrossfadeOver (juce::Image& destination, juce::Rectangle<int> area, const juce::Image& sourceA,
                         juce::Point<int> a, const juce::Image& sourceB, juce::Point<int> b, float wa)
{
    if (! isArgb (destination))
        return;
    const bool hasA = isArgb (sourceA), hasB = isArgb (sourceB);
    // Only the destination is clipped here; the bounds of the sources are tested for each pixel in
    // sample.
    const auto clipped = area.getIntersection (destination.getBounds());
    if (clipped.isEmpty())
        return;
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    std::unique_ptr<juce::Image::BitmapData> da, db;
    if (hasA)
        da = std::make_unique<juce::Image::BitmapData> (sourceA, juce::Image::BitmapData::readOnly);
    if (hasB)
        db = std::make_unique<juce::Image::BitmapData> (sourceB, juce::Image::BitmapData::readOnly);
    const float wb = 1.0f - wa;
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
    {
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            // Offsets count from the unclipped area, which keeps the source aligned when the area
            // starts off the image: with area x = -3, the first pixel drawn is x = 0 and reads
            // source column a.x + 3.
            const int ox = x - area.getX(), oy = y - area.getY();
            rgba pa { 0, 0, 0, 0 }, pb { 0, 0, 0, 0 };
            if (hasA)
                pa = sample (sourceA, *da, a.x + ox, a.y + oy);
            if (hasB)
                pb = sample (sourceB, *db, b.x + ox, b.y + oy);
            // A missing source stays transparent but keeps its weight. With wa = 0.25, alphas 200
            // and 100 mix to 50 + 75 = 125.
            const rgba m { pa.a * wa + pb.a * wb, pa.r * wa + pb.r * wb, pa.g * wa + pb.g * wb, pa.b * wa + pb.b * wb };
            // A mix with no alpha would leave the destination as it is, so it is skipped.
            if (m.a > 0.0f)
                over (dst, x, y, m);
        }
    }
}

void blendCrossfadeOver (juce::Image& destination, juce::Rectangle<int> area, const juce::Image& source,
                         juce::Point<int> a, juce::Point<int> b, float wa)
{
    blendCrossfadeOver (destination, area, source, a, source, b, wa);
}

void blendImageMix (juce::Image& destination, const juce::Image& source, float weight, juce::Rectangle<int> area,
                    juce::Point<int> sourceOrigin)
{
    // The second source is a null image and counts as transparent, so the mix is the source
    // multiplied by the weight.
    blendCrossfadeOver (destination, area, source, sourceOrigin, juce::Image(), {}, weight);
}

// Saturation is at the pixel's alpha, not at 255: alpha 100 with stored red 80 and factor 2 gives
// 160, written as 100.
void scaleImageRgb (juce::Image& image, float factor)
{
    if (! isArgb (image))
        return;
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto c = readPremultiplied (d, x, y);
            c.r *= factor;
            c.g *= factor;
            c.b *= factor;
            writePremultiplied (d, x, y, c);
        }
}

void tintImage (juce::Image& image, juce::Colour colour)
{
    if (! isArgb (image))
        return;
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            auto c = readPremultiplied (d, x, y);
            // The old colour is dropped and only the alpha survives as the shape, so antialiased
            // edges stay smooth.
            const float k = c.a / 255.0f;
            writePremultiplied (d, x, y, { c.a, colour.getRed() * k, colour.getGreen() * k, colour.getBlue() * k });
        }
}

juce::Image foldImageHalves (const juce::Image& twoPart, juce::Colour colour)
{
    if (! isArgb (twoPart))
        return {};
    // The lower half starts at row h. With an odd height the last row is ignored, and a picture
    // one row high gives h = 0 and a blank result.
    const int w = twoPart.getWidth(), h = twoPart.getHeight() / 2;
    juce::Image out (juce::Image::ARGB, std::max (1, w), std::max (1, h), true);
    juce::Image::BitmapData s (twoPart, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (out, juce::Image::BitmapData::readWrite);
    const float cr = colour.getRed(), cg = colour.getGreen(), cb = colour.getBlue();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // getPixelColour returns colours with the alpha divided out, so the formula works on
            // plain channels; setPixelColour premultiplies them again.
            const auto p = s.getPixelColour (x, y);
            const auto m = s.getPixelColour (x, y + h);
            // Map values up to 120 leave the picture unchanged. A map red of 220 gives t = 100, so
            // with a colour channel of 255 a channel of 100 rises by 77.8 to 178.
            const float t = std::max (0.0f, (float) m.getRed() - 120.0f);
            const auto r = sat (p.getRed() + t * cr * p.getRed() / 32768.0f);
            const auto g = sat (p.getGreen() + t * cg * p.getGreen() / 32768.0f);
            const auto b = sat (p.getBlue() + t * cb * p.getBlue() / 32768.0f);
            d.setPixelColour (x, y, juce::Colour (r, g, b, p.getAlpha()));
        }
    return out;
}

void copyImageWithOpacity (juce::Image& destination, const juce::Image& source, float opacity, juce::Point<int> at)
{
    if (! isArgb (destination) || ! isArgb (source))
        return;
    const auto area = source.getBounds().translated (at.x, at.y).getIntersection (destination.getBounds());
    juce::Image::BitmapData dst (destination, juce::Image::BitmapData::readWrite);
    juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto c = readPremultiplied (src, x - at.x, y - at.y);
            // This overwrites the destination instead of blending, so transparent source pixels
            // erase what was there.
            writePremultiplied (dst, x, y, { c.a * opacity, c.r * opacity, c.g * opacity, c.b * opacity });
        }
}

// getPixelAt handles other formats too, so no ARGB check is needed; an image without an alpha
// channel reads 255 inside its bounds.
int alphaAt (const juce::Image& image, int x, int y)
{
    if (! image.isValid() || x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return 0;
    return image.getPixelAt (x, y).getAlpha();
}
} // namespace tubeforge::imagemix
