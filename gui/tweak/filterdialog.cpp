/*
 * Edits a filter part live, through a type list and four faders whose parameters are named by the
 * part name plus a suffix. faderRows ties each fader to its suffix, range and label, and its order
 * is shared by the faders and their labels. A fader's change returns through say, which finds the
 * row by map name and writes the circuit. A type choice goes through comboBoxChanged, which writes
 * the code and then calls updateControlStates to settle what is enabled and what each label says.
 */
#include "gui/tweak/filterdialog.h"

#include "circuits/digital/genfilter.h"

namespace tubeforge
{
namespace
{
// mapName is what the fader sends back as value1 in say, suffix completes the parameter name, and
// response is handed to the fader as fLog.
struct faderRow
{
    const char* mapName;
    const char* suffix;
    double minimum, maximum, response;
    const char* label;
};

// Row 2 has to stay Q, since updateControlStates picks it out by index. Its minimum is the float
// 0.01 widened to double, slightly below 0.01, so a parameter held as that float is not under the
// minimum.
const faderRow faderRows[4] = {
    { "freq", "-freq", 1.0, 20000.0, 5.0, "Frequency: %1 Hz." },
    { "db", "-db", -32.0, 32.0, -1.0, "Filter gain: %1 dB." },
    { "q", "-q", (double) 0.01f, 10.0, 5.0, "Q-value: %1" },
    { "gaindb", "-gaindb", -32.0, 32.0, -1.0, "Overall gain: %1 dB." },
};

// A first-order filter is not offered "eq", "bp" or "n".
juce::StringArray typeCodes (int order)
{
    if (order == 1)
        return { "none", "ls", "hs", "lp", "hp", "lsm", "hsm", "lpm", "hpm" };
    return { "none", "eq", "ls", "hs", "lp", "hp", "bp", "n", "lsm", "hsm", "lpm", "hpm" };
}

// The type box holds display names while the circuit stores codes; this is the way back from one
// to the other.
juce::String typeCodeOf (const juce::String& text)
{
    return genfilter<double>::typeCode (text);
}
} // namespace

juce::String genfilterTypeDisplayName (const juce::String& text)
{
    return genfilter<double>::typeDisplayName (text);
}

tweak_genfilter::tweak_genfilter (II_circuit* c, const juce::String& part, juce::Component* parent,
                                  genericlistener* listener, int o, const juce::Image* icon)
    : jpseudomodaldialog (parent, listener, "Parameters"), order (o), circuit (c), partName (part)
{
    typeBox = std::make_unique<juce::ComboBox> ("new combo box");
    typeBox->setEditableText (false);
    typeBox->setJustificationType (juce::Justification::centredLeft);
    typeBox->setTextWhenNothingSelected ({});
    typeBox->setTextWhenNoChoicesAvailable ("(no choices)");
    typeBox->addListener (this);
    addAndMakeVisible (*typeBox);
    for (size_t i = 0; i < faders.size(); ++i)
    {
        faders[i] = std::make_unique<jControlHSlider>();
        faders[i]->setName ("new component");
        addAndMakeVisible (*faders[i]);
        const auto& row = faderRows[i];
        const auto stored = circuit->getParameter (partName + row.suffix);
        auto& entry = faders[i]->getEntry (0);
        entry.fMin = row.minimum;
        entry.fMax = row.maximum;
        entry.value = stored.isVoid() ? 0.0 : (double) stored;
        entry.fLog = row.response;
        entry.isInteger = false;
        faders[i]->setMapName (row.mapName, 0);
        // Attached after the range, value and map name are set, so a message from the fader finds
        // them in place.
        faders[i]->setListener (this);
    }
    // Not the fader order: the type comes at index 2 and Q at 3. The positions in resized and the
    // button hidden for first order rely on it.
    static const char* mapSuffixes[5] = { "-freq", "-db", "-cType", "-q", "-gaindb" };
    for (size_t i = 0; i < mapButtons.size(); ++i)
    {
        mapButtons[i] = std::make_unique<parametermap_popup_button> (circuit, partName + mapSuffixes[i], parent,
                                                                     listener, icon);
        addAndMakeVisible (*mapButtons[i]);
    }
    if (order == 1)
    {
        mapButtons[3]->setEnabled (false);
        mapButtons[3]->setVisible (false);
    }
    // Item ids start at 1, because JUCE reserves 0 for no selection.
    for (const auto& code : typeCodes (order))
        typeBox->addItem (genfilterTypeDisplayName (code), typeBox->getNumItems() + 1);
    // Set without a notification, or opening the dialog would already write the type back into the
    // circuit.
    typeBox->setText (genfilterTypeDisplayName (circuit->getParameter (partName + "-cType").toString()),
                      juce::dontSendNotification);
    // Needs the box text and all faders in place, since it reads the first and changes the others.
    updateControlStates();
    setSize (600, 400);
    fitToChildren (true);
}

tweak_genfilter::~tweak_genfilter()
{
    typeBox->removeListener (this);
}

void tweak_genfilter::updateControlStates()
{
    const auto normal = findColour (juce::TextButton::textColourOnId);
    // Doubles the saturation up to a limit of 1: 0.3 becomes 0.6 and 0.7 becomes 1, while a pure
    // grey stays as it is.
    const auto dim = normal.withSaturation (juce::jmin (1.0f, normal.getSaturation() * 2.0f));
    const bool active = typeCodeOf (typeBox->getText()) != "none";
    for (size_t i = 0; i < faders.size(); ++i)
    {
        // A parameter with a transformation is computed, so its fader must not write over it.
        const bool transformed = circuit->getTransformation (partName + faderRows[i].suffix).isNotEmpty();
        const bool isQ = i == 2;
        faders[i]->setEnabled (active && ! transformed && (! isQ || order == 2));
        juce::String text = faderRows[i].label;
        float height = 14.0f;
        auto colour = normal;
        // The type "none" takes precedence: even a transformed parameter then shows "..." and not
        // the note.
        if (! active || transformed)
        {
            text = active ? "Parameter is defined through 'value transformation'" : "...";
            height = 12.0f;
            colour = dim;
        }
        else if (isQ && order == 1)
            text = "Q-value: 0.5";
        labels[i] = text;
        faders[i]->setLabel (text, height, colour, nullptr);
    }
}

// The key is ignored. The four map names differ, so at most one row writes, and an unknown name
// changes nothing.
void tweak_genfilter::say (const juce::String&, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    const auto name = value1.toString();
    for (const auto& row : faderRows)
        if (name == row.mapName)
            circuit->setParameter (partName + row.suffix, value2, true);
}

void tweak_genfilter::comboBoxChanged (juce::ComboBox* box)
{
    if (box != typeBox.get())
        return;
    // The code is written first, then the faders are enabled or disabled to suit the new type.
    circuit->setParameter (partName + "-cType", typeCodeOf (typeBox->getText()), false);
    updateControlStates();
}

void tweak_genfilter::resized()
{
    typeBox->setBounds (16, 16, 304, 24);
    for (size_t i = 0; i < faders.size(); ++i)
        faders[i]->setBounds (16, 64 + 48 * (int) i, 304, 36);
    // In map button order: the 16 in the middle belongs to the type list. The others sit 8 below
    // the top of their fader, as 72 for the fader at 64 and 168 for the one at 160.
    static const int mapY[5] = { 72, 120, 16, 168, 216 };
    for (size_t i = 0; i < mapButtons.size(); ++i)
        mapButtons[i]->setBounds (336, mapY[i], 24, 24);
    jpseudomodaldialog::resized();
}
} // namespace tubeforge
