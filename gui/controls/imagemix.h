#pragma once
// Pixel operations the control faces are drawn with, on premultiplied ARGB images, clipped to both images.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::imagemix
{
// Mixes two regions of the source (a with weight wa, b with 1 - wa) and composites the mix over the destination
// rectangle (source-over).
void blendCrossfadeOver (juce::Image& destination, juce::Rectangle<int> area, const juce::Image& source,
                         juce::Point<int> a, juce::Point<int> b, float wa);
// The same with the two regions taken from two images.
void blendCrossfadeOver (juce::Image& destination, juce::Rectangle<int> area, const juce::Image& sourceA,
                         juce::Point<int> a, const juce::Image& sourceB, juce::Point<int> b, float wa);
// destination = weight x source + (1 - weight x source alpha / 255) x destination.
void blendImageMix (juce::Image& destination, const juce::Image& source, float weight, juce::Rectangle<int> area,
                    juce::Point<int> sourceOrigin);
// Multiplies red, green and blue of every pixel by the factor, saturating; alpha kept.
void scaleImageRgb (juce::Image& image, float factor);
// Sets every pixel to the colour premultiplied by the pixel's own alpha.
void tintImage (juce::Image& image, juce::Colour colour);
// A two-part strip folded into its upper half: each colour channel raised by t x colour x channel / 32768,
// t = max(0, red of the reflection map - 120).
juce::Image foldImageHalves (const juce::Image& twoPart, juce::Colour colour);
// Copies the source into the area with all four channels multiplied by the opacity.
void copyImageWithOpacity (juce::Image& destination, const juce::Image& source, float opacity, juce::Point<int> at);
// Alpha (0..255) of a pixel, 0 outside the image.
int alphaAt (const juce::Image& image, int x, int y);
} // namespace tubeforge::imagemix
