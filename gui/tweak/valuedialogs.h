#pragma once
// The resistor and capacitor dialogs of the schematic panels. The value is picked from lists: the mantissa from the
// value list (the series' entries with two decimals) times the multiplier list's power of ten ("1" to "100Meg" for a
// resistor, "pF" to "uF X 100" for a capacitor); a resistor also has its tolerance series (E6 to E48, a change
// moves the value to the nearest entry of the new series), a capacitor is always E24. Either has a random deviation
// within the tolerance ("Randomness (percent)", a slider from -100 to 100 with a button that draws one at random and
// one that clears it), and the "Actual value" the choices make, which follows every change. A potentiometer's dialog
// also has its "Taper" section: the taper list, a picture of the chosen taper's curve, the global map name of its
// wiper position parameter ("POSITION_" + name), that parameter's value transformation
// (parametertransformationbutton.h) and its default position. A fixed resistor's dialog has none of these and is
// shorter. APPLY tries the packed value (series, value, decade, deviation, taper) on a copy of the circuit (a value the
// analyses fail on is refused with their report; valuetrial.h), then writes it into the live circuit (a pot's global
// map name and default position too) and tells the panel ("tweak_resistor" or "tweak_capacitor" with the
// parameter's name), which asks the module to re-prepare its circuits. A click beside the dialog applies as well;
// Escape closes it without a change.

#include "circuits/spice/netlist/componentvalues.h"
#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/parametertransformationbutton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
// The name the taper list shows for a taper code (1 to 32); empty above.
juce::String taperName (int code);

// The deviation the randomize button draws from a non-negative pseudo-random integer: -100 to 99.
int randomnessFromRandom (int nonNegative);

class componentValueDialog : public jpseudomodaldialog,
                             protected juce::ComboBox::Listener,
                             private juce::Slider::Listener,
                             private juce::Button::Listener
{
public:
    componentValueDialog (II_circuit* circuit, const juce::String& parameter, const juce::String& title,
                          juce::Component* parent, genericlistener* listener, const juce::String& randomizeTooltip,
                          const juce::StringArray& multipliers);
    ~componentValueDialog() override;

    void defaultButtonPressed() override;
    void updateLayout() override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::ComboBox& getValueBox() { return valueBox; }
    juce::ComboBox& getMultiplierBox() { return multiplierBox; }
    juce::Label& getTimesLabel() { return timesLabel; }
    juce::Slider& getRandomnessSlider() { return randomnessSlider; }
    juce::TextButton& getRandomizeButton() { return randomizeButton; }
    juce::TextButton& getZeroButton() { return zeroButton; }
    int getRandomness() const { return *randomness; }
    juce::String getResultText() const { return resultLabel.getText(); }
    juce::String getMessage() const { return message.getText(); }

protected:
    // The fields of the packed value being edited, which the lists and the slider change.
    void bindFields (int& index, int& decade, int& deviation);
    // The packed value as the parameter stores it.
    virtual juce::var packedValue() const = 0;
    virtual juce::String resultMessage() const = 0;
    // The value the fields stand for, as the result label shows it.
    virtual juce::String resultingValue() const = 0;
    // Writes what goes with the value (a pot's global map name and position) once the value is written.
    virtual void applyExtras() {}
    // Fills the value list with the first count entries of the table, two decimals each, and selects the edited
    // index (nothing when it lies past them).
    void fillValueList (const double* table, int count);
    void selectFromFields();
    void showResultingValue();
    void setRandomness (int value);
    // The message under the controls; shown (and the dialog refitted) only while it has a text.
    void showMessage (const juce::String& text);
    // Places the value row at y (its label above at labelY), the randomness row at randomnessY (label above), the
    // "Actual value" group at groupY, all from x.
    void placeValueRows (int x, int labelY, int y, int randomnessLabelY, int randomnessY, int groupY);
    void placeMessage (int x, int y);
    void finishConstruction();

    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    II_circuit* circuit;
    juce::String parameter;
    int* index = nullptr;
    int* decade = nullptr;
    int* randomness = nullptr;
    juce::Label valueLabel, timesLabel, randomnessLabel, resultLabel, message;
    juce::ComboBox valueBox, multiplierBox;
    juce::Slider randomnessSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    // The look's text buttons keep wide margins; these two are narrow and draw their text with small ones.
    struct narrowTextButton : juce::TextButton
    {
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };
    narrowTextButton randomizeButton { "!?" }, zeroButton { "0" };
    juce::GroupComponent valueGroup { {}, "Actual value" };
    bool constructed = false;
};

class tweak_resistor : public componentValueDialog
{
public:
    tweak_resistor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                    juce::Component* parent, genericlistener* listener);
    ~tweak_resistor() override;

    void resized() override;

    bool isPotentiometer() const { return fields.taper != 0; }
    int getTaper() const { return fields.taper; }
    // The packed value as it stands in the dialog.
    const componentCodeFields& getFields() const { return fields; }
    juce::ComboBox& getSeriesBox() { return seriesBox; }
    juce::ComboBox& getTaperBox() { return taperBox; }
    juce::Slider& getPositionSlider() { return positionSlider; }
    juce::ImageButton& getTaperPicture() { return taperPicture; }
    juce::TextEditor& getMapNameEditor() { return mapNameEditor; }
    // Null unless the resistor is a potentiometer.
    parametertransformation_popup_button* getPositionTransformationButton() const { return positionTransformation.get(); }

    // Draws the curve of taper code t (0 and codes without a curve of their own as the shared tables read them)
    // into the taper picture at its present size.
    void drawTaperCurve (int t);

protected:
    juce::var packedValue() const override { return resistorParameterValue (fields); }
    juce::String resultMessage() const override { return "tweak_resistor"; }
    juce::String resultingValue() const override { return formatResistorValue (fields); }
    void applyExtras() override;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void fillValueList();

    componentCodeFields fields;
    juce::Label seriesLabel;
    juce::ComboBox seriesBox;
    juce::GroupComponent taperGroup { {}, "Taper" };
    juce::ComboBox taperBox;
    juce::ImageButton taperPicture;
    juce::Label mapNameLabel, transformationLabel, positionLabel;
    juce::TextEditor mapNameEditor;
    juce::Slider positionSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    std::unique_ptr<parametertransformation_popup_button> positionTransformation;
};

class tweak_capacitor : public componentValueDialog
{
public:
    tweak_capacitor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                     juce::Component* parent, genericlistener* listener);

    void resized() override;

    // The packed value as it stands in the dialog.
    const capacitorCodeFields& getFields() const { return fields; }

protected:
    juce::var packedValue() const override { return capacitorParameterValue (fields); }
    juce::String resultMessage() const override { return "tweak_capacitor"; }
    juce::String resultingValue() const override { return formatCapacitorValue (fields); }

private:
    capacitorCodeFields fields;
};
} // namespace tubeforge
