#pragma once
// The dialog of a plain circuit value shown in a schematic (an exposed integer, number, text or memory block; an
// inductance or a fixed voltage of a netlist), also opened by the map button beside a parameter in the other tweak
// dialogs: the parameter's name, its global name (the alias under which the module's front-panel controls reach
// it), its value as text checked against the kind the parameter holds (a whole number, a number, any text) and,
// for numbers, the button of its value transformation; below, what the kind is for, with its picture. APPLY (or a click beside the
// dialog) tries the value on a copy of a netlist circuit (valuetrial.h); a refused value keeps the dialog open with
// the reason and changes nothing. Otherwise the global name is set (an empty one removes it), the value written
// into the live circuit, and the panel hears "tweak_exposed_value" with the parameter's name and its global name
// and re-prepares the module. A memory block shows its size; only its global name is edited. Message thread only.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class parametertransformation_popup_button;

class exposedvalue_popup_expanded : public jpseudomodaldialog
{
public:
    // valueType: 0 integer, 1 number, 2 text, 3 memory block.
    exposedvalue_popup_expanded (II_circuit* circuit, const juce::String& parameter, int valueType,
                                 juce::Component* parent, genericlistener* listener);
    ~exposedvalue_popup_expanded() override;

    void defaultButtonPressed() override;
    void updateLayout() override;
    void resized() override;

    int getValueType() const { return valueType; }
    juce::TextEditor& getValueEditor() { return valueEditor; }
    juce::TextEditor& getGlobalNameEditor() { return globalNameEditor; }
    juce::String getMessage() const { return message.getText(); }
    juce::String getTypeDescription() const { return typeDescription.getText(); }
    // Null for texts and memory blocks, whose transformation row says "N/A".
    parametertransformation_popup_button* getTransformationButton() const { return transformationButton.get(); }
    bool showsNotApplicable() const { return notApplicable.isVisible(); }
    // The kind's picture ("typethumbnail_int.png" ... of the GUI archive; empty when missing).
    juce::Image getThumbnail() const { return thumbnail.getImage(); }

private:
    II_circuit* circuit;
    juce::String parameter;
    int valueType;
    juce::Label nameCaption, nameLabel, globalNameCaption, valueCaption, transformationCaption, notApplicable,
        typeDescription, message;
    juce::GroupComponent typeGroup { {}, "Parameter type information" };
    juce::ImageComponent thumbnail;
    juce::TextEditor globalNameEditor, valueEditor;
    std::unique_ptr<parametertransformation_popup_button> transformationButton;
};
} // namespace tubeforge
