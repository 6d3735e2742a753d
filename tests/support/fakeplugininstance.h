#pragma once
// A plug-in instance for the tests of the hosted-plug-in module: everything a host asks of it answered plainly (one
// program, no MIDI, no tail, no editor, no state), its audio passed through untouched. A test's plug-in overrides
// what it looks at.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tubeforge::test
{
class fakePluginInstance : public juce::AudioPluginInstance
{
public:
    explicit fakePluginInstance (int inputs = 2, int outputs = 2)
        : juce::AudioPluginInstance (
            BusesProperties()
                .withInput ("In", juce::AudioChannelSet::canonicalChannelSet (inputs), inputs > 0)
                .withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outputs), outputs > 0))
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = "Fake"; }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace tubeforge::test
