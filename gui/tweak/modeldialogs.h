#pragma once
// The model choice dialogs of the schematic panels: the device model of a triode, a tetrode or pentode, an op-amp or
// a diode, chosen from the built-in library's models of that kind (tubes and op-amps: their large-signal entries;
// diodes: the diode table), with what the library says about the chosen one. DONE (or a click beside the dialog)
// tries the model on a copy of the circuit (valuetrial.h), writes it as the part's text parameter and tells the
// panel ("tweak_triode", "tweak_tetrode", "tweak_opamp", "tweak_diode" with the part's name); a model the analyses
// fail on is refused with their report. Message thread only.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class modelChoiceDialog : public jpseudomodaldialog, private juce::ComboBox::Listener
{
public:
    // kind: "triode", "tetrode", "opamp" or "diode".
    modelChoiceDialog (II_circuit* circuit, const juce::String& part, const juce::String& kind, juce::Component* parent,
                       genericlistener* listener);
    ~modelChoiceDialog() override;

    void defaultButtonPressed() override;
    void updateLayout() override;
    void resized() override;

    juce::ComboBox& getModelBox() { return modelBox; }
    const juce::String& getChosenModel() const { return chosen; }
    juce::String getDescription() const { return description.getText(); }

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void describe();

    II_circuit* circuit;
    juce::String part, kind, chosen;
    juce::StringArray modelNames;  // per item, in item order
    juce::Label heading, description;
    juce::ComboBox modelBox;
};

struct tweak_triode : modelChoiceDialog
{
    tweak_triode (II_circuit* c, const juce::String& part, juce::Component* parent, genericlistener* listener)
        : modelChoiceDialog (c, part, "triode", parent, listener) {}
};
struct tweak_tetrode : modelChoiceDialog
{
    tweak_tetrode (II_circuit* c, const juce::String& part, juce::Component* parent, genericlistener* listener)
        : modelChoiceDialog (c, part, "tetrode", parent, listener) {}
};
struct tweak_opamp : modelChoiceDialog
{
    tweak_opamp (II_circuit* c, const juce::String& part, juce::Component* parent, genericlistener* listener)
        : modelChoiceDialog (c, part, "opamp", parent, listener) {}
};
struct tweak_diode : modelChoiceDialog
{
    tweak_diode (II_circuit* c, const juce::String& part, juce::Component* parent, genericlistener* listener)
        : modelChoiceDialog (c, part, "diode", parent, listener) {}
};
} // namespace tubeforge
