/*
 * Draws a button from a picture or a generated arrow square, with optional glass and highlights,
 * and reports its value shortly after a press. The press runs through three steps: the mouse
 * handler sets flags, the next render shows the pressed look and starts a timer, and the timer
 * clears the look and says the value. The glass layer is cached until the button moves or changes
 * size.
 */
#include "gui/kinds/imagebutton.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"

namespace tubeforge
{
void jControlDropDown::generateImage()
{
    image = newSoftwareImage (juce::jmax (1, lookWidth), juce::jmax (1, lookHeight));
    fillImagePixels (&image, colour);
    juce::Graphics g (image);
    drawDropDownArrow (g, this, 0, 0, image.getWidth(), image.getHeight());
}

void jControlDropDown::setLook (int width, int height, juce::Colour c, bool withGlass)
{
    if (width == lookWidth && height == lookHeight && c == colour && withGlass == glass)
        return;
    lookWidth = width;
    lookHeight = height;
    colour = c;
    glass = withGlass;
    // The width and height apply to the generated square only; a picture from the archive keeps
    // its own size.
    if (generated)
    {
        generateImage();
        setSize (image.getWidth(), image.getHeight());
    }
    invalidateFace();
}

void jControlDropDown::setImage (const juce::Image* newImage)
{
    // The value said to the panel has to be an integer: anything else is replaced by 0, and an
    // empty range becomes 0 .. 1.
    auto& e = getEntry (0);
    e.isInteger = true;
    if (! (e.value.isInt() || e.value.isInt64()))
        e.value = 0;
    if (e.iMin == e.iMax)
    {
        e.iMin = 0;
        e.iMax = 1;
    }
    glassImage.reset();
    // A null or invalid picture selects the generated square, which is drawn from the values of
    // setLook().
    generated = newImage == nullptr || ! newImage->isValid();
    if (generated)
        generateImage();
    else
        image = newImage->createCopy();
    setSize (image.getWidth(), image.getHeight());
    invalidateFace();
}

void jControlDropDown::resized()
{
    glassImage.reset();
    jControl::resized();
}

void jControlDropDown::moved()
{
    glassImage.reset();
    jControl::moved();
}

void jControlDropDown::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    const int W = getWidth(), H = getHeight();
    blendImageOver (&faceImage, &image, W / 2 - image.getWidth() / 2, H / 2 - image.getHeight() / 2, image.getWidth(),
                    image.getHeight());
    // Built on the first render after a move or resize has dropped it.
    if (glassImage == nullptr)
        updateGlassImage (this, glassImage, W, H, 0.66f, 1.0f);
    if (glass && glassImage != nullptr)
        blendImageOver (&faceImage, glassImage.get(), 0, 0, W, H);
    const auto k = findColour (juce::TextButton::textColourOnId);
    if (pressed || hovered)
    {
        juce::Graphics g (faceImage);
        // Pressed wins over hovered. With glass the highlight is a frame, full for a press and
        // half as strong for hovering; without glass a press gets a faint frame and hovering a
        // faint fill.
        if (pressed)
        {
            g.setColour (glass ? k : k.withMultipliedAlpha (0.25f));
            g.drawRect (getLocalBounds(), 1);
        }
        else if (glass)
        {
            g.setColour (k.withMultipliedAlpha (0.5f));
            g.drawRect (getLocalBounds(), 1);
        }
        else
        {
            g.setColour (k.withMultipliedAlpha (0.125f));
            g.fillRect (getLocalBounds());
        }
    }
    if (pressed || hovered)
        scaleImageRgb (&faceImage, 1.25f);
    // Starting the delay here rather than in the mouse handler ensures that the pressed face has
    // been rendered before the value is said. The flag is cleared first, so further renders do not
    // restart the timer.
    if (sayPending)
    {
        sayPending = false;
        startTimer (sayTimer, 50);
    }
}

void jControlDropDown::timerCallbackOther (int id)
{
    if (id != sayTimer)
        return;
    // The timer would repeat, so it is stopped to make each press speak once.
    stopTimer (sayTimer);
    // The pressed look ends here, after the delay, and not when the mouse button is released.
    pressed = false;
    invalidateFace();
    sayValue (true, 0);
}

void jControlDropDown::controlMouseMove (const juce::MouseEvent&)
{
    hovered = true;
    invalidateFace();
}

void jControlDropDown::controlMouseExit (const juce::MouseEvent&)
{
    hovered = false;
    invalidateFace();
}

void jControlDropDown::controlMouseDown (const juce::MouseEvent&)
{
    pressed = true;
    sayPending = true;
    invalidateFace();
}

jControl* buildImageButton (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)
{
    auto* control = new jControlDropDown();
    panel.addControlFromXml (control, &element);
    // With all four values at their defaults setLook() returns early and no image exists yet, so
    // the setImage() call below is needed even without a picture.
    control->setLook (panelxml::readInt (element, "cx", 22), panelxml::readInt (element, "cy", 22),
                      panelxml::readColour (element, "colLabel", "0x00000000"),
                      panelxml::readBool (element, "bUseInfo1", true));
    const auto name = panelxml::readString (element, "cTopLabel");
    juce::Image picture;
    // A name the archive does not contain leaves the picture invalid, which leads to the arrow
    // square.
    if (name.isNotEmpty() && archive != nullptr && archive->contains (name))
        picture = panelxml::readImage (archive, name);
    control->setImage (picture.isValid() ? &picture : nullptr);
    // Only the position is set, because setImage() has already given the control the size of its
    // image.
    control->setTopLeftPosition (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0));
    return control;
}
} // namespace tubeforge
