#pragma once
// jAudioDevices: the in-editor dialog "Audio & MIDI devices" around the device selector. Every choice is applied to
// the device manager at once, so closing ("DONE" or a click beside it) applies and stores nothing; the dialog grows,
// shrinks and stays centred with the selector. It deletes itself when it closes.

#include "gui/dialogs/audiodeviceselector.h"
#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class jAudioDevices : public jpseudomodaldialog
{
public:
    static constexpr const char* title = "Audio & MIDI devices";

    jAudioDevices (juce::Component* parent, juce::AudioDeviceManager& manager);
    ~jAudioDevices() override;

    void childBoundsChanged (juce::Component* child) override;
    jAudioDeviceSelectorComponent& getSelector() { return *selector; }

private:
    std::unique_ptr<jAudioDeviceSelectorComponent> selector;
};
} // namespace tubeforge
