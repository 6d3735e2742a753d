#include "tools/guiart/panels.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

#include <cmath>

namespace tubeforge::guiart
{
namespace
{
// A dark textured surface for dialogs, popup menus and panels without a picture of their own.
juce::Image genericBackground()
{
    // The look and feel's base colour on average, so that dialogs keep the brightness they were designed for.
    auto image = newImage (900, 1500);
    paintTolex (image, image.getBounds(), tubeforge::palette::baseColour(), 3);
    juce::Graphics g (image);
    juce::ColourGradient vignette (juce::Colours::transparentBlack, 450.0f, 500.0f,
                                   juce::Colours::black.withAlpha (0.15f), 0.0f, 0.0f, true);
    g.setGradientFill (vignette);
    g.fillRect (image.getBounds());
    return image;
}

// The title bar's strip: brushed dark metal with a brass edge and the program's name at the left.
juce::Image titleBar()
{
    auto image = newImage (900, 48);
    paintBrushedMetal (image, image.getBounds(), palette::steel, 5);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    paintSheen (g, area, 1.2f);
    g.setColour (palette::brass);
    g.fillRect (area.withTop (area.getBottom() - 2.0f));
    g.setColour (palette::brassDark);
    g.fillRect (area.withTop (area.getBottom() - 3.0f).withHeight (1.0f));
    paintPrintedText (g, "TUBEFORGE", juce::Rectangle<float> (12.0f, 9.0f, 130.0f, 28.0f),
                      fontOf (face::serifBold, 19.0f).withExtraKerningFactor (0.06f), palette::brass,
                      juce::Justification::centredLeft);
    // Wells for the CPU gauge and the preset name.
    for (const auto well :
         { juce::Rectangle<float> (143.0f, 5.0f, 14.0f, 38.0f), juce::Rectangle<float> (490.0f, 12.0f, 162.0f, 24.0f) })
    {
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (well, 3.0f);
        paintBevel (g, well, 1.0f, -0.7f);
    }
    return image;
}

// The mixer dialogs: a plate with a meter bridge at the right and a labelled section per row.
juce::Image mixerPanel (const juce::String& title, int height)
{
    auto image = newImage (440, height);
    paintTolex (image, image.getBounds(), palette::tolex, 17);
    const auto plateArea = image.getBounds().reduced (tolexBorder);
    paintBrushedMetal (image, plateArea, palette::steel, 19);
    juce::Graphics g (image);
    const auto plate = plateArea.toFloat();
    paintSheen (g, plate, 1.0f);
    paintBevel (g, plate, 1.5f, 1.0f);
    paintPrintedText (g, title, plate.withTrimmedLeft (24.0f).withHeight (34.0f).translated (0.0f, 8.0f),
                      fontOf (face::condensedBold, 18.0f).withExtraKerningFactor (0.15f), palette::brass,
                      juce::Justification::centredLeft);
    g.setColour (palette::brass.withAlpha (0.5f));
    g.drawHorizontalLine (48, plate.getX() + 24.0f, plate.getRight() - 24.0f);
    // Meter bridge: a dark well at the right for the level meters.
    const auto well = juce::Rectangle<float> (plate.getRight() - 92.0f, 60.0f, 70.0f, 200.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (well, 4.0f);
    paintBevel (g, well, 1.0f, -0.8f);
    paintCornerScrews (g, plate);
    return image;
}

// The about panel: a large nameplate centred on tolex, with room for the build information below.
juce::Image aboutPanel()
{
    auto image = newImage (520, 320);
    paintTolex (image, image.getBounds(), palette::tolex, 23);
    juce::Graphics g (image);
    const auto plateArea = juce::Rectangle<int> (40, 40, 440, 150);
    paintBrushedMetal (image, plateArea, palette::steelLight, 29);
    const auto plate = plateArea.toFloat();
    paintSheen (g, plate, 1.0f);
    paintBevel (g, plate, 1.5f, 1.0f);
    g.setColour (palette::brass);
    g.drawRoundedRectangle (plate.reduced (8.0f), 5.0f, 1.5f);
    paintPrintedText (g, "TUBEFORGE", plate.withTrimmedTop (22.0f).withHeight (56.0f),
                      fontOf (face::serifBold, 50.0f).withExtraKerningFactor (0.12f), palette::brass,
                      juce::Justification::centred);
    paintPrintedText (g, "GUITAR AND BASS AMPLIFIER SIMULATOR", plate.withTrimmedTop (86.0f).withHeight (22.0f),
                      fontOf (face::condensedBold, 14.0f).withExtraKerningFactor (0.2f), palette::cream,
                      juce::Justification::centred);
    paintCornerScrews (g, plate);
    return image;
}

// A studio microphone seen from the side: a dark grille head on a satin body, for microphones without a picture
// of their own.
juce::Image microphone()
{
    const int size = 160;
    auto image = newImage (size, size);
    juce::Graphics g (image);
    const float cx = size / 2.0f;
    // Body.
    const auto body = juce::Rectangle<float> (cx - 17.0f, 70.0f, 34.0f, 82.0f);
    juce::ColourGradient satin (juce::Colour (0xff2b2926), body.getX(), 0.0f, juce::Colour (0xff2b2926),
                                body.getRight(), 0.0f, false);
    satin.addColour (0.35, juce::Colour (0xff8d8982));
    satin.addColour (0.6, juce::Colour (0xff4a4642));
    g.setGradientFill (satin);
    g.fillRoundedRectangle (body, 6.0f);
    // Brass ring between head and body.
    g.setGradientFill (juce::ColourGradient (palette::brassDark, body.getX(), 0.0f, palette::brass, cx, 0.0f, true));
    g.fillRect (body.getX() - 2.0f, 66.0f, body.getWidth() + 4.0f, 7.0f);
    // Head: a rounded mesh capsule.
    const auto head = juce::Rectangle<float> (cx - 26.0f, 8.0f, 52.0f, 62.0f);
    juce::ColourGradient mesh (juce::Colour (0xff5e5a55), head.getX() + 14.0f, head.getY() + 12.0f,
                               juce::Colour (0xff151413), head.getRight(), head.getBottom(), true);
    g.setGradientFill (mesh);
    g.fillRoundedRectangle (head, 24.0f);
    g.saveState();
    juce::Path clip;
    clip.addRoundedRectangle (head, 24.0f);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    for (float x = head.getX(); x < head.getRight(); x += 3.0f)
        g.drawVerticalLine ((int) x, head.getY(), head.getBottom());
    for (float y = head.getY(); y < head.getBottom(); y += 3.0f)
        g.drawHorizontalLine ((int) y, head.getX(), head.getRight());
    g.restoreState();
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillEllipse (head.getX() + 10.0f, head.getY() + 8.0f, 14.0f, 26.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (head, 24.0f, 1.2f);
    return image;
}

// A speaker seen from the front through its grille: cone, surround and dust cap, centred in a square.
juce::Image speakerCone()
{
    const int size = 256;
    auto image = newImage (size, size);
    juce::Graphics g (image);
    const juce::Point<float> c (size / 2.0f, size / 2.0f);
    g.setColour (juce::Colour (0xff111010));
    g.fillRect (image.getBounds());
    auto circle = [&] (float r) { return juce::Rectangle<float> (2 * r, 2 * r).withCentre (c); };
    juce::ColourGradient frame (juce::Colour (0xff5b5752), c.x, c.y - 128, juce::Colour (0xff1d1b19), c.x, c.y + 128,
                                false);
    g.setGradientFill (frame);
    g.fillEllipse (circle (126.0f));
    juce::ColourGradient surround (juce::Colour (0xff2e2b28), c.x, c.y - 118, juce::Colour (0xff0c0b0a), c.x,
                                   c.y + 118, false);
    g.setGradientFill (surround);
    g.fillEllipse (circle (118.0f));
    juce::ColourGradient cone (juce::Colour (0xff47423c), c.x - 40, c.y - 60, juce::Colour (0xff191715), c.x + 60,
                               c.y + 90, true);
    g.setGradientFill (cone);
    g.fillEllipse (circle (106.0f));
    for (float r = 40.0f; r < 106.0f; r += 9.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.drawEllipse (circle (r), 1.0f);
    }
    juce::ColourGradient cap (juce::Colour (0xff6a645d), c.x - 12, c.y - 18, juce::Colour (0xff1c1a18), c.x + 20,
                              c.y + 26, true);
    g.setGradientFill (cap);
    g.fillEllipse (circle (34.0f));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillEllipse (juce::Rectangle<float> (30.0f, 16.0f).withCentre (c.translated (-9.0f, -14.0f)));
    return image;
}
} // namespace

void writePanels (artFolder& out)
{
    out.writeJpeg ("generic_background.jpg", genericBackground());
    out.writePng ("titlebar.png", titleBar());
    // The input mixer is taller: the tuner runs along its foot while it is open.
    out.writeJpeg ("mixer_input.jpg", mixerPanel ("INPUT MIXER", 350));
    out.writeJpeg ("mixer_output.jpg", mixerPanel ("OUTPUT MIXER", 300));
    out.writePng ("generic_speaker_cone.png", speakerCone());
    out.writePng ("generic_microphone.png", microphone());
    // The stand-alone program's splash shows the nameplate while it starts.
    out.writeJpeg ("splash.jpg", aboutPanel());
}

void writeAboutPanel (artFolder& out)
{
    out.writeJpeg ("about_background.jpg", aboutPanel());
}
} // namespace tubeforge::guiart
