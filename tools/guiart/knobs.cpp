/*
 * Paints rotary knobs as filmstrips, together with a reflection map for each frame and a separate
 * scale picture. writeKnobs walks the styles and position letters and gives knobFrame an angle for
 * every frame, and drawKnob paints the layers from the shadow up to the pointer. All sizes are
 * fractions of the style's skirt radius, so one drawing serves every style. Frames and scale share
 * the same start angle, sweep and centre, which keeps the pointer in line with the ticks.
 */
#include "tools/guiart/knobs.h"

#include "tools/guiart/light.h"
#include "tools/guiart/palette.h"

#include <cmath>

namespace tubeforge::guiart
{
namespace
{
constexpr float sweep = juce::MathConstants<float>::pi * 1.5f; // 270 degrees from minimum to maximum
constexpr float startAngle = -sweep / 2.0f;                     // minimum at 7:30, clockwise from straight up

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 is straight up and grows clockwise because y runs downwards: a quarter turn gives
    // the point to the right of the centre.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void drawKnob (juce::Graphics& g, const knobStyle& style, float angle, const lightDirection& light)
{
    const juce::Point<float> c ((float) style.frameWidth / 2.0f, style.centreY);
    const float r = style.skirtRadius;
    const auto l = light.towardsLight;

    // Cast shadow: away from the lamp, soft.
    for (int i = 6; i >= 1; --i)
    {
        // Six translucent discs, largest first, pile up to about 43 percent black where all
        // overlap and thin out towards the rim. With a radius of 24 the widest reaches 29 and is
        // shifted by 3.8 pixels, which still fits the 84 pixel frame.
        const float spread = (float) i * r * 0.035f;
        g.setColour (juce::Colours::black.withAlpha (0.09f));
        g.fillEllipse (juce::Rectangle<float> (2.0f * (r + spread), 2.0f * (r + spread))
                           .withCentre (c - l * (r * 0.16f)));
    }

    // Skirt with knurled edge: ridges turn with the knob.
    const auto skirt = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
    juce::ColourGradient skirtFill (palette::bakeliteEdge.brighter (0.35f), c.x + l.x * r, c.y + l.y * r,
                                    palette::bakelite, c.x - l.x * r, c.y - l.y * r, false);
    g.setGradientFill (skirtFill);
    g.fillEllipse (skirt);
    const int ridges = 36;
    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        const juce::Point<float> dir (std::sin (a), -std::cos (a));
        // Maps the cosine between ridge and lamp from -1..1 to 0..1. Squaring it keeps the shine
        // near the lamp: opacity is 0.20 facing it, 0.08 side-on and 0.04 facing away. The lamp
        // stays fixed while the ridges turn.
        const float facing = 0.5f + 0.5f * (dir.x * l.x + dir.y * l.y);
        g.setColour (juce::Colours::white.withAlpha (0.04f + 0.16f * facing * facing));
        g.drawLine (juce::Line<float> (onCircle (c, r * 0.86f, a), onCircle (c, r * 0.99f, a)), r * 0.05f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (skirt, 0.8f);

    // Skirt marker: a short cream line on the skirt, visible from any side.
    g.setColour (palette::cream);
    // Starts at 0.80 of the radius because the body, painted next, covers everything inside 0.76.
    g.drawLine (juce::Line<float> (onCircle (c, r * 0.80f, angle), onCircle (c, r * 0.98f, angle)), r * 0.09f);

    // Body: a domed cylinder a little smaller than the skirt.
    const float rb = r * 0.76f;
    const auto body = juce::Rectangle<float> (2.0f * rb, 2.0f * rb).withCentre (c);
    // A radial gradient, unlike the linear ones of skirt and cap: its bright centre lies near the
    // body's lit edge, which makes the top look domed.
    juce::ColourGradient bodyFill (palette::bakeliteEdge.brighter (0.6f), c.x + l.x * rb * 0.9f,
                                   c.y + l.y * rb * 0.9f, palette::bakelite, c.x - l.x * rb * 0.3f,
                                   c.y - l.y * rb * 0.3f, true);
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);
    g.setColour (juce::Colours::black);
    g.drawEllipse (body, 1.0f);

    // Cap: spun aluminium with concentric rings and a highlight towards the lamp.
    const float rc = r * 0.46f;
    const auto cap = juce::Rectangle<float> (2.0f * rc, 2.0f * rc).withCentre (c);
    juce::ColourGradient capFill (palette::aluminium.brighter (0.5f), c.x + l.x * rc * 0.8f, c.y + l.y * rc * 0.8f,
                                  palette::aluminiumDark.darker (0.3f), c.x - l.x * rc, c.y - l.y * rc, false);
    g.setGradientFill (capFill);
    g.fillEllipse (cap);
    // Gives five rings, at 0.25, 0.41, 0.57, 0.73 and 0.89. Each is the amount taken off the cap's
    // radius, so the limit of 1 keeps the circles from collapsing.
    for (float ring = 0.25f; ring < 1.0f; ring += 0.16f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.08f));
        g.drawEllipse (cap.reduced (rc * ring), 0.6f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    // Placed by the light alone and not by the angle, so the highlight stands still while the
    // pointer turns.
    g.fillEllipse (juce::Rectangle<float> (rc * 0.7f, rc * 0.45f).withCentre (c + l * (rc * 0.5f)));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (cap, 0.8f);

    // Pointer: a cream line across body and cap with a dark engraving beside it.
    const juce::Line<float> pointer (onCircle (c, rc * 0.25f, angle), onCircle (c, rb * 0.97f, angle));
    // The dark line is wider than the cream one painted over it and shows as a thin edge on both
    // sides, about half a pixel at radius 24.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawLine (pointer.withShortenedStart (0.0f), r * 0.13f);
    g.setColour (palette::cream);
    g.drawLine (pointer, r * 0.085f);
}

juce::Image knobFrame (const knobStyle& style, float angle, const lightDirection& light)
{
    auto image = newImage (style.frameWidth, style.frameHeight);
    juce::Graphics g (image);
    drawKnob (g, style, angle, light);
    return image;
}

// Where a knob reflects the panel it sits on: strongly on the polished cap, faintly on the bakelite body. The same
// for every frame, since both are round.
juce::Image reflectionMap (const knobStyle& style)
{
    auto image = newImage (style.frameWidth, style.frameHeight);
    juce::Graphics g (image);
    const juce::Point<float> c ((float) style.frameWidth / 2.0f, style.centreY);
    const float r = style.skirtRadius;
    // The body goes first and the cap replaces its middle. The factors 0.76 and 0.46 repeat the
    // body and cap radii in drawKnob and must change together with them, or the reflection no
    // longer fits the picture.
    g.setColour (juce::Colour ((juce::uint8) 170, 0, 0));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r * 0.76f, 2.0f * r * 0.76f).withCentre (c));
    g.setColour (juce::Colour ((juce::uint8) 255, 0, 0));
    g.fillEllipse (juce::Rectangle<float> (2.0f * r * 0.46f, 2.0f * r * 0.46f).withCentre (c));
    return image;
}

// Ticks at 0 to 10 (longer at 0, 5 and 10) and minor ticks between, in white: the knob tints them with its label
// colour.
juce::Image scaleRing (const knobStyle& style)
{
    auto image = newImage (style.frameWidth, style.frameHeight);
    juce::Graphics g (image);
    const juce::Point<float> c ((float) style.frameWidth / 2.0f, style.centreY);
    const float r = style.skirtRadius;
    for (int i = 0; i <= 20; ++i)
    {
        // Steps of 13.5 degrees, so even i are the whole numbers: i = 10 is number 5 at angle 0,
        // straight up, where frame 50 of 101 also points.
        const float a = startAngle + sweep * (float) i / 20.0f;
        const bool major = i % 2 == 0, long_ = i % 10 == 0;
        // Ticks begin outside the skirt, so the knob does not hide them.
        const float inner = r * 1.1f, outer = r * (long_ ? 1.36f : major ? 1.3f : 1.2f);
        g.setColour (juce::Colours::white.withAlpha (major ? 1.0f : 0.7f));
        g.drawLine (juce::Line<float> (onCircle (c, inner, a), onCircle (c, outer, a)), major ? 1.5f : 1.0f);
    }
    return image;
}
} // namespace

const std::vector<knobStyle>& knobStyles()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new style needs room in its frame for the longest ticks, 1.36 times the skirt
    // radius from the centre.
    static const std::vector<knobStyle> styles {
        { "knob", 84, 100, 58.0f, 24.0f, 101 },
        { "knobsmall", 64, 80, 47.0f, 17.0f, 101 },
        { "knobmini", 40, 46, 23.0f, 11.0f, 101 },
    };
    return styles;
}

void writeKnobs (artFolder& out)
{
    for (const auto& style : knobStyles())
    {
        for (const char* letter = positionLetters; *letter != 0; ++letter)
        {
            const auto light = lightFor (*letter);
            juce::Array<juce::Image> frames, maps;
            const auto map = reflectionMap (style);
            for (int i = 0; i < style.frames; ++i)
            {
                // Dividing by frames - 1 puts both ends of the sweep into the strip, 2.7 degrees
                // apart per frame at 101 frames; a style needs at least two frames.
                frames.add (knobFrame (style, startAngle + sweep * (float) i / (float) (style.frames - 1), light));
                // Copies of a juce::Image share their pixels, so repeating the map costs little
                // memory here.
                maps.add (map);
            }
            out.writeFilmstrip (juce::String (style.name) + "_" + juce::String::charToString (*letter)
                                    + ".r.filmstrip",
                                frames, maps);
        }
        // Written once per style, outside the letter loop, because the scale does not depend on
        // the light.
        out.writePng (juce::String (style.name) + "scale.png", scaleRing (style));
    }
}
} // namespace tubeforge::guiart
