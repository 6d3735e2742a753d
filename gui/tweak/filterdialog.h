#pragma once
// The dialog of a general filter in a schematic (a second- or first-order filter part of a filter chain): a type
// list and four faders (frequency, filter gain, Q, output gain) bound to the part's "-cType", "-freq", "-db", "-q"
// and "-gaindb" parameters. Every change is written into the live circuit at once; there is nothing to confirm, and
// "DONE" (or a click beside the dialog) says "Done". A fader whose parameter is computed by a transformation is
// disabled with a note; with the type "none" all faders are disabled. Beside the type list and each fader a map
// button (parametermapbutton.h) gives that parameter its global name; a first-order filter has no Q button.
// Message thread only.

#include "framework/circuit.h"
#include "gui/controls/controllistener.h"
#include "gui/controls/fader.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/parametermapbutton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tubeforge
{
// The display name of a filter type code or display name (case ignored), or "Unknown filter type \"text\"".
juce::String genfilterTypeDisplayName (const juce::String& text);

class tweak_genfilter : public jpseudomodaldialog, public jControlListener, private juce::ComboBox::Listener
{
public:
    // order 2 for a second-order filter part, 1 for a first-order one; icon: what the map buttons draw (not
    // owned, outlives the dialog; null for their drawn tag).
    tweak_genfilter (II_circuit* circuit, const juce::String& partName, juce::Component* parent,
                     genericlistener* listener, int order, const juce::Image* icon = nullptr);
    ~tweak_genfilter() override;

    void resized() override;
    void say (const juce::String& key, const juce::var& value1, const juce::var& value2, const juce::var& value3) override;
    void updateControlStates();

    juce::ComboBox& getTypeBox() { return *typeBox; }
    // 0 frequency, 1 filter gain, 2 Q, 3 output gain.
    jControlHSlider& getFader (int index) { return *faders[(size_t) index]; }
    const juce::String& getFaderLabel (int index) const { return labels[(size_t) index]; }
    // The map buttons in the order "-freq", "-db", "-cType", "-q", "-gaindb".
    parametermap_popup_button& getMapButton (int index) { return *mapButtons[(size_t) index]; }

private:
    void comboBoxChanged (juce::ComboBox* box) override;

    int order;
    II_circuit* circuit;
    juce::String partName;
    std::unique_ptr<juce::ComboBox> typeBox;
    std::array<std::unique_ptr<jControlHSlider>, 4> faders;
    std::array<juce::String, 4> labels;
    std::array<std::unique_ptr<parametermap_popup_button>, 5> mapButtons;
};
} // namespace tubeforge
