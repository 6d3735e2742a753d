/*
 * Draws a rounded outline with its title set into a gap in the top edge. build reads the look from
 * the panel's XML and hands it to setStyle, which stores it and invalidates the face. renderFace
 * then paints from those stored values and the current size.
 */
#include "gui/controls/groupframe.h"

#include "gui/controls/controlfont.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
jControlGroup::jControlGroup() = default;

void jControlGroup::setStyle (juce::Colour c, float t, float r, const juce::String& text, juce::Typeface::Ptr tf,
                              float size)
{
    colour = c;
    thickness = t;
    cornerSize = r;
    title = text;
    typeface = tf;
    titleSize = size;
    invalidateFace();
}

void jControlGroup::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    juce::Graphics g (faceImage);
    // The XML default for the title size is 0, so the font is held at 1 or more.
    const auto font = controlFont (typeface, std::max (1.0f, titleSize), 1.0f, true);
    g.setFont (font);
    g.setColour (colour);
    const float t = thickness, r = cornerSize, d = titleSize;
    if (title.isNotEmpty())
    {
        // Starts past the rounded corner: corner 5, thickness 2 and title size 12 give x = 5 + 4 +
        // 12 - 5 = 16 and a height of 17.
        const juce::Rectangle<int> area ((int) (r + 2.0f * t + d) - 5, 0, (int) font.getStringWidthFloat (title) + 10,
                                         (int) (5.0f + d));
        g.drawFittedText (title, area, juce::Justification::centredTop, 1);
        // Cut out after the title is drawn and before the outline, whose top edge runs at half the
        // title size and so breaks around the text.
        g.excludeClipRegion (area);
    }
    g.drawRoundedRectangle (t, d / 2.0f, (float) getWidth() - 2.0f * t, (float) getHeight() - d / 2.0f - 2.0f * t, r, t);
}

jControl* jControlGroup::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    auto* group = new jControlGroup();
    panel.addControlFromXml (group, &e);
    group->setStyle (readColour (e, "colLabel", "0xff000000"), (float) readDouble (e, "fAmount", 2.0),
                     (float) readDouble (e, "fAmount2", 5.0), readString (e, "cTopLabel"),
                     panel.loadTypeface (readString (e, "typeface"), archive), (float) readDouble (e, "fLabelSize", 0.0));
    group->setBounds (readInt (e, "x", 0), readInt (e, "y", 0), readInt (e, "cx", 100), readInt (e, "cy", 0));
    return group;
}
} // namespace tubeforge
