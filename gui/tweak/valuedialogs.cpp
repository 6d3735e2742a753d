#include "gui/tweak/valuedialogs.h"

#include "circuits/spice/netlist/componentvalues.h"
#include "gui/tweak/valueentry.h"
#include "gui/tweak/valuetrial.h"

namespace tubeforge
{
namespace
{
juce::String titleOf (const juce::String& designator, const juce::String& parameter)
{
    return designator.isNotEmpty() && designator != parameter ? parameter + " (" + designator + ")" : parameter;
}

// The value text of a field: "4.70 kOhm" without its blank, so that it reads back as typed.
juce::String fieldText (const juce::String& display)
{
    return display.removeCharacters (" ");
}
} // namespace

componentValueDialog::componentValueDialog (II_circuit* c, const juce::String& p, const juce::String& title,
                                            juce::Component* parent, genericlistener* listener, bool withSeries)
    : jpseudomodaldialog (parent, listener, title, "APPLY", "apply"), circuit (c), parameter (p)
{
    auto setUp = [this] (juce::Label& l, const juce::String& text)
    {
        l.setText (text, juce::dontSendNotification);
        l.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (l);
    };
    setUp (valueLabel, "Value");
    setUp (deviationLabel, "Deviation (% of tolerance)");
    setUp (message, {});
    message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
    addAndMakeVisible (valueEditor);
    addAndMakeVisible (deviationEditor);
    valueEditor.setWantsKeyboardFocus (true);
    valueEditor.onReturnKey = [this] { defaultButtonPressed(); };
    deviationEditor.onReturnKey = [this] { defaultButtonPressed(); };
    if (withSeries)
    {
        setUp (seriesLabel, "Series");
        seriesBox.addItemList ({ "E6 (20 %)", "E12 (10 %)", "E24 (5 %)", "E48 (2 %)" }, 1);
        addAndMakeVisible (seriesBox);
    }
    setWantsKeyboardFocus (true);
}

void componentValueDialog::updateLayout()
{
    centreInParent (340, 150);
}

void componentValueDialog::resized()
{
    jpseudomodaldialog::resized();
    auto area = getLocalBounds().reduced (10);
    auto row = [&area] (juce::Label& label, juce::Component& field)
    {
        auto r = area.removeFromTop (26);
        label.setBounds (r.removeFromLeft (170));
        field.setBounds (r.reduced (0, 2));
        area.removeFromTop (4);
    };
    row (valueLabel, valueEditor);
    if (seriesBox.isVisible())
        row (seriesLabel, seriesBox);
    row (deviationLabel, deviationEditor);
    message.setBounds (area);
}

bool componentValueDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        sayAndClose ("Done");
        return true;
    }
    return false;
}

bool componentValueDialog::acceptEntry (const valueEntry& entry, const juce::String& seriesName,
                                        juce::String (*format) (double), int& deviation, juce::String& problem)
{
    if (! entry.valid)
    {
        problem = entry.error;
        return false;
    }
    if (! entry.inSeries)
    {
        valueEditor.setText (fieldText (format (entry.rounded)), false);
        problem = format (entry.value) + " is not in " + seriesName + ": APPLY again for " + format (entry.rounded) + ".";
        return false;
    }
    const auto text = deviationEditor.getText().trim();
    const int v = text.getIntValue();
    if (! (text.isEmpty() || text.containsOnly ("-+0123456789")) || v < -100 || v > 100)
    {
        problem = "The deviation is a whole number from -100 to 100.";
        return false;
    }
    deviation = v;
    return true;
}

void componentValueDialog::defaultButtonPressed()
{
    if (isClosing())
        return;
    juce::var value;
    juce::String problem;
    if (! readFields (value, problem))
    {
        message.setText (problem, juce::dontSendNotification);
        return;
    }
    if (! valuePassesTrial (*circuit, parameter, value, message))
        return;
    circuit->setParameter (parameter, value, false);
    sayAndClose (resultMessage(), parameter);
}

// ---- resistor ------------------------------------------------------------------------------------------------

tweak_resistor::tweak_resistor (II_circuit* c, const juce::String& p, const juce::String& designator,
                                juce::Component* parent, genericlistener* listener)
    : componentValueDialog (c, p, "Resistor " + titleOf (designator, p), parent, listener, true)
{
    const auto fields = decodeResistorValue (c->getParameter (p));
    auto nominal = fields;
    nominal.deviation = 0;
    valueEditor.setText (fieldText (formatResistorValue (nominal)), false);
    seriesBox.setSelectedItemIndex (fields.series >= 0 && fields.series <= 3 ? fields.series : 2, juce::dontSendNotification);
    deviationEditor.setText (juce::String (fields.deviation), false);
    const auto position = "POSITION_" + p;
    if (! c->getParameter (position).isVoid())
    {
        positionLabel.setText ("Position: global name, transformation", juce::dontSendNotification);
        positionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (positionLabel);
        positionMap = std::make_unique<parametermap_popup_button> (c, position, parent, listener, nullptr);
        addAndMakeVisible (*positionMap);
        positionTransformation = std::make_unique<parametertransformation_popup_button> (c, position, parent, listener);
        addAndMakeVisible (*positionTransformation);
    }
    updateLayout();
}

void tweak_resistor::updateLayout()
{
    centreInParent (340, positionMap != nullptr ? 180 : 150);
}

void tweak_resistor::resized()
{
    componentValueDialog::resized();
    if (positionMap == nullptr)
        return;
    auto area = message.getBounds();
    auto row = area.removeFromTop (26);
    message.setBounds (area);
    positionLabel.setBounds (row.removeFromLeft (250));
    positionMap->setBounds (row.removeFromLeft (24).withSizeKeepingCentre (24, 24));
    row.removeFromLeft (8);
    positionTransformation->setBounds (row.removeFromLeft (24).withSizeKeepingCentre (24, 24));
}

bool tweak_resistor::readFields (juce::var& out, juce::String& problem)
{
    auto fields = decodeResistorValue (circuit->getParameter (parameter));
    const int series = juce::jlimit (0, 3, seriesBox.getSelectedItemIndex());
    const auto entry = readResistorEntry (valueEditor.getText(), series, fields);
    static const char* seriesNames[] = { "E6", "E12", "E24", "E48" };
    if (! acceptEntry (entry, seriesNames[series], &formatOhms, fields.deviation, problem))
        return false;
    out = resistorParameterValue (fields);
    return true;
}

// ---- capacitor -----------------------------------------------------------------------------------------------

tweak_capacitor::tweak_capacitor (II_circuit* c, const juce::String& p, const juce::String& designator,
                                  juce::Component* parent, genericlistener* listener)
    : componentValueDialog (c, p, "Capacitor " + titleOf (designator, p), parent, listener, false)
{
    const auto fields = decodeCapacitorValue (c->getParameter (p));
    auto nominal = fields;
    nominal.deviation = 0;
    valueEditor.setText (fieldText (formatCapacitorValue (nominal)), false);
    deviationEditor.setText (juce::String (fields.deviation), false);
    updateLayout();
}

bool tweak_capacitor::readFields (juce::var& out, juce::String& problem)
{
    auto fields = decodeCapacitorValue (circuit->getParameter (parameter));
    const auto entry = readCapacitorEntry (valueEditor.getText(), fields);
    if (! acceptEntry (entry, "E24", &formatFarads, fields.deviation, problem))
        return false;
    out = capacitorParameterValue (fields);
    return true;
}
} // namespace tubeforge
