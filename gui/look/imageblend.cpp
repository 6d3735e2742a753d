// The compositing operations of imageops.h.
#include "gui/look/imageops.h"
#include "gui/look/imagepixels.h"

namespace tubeforge
{
using namespace pixels;

// Sizes below 1 are raised to 1, so callers get a valid image even for an empty face; they should
// read the size back from the image. The pixels start out transparent, and the software type keeps
// them in ordinary memory for direct access.
juce::Image newSoftwareImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true, juce::SoftwareImageType());
}

void blendImageOver (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h)
{
    blendImageRegionOver (dst, src, x, y, w, h, 0, 0);
}

void blendImageRegionOver (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX, int srcY)
{
    if (! usable (dst) || ! usable (src))
        return;
    forEachPair (*dst, *src, clip (*dst, *src, x, y, w, h, srcX, srcY), [] (juce::uint8* d, const juce::uint8* s) {
        // JUCE stores ARGB pixels premultiplied, so the source is added as it is and only the
        // destination is weakened. A source channel of 64 with alpha 128 over 200 gives 64 + 200 *
        // 0.498, about 164. Alpha follows the same formula.
        const float k = 1.0f - (float) s[alpha] / 255.0f;
        for (int c = 0; c < 4; ++c)
            d[c] = sat ((float) s[c] + (float) d[c] * k);
    });
}

void blendImageOverWithOpacity (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX,
                                int srcY, float opacity)
{
    if (! usable (dst) || ! usable (src))
        return;
    forEachPair (*dst, *src, clip (*dst, *src, x, y, w, h, srcX, srcY), [opacity] (juce::uint8* d, const juce::uint8* s) {
        // opacity scales only what the source adds; the destination is still weakened by the
        // source's full alpha. An opaque source channel of 200 at opacity 0.5 therefore gives 100,
        // whatever lay beneath.
        const float k = 1.0f - (float) s[alpha] / 255.0f;
        for (int c = 0; c < 4; ++c)
            d[c] = sat ((float) s[c] * opacity + (float) d[c] * k);
    });
}

void blendImageMix (juce::Image* dst, const juce::Image* src, float t, int x, int y, int w, int h, int srcX, int srcY)
{
    if (! usable (dst) || ! usable (src))
        return;
    forEachPair (*dst, *src, clip (*dst, *src, x, y, w, h, srcX, srcY), [t] (juce::uint8* d, const juce::uint8* s) {
        // The mix is finished for all four channels before the destination is written, because it
        // reads the destination too. Where both pixels are opaque, k is 0 and this is a plain
        // crossfade: 200 over 100 with t = 0.25 gives 125.
        float m[4];
        for (int c = 0; c < 4; ++c)
            m[c] = (float) s[c] * t + (float) d[c] * (1.0f - t);
        const float k = 1.0f - m[alpha] / 255.0f;
        for (int c = 0; c < 3; ++c)
            d[c] = sat (m[c] + (float) d[c] * k);
        // The same result as m + d * k for the alpha channel, written as the product of the two
        // transparencies.
        d[alpha] = sat (255.0f * (1.0f - k * (1.0f - (float) d[alpha] / 255.0f)));
    });
}

void blendCrossfadeOver (juce::Image* dst, const juce::Image* a, const juce::Image* b, float t, int x, int y, int w,
                         int h, int aX, int aY, int bX, int bY)
{
    if (! usable (dst) || ! usable (a) || ! usable (b))
        return;
    // Cropping at the left or top moves both source offsets along, so the visible part keeps its
    // place: x = -5 with w = 20 becomes x = 0, w = 15 and aX + 5. x is reset last because the
    // other steps use it.
    if (x < 0) { aX -= x; bX -= x; w += x; x = 0; }
    if (y < 0) { aY -= y; bY -= y; h += y; y = 0; }
    if (y + h >= dst->getHeight()) h = dst->getHeight() - y;
    if (x + w >= dst->getWidth()) w = dst->getWidth() - x;
    aX = std::max (aX, 0); aY = std::max (aY, 0);
    bX = std::max (bX, 0); bY = std::max (bY, 0);
    // The area is limited to what both pictures can supply, as the loop reads a and b at every
    // pixel.
    w = std::min ({ w, a->getWidth() - aX, b->getWidth() - bX });
    h = std::min ({ h, a->getHeight() - aY, b->getHeight() - bY });
    if (w <= 0 || h <= 0)
        return;
    pixels::own (*dst);
    juce::Image::BitmapData d (*dst, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData ad (*a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData bd (*b, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < h; ++row)
    {
        auto* dp = d.getPixelPointer (x, y + row);
        const auto* ap = ad.getPixelPointer (aX, aY + row);
        const auto* bp = bd.getPixelPointer (bX, bY + row);
        // The pointers advance by 4 bytes, so all three images need four-byte pixels. They are
        // fetched anew for each row because a line may be longer in memory than its pixels.
        for (int i = 0; i < w; ++i, dp += 4, ap += 4, bp += 4)
        {
            // Mixing a and b first and compositing once keeps two opaque pictures opaque halfway
            // through the fade; blending them one after the other at partial strength would let
            // dst show through. t = 1 shows a, t = 0 shows b.
            float m[4];
            for (int c = 0; c < 4; ++c)
                m[c] = (float) ap[c] * t + (float) bp[c] * (1.0f - t);
            const float k = 1.0f - m[alpha] / 255.0f;
            for (int c = 0; c < 4; ++c)
                dp[c] = sat (m[c] + (float) dp[c] * k);
        }
    }
}

void blendImageLinearLight (juce::Image* dst, const juce::Image* texture, int srcX)
{
    if (! usable (dst) || ! usable (texture))
        return;
    const auto r = clip (*dst, *texture, 0, 0, dst->getWidth(), dst->getHeight(), srcX, 0);
    forEachPair (*dst, *texture, r, [] (juce::uint8* d, const juce::uint8* tx) {
        // A texture value of 127 changes nothing, and each step away from it counts double: 137
        // turns 100 into 120. The texture's alpha then scales the colour and replaces the
        // destination's alpha, so the texture also cuts the shape.
        const float mask = (float) tx[alpha] / 255.0f;
        for (int c = 0; c < 3; ++c)
            d[c] = sat (((float) d[c] + 2.0f * (float) ((int) tx[c] - 127)) * mask);
        d[alpha] = tx[alpha];
    });
}

namespace
{
// The glows work per colour (unpremultiplied and premultiplied again as JUCE's pixel access does).
template <typename F>
void glow (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX, int srcY, F&& combine)
{
    if (! usable (dst) || ! usable (src))
        return;
    // A negative size stands for the source's size.
    if (w < 0) w = src->getWidth();
    if (h < 0) h = src->getHeight();
    const auto r = clip (*dst, *src, x, y, w, h, srcX, srcY);
    if (r.empty())
        return;
    pixels::own (*dst);
    const juce::Image::BitmapData d (*dst, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData s (*src, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < r.h; ++row)
        for (int i = 0; i < r.w; ++i)
            d.setPixelColour (r.x + i, r.y + row,
                              combine (d.getPixelColour (r.x + i, r.y + row), s.getPixelColour (r.sx + i, r.sy + row)));
}
} // namespace

void addImageGlow (juce::Image* dst, const juce::Image* src, float amount, int x, int y, int w, int h, int srcX,
                   int srcY)
{
    glow (dst, src, x, y, w, h, srcX, srcY, [amount] (juce::Colour d, juce::Colour s) {
        // The source's alpha and amount together weight the light added: 0.3 plus a source of 0.5
        // at k = 0.8 gives 0.7. Alpha rises to at least k, so the glow also shows on a transparent
        // destination.
        const float k = s.getFloatAlpha() * amount;
        return juce::Colour::fromFloatRGBA (juce::jlimit (0.0f, 1.0f, d.getFloatRed() + s.getFloatRed() * k),
                                            juce::jlimit (0.0f, 1.0f, d.getFloatGreen() + s.getFloatGreen() * k),
                                            juce::jlimit (0.0f, 1.0f, d.getFloatBlue() + s.getFloatBlue() * k),
                                            juce::jlimit (0.0f, 1.0f, std::max (k, d.getFloatAlpha())));
    });
}

void addImageGlowModulated (juce::Image* dst, const juce::Image* src, float amount, int x, int y, int w, int h,
                            int srcX, int srcY)
{
    glow (dst, src, x, y, w, h, srcX, srcY, [amount] (juce::Colour d, juce::Colour s) {
        const float k = s.getFloatAlpha() * amount;
        // The gain is proportional to the destination, so black stays black: 0.3 with a source of
        // 0.5 at k = 0.8 becomes 0.42. Alpha grows only when k exceeds 1, and a transparent pixel
        // stays transparent.
        auto channel = [k] (float dc, float sc) { return juce::jlimit (0.0f, 1.0f, dc + dc * sc * k); };
        return juce::Colour::fromFloatRGBA (channel (d.getFloatRed(), s.getFloatRed()),
                                            channel (d.getFloatGreen(), s.getFloatGreen()),
                                            channel (d.getFloatBlue(), s.getFloatBlue()),
                                            juce::jlimit (0.0f, 1.0f, std::max (d.getFloatAlpha() * k, d.getFloatAlpha())));
    });
}
} // namespace tubeforge
