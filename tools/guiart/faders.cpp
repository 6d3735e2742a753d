/*
 * Paints fader caps and packs them into filmstrips, one strip for each orientation and position
 * letter. writeFaders chooses names and letters, writeCap turns the letter into a light direction
 * and gathers the frames, and capFrame paints one frame. Within a strip only the shading changes;
 * the cap stays put in its frame.
 */
#include "tools/guiart/faders.h"

#include "tools/guiart/light.h"
#include "tools/guiart/palette.h"

namespace tubeforge::guiart
{
namespace
{
// Must stay above 1, since writeCap divides by capFrames - 1 so that the first frame has travel 0
// and the last travel 1.
constexpr int capFrames = 16;

// A cap for a horizontal fader (upright, ribbed across); the vertical cap is the same drawing turned a quarter.
juce::Image capFrame (bool horizontal, float travel, const lightDirection& light)
{
    const int w = horizontal ? 22 : 40, h = horizontal ? 40 : 22;
    auto image = newImage (w, h);
    juce::Graphics g (image);
    // Sends (x, y) to (y, 22 - x), so the upright 22 by 40 drawing exactly fills the 40 by 22
    // image.
    if (! horizontal)
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (0.0f, 22.0f));
    // In cap coordinates: 22 wide, 40 high. The light slides across the cap as it moves along its travel.
    const auto cap = juce::Rectangle<float> (2.0f, 2.0f, 18.0f, 36.0f);
    // Moves the gradient's bright end one way and its dark end the other. For letter E the light's
    // x is about -0.06, so shift runs from about 2.7 at travel 0 to -3.3 at travel 1.
    const float shift = (light.towardsLight.x - (travel - 0.5f)) * 6.0f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (cap.translated (1.0f, 2.0f), 3.0f);
    juce::ColourGradient body (palette::steelLight.brighter (0.5f), cap.getCentreX() + shift, cap.getY(),
                               palette::tolex, cap.getCentreX() - shift, cap.getBottom(), false);
    g.setGradientFill (body);
    g.fillRoundedRectangle (cap, 3.0f);
    for (int i = 0; i < 7; ++i)
    {
        const float y = cap.getY() + 6.0f + (float) i * 4.0f;
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawHorizontalLine ((int) y, cap.getX() + 2.0f, cap.getRight() - 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawHorizontalLine ((int) y + 1, cap.getX() + 2.0f, cap.getRight() - 2.0f);
    }
    // Drawn after the ribs so that it covers the middle one's dark groove at y 20.
    g.setColour (palette::cream);
    g.fillRect (cap.getX() + 1.0f, cap.getCentreY() - 1.0f, cap.getWidth() - 2.0f, 2.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (cap, 3.0f, 0.8f);
    return image;
}

void writeCap (artFolder& out, const juce::String& name, bool horizontal, char letter)
{
    const auto light = lightFor (letter);
    juce::Array<juce::Image> frames;
    for (int i = 0; i < capFrames; ++i)
        frames.add (capFrame (horizontal, (float) i / (float) (capFrames - 1), light));
    out.writeFilmstrip (name, frames);
}
} // namespace

void writeFaders (artFolder& out)
{
    for (const char* letter = positionLetters; *letter != 0; ++letter)
    {
        const auto suffix = "_" + juce::String::charToString (*letter);
        writeCap (out, "fader" + suffix + ".h.filmstrip", true, *letter);
        writeCap (out, "fader" + suffix + ".v.filmstrip", false, *letter);
    }
    writeCap (out, "horizdefaultfader_E.h.filmstrip", true, 'E');
    writeCap (out, "vertdefaultfader_E.v.filmstrip", false, 'E');
}
} // namespace tubeforge::guiart
