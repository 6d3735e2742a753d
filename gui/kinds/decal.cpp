/*
 * Shows a picture in one of two modes. After setCondition it is shown whole or not at all,
 * depending on whether the polled value equals a number; after setFormula the polled value is
 * turned into the picture's opacity. setImage works out the first visibility from the mode and
 * starts the poll timer, so the mode has to be chosen before it.
 */
#include "gui/kinds/decal.h"

#include "gui/controls/led.h"
#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <algorithm>

namespace tubeforge
{
float jControlDecal::evaluateFormula (const juce::String& text, double x)
{
    // A formula is one whole expression: text left over after it ("x 3") makes it unreadable.
    juce::String error;
    auto cursor = text.getCharPointer();
    // parse moves the cursor past what it has read, and its result is dropped: it only checks the
    // text here. Nothing but whitespace may follow, and an unreadable formula gives 0, a fully
    // transparent picture.
    juce::Expression::parse (cursor, error);
    if (error.isNotEmpty() || ! cursor.findEndOfWhitespace().isEmpty())
        return 0.0f;
    return (float) jControlLED::evaluateExpression (text, x);
}

void jControlDecal::setImage (const juce::Image& newImage)
{
    // The picture's pixels are shared with every other control that shows the same picture (the image operations
    // copy shared pixels before they change them).
    image = newImage.isValid() ? newImage : newSoftwareImage (24, 24);
    // Visibility comes from the stored value until the first poll; in formula mode shown is true
    // and the opacity does the work.
    shown = ! conditionMode || (int) getEntry (0).value == condition;
    setSize (image.getWidth(), image.getHeight());
    invalidateFace();
    startTimer (pollTimer, 98);
}

void jControlDecal::setCondition (int value)
{
    conditionMode = true;
    condition = value;
    opacity = 1.0f;
    auto& e = getEntry (0);
    e.iMin = 0;
    e.iMax = 1000000;
}

void jControlDecal::setFormula (const juce::String& text)
{
    conditionMode = false;
    formula = text;
    opacity = 1.0f;
    auto& e = getEntry (0);
    e.isInteger = false;
    e.fMin = -1000000.0;
    e.fMax = 100000.0;
    e.value = 0.0;
}

void jControlDecal::pollOnce()
{
    if (listener == nullptr)
        return;
    const auto answer = listener->ask ("jControl", getMapName (0), {}, {});
    if (conditionMode)
    {
        // A void answer keeps the last value, so the picture does not flicker when the listener
        // has nothing to say.
        if (! answer.isVoid())
            receiveValue (getMapName (0), answer);
        const bool now = (int) getEntry (0).value == condition;
        if (now != shown)
        {
            shown = now;
            invalidateFace();
        }
        return;
    }
    // This mode redraws at each poll, changed or not, and a void answer is evaluated as x = 0.
    opacity = evaluateFormula (formula, (double) answer);
    invalidateFace();
}

void jControlDecal::timerCallbackOther (int id)
{
    if (id == pollTimer)
        pollOnce();
}

bool jControlDecal::hitTest (int x, int y)
{
    if (! image.isValid() || ! image.getBounds().contains (x, y))
        return false;
    const float alpha = image.getPixelAt (x, y).getFloatAlpha();
    // Only nearly opaque pixels take the mouse, so clicks pass through the clear parts of the
    // picture. In formula mode the opacity counts too: a solid pixel responds at 0.95 but not at
    // 0.5.
    return conditionMode ? shown && alpha > 0.9f : alpha * opacity > 0.9f;
}

void jControlDecal::moved()
{
    invalidateFace();
    jControl::moved();
}

void jControlDecal::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    if (! conditionMode)
        blendImageOverWithOpacity (&faceImage, &image, 0, 0, getWidth(), getHeight(), 0, 0, opacity);
    else if (shown)
        copyImageInto (&faceImage, &image, 0, 0, getWidth(), getHeight());
}

jControl* buildDecal (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)
{
    auto* control = new jControlDecal();
    panel.addControlFromXml (control, &element);
    // The mere presence of "cTopLabel" picks formula mode, and "iCondition1" is then not read.
    if (element.hasAttribute ("cTopLabel"))
        control->setFormula (panelxml::readString (element, "cTopLabel", "X"));
    else
        control->setCondition (panelxml::readInt (element, "iCondition1", 1));
    // setImage sizes the control to the picture, so it must run before the size is limited below.
    control->setImage (panelxml::readImage (archive, panelxml::readString (element, "bg")));
    // The position also decides how much of the picture is kept: at x = 700 on a panel 800 wide, a
    // picture 300 wide is cut to 100. One that starts beyond the edge keeps a size of 1.
    const int x = panelxml::readInt (element, "x", 0), y = panelxml::readInt (element, "y", 0);
    control->setTopLeftPosition (x, y);
    // Only the part of the picture inside the panel is ever seen: the decal's face (its own pixels) covers that
    // part, not a picture larger than the panel.
    if (panel.getWidth() > 0 && panel.getHeight() > 0)
        control->setSize (std::max (1, std::min (control->getWidth(), panel.getWidth() - x)),
                          std::max (1, std::min (control->getHeight(), panel.getHeight() - y)));
    return control;
}
} // namespace tubeforge
