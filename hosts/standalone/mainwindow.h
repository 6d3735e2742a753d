#pragma once
// theWindow: the stand-alone program's one window. It shows the editor of the engine the live-mode processor plays
// and, in gig mode, the gig panel above it; its menu bar has "File" (devices, gig mode, load and save gig, exit) and
// "Help" (user guide, web site). It follows the processor's slot changes and writes the live preset whenever the
// program saves a preset ("autosave").

#include "framework/genericlistener.h"
#include "hosts/standalone/gigprocessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class gigStrip;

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

    // MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    // genericlistener: "autosave" writes the live preset.
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

    // The product's web site.
    static constexpr const char* webSite = "https://korvane-electronics.com/tubeforge";
    static constexpr int gigStripHeight = 100;

    juce::Component& getContentHolder() { return holder; }

private:
    void timerCallback() override;
    void showRequestedEditor();
    void layOut();
    void openDevicesDialog();
    void loadGig();
    void saveGig();
    void openExisting (const juce::File& file, const juce::String& failure);

    jAudioProcessorGigEnabled& processor;
    juce::AudioDeviceManager& devices;
    juce::Component holder;
    juce::Component* editor = nullptr;                 // the editor on show
    juce::AudioProcessorEditor* mainEditor = nullptr;  // the main engine's editor (the application owns it)
    std::unique_ptr<gigStrip> strip;
    std::unique_ptr<juce::FileChooser> chooser;
    bool gigMode = false;
};
} // namespace tubeforge
