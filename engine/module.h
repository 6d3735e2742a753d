#pragma once
// jcModule: one module of a chain, a network of circuits built from a module archive, with its state tree, its
// host-automation and MIDI maps, its meta values and its resampling stages.

#include "engine/buffers.h"
#include "engine/mappingrange.h"
#include "framework/circuit.h"
#include "framework/filterdesign.h"
#include "framework/moduleinterface.h"
#include "framework/oversampledgroup.h"
#include "framework/steptable.h"
#include "storage/archive.h"
#include "storage/engineinterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class Component;
}

namespace tubeforge
{
class jcEngine;
class jcModule;

struct automationmapentry : mappingRange
{
    jcModule* owner = nullptr;
    juce::String parameterName;
    int automationType = -1;
    bool stale = true;
    float cachedValue = -1.0f;
};

struct midimapentry : mappingRange
{
    juce::String parameterName;
    bool isController = false, isNote = false, isPitchWheel = false;
    int number = 0;
};

// Where a probe run records one circuit output: chunks of chunkLength values, published under the lock.
struct probeRecordBuffer
{
    explicit probeRecordBuffer (int length) : filling ((size_t) std::max (1, length)), chunkLength (std::max (1, length)) {}

    aligneddoublebuffer published;
    std::vector<double> filling;
    int chunkLength;
    int filled = 0;
    juce::CriticalSection lock;
    int completedChunks = 0;
};

struct probeRecorder
{
    probeRecordBuffer* buffer = nullptr;
    int circuitIndex = 0;
    int outputPin = 0;
    bool active = false;
    II_circuit* circuit = nullptr;
};

// A module's panel as the module sees it: the editor is not part of this library. A panel factory installed by the
// editor builds real panels; without one a module has no panel.
class modulePanel
{
public:
    virtual ~modulePanel() = default;
    // Re-reads every control value: at once on the message thread; called from another thread, the panel does it on
    // the message thread soon after (it neither waits nor allocates there).
    virtual void repollControls() = 0;
    // The binding of a parameter's control: false when no control is bound to the name.
    virtual bool describeControl (const juce::String& parameterName, mappingRange& range) = 0;
};
using modulePanelFactory = modulePanel* (*) (jcModule& module, juce::Component* parent, int kind);
void setModulePanelFactory (modulePanelFactory factory);

class jcModule : public II_module, public presetModule
{
public:
    static constexpr int maxSteps = 128;

    jcModule (jcEngine* engine, jSimpleArchive* archive, juce::ValueTree moduleState,
              const juce::MemoryBlock& optionalPayload, const juce::String& uuid, int defaultResamplePreference,
              int subChainIndex, bool disableWhenOutputTMX, bool loadNetwork = true);
    ~jcModule() override;

    jcModule (const jcModule&) = delete;
    jcModule& operator= (const jcModule&) = delete;

    // Virtual operations
    // Clears the non-finite histories of the module's netlist circuits and silences the samples (right may be null).
    void recoverFromNonFiniteOutput (float* left, float* right, int numSamples) noexcept;
    virtual int fadeIn (stereobuffer* block, int numSamples, int channels, bool which);
    virtual jSimpleArchive* getArchive() { return m_archive.get(); }
    virtual void connectCircuits();
    virtual void setProbeSweep (int circuitIndex, int output, double amplitude, int length, double startHz,
                                double sampleRate);
    virtual void setProbePlayback (int circuitIndex, int output, const aligneddoublebuffer* samples, double gain);
    virtual void clearProbeRecorders() { m_probeRecorders.clear(); }
    virtual void addProbeRecorder (int circuitIndex, int outputPin, probeRecordBuffer* buffer);
    virtual std::vector<II_circuit*> getCircuits() { return m_circuits; }
    void getOptionalPayload (juce::MemoryBlock& out) override;
    virtual juce::Component* createPluginEditor() { return nullptr; }
    virtual juce::String getPluginName() { return {}; }
    virtual void reset();
    // Clears what the circuits hold of the signal they played (histories, resampling stages, envelopes) without
    // analysing anything: the module then starts from rest. Never on the audio thread (under the chain lock).
    void clearSignalState();
    virtual void releaseResources() {}
    void reinitialise (int ignored, bool setRates, bool prepare, bool rebuild) override;
    void reanalyseForEdit() override;
    // After a control's own analyses (which the circuits it drives run at once): every circuit analysed again on what
    // the others give it now, the impedances and curves the change moved in the circuits after it, as a load analyses
    // them, so that the control plays its position as the module loaded there; unchanged decks keep their results.
    // Only where every circuit analyses while the module plays (the new designs glide in); otherwise nothing.
    // `giveWay`, asked between the circuits' analyses, stops the settling where it is when it answers true (something
    // more urgent waits for the thread): false then, and the module is to be settled again later.
    bool settleAnalyses (const std::function<bool()>& giveWay = {});
    // How many rounds the supply passes of the last update ran until what they store settled: 1 when the first
    // found nothing to change (0 before any update).
    int getSupplyRounds() const { return m_iSupplyRounds; }
    // Whether update passes run independent circuits' analyses side by side (on by default; tests compare both).
    static void setParallelAnalyses (bool on);
    // The most analysing circuits one batch of the update pass (1, 3 or 4) held side by side, in any module, since
    // the last call for the pass (tests).
    static int takeWidestAnalysisBatch (int pass);
    bool isFoldedUp() const override { return m_bFoldedUp; }
    virtual void setFoldedUp (bool folded) { m_bFoldedUp = folded; }
    int getChannelsInUse() override { return m_iChannelsInUse; }
    void setChannelsInUse (int channels) override { m_iChannelsInUse = channels == 2 ? 2 : 1; }
    juce::String getName() override { return m_name; }
    virtual modulePanel* getGUI() { return m_gui.get(); }
    virtual modulePanel* createGUI (juce::Component* parent, bool automaticKind);
    virtual void process (stereobuffer* block, stereobuffer* secondary, stereobuffer* third, stereobuffer* fourth,
                          stereobuffer* fifth, int numSamples, int numChannels, bool force);
    virtual void runProbe (int numSamples, bool playback);
    bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool updateGui) override;
    virtual bool setParameterByAlias (const juce::String& alias, const juce::var& value, bool updateGui);
    float getSampleRate() override;
    virtual bool isActive (bool outputMatchingOn);
    virtual bool isEnabled();
    bool isEnabled() const override { return const_cast<jcModule*> (this)->isEnabled(); }
    virtual void setEnabled (bool enabled) { m_bEnabled = enabled; }
    virtual int getIndexInChain();
    virtual void refreshStepFunctions (II_circuit* circuit);
    // Every circuit's per-sample functions fetched again (after they were prepared).
    void refreshAllStepFunctions();
    // One analysis pass (operating points, transfer curves or rebuild) over the circuits in order; see
    // module_analysis.cpp.
    void runAnalysisPass (void (II_circuit::*step)());
    // Runs `step` of every circuit in circuit order on this thread (timed as one batch under `name` when a load
    // report is asked for).
    void runInOrder (const char* name, void (II_circuit::*step)());
    // Pass 1: every circuit's supply voltages and operating point; see module_analysis.cpp.
    void readSupplyVoltagesPass();
    virtual void handleMidi (const juce::MidiMessage& message);
    // The parameter and value the first matching entry of the MIDI map sets (under the map lock); false for none.
    bool findMidiTarget (const juce::MidiMessage& message, juce::String& target, juce::var& targetValue);
    virtual bool hasModulePresets() { return true; }

    // presetModule
    juce::String getModuleUuid() const override { return m_uuid; }
    juce::ValueTree getState (const juce::String& friendlyName) override;
    // The module's own state tree (shared, not a copy): what the editor writes there is saved with the preset.
    // Message thread.
    juce::ValueTree getSharedState() const { return m_state; }

    // II_module
    void refreshGUI() override;
    juce::CriticalSection* getEngineLock() override;
    II_engine* getEngine() override;
    void showMessage (const juce::String& text) override;
    void setMeta (const juce::String& name, const juce::var& value) override;
    void subscribeMeta (const juce::String& name) override;
    void requestMeta() override;
    void sendMetaToCircuits (const juce::String& name, const juce::var& value) override;
    void refreshCircuitStepFunctions (II_circuit* circuit) override { refreshStepFunctions (circuit); }
    void toggleTrueBypass() override { setCircuitParameter ("iTrueBypassToggle", 1); }
    // Kept in the state's "schematicpositions" (one "panel" per SUID with "x" and "y"); a loaded network takes them
    // over the positions of its "circuitnetwork.xml".
    void storeCircuitPosition (int suid, float x, float y) override;

    // Parameters
    bool paramToCore (const juce::String& name, const juce::var& value) { return paramToCoreInternal (name, value, false); }
    juce::var getParameterValue (const juce::String& name);
    juce::var getCircuitParameter (const juce::String& path);
    void setCircuitParameter (const juce::String& path, const juce::var& value);

    // Network
    void loadCircuitNetwork();
    juce::ValueTree findCircuitParameters (int suid, const juce::String& stockName, juce::ValueTree defaultPreset);
    void rebuildNetwork();
    // Orders the network now when a change asked for it (the engine reads the input count before processing).
    void ensureNetwork()
    {
        if (m_bRebuildNetwork)
            rebuildNetwork();
    }
    int getRoutingKind() const { return m_iRoutingKind >= 2 && m_iRoutingKind <= 7 ? m_iRoutingKind : 0; }
    int getOwnRoutingKind() const { return m_iRoutingKind; }
    int getInputCircuitCount() const { return m_iInputCircuitCount; }
    int getOutputCircuitCount() const { return m_iOutputCircuitCount; }
    int getStepCount() const { return m_iStepCount; }
    bool isBroken() const { return m_bBroken; }
    const std::vector<II_circuit*>& getProcessingOrder() const { return m_processingOrder; }
    // The oversampled groups the module steps (as formed when it last ordered its circuits).
    int getOversampledGroupCount() const noexcept { return m_iGroupCount; }
    const oversampledGroup& getOversampledGroup (int index) const noexcept { return m_oversampledGroups[(size_t) index]; }
    // Under the chain lock: the worst inconsistency ratio of the module's circuits now, and the worst of the
    // values each circuit holds over time (every call moves a circuit's held value one step towards its current one).
    double getMaxInconsistencyError();
    double getMaxHeldInconsistencyError();
    // The same two ratios as the processing side last published them (1.0 until then): for the panel's timer,
    // without any lock. The current one is published every block, the held one every tenth of a second.
    double getPublishedInconsistencyError() const { return m_publishedError.load (std::memory_order_relaxed); }
    double getPublishedHeldInconsistencyError() const { return m_publishedHeldError.load (std::memory_order_relaxed); }
    // Publishes the two ratios; called with the chain lock held, after the circuits' analyses and by each block
    // (numSamples: the block's length, which advances the held value's tenth-of-a-second clock; 0 publishes both).
    void publishInconsistency (int numSamples) noexcept;

    // Meta values, resample preference, "meta.xml"
    const juce::StringArray& getSubscribedMeta() const { return m_subscribedMeta; }
    juce::var findMetaValue (const juce::String& name) const;
    int getResamplePreference();
    void setPreferedResampling (int preference);
    int getResampleMode() const { return m_iResampleMode; }
    juce::String getMetaAttribute (const juce::String& key) const;
    // Deletes the panel (message thread), never while another thread asks it to re-read its controls.
    void deleteGUI();

    // The routing values a tone-matching profiler sets on its module while it profiles (module values, never saved):
    // "MODULE_OUTPUT_GAIN" (0 .. 1) scales the module's output, 0 mutes it; "MODULE_INPUT_EXTERNAL" 0 cuts the
    // incoming signal off, so the circuits hear silence (1: the signal reaches them); "TMX_INPUT_EXTERNAL" 1 feeds
    // the profiler circuits ("tmx_profiler") the module's input instead of what the network wires to them (the
    // amplifier's output), so they hear the external signal: the return of an amplifier outside the program.
    static bool isRoutingValue (const juce::String& name);
    // False (nothing changes) for a value that is not a finite number.
    bool setRoutingValue (const juce::String& name, const juce::var& value);
    juce::var getRoutingValue (const juce::String& name) const;
    // The rate a module that belongs to no engine runs at (a private copy rendered offline); -1 until set. A module
    // in an engine runs at the engine's rate.
    void setDetachedRate (float rate) { m_fDetachedRate = rate; }
    // A module built beside the playing rig (a preset loading while the engine plays): it belongs to its engine but
    // not yet to a chain, so its construction and analyses take the module's own lock, never the engine's, and the
    // rig that plays meanwhile never misses a block for it. Modules constructed on a thread while a scope lives are
    // built beside; placed() hands the module and its circuits over to the engine's chain lock (under that lock).
    class besideScope
    {
    public:
        besideScope();
        ~besideScope();
        besideScope (const besideScope&) = delete;
        besideScope& operator= (const besideScope&) = delete;
    };
    bool isBeside() const noexcept { return m_bBeside; }
    void placed();
    // Expires as soon as the module starts to go away (for work that outlives a job the module started).
    std::weak_ptr<void> getLifeToken() const { return m_lifeToken; }

    // Automation and MIDI maps
    void addAutomationMapping (const juce::String& parameterName, int automationType);
    void removeAutomationMapping (const juce::String& parameterName);
    int getAutomationTypeFor (const juce::String& parameterName);
    juce::String getAutomationText (int automationType);
    bool getAutomationValue (int automationType, float& value);
    void cacheAutomationValue (int automationType, float value);
    // What became of a host value handed to the module.
    enum class automationOutcome
    {
        notBound, // the module binds no control to the type
        applied,  // set (or already there)
        later     // cannot be set now (a lock taken, the parameter thread's inbox full): hand it over again later
    };
    // Sets the control bound to the type. Without `mayWait` (the audio thread) nothing here allocates or waits for
    // a lock: the map is read only when its lock is free, and a change for the parameter thread goes to its inbox.
    automationOutcome setAutomationValue (int automationType, float value, bool mayWait);
    // The display text a normalised value would have, and the value a text stands for (false: no binding).
    bool describeAutomationValue (int automationType, float value, juce::String& text);
    bool automationValueForText (int automationType, const juce::String& text, float& value);
    // The parameter an automation type drives and the range of its binding (false: no binding).
    bool getAutomationBinding (int automationType, juce::String& parameterName, mappingRange& range);
    void addMidiMapping (const juce::String& parameterName, const juce::MidiMessage& message);
    void removeMidiMapping (const juce::String& parameterName);
    // What a parameter is bound to, as a control's menu says it: "CC (7)", "Note (60)", "Pitch wheel"; empty when
    // it has no MIDI binding.
    juce::String getMidiMappingText (const juce::String& parameterName);
    // Adds a binding with its range given directly (tests and callers without a panel).
    void addAutomationMapping (const juce::String& parameterName, int automationType, const mappingRange& range);
    void addMidiMapping (const juce::String& parameterName, const juce::MidiMessage& message, const mappingRange& range);
    int getNumAutomationEntries();
    int getNumMidiEntries();

    // Routing fields the engine keeps.
    int m_iCurrentRoutingKind = 0;
    int m_iRoutingGroup = -1;
    // Set by jcEngine::wakeModules: the next block is processed even when silent.
    std::atomic<bool> m_bProcessNextBlock { false };
    std::atomic<double> m_publishedError { 1.0 }, m_publishedHeldError { 1.0 };
    int m_iSamplesToHeldPublish = 0;

    // Resampling stages
    void decideResampleMode (bool hostedRules);
    bool feedsItself (II_circuit* circuit) const;  // whether the circuit's output reaches its own inputs
    // How long the module goes on sounding once its input falls silent, until what it holds has fallen by
    // `decibels`: its circuits' own lines, each repeated around a loop it sits in until the loop's gain has taken
    // the sound down that far (infinite for a loop that does not lose). 0 for a module switched off.
    double ringSeconds (double decibels);
    void resampleInput (float* channels[2], int& n, int numChannels);
    void resampleOutput (float* processed[2], float* block[2], int m, int n, int numChannels);
    void resetResamplers();

protected:
    jcEngine* m_engine = nullptr;
    juce::ValueTree m_state;
    juce::String m_uuid;
    juce::String m_name;
    std::unique_ptr<jSimpleArchive> m_archive;
    // Written by the editor, the parameter thread or MIDI, read by the audio thread.
    std::atomic<bool> m_bEnabled { true };
    std::atomic<bool> m_bRebuildNetwork { false };
    float getEngineRate();

private:
    // Host automation applied on the calling thread without waiting (the audio thread): the message thread is then
    // not asked whether it is the caller (JUCE asks under a lock), and a change meant for the parameter thread that
    // found its inbox full (and was not handed over) is noted.
    struct automationOnThisThread
    {
        bool withoutWaiting = false;
        bool postRefused = false;
    };
    static automationOnThisThread& thisThreadsAutomation() noexcept;
    // Whether the caller is the message thread (never, when automating without waiting).
    static bool onMessageThread();
    // The supply passes (until their values settle), the output meta and the transfer curves of an update.
    void analyseSuppliesAndCurves();
    // While reanalyseForEdit runs: parallel passes install under the chain lock, which this thread does not hold.
    bool m_bAnalysingWhilePlaying = false;
    // While the module settles: asked between the circuits' analyses whether to stop (settleAnalyses).
    const std::function<bool()>* m_giveWay = nullptr;
    void giveWayIfAsked();
    void restoreStoredData (const juce::MemoryBlock& payload);
    void readMaps();
    void writeMaps (juce::ValueTree& state) const;
    automationmapentry* findAutomationEntry (int type);
    void refreshEntry (automationmapentry& entry);
    void notifyPanel();
    void appendStep (II_circuit* circuit);
    // Oversampled circuits joined directly to each other step as one group (framework/oversampledgroup.h): found
    // after the step table is built; the member that steps last runs the group, the others step nothing.
    void formOversampledGroups();
    void envelopeOf (const float* l, const float* r, int n, int ch, float& envelope) const noexcept;
    // The silence skip (module_process.cpp): samples of the input before the first that wakes a sleeping module;
    // samples up to the next point of the sleep clock where the input envelope is quiet (all of them when none);
    // the clock moved on; one awake span of the block run through the circuits.
    int findOnset (const float* l, const float* r, int n, int ch) noexcept;
    int spanToQuietPoint (const float* l, const float* r, int n, int ch) const noexcept;
    void advanceSleepClock (int samples) noexcept;
    // Asleep at the start of the sleep clock with quiet envelopes, to settle first: the next input sample wakes it.
    void restUntilInput() noexcept;
    // Runs the circuits over a stretch of silence nobody hears, then sleeps on (see process).
    void settleOnSilence (int ch);
    void processSpan (stereobuffer* block, stereobuffer* const extras[4], int offset, int n, int ch);
    void upsample (int ch, const float* u, int M, float* v, int N);
    int downsample (int ch, const float* x, int N, float* z);
    void filterBlock (ellipticLowPassFilter& stereo, ellipticLowPassFilter& mono, float* channels[2], int n, int ch);

    juce::CriticalSection m_mapLock;
    juce::CriticalSection m_ownLock; // the circuits' lock while the module belongs to no engine or chain
    bool m_bBeside = false;
    // The lock of the module's analyses and installs: the engine's chain lock once the module is in a chain.
    juce::CriticalSection& chainLockOrOwn();
    std::vector<automationmapentry> m_automationMap;
    std::vector<midimapentry> m_midiMap;
    std::unique_ptr<modulePanel> m_gui;
    juce::CriticalSection m_panelLock; // made and deleted on the message thread; asked from others under this lock
    bool m_bFoldedUp = false;
    int m_iChannelsInUse = 1;
    bool m_bDisableWhenOutputTMX = false;
    std::vector<II_circuit*> m_circuits;
    std::vector<II_circuit*> m_processingOrder;
    std::array<stepEntry, maxSteps> m_stepTable {};
    int m_iStepCount = 0;
    // The circuits that run whole blocks (getBlockRunner): their step index (highest first, as steps run) and runner.
    static constexpr int maxBlockRunners = 8;
    std::array<int, maxBlockRunners> m_blockRunnerSteps {};
    std::array<blockRunner, maxBlockRunners> m_blockRunners {};
    int m_iBlockRunnerCount = 0;
    void findBlockRunners();
    bool groupRunsBlocksHere (const oversampledGroup& group, int at) const noexcept;
    // The groups at the candidates' steps (highest first) as runners of a planned table (see planBlockRuns), less
    // those the plan cannot take; a failed plan says which candidate to leave out.
    void planGroupRunners (int* candidates, int count) noexcept;
    bool planBlockRuns (const int* candidates, int candidateCount, int& failed) noexcept;
    // A planned table: each step's stretch (-1: runs in none; a runner's: the stretch ahead of it), the writers'
    // steps of the values handed across runners, and those values.
    bool m_bBlockRunsPlanned = false;
    std::array<int, maxSteps> m_stepStretch {};
    std::array<int, keptValues::most> m_keptWriter {};
    keptValues m_keptValues;
    // After a kernel was chosen again while playing: each group running whole blocks is formed again on the kernels
    // now in place and runs blocks on only while its chain and the module's cut still allow it.
    void reviewGroupRunners() noexcept;
    // What the per-sample loop runs: the step table in its order without the steps that do nothing (a group member,
    // whose group's step runs it; a supply that does not sag), and the block runners' places in it. Made again
    // whenever an entry changes, under the lock the entries are written under.
    static constexpr int maxRunEntries = maxSteps + 4 * keptValues::most;
    std::array<stepEntry, maxRunEntries> m_runTable {};
    int m_iRunCount = 0;
    std::array<int, maxBlockRunners> m_blockRunnerRuns {};
    void makeRunTable() noexcept;
    static constexpr int maxGroups = 4;
    std::array<oversampledGroup, maxGroups> m_oversampledGroups {};
    int m_iGroupCount = 0;
    bool m_bBroken = false;
    int m_iRoutingKind = 0;
    int m_iInputCircuitCount = 0;
    int m_iOutputCircuitCount = 0;
    // Every module input and output circuit of the order (also those outside the counted ends): each block points
    // them at the main block before the counted ones get their own buses, so none reads or writes through a stale
    // or null cursor.
    std::array<II_circuit*, maxSteps> m_blockCircuits {};
    int m_iBlockCircuitCount = 0;
    int m_iSubChain = 0;

    // Processing state
    float m_fEnvelopeCoefficient = 0.0f;
    float m_fInputEnvelope = 0.0f;
    float m_fOutputEnvelope = 0.0f;
    float m_fSilenceThreshold = 3.026972e-6f;
    // The sleep clock: a module falls asleep only where it reaches 0 (every sleepGrid samples since its reset).
    static constexpr int sleepGrid = 64;
    int m_iSleepCountdown = sleepGrid;
    bool m_bAsleep = false;
    bool circuitsHoldSound() noexcept;
    bool m_bSettlePending = true; // prepared, or changed while asleep: the circuits settle before they next play
    int m_iSupplyRounds = 0;      // the rounds of the supply passes in the last update (analyseSuppliesAndCurves)
    stereobuffer m_settleBuffer;
    bool m_bFadeAPending = true, m_bFadeBPending = true;
    float m_fFadeAGain = 0.0f, m_fFadeBGain = 0.0f;
    std::vector<II_circuit*> m_walkQueue; // reused by rebuildNetwork

    // Resampling
    int m_iResamplePreference = 0;
    int m_iDefaultResamplePreference = 0;
    int m_iResampleMode = 0;
    float m_fDownsamplerHeld[2] { 0.0f, 0.0f };
    bool m_bDownsamplerPending[2] { true, true };
    float m_fUpsamplerHeld[2] { 0.0f, 0.0f };
    bool m_bUpsamplerPending[2] { false, false };
    ellipticLowPassFilter m_downsamplingFilterStereo { 2 }, m_upsamplingFilterStereo { 2 };
    ellipticLowPassFilter m_downsamplingFilterMono { 1 }, m_upsamplingFilterMono { 1 };
    alignedbuffer m_upsamplerBuffers[2], m_downsamplerBuffers[2];

    std::vector<probeRecorder> m_probeRecorders;
    alignedbuffer m_probeSilence;
    juce::StringPairArray m_metaAttributes { true };
    juce::StringArray m_subscribedMeta;
    std::vector<std::pair<juce::String, juce::var>> m_metaValues;

    // Routing values (under the chain lock, or the own lock outside an engine).
    void routeProfilerInputs (bool external);
    std::atomic<float> m_fOutputGain { 1.0f };
    std::atomic<bool> m_bModuleInputExternal { true };
    bool m_bTmxInputExternal = false;
    std::vector<std::pair<inputPin*, pinValue*>> m_profilerWiring; // each re-routed pin and what it read before
    pinValue m_silentInput;
    float m_fDetachedRate = -1.0f;
    std::shared_ptr<void> m_lifeToken = std::make_shared<int> (0);
};
} // namespace tubeforge
