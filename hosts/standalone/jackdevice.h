#pragma once
// The stand-alone program's JACK device: one JACK client ("tubeforge4") with the audio ports in_N and out_N, one for
// each port of the JACK client it plays from and to, and the program's JACK MIDI input port (jackmidiinput.h). MIDI
// and audio of a cycle pass in the same process callback, the MIDI first, so a message applies in the block that
// carries it. The processor plays into buffers of the device's own, copied to the ports when its block is done; until
// then the ports fade out from their last sample, so a block late for its cycle is never heard as the dry input.
// jackDeviceManager is the program's device manager: the framework's device types with this JACK type
// in place of the framework's own.

#include <juce_audio_devices/juce_audio_devices.h>

namespace tubeforge
{
class jackMidiInput;

class jackDeviceType : public juce::AudioIODeviceType
{
public:
    // The name the program's client has on the JACK server (the guide and the manual page name it).
    static constexpr const char* programClientName = "tubeforge4";

    // The MIDI input (may be null) is given to every device this type opens; it must outlive them.
    explicit jackDeviceType (jackMidiInput* midi, juce::String clientName = programClientName);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    jackMidiInput* midi;
    juce::String clientName;
    juce::StringArray inputNames, outputNames;
};

class jackDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit jackDeviceManager (jackMidiInput* midi) : midiInput (midi) {}

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    jackMidiInput* midiInput;
};
} // namespace tubeforge
