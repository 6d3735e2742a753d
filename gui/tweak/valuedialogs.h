#pragma once
// The resistor and capacitor dialogs of the schematic panels: the value as text (with unit prefix), for a resistor
// its series (E6 to E48) and for either a deviation within the tolerance. APPLY checks the text (number, unit,
// range), moves a value that is not in the series to its nearest series value and asks again, tries the value on a
// copy of the circuit (a value the analyses fail on is refused with their report; valuetrial.h), then writes the
// packed value into the live circuit and tells the panel ("tweak_resistor" or "tweak_capacitor" with the
// parameter's name), which asks the module to re-prepare its circuits. A click beside the dialog applies as well;
// Escape closes it without a change. A potentiometer's dialog also carries the buttons of its wiper position
// parameter ("POSITION_" + name): its global name (parametermapbutton.h) and its value transformation
// (parametertransformationbutton.h).

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/parametermapbutton.h"
#include "gui/tweak/parametertransformationbutton.h"
#include "gui/tweak/valueentry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class componentValueDialog : public jpseudomodaldialog
{
public:
    componentValueDialog (II_circuit* circuit, const juce::String& parameter, const juce::String& title,
                          juce::Component* parent, genericlistener* listener, bool withSeries);

    void defaultButtonPressed() override;
    void updateLayout() override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::TextEditor& getValueEditor() { return valueEditor; }
    juce::ComboBox& getSeriesBox() { return seriesBox; }
    juce::TextEditor& getDeviationEditor() { return deviationEditor; }
    juce::String getMessage() const { return message.getText(); }

protected:
    // Reads the fields; on success stores the parameter value in `out`. On a value outside the series it fills the
    // nearest one into the value field and returns false with a message.
    virtual bool readFields (juce::var& out, juce::String& problem) = 0;
    virtual juce::String resultMessage() const = 0;
    // Checks a read value and the deviation field: false with the problem, and a value off the series replaced in
    // the value field by the nearest one (shown through format); else the deviation is read into `deviation`.
    bool acceptEntry (const valueEntry& entry, const juce::String& seriesName, juce::String (*format) (double),
                      int& deviation, juce::String& problem);

    II_circuit* circuit;
    juce::String parameter;
    juce::Label valueLabel, seriesLabel, deviationLabel, message;
    juce::TextEditor valueEditor, deviationEditor;
    juce::ComboBox seriesBox;
};

class tweak_resistor : public componentValueDialog
{
public:
    tweak_resistor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                    juce::Component* parent, genericlistener* listener);

    void updateLayout() override;
    void resized() override;

    // Null unless the resistor is a potentiometer with a position parameter.
    parametermap_popup_button* getPositionMapButton() const { return positionMap.get(); }
    parametertransformation_popup_button* getPositionTransformationButton() const { return positionTransformation.get(); }

protected:
    bool readFields (juce::var& out, juce::String& problem) override;
    juce::String resultMessage() const override { return "tweak_resistor"; }

private:
    juce::Label positionLabel;
    std::unique_ptr<parametermap_popup_button> positionMap;
    std::unique_ptr<parametertransformation_popup_button> positionTransformation;
};

class tweak_capacitor : public componentValueDialog
{
public:
    tweak_capacitor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                     juce::Component* parent, genericlistener* listener);

protected:
    bool readFields (juce::var& out, juce::String& problem) override;
    juce::String resultMessage() const override { return "tweak_capacitor"; }
};
} // namespace tubeforge
