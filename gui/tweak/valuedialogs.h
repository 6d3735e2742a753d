#pragma once
// The resistor and capacitor dialogs of the schematic panels: the value as text (with unit prefix), for a resistor
// its tolerance series (E6 to E48), and for either a random deviation within the tolerance ("Randomness (percent)",
// a slider from -100 to 100 with a button that draws one at random and one that clears it) and the resulting value.
// A potentiometer's dialog also has its "Taper" section: the taper list, a picture of the chosen taper's curve, the
// buttons of its wiper position parameter ("POSITION_" + name: its global name, parametermapbutton.h, and its value
// transformation, parametertransformationbutton.h) and its default position. A fixed resistor's dialog has none of
// these and is shorter. APPLY checks the text (number, unit, range), moves a value that is not in the series to its
// nearest series value and asks again, tries the packed value (series, value, deviation, taper) on a copy of the
// circuit (a value the analyses fail on is refused with their report; valuetrial.h), then writes it into the live
// circuit (a pot's default position too) and tells the panel ("tweak_resistor" or "tweak_capacitor" with the
// parameter's name), which asks the module to re-prepare its circuits. A click beside the dialog applies as well;
// Escape closes it without a change.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/parametermapbutton.h"
#include "gui/tweak/parametertransformationbutton.h"
#include "gui/tweak/valueentry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
// The name the taper list shows for a taper code (1 to 32); empty above.
juce::String taperName (int code);

// The deviation the randomize button draws from a non-negative pseudo-random integer: -100 to 99.
int randomnessFromRandom (int nonNegative);

class componentValueDialog : public jpseudomodaldialog,
                             private juce::Slider::Listener,
                             private juce::Button::Listener,
                             private juce::TextEditor::Listener
{
public:
    componentValueDialog (II_circuit* circuit, const juce::String& parameter, const juce::String& title,
                          juce::Component* parent, genericlistener* listener, bool withSeries,
                          const juce::String& randomizeTooltip);
    ~componentValueDialog() override;

    void defaultButtonPressed() override;
    void updateLayout() override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::TextEditor& getValueEditor() { return valueEditor; }
    juce::ComboBox& getSeriesBox() { return seriesBox; }
    juce::Slider& getRandomnessSlider() { return randomnessSlider; }
    juce::TextButton& getRandomizeButton() { return randomizeButton; }
    juce::TextButton& getZeroButton() { return zeroButton; }
    int getRandomness() const { return randomness; }
    juce::String getResultText() const { return resultLabel.getText(); }
    juce::String getMessage() const { return message.getText(); }

protected:
    // Reads the fields; on success stores the parameter value in `out`. On a value outside the series it fills the
    // nearest one into the value field and returns false with a message.
    virtual bool readFields (juce::var& out, juce::String& problem) = 0;
    virtual juce::String resultMessage() const = 0;
    // The value the fields stand for now, as the result label shows it (empty while the text is no value).
    virtual juce::String resultingValue() = 0;
    // Writes what goes with the value (a pot's position) once the value is written.
    virtual void applyExtras() {}
    // Checks a read value: false with the problem, and a value off the series replaced in the value field by the
    // nearest one (shown through format).
    bool acceptEntry (const valueEntry& entry, const juce::String& seriesName, juce::String (*format) (double),
                      juce::String& problem);
    void showResultingValue();
    void setRandomness (int value);
    // The message under the controls; shown (and the dialog refitted) only while it has a text.
    void showMessage (const juce::String& text);
    // Places the randomness row at y (label above it at labelY) and the "Actual value" group at groupY, from x.
    void placeRandomnessAndResult (int x, int labelY, int y, int groupY);
    void placeMessage (int x, int y);
    void finishConstruction();

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    II_circuit* circuit;
    juce::String parameter;
    int randomness = 0;
    juce::Label valueLabel, seriesLabel, randomnessLabel, resultLabel, message;
    juce::TextEditor valueEditor;
    juce::ComboBox seriesBox;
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

class tweak_resistor : public componentValueDialog, private juce::ComboBox::Listener
{
public:
    tweak_resistor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                    juce::Component* parent, genericlistener* listener);
    ~tweak_resistor() override;

    void resized() override;

    bool isPotentiometer() const { return taper != 0; }
    int getTaper() const { return taper; }
    juce::ComboBox& getTaperBox() { return taperBox; }
    juce::Slider& getPositionSlider() { return positionSlider; }
    juce::ImageButton& getTaperPicture() { return taperPicture; }
    // Null unless the resistor is a potentiometer.
    parametermap_popup_button* getPositionMapButton() const { return positionMap.get(); }
    parametertransformation_popup_button* getPositionTransformationButton() const { return positionTransformation.get(); }

    // Draws the curve of taper code t (0 and codes without a curve of their own as the shared tables read them)
    // into the taper picture at its present size.
    void drawTaperCurve (int t);

protected:
    bool readFields (juce::var& out, juce::String& problem) override;
    juce::String resultMessage() const override { return "tweak_resistor"; }
    juce::String resultingValue() override;
    void applyExtras() override;

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    int taper = 0;
    juce::GroupComponent taperGroup { {}, "Taper" };
    juce::ComboBox taperBox;
    juce::ImageButton taperPicture;
    juce::Label mapNameLabel, transformationLabel, positionLabel;
    juce::Slider positionSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
    std::unique_ptr<parametermap_popup_button> positionMap;
    std::unique_ptr<parametertransformation_popup_button> positionTransformation;
};

class tweak_capacitor : public componentValueDialog
{
public:
    tweak_capacitor (II_circuit* circuit, const juce::String& parameter, const juce::String& designator,
                     juce::Component* parent, genericlistener* listener);

    void resized() override;

protected:
    bool readFields (juce::var& out, juce::String& problem) override;
    juce::String resultMessage() const override { return "tweak_capacitor"; }
    juce::String resultingValue() override;
};
} // namespace tubeforge
