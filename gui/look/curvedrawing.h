#pragma once
// Pictures of the curve objects for the graph control and the tweak pages: the transfer curve of a look-up table
// (white on the dark chassis colour, under a glass frame, larger values higher) and the pole-zero diagram of a pole
// filter cascade (the unit circle, zeros as small circles, poles as small squares, black on white).

#include "circuits/spice/tables/alut.h"
#include "circuits/spice/tables/polefilter.h"

#include <juce_graphics/juce_graphics.h>

#include <complex>
#include <functional>
#include <vector>

namespace tubeforge
{
// One picture with two texts that the drawings leave empty (for captions added by the caller).
struct curveImage
{
    juce::Image image;
    juce::String firstText, secondText;
};

// The curve valueAt(x) evaluated at width inputs from xFrom up to one step below xTo, fitted into the image less a
// 3-pixel margin (without keeping proportions). A range or value span of zero draws a level line through the middle.
juce::Image drawTransferCurve (int width, int height, float xFrom, float xTo, const std::function<float (float)>& valueAt);

// The z-plane: the unit circle, a circle of diameter 0.05 around every zero and a square of side 0.05 around every
// pole, fitted into the image less a 10-pixel margin keeping proportions (roots outside the circle shrink it). The
// imaginary axis points down; the diagram is symmetric for conjugate pairs.
juce::Image drawPoleZeroDiagram (int width, int height, const std::vector<std::complex<double>>& poles,
                                 const std::vector<std::complex<double>>& zeros);

// Appends the transfer curve of a table over the x range of its points (in table input units).
template <typename T, int N>
void drawCurve (const alut<T, N>& table, std::vector<curveImage>& list, int width, int height)
{
    const float xFrom = (float) (table.minX / table.inputScale);
    const float xTo = (float) (table.maxX / table.inputScale);
    list.push_back ({ drawTransferCurve (width, height, xFrom, xTo,
                                         [&table] (float x) { return (float) table.value (static_cast<T> (x)); }),
                      {}, {} });
}

// Appends the pole-zero diagram of the cascade's latest design (the unit circle alone before any design).
template <typename T, int N, int M>
void drawCurve (const polefilter_base<T, N, M>& filter, std::vector<curveImage>& list, int width, int height)
{
    list.push_back ({ drawPoleZeroDiagram (width, height, filter.digitalPoles, filter.digitalZeros), {}, {} });
}
} // namespace tubeforge
