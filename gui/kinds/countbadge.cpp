/*
 * Draws a round badge with a number in it and asks for modules to be switched on or off when
 * clicked. Entry 0 carries the on/off value and entry 1 names the count. pollOnce asks the
 * listener for both on a timer and keeps the answers in enabled and count; these two, not the
 * entries' values, decide the drawing, the hit test and what a click says.
 */
#include "gui/kinds/countbadge.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
jControlNumberNotification::jControlNumberNotification()
{
    auto& first = getEntry (0);
    first.MapName = "enabledisable";
    first.isInteger = true;
    first.iMin = 0;
    first.iMax = 1;
    first.value = 0;
    // This name serves until the builder replaces it with the one from "cMapNameNotifications".
    setMapName ("number", 1);
    auto& second = getEntry (1);
    second.isInteger = true;
    second.iMin = 0;
    second.iMax = 1000;
    second.value = 0;
    startTimer (pollTimer, 333);
}

void jControlNumberNotification::setStyle (float a, juce::Colour c)
{
    amount = a;
    colour = c;
    invalidateFace();
}

void jControlNumberNotification::pollOnce()
{
    if (listener == nullptr)
        return;
    // A void answer converts to 0, so a name the listener gives no value for reads as switched
    // off, or as a count of 0.
    const bool nowEnabled = (int) listener->ask ("jControl", getMapName (0), {}, {}) == 1;
    const int nowCount = (int) listener->ask ("jControl", getMapName (1), {}, {});
    // count starts at -1, so the first poll answered with 0 or more passes as a change and sets
    // the tip text.
    if (nowEnabled == enabled && nowCount == count)
        return;
    enabled = nowEnabled;
    count = nowCount;
    invalidateFace();
    const auto n = juce::String (count);
    // The tip names what the next click will do, not the present state.
    tipformat = enabled ? "Disable modules^Click here to disable all modules in this view. There are currently " + n
                              + " module(s) here."
                        : "Enable modules^Click here to enable all modules in this view. There are currently " + n
                              + " module(s) here.";
}

void jControlNumberNotification::timerCallbackOther (int id)
{
    if (id == pollTimer)
        pollOnce();
}

void jControlNumberNotification::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    // The face has been cleared by now, so a count that falls to 0 leaves it empty and not with
    // the last badge.
    if (count <= 0)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    auto fill = colour;
    auto text = juce::Colours::white;
    auto rim = colour.interpolatedWith (juce::Colours::white, 0.5f);
    if (! enabled)
    {
        // While the modules are off, the fill drops to a third of its alpha and the rim to three
        // quarters, and hovering brings both back. The number stays at half alpha either way.
        if (! hovered)
            fill = fill.withMultipliedAlpha (0.33f);
        text = text.withMultipliedAlpha (0.5f);
        if (! hovered)
            rim = rim.withMultipliedAlpha (0.75f);
    }
    juce::Graphics g (faceImage);
    g.setGradientFill (juce::ColourGradient (fill, W, 0.0f, fill.withMultipliedAlpha (0.5f), 0.0f, H, false));
    g.fillEllipse (0.0f, 0.0f, W, H);
    if (hovered || ! enabled)
    {
        g.setGradientFill (juce::ColourGradient (rim, W, 0.0f, rim.withMultipliedAlpha (0.66f), 0.0f, H, false));
        // The half-pixel inset keeps the one-pixel outline inside the face, where its outer half
        // would otherwise be cut off.
        g.drawEllipse (0.5f, 0.5f, W - 1.0f, H - 1.0f, 1.0f);
    }
    // The font is 4 pixels smaller than the badge, so at a height of 12 it would be only 8 high;
    // from there down the number is left out.
    if (H > 12.0f)
    {
        g.setColour (text);
        g.setFont (juce::Font (H - 4.0f, juce::Font::bold));
        g.drawText (juce::String (count), getLocalBounds(), juce::Justification::centred, true);
    }
}

void jControlNumberNotification::controlMouseMove (const juce::MouseEvent&)
{
    hovered = true;
    invalidateFace();
}

void jControlNumberNotification::controlMouseExit (const juce::MouseEvent&)
{
    hovered = false;
    invalidateFace();
}

void jControlNumberNotification::controlMouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // The click does what the badge shows: disable when the modules are on, enable when they are off.
    getEntry (0).value = enabled ? 0 : 1;
    // The drawn state follows enabled, which only a poll changes. Until the listener answers with
    // the new state the badge looks as before, and a second click says the same value again.
    invalidateFace();
    sayValue (true, 0);
}

jControl* buildCountBadge (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlNumberNotification();
    panel.addControlFromXml (control, &element);
    control->setStyle ((float) panelxml::readDouble (element, "fAmount", 2.0),
                       panelxml::readColour (element, "colLabel", "0xffff0000"));
    control->setMapName (panelxml::readString (element, "cMapNameNotifications", "not named"), 1);
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 0), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
