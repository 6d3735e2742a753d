#include "gui/tweak/exposedvaluedialog.h"

#include "gui/tweak/valuetrial.h"

#include <cmath>
#include <cstdlib>

namespace tubeforge
{
exposedvalue_popup_expanded::exposedvalue_popup_expanded (II_circuit* c, const juce::String& p, int type,
                                                          juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Value of " + p, "APPLY", "apply"), circuit (c), parameter (p), valueType (type)
{
    const auto alias = circuit->getAlias (parameter);
    nameLabel.setText (parameter + (alias.isNotEmpty() && alias != parameter ? " (" + alias + ")" : juce::String()),
                       juce::dontSendNotification);
    for (auto* l : { &nameLabel, &message })
    {
        l->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*l);
    }
    message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
    const auto value = circuit->getParameter (parameter);
    valueEditor.setText (valueType == 3 ? juce::String ((int) (value.getBinaryData() != nullptr ? value.getBinaryData()->getSize() : 0))
                                              + " bytes"
                                        : value.toString(),
                         false);
    valueEditor.setReadOnly (valueType == 3);
    valueEditor.onReturnKey = [this] { defaultButtonPressed(); };
    addAndMakeVisible (valueEditor);
    updateLayout();
}

void exposedvalue_popup_expanded::updateLayout()
{
    centreInParent (340, 130);
}

void exposedvalue_popup_expanded::resized()
{
    jpseudomodaldialog::resized();
    auto area = getLocalBounds().reduced (10);
    nameLabel.setBounds (area.removeFromTop (24));
    valueEditor.setBounds (area.removeFromTop (26));
    message.setBounds (area);
}

void exposedvalue_popup_expanded::defaultButtonPressed()
{
    if (isClosing())
        return;
    if (valueType == 3)
    {
        sayAndClose ("Done");
        return;
    }
    const auto text = valueEditor.getText().trim();
    juce::var value (text);
    if (valueType == 0)
    {
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        {
            message.setText ("Type a whole number.", juce::dontSendNotification);
            return;
        }
        value = text.getIntValue();
    }
    else if (valueType == 1)
    {
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const double number = std::strtod (utf8.c_str(), &end);
        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (number))
        {
            message.setText ("Type a number.", juce::dontSendNotification);
            return;
        }
        value = number;
    }
    if (! valuePassesTrial (*circuit, parameter, value, message))
        return;
    circuit->setParameter (parameter, value, false);
    sayAndClose ("tweak_exposed_value", parameter, circuit->getAlias (parameter));
}
} // namespace tubeforge
