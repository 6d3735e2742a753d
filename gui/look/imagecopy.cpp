// The copies, clears and fills of imageops.h.
#include "gui/look/imageops.h"
#include "gui/look/imagepixels.h"

#include <cstring>

namespace tubeforge
{
using namespace pixels;

namespace
{
// Whole stored pixels of a region, line by line.
void copyRegion (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX, int srcY)
{
    if (! usable (dst) || ! usable (src))
        return;
    // Cutting off the left or top moves the source offset too: x = -3, w = 10, srcX = 0 becomes x
    // = 0, w = 7, sx = 3, so the visible part shows the same source pixels as before.
    const auto r = clip (*dst, *src, x, y, w, h, srcX, srcY);
    if (r.empty())
        return;
    // Done after the empty check, so that a region with nothing to write does not cost a copy of
    // shared pixels.
    pixels::own (*dst);
    juce::Image::BitmapData d (*dst, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData s (*src, juce::Image::BitmapData::readOnly);
    // Four bytes a pixel holds because usable admits ARGB only. Each row looks up its own start,
    // as a line may be longer in memory than its pixels.
    for (int row = 0; row < r.h; ++row)
        std::memcpy (d.getPixelPointer (r.x, r.y + row), s.getPixelPointer (r.sx, r.sy + row), (size_t) r.w * 4);
}
} // namespace

void copyImageInto (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h)
{
    copyRegion (dst, src, x, y, w, h, 0, 0);
}

void copyImageRegion (juce::Image* dst, const juce::Image* src, int srcX, int srcY)
{
    // The null check is needed here because the size is read from dst before copyRegion can test
    // it.
    if (dst != nullptr)
        copyRegion (dst, src, 0, 0, dst->getWidth(), dst->getHeight(), srcX, srcY);
}

void copyImagePixels (juce::Image* dst, const juce::Image* src)
{
    if (! usable (dst) || ! usable (src) || dst->getBounds() != src->getBounds())
        return;
    copyImageInto (dst, src, 0, 0, dst->getWidth(), dst->getHeight());
}

void copyImageWithOpacity (juce::Image* dst, const juce::Image* src, float opacity, int x, int y, int w, int h)
{
    if (! usable (dst) || ! usable (src))
        return;
    // Replaces the destination rather than blending with it. Scaling alpha along with the colours
    // keeps the pixel premultiplied.
    forEachPair (*dst, *src, clip (*dst, *src, x, y, w, h, 0, 0), [opacity] (juce::uint8* d, const juce::uint8* s) {
        for (int c = 0; c < 4; ++c)
            d[c] = sat ((float) s[c] * opacity);
    });
}

juce::Image duplicateImage (const juce::Image* src)
{
    if (src == nullptr || ! src->isValid())
        return newSoftwareImage (1, 1);
    auto copy = newSoftwareImage (src->getWidth(), src->getHeight());
    // copyImagePixels does nothing for other formats, so those are drawn into the ARGB copy, which
    // converts them.
    if (src->getFormat() == juce::Image::ARGB)
        copyImagePixels (&copy, src);
    else
        juce::Graphics (copy).drawImageAt (*src, 0, 0);
    return copy;
}

void clearImageRect (juce::Image* img, int x, int y, int w, int h)
{
    if (! usable (img))
        return;
    // Moving x to 0 does not shorten w: x = -5 with w = 10 clears columns 0 to 9.
    x = std::max (x, 0);
    y = std::max (y, 0);
    if (w < 0) w = img->getWidth();
    if (h < 0) h = img->getHeight();
    // Runs after the negative sizes are resolved, so x = 30 and w = -1 in an image 100 wide clear
    // the 70 columns from 30 on.
    w = std::min (w, img->getWidth() - x);
    h = std::min (h, img->getHeight() - y);
    if (w <= 0 || h <= 0)
        return;
    pixels::own (*img);
    juce::Image::BitmapData d (*img, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < h; ++row)
        std::memset (d.getPixelPointer (x, y + row), 0, (size_t) w * 4);
}

namespace
{
void fillWithBytes (juce::Image* img, juce::uint8 r, juce::uint8 g, juce::uint8 b, juce::uint8 a)
{
    if (! usable (img))
        return;
    forEachPixel (*img, [=] (juce::uint8* p) {
        p[red] = r;
        p[green] = g;
        p[blue] = b;
        p[alpha] = a;
    });
}
} // namespace

void fillImagePixels (juce::Image* img, juce::Colour colour)
{
    fillWithBytes (img, colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
}

void fillImageWithColour (juce::Image* img, juce::Colour colour)
{
    // Red 200 at alpha 128 is stored as 100 (100.39 truncated).
    const float f = (float) colour.getAlpha() / 255.0f;
    fillWithBytes (img, (juce::uint8) (int) ((float) colour.getRed() * f), (juce::uint8) (int) ((float) colour.getGreen() * f),
                   (juce::uint8) (int) ((float) colour.getBlue() * f), colour.getAlpha());
}

void tintImage (juce::Image* img, juce::Colour colour)
{
    if (! usable (img))
        return;
    const float r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
    forEachPixel (*img, [=] (juce::uint8* p) {
        // The existing alpha keeps the shape and its soft edges: red 200 on a pixel of alpha 100
        // is stored as 78, and a transparent pixel becomes 0.
        const float f = (float) p[alpha] / 255.0f;
        p[red] = (juce::uint8) (int) (r * f);
        p[green] = (juce::uint8) (int) (g * f);
        p[blue] = (juce::uint8) (int) (b * f);
    });
}
} // namespace tubeforge
