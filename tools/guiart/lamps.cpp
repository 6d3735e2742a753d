/*
 * Paints the indicator lamps and the selection dot as single pictures. writeLamps passes each
 * colour to jewel four times, lit and unlit in two sizes, and selectedDot stands apart. The
 * shading comes from a fixed upper left, not from a position letter, so one picture serves every
 * place on the panel.
 */
#include "tools/guiart/lamps.h"

#include "tools/guiart/palette.h"

namespace tubeforge::guiart
{
namespace
{
// A faceted jewel in a chrome bezel; lit, its colour glows and a hot white core shows.
juce::Image jewel (juce::Colour colour, bool lit, int size)
{
    auto image = newImage (size, size);
    juce::Graphics g (image);
    const float s = (float) size;
    const juce::Point<float> c (s / 2.0f, s / 2.0f);
    // Fractions of the picture size, so that the 26 and 18 pixel versions have the same
    // proportions; only the line widths are fixed.
    const float bezel = s * 0.34f, lens = s * 0.25f;
    // The glow is painted before the bezel, which hides the inner discs; the five largest show
    // beyond it. The widest has a radius of 0.474 of the size, just inside the picture's edge at
    // 0.5. Opacity rises from 0.05 for the outermost disc to 0.12 for the innermost.
    if (lit)
        for (int i = 8; i >= 1; --i)
        {
            g.setColour (colour.withAlpha (0.05f + 0.01f * (float) (8 - i)));
            g.fillEllipse (juce::Rectangle<float> (2.0f * (lens + (float) i * s * 0.028f),
                                                   2.0f * (lens + (float) i * s * 0.028f))
                               .withCentre (c));
        }
    juce::ColourGradient ring (juce::Colour (0xffe3e0da), c.x - bezel, c.y - bezel, juce::Colour (0xff4b4844),
                               c.x + bezel, c.y + bezel, false);
    g.setGradientFill (ring);
    g.fillEllipse (juce::Rectangle<float> (2 * bezel, 2 * bezel).withCentre (c));
    // The unlit glass comes from the same colour, darkened and partly drained, so a dark lamp
    // still hints at its hue.
    const auto glass = lit ? colour : colour.darker (2.2f).withMultipliedSaturation (0.6f);
    juce::ColourGradient lensFill (lit ? juce::Colours::white : glass.brighter (0.5f), c.x - lens * 0.25f,
                                   c.y - lens * 0.35f, glass.darker (lit ? 0.3f : 0.6f), c.x + lens, c.y + lens,
                                   true);
    // The gradient's radius is about 1.84 times the lens radius, so this stop lies about 0.55 lens
    // radii from the highlight. At size 26 the white core of a lit lamp therefore fades into the
    // colour within 3.6 pixels.
    lensFill.addColour (0.3, lit ? colour.brighter (0.6f) : glass);
    g.setGradientFill (lensFill);
    g.fillEllipse (juce::Rectangle<float> (2 * lens, 2 * lens).withCentre (c));
    // Facets: a few darker wedges around the lens.
    for (int i = 0; i < 8; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 8.0f;
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.drawLine (c.x, c.y, c.x + lens * std::cos (a), c.y + lens * std::sin (a), 0.6f);
    }
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillEllipse (juce::Rectangle<float> (lens * 0.6f, lens * 0.4f).withCentre (c.translated (-lens * 0.35f,
                                                                                                -lens * 0.45f)));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (juce::Rectangle<float> (2 * bezel, 2 * bezel).withCentre (c), 0.8f);
    return image;
}

juce::Image selectedDot()
{
    auto image = newImage (13, 13);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (1.5f, 2.0f, 10.0f, 10.0f);
    // The highlight sits up and to the left of the dot's centre. The gradient ends 7.5 pixels from
    // it, so the far rim gets the full amber.
    juce::ColourGradient fill (juce::Colours::white, 4.5f, 4.0f, palette::amber.darker (0.2f), 9.0f, 10.0f, true);
    g.setGradientFill (fill);
    g.fillEllipse (1.5f, 1.5f, 10.0f, 10.0f);
    return image;
}
} // namespace

void writeLamps (artFolder& out)
{
    const std::pair<const char*, juce::Colour> colours[] = {
        { "red", palette::lampRed }, { "green", palette::lampGreen },
        { "amber", palette::lampAmber }, { "blue", palette::lampBlue } };
    for (const auto& [name, colour] : colours)
    {
        // Lit and unlit pictures share size and geometry, so swapping one for the other does not
        // move the lamp.
        out.writePng ("led_" + juce::String (name) + ".png", jewel (colour, true, 26));
        out.writePng ("ledbg_" + juce::String (name) + ".png", jewel (colour, false, 26));
        out.writePng ("led_" + juce::String (name) + "_small.png", jewel (colour, true, 18));
        out.writePng ("ledbg_" + juce::String (name) + "_small.png", jewel (colour, false, 18));
    }
    out.writePng ("selected_dot.png", selectedDot());
}
} // namespace tubeforge::guiart
