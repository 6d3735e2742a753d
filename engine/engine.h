#pragma once
// jcEngine: the heart of one plug-in instance. Two chains of modules (stomps, amps, effects each), the global
// signal path around them, the global parameters, host automation and MIDI, the parameter thread and the
// sample-pump thread.
//
// Locks, always in this order: busy counter (m_busyCounterLock), m_chainLock, m_structureLock, a module's map
// lock, the parameter thread's queue lock. The audio thread holds the first two for a whole block.

#include "circuits/digital/fft.h"
#include "circuits/digital/genfilter.h"
#include "circuits/effects/dynamics/optocompressor.h"
#include "engine/auditionclip.h"
#include "engine/buffers.h"
#include "engine/engineeditor.h"
#include "engine/module.h"
#include "engine/outputcontinuation.h"
#include "engine/outputguard.h"
#include "engine/outputlimiter.h"
#include "engine/threads.h"
#include "engine/tuner.h"
#include "framework/filterdesign.h"
#include "framework/freeonreleaselock.h"
#include "framework/moduleinterface.h"
#include "storage/engineinterface.h"
#include "tonematch/matching/frequencymatcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tubeforge
{
class engineHost;

// Gestures and values of the 26 host automation parameters.
class automationlistener
{
public:
    virtual ~automationlistener() = default;
    virtual void automationGestureBegin (int index) = 0;
    virtual void automationValueChanged (int index, float value) = 0;
    virtual void automationGestureEnd (int index) = 0;
    virtual bool isPluginHosted() = 0;
};

// A scoped raise of a busy counter (under its lock when one is given).
class ScopedBusyCounter
{
public:
    ScopedBusyCounter (std::atomic<int>* counter, juce::CriticalSection* lock);
    ~ScopedBusyCounter();
    ScopedBusyCounter (const ScopedBusyCounter&) = delete;
    ScopedBusyCounter& operator= (const ScopedBusyCounter&) = delete;

private:
    std::atomic<int>* counter;
    juce::CriticalSection* lock;
};

// Checks a value for a global setting on its way in. The numeric settings take only finite numbers (or text that is
// one) and hold the gains, mixes and pans to a sane range (gains at most +40 dB); accepted receives the value to use
// (the number, limited). Fails, with a message naming the setting, for anything else; other settings take any value.
juce::Result checkGlobalValue (const juce::String& name, const juce::var& value, juce::var& accepted);

class jcEngine : public automationlistener, public presetEngine, public II_engine
{
public:
    static constexpr int numChains = 2;
    static constexpr int numSubChains = 3;
    static constexpr const char* hostedPluginUuid = "ac200f500ebdd7b5987b2c9f7b2047ef";

    explicit jcEngine (engineHost* processor);
    ~jcEngine() override;

    jcEngine (const jcEngine&) = delete;
    jcEngine& operator= (const jcEngine&) = delete;

    //==================================================================================================================
    // Block processing
    void process (float** in, float** out, int numSamples);
    int processChains (int numSamples, int numChannels);
    // The "monoize" sum of the two input channels into both (see the definition).
    void sumToMono (float* left, float* right, int numSamples);
    void setSampleRate (float rate) { m_fSampleRate = rate; }
    float getSampleRate() const { return m_fSampleRate; }
    bool prepare();
    void releaseResources();

    //==================================================================================================================
    // Chain operations
    jcModule* insertModule (jSimpleArchive* archive, const juce::String& moduleUuid, int chain, int subChain,
                            const juce::ValueTree& moduleState, const juce::MemoryBlock& optionalPayload, int index,
                            bool replace);
    void deleteModule (jcModule* module, bool rebuildEditor);
    bool moveModuleWithinSubChain (int chain, int subChain, int fromIndex, int toIndex);
    void reloadModule (jcModule* module);
    void clearEverythingRelatedToPreset();
    void rebuildProcessingLists();
    void assignRoutingGroups();
    bool findModule (jcModule* module, int& chain, int& subChain, int& index);
    jcModule* getModuleAt (int chain, int subChain, int index);
    bool isOutsideRoutingGroup (int chain, int subChain, int index);
    bool hasSpeakerModule (int chain, int subChain);
    std::vector<jcModule*> getProcessingList (int chain);
    bool usesChainInput() const { return m_bUsesChainInput; }
    // The module is in one of the six sub-chains (under the structure lock).
    bool containsModule (jcModule* module);

    //==================================================================================================================
    // Global parameters
    juce::var getParameterValue (const juce::String& name) override;
    bool paramToCore (const juce::String& name, const juce::var& value, bool record, bool force) override;
    bool isRestorableGlobal (const juce::String& name) const override;
    void resetGlobalParameter (const juce::String& name);
    int getGlobalRoutingMode();
    void setGlobalRoutingMode (int mode);
    void setNoiseGate (double amount, double sampleRate);
    void buildTunerNotes();
    const std::array<tunerNote, 98>& getTunerNotes() const { return m_tuner.getNotes(); }
    // The nearest note of a frequency and its deviation in cents (the tuner's rule).
    void findNearestNote (double frequency, int& note, float& cents) const { m_tuner.findNearestNote (frequency, note, cents); }

    //==================================================================================================================
    // Host automation and MIDI
    void automationGestureBegin (int index) override;
    void automationValueChanged (int index, float value) override;
    void automationGestureEnd (int index) override;
    bool isPluginHosted() override;
    juce::String getAutomationText (int index);
    float getAutomationValue (int index);
    void setAutomationValue (int index, float value);
    // The display text of a normalised value of an index, and the value its text stands for (the first module that
    // binds the index answers; "Not automated" and 0 when none does).
    juce::String getAutomationTextFor (int index, float value);
    float getAutomationValueForText (int index, const juce::String& text);
    // A host write while the engine plays waits here (lock-free, any thread) and is applied by
    // applyQueuedAutomation on the audio thread just before the next block, so it takes effect where that block
    // starts; the latest write of an index wins. The value reads back at once.
    void queueAutomationValue (int index, float value);
    void applyQueuedAutomation (bool mayWait = false);
    // Set by a host that renders offline (not in real time): a block then waits for a busy engine instead of fading.
    void setRendersOffline (bool offline) { m_bRendersOffline.store (offline, std::memory_order_relaxed); }
    bool rendersOffline() const noexcept override { return m_bRendersOffline.load (std::memory_order_relaxed); }
    // Set by a host that runs several engines and plays one at a time (live mode): false while this one's blocks
    // are not run, so that what changes meanwhile is in place, not gliding, when it plays again. Any thread.
    void setHeard (bool heard) noexcept { m_bHeard.store (heard, std::memory_order_relaxed); }
    bool isHeard() const noexcept override { return m_bHeard.load (std::memory_order_relaxed); }
    bool getQueuedAutomationValue (int index, float& value) const;
    // The audio thread's MIDI: captured for MIDI learn, else handed to the parameter thread (no lock, no allocation).
    void handleMidi (juce::MidiBuffer& midi);
    // One MIDI message through the modules' maps (the parameter thread, under the chain lock).
    void routeMidi (const juce::MidiMessage& message);
    // MIDI learn: the dialog arms the slot and reads the captured message once the flag is set.
    void armMidiLearn (bool armed);
    bool hasCapturedMidi() const { return m_bMidiCaptured.load (std::memory_order_acquire); }
    juce::MidiMessage getCapturedMidi() const { return m_lastMidiMessage; }

    //==================================================================================================================
    // II_engine and presetEngine
    bool isProcessorPrepared() override;
    void addFreeRunningModule (II_module* module) override;
    void removeFreeRunningModule (II_module* module) override;
    void setProfilingModule (II_module* module) override;
    bool saveModulePreset (II_module* module, const juce::File& file) override;
    using presetEngine::saveModulePreset;
    void notifyUser (const juce::String& text) override;
    void wakeModules() override;
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

    void raiseBusyCounter() override;
    void lowerBusyCounter() override;
    // While a state or preset loads, the blocks the engine cannot run play on from the rig's recent output, fading
    // over loadFadeSeconds, and the new rig cross-fades in from it over loadCrossfadeSeconds (its start from rest is
    // heard through the fade, never as a step): a load shorter than the fade is never heard as a gap, a longer one
    // ends in silence through the fade.
    static constexpr double loadFadeSeconds = 0.3, loadCrossfadeSeconds = 0.02;
    void raiseLoadHold() override { m_iLoadHolds.fetch_add (1); }
    void lowerLoadHold() override { m_iLoadHolds.fetch_sub (1); }
    juce::CriticalSection& getChainLock() override { return m_chainLock; }
    // Preset loads beside the playing rig (see presetEngine::buildsBeside): while the engine plays live, the new
    // modules are built and analysed beside the old ones, which play on untouched; the new rig takes over under a
    // short hold and cross-fades in from the old rig's recent sound over besideCrossfadeSeconds along a raised
    // cosine. The old modules are deleted after the hold, on the loading thread.
    static constexpr double besideCrossfadeSeconds = 0.05;
    bool buildsBeside() override;
    presetModule* buildBeside (const juce::String& moduleUuid, int chain, int subChain, const juce::ValueTree& state,
                               const juce::MemoryBlock& optionalPayload) override;
    bool placeBuilt (presetModule* module, int chain, int subChain) override;
    void discardBuilt (presetModule* module) override;
    void retireAllModules() override;
    void deleteRetired() override;
    void takeOver() override;
    // Loads that took over beside the playing rig, and the blocks that started a cross-fade at a takeover.
    int getTakeoverCount() const { return m_iTakeovers.load (std::memory_order_relaxed); }
    int getTakeoverFadeCount() const { return m_iTakeoverFades.load (std::memory_order_relaxed); }
    // A new rig is being built beside the playing one.
    bool isBuildingBeside() const { return m_bBuildingBeside.load (std::memory_order_acquire); }
    // The last stage of the output (no NaN, nothing above +24 dBFS) and what it mended.
    outputGuard& getOutputGuard() { return m_outputGuard; }
    // The same at the input, for what the host hands in (nothing beyond +60 dBFS).
    outputGuard& getInputGuard() { return m_inputGuard; }
    juce::CriticalSection& getStructureLock() override { return m_structureLock; }
    int getNumModules (int chain, int subChain) override;
    presetModule* getModule (int chain, int subChain, int index) override;
    void clearAllModules() override;
    presetModule* insertModule (const juce::String& moduleUuid, int chain, int subChain,
                                const juce::ValueTree& state, const juce::MemoryBlock& optionalPayload, int index,
                                bool replace) override;
    bool findModule (presetModule* module, int& chain, int& subChain, int& index) override;
    toneMatchUnit& getOutputMatcher() override { return *m_outputMatcher; }
    toneMatchUnit& getInputMatcher() override { return *m_inputMatcher; }
    tonematch::frequencymatcher& outputMatcher() { return *m_outputMatcher; }
    tonematch::frequencymatcher& inputMatcher() { return *m_inputMatcher; }

    //==================================================================================================================
    // Tone-matching captures. Starting (finish false) gives the unit a new source recording of the capture length and
    // sets the capture flag; finishing builds the correction filter from what was recorded and enables the unit.
    // False only for a rate of 0 or below (the flag is cleared). `describe` 1 asks for a description of the new input
    // profile once the capture completes; an output capture asks for the profile browser.
    bool captureInputProfile (double sampleRate, bool finish, int describe);
    bool captureOutputProfile (double sampleRate, bool finish);
    // The follow-up a capture asked for (describe the new input profile; browse output profiles). True when it was
    // set: the flag and the unit's recording are cleared together under the chain lock (the audio thread reads both).
    bool takeDescribeAfterProfiling();
    // Passes a message to the open editor (a started capture, a question about a restored preset); message thread only.
    void sayToEditor (const juce::String& message, const juce::var& value = {});
    bool takeBrowseAfterProfiling();
    double getCurrentSampleRate() const override { return m_fSampleRate; }
    void resetEngineValues() override;
    void settleLevels() override;
    // The processor that faces the host learns of every preset or state applied.
    void presetApplied() override;
    void resetSignalPathState() override;
    // Every module's and the signal path's memory of what played cleared, without analyses (a gig slot that stopped
    // playing: when it plays again it starts from rest). Never on the audio thread.
    void clearSignalState();
    bool hasEditor() const override { return m_editor.load() != nullptr; }
    void rebuildModuleViews() override;
    // The open editor (message thread; null when it closes).
    void setEditor (engineEditor* editor) { m_editor.store (editor); }
    engineEditor* getEditor() const { return m_editor.load(); }
    // Asks the open editor whether to keep the restored preset's instrument profile (message thread only).
    void showInputProfileDialog (const juce::String& source) override { sayToEditor ("input_tmx_reset_ir", source); }
    juce::MemoryBlock takeEditorScreenshot() override;
    void notifyAutosave() override;

    //==================================================================================================================
    // Threads and meta values
    void forwardModuleMeta (jcModule* module, int chain, int subChain);
    void holdAnalyses() override
    {
        if (m_paramThread != nullptr)
            m_paramThread->holdDeliveries();
    }
    void releaseAnalyses() override
    {
        if (m_paramThread != nullptr)
            m_paramThread->releaseDeliveries();
    }
    jParamThread& getParamThread() { return *m_paramThread; }
    jFreeRunningSamplePumpThread& getSamplePump() { return *m_samplePumpThread; }
    int getBusyCount();

    // Readings for tests and tools.
    float getLimiterGain() const { return m_fLimiterGain; }
    float getLimiterRelease() const { return m_fLimiterRelease; }
    float getTunerFrequency() const { return m_tuner.getFrequency(); }
    bool hasAuditionClip() const { return m_auditionClip != nullptr; }
    // Blocks that could not run the chains (busy, or the chain lock taken) and faded instead, since construction.
    int getHeldBlockCount() const { return m_iHeldBlocks.load (std::memory_order_relaxed); }
    // A state or preset load holds the audio thread off the rig at this moment (its blocks play on from the recent
    // output meanwhile).
    bool isLoadHeld() const { return m_iLoadHolds.load (std::memory_order_relaxed) > 0; }
    int getTunerNoteIndex() const { return m_tuner.getNoteIndex(); }
    void setTunerActive (bool active);

private:
    friend class jFreeRunningSamplePumpThread;
    friend class jParamThread;

    // The busy counter raised, then the chain lock and the structure lock held, for one scope.
    struct lockedEngine
    {
        explicit lockedEngine (jcEngine& e)
            : busy (&e.m_iBusyCounter, &e.m_busyCounterLock), chain (e.m_chainLock), structure (e.m_structureLock),
              ready { e }
        {
        }
        // Orders the networks before the locks go (so the audio thread finds them ready).
        struct networksReady
        {
            jcEngine& engine;
            ~networksReady() { engine.readyNetworks(); }
        };
        ScopedBusyCounter busy;
        juce::ScopedLock chain;
        juce::ScopedLock structure;
        networksReady ready;
    };
    // Orders every module's network that waits for it (under the chain lock; never on the audio thread).
    void readyNetworks();
    // Writes the output of a block the chains cannot run now (the engine is busy or the chain lock is taken): the
    // last output sample fades to silence, and the next block that runs fades in from there.
    void fadeOutHeld (float** out, int numSamples);
    // Blends the fade-in after such blocks into a block that ran, and keeps its last samples.
    void fadeInAfterHold (float** out, int numChannels, int numSamples);
    float fadeStep() const { return m_fSampleRate > 0.0f ? 1.0f / (0.003f * m_fSampleRate) : 1.0f / 128.0f; }
    std::vector<jcModule*>& subChain (int chain, int sub) { return m_subChains[(size_t) (chain * 3 + sub)]; }
    // Work on the audio thread before a block (host automation): false while the busy counter is raised or (unless
    // it may wait, offline) another thread holds the chain lock; otherwise true with the chain lock entered once
    // (the caller leaves it).
    bool enterChainIfIdle (bool mayWait);
    // Hands a host value to every module that binds the index (under the chain and structure locks); false when a
    // module could not take it now (without `mayWait`: a lock taken, the parameter thread's inbox full), which then
    // waits for a later block.
    bool applyAutomationValue (int index, float value, bool mayWait);
    void placeModule (jcModule* module, std::vector<jcModule*>& target, int index, bool rebuildEditor);
    // The signal path's own units as prepare leaves them (everything but the modules), and their memory of what
    // played cleared: a rig that takes over plays as one freshly prepared.
    void preparePath();
    void clearPathState();
    void removeAndDelete (jcModule* module);
    void forwardStompAndAmpMeta();
    void moduleTurn (jcModule* module, stereobuffer& bus, int n, int nch, bool outputMatchingOn);
    void chainMix (int n);
    void processNoiseGate (int n);
    void processOutputFilterBank (int n);
    void processLimiter (float peak, int n, int nch);
    void learnLevel (int& samples, float& peak, const char* name, int n, int nch);
    // Adds the audition clip to the channels; deletes it when it had already ended at the start of the block.
    void playAuditionClip (float* left, float* right, int n);
    void replaceAuditionClip (std::unique_ptr<auditionclip> clip);
    void audition (const juce::String& folder, const juce::String& name);
    void processInputMatching (stereobuffer& bus, int n);
    void processOutputMatching (stereobuffer& bus, int n);
    // The unit's capture, else its correction filter and equaliser, on a bus (the audio thread).
    template <size_t bands>
    void runMatchingStage (tonematch::frequencymatcher& unit, bool capturing, std::array<genfilter<float>, bands>& eq,
                           stereobuffer& bus, int n);
    bool captureProfile (tonematch::frequencymatcher& unit, bool& flag, float amount, double sampleRate, bool finish);
    // The "profileprogress" reading: the capture's completion, 2 once it has been finished by this reading.
    double captureProgress (tonematch::frequencymatcher& unit, bool& flag, float amount);
    // The tone-matching commands and settings (false for any other name); none holds the chain lock for long.
    bool applyToneMatching (const juce::String& name, const juce::var& value, bool& stored);
    // Rebuilds a unit's correction filter with the chain lock held only for its installation.
    void rebuildMatchingFilter (tonematch::frequencymatcher& unit, float amount);
    void setupOutputFilterBank();
    void setupEqualisers();
    bool setSubChainSwitch (int chain, int sub, const juce::var& value);
    bool applySetting (const juce::String& name, const juce::var& value, bool& stored);
    bool readSetting (const juce::String& name, juce::var& result);
    juce::var treeValue (const juce::String& name, const juce::var& fallback);

    engineHost* m_processor = nullptr;
    std::atomic<engineEditor*> m_editor { nullptr };
    std::atomic<bool> m_bPresetLoading { false };
    chaindelay m_chainDelayA, m_chainDelayB;
    stereobuffer m_chainBusA, m_chainBusB, m_splitBus, m_chainInputBus;
    std::array<stereobuffer, 5> m_branchBuses;
    freeOnReleaseLock m_cpuMeterLock;
    juce::CriticalSection m_busyCounterLock;
    std::vector<float> m_cpuLoadHistory;
    juce::int64 m_cpuThisStart = 0, m_cpuLastStart = 0, m_cpuLastEnd = 0;
    std::array<std::atomic<bool>, 128> m_gestureFlags {};
    struct queuedAutomation
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> waiting { false };
    };
    std::array<queuedAutomation, 32> m_queuedAutomation {};
    jcModule* m_profilingModule = nullptr;
    std::atomic<int> m_iBusyCounter { 0 };
    std::atomic<bool> m_bRendersOffline { false };
    std::atomic<bool> m_bHeard { true };
    std::unique_ptr<auditionclip> m_auditionClip;
    freeOnReleaseLock m_chainLock;
    juce::CriticalSection m_structureLock;

    // Tuner
    guitarTuner m_tuner;
    bool m_bTunerActive = false;
    double m_dAReference = 440.0;
    juce::String m_tuningStandard;

    // Noise gate
    bool m_bGateEnabled = false;
    float m_fGateThreshold = 0.0f;
    double m_dGateFloor = 1.0, m_dGateDecay = 1.0;
    double m_dGateEnvelope[2] { 1.0, 1.0 };
    float m_fGatePrevious[2] { 0.0f, 0.0f };
    genfilter<float> m_gateDetector1, m_gateDetector2;

    // Tone matching
    std::unique_ptr<tonematch::frequencymatcher> m_outputMatcher, m_inputMatcher;
    // Read by the progress dialog when a capture completes: describe the new input profile, browse output profiles.
    bool m_bDescribeAfterProfiling = false, m_bBrowseAfterProfiling = false;
    std::array<genfilter<float>, 6> m_outputEqualiser;
    std::array<genfilter<float>, 7> m_inputEqualiser;
    float m_fPickupGain = 1.0f;
    float m_fOutputMatchAmount = 1.0f, m_fInputMatchAmount = 1.0f;
    float m_fOutEqLow = 0, m_fOutEqMid = 0, m_fOutEqHigh = 0, m_fInEqLow = 0, m_fInEqMid = 0, m_fInEqHigh = 0;
    float m_fInEqLpfHz = 15000.0f;
    bool m_bOutputCaptureRunning = false, m_bInputCaptureRunning = false;

    // Output filter bank and compressor
    std::array<genfilter<float>, 7> m_outputFilterBank;
    bool m_bOutputFilterBankOn = false;
    simpleOptoCompressor m_compressor;

    alignedbuffer m_workBuffers[2];
    outputGuard m_outputGuard;
    outputLimiter m_outputLimiter;
    outputGuard m_inputGuard { "The input was mended before it reached the rig:",
                               "The track's signal, or a plug-in before this one, is out of range." };
    std::array<std::vector<jcModule*>, 2> m_processingLists;
    std::array<std::vector<jcModule*>, 6> m_subChains;
    std::array<bool, 6> m_subChainSwitches { { true, true, true, true, true, true } };
    int m_iRoutingMode = 0;
    bool m_bUsesChainInput = false;
    float m_fSampleRate = -1.0f;

    // Signal path values
    bool m_bMonoize = true;
    // The mono sum's view of the input channels (see sumToMono): each one's held peak level, the right channel's
    // share in the sum (0.5 when both count) and the share it glides to, whether a share was chosen since the engine
    // was prepared, and the held level's fall per sample.
    static constexpr float monoChannelDistanceDecibels = 30.0f;
    static constexpr float monoSignalFloorDecibels = -60.0f;
    static constexpr double monoLevelFallDecibelsPerSecond = 6.0;
    float m_fMonoLevel[2] { 0.0f, 0.0f };
    float m_fMonoRightWeight = 0.5f, m_fMonoRightTarget = 0.5f;
    bool m_bMonoChosen = false;
    float m_fMonoLevelFall = 0.999f;
    gainramp m_inputGainRamp, m_outputGainRamp;
    float m_fRawInputLevel = 0, m_fInputLevel = 0, m_fOutputLevel = 0;
    int m_iInputLearnSamples = 0, m_iOutputLearnSamples = 0;
    float m_fInputLearnPeak = 0, m_fOutputLearnPeak = 0;
    float m_fChainLevelA = 0.5f, m_fChainLevelB = 0.5f;
    bool m_bChainBInvert = false;
    float m_fPanA = 0.5f, m_fPanB = 0.5f;
    float m_fPanGainAL = 1, m_fPanGainAR = 1, m_fPanGainBL = 1, m_fPanGainBR = 1;
    float m_fLimiterGain = 1.0f, m_fLimiterRelease = 0.0f, m_fLimitingAmount = 0.0f, m_fLimiterEnvelope = 0.0f;
    int m_iLastBlockSize = 0;
    float m_fAuditionGain = 1.0f, m_fAuditionGainDb = 0.0f;

    // The fade around blocks the chains could not run: the gain of the running signal (below 1 while it fades in),
    // the last output sample of each channel and its step towards silence while held, and where the hold left each
    // channel (what the running signal fades in from, however many blocks the fade-in spans).
    float m_fRunGain = 1.0f;
    float m_fHeld[2] { 0.0f, 0.0f }, m_fHeldStep[2] { 0.0f, 0.0f }, m_fFadeFrom[2] { 0.0f, 0.0f };
    bool m_bHolding = false;
    std::atomic<int> m_iHeldBlocks { 0 };
    // The recent output, and what plays on from it through a block that misses the chain lock for a moment.
    outputContinuation m_continuation;
    bool m_bPlayingOn = false;
    std::atomic<int> m_iLoadHolds { 0 };
    bool m_bLoadCrossfade = false; // the fade-in under way follows a load
    // A rig built beside took over (set under the chain lock): the next block that runs cross-fades in from the old
    // rig's recent sound, over the load cross-fade's length given in seconds.
    bool m_bTakeoverPending = false;
    double m_dLoadCrossfadeSeconds = loadCrossfadeSeconds;
    std::atomic<int> m_iTakeovers { 0 }, m_iTakeoverFades { 0 };
    // A block ran live since the engine was prepared: there is a playing rig for a load to build beside.
    std::atomic<bool> m_bPlaysLive { false };
    // Modules are being built beside the playing rig: host values wait for the new rig (any thread reads it).
    std::atomic<bool> m_bBuildingBeside { false };
    // Modules of the rig a takeover replaced, deleted after its hold.
    std::vector<jcModule*> m_retired;
    void playOnFromRecentOutput (float** out, int numSamples, double fadeSeconds = 0.1);

    // MIDI learn
    std::atomic<bool> m_bMidiLearnArmed { false }, m_bMidiCaptured { false };
    juce::MidiMessage m_lastMidiMessage { 0xF0, 0xF7 };

    // Threads: last members, so they are gone before anything they use (stopped first by the destructor).
    std::unique_ptr<jFreeRunningSamplePumpThread> m_samplePumpThread;
    std::unique_ptr<jParamThread> m_paramThread;
};

// Allocates the engine of a processor.
jcEngine* createEngine (engineHost* processor);
} // namespace tubeforge
