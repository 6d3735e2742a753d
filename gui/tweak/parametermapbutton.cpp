/*
 * Picks the form of the plain-value dialog from the parameter's stored value and draws the button
 * that opens it. The base class handles the click and calls openParameterDialog, which reads the
 * value at that moment, so the form follows a value that changed since the last click.
 */
#include "gui/tweak/parametermapbutton.h"

#include "gui/tweak/exposedvaluedialog.h"

namespace tubeforge
{
parametermap_popup_button::parametermap_popup_button (II_circuit* c, const juce::String& name, juce::Component* parent,
                                                      genericlistener* l, const juce::Image* i)
    : parameterPopupButton (c, name, parent, l), icon (i)
{
}

int parametermap_popup_button::valueTypeFor (const juce::var& value)
{
    if (value.isInt())
        return 0;
    if (value.isDouble())
        return 1;
    if (value.isString())
        return 2;
    return 0;
}

juce::Component* parametermap_popup_button::openParameterDialog()
{
    const int type = valueTypeFor (circuit->getParameter (parameterName));
    // The base class checks the circuit for null before it calls this, and afterwards tracks the
    // dialog without owning it.
    return new exposedvalue_popup_expanded (circuit, parameterName, type, dialogParent, listener);
}

void parametermap_popup_button::paint (juce::Graphics& g)
{
    if (icon != nullptr && icon->isValid())
        g.drawImageAt (*icon, getWidth() / 2 - icon->getWidth() / 2, getHeight() / 2 - icon->getHeight() / 2);
    else
    {
        // A tag: the parameter leaves the circuit under a name of its own.
        const auto r = getLocalBounds().toFloat().reduced (5.0f);
        // At the button's 24 pixels the tag spans 5 to 19: the hole lies at x 8 to 12 and the line
        // runs from 14 to 17.
        g.setColour (juce::Colour (0xffd8c690));
        g.drawRoundedRectangle (r, 3.0f, 1.5f);
        g.fillEllipse (r.getX() + 3.0f, r.getCentreY() - 2.0f, 4.0f, 4.0f);
        g.drawLine (r.getX() + 9.0f, r.getCentreY(), r.getRight() - 2.0f, r.getCentreY(), 1.5f);
    }
    paintHoverOutline (g);
}

juce::String parametermap_popup_button::getTooltip()
{
    return "This parameter can optionally be controlled at the front GUI. Please click here to give it a global name.";
}
} // namespace tubeforge
