#pragma once
// What the small icon buttons beside a circuit parameter in the tweak dialogs share: a 24-pixel button for one
// parameter of one circuit that outlines itself while the mouse is over it, opens a dialog of its kind on a click
// (into the dialog parent, heard by the listener) and keeps track of that dialog. Message thread only.

#include "framework/circuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class parameterPopupButton : public juce::Component, public juce::TooltipClient
{
public:
    parameterPopupButton (II_circuit* circuit, const juce::String& parameterName, juce::Component* dialogParent,
                          genericlistener* listener);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    const juce::String& getParameterName() const { return parameterName; }
    bool isHovered() const { return hovered; }
    // The dialog the last click opened (null once it closed).
    juce::Component* getOpenDialog() const { return openDialog.getComponent(); }

protected:
    // The dialog of this kind of button for its parameter (called on a click while the button is enabled).
    virtual juce::Component* openParameterDialog() = 0;
    // The outline drawn over the icon while the mouse is over the button.
    void paintHoverOutline (juce::Graphics& g);

    II_circuit* circuit;
    juce::String parameterName;
    juce::Component* dialogParent;
    genericlistener* listener;

private:
    bool hovered = false;
    juce::Component::SafePointer<juce::Component> openDialog;
};
} // namespace tubeforge
