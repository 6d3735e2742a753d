/*
 * Offers the models of one kind for one circuit part and writes the accepted pick back to the
 * circuit. The constructor fills the combo box and, position for position, modelNames, then
 * preselects the part's stored model. A pick goes through comboBoxChanged into chosen, from which
 * describe builds the text. The default button compares chosen with the circuit, has it tried out
 * and then stores it; until then the circuit stays as it was.
 */
#include "gui/tweak/modeldialogs.h"

#include "circuits/spice/simulator/modellibrary.h"
#include "gui/tweak/valuetrial.h"

namespace tubeforge
{
namespace
{
juce::String headingOf (const juce::String& kind)
{
    if (kind == "triode")
        return "Triode model";
    if (kind == "tetrode")
        return "Tetrode/pentode model";
    if (kind == "opamp")
        return "Opamp model";
    return "Diode model";
}

// Each sentence ends with a blank because describe appends the library's text directly. The match
// is by substring, so a longer model name that contains "12AX7" gets that text too; no match gives
// an empty string.
juce::String tubeText (const juce::String& model)
{
    if (model.containsIgnoreCase ("12au7"))
        return "The 12AU7 is interchangable with ECC82. It's a medium gain preamp tube. ";
    if (model.containsIgnoreCase ("12at7"))
        return "The 12AT7 is interchangable with ECC81. It's a medium gain preamp tube. ";
    if (model.containsIgnoreCase ("12ax7"))
        return "The 12AX7 is interchangable with ECC83. It's a very high gain preamp tube. ";
    return {};
}
} // namespace

modelChoiceDialog::modelChoiceDialog (II_circuit* c, const juce::String& p, const juce::String& k, juce::Component* parent,
                                      genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Parameters"), circuit (c), part (p), kind (k)
{
    for (auto* label : { &heading, &description })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setEditable (false);
        addAndMakeVisible (*label);
    }
    heading.setText (headingOf (kind) + " of " + part, juce::dontSendNotification);
    heading.setFont (juce::Font (15.0f));
    description.setFont (juce::Font (13.0f));
    description.setJustificationType (juce::Justification::topLeft);
    modelBox.setTextWhenNoChoicesAvailable ("(no choices)");
    modelBox.setTextWhenNothingSelected (kind == "diode" ? "Please select a diode!" : "");
    addAndMakeVisible (modelBox);

    buildSpiceModelLibrary();
    chosen = circuit->getParameter (part).toString();
    if (kind == "diode")
    {
        for (int i = 0; getDiodeModel (i) != nullptr; ++i)
        {
            modelNames.add (getDiodeModel (i)->modelName);
            modelBox.addItem (getDiodeModel (i)->displayName, i + 1);
        }
    }
    else
    {
        // Item ids are the library index plus one, as a combo box reserves id 0 for no selection.
        // Skipped models leave gaps: matches at indices 2 and 5 get ids 3 and 6 but positions 0
        // and 1, so modelNames has to be read by position, not by id.
        for (int i = 0; getSpiceModel (i) != nullptr; ++i)
        {
            const auto* m = getSpiceModel (i);
            if (! m->variant.equalsIgnoreCase ("dc") || ! m->kind.equalsIgnoreCase (kind))
                continue;
            modelNames.add (m->modelName);
            modelBox.addItem (kind == "tetrode" ? getSpiceModelSubcircuit (m->modelName) : m->modelName, i + 1);
        }
    }
    // A stored model that is not in the list leaves the box unselected and chosen as it is, so
    // confirming without a pick writes nothing.
    for (int i = 0; i < modelNames.size(); ++i)
        if (modelNames[i].equalsIgnoreCase (chosen))
            modelBox.setSelectedItemIndex (i, juce::dontSendNotification);
    modelBox.addListener (this);
    describe();
    updateLayout();
}

modelChoiceDialog::~modelChoiceDialog()
{
    modelBox.removeListener (this);
}

void modelChoiceDialog::describe()
{
    juce::String text;
    if (kind == "diode")
    {
        const auto* d = findDiodeModel (chosen);
        text = d != nullptr ? d->modelLine : juce::String ("Unknown diode");
    }
    else
    {
        const auto known = getSpiceModelDescription (chosen);
        text = (kind == "triode" ? tubeText (chosen) : juce::String()) + known;
        // With this note a tetrode's text is not empty, so the fallback below concerns triodes and
        // op-amps.
        if (kind == "tetrode")
            text << "\n Low and high power tubes are generally *not* interchangable.";
        if (text.trim().isEmpty())
            text = "No description available for this component.";
    }
    description.setText (text, juce::dontSendNotification);
}

void modelChoiceDialog::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &modelBox)
        return;
    const int index = modelBox.getSelectedItemIndex();
    if (index >= 0 && index < modelNames.size())
        chosen = modelNames[index];
    describe();
}

void modelChoiceDialog::updateLayout()
{
    centreInParent (460, 260);
}

void modelChoiceDialog::resized()
{
    auto area = getLocalBounds().reduced (10);
    heading.setBounds (area.removeFromTop (24));
    modelBox.setBounds (area.removeFromTop (26).withTrimmedRight (area.getWidth() / 3));
    area.removeFromTop (6);
    description.setBounds (area);
    jpseudomodaldialog::resized();
}

void modelChoiceDialog::defaultButtonPressed()
{
    if (isClosing())
        return;
    if (chosen != circuit->getParameter (part).toString())
    {
        // An empty report means success. After a failure the dialog stays open and chosen is still
        // the refused model, so another press tries it again.
        const auto failure = getComponentValueTrial() (*circuit, part, chosen);
        if (failure.isNotEmpty())
        {
            description.setText ("The circuit cannot be analysed with this model; it keeps the old one.\n" + failure,
                                 juce::dontSendNotification);
            return;
        }
        circuit->setParameter (part, chosen, false);
    }
    // Also reached without a change of model: the listener hears of a confirmation, not of a
    // change.
    sayAndClose ("tweak_" + kind, part);
}
} // namespace tubeforge
