#pragma once
// The dialog of a circuit's parameter transformations: an output parameter name and a transformation statement (an
// expression in x, the stored value) with an equals sign between them. "DONE" with both fields empty changes
// nothing; otherwise the name must be a parameter of the circuit and the statement must evaluate, else the dialog
// says why and stays open. A sound pair becomes the parameter's transformation in the live circuit and the panel
// hears "tweak_parameter_transformation" with the parameter's name. An empty statement for a parameter that has a
// transformation removes it. Opened from a schematic item both fields start empty; opened for one parameter (the
// transformation button beside it) they start with its name and present statement. Message thread only.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class tweak_parameter_transformation : public jpseudomodaldialog, public genericlistener
{
public:
    tweak_parameter_transformation (II_circuit* circuit, const juce::String& parameterName, juce::Component* parent,
                                    genericlistener* listener);

    void resized() override;
    void defaultButtonPressed() override;
    // Fills the fields with the parameter's name and its present statement.
    void showParameter (const juce::String& name);

    juce::TextEditor& getOutputEditor() { return outputEditor; }
    juce::TextEditor& getStatementEditor() { return statementEditor; }
    juce::String getMessage() const { return message.getText(); }

private:
    II_circuit* circuit;
    juce::String parameterName;
    juce::TextEditor outputEditor;
    juce::Label outputCaption, statementCaption, equalsSign;
    juce::TextEditor statementEditor;
    juce::Label message;
};
} // namespace tubeforge
