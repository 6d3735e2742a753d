#include "gui/tweak/valuedialogs.h"

#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/tables/pottaper.h"
#include "gui/look/glassframe.h"
#include "gui/tweak/valueentry.h"
#include "gui/tweak/valuetrial.h"

#include <limits>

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

void styleLabel (juce::Component& owner, juce::Label& l, const juce::String& text)
{
    l.setText (text, juce::dontSendNotification);
    l.setFont (juce::Font (15.0f, juce::Font::plain));
    l.setJustificationType (juce::Justification::centredLeft);
    l.setEditable (false);
    l.setColour (juce::Label::textColourId, juce::Colours::white);
    owner.addAndMakeVisible (l);
}

void styleGroup (juce::Component& owner, juce::GroupComponent& g)
{
    g.setColour (juce::GroupComponent::textColourId, juce::Colours::white);
    g.setColour (juce::GroupComponent::outlineColourId, juce::Colours::white.withAlpha (0.5f));
    owner.addAndMakeVisible (g);
}

void styleList (juce::Component& owner, juce::ComboBox& box)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
    owner.addAndMakeVisible (box);
}

const juce::String positionPrefix ("POSITION_");
} // namespace

juce::String taperName (int code)
{
    return code >= 1 ? juce::String (potTaperName (code)) : juce::String();
}

int randomnessFromRandom (int nonNegative)
{
    return nonNegative % 200 - 100;
}

void componentValueDialog::narrowTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& look = getLookAndFeel();
    look.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), highlighted,
                               down);
    g.setFont (juce::Font (0.5f + 0.5f * (float) getHeight(), juce::Font::bold));
    g.setColour (look.findColour (textColourOnId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (getButtonText(), 1, 4, getWidth() - 2, getHeight() - 8, juce::Justification::centred, 1, 1.0f);
}

componentValueDialog::componentValueDialog (II_circuit* c, const juce::String& p, const juce::String& title,
                                            juce::Component* parent, genericlistener* listener, bool withSeries,
                                            const juce::String& randomizeTooltip)
    : jpseudomodaldialog (parent, listener, title, "APPLY", "apply"), circuit (c), parameter (p)
{
    addAndMakeVisible (valueGroup);
    styleGroup (*this, valueGroup);
    if (withSeries)
    {
        styleLabel (*this, seriesLabel, "Tolerance");
        seriesBox.addItemList ({ "20% (EIA 6)", "10% (EIA 12)", "5% (EIA 24)", "2% (EIA 48)" }, 1);
        styleList (*this, seriesBox);
    }
    styleLabel (*this, valueLabel, "Value");
    addAndMakeVisible (valueEditor);
    valueEditor.setWantsKeyboardFocus (true);
    valueEditor.onReturnKey = [this] { defaultButtonPressed(); };
    valueEditor.addListener (this);

    randomnessSlider.setRange (-100.0, 100.0, 1.0);
    randomnessSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 40, 20);
    randomnessSlider.addListener (this);
    addAndMakeVisible (randomnessSlider);
    styleLabel (*this, randomnessLabel, "Randomness (percent)");
    randomizeButton.setTooltip (randomizeTooltip);
    randomizeButton.addListener (this);
    addAndMakeVisible (randomizeButton);
    styleLabel (*this, resultLabel, "Resulting value");
    resultLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    resultLabel.setJustificationType (juce::Justification::centred);
    zeroButton.setTooltip ("Set randomness to zero");
    zeroButton.addListener (this);
    addAndMakeVisible (zeroButton);

    styleLabel (*this, message, {});
    message.setFont (juce::Font (13.0f));
    message.setJustificationType (juce::Justification::topLeft);
    message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
    message.setVisible (false);
    setWantsKeyboardFocus (true);
}

componentValueDialog::~componentValueDialog()
{
    valueEditor.removeListener (this);
    randomnessSlider.removeListener (this);
    randomizeButton.removeListener (this);
    zeroButton.removeListener (this);
}

void componentValueDialog::finishConstruction()
{
    constructed = true;
    showResultingValue();
    setSize (600, 400);
    fitToChildren (false);
}

void componentValueDialog::updateLayout()
{
    if (constructed)
        fitToChildren (false);
}

void componentValueDialog::placeRandomnessAndResult (int x, int labelY, int y, int groupY)
{
    randomnessLabel.setBounds (x, labelY, 160, 24);
    randomnessSlider.setBounds (x, y, 168, 24);
    zeroButton.setBounds (x + 168, y, 23, 24);
    randomizeButton.setBounds (x + 200, y, 23, 24);
    valueGroup.setBounds (x, groupY, 224, 64);
    resultLabel.setBounds (x + 16, groupY + 24, 192, 24);
}

void componentValueDialog::placeMessage (int x, int y)
{
    message.setBounds (x, y, 224, 84);
}

void componentValueDialog::showMessage (const juce::String& text)
{
    message.setText (text, juce::dontSendNotification);
    if (message.isVisible() != text.isNotEmpty())
    {
        message.setVisible (text.isNotEmpty());
        fitToChildren (false);
    }
}

void componentValueDialog::showResultingValue()
{
    const auto text = resultingValue();
    resultLabel.setText (text.isNotEmpty() ? text : juce::String ("Resulting value"), juce::dontSendNotification);
}

void componentValueDialog::setRandomness (int value)
{
    randomness = value;
    randomnessSlider.setValue (value, juce::dontSendNotification);
    showResultingValue();
}

void componentValueDialog::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &randomnessSlider)
        return;
    randomness = static_cast<int> (randomnessSlider.getValue());
    showResultingValue();
}

void componentValueDialog::buttonClicked (juce::Button* button)
{
    if (button == &randomizeButton)
        setRandomness (randomnessFromRandom (juce::Random::getSystemRandom().nextInt (std::numeric_limits<int>::max())));
    else if (button == &zeroButton)
        setRandomness (0);
}

void componentValueDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &valueEditor)
        showResultingValue();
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
                                        juce::String (*format) (double), juce::String& problem)
{
    if (! entry.valid)
    {
        problem = entry.error;
        return false;
    }
    if (! entry.inSeries)
    {
        valueEditor.setText (fieldText (format (entry.rounded)), false);
        showResultingValue();
        problem = format (entry.value) + " is not in " + seriesName + ": APPLY again for " + format (entry.rounded) + ".";
        return false;
    }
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
        showMessage (problem);
        return;
    }
    if (! valuePassesTrial (*circuit, parameter, value, message))
    {
        showMessage (message.getText());
        return;
    }
    circuit->setParameter (parameter, value, false);
    applyExtras();
    sayAndClose (resultMessage(), parameter);
}

// ---- resistor ------------------------------------------------------------------------------------------------

tweak_resistor::tweak_resistor (II_circuit* c, const juce::String& p, const juce::String& designator,
                                juce::Component* parent, genericlistener* listener)
    : componentValueDialog (c, p, "Resistor " + titleOf (designator, p), parent, listener, true,
                            "Randomize according to tolerance.")
{
    const auto fields = decodeResistorValue (c->getParameter (p));
    taper = fields.taper;
    auto nominal = fields;
    nominal.deviation = 0;
    valueEditor.setText (fieldText (formatResistorValue (nominal)), false);
    seriesBox.setSelectedItemIndex (fields.series >= 0 && fields.series <= 3 ? fields.series : 2, juce::dontSendNotification);
    seriesBox.addListener (this);
    randomness = fields.deviation;
    randomnessSlider.setValue (randomness, juce::dontSendNotification);

    addAndMakeVisible (taperGroup);
    styleGroup (*this, taperGroup);
    styleList (*this, taperBox);
    taperBox.addListener (this);
    addAndMakeVisible (taperPicture);
    styleLabel (*this, mapNameLabel, "Global map name");
    styleLabel (*this, transformationLabel, "Value transformation:");
    styleLabel (*this, positionLabel, "Default position");
    positionSlider.setRange (0.0, 1.0, 0.01);
    positionSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 44, 20);
    addAndMakeVisible (positionSlider);
    if (taper != 0)
    {
        const auto position = positionPrefix + p;
        positionMap = std::make_unique<parametermap_popup_button> (c, position, parent, listener, nullptr);
        addAndMakeVisible (*positionMap);
        positionTransformation = std::make_unique<parametertransformation_popup_button> (c, position, parent, listener);
        addAndMakeVisible (*positionTransformation);
        const auto stored = c->getParameter (position);
        positionSlider.setValue (stored.isVoid() ? 0.0 : static_cast<double> (stored), juce::dontSendNotification);
        for (int code = 1; taperName (code).isNotEmpty(); ++code)
            taperBox.addItem (taperName (code), code);
        taperBox.setSelectedId (taper, juce::dontSendNotification);
    }
    else
        for (juce::Component* potOnly : std::initializer_list<juce::Component*> {
                 &taperGroup, &taperBox, &taperPicture, &mapNameLabel, &transformationLabel, &positionLabel,
                 &positionSlider })
            potOnly->setVisible (false);
    finishConstruction();
}

tweak_resistor::~tweak_resistor()
{
    seriesBox.removeListener (this);
    taperBox.removeListener (this);
}

void tweak_resistor::resized()
{
    seriesLabel.setBounds (10, 8, 150, 24);
    seriesBox.setBounds (10, 32, 224, 24);
    valueLabel.setBounds (10, 59, 150, 24);
    valueEditor.setBounds (10, 83, 224, 24);
    placeRandomnessAndResult (10, 110, 142, 170);
    taperGroup.setBounds (10, 236, 224, 356);
    taperPicture.setBounds (46, 257, 150, 150);
    taperBox.setBounds (26, 416, 192, 24);
    mapNameLabel.setBounds (26, 444, 150, 24);
    if (positionMap != nullptr)
        positionMap->setBounds (193, 444, 24, 24);
    positionLabel.setBounds (26, 496, 150, 24);
    positionSlider.setBounds (26, 520, 190, 24);
    transformationLabel.setBounds (28, 550, 152, 24);
    if (positionTransformation != nullptr)
        positionTransformation->setBounds (193, 550, 24, 24);
    placeMessage (10, taper != 0 ? 598 : 240);
    jpseudomodaldialog::resized();
    if (taper != 0)
        drawTaperCurve (taperBox.getSelectedId());
}

void tweak_resistor::drawTaperCurve (int t)
{
    const int w = taperPicture.getWidth(), h = taperPicture.getHeight();
    if (w < 8 || h < 8)
        return;
    // A copy of the shared curve, read here on the message thread only.
    const potTaperTable curve = getPotTaperTable (static_cast<std::uint32_t> (t == 0 ? 1 : t));
    const auto background = juce::Colour (0xff474340).withMultipliedBrightness (0.33f);
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (image);
        g.fillAll (background);
        drawGlassFrame (g, nullptr, 0, w, h, false, false, 1.0f, -100.0f, 1.0f);
        juce::Path path;
        for (int i = 0; i < w; ++i)
        {
            const float x = static_cast<float> (i) / static_cast<float> (w);
            const float y = static_cast<float> (curve.value (static_cast<double> (x)));
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        path.applyTransform (path.getTransformToScaleToFit (3.0f, 3.0f, static_cast<float> (w - 6),
                                                             static_cast<float> (h - 6), true));
        g.setColour (background.contrasting (1.0f));
        g.strokePath (path, juce::PathStrokeType (1.0f), juce::AffineTransform::verticalFlip (static_cast<float> (h)));
    }
    taperPicture.setImages (false, false, false, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                            juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack);
}

void tweak_resistor::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &taperBox)
    {
        taper = taperBox.getSelectedId();
        if (taper != 0)
            drawTaperCurve (taper);
        return;
    }
    if (box != &seriesBox)
        return;
    // The typed value moves to the nearest value of the new series.
    const int series = juce::jlimit (0, 3, seriesBox.getSelectedItemIndex());
    auto fields = decodeResistorValue (circuit->getParameter (parameter));
    const auto entry = readResistorEntry (valueEditor.getText(), series, fields);
    if (entry.valid && ! entry.inSeries)
        valueEditor.setText (fieldText (formatOhms (entry.rounded)), false);
    showResultingValue();
}

juce::String tweak_resistor::resultingValue()
{
    auto fields = decodeResistorValue (circuit->getParameter (parameter));
    const auto entry = readResistorEntry (valueEditor.getText(), juce::jlimit (0, 3, seriesBox.getSelectedItemIndex()), fields);
    if (! entry.valid)
        return {};
    fields.deviation = randomness;
    return formatResistorValue (fields);
}

bool tweak_resistor::readFields (juce::var& out, juce::String& problem)
{
    auto fields = decodeResistorValue (circuit->getParameter (parameter));
    const int series = juce::jlimit (0, 3, seriesBox.getSelectedItemIndex());
    const auto entry = readResistorEntry (valueEditor.getText(), series, fields);
    static const char* seriesNames[] = { "E6", "E12", "E24", "E48" };
    if (! acceptEntry (entry, seriesNames[series], &formatOhms, problem))
        return false;
    fields.deviation = randomness;
    fields.taper = taper;
    out = resistorParameterValue (fields);
    return true;
}

void tweak_resistor::applyExtras()
{
    if (taper != 0)
        circuit->setParameter (positionPrefix + parameter, positionSlider.getValue(), false);
}

// ---- capacitor -----------------------------------------------------------------------------------------------

tweak_capacitor::tweak_capacitor (II_circuit* c, const juce::String& p, const juce::String& designator,
                                  juce::Component* parent, genericlistener* listener)
    : componentValueDialog (c, p, "Capacitor " + titleOf (designator, p), parent, listener, false, "Randomize!")
{
    const auto fields = decodeCapacitorValue (c->getParameter (p));
    auto nominal = fields;
    nominal.deviation = 0;
    valueEditor.setText (fieldText (formatCapacitorValue (nominal)), false);
    randomness = fields.deviation;
    randomnessSlider.setValue (randomness, juce::dontSendNotification);
    finishConstruction();
}

void tweak_capacitor::resized()
{
    valueLabel.setBounds (16, 16, 150, 24);
    valueEditor.setBounds (16, 40, 224, 24);
    placeRandomnessAndResult (16, 72, 104, 136);
    placeMessage (16, 206);
    jpseudomodaldialog::resized();
}

juce::String tweak_capacitor::resultingValue()
{
    auto fields = decodeCapacitorValue (circuit->getParameter (parameter));
    const auto entry = readCapacitorEntry (valueEditor.getText(), fields);
    if (! entry.valid)
        return {};
    fields.deviation = randomness;
    return formatCapacitorValue (fields);
}

bool tweak_capacitor::readFields (juce::var& out, juce::String& problem)
{
    auto fields = decodeCapacitorValue (circuit->getParameter (parameter));
    const auto entry = readCapacitorEntry (valueEditor.getText(), fields);
    if (! acceptEntry (entry, "E24", &formatFarads, problem))
        return false;
    fields.deviation = randomness;
    out = capacitorParameterValue (fields);
    return true;
}
} // namespace tubeforge
