/*
 * Renders a sampled function or a set of filter roots into a new image. Both drawings first build
 * a path in the data's own units and then scale it to the pixel area inside a margin, so no axis
 * arithmetic is needed while collecting points. The path is transformed before it is stroked,
 * which keeps lines one pixel thick at any scale.
 */
#include "gui/look/curvedrawing.h"

#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/palette.h"

namespace tubeforge
{
juce::Image drawTransferCurve (int width, int height, float xFrom, float xTo, const std::function<float (float)>& valueAt)
{
    auto image = newSoftwareImage (width, height);
    const auto background = palette::curveBackgroundColour();
    juce::Graphics g (image);
    g.fillAll (background);
    drawGlassFrame (g, nullptr, 0, image.getWidth(), image.getHeight(), false, false, 1.0f, -100.0f, 1.0f);

    const int w = image.getWidth(), h = image.getHeight();
    // With 100 columns from 0 to 1 the step is 0.01 and the last sample is taken at 0.99.
    const float step = (xTo - xFrom) / (float) w;
    juce::Path curve;
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < w; ++i)
    {
        const float x = xFrom + (float) i * step;
        const float v = valueAt (x);
        if (i == 0)
        {
            curve.startNewSubPath (x, v);
            lowest = highest = v;
        }
        else
        {
            curve.lineTo (x, v);
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    }
    g.setColour (background.contrasting (1.0f));
    const juce::Rectangle<float> area (3.0f, 3.0f, (float) w - 6.0f, (float) h - 6.0f);
    // The comparisons are negated so that a NaN step or span also ends here instead of reaching
    // the scaling.
    if (! (step > 0.0f) || ! (highest > lowest) || ! std::isfinite (highest - lowest))
    {
        // Nothing to scale: a level line through the middle.
        g.drawHorizontalLine (h / 2, area.getX(), area.getRight());
        return image;
    }
    // Image y grows downwards, hence the flip. With h = 100 the lowest value is fitted to y = 3
    // and flipped to 97, the highest goes from 97 to 3, so the margin is kept.
    const auto fit = curve.getTransformToScaleToFit (area, false);
    g.strokePath (curve, juce::PathStrokeType (1.0f), fit.followedBy (juce::AffineTransform::verticalFlip ((float) h)));
    return image;
}

juce::Image drawPoleZeroDiagram (int width, int height, const std::vector<std::complex<double>>& poles,
                                 const std::vector<std::complex<double>>& zeros)
{
    auto image = newSoftwareImage (width, height);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    juce::Path plane;
    plane.addEllipse (-1.0f, -1.0f, 2.0f, 2.0f);
    for (const auto& z : zeros)
        plane.addEllipse ((float) z.real() - 0.025f, (float) z.imag() - 0.025f, 0.05f, 0.05f);
    for (const auto& p : poles)
        plane.addRectangle ((float) p.real() - 0.025f, (float) p.imag() - 0.025f, 0.05f, 0.05f);
    const juce::Rectangle<float> area (10.0f, 10.0f, (float) image.getWidth() - 20.0f, (float) image.getHeight() - 20.0f);
    // An image of 20 pixels or less on a side has no room inside the margin and stays plain white.
    if (area.isEmpty())
        return image;
    plane.applyTransform (plane.getTransformToScaleToFit (area, true));
    g.setColour (juce::Colours::black);
    g.strokePath (plane, juce::PathStrokeType (1.0f));
    return image;
}
} // namespace tubeforge
