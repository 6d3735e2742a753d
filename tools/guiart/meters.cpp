/*
 * Paints the segment bar meters and the layers of the needle meter, and hands each finished
 * picture to the artFolder under its file name. One function draws all four bar pictures, so a lit
 * and a dark bar share the same geometry and a segment sits at the same pixels in both. The needle
 * meter's layers share one size and are meant to lie over each other at the same origin. Nothing
 * is read from outside and no state is kept, so the pictures don't depend on the order in which
 * they are drawn.
 */
#include "tools/guiart/meters.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/typefaces.h"

#include <cmath>

namespace tubeforge::guiart
{
namespace
{
// Segments from the quiet end (green) through amber to red at the loud end.
juce::Colour segmentColour (float place)
{
    // The higher limit has to be tested first, because a red place also passes the amber test.
    // With 24 segments judged at their middles, 0 to 15 are green, 16 to 20 amber (16.5 / 24 =
    // 0.6875) and 21 to 23 red (21.5 / 24 = 0.896).
    if (place > 0.86f)
        return palette::meterRed;
    if (place > 0.68f)
        return palette::meterAmber;
    return palette::meterGreen;
}

juce::Image barMeter (bool upright, bool lit)
{
    const int length = 128, thickness = 14, segments = 24;
    auto image = newImage (upright ? thickness : length, upright ? length : thickness);
    juce::Graphics g (image);
    g.setColour (palette::meterWell);
    g.fillRoundedRectangle (image.getBounds().toFloat(), 2.0f);
    // Two pixels stay free at each end, so the pitch is 124 / 24 = 5.17 pixels: 3.67 of segment
    // and 1.5 of gap.
    const float pitch = (float) (length - 4) / (float) segments;
    for (int i = 0; i < segments; ++i)
    {
        const float place = ((float) i + 0.5f) / (float) segments;
        const auto colour = segmentColour (place);
        const float along = 2.0f + (float) i * pitch;
        // Screen y grows downwards, so the upright bar counts from the foot: segment 0 spans y
        // 121.8 to 125.5 and segment 23 starts at y 3. The lying bar runs from left to right.
        auto segment = upright ? juce::Rectangle<float> (3.0f, (float) length - along - pitch + 1.0f,
                                                         (float) thickness - 6.0f, pitch - 1.5f)
                               : juce::Rectangle<float> (along, 3.0f, pitch - 1.5f, (float) thickness - 6.0f);
        if (lit)
        {
            // The glow reaches one pixel beyond the segment into the gap and must be painted
            // before the brighter body, which covers its middle.
            g.setColour (colour.withAlpha (0.35f));
            g.fillRect (segment.expanded (1.0f));
            g.setColour (colour.brighter (0.2f));
        }
        else
            g.setColour (colour.darker (2.6f).withMultipliedSaturation (0.5f));
        g.fillRect (segment);
    }
    return image;
}

constexpr int vuWidth = 140, vuHeight = 84;
// The needle's centre of rotation is (70, 106), 22 pixels below the picture's lower edge, so only
// the upper part of the sweep is visible.
const juce::Point<float> vuPivot (vuWidth / 2.0f, vuHeight + 22.0f);

juce::Image vuDial()
{
    auto image = newImage (vuWidth, vuHeight);
    juce::Graphics g (image);
    juce::ColourGradient face (palette::ivory.brighter (0.1f), vuWidth / 2.0f, 0.0f, palette::ivory.darker (0.35f),
                               vuWidth / 2.0f, (float) vuHeight, false);
    g.setGradientFill (face);
    g.fillRect (image.getBounds());
    return image;
}

juce::Image vuScale()
{
    auto image = newImage (vuWidth, vuHeight);
    juce::Graphics g (image);
    const float radius = 86.0f;
    // -20 .. +3 dB over 90 degrees; the red arc from 0 dB up.
    auto angleOf = [] (float db) {
        // Deflection follows the voltage ratio, not the decibels, with +3 dB as full scale. +3 dB
        // gives 1 and 45 degrees, 0 dB gives 0.708 and 18.7 degrees, -20 dB gives 0.071 and -38.6
        // degrees; -45 degrees would be no signal at all.
        const float fraction = std::pow (10.0f, db / 20.0f) / std::pow (10.0f, 3.0f / 20.0f);
        return juce::degreesToRadians (-45.0f + 90.0f * fraction);
    };
    // Angle 0 points straight up and grows clockwise, as in addCentredArc, which keeps the marks
    // on the arcs.
    auto at = [&] (float r, float a) {
        return juce::Point<float> (vuPivot.x + r * std::sin (a), vuPivot.y - r * std::cos (a));
    };
    juce::Path arc, red;
    arc.addCentredArc (vuPivot.x, vuPivot.y, radius, radius, 0.0f, angleOf (-20.0f), angleOf (0.0f), true);
    red.addCentredArc (vuPivot.x, vuPivot.y, radius, radius, 0.0f, angleOf (0.0f), angleOf (3.0f), true);
    g.setColour (juce::Colour (0xff2a2520));
    g.strokePath (arc, juce::PathStrokeType (1.2f));
    g.setColour (palette::meterRed.darker (0.3f));
    g.strokePath (red, juce::PathStrokeType (3.0f));
    const float marks[] = { -20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3 };
    g.setFont (fontOf (face::condensedBold, 9.0f));
    for (float db : marks)
    {
        const float a = angleOf (db);
        // The 0 mark stays dark although the red arc starts there; only marks above it are red.
        g.setColour (db > 0 ? palette::meterRed.darker (0.3f) : juce::Colour (0xff2a2520));
        g.drawLine (juce::Line<float> (at (radius, a), at (radius + 6.0f, a)), 1.2f);
        const auto label = juce::Rectangle<float> (22.0f, 10.0f).withCentre (at (radius + 13.0f, a));
        // The sign is dropped, so -3 and +3 both read "3" and differ by side and colour.
        g.drawText (juce::String ((int) std::abs (db)), label, juce::Justification::centred, false);
    }
    g.setColour (juce::Colour (0xff2a2520));
    g.setFont (fontOf (face::serifBold, 13.0f));
    g.drawText ("VU", juce::Rectangle<float> (0.0f, 52.0f, (float) vuWidth, 16.0f), juce::Justification::centred,
                false);
    return image;
}

juce::Image vuShadow()
{
    auto image = newImage (vuWidth, vuHeight);
    juce::Graphics g (image);
    // Past the gradient's end at y 18 its last colour continues, which is transparent, so the rest
    // of the dial is not darkened.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                0.0f, 18.0f, false);
    g.setGradientFill (shade);
    g.fillRect (image.getBounds());
    return image;
}

juce::Image vuGlass()
{
    auto image = newImage (vuWidth, vuHeight);
    juce::Graphics g (image);
    juce::Path glare;
    glare.startNewSubPath (0.0f, 0.0f);
    glare.lineTo (vuWidth * 0.55f, 0.0f);
    glare.quadraticTo (vuWidth * 0.3f, vuHeight * 0.3f, 0.0f, vuHeight * 0.55f);
    glare.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillPath (glare);
    return image;
}

juce::Image vuFront()
{
    auto image = newImage (vuWidth, vuHeight);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();
    juce::Path frame;
    frame.addRectangle (bounds);
    frame.addRoundedRectangle (bounds.reduced (5.0f), 4.0f);
    // Even-odd filling leaves the inner rounded rectangle unpainted whichever way the two outlines
    // run; the bezel must not cover the dial.
    frame.setUsingNonZeroWinding (false);
    juce::ColourGradient bezel (juce::Colour (0xff3f3b37), 0, 0, juce::Colour (0xff0f0e0d), 0, (float) vuHeight, false);
    g.setGradientFill (bezel);
    g.fillPath (frame);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (bounds.reduced (5.0f), 4.0f, 1.2f);
    // The needle's pivot cover at the bottom.
    g.setColour (juce::Colour (0xff151312));
    g.fillRect (juce::Rectangle<float> (60.0f, 12.0f).withCentre ({ vuWidth / 2.0f, vuHeight - 8.0f }));
    return image;
}
} // namespace

void writeMeters (artFolder& out)
{
    // A bar meter reads its lit picture from "_min.png" and its dark one from "_max.png".
    out.writePng ("meter_v_min.png", barMeter (true, true));
    out.writePng ("meter_v_max.png", barMeter (true, false));
    out.writePng ("meter_h_min.png", barMeter (false, true));
    out.writePng ("meter_h_max.png", barMeter (false, false));
    // The numbers run from the opaque dial at the back to the bezel in front.
    out.writePng ("vu_0.png", vuDial());
    out.writePng ("vu_1.png", vuScale());
    out.writePng ("vu_2.png", vuShadow());
    out.writePng ("vu_3.png", vuGlass());
    out.writePng ("vu_4.png", vuFront());
}
} // namespace tubeforge::guiart
