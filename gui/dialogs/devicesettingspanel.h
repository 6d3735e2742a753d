#pragma once
// The working part of the audio devices dialog for one device type: the output and input device combo boxes, the
// active output and input channels as stereo pairs with tick boxes, the sample rate, the buffer size and a button
// that opens the device's own control panel. Every choice is applied to the device manager at once; the panel
// rebuilds its controls on each of the manager's change messages and then takes exactly the height of its lowest
// child. Every label sits directly above its control. Message thread only.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
// The manager and the channel limits a panel and its lists work with.
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 1;
    int maxNumInputChannels = 2;
    int minNumOutputChannels = 1;
    int maxNumOutputChannels = 2;
    bool useStereoPairs = true;
};

// A list box with tick boxes in front of its rows (its own model); the tick box ends at getTickX.
class tickListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    explicit tickListBox (const juce::String& noItemsMessage);

    int getNumRows() override { return items.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void paint (juce::Graphics& g) override;

    int getTickX() const { return getRowHeight() + 5; }
    const juce::StringArray& getItems() const { return items; }
    // The height of a list of `rows` rows (at least 2, at most as many as fit into 100 pixels).
    int heightForRows (int rows) const;

    virtual bool isRowEnabled (int row) = 0;
    virtual void flipEnablement (int row) = 0;

protected:
    juce::String noItemsMessage;
    juce::StringArray items;
};

class AudioDeviceSettingsPanel : public juce::Component,
                                 public juce::ChangeListener,
                                 public juce::ComboBox::Listener,
                                 public juce::Button::Listener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setup);
    ~AudioDeviceSettingsPanel() override;

    void updateAllControls();
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateAllControls(); }

    class ChannelSelectorListBox : public tickListBox
    {
    public:
        enum BoxType
        {
            audioInputType = 0,
            audioOutputType = 1
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setup, BoxType boxType,
                                const juce::String& noItemsMessage);
        void refresh();
        bool isRowEnabled (int row) override;
        void flipEnablement (int row) override;

        // "Out 1" and "Out 2" give "Out 1 + 2"; "Left" and "Right" give "Left + Right".
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);
        // Flips bit `index` of `chans` keeping between minNumber and maxNumber bits set.
        static void flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber);

    private:
        AudioDeviceSetupDetails setup;
        BoxType boxType;
    };

    // The controls, for whoever looks at the panel (null while absent).
    juce::ComboBox* getOutputDeviceBox() const { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceBox() const { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateBox() const { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const { return bufferSizeDropDown.get(); }
    ChannelSelectorListBox* getOutputChannelList() const { return outputChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const { return inputChanList.get(); }
    juce::Label* getOutputDeviceLabel() const { return outputDeviceLabel.get(); }

private:
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateSampleRateComboBox (juce::AudioIODevice* device);
    void updateBufferSizeComboBox (juce::AudioIODevice* device);
    void addNamesToDeviceBox (juce::ComboBox& box, bool inputs);
    void showCorrectDeviceName (juce::ComboBox* box, bool inputs);
    std::unique_ptr<juce::ComboBox> makeDeviceBox (std::unique_ptr<juce::Label>& label, const juce::String& text);
    juce::ComboBox& emptyValueBox (std::unique_ptr<juce::ComboBox>& box, std::unique_ptr<juce::Label>& label,
                                   const juce::String& text);
    void updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list, std::unique_ptr<juce::Label>& label,
                            bool inputs);

    juce::AudioIODeviceType& type;
    AudioDeviceSetupDetails setup;
    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel, inputChanLabel,
        outputChanLabel;
    std::unique_ptr<juce::TextButton> showUIButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;
};
} // namespace tubeforge
