#pragma once
// mixerio_panel: the control panel of the input or output mixer. It routes its controls' values to the engine's
// global parameters (recorded and forced) and drives its side's tone-matching workflow: choosing the source profile,
// recording a new one, reusing the most recent quick profile, saving, loading and deleting user profiles, opening the
// profile browser and bypassing the preset. While the input mixer is open the engine's tuner runs and the routing in
// force when it opened is restored when it closes.

#include "gui/panel/controlpanel.h"

#include <functional>

namespace tubeforge
{
class jcEngine;

class mixerio_panel : public jControlPanel
{
public:
    static constexpr const char* reuseProfileText = "Reuse the most recent profile";
    static constexpr const char* recordProfileText = "Record new profile";

    mixerio_panel (jcEngine& engine, bool isInput);
    ~mixerio_panel() override;

    void fillProfileLists();
    // What the mixer shows of its side's tone match: "Matching" and the recording's name while one plays, else
    // "No tone match".
    juce::String matchStatus();
    void openInputProfileBrowser();
    void openOutputProfileBrowser();
    bool inputQuickProfileAvailable();
    bool outputQuickProfileAvailable();

    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& category, const juce::var& key = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;

    // Opens the profile browser over the panel's owner (list folder, wildcard, routing, input mode): installed by the
    // editor, which owns the browser; until then the request does nothing.
    static std::function<void (mixerio_panel& panel, const juce::String& folder, const juce::String& wildcard,
                               int routing, int inputMode)>
        profileBrowserOpener;

    bool isInputMixer() const { return isInput; }

private:
    void set (const juce::String& name, const juce::var& value);
    juce::var engineValue (const juce::String& name);
    juce::String heldText (const juce::String& mapName);
    void saveUserProfile();
    void deleteUserProfile();

    jcEngine& engine;
    bool isInput;
    int savedRouting = 0;
};
} // namespace tubeforge
