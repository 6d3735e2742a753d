/*
 * Builds the dialog's controls, lists the stored profiles and turns user actions into messages for
 * owner. The constructor reads the profile folder once and asks owner for the current toggle
 * state, so later changes in the folder do not reach an open dialog. Recording and choosing a
 * profile both end the dialog, while the toggle reports its state and leaves it open. Controls
 * report back through buttonClicked() and say().
 */
#include "gui/tonematch/inputtmxreset.h"

#include "gui/dialogs/messageboxes.h"
#include "platform/datafolder.h"

namespace tubeforge
{
namespace
{
void setUpLabel (juce::Label& label, juce::Justification justification)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}
} // namespace

input_tmx_reset_ir::input_tmx_reset_ir (juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Apply TMX profile to preset", "Ignore", "Ignore", "Done", "Done"),
      owner (listener)
{
    setUpLabel (message, juce::Justification::centredTop);
    addAndMakeVisible (message);
    help.setTooltip ("YouTube videos and tutorials");
    help.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xcc9292eeu));
    addAndMakeVisible (help);
    record.setButtonText ("Record...");
    record.addListener (this);
    addAndMakeVisible (record);
    profiles.resetState();
    profiles.setMapName ("use_prerecorded_profile", 0);
    profiles.setListener (this);
    addAndMakeVisible (profiles);
    setUpLabel (profilesLabel, juce::Justification::centredLeft);
    addAndMakeVisible (profilesLabel);
    setUpLabel (recordLabel, juce::Justification::centredLeft);
    addAndMakeVisible (recordLabel);
    ask.addListener (this);
    addAndMakeVisible (ask);

    const auto folder = dataFolderLocation::get().getChildFile ("profiles/input_options");
    // The search stays in this one folder and does not enter subfolders. Items carry the bare
    // name, so "Strat.tmxprofile" is listed as "Strat", and that text is what say() later hands to
    // owner.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.tmxprofile"))
        if (file.getFileNameWithoutExtension().isNotEmpty())
            profiles.addItem (file.getFileNameWithoutExtension());

    const bool asking = owner != nullptr && (int) owner->ask ("reset_input_tmx_on_reload") == 1;
    // Set without a notification, so that buttonClicked() does not run and send owner the value
    // just read from it. Without an owner the box starts unticked.
    ask.setToggleState (asking, juce::dontSendNotification);

    // setSize() runs resized(), so the children have their places before fitToChildren() is
    // called.
    setSize (600, 1000);
    fitToChildren (true);
}

input_tmx_reset_ir::~input_tmx_reset_ir()
{
    record.removeListener (this);
    ask.removeListener (this);
}

void input_tmx_reset_ir::resized()
{
    message.setBounds (24, 24, 544, 48);
    help.setBounds (146, 87, 304, 20);
    record.setBounds (304, 143, 206, 24);
    profiles.setBounds (64, 143, 216, 24);
    profilesLabel.setBounds (96, 121, 150, 24);
    recordLabel.setBounds (328, 121, 150, 24);
    ask.setBounds (200, 186, 184, 24);
}

void input_tmx_reset_ir::buttonClicked (juce::Button* button)
{
    if (button == &record)
    {
        sayAndClose ("pickupprofilenow");
        return;
    }
    if (button == &ask)
    {
        // The button has already flipped when its click arrives, so this is the new state:
        // unticking shows the explanation and sends 0, ticking sends 1 alone.
        const bool on = ask.getToggleState();
        if (! on)
            showMessageBox ("If you save this preset, this question will not be asked again. You may change your "
                            "instrument profile at any time in the Input TMX GUI.");
        if (owner != nullptr)
            owner->say ("reset_input_tmx_on_reload", on ? 1 : 0);
    }
}

void input_tmx_reset_ir::say (const juce::String& key, const juce::var& value1, const juce::var& value2,
                              const juce::var&)
{
    // Only a choice in the profile list passes. The isClosing() test keeps a second choice from
    // loading another profile while the dialog is on its way out.
    if (key != "jControl" || value1.toString() != "use_prerecorded_profile" || isClosing())
        return;
    if (owner != nullptr)
        owner->say ("user_profile_dropdown_load", value2.toString());
    closeAsync ({});
}
} // namespace tubeforge
