#pragma once
// jAudioDeviceSelectorComponent: the body of the audio devices dialog. The device-type combo box (only when the
// manager offers more than one type), the settings panel of the current type and the list of MIDI inputs, laid out
// at fixed places with their labels above them; the component sizes itself to its visible children and follows the
// panel's height. It rebuilds on the manager's change messages only. The MIDI input names are read once, when the
// component is made; the program's own inputs (extramidiinputs.h) follow the system's. Channel limits: one stereo pair of outputs and one of inputs. Message thread only.

#include "gui/dialogs/devicesettingspanel.h"

namespace tubeforge
{
class jAudioDeviceSelectorComponent : public juce::Component,
                                      public juce::ComboBox::Listener,
                                      public juce::ChangeListener
{
public:
    explicit jAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager);
    ~jAudioDeviceSelectorComponent() override;

    void updateAllControls();
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }

    class MidiInputSelectorComponentListBox : public tickListBox
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager, const juce::String& noItemsMessage);
        bool isRowEnabled (int row) override;
        void flipEnablement (int row) override;

    private:
        juce::AudioDeviceManager& deviceManager;
        juce::StringArray identifiers; // of the devices named in items
    };

    juce::ComboBox* getDeviceTypeBox() const { return deviceTypeDropDown.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const { return audioDeviceSettingsComp.get(); }
    MidiInputSelectorComponentListBox& getMidiInputList() const { return *midiInputsList; }

private:
    juce::AudioDeviceManager& deviceManager;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    const int minOutputChannels = 1, maxOutputChannels = 2, minInputChannels = 1, maxInputChannels = 2;
    const bool showChannelsAsStereoPairs = true;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::Label> midiInputsLabel;
};
} // namespace tubeforge
