#include "gui/controls/decoration.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
jControlDecoration::jControlDecoration() = default;

void jControlDecoration::setImage (juce::Image picture)
{
    image = picture.isValid() ? picture : newSoftwareImage (std::max (1, getWidth()), std::max (1, getHeight()));
    setSize (image.getWidth(), image.getHeight());
    invalidateFace();
}

void jControlDecoration::setOpacity (float o)
{
    opacity = o;
    invalidateFace();
}

void jControlDecoration::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    if (image.isValid())
        blendImageMix (&faceImage, &image, opacity, 0, 0, getWidth(), getHeight(), 0, 0);
    if (isBound() && (hovered || pressed))
        scaleImageRgb (&faceImage, pressed ? 1.5f : 1.25f);
}

void jControlDecoration::timerCallbackOther (int id)
{
    if (id != flashTimerId)
        return;
    stopTimer (flashTimerId);
    pressed = false;
    invalidateFace();
    sayValue (true, 0);
}

void jControlDecoration::controlMouseMove (const juce::MouseEvent&)
{
    if (! isBound())
        return;
    hovered = true;
    invalidateFace();
}

void jControlDecoration::controlMouseExit (const juce::MouseEvent&)
{
    if (! isBound())
        return;
    hovered = false;
    invalidateFace();
}

void jControlDecoration::controlMouseDown (const juce::MouseEvent&)
{
    if (! isBound())
        return;
    pressed = true;
    invalidateFace();
    startTimer (flashTimerId, flashMs);
}

jControl* jControlDecoration::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const int x = readInt (e, "x", 0), y = readInt (e, "y", 0);
    auto* decoration = new jControlDecoration();
    panel.addControlFromXml (decoration, &e);
    decoration->setImage (readImage (archive, readString (e, "bg")));
    decoration->setOpacity ((float) readDouble (e, "fAmount", 1.0));
    decoration->setTopLeftPosition (x, y);
    return decoration;
}
} // namespace tubeforge
