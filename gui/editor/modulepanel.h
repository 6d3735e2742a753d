#pragma once
// jModuleGUI: the front panel of one module, a control panel built from the module archive's "gui_pedal.xml" (a pedal
// on the board) or "gui_rack.xml" (a unit in the rack). Its controls' values go by name to the module's parameters
// and their polls are answered from the module; a right click opens the module's menu (jModuleGUI::showMenu). A
// module without a panel file gets a plain panel printed with its name, so it can still be seen, moved and deleted.
//
// The module owns its panel (jcModule::createGUI through the factory installed here); the editor only places it.
// Everything runs on the message thread; nothing here takes the engine's chain lock on a timer.

#include "engine/module.h"
#include "gui/editor/inconsistencybadges.h"
#include "gui/panel/controlpanel.h"

#include <atomic>
#include <memory>

namespace tubeforge
{
class jcEngine;
class jEngineGUI;

class jModuleGUI : public jControlPanel, public modulePanel, private juce::Timer
{
public:
    // Sizes of the plain panel of a module without a panel file.
    static constexpr int plainRackWidth = 748, plainRackHeight = 90;
    static constexpr int plainPedalWidth = 170, plainPedalHeight = 280;
    static constexpr int foldedHeight = 24;

    // Command messages (posted, so the menu's handler has ended before they run).
    enum command
    {
        repollCommand = 1,
        repollAfterChangeCommand = 10,
        deleteCommand = 11,
        loadPresetCommand = 12,
        resetCommand = 13
    };

    // kind: 0 a pedal, 1 or 2 a rack unit, below 0: a rack unit when the archive holds "gui_rack.xml".
    jModuleGUI (jcModule* module, jSimpleArchive* archive, int kind, juce::Component* owner, bool disableWhenOutputTmx);
    ~jModuleGUI() override;

    jcModule* getModule() const { return module; }
    int getKind() const { return kind; }
    bool isPlain() const { return plain; }
    // Switched off while output tone matching runs (modules that ask for it): a red veil, folded in the rack.
    bool isDisabledForToneMatching() const { return disabled; }
    // One check of the 100 ms timer with the engine's answer whether output tone matching runs.
    void followToneMatching (bool running);
    // The badges of the module's circuit inconsistency, fed by the 100 ms timer.
    inconsistencyBadges& getBadges() { return *badges; }
    jControl* findControl (const juce::String& name, bool skipDisplayOnly) const;
    // Opens the tweak page of the module's live circuits over the editor (the module menu's "Tweak schematic...");
    // the page closes and deletes itself. Null without editor or circuits.
    juce::Component* openTweakPage();

    // modulePanel
    void repollControls() override;
    bool describeControl (const juce::String& parameterName, mappingRange& range) override;

    // Rack units fold to one strip when their module is folded up.
    void updateFoldedSize();

    // The control listener and automation listener.
    void say (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {},
              const juce::var& v3 = {}) override;
    juce::var ask (const juce::String& category, const juce::var& key = {}, const juce::var& = {},
                   const juce::var& = {}) override;
    void automationGestureBegin (int type) override;
    void automationValueChanged (int type, float value) override;
    void automationGestureEnd (int type) override;
    bool isPluginHosted() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void handleCommandMessage (int id) override;
    void paintOverlay (juce::Graphics& g) override;

    // The context menu as it would open now (tests read it); ids as in menuChoice.
    juce::PopupMenu buildMenu();
    // Runs one menu choice (the menu's asynchronous answer).
    void menuChoice (int id);
    // True while a module menu is open anywhere in the process.
    static bool isMenuOpen();

    // The folder of this module's presets: "<data folder>/module presets/<module name>".
    juce::File presetFolder() const;
    // Opens the file chooser for saving or loading a module preset (asynchronously).
    void browseModulePreset (bool save);
    // Saves the module's preset under the chosen name with ".t4module" appended when it lacks it; a file of that
    // final name is replaced only when the user agrees.
    void saveModulePresetAs (juce::File chosen);

private:
    std::atomic<bool> repollPending { false }; // set from another thread, taken by the timer
    jEngineGUI* findEditor() const;
    void paintFoldedName (juce::Graphics& g);
    void paintPlainFace (juce::Graphics& g);
    void timerCallback() override;
    void markModified (const juce::String& label);
    // Whether a control's value differs from the module's current value of the parameter.
    bool changesParameter (const juce::String& name, const juce::var& value) const;

    jcModule* module;
    jcEngine* engine;
    int kind;
    bool disableWhenOutputTmx;
    bool plain = false;
    bool disabled = false;
    juce::Rectangle<int> unfoldedBounds;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> midiLearn;
    std::unique_ptr<inconsistencyBadges> badges;
};

// Makes modules build their panels as jModuleGUI (the editor installs it when it opens).
void installModulePanelFactory();
} // namespace tubeforge
