/*
 * Carries the hover state and the click handling of the parameter buttons; a derived class
 * supplies the dialog and calls paintHoverOutline at the end of its own paint.
 */
#include "gui/tweak/parameterpopupbutton.h"

namespace tubeforge
{
parameterPopupButton::parameterPopupButton (II_circuit* c, const juce::String& name, juce::Component* parent,
                                            genericlistener* l)
    : circuit (c), parameterName (name), dialogParent (parent), listener (l)
{
    setSize (24, 24);
}

void parameterPopupButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void parameterPopupButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void parameterPopupButton::mouseDown (const juce::MouseEvent&)
{
    if (circuit == nullptr || ! isEnabled())
        return;
    // Kept in a SafePointer, which turns null when the dialog is deleted, so the button cannot be
    // left with a dangling pointer.
    openDialog = openParameterDialog();
}

void parameterPopupButton::paintHoverOutline (juce::Graphics& g)
{
    if (! hovered)
        return;
    g.setOpacity (1.0f);
    g.setColour (juce::Colour (0x77ffffff));
    g.drawRect (getLocalBounds(), 1);
}
} // namespace tubeforge
