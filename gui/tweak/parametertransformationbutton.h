#pragma once
// A small icon button beside a circuit parameter in the tweak dialogs that stands for the parameter's value
// transformation (the expression that turns the value a control sends into the value the circuit receives). A click
// opens the transformation dialog (transformationdialog.h) filled with the parameter's name and its present
// statement; what that dialog accepts becomes the parameter's transformation in the live circuit, and the listener
// handed over hears "tweak_parameter_transformation". The icon ("parametertransformation.png" of the GUI archive)
// is drawn in full while the parameter has a transformation and faint while it has none; the tooltip shows the
// statement. Message thread only.

#include "framework/circuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class parametertransformation_popup_button : public juce::Component, public juce::TooltipClient
{
public:
    parametertransformation_popup_button (II_circuit* circuit, const juce::String& parameterName,
                                          juce::Component* dialogParent, genericlistener* listener);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

    const juce::String& getParameterName() const { return parameterName; }
    const juce::Image& getIcon() const { return icon; }
    // The opacity the icon is drawn with now.
    float iconOpacity() const;
    // The dialog the last click opened (null once it closed).
    juce::Component* getOpenDialog() const { return openDialog.getComponent(); }

private:
    II_circuit* circuit;
    juce::String parameterName;
    juce::Component* dialogParent;
    genericlistener* listener;
    juce::Image icon;
    bool hovered = false;
    juce::Component::SafePointer<juce::Component> openDialog;
};
} // namespace tubeforge
