#pragma once
// jcModule3rdParty: a chain slot that hosts another plug-in (VST3 or LV2 through JUCE's plug-in hosting) between an
// input gain and an output gain, with the module's resampling stages.

#include "engine/module.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tubeforge
{
// Creates a hosted plug-in by its identifier at a sample rate (block size 1024); null after telling the user why.
using pluginInstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance> (const juce::String& identifier,
                                                                                      double sampleRate)>;
// The factory hosted modules use. The default loads only a plug-in of the data folder's scanned list that is not on
// its do-not-use list (hostedPluginList), found by its identifier; anything else leaves the module empty with a
// message naming the identifier. Tests install fakes.
void setPluginInstanceFactory (pluginInstanceFactory factory);
std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::String& identifier, double sampleRate);

class jcModule3rdParty : public jcModule
{
public:
    jcModule3rdParty (jcEngine* engine, jSimpleArchive* archive, juce::ValueTree moduleState,
                      const juce::MemoryBlock& optionalPayload, const juce::String& uuid,
                      int defaultResamplePreference, int subChainIndex, bool disableWhenOutputTMX);
    ~jcModule3rdParty() override;

    void getOptionalPayload (juce::MemoryBlock& out) override;
    juce::Component* createPluginEditor() override;
    juce::String getPluginName() override;
    void releaseResources() override;
    void reinitialise (int ignored, bool setRates, bool prepare, bool rebuild) override;
    void process (stereobuffer* block, stereobuffer* secondary, stereobuffer* third, stereobuffer* fourth,
                  stereobuffer* fifth, int numSamples, int numChannels, bool force) override;
    bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool updateGui) override;
    bool applyParameter (const juce::String& name, const juce::var& value);

    juce::AudioPluginInstance* getHostedPlugin() { return m_hostedPlugin.get(); }
    int getPreparedBlockSize() const { return m_iPreparedBlockSize; }
    const gainramp& getInputGain() const { return m_inputGain; }
    const gainramp& getOutputGain() const { return m_outputGain; }

private:
    std::unique_ptr<juce::AudioPluginInstance> m_hostedPlugin;
    juce::AudioBuffer<float> m_pluginBuffer;
    juce::MidiBuffer m_pluginMidi;
    gainramp m_inputGain, m_outputGain;
    int m_iPreparedBlockSize = 0;
};

// Deletes a hosted plug-in's open editor, then the plug-in.
void deleteHostedPlugin (std::unique_ptr<juce::AudioPluginInstance>& plugin);
} // namespace tubeforge
