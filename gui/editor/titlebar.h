#pragma once
// jTitleGUI: the bar across the top of the editor, a control panel from the GUI archive's "titlegui.xml". Its
// controls' names are commands: the six view buttons switch the shown chain and sub-chain, "modulepicker" opens the
// module picker ("replacemodule" in replace mode), "presetmanager", "savecurrentpreset", "clearcurrentpreset",
// "mixer_in", "mixer_out", "about", "options" and "open_user_guide" open their dialogs; every other name is an
// engine parameter. Without the panel file the bar is built of plain buttons with the same names.
//
// The bar opens at most one preset manager, about box, options page and picker at a time (a second press is
// ignored while one is open); each mixer press opens a new mixer, and the tone-matching messages go to the newest.

#include "gui/panel/controlpanel.h"

namespace tubeforge
{
class jcEngine;
class jEngineGUI;

class jTitleGUI : public jControlPanel
{
public:
    static constexpr int plainHeight = 44;

    jTitleGUI (jEngineGUI* editor, genericlistener* editorListener, jcEngine* engine);
    ~jTitleGUI() override;

    void say (const juce::String& category, const juce::var& name = {}, const juce::var& value = {},
              const juce::var& extra = {}) override;
    juce::var ask (const juce::String& category, const juce::var& name = {}, const juce::var& = {},
                   const juce::var& = {}) override;

    // The dialogs the bar opened, while they are open (null otherwise).
    juce::Component* getOpenPicker() const { return picker.getComponent(); }
    juce::Component* getOpenPresetManager() const { return presetManager.getComponent(); }
    juce::Component* getOpenAbout() const { return about.getComponent(); }
    juce::Component* getOpenOptions() const { return options.getComponent(); }
    juce::Component* getOpenMixer() const { return mixer.getComponent(); }
    void paintOverlay (juce::Graphics& g) override;
    void resized() override;

    // The six view buttons: chain 0 / 1 times stomps, amps, effects.
    static const char* viewName (int chain, int subChain);

private:
    void openPicker (int replaceIndex);
    bool openDialog (const juce::String& command, const juce::var& value);

    jEngineGUI* editor;
    genericlistener* editorListener;
    jcEngine* engine;
    bool plain = false;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Component::SafePointer<juce::Component> picker, presetManager, about, options, mixer;
};
} // namespace tubeforge
