#pragma once
// jAudioProcessor: the object a host talks to. It owns one engine and forwards every host request to it: rate and
// block size, audio blocks with their MIDI, the 26 automation parameters and the saved state.

#include "engine/engine.h"
#include "engine/enginehost.h"
#include "engine/hostbindings.h"
#include "framework/genericlistener.h"
#include "hosts/plugin/stampedchanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>
#include <memory>

namespace tubeforge
{
// The automation name table (26 names, index = host parameter index).
void fillAutomationTypeNames();
int getNumAutomationTypes();
juce::String getAutomationTypeName (int index);
// The stable parameter id of an automation index ("amp_gain", "bass", ... "misc_5").
juce::String getAutomationParameterId (int index);

class jAudioProcessor : public juce::AudioProcessor,
                        public engineHost,
                        public stampedChangeSink,
                        private juce::AsyncUpdater
{
public:
    jAudioProcessor();
    ~jAudioProcessor() override;

    // AudioProcessor
    const juce::String getName() const override { return "Tubeforge 4"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // What a host keeps running after the input stops (hosts render that long past a region's end and stop the
    // plug-in after it): the amplifier, its supply and the cabinet ring on for a fraction of a second (the factory
    // amplifiers' last output above -90 dBFS comes up to about half a second after a loud DI stops), and the rig's
    // delays and reverbs for as long as their lines hold sound above 90 dB down (ringSeconds of each module, in
    // chain order). Worked out again whenever the rig changes or the instance is prepared.
    static constexpr double amplifierTailSeconds = 1.0;
    static constexpr double tailFallDecibels = 90.0;
    double getTailLengthSeconds() const override { return tailSeconds.load(); }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // The programs are the factory presets (factoryPrograms): selecting one loads that preset. The current program
    // is the one last selected; a fresh instance's is the factory preset its default preset is, if any (else 0).
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The plug-in's bypass (the VST3's bypass parameter, the LV2's "enabled" port; the wrappers call this while it
    // is on): switching it crossfades between the rig and the dry input over bypassFadeSeconds, like every other
    // switch of the rig.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    static constexpr double bypassFadeSeconds = 0.004;

    // Applies the data folder's default preset (dataFolderLocation::defaultPreset); false when there is none or it
    // does not load (the rig is then unchanged).
    bool loadDefaultPreset();
    // Makes a fresh instance start with the default preset unless the host restores a state first: it is loaded when
    // the instance is first prepared, and until then it is the instance's state. The plug-in's entry calls this for
    // every instance it creates; loading only when prepared keeps a host's plug-in scan from running analyses.
    void startWithDefaultPreset() { defaultPresetPending = true; }

    // The 26 automation parameters, relayed to the engine.
    float getAutomationParameter (int index);
    juce::String getAutomationParameterText (int index);
    // The text of a given normalised value, and the value of a text (the host's own display and entry).
    juce::String getAutomationParameterText (int index, float value);
    float getAutomationParameterValueForText (int index, const juce::String& text);
    // While prepared, a write is applied at the start of the next block (and reads back at once).
    void setAutomationParameter (int index, float value);
    // A host change stamped with a sample of the coming block (the wrappers hand over every point of a block's
    // automation so): the block is split there, the change applied where its part starts, so that it takes effect
    // at that sample (offline, the analyses it asks for as well); the VST3 and the LV2 of one session then play the
    // same. Up to maxStampedChanges a block; the rest the wrapper sets where the block starts. Live (not offline), a
    // parameter keeps only its last change of a block.
    bool addStampedChange (int parameterIndex, int sampleOffset, float value) noexcept override;
    static constexpr int maxStampedChanges = 512;
    // What the host lists for a parameter: the control of the rig bound to it (its name, its value in the preset as
    // the default, a switch's positions). A fresh instance answers for the default preset it starts with, which it
    // loads for the question when it has not loaded it yet.
    hostParameterDescription describeHostParameter (int index);
    // A bound switch's value as the host steps it (0, 1 / (p - 1), ... 1 for p positions) and back; other
    // parameters keep the engine's normalised value. Any thread.
    float toHostValue (int index, float engineValue) const;
    float toEngineValue (int index, float hostValue) const;

    // The rig changed (a preset, a state, a program): the host learns the parameters' new names and defaults.
    void rigChanged() override;

    // Closed while the engine reports a change to the host, so the host's echo is not applied twice.
    void setHostEchoGuard (bool open) override { hostEchoGuardOpen = open; }
    bool isHostEchoGuardOpen() const { return hostEchoGuardOpen; }
    void notifyAutosave() override;
    void setAutosaveListener (genericlistener* listener) { autosaveListener = listener; }
    bool hasAutosaveListener() const override { return autosaveListener != nullptr; }
    bool isPrepared() const override { return prepared.load(); }
    double getStoredSampleRate() const { return storedSampleRate; }

    // Reports a host-visible change of an automation parameter (the engine's automation listener uses these).
    void beginAutomationGesture (int index) override;
    void reportAutomationValue (int index, float value) override;
    void endAutomationGesture (int index) override;

    jcEngine* getEngine() { return engine.get(); }

private:
    // Prepares the engine with every queued parameter change applied before and after: the rig then plays the
    // same from its first block, whenever its state arrived.
    void settleEngine();
    // Before each block: the host's queued automation, and offline every queued parameter change.
    void applyHostChanges();
    // Tells the host's listeners every host parameter's value (after a preset the host did not hand over).
    void reportParameterValues();
    // Loads the default preset of a fresh instance now, once (the first of the preparation and the host's first
    // question about its parameters); true when it loaded.
    bool loadPendingDefaultPreset();
    void refreshHostParameters();
    void handleAsyncUpdate() override;

    // Runs the engine on the block, crossfading to or from the dry input while the bypass switch moves.
    void processWithBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    // Runs the block in parts split at its stamped changes, each applied where its part starts.
    void processStamped (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    struct stampedChange
    {
        int index = 0, offset = 0;
        float value = 0.0f;
    };
    // The coming block's stamped changes in the order of their samples (the order they came in within a sample).
    std::array<stampedChange, maxStampedChanges> stampedChanges {};
    int stampedCount = 0;
    juce::MidiBuffer noMidi;

    std::unique_ptr<jcEngine> engine;
    // The rig's share of the output (1 playing, 0 bypassed) and the dry input of the block while it moves.
    float wetGain = 1.0f;
    juce::AudioBuffer<float> dryInput;
    double storedSampleRate = -1.0;
    std::atomic<bool> prepared { false };
    // Whether the factory data folder was found when the instance was made.
    bool factoryFound = true;
    std::atomic<bool> hostEchoGuardOpen { true };
    std::atomic<bool> defaultPresetPending { false };
    std::atomic<int> currentProgram { -1 };
    // Whether the pending default preset was tried early, and whether it loaded.
    bool defaultPresetTried = false, defaultPresetLoadedEarly = false;
    // While the pending default preset loads: no host has been told of a parameter yet, so none is told they
    // changed (a host setting up the plug-in would be told while its half-built view of it reads them).
    std::atomic<bool> loadingPendingDefault { false };
    std::recursive_mutex defaultPresetMutex;
    juce::CriticalSection descriptionLock;
    std::vector<hostParameterDescription> hostParameters;
    std::atomic<double> tailSeconds { amplifierTailSeconds };
    void refreshTail();
    // The positions of each bound switch (0: not a switch), read by the audio thread's parameter writes.
    std::array<std::atomic<int>, 26> hostPositions {};
    int hostSteps (int index) const;
    genericlistener* autosaveListener = nullptr;
    bool autosaveRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (jAudioProcessor)
};

// The factory: the process-wide start-up (data folder, automation names) and a new processor with its engine.
jAudioProcessor* createPluginFilter();
} // namespace tubeforge
