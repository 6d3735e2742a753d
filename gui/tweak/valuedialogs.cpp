#include "gui/tweak/valuedialogs.h"

#include "circuits/spice/tables/pottaper.h"
#include "gui/look/glassframe.h"
#include "gui/tweak/valuetrial.h"

#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
// The part's one name, as the schematic prints it beside the part: its instance name, the running designator only
// for a part without a name (a second name in the title would be another part's in the same drawing).
juce::String titleOf (const juce::String& designator, const juce::String& parameter)
{
    return parameter.isNotEmpty() ? parameter : designator;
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

void styleList (juce::Component& owner, juce::ComboBox& box, juce::ComboBox::Listener* listener)
{
    box.setEditableText (false);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable ("(no choices)");
    box.addListener (listener);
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
                                            juce::Component* parent, genericlistener* listener,
                                            const juce::String& randomizeTooltip, const juce::StringArray& multipliers)
    : jpseudomodaldialog (parent, listener, title, "APPLY", "apply"), circuit (c), parameter (p)
{
    styleGroup (*this, valueGroup);
    styleLabel (*this, valueLabel, "Value");
    styleList (*this, valueBox, this);
    styleList (*this, multiplierBox, this);
    multiplierBox.addItemList (multipliers, 1);
    styleLabel (*this, timesLabel, "X");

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
    valueBox.removeListener (this);
    multiplierBox.removeListener (this);
    randomnessSlider.removeListener (this);
    randomizeButton.removeListener (this);
    zeroButton.removeListener (this);
}

void componentValueDialog::bindFields (int& indexField, int& decadeField, int& deviationField)
{
    index = &indexField;
    decade = &decadeField;
    randomness = &deviationField;
}

void componentValueDialog::selectFromFields()
{
    // A decade past the list selects nothing and still counts in the value.
    multiplierBox.setSelectedItemIndex (*decade, juce::dontSendNotification);
    randomnessSlider.setValue (*randomness, juce::dontSendNotification);
}

void componentValueDialog::fillValueList (const double* table, int count)
{
    valueBox.clear (juce::dontSendNotification);
    for (int i = 0; table != nullptr && i < count; ++i)
        valueBox.addItem (juce::String (table[i], 2), i + 1);
    // An index equal to the count (the closing 10.0) selects nothing.
    valueBox.setSelectedItemIndex (*index, juce::dontSendNotification);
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

void componentValueDialog::placeValueRows (int x, int labelY, int y, int randomnessLabelY, int randomnessY, int groupY)
{
    valueLabel.setBounds (x, labelY, 150, 24);
    valueBox.setBounds (x, y, 95, 24);
    timesLabel.setBounds (x + 96, y, 23, 24);
    multiplierBox.setBounds (x + 120, y, 104, 24);
    randomnessLabel.setBounds (x, randomnessLabelY, 160, 24);
    randomnessSlider.setBounds (x, randomnessY, 168, 24);
    zeroButton.setBounds (x + 168, randomnessY, 23, 24);
    randomizeButton.setBounds (x + 200, randomnessY, 23, 24);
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
    resultLabel.setText (resultingValue(), juce::dontSendNotification);
}

void componentValueDialog::setRandomness (int value)
{
    *randomness = value;
    randomnessSlider.setValue (value, juce::dontSendNotification);
    showResultingValue();
}

void componentValueDialog::comboBoxChanged (juce::ComboBox* box)
{
    const int chosen = box->getSelectedItemIndex();
    if (chosen < 0)
        return;
    if (box == &valueBox)
        *index = chosen;
    else if (box == &multiplierBox)
        *decade = chosen;
    else
        return;
    showResultingValue();
}

void componentValueDialog::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &randomnessSlider)
        return;
    *randomness = static_cast<int> (randomnessSlider.getValue());
    showResultingValue();
}

void componentValueDialog::buttonClicked (juce::Button* button)
{
    if (button == &randomizeButton)
        setRandomness (randomnessFromRandom (juce::Random::getSystemRandom().nextInt (std::numeric_limits<int>::max())));
    else if (button == &zeroButton)
        setRandomness (0);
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

void componentValueDialog::defaultButtonPressed()
{
    if (isClosing())
        return;
    const juce::var value = packedValue();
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
    : componentValueDialog (c, p, "Resistor " + titleOf (designator, p), parent, listener,
                            "Randomize according to tolerance.",
                            { "1", "10", "100", "1k", "10k", "100k", "1Meg", "10Meg", "100Meg" })
{
    fields = decodeResistorValue (c->getParameter (p));
    bindFields (fields.index, fields.exponent, fields.deviation);

    styleGroup (*this, taperGroup);
    styleLabel (*this, seriesLabel, "Tolerance");
    seriesBox.addItemList ({ "20% (EIA 6)", "10% (EIA 12)", "5% (EIA 24)", "2% (EIA 48)" }, 1);
    styleList (*this, seriesBox, this);
    styleList (*this, taperBox, this);
    styleLabel (*this, mapNameLabel, "Global map name");
    mapNameEditor.setMultiLine (false);
    mapNameEditor.onReturnKey = [this] { defaultButtonPressed(); };
    addAndMakeVisible (mapNameEditor);
    addAndMakeVisible (taperPicture);
    styleLabel (*this, transformationLabel, "Value transformation:");
    positionSlider.setRange (0.0, 1.0, 0.01);
    positionSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 44, 20);
    addAndMakeVisible (positionSlider);
    styleLabel (*this, positionLabel, "Default position");

    // A series code past the list selects nothing and leaves the value list empty.
    seriesBox.setSelectedItemIndex (fields.series, juce::dontSendNotification);
    selectFromFields();
    fillValueList();
    if (fields.taper != 0)
    {
        const auto position = positionPrefix + p;
        positionTransformation = std::make_unique<parametertransformation_popup_button> (c, position, parent, listener);
        addAndMakeVisible (*positionTransformation);
        mapNameEditor.setText (c->getAlias (position), false);
        const auto stored = c->getParameter (position);
        positionSlider.setValue (stored.isVoid() ? 0.0 : static_cast<double> (stored), juce::dontSendNotification);
        for (int code = 1; taperName (code).isNotEmpty(); ++code)
            taperBox.addItem (taperName (code), code);
        taperBox.setSelectedId (fields.taper, juce::dontSendNotification);
    }
    else
        for (juce::Component* potOnly : std::initializer_list<juce::Component*> {
                 &taperGroup, &taperBox, &taperPicture, &mapNameLabel, &mapNameEditor, &transformationLabel,
                 &positionLabel, &positionSlider })
            potOnly->setVisible (false);
    finishConstruction();
}

tweak_resistor::~tweak_resistor()
{
    seriesBox.removeListener (this);
    taperBox.removeListener (this);
}

void tweak_resistor::fillValueList()
{
    int count = 0;
    const double* table = eSeriesTable (fields.series, count);
    componentValueDialog::fillValueList (table, table != nullptr ? count - 1 : 0);
}

void tweak_resistor::resized()
{
    taperGroup.setBounds (10, 236, 224, 356);
    seriesLabel.setBounds (10, 8, 150, 24);
    seriesBox.setBounds (10, 32, 224, 24);
    placeValueRows (10, 59, 83, 110, 142, 170);
    taperBox.setBounds (26, 416, 192, 24);
    mapNameLabel.setBounds (26, 444, 150, 24);
    mapNameEditor.setBounds (26, 468, 192, 24);
    taperPicture.setBounds (46, 257, 150, 150);
    if (positionTransformation != nullptr)
        positionTransformation->setBounds (193, 550, 24, 24);
    transformationLabel.setBounds (28, 550, 152, 24);
    positionSlider.setBounds (26, 520, 190, 24);
    positionLabel.setBounds (26, 496, 150, 24);
    placeMessage (10, fields.taper != 0 ? 598 : 240);
    jpseudomodaldialog::resized();
    if (fields.taper != 0)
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
        fields.taper = taperBox.getSelectedId();
        if (fields.taper != 0)
            drawTaperCurve (fields.taper);
        return;
    }
    if (box != &seriesBox)
    {
        componentValueDialog::comboBoxChanged (box);
        return;
    }
    const int series = seriesBox.getSelectedItemIndex();
    if (series < 0)
        return;
    if (series != fields.series)
    {
        // The bare mantissa (without the deviation) moves to the nearest entry of the new series; the decade stays.
        int oldCount = 0, newCount = 0;
        const double* old = eSeriesTable (fields.series, oldCount);
        const double mantissa = old != nullptr ? old[juce::jlimit (0, oldCount - 1, fields.index)] : 1.0;
        int nearest = 0, decades = 0;
        nearestSeriesEntry (mantissa, series, nearest, decades);
        eSeriesTable (series, newCount);
        // The closing 10.0 of the old table stays the closing 10.0 of the new one.
        fields.index = decades > 0 ? newCount - 1 : nearest;
        fields.series = series;
    }
    fillValueList();
    showResultingValue();
}

void tweak_resistor::applyExtras()
{
    if (fields.taper == 0)
        return;
    const auto position = positionPrefix + parameter;
    // An empty name removes the position's global name.
    circuit->setAlias (position, mapNameEditor.getText().trim(), true);
    const double value = positionSlider.getValue();
    circuit->setParameter (position, std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0, false);
}

// ---- capacitor -----------------------------------------------------------------------------------------------

tweak_capacitor::tweak_capacitor (II_circuit* c, const juce::String& p, const juce::String& designator,
                                  juce::Component* parent, genericlistener* listener)
    : componentValueDialog (c, p, "Capacitor " + titleOf (designator, p), parent, listener, "Randomize!",
                            { "pF", "pF x 10", "pF X 100", "nF", "nF x 10", "nF X 100", "uF", "uF X 10", "uF X 100" })
{
    fields = decodeCapacitorValue (c->getParameter (p));
    bindFields (fields.index, fields.exponent, fields.deviation);
    selectFromFields();
    int count = 0;
    const double* e24 = eSeriesTable (2, count);
    componentValueDialog::fillValueList (e24, count - 1);
    finishConstruction();
}

void tweak_capacitor::resized()
{
    placeValueRows (16, 16, 40, 72, 104, 136);
    placeMessage (16, 206);
    jpseudomodaldialog::resized();
}
} // namespace tubeforge
