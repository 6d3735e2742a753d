// The orientation transforms and the filmstrip fold of imageops.h.
#include "gui/look/imageops.h"
#include "gui/look/imagepixels.h"

#include <cstring>

namespace tubeforge
{
namespace
{
// A new image of the transposed or same size; source pixel (x, y) goes to place (x, y, W, H).
template <typename Place>
juce::Image reorient (const juce::Image& src, bool transposed, Place&& place)
{
    // The four-byte pixel copies below depend on the ARGB format, so another format gives a blank
    // image.
    if (! pixels::usable (&src))
        return newSoftwareImage (1, 1);
    const int w = src.getWidth(), h = src.getHeight();
    auto result = transposed ? newSoftwareImage (h, w) : newSoftwareImage (w, h);
    const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (result, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        const auto* in = s.getLinePointer (y);
        for (int x = 0; x < w; ++x, in += 4)
        {
            // place receives the size of the source, not of the result. Its point is used as an
            // address without a range check, so it must lie inside the result for each source
            // pixel.
            const auto target = place (x, y, w, h);
            std::memcpy (d.getPixelPointer (target.x, target.y), in, 4);
        }
    }
    return result;
}

using P = juce::Point<int>;
} // namespace

juce::Image rotateImage90 (const juce::Image& src)
{
    // In a 4 x 3 source the top left pixel (0, 0) goes to (2, 0), the top right of the 3 x 4
    // result.
    return reorient (src, true, [] (int x, int y, int, int h) { return P (h - 1 - y, x); });
}

juce::Image rotateImage180 (const juce::Image& src)
{
    return reorient (src, false, [] (int x, int y, int w, int h) { return P (w - 1 - x, h - 1 - y); });
}

juce::Image rotateImage270 (const juce::Image& src)
{
    // In a 4 x 3 source (0, 0) goes to (0, 3), the bottom left.
    return reorient (src, true, [] (int x, int y, int w, int) { return P (y, w - 1 - x); });
}

juce::Image mirrorImage (const juce::Image& src)
{
    return reorient (src, false, [] (int x, int y, int w, int) { return P (w - 1 - x, y); });
}

juce::Image mirrorImage90 (const juce::Image& src)
{
    return reorient (src, true, [] (int x, int y, int, int) { return P (y, x); });
}

juce::Image mirrorImage180 (const juce::Image& src)
{
    return reorient (src, false, [] (int x, int y, int, int h) { return P (x, h - 1 - y); });
}

juce::Image mirrorImage270 (const juce::Image& src)
{
    // The top right and bottom left corners keep their places, while (0, 0) of a 4 x 3 source goes
    // to (2, 3).
    return reorient (src, true, [] (int x, int y, int w, int h) { return P (h - 1 - y, w - 1 - x); });
}

juce::Image foldImageHalves (const juce::Image& src, juce::Colour tint)
{
    if (! pixels::usable (&src))
        return newSoftwareImage (1, 1);
    // Integer division drops an odd last row: a height of 101 gives two halves of 50.
    const int w = src.getWidth(), half = src.getHeight() / 2;
    auto result = newSoftwareImage (w, half);
    if (half < 1)
        return result;
    const int tintChannel[3] = { tint.getBlue(), tint.getGreen(), tint.getRed() }; // stored order
    const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (result, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < half; ++y)
    {
        const auto* picture = s.getLinePointer (y);
        const auto* mask = s.getLinePointer (y + half);
        auto* out = d.getLinePointer (y);
        for (int x = 0; x < w; ++x, picture += 4, mask += 4, out += 4)
        {
            // A mask red of 120 or less gives m = 0, which leaves the picture's colour as it is;
            // the largest m is 135.
            const int m = std::max (0, (int) mask[pixels::red] - 120);
            const int a = picture[pixels::alpha];
            for (int c = 0; c < 3; ++c)
            {
                // Back to unpremultiplied colour. The case of alpha 0 avoids a division by zero,
                // and the limit catches a stored colour larger than its alpha.
                int v = a == 255 ? picture[c] : a == 0 ? 0 : std::min (255, picture[c] * 255 / a);
                // The gain grows with the colour already there, so black stays black: tint 255, m
                // = 135 and v = 64 add 67 and give 131.
                v = std::min (255, v + ((tintChannel[c] * m * v) >> 15));
                // The shift by 8 stands in for a division by 255. Opaque pixels bypass it, because
                // 255 at alpha 255 would come out as 254.
                out[c] = (juce::uint8) (a == 255 ? v : a == 0 ? 0 : (v * a + 127) >> 8);
            }
            out[pixels::alpha] = (juce::uint8) a;
        }
    }
    return result;
}
} // namespace tubeforge
