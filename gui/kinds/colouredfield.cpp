/*
 * Paints an area of one colour into the control's face image, square or with rounded corners,
 * using the colour, corner radius and bounds read from the panel element.
 */
#include "gui/kinds/colouredfield.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
void jControlColouredField::setFill (juce::Colour c, float cornerSize)
{
    colour = c;
    corner = cornerSize;
    invalidateFace();
}

void jControlColouredField::renderFace()
{
    // A radius below 0.1 counts as square, so the default of 0 takes the plain fill.
    if (corner < 0.1f)
    {
        fillImageWithColour (&faceImage, colour);
        return;
    }
    // The rounded shape does not cover the corner pixels, so the face is cleared first; the plain
    // fill above needs no clearing.
    clearImageRect (&faceImage, -1, -1, -1, -1);
    juce::Graphics g (faceImage);
    g.setColour (colour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), corner);
}

jControl* buildColouredField (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlColouredField();
    panel.addControlFromXml (control, &element);
    control->setFill (panelxml::readColour (element, "colLabel", "0xffff0000"),
                      (float) panelxml::readDouble (element, "fAmount2", 0.0));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 64), panelxml::readInt (element, "cy", 64));
    return control;
}
} // namespace tubeforge
