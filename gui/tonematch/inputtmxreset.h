#pragma once
// input_tmx_reset_ir ("Apply TMX profile to preset"): shown over the editor when a preset that depends on input tone
// matching is restored. It offers the player's own pre-recorded instrument profiles (the files of
// "profiles/input_options" in the data folder), a button that profiles the instrument now, and a toggle that keeps
// the question for this preset. It talks only to its listener, the editor, which passes its messages on to the engine.
#include "gui/controls/controllistener.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/kinds/comboboxtext.h"

namespace tubeforge
{
class input_tmx_reset_ir : public jpseudomodaldialog, public jControlListener, private juce::Button::Listener
{
public:
    static constexpr const char* helpVideosUrl = "https://www.youtube.com/results?search_query=tubeforge+tmx";

    input_tmx_reset_ir (juce::Component* parent, genericlistener* listener);
    ~input_tmx_reset_ir() override;

    jControlComboBoxText& getProfiles() { return profiles; }
    juce::TextButton& getRecordButton() { return record; }
    juce::ToggleButton& getAskToggle() { return ask; }

    void resized() override;
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

private:
    void buttonClicked (juce::Button* button) override;

    genericlistener* owner;
    juce::Label message { "new label",
                          "This preset utilizes Input TMX modeling which requires you to profile the guitar you are "
                          "currently using. Please pick any of your own pre-recorded profiles to continue, or record a "
                          "new profile of your instrument." };
    juce::HyperlinkButton help { "YouTube tutorials...", juce::URL (helpVideosUrl) };
    juce::TextButton record { "new button" };
    jControlComboBoxText profiles;
    juce::Label profilesLabel { "new label", "Pre-recorded profiles:" };
    juce::Label recordLabel { "new label", "Profile instrument now:" };
    juce::ToggleButton ask { "Ask question next time" };
};
} // namespace tubeforge
