#pragma once
// A small icon button beside a circuit parameter in the tweak dialogs: a click opens the plain-value dialog of that
// parameter (exposedvaluedialog.h) in the form the parameter's stored value asks for (a whole number, a number or a
// text), where the user gives the parameter its global name (the alias under which the module's front-panel
// controls reach it) and its stored value. The listener handed over hears that dialog's "tweak_exposed_value".
// Message thread only.

#include "gui/tweak/parameterpopupbutton.h"

namespace tubeforge
{
class parametermap_popup_button : public parameterPopupButton
{
public:
    // icon: drawn centred at its own size; not owned, must outlive the button (null: a drawn tag is used).
    parametermap_popup_button (II_circuit* circuit, const juce::String& parameterName, juce::Component* dialogParent,
                               genericlistener* listener, const juce::Image* icon);

    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

    // The value type of the plain-value dialog for a stored value: 0 whole number (also void, bool, int64 and
    // anything else), 1 number, 2 text.
    static int valueTypeFor (const juce::var& value);

private:
    juce::Component* openParameterDialog() override;

    const juce::Image* icon;
};
} // namespace tubeforge
