// The resampling of imageops.h: a box filter in fixed point when shrinking, JUCE's high-quality drawing when the
// width grows.
#include "gui/look/imageops.h"
#include "gui/look/imagepixels.h"

#include <cmath>
#include <vector>

namespace tubeforge
{
namespace
{
// The part of one source axis that a result pixel covers. The upper bits of each end are a pixel
// index, the low 8 bits the position inside that pixel.
struct span
{
    int start, end; // in 1/256 of a source pixel
};

// The weight of source index k (in pixels) within a span.
inline juce::uint32 weightIn (const span& s, int k)
{
    // A span of 384 to 896 covers half of pixel 1, all of pixel 2 and half of pixel 3: weights
    // 128, 256 and 128.
    const int first = s.start >> 8, last = s.end >> 8;
    // With a single pixel in the span any constant weight does, as the division by the total
    // cancels it.
    if (first == last)
        return 256;
    if (k == first)
        return (juce::uint32) (256 - (s.start & 255));
    if (k == last)
        return (juce::uint32) (s.end & 255);
    return 256;
}
} // namespace

juce::Image resizeImage (const juce::Image& src, int w, int h)
{
    auto result = newSoftwareImage (w, h);
    // The steps use the size of the result, since a requested 0 is raised to 1 there and dividing
    // by w or h would not be.
    const int dw = result.getWidth(), dh = result.getHeight();
    const int sw = src.getWidth(), sh = src.getHeight();
    if (! src.isValid() || sw <= 0 || sh <= 0)
        return result;
    if (w > sw || ! src.isARGB())
    {
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (src, juce::AffineTransform::scale ((float) dw / (float) sw, (float) dh / (float) sh),
                                false);
        return result;
    }

    const float xstep = 256.0f * (float) sw / (float) dw;
    const float ystep = 256.0f * (float) sh / (float) dh;
    // Weights are shifted down so that a channel sum of 255 * weight over the widest span fits 32 bits.
    const float q = ((float) sw / (float) dw + 1.0f) * 16777216.0f * ((float) sh / (float) dh + 1.0f) / 4294967040.0f;
    // Reducing 4000 x 4000 to 100 x 100 gives q of about 6.57 and a shift of 3, so a full weight
    // of 65536 becomes 8192.
    int shift = q > 1.0f ? (int) std::ceil (std::log2 (q)) : 0;
    // At the limit of 15 a full weight is still 2 and does not vanish.
    shift = std::min (shift, 15);

    std::vector<span> columns ((size_t) dw);
    // The column spans are the same for each result row, so they are worked out once. The end
    // stops at 256 * sw - 1, because 256 * sw would index a column past the image.
    for (int i = 0; i < dw; ++i)
        columns[(size_t) i] = { (int) ((float) i * xstep), std::min ((int) ((float) (i + 1) * xstep), 256 * sw - 1) };

    const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (result, juce::Image::BitmapData::readWrite);
    for (int j = 0; j < dh; ++j)
    {
        const span rows { (int) ((float) j * ystep), std::min ((int) ((float) (j + 1) * ystep), 256 * sh - 1) };
        auto* out = d.getLinePointer (j);
        for (int i = 0; i < dw; ++i, out += 4)
        {
            const auto& cols = columns[(size_t) i];
            juce::uint32 sum[4] = { 0, 0, 0, 0 };
            juce::uint32 total = 0;
            for (int ry = rows.start >> 8; ry <= (rows.end >> 8); ++ry)
            {
                const juce::uint32 wy = weightIn (rows, ry);
                const auto* line = s.getLinePointer (ry);
                for (int cx = cols.start >> 8; cx <= (cols.end >> 8); ++cx)
                {
                    const juce::uint32 weight = (weightIn (cols, cx) * wy) >> shift;
                    const auto* p = line + cx * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c] * weight;
                    total += weight;
                }
            }
            // Averaging premultiplied bytes keeps transparent pixels from bleeding colour into the
            // edges. The shift can reduce partial weights to 0, hence the test of the total.
            for (int c = 0; c < 4; ++c)
                out[c] = total > 0 ? (juce::uint8) (sum[c] / total) : 0;
        }
    }
    return result;
}

juce::Image scaleImage (const juce::Image& src, float factor)
{
    if (! src.isValid())
        return newSoftwareImage (1, 1);
    // Sizes truncate: 15 pixels at 0.5 become 7.
    return resizeImage (src, (int) ((float) src.getWidth() * factor), (int) ((float) src.getHeight() * factor));
}

juce::Image scaleImageToFit (const juce::Image& src, int maxW, int maxH)
{
    if (! src.isValid())
        return newSoftwareImage (1, 1);
    // The smaller ratio wins: 400 x 200 into 100 x 100 gives f = 0.25 and a result of 100 x 50.
    const float f = std::min ((float) maxW / (float) src.getWidth(), (float) maxH / (float) src.getHeight());
    return resizeImage (src, (int) ((float) src.getWidth() * f), (int) ((float) src.getHeight() * f));
}
} // namespace tubeforge
