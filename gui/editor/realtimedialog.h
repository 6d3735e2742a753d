#pragma once
// rtgui_generic: the dialog of one real-time item of a circuit (a text, a picture from the GUI archive, a progress
// bar). On command 10 it reads the item from its listener with ask ("RTGUI", name, field); when it closes it says
// ("RTGUI", name, result, mode) to the listener, mode "async" when the circuit closed it.

#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class rtgui_generic : public jpseudomodaldialog
{
public:
    static constexpr int refreshCommand = 10;

    rtgui_generic (juce::Component* parent, genericlistener* listener, const juce::String& itemName,
                   const juce::String& button1, const juce::String& button2, const juce::String& button3);

    void handleCommandMessage (int id) override;
    void beforeSend (const juce::String& name, juce::var v1, juce::var v2, juce::var v3) override;
    void closeAsync (const juce::String& message) override;
    void paint (juce::Graphics& g) override;
    void updateLayout() override;

    const juce::String& getText() const { return text; }

private:
    genericlistener* target;
    juce::String item, text, imageName, header, unit;
    juce::Image image;
    double value = 0, from = 0, to = 0;
    bool closedByCircuit = false;
};
} // namespace tubeforge
