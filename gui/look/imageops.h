#pragma once
// Pixel operations on software images, without a drawing context: compositing (plain, with opacity, mixed,
// crossfaded, as a light texture, as an additive glow), copies, clears and fills, per-pixel colour adjustments,
// box-filter resampling, the seven orientation transforms of schematic symbols and the fold of a two-half filmstrip
// image into a tinted picture. Control faces, meter layers, glows, dialog backgrounds and schematic symbols are
// composed with them.
//
// Every image made or touched here is a juce::Image::ARGB software image: four bytes a pixel (blue, green, red,
// alpha in memory), colour premultiplied by alpha. Blends on stored bytes compute in single precision, truncate toward
// zero and clamp to 0..255. Region operations clip the region against both images first; a region that clips to
// nothing, an absent (null) source or an empty destination changes nothing. Colours passed in are unpremultiplied.
// Message thread (paint and layout code); no locks; two operations must not work on one image at once.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
// A cleared ARGB software image of at least 1 x 1.
juce::Image newSoftwareImage (int width, int height);

//======================================================================================================================
// Compositing (dst changes; the sources are read).

// Source-over at (x, y): dst = src + dst * (1 - src.alpha).
void blendImageOver (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h);
// Source-over of the source region starting at (srcX, srcY).
void blendImageRegionOver (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX, int srcY);
// The source scaled by opacity; the destination is weighted by the unscaled source alpha (it darkens by the full
// source alpha, so over a transparent destination the result is the faded source).
void blendImageOverWithOpacity (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h, int srcX,
                                int srcY, float opacity);
// A mix of source and destination by t, then composited over the destination.
void blendImageMix (juce::Image* dst, const juce::Image* src, float t, int x, int y, int w, int h, int srcX, int srcY);
// a * t + b * (1 - t), then over the destination (t = 1 equals source-over of a).
void blendCrossfadeOver (juce::Image* dst, const juce::Image* a, const juce::Image* b, float t, int x, int y, int w,
                         int h, int aX, int aY, int bX, int bY);
// A light texture over the whole destination: colour + 2 * (texture - 127), masked by the texture's alpha, which
// becomes the destination's alpha. Grey 127 leaves the colour as it is.
void blendImageLinearLight (juce::Image* dst, const juce::Image* texture, int srcX);
// Additive glow (per colour): colour + source colour * source alpha * amount; alpha = max of the two. A negative w or
// h stands for the source's width or height.
void addImageGlow (juce::Image* dst, const juce::Image* src, float amount, int x, int y, int w, int h, int srcX,
                   int srcY);
// The glow multiplied by the destination colour (it brightens what is already lit).
void addImageGlowModulated (juce::Image* dst, const juce::Image* src, float amount, int x, int y, int w, int h,
                            int srcX, int srcY);

//======================================================================================================================
// Copies, clears and fills.

// Source pixels copied to (x, y), clipped.
void copyImageInto (juce::Image* dst, const juce::Image* src, int x, int y, int w, int h);
// The source region at (srcX, srcY) of the destination's size copied to the destination's origin.
void copyImageRegion (juce::Image* dst, const juce::Image* src, int srcX, int srcY);
// All pixels, only when both images have the same size.
void copyImagePixels (juce::Image* dst, const juce::Image* src);
// All four channels of the source times opacity (0..1).
void copyImageWithOpacity (juce::Image* dst, const juce::Image* src, float opacity, int x, int y, int w, int h);
// A same-size copy (a blank 1 x 1 image for an absent or empty source).
juce::Image duplicateImage (const juce::Image* src);
// The rectangle becomes transparent black; x or y below 0 count as 0, w or h below 0 stand for the image's size.
void clearImageRect (juce::Image* img, int x, int y, int w, int h);
// Every pixel gets the colour's bytes as they are (not premultiplied).
void fillImagePixels (juce::Image* img, juce::Colour colour);
// Every pixel becomes the colour, premultiplied.
void fillImageWithColour (juce::Image* img, juce::Colour colour);
// Colour channels become the colour times the pixel's own alpha; the colour's alpha plays no part.
void tintImage (juce::Image* img, juce::Colour colour);

//======================================================================================================================
// Per-colour adjustments (each pixel unpremultiplied, changed, premultiplied again).

void setImageHue (juce::Image* img, juce::Colour colour);      // the colour's hue, saturation and brightness kept
void multiplyImageBrightness (juce::Image* img, float f);
void scaleImageRgb (juce::Image* img, float f);                 // red, green, blue times f (clamped)
void boostImageHighlights (juce::Image* img, float f);          // times 1 + brightness * f: bright pixels grow most
void multiplyImageSaturation (juce::Image* img, float f);

//======================================================================================================================
// Resampling: a fixed-point box filter when shrinking (each result pixel the weighted average of the source pixels
// it covers), JUCE's high-quality drawing when the width grows. New images of at least 1 x 1.

juce::Image resizeImage (const juce::Image& src, int w, int h);
juce::Image scaleImage (const juce::Image& src, float factor);
juce::Image scaleImageToFit (const juce::Image& src, int maxW, int maxH);  // proportions kept; may grow

//======================================================================================================================
// Orientations of schematic symbols (new images, pixels copied as stored).

juce::Image rotateImage90 (const juce::Image& src);    // quarter turn clockwise on screen
juce::Image rotateImage180 (const juce::Image& src);
juce::Image rotateImage270 (const juce::Image& src);   // quarter turn counter-clockwise
juce::Image mirrorImage (const juce::Image& src);      // left-right
juce::Image mirrorImage90 (const juce::Image& src);    // transpose
juce::Image mirrorImage180 (const juce::Image& src);   // upside down
juce::Image mirrorImage270 (const juce::Image& src);   // transpose on the other diagonal

//======================================================================================================================
// The fold of a filmstrip image whose upper half is a picture and lower half a mask: the picture with its colour
// raised by tint where the mask's red exceeds 120 (W x H/2; an odd last row is not used).
juce::Image foldImageHalves (const juce::Image& src, juce::Colour tint);
} // namespace tubeforge
