/*
 * Paints one small scene from back to front and writes it as a JPEG: wall and floor, the
 * amplifier's cabinet with its control strip, the grille, the microphone and a final sheen. Each
 * step paints over the ones before it, so their order decides what hides what. The cabinet, strip
 * and grille are placed relative to each other, while the microphone has a fixed position that has
 * to be moved along with them.
 */
#include "tools/guiart/referencepicture.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

namespace tubeforge::guiart
{
namespace
{
constexpr int width = 200, height = 150;

// Grille cloth: a dark weave with lighter threads across it.
void paintGrille (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (0xff2a2520));
    g.fillRect (area);
    g.saveState();
    // The clip keeps the threads inside the cloth. It is lifted again before the bevel, which is
    // drawn on the area's own edge.
    g.reduceClipRegion (area.toNearestInt());
    for (float x = area.getX(); x < area.getRight(); x += 2.0f)
    {
        // Threads lie two pixels apart and alternate in strength by their absolute x: x 26 gives
        // 13, odd, so 0.3, and x 28 gives 14, even, so 0.55.
        g.setColour (juce::Colour (0xff6b5c48).withAlpha (((int) x / 2) % 2 == 0 ? 0.55f : 0.3f));
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
    }
    for (float y = area.getY(); y < area.getBottom(); y += 3.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
    }
    // The speaker behind the cloth shows as a darker disc.
    const auto cone = juce::Rectangle<float> (area.getHeight() * 0.8f, area.getHeight() * 0.8f).withCentre (area.getCentre());
    // The radial fade ends exactly at the disc's rim, so the disc shows no hard outline.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.35f), cone.getCentreX(), cone.getCentreY(),
                                juce::Colours::transparentBlack, cone.getRight(), cone.getCentreY(), true);
    g.setGradientFill (shade);
    g.fillEllipse (cone);
    g.restoreState();
    paintBevel (g, area, 1.0f, 0.6f);
}

// A dynamic microphone on a stand, its head towards the grille.
void paintMicrophone (juce::Graphics& g, juce::Point<float> head)
{
    g.setColour (juce::Colour (0xff0d0c0b));
    // For a head at (150, 92) the stand runs from (160, 98) to (184, 144) and the foot ends at x
    // 198. The picture is 200 wide, so a head more than two pixels further right would cut the
    // foot off.
    g.drawLine (head.x + 10.0f, head.y + 6.0f, head.x + 34.0f, (float) height - 6.0f, 3.0f);
    g.drawLine (head.x + 20.0f, (float) height - 5.0f, head.x + 48.0f, (float) height - 5.0f, 3.0f);
    const auto body = juce::Rectangle<float> (head.x, head.y - 5.0f, 26.0f, 10.0f);
    juce::ColourGradient metal (palette::aluminium, body.getX(), body.getY(), palette::aluminiumDark, body.getX(),
                                body.getBottom(), false);
    g.setGradientFill (metal);
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (juce::Colour (0xff1a1918));
    // The front nine pixels, on the side facing the grille, are painted over in black as the
    // microphone's head.
    g.fillRoundedRectangle (body.withWidth (9.0f), 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);
}

juce::Image referencePicture()
{
    auto image = newImage (width, height);
    {
        juce::Graphics g (image);
        juce::ColourGradient wall (juce::Colour (0xff3b352e), 0.0f, 0.0f, juce::Colour (0xff17140f), 0.0f,
                                   (float) height, false);
        g.setGradientFill (wall);
        g.fillAll();
        g.setColour (juce::Colour (0xff0f0d0b));
        // The floor starts at y 128 and the cabinet ends at y 134, so the cabinet stands six
        // pixels into the floor instead of floating above it.
        g.fillRect (0, height - 22, width, 22);
    }
    // The cabinet: tolex round a control strip and the grille.
    const juce::Rectangle<int> cabinet (18, 16, 148, 118);
    paintTolex (image, cabinet, palette::tolex, 80);
    juce::Graphics g (image);
    paintBevel (g, cabinet.toFloat(), 1.5f, 0.5f);
    const juce::Rectangle<int> strip (cabinet.getX() + 8, cabinet.getY() + 8, cabinet.getWidth() - 16, 24);
    paintBrushedMetal (image, strip, palette::aluminium, 81);
    paintBevel (g, strip.toFloat(), 1.0f, 0.5f);
    for (int k = 0; k < 5; ++k)
    {
        // Centres are at x 88, 102, 116, 130 and 144. The first knob starts at x 82.5, just past
        // the label's box, which ends at x 80.
        const auto knob = juce::Rectangle<float> (11.0f, 11.0f)
                              .withCentre ({ (float) strip.getX() + 62.0f + 14.0f * (float) k, (float) strip.getCentreY() });
        g.setColour (palette::bakelite);
        g.fillEllipse (knob);
        g.setColour (palette::bakeliteEdge);
        g.drawEllipse (knob, 1.0f);
        g.setColour (palette::cream);
        g.drawLine (knob.getCentreX(), knob.getCentreY(), knob.getCentreX() + 3.0f, knob.getY() + 1.5f, 1.2f);
    }
    g.setColour (palette::lampRed);
    g.fillEllipse ((float) strip.getRight() - 9.0f, (float) strip.getCentreY() - 2.5f, 5.0f, 5.0f);
    paintPrintedText (g, "FACTORY", strip.toFloat().withWidth (54.0f).withTrimmedLeft (5.0f), fontOf (face::condensedBold, 11.0f),
                      palette::tolex, juce::Justification::centredLeft);
    // The grille spans x 26 to 158 and y 54 to 126, leaving eight pixels of tolex at the sides and
    // below.
    paintGrille (g, juce::Rectangle<float> ((float) cabinet.getX() + 8.0f, (float) strip.getBottom() + 6.0f,
                                            (float) cabinet.getWidth() - 16.0f,
                                            (float) (cabinet.getBottom() - strip.getBottom()) - 14.0f));
    // The microphone's tip lies eight pixels inside the grille's right edge, so it has to follow
    // the grille.
    paintMicrophone (g, { 150.0f, 92.0f });
    paintSheen (g, image.getBounds().toFloat(), 0.15f);
    return image;
}
} // namespace

void writeReferencePicture (artFolder& out)
{
    // JPEG stores no transparency; the wall's fill covers the whole picture first.
    out.writeJpeg ("generic.jpg", referencePicture());
}
} // namespace tubeforge::guiart
