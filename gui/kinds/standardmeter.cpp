/*
 * Paints the lit and dim pictures of a level meter from plain rectangles, then lays glass over
 * them. Both are built on demand by buildMeterImages and kept until the zone colour or the size
 * changes, which drops them together. The inset and the length that place the coloured zone come
 * from the same methods that describe the meter's geometry.
 */
#include "gui/kinds/standardmeter.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
void jControlMetersStandard::setPollFast()
{
    setPollPeriod (25);
}

void jControlMetersStandard::setZoneColour (juce::Colour colour)
{
    zone = colour;
    litImage = {};
    dimImage = {};
    invalidateFace();
}

void jControlMetersStandard::resized()
{
    // Pictures of the old size are dropped before the base class reacts to the new one.
    litImage = {};
    dimImage = {};
    jControlMeters::resized();
}

float jControlMetersStandard::getMeterLength()
{
    // The longer side is the direction of the bar: a meter of 10 by 206 with an inset of 3 has a
    // length of 200.
    return (float) juce::jmax (getWidth(), getHeight()) - 2.0f * getMeterInset();
}

void jControlMetersStandard::buildMeterImages()
{
    if (litImage.isValid() && dimImage.isValid())
        return;
    // At least one pixel each way, so an image can be made even while the control has no size.
    const int W = juce::jmax (1, getWidth()), H = juce::jmax (1, getHeight());
    const float a = getMeterInset(), L = getMeterLength();
    auto bar = newSoftwareImage (W, H);
    {
        juce::Graphics g (bar);
        g.setColour (juce::Colour (0xff00ff00).withMultipliedSaturation (0.75f).withMultipliedBrightness (0.66f));
        g.fillRect (juce::Rectangle<float> (a, a, (float) W - 2 * a, (float) H - 2 * a));
        // The place of value 0 along the bar, as a fraction. If it is 0.75 and the length 200, the
        // zone is the top 50 pixels of an upright meter, or the last 50 of a lying one, starting
        // at 3 + 150 = 153. A square meter counts as upright.
        const float z = (float) normaliseValue (0.0, 0);
        g.setColour (zone);
        if (W <= H)
            g.fillRect (juce::Rectangle<float> (a, a, (float) W - 2 * a, (1.0f - z) * L));
        else
            g.fillRect (juce::Rectangle<float> (a + z * L, a, (1.0f - z) * L, (float) H - 2 * a));
    }
    litImage = bar.createCopy();
    glassLit.reset();
    updateGlassImage (this, glassLit, W, H, 1.0f, 1.0f);
    if (glassLit != nullptr)
        blendImageOver (&litImage, glassLit.get(), 0, 0, W, H);
    // Starts again from the plain bar, not from the lit picture, so the full-strength glass is not
    // darkened along with it. The dim picture gets a weaker glass of its own.
    dimImage = bar.createCopy();
    multiplyImageBrightness (&dimImage, 0.25f);
    multiplyImageSaturation (&dimImage, 2.0f);
    glassDim.reset();
    updateGlassImage (this, glassDim, W, H, 0.66f, 0.5f);
    if (glassDim != nullptr)
        blendImageOver (&dimImage, glassDim.get(), 0, 0, W, H);
}

jControl* buildStandardMeter (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlMetersStandard();
    panel.addControlFromXml (control, &element);
    control->setPollFast();
    control->setZoneColour (panelxml::readColour (element, "colLabel", "0xffff0000"));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 0), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
