#include "gui/controls/textlabel.h"

#include "gui/controls/controlfont.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
jControlTextLabel::jControlTextLabel() = default;

void jControlTextLabel::fitSize()
{
    font = controlFont (typeface, (float) size, (float) horizontalScale, bold);
    const int w = fixedWidth > 0 ? fixedWidth : (int) std::ceil (font.getStringWidthFloat (text));
    const int h = fixedHeight > 0 ? fixedHeight : (int) std::ceil (font.getHeight());
    setSize (std::max (1, w), std::max (1, h));
    if (iTimer > 0)
        tipformat = "%s";
}

void jControlTextLabel::setText (const juce::String& t, double s, juce::Colour c, juce::Typeface::Ptr tf,
                                 double scale, bool b, int fw, int fh)
{
    text = t;
    size = s;
    colour = c;
    typeface = tf;
    horizontalScale = scale;
    bold = b;
    fixedWidth = fw;
    fixedHeight = fh;
    fitSize();
    invalidateFace();
}

juce::String jControlTextLabel::getShownText() const
{
    if (iTimer > 0)
    {
        const auto v = getEntry (0).value.toString();
        return v.upToFirstOccurrenceOf ("^", false, false);
    }
    return text;
}

void jControlTextLabel::valueChanged()
{
    text = getEntry (0).value.toString();
    fitSize();
    invalidateFace();
}

void jControlTextLabel::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    juce::Graphics g (faceImage);
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (getShownText(), 0, 0, getWidth(), getHeight(), juce::Justification::bottomLeft, 1, 0.5f);
}

jControl* jControlTextLabel::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    auto* label = new jControlTextLabel();
    panel.addControlFromXml (label, &e);
    label->setText (readString (e, "cTopLabel"), readDouble (e, "fLabelSize", 0.0),
                    readColour (e, "colLabel", "0xff000000"), panel.loadTypeface (readString (e, "typeface"), archive),
                    readDouble (e, "fAmount", 1.0), readBool (e, "bUseInfo1", false), readInt (e, "cx", 0),
                    readInt (e, "cy", 0));
    label->setTopLeftPosition (readInt (e, "x", 0), readInt (e, "y", 0));
    return label;
}
} // namespace tubeforge
