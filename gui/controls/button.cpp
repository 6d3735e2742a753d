/*
 * Draws a button frame from stored state and turns clicks into values said to the listener.
 * setStrip picks the mode and controlMouseDown acts on it, storing a new value through
 * receiveValue before sayValue reads it back from the binding. A momentary click takes a longer
 * path: renderFace posts a command, handleCommandMessage says the value and starts the release
 * timer, and timerCallbackOther resets the button. build sets all this up from the panel file.
 */
#include "gui/controls/button.h"

#include "gui/controls/hittest.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"

namespace tubeforge
{
jControlButton::jControlButton()
{
    auto& e = getEntry (0);
    e.isInteger = true;
    e.iMin = -1000;
    e.iMax = 1000;
    e.value = 0;
}

void jControlButton::setStrip (juce::Image image, int count, const juce::String& modeText)
{
    strip = image;
    frameCount = count;
    toggle = modeText.equalsIgnoreCase ("Toggle");
    momentary = modeText.equalsIgnoreCase ("Momentary");
    groupButton = modeText.equalsIgnoreCase ("Group button");
    stateReflection = modeText.equalsIgnoreCase ("State reflection");
    auto& e = getEntry (0);
    // The poll periods below replace one set earlier; toggle mode and unknown mode text keep the
    // earlier one. A momentary button needs no polling because its frame follows pressed, not the
    // bound value.
    if (momentary)
    {
        pressed = false;
        receiveValue (e.MapName, 0);
        invalidateFace();
        setPollPeriod (0);
    }
    else if (groupButton)
    {
        receiveValue (e.MapName, 0);
        invalidateFace();
        setPollPeriod (250);
    }
    else if (stateReflection)
    {
        receiveValue (e.MapName, 0);
        invalidateFace();
        setPollPeriod (125);
    }
    else
    {
        stopTimer (releaseTimerId);
    }
}

// receiveValue clamps to iMin..iMax, so the range is opened again here: within 0..1 a momentary
// value of 5 would be stored and said as 1.
void jControlButton::setMomentaryValue (int value)
{
    momentaryValue = value;
    auto& e = getEntry (0);
    e.iMin = -1000;
    e.iMax = 1000;
}

int jControlButton::getMidiMappingType()
{
    if (toggle)
        return midimappingtype::toggle;
    if (momentary || groupButton)
        return midimappingtype::momentary;
    return midimappingtype::notMappable;
}

void jControlButton::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    if (strip.isValid() && frameCount > 0)
    {
        const auto& v = getEntry (0).value;
        // A momentary value of 0 must still show the pressed frame, hence the separate flag.
        const bool on = momentary ? pressed : (int) v != 0;
        int frame = 0;
        if (on)
            frame = frameCount - 1;
        else if (hovering && frameCount == 3)
            frame = 1;
        // Frames are stacked downwards and counted in control heights: three frames at height 20
        // put off at 0, hover at 20 and on at 40.
        blendImageMix (&faceImage, &strip, 1.0f, 0, 0, getWidth(), getHeight(), 0, frame * getHeight());
        shownFrame = frame;
    }
    if (sayPending)
    {
        // Cleared before posting, so a second render before the command arrives cannot say the
        // value twice.
        sayPending = false;
        postCommandMessage (sayCommandId);
    }
}

void jControlButton::handleCommandMessage (int id)
{
    if (id != sayCommandId)
        return;
    sayValue (forceSiblingRefresh, 0);
    if (momentary)
        startTimer (releaseTimerId, releaseMs);
}

void jControlButton::timerCallbackOther (int id)
{
    if (id != releaseTimerId)
        return;
    // The timer would fire again every 125 ms if left running.
    stopTimer (releaseTimerId);
    pressed = false;
    receiveValue (getEntry (0).MapName, 0);
    invalidateFace();
}

void jControlButton::controlMouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    invalidateFace();
}

void jControlButton::controlMouseExit (const juce::MouseEvent&)
{
    hovering = false;
    invalidateFace();
}

void jControlButton::controlMouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    auto& e = getEntry (0);
    if (toggle)
    {
        receiveValue (e.MapName, (int) e.value == 0 ? 1 : 0);
        sayValue (forceSiblingRefresh, 0);
        sayPending = false;
        refreshBubble();
    }
    else if (momentary)
    {
        pressed = true;
        receiveValue (e.MapName, momentaryValue);
        dismissBubble();
        sayPending = true;
        // The value is said once the pressed frame has been drawn; a button that is not on screen (or whose
        // repaints are held back) says it at once instead of never.
        if (! isShowing())
        {
            sayPending = false;
            postCommandMessage (sayCommandId);
        }
    }
    else if (groupButton)
    {
        receiveValue (e.MapName, 1);
        sayValue (true, 0);
        sayPending = false;
        refreshBubble();
    }
    else if (stateReflection)
    {
        sayValue (true, 0);
        sayPending = false;
        refreshBubble();
    }
    invalidateFace();
}

bool jControlButton::hitTest (int x, int y)
{
    if (wholeAreaHit)
        return true;
    if (! strip.isValid())
        return false;
    // Tests the pixel of the frame now shown, so clicks on its transparent parts fall through to
    // what lies behind.
    return alphaAt (strip, x, y + shownFrame * getHeight()) > opaqueEnoughForClick;
}

juce::String jControlButton::fallbackStripName (const jSimpleArchive* archive, const juce::String& name,
                                                const juce::String& letter)
{
    if (archive == nullptr || archive->contains (name))
        return name;
    const auto marker = letter + ".b";
    // The last match is replaced, so a like piece earlier in the name stays. With letter "_C",
    // "key_C.b.filmstrip" becomes "key_A.b.filmstrip" if the archive has it, then _B is tried and
    // so on; if none exists the name comes back unchanged.
    const int at = name.lastIndexOfIgnoreCase (marker);
    if (at < 0)
        return name;
    for (const auto* candidate : { "_A", "_B", "_C", "_D", "_E", "_F", "_G", "_H", "_I" })
    {
        const auto other = name.replaceSection (at, marker.length(), juce::String (candidate) + ".b");
        if (archive->contains (other))
            return other;
    }
    return name;
}

jControl* jControlButton::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    auto* button = new jControlButton();
    panel.addControlFromXml (button, &e);
    button->setWholeAreaHit (readBool (e, "bUseInfo1", false));
    const auto base = readString (e, "filmstrip_p");
    if (base.isEmpty())
    {
        panel.giveUp (button);
        return nullptr;
    }
    const auto letter = positionLetter (panel.getWidth(), place.x, place.cx, buttonLetterThreshold);
    const auto strip = loadFilmstrip (archive, fallbackStripName (archive, base + letter + ".b.filmstrip", letter));
    if (! strip.isValid())
    {
        panel.giveUp (button);
        return nullptr;
    }
    auto mode = readString (e, "cTopLabel");
    // Without cTopLabel, bToggle absent or true gives a toggle; bToggle false gives a group button
    // when bUseInfo3 is true, else a momentary one. State reflection can only be asked for by
    // cTopLabel.
    if (mode.isEmpty())
        mode = readBool (e, "bToggle", true) ? "Toggle" : (readBool (e, "bUseInfo3", false) ? "Group button" : "Momentary");
    button->setStrip (strip.image, strip.frameCount, mode);
    button->setMomentaryValue (readInt (e, "iMomentaryButtonValue", 1));
    button->setForceSiblingRefresh (readBool (e, "bForceSiblingRefresh", false));
    button->setBounds (place.boundsOr (strip.frameWidth, strip.frameHeight));
    return button;
}
} // namespace tubeforge
