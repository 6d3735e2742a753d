#pragma once
// The two in-editor dialogs around the bank list. presetmanagerPRESETS ("Preset Manager"): the user's banks and
// the factory banks; with an engine it loads, saves, renames, deletes, imports, exports and moves presets; opened
// with a listener instead (a live-mode slot) it is a picker that says "load preset" to that listener.
// presetmanagerTMX ("TMX Browser"): the bundles of tone-matching recordings in one folder of the data folder; always
// a picker whose rows' messages go to the opener; it reads the opener's "global_streaming_routing" when it opens,
// may set it, and says the old value back (and an empty "audition") when it closes.
//
// How the editor opens them (both live on their own and delete themselves when closed):
//     openPresetManager (editor, &engine);                                 // the full manager, from the title bar
//     new presetmanagerPRESETS (editor, nullptr, slot);                    // a picker
//     new presetmanagerTMX (editor, nullptr, mixer, "profiles/input", "*", 0, true);

#include "engine/engine.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/panel/controlpanel.h"

#include <memory>

namespace tubeforge
{
class bankbackgroundpanel;

// The dialog's panel: its file gives the width; it holds the viewport with the bank list.
class presetmanager_panel : public jControlPanel
{
public:
    presetmanager_panel (jcEngine* engine, genericlistener* listener, bool forInputProfiles, juce::Component* parent);
    ~presetmanager_panel() override;

    juce::Viewport* getViewport() const { return viewport.get(); }
    bankbackgroundpanel* getBankList() const { return bankList; }
    // Builds the viewport and the list (called by the dialog once the panel has its size).
    void build (bool tmx, bool pickOnly, const juce::String& folder, const juce::String& wildcard);

private:
    jcEngine* engine;
    genericlistener* listener;
    bool forInputProfiles;
    juce::Component* parent;
    std::unique_ptr<juce::Viewport> viewport;
    bankbackgroundpanel* bankList = nullptr; // owned by the viewport
};

class presetmanager : public jpseudomodaldialog
{
public:
    ~presetmanager() override;

    presetmanager_panel* getPanel() const { return panel.get(); }
    bankbackgroundpanel* getBankList() const { return panel != nullptr ? panel->getBankList() : nullptr; }

    // The list's height for a parent of the given on-screen width: max (400, 0.75 x width).
    static int listHeightFor (int parentWidth);

protected:
    presetmanager (juce::Component* parent, jcEngine* engine, genericlistener* listener, const juce::String& title);
    void build (bool tmx, bool forInputProfiles, bool pickOnly, const juce::String& folder, const juce::String& wildcard);

    jcEngine* engine;
    genericlistener* listener;
    juce::Component* parent;
    std::unique_ptr<presetmanager_panel> panel;
};

class presetmanagerPRESETS : public presetmanager
{
public:
    presetmanagerPRESETS (juce::Component* parent, jcEngine* engine, genericlistener* listener);
};

// The title bar's button: opens the full manager over the editor, unless the manager it opened last is still open
// (then that one is returned and nothing else happens).
presetmanagerPRESETS* openPresetManager (juce::Component* editor, jcEngine* engine);

// Makes the mixers' "profiles" buttons and the panels' file selectors in profile mode open the profile browser
// (presetmanagerTMX) over their owner. Called by the editor; calling it again changes nothing.
void installProfileBrowserOpeners();

class presetmanagerTMX : public presetmanager
{
public:
    presetmanagerTMX (juce::Component* parent, jcEngine* engine, genericlistener* listener, const juce::String& folder,
                      const juce::String& wildcard, int routing, bool forInputProfiles);
    ~presetmanagerTMX() override;

    int getSavedRouting() const { return savedRouting; }

private:
    int savedRouting = -1;
};
} // namespace tubeforge
