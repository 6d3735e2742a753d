/*
 * Draws the button pictures and hands them to the art folder as filmstrips. A frame painter turns
 * one state and one light direction into an image; writeStrips runs it over the position letters
 * and the three states, and writeSwitches supplies the painters, names and captions. In the
 * painters the light vector l places highlights on the side of +l and shifts shadows towards -l,
 * so the same control looks different from letter to letter.
 */
#include "tools/guiart/switches.h"

#include "tools/guiart/light.h"
#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

#include <tuple>

namespace tubeforge::guiart
{
namespace
{
// Hover stands for an off control under the mouse, so the painters show it in the off position
// with an accent. A control that is on has no separate hover picture.
enum class state
{
    off,
    hover,
    on
};

// Chrome nut and a bat lever pointing up when on, down when off.
juce::Image toggleFrame (state s, const lightDirection& light)
{
    const int w = 40, h = 56;
    auto image = newImage (w, h);
    juce::Graphics g (image);
    const juce::Point<float> c (w / 2.0f, h / 2.0f);
    const auto l = light.towardsLight;

    // Hex nut and washer.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    // Shadows are painted before the parts that cast them and shifted away from the light, so just
    // the far edge stays visible.
    g.fillEllipse (juce::Rectangle<float> (30.0f, 30.0f).withCentre (c - l * 2.0f));
    // The gradient runs from the lit edge through the centre to the opposite edge. The nut repeats
    // this over its own smaller radius, so both parts agree on where the light is.
    juce::ColourGradient washer (juce::Colour (0xffd8d5cf), c.x + l.x * 14, c.y + l.y * 14, juce::Colour (0xff55524d),
                                 c.x - l.x * 14, c.y - l.y * 14, false);
    g.setGradientFill (washer);
    g.fillEllipse (juce::Rectangle<float> (28.0f, 28.0f).withCentre (c));
    juce::Path nut;
    nut.addPolygon (c, 6, 10.0f, juce::MathConstants<float>::pi / 6.0f);
    juce::ColourGradient nutFill (juce::Colour (0xfff0eee9), c.x + l.x * 10, c.y + l.y * 10, juce::Colour (0xff6b6863),
                                  c.x - l.x * 10, c.y - l.y * 10, false);
    g.setGradientFill (nutFill);
    g.fillPath (nut);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (nut, juce::PathStrokeType (0.8f));

    // Lever: a tapered chrome bat from the pivot towards the top (on) or bottom (off).
    const float dir = s == state::on ? -1.0f : 1.0f;
    const juce::Point<float> tip (c.x, c.y + dir * 24.0f);
    juce::Path bat;
    bat.startNewSubPath (c.x - 3.0f, c.y);
    bat.lineTo (tip.x - 4.5f, tip.y);
    bat.lineTo (tip.x + 4.5f, tip.y);
    bat.lineTo (c.x + 3.0f, c.y);
    bat.closeSubPath();
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillPath (bat, juce::AffineTransform::translation (-l.x * 3.0f, -l.y * 3.0f + 2.0f));
    // Both ends share the same y, so the shading runs straight across the lever: grey at the sides
    // with a white streak between.
    juce::ColourGradient chrome (juce::Colour (0xff8c8983), c.x - 5.0f, 0, juce::Colour (0xff8c8983), c.x + 5.0f, 0,
                                 false);
    // The streak moves towards the light: l.x = 0.5 puts it at 0.65 of the width. With l.x between
    // -1 and 1 it stays within 0.2 to 0.8, inside the 0 to 1 range a gradient stop must keep.
    chrome.addColour (0.5 + l.x * 0.3, juce::Colours::white);
    g.setGradientFill (chrome);
    g.fillPath (bat);
    g.setGradientFill (chrome);
    // The ball is 10 wide around the same x as the pivot, exactly the span of the chrome gradient,
    // so the streak continues from the lever into it.
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (tip));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (tip), 0.7f);
    if (s == state::hover)
    {
        g.setColour (palette::amber.withAlpha (0.35f));
        g.drawEllipse (juce::Rectangle<float> (31.0f, 31.0f).withCentre (c), 1.6f);
    }
    return image;
}

// A rounded rubber key with a lamp window that glows amber when on.
juce::Image pushFrame (state s, const lightDirection& light)
{
    const int w = 56, h = 30;
    auto image = newImage (w, h);
    juce::Graphics g (image);
    // The key ends at y = 27 of 30, which leaves room for the shadow that drops 2 pixels below it.
    const auto key = juce::Rectangle<float> (2.0f, 2.0f, w - 4.0f, h - 5.0f);
    const auto l = light.towardsLight;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // Sideways the shadow follows the light, but downwards it is a fixed 2 pixels, so the key
    // looks raised for any light direction.
    g.fillRoundedRectangle (key.translated (-l.x * 2.0f, 2.0f), 5.0f);
    const auto top = s == state::hover ? palette::steelLight.brighter (0.3f) : palette::steelLight;
    // Only the ends' x positions depend on the light. The ramp still falls from the top edge to
    // the bottom edge and merely slants to one side.
    juce::ColourGradient fill (top.brighter (0.25f), key.getCentreX() + l.x * 20, key.getY(), palette::tolex,
                               key.getCentreX() - l.x * 20, key.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (key, 5.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (key, 5.0f, 1.0f);
    const auto lamp = juce::Rectangle<float> (key.getWidth() - 16.0f, 5.0f).withCentre (key.getCentre());
    if (s == state::on)
    {
        // Four translucent layers, from 6 pixels out to 1.5, add up towards the lamp: the
        // outermost ring gets 12% amber, and next to the lamp all four overlap to about 40% (1 -
        // 0.88^4).
        for (int i = 4; i >= 1; --i)
        {
            g.setColour (palette::lampAmber.withAlpha (0.12f));
            g.fillRoundedRectangle (lamp.expanded ((float) i * 1.5f), 3.0f);
        }
        g.setColour (palette::lampAmber);
        g.fillRoundedRectangle (lamp, 2.5f);
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.fillRoundedRectangle (lamp.reduced (4.0f, 1.6f), 1.0f);
    }
    else
    {
        g.setColour (palette::lampAmber.darker (2.4f));
        g.fillRoundedRectangle (lamp, 2.5f);
    }
    return image;
}

// A stomp-box footswitch seen from above: a chrome dome in a hex nut, pressed down when on.
juce::Image stompFrame (state s, const lightDirection& light)
{
    const int w = 64, h = 64;
    auto image = newImage (w, h);
    juce::Graphics g (image);
    const juce::Point<float> c (w / 2.0f, h / 2.0f);
    const auto l = light.towardsLight;
    juce::Path nut;
    nut.addPolygon (c, 6, 27.0f, 0.0f);
    juce::ColourGradient nutFill (juce::Colour (0xffe8e5df), c.x + l.x * 27, c.y + l.y * 27, juce::Colour (0xff4e4b46),
                                  c.x - l.x * 27, c.y - l.y * 27, false);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (nut, juce::AffineTransform::translation (-l.x * 3.0f, 3.0f));
    g.setGradientFill (nutFill);
    g.fillPath (nut);
    // A smaller dome is what reads as pressed down; the nut around it is the same in all states.
    const float dome = s == state::on ? 15.5f : 17.0f;
    // A radial gradient whose bright centre lies halfway out towards the light. Its second point,
    // on the far edge, sets the radius, so the grey is reached at the rim away from the light.
    juce::ColourGradient domeFill (juce::Colours::white, c.x + l.x * dome * 0.5f, c.y + l.y * dome * 0.5f,
                                   juce::Colour (0xff5a5752), c.x - l.x * dome, c.y - l.y * dome, true);
    g.setGradientFill (domeFill);
    g.fillEllipse (juce::Rectangle<float> (2 * dome, 2 * dome).withCentre (c));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (juce::Rectangle<float> (2 * dome, 2 * dome).withCentre (c), 1.0f);
    if (s == state::hover)
    {
        g.setColour (palette::amber.withAlpha (0.3f));
        g.drawEllipse (juce::Rectangle<float> (2 * dome + 4, 2 * dome + 4).withCentre (c), 1.5f);
    }
    return image;
}

// A key of the title bar: a dark rounded key with its caption printed on it (a text, or an arrow or plus sign for
// captions "<", ">" and "+"); under the mouse it brightens, when on its caption turns amber over a glowing rule.
juce::Image titleKey (state s, const lightDirection& light, const juce::String& caption, int width)
{
    // The key covers y = 1 to 22 of the 24, so its shadow, 1.5 lower, still fits. Of the light
    // just l.x is used here, to shift that shadow; the fill runs straight down.
    const int h = 24;
    auto image = newImage (width, h);
    juce::Graphics g (image);
    const auto key = juce::Rectangle<float> (1.0f, 1.0f, (float) width - 2.0f, (float) h - 3.0f);
    const auto l = light.towardsLight;
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (key.translated (-l.x, 1.5f), 3.0f);
    const auto top = s == state::hover ? palette::steelLight.brighter (0.35f) : palette::steelLight;
    g.setGradientFill (
        juce::ColourGradient (top.brighter (0.2f), 0.0f, key.getY(), palette::tolex, 0.0f, key.getBottom(), false));
    g.fillRoundedRectangle (key, 3.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (key, 3.0f, 0.8f);
    const auto ink = s == state::on ? palette::amber : palette::cream;
    if (s == state::on)
    {
        g.setColour (palette::amber.withAlpha (0.35f));
        // withTop keeps the bottom edge and withHeight then keeps the new top, so the rule covers
        // y = 18 to 20, inset 5 pixels at both sides.
        g.fillRect (key.reduced (5.0f, 0.0f).withTop (key.getBottom() - 4.0f).withHeight (2.0f));
    }
    const auto c = key.getCentre().translated (0.0f, -1.0f);
    // The ink is set after the rule, which has changed the current colour.
    g.setColour (ink);
    if (caption == "<" || caption == ">")
    {
        // The sign mirrors one triangle for both arrows: for ">" the tip is 4 right of the centre
        // and the base 3 left of it, for "<" the other way round.
        const float d = caption == "<" ? -1.0f : 1.0f;
        juce::Path arrow;
        arrow.addTriangle (c.x + 4.0f * d, c.y, c.x - 3.0f * d, c.y - 5.0f, c.x - 3.0f * d, c.y + 5.0f);
        g.fillPath (arrow);
    }
    else if (caption == "+")
    {
        g.fillRect (c.x - 5.0f, c.y - 1.0f, 10.0f, 2.0f);
        g.fillRect (c.x - 1.0f, c.y - 5.0f, 2.0f, 10.0f);
    }
    else
    {
        // Captions other than the three signs, "?" included, need the font here. When its file is
        // missing fontOf throws, and the exception leaves writeSwitches with the remaining strips
        // unwritten.
        g.setFont (fontOf (face::condensedBold, 10.0f).withExtraKerningFactor (0.06f));
        g.drawText (caption, key.translated (0.0f, -1.0f), juce::Justification::centred, false);
    }
    return image;
}

// Draw is anything callable with a state and a light that returns an image, so plain functions and
// the capturing lambda below both fit. Frames of one strip should be the same size, as the
// painters here ensure.
template <typename Draw>
void writeStrips (artFolder& out, const char* name, Draw draw)
{
    // The letters form a zero-terminated string, so a letter added there yields one more strip for
    // each control without a change here.
    for (const char* letter = positionLetters; *letter != 0; ++letter)
    {
        const auto light = lightFor (*letter);
        // The list order is the frame order in the strip, whatever the order of the enum. For the
        // letter A and the name "push" the file is "push_A.b.filmstrip".
        out.writeFilmstrip (juce::String (name) + "_" + juce::String::charToString (*letter) + ".b.filmstrip",
                            { draw (state::off, light), draw (state::hover, light), draw (state::on, light) });
    }
}
} // namespace

void writeSwitches (artFolder& out)
{
    writeStrips (out, "toggle", toggleFrame);
    writeStrips (out, "push", pushFrame);
    writeStrips (out, "stomp", stompFrame);
    // The title bar's keys, each with its caption.
    const std::tuple<const char*, const char*, int> keys[] = {
        { "title_stomps", "STOMPS", 42 }, { "title_amps", "AMPS", 42 },     { "title_effects", "EFFECTS", 48 },
        { "title_prev", "<", 22 },        { "title_next", ">", 22 },        { "title_presets", "PRESETS", 48 },
        { "title_save", "SAVE", 38 },     { "title_add", "+", 22 },         { "title_in", "IN", 26 },
        { "title_out", "OUT", 30 },       { "title_about", "?", 22 },       { "title_options", "OPT", 30 } };
    for (const auto& [name, caption, width] : keys)
    {
        const juce::String text (caption);
        // A plain copy, because C++17 lambdas can't capture a structured binding. Capturing text
        // by reference is enough, as writeStrips finishes with the lambda before text goes out of
        // scope.
        const int w = width;
        writeStrips (out, name,
                     [&text, w] (state s, const lightDirection& light) { return titleKey (s, light, text, w); });
    }
}
} // namespace tubeforge::guiart
