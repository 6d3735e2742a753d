#include "gui/tweak/transformationdialog.h"

#include "framework/transformation.h"

namespace tubeforge
{
tweak_parameter_transformation::tweak_parameter_transformation (II_circuit* c, const juce::String& name,
                                                                juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Parameters"), circuit (c), parameterName (name)
{
    addAndMakeVisible (outputEditor);
    outputCaption.setText ("Output parameter name", juce::dontSendNotification);
    statementCaption.setText ("Transformation statement", juce::dontSendNotification);
    equalsSign.setText ("=", juce::dontSendNotification);
    for (auto* l : { &outputCaption, &statementCaption, &equalsSign, &message })
    {
        l->setFont (juce::Font (15.0f));
        l->setEditable (false);
        l->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*l);
    }
    message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
    addAndMakeVisible (statementEditor);
    for (auto* e : { &outputEditor, &statementEditor })
    {
        e->setMultiLine (false);
        e->setReturnKeyStartsNewLine (false);
        e->setReadOnly (false);
        e->setCaretVisible (true);
        e->setPopupMenuEnabled (true);
        e->onReturnKey = [this] { defaultButtonPressed(); };
    }
    setSize (600, 400);
    fitToChildren (true);
}

void tweak_parameter_transformation::showParameter (const juce::String& name)
{
    outputEditor.setText (name, false);
    statementEditor.setText (circuit->getTransformation (name), false);
}

void tweak_parameter_transformation::resized()
{
    outputEditor.setBounds (16, 40, 160, 24);
    outputCaption.setBounds (12, 8, 176, 24);
    statementCaption.setBounds (200, 8, 368, 24);
    equalsSign.setBounds (183, 40, 23, 24);
    statementEditor.setBounds (208, 40, 360, 24);
    message.setBounds (12, 68, 556, 24);
    jpseudomodaldialog::resized();
}

void tweak_parameter_transformation::defaultButtonPressed()
{
    if (isClosing())
        return;
    const auto output = outputEditor.getText().trim(), statement = statementEditor.getText().trim();
    if (output.isEmpty() && statement.isEmpty())
    {
        sayAndClose ("Done");
        return;
    }
    const auto stored = circuit->getParameter (output);
    if (output.isEmpty() || stored.isVoid())
    {
        message.setText ("No parameter \"" + output + "\" in this circuit.", juce::dontSendNotification);
        return;
    }
    if (statement.isEmpty() && circuit->getTransformation (output).isNotEmpty())
    {
        circuit->setTransformation (output, {}, true);
        sayAndClose ("tweak_parameter_transformation", output);
        return;
    }
    if (statement.isEmpty())
    {
        message.setText ("Type a transformation statement.", juce::dontSendNotification);
        return;
    }
    const auto result = evaluateTransformation (statement, stored);
    if (result.error.isNotEmpty())
    {
        message.setText (result.error, juce::dontSendNotification);
        return;
    }
    circuit->setTransformation (output, statement, true);
    sayAndClose ("tweak_parameter_transformation", output);
}
} // namespace tubeforge
