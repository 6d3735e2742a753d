#pragma once
// The dialog of a plain circuit value shown in a schematic (an exposed integer, number or text; an inductance or a
// fixed voltage of a netlist): the value as text, checked against the kind the parameter holds (a whole number, a
// number, any text), tried on a copy of a netlist circuit (valuetrial.h), then written into the live circuit; the
// panel hears "tweak_exposed_value" with the parameter's name and its alias and re-prepares the module. Memory
// blocks are shown, not edited. Message thread only.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class exposedvalue_popup_expanded : public jpseudomodaldialog
{
public:
    // valueType: 0 integer, 1 number, 2 text, 3 memory block.
    exposedvalue_popup_expanded (II_circuit* circuit, const juce::String& parameter, int valueType,
                                 juce::Component* parent, genericlistener* listener);

    void defaultButtonPressed() override;
    void updateLayout() override;
    void resized() override;

    juce::TextEditor& getValueEditor() { return valueEditor; }
    juce::String getMessage() const { return message.getText(); }

private:
    II_circuit* circuit;
    juce::String parameter;
    int valueType;
    juce::Label nameLabel, message;
    juce::TextEditor valueEditor;
};
} // namespace tubeforge
