#pragma once
// Shared by the image operations: direct pixel access to packed ARGB software images and the clipping of a region
// against a destination and a source.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace pixels
{
// Stored byte order of a pixel (little-endian ARGB).
constexpr int blue = 0, green = 1, red = 2, alpha = 3;

// Copy on write: an image whose pixels are shared (a picture decoded once and shown in several places holds the
// same pixels in each) gets pixels of its own before it is written, so that a change shows in that image only.
inline void own (juce::Image& image)
{
    image.duplicateIfShared();
}

inline bool usable (const juce::Image* image)
{
    return image != nullptr && image->isValid() && image->getFormat() == juce::Image::ARGB;
}

// trunc(v) clamped to 0..255.
inline juce::uint8 sat (float v)
{
    if (! (v > 0.0f))
        return 0;
    return v >= 255.0f ? (juce::uint8) 255 : (juce::uint8) (int) v;
}

// A region after clipping: destination (x, y), size (w, h), source offset (sx, sy).
struct region
{
    int x = 0, y = 0, w = 0, h = 0, sx = 0, sy = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// Clips a region against a destination of dw x dh and a source of sw x sh.
inline region clip (int dw, int dh, int sw, int sh, int x, int y, int w, int h, int sx, int sy)
{
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    if (y + h >= dh) h = dh - y;
    if (x + w >= dw) w = dw - x;
    if (sx < 0) { w += sx; x -= sx; sx = 0; }
    if (sy < 0) { h += sy; y -= sy; sy = 0; }
    w = std::min (w, sw - sx);
    h = std::min (h, sh - sy);
    return { x, y, w, h, sx, sy };
}

inline region clip (const juce::Image& dst, const juce::Image& src, int x, int y, int w, int h, int sx, int sy)
{
    return clip (dst.getWidth(), dst.getHeight(), src.getWidth(), src.getHeight(), x, y, w, h, sx, sy);
}

// Runs f (destination pixel, source pixel) over a clipped region.
template <typename F>
void forEachPair (juce::Image& dst, const juce::Image& src, const region& r, F&& f)
{
    if (r.empty())
        return;
    own (dst);
    juce::Image::BitmapData d (dst, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData s (src, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < r.h; ++row)
    {
        auto* dp = d.getPixelPointer (r.x, r.y + row);
        const auto* sp = s.getPixelPointer (r.sx, r.sy + row);
        for (int i = 0; i < r.w; ++i, dp += 4, sp += 4)
            f (dp, sp);
    }
}

// Runs f (pixel) over every pixel of an image.
template <typename F>
void forEachPixel (juce::Image& image, F&& f)
{
    own (image);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < d.height; ++y)
    {
        auto* p = d.getLinePointer (y);
        for (int x = 0; x < d.width; ++x, p += 4)
            f (p);
    }
}
} // namespace pixels
} // namespace tubeforge
