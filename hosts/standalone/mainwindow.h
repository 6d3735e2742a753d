#pragma once
// theWindow: the stand-alone program's one window. It shows the editor of the engine the live-mode processor plays
// (the main engine's, or the requested gig slot's own editor) and, in gig mode, the gig panel above it; its menu bar
// has "File" (devices, gig mode, load and save gig, exit) and "Help" (about box, user guide, web site). It follows
// the processor's slot changes (a flag the audio thread raises, taken on the message thread) and writes the live
// preset whenever the program saves a preset ("autosave"). Every question and message of the program opens over the
// window's content, above whichever editor it shows and the gig panel, one at a time.

#include "framework/genericlistener.h"
#include "hosts/standalone/gigprocessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class dialogNotifier;
class gigPanel;
class jNotifier;

class theWindow : public juce::DocumentWindow, public juce::MenuBarModel, public genericlistener, private juce::Timer
{
public:
    theWindow (jAudioProcessorGigEnabled& processor, juce::AudioProcessorEditor* mainEditor,
               juce::AudioDeviceManager& devices);
    ~theWindow() override;

    void setGigMode (bool on);
    bool isGigMode() const noexcept { return gigMode; }

    // DocumentWindow
    void closeButtonPressed() override;
    // A window the user resizes shows the editor larger or smaller, in its proportions (half to twice its size);
    // in gig mode the window fits the screen by itself and keeps its size.
    void resized() override;

    // MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    // genericlistener: "autosave" writes the live preset.
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

    // The product's web site.
    static constexpr const char* webSite = "https://korvane-electronics.com/tubeforge";
    static constexpr int gigPanelHeight = 100;
    // The scale of an editor shown under the gig panel on a screen of that height, with the window's frame and
    // menu bar taking chromeHeight: 1 when it fits, else what makes it fit.
    static float gigEditorScale (int editorHeight, int screenHeight, int chromeHeight);

    juce::Component& getContentHolder() { return holder; }
    gigPanel& getGigPanel() { return *panel; }
    // The editor on show.
    juce::Component* getShownEditor() const { return editor.getComponent(); }
    // Puts the requested slot's editor on show and marks its gig slot (what a slot change makes the window do).
    void showRequestedEditor();

private:
    void timerCallback() override;
    void layOut();
    void keepOnScreen();
    void openDevicesDialog();
    void openAbout();
    void loadGig();
    void saveGig();
    void openExisting (const juce::File& file, const juce::String& failure);

    jAudioProcessorGigEnabled& processor;
    juce::AudioDeviceManager& devices;
    juce::Component holder;
    juce::Component::SafePointer<juce::Component> editor; // the editor on show (a slot's editor may go)
    juce::AudioProcessorEditor* mainEditor = nullptr;  // the main engine's editor (the application owns it)
    std::unique_ptr<gigPanel> panel;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<dialogNotifier> notifier; // the program's notifier while the window lives
    jNotifier* previousNotifier = nullptr;
    bool gigMode = false;
    float userScale = 1.0f;  // the editor's scale out of gig mode, set by resizing the window
    bool layingOut = false;
    bool shown = false;  // the window is made: resizes before that are its own set-up
};
} // namespace tubeforge
