#pragma once
// A small icon button beside a circuit parameter in the tweak dialogs that stands for the parameter's value
// transformation (the expression that turns the value a control sends into the value the circuit receives). A click
// opens the transformation dialog (transformationdialog.h) filled with the parameter's name and its present
// statement; what that dialog accepts becomes the parameter's transformation in the live circuit, and the listener
// handed over hears "tweak_parameter_transformation". The icon ("parametertransformation.png" of the GUI archive)
// is drawn in full while the parameter has a transformation and faint while it has none; the tooltip shows the
// statement. Message thread only.

#include "gui/tweak/parameterpopupbutton.h"

namespace tubeforge
{
class parametertransformation_popup_button : public parameterPopupButton
{
public:
    parametertransformation_popup_button (II_circuit* circuit, const juce::String& parameterName,
                                          juce::Component* dialogParent, genericlistener* listener);

    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

    const juce::Image& getIcon() const { return icon; }
    // The opacity the icon is drawn with now.
    float iconOpacity() const;

private:
    juce::Component* openParameterDialog() override;

    juce::Image icon;
};
} // namespace tubeforge
