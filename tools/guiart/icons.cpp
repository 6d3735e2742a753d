#include "tools/guiart/icons.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/typefaces.h"

namespace tubeforge::guiart
{
namespace
{
// The folder launcher's icon: a manila folder with its tab, in the warm palette.
juce::Image folderIcon()
{
    auto image = newImage (22, 18);
    juce::Graphics g (image);
    juce::Path back;
    back.addRoundedRectangle (1.0f, 2.0f, 9.0f, 5.0f, 1.5f);
    back.addRoundedRectangle (1.0f, 4.0f, 20.0f, 13.0f, 1.5f);
    g.setColour (palette::brassDark);
    g.fillPath (back);
    g.setGradientFill (juce::ColourGradient (palette::brass.brighter (0.3f), 0.0f, 7.0f, palette::brass, 0.0f, 17.0f,
                                             false));
    g.fillRoundedRectangle (1.0f, 7.0f, 20.0f, 10.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (1.0f, 7.0f, 20.0f, 10.0f, 1.5f, 0.8f);
    return image;
}

// A warning badge: a red rounded tab with a white exclamation mark; the accumulated one is amber with a stack of two
// tabs behind it.
juce::Image errorBadge (bool accumulated)
{
    auto image = newImage (26, 18);
    juce::Graphics g (image);
    const auto colour = accumulated ? palette::lampAmber.darker (0.2f) : palette::lampRed;
    const auto tab = juce::Rectangle<float> (accumulated ? 3.0f : 1.0f, 0.0f, 22.0f, 16.0f);
    if (accumulated)
    {
        g.setColour (colour.darker (0.6f));
        g.fillRoundedRectangle (tab.translated (-2.0f, 2.0f), 4.0f);
    }
    g.setGradientFill (
        juce::ColourGradient (colour.brighter (0.3f), 0.0f, 0.0f, colour.darker (0.4f), 0.0f, 16.0f, false));
    g.fillRoundedRectangle (tab, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (tab, 4.0f, 0.8f);
    g.setColour (juce::Colours::white);
    g.setFont (fontOf (face::sansBold, 13.0f));
    g.drawText ("!", tab, juce::Justification::centred, false);
    return image;
}
// A gig slot's delete icon: a round badge with a white cross, red under the pointer, a duller red otherwise (the slot
// greys it further).
juce::Image deleteIcon (bool hover)
{
    auto image = newImage (18, 18);
    juce::Graphics g (image);
    const auto badge = juce::Rectangle<float> (1.0f, 1.0f, 16.0f, 16.0f);
    const auto colour = hover ? palette::lampRed : palette::lampRed.darker (0.5f);
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), 0.0f, 1.0f, colour.darker (0.3f), 0.0f, 17.0f,
                                             false));
    g.fillEllipse (badge);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (badge, 0.8f);
    g.setColour (juce::Colours::white);
    g.drawLine (5.5f, 5.5f, 12.5f, 12.5f, 2.0f);
    g.drawLine (12.5f, 5.5f, 5.5f, 12.5f, 2.0f);
    return image;
}

// The tweak dialogs' value transformation mark: "f(x)" on a brass disc.
juce::Image transformationIcon()
{
    auto image = newImage (32, 32);
    juce::Graphics g (image);
    const auto disc = juce::Rectangle<float> (2.0f, 2.0f, 28.0f, 28.0f);
    g.setGradientFill (juce::ColourGradient (palette::brass.brighter (0.3f), 0.0f, 2.0f, palette::brassDark, 0.0f,
                                             30.0f, false));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (disc, 1.0f);
    g.setColour (juce::Colours::black);
    g.setFont (fontOf (face::sansBold, 13.0f));
    g.drawText ("f(x)", disc, juce::Justification::centred, false);
    return image;
}

// The thumbnails of a parameter's kind in the plain-value dialog: a switch for whole numbers, a knob for numbers,
// a line of text for texts and a block of rows for memory blocks, on a dark plate.
juce::Image typeThumbnail (int kind)
{
    auto image = newImage (48, 48);
    juce::Graphics g (image);
    const auto plate = juce::Rectangle<float> (1.0f, 1.0f, 46.0f, 46.0f);
    g.setColour (juce::Colour (0xff202020));
    g.fillRoundedRectangle (plate, 6.0f);
    g.setColour (palette::brass);
    g.drawRoundedRectangle (plate, 6.0f, 1.5f);
    switch (kind)
    {
        case 0:
            g.drawRoundedRectangle (16.0f, 10.0f, 16.0f, 28.0f, 4.0f, 2.0f);
            g.fillRoundedRectangle (18.0f, 12.0f, 12.0f, 12.0f, 3.0f);
            break;
        case 1:
            g.drawEllipse (10.0f, 10.0f, 28.0f, 28.0f, 2.0f);
            g.drawLine (24.0f, 24.0f, 33.0f, 15.0f, 2.5f);
            break;
        case 2:
            g.setFont (fontOf (face::sansBold, 20.0f));
            g.drawText ("Abc", plate, juce::Justification::centred, false);
            break;
        default:
            for (int row = 0; row < 4; ++row)
                g.fillRect (10.0f, 10.0f + 8.0f * (float) row, 28.0f, 5.0f);
            break;
    }
    return image;
}
} // namespace

void writeIcons (artFolder& out)
{
    out.writePng ("open_fs.png", folderIcon());
    out.writePng ("integrity_error.png", errorBadge (false));
    out.writePng ("integrity_error_accumulated.png", errorBadge (true));
    out.writePng ("delete_hover.png", deleteIcon (true));
    out.writePng ("delete_nohover.png", deleteIcon (false));
    out.writePng ("parametertransformation.png", transformationIcon());
    const char* thumbnails[4] = { "typethumbnail_int.png", "typethumbnail_float.png", "typethumbnail_text.png",
                                  "typethumbnail_memoryblock.png" };
    for (int kind = 0; kind < 4; ++kind)
        out.writePng (thumbnails[kind], typeThumbnail (kind));
}
} // namespace tubeforge::guiart
