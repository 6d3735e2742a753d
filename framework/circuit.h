#pragma once
// The circuit interface (II_circuit) and the one concrete base of all circuits (jcCircuit<T>, T = float or double).
//
// A circuit has eight input and eight output pins connected by node names, a tree of named parameters with aliases
// and transformation expressions, and hands out plain {object, function} pairs that run one sample of its kernel,
// optionally wrapped by the anti-aliasing and 2x oversampling thunks.

#include "framework/compiledtransformation.h"
#include "framework/filterdesign.h"
#include "framework/genericlistener.h"
#include "framework/halfband.h"
#include "framework/moduleinterface.h"
#include "framework/pins.h"
#include "framework/processfunction.h"
#include "framework/recycledblocks.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tubeforge
{
class jSimpleArchive;        // storage: a module's packed archive
class circuitpanel;          // tweak editor: a circuit's panel
struct circuitPanelArguments;  // tweak editor: what its panels are built with

// {parameter path, alias} or {parameter path, expression}.
using parameterTextPair = std::pair<juce::String, juce::String>;
using parameterTextList = std::vector<parameterTextPair>;

class II_circuit : public genericlistener
{
public:
    bool visited = false;         // mark used while the module orders its network
    double sampleRate = -1.0;     // rate of the kernel, Hz; -1 until the module sets it
    int updatePass = 0;           // the module's current update pass (1 to 4)
    processFunction monoStepFunction;
    processFunction stereoStepFunction;
    bool tweakRestricted = false;
    bool bIsOversampled = false;  // runs at a multiple of the module rate through the oversampling thunks
    int iOversampleFactor = 2;    // sub-samples per module sample when oversampled: 2, 4 or 8 (or 1, upsampled)
    int iOversampleFactorByNetwork = 2;  // the network file's factor at the module's own rate
    // The network file's factor for the module's upsampled quality (the module itself at twice the rate), 0 for the
    // same as at its own rate: a stage that needs 4x at the module rate may need only 2x of the doubled rate, and one
    // that needs 2x only the doubled rate itself (1: one sub-sample, its group and resamplers passing samples on).
    int iOversampleFactorUpsampled = 0;
    // The sub-samples the circuit runs per module sample: 1, or 2, 4, 8 or 16 when oversampled (1 at a factor of 1).
    int subSampleCount() const noexcept
    {
        const int f = iOversampleFactor;
        return bIsOversampled ? (f >= 16 ? 16 : f >= 8 ? 8 : f >= 4 ? 4 : f >= 2 ? 2 : 1) : 1;
    }
    bool bIs64bit = false;        // a double instance
    bool bIsSaggy = true;
    bool bSimplified = false;
    bool bAConly = false;
    bool bAntiderivative = false; // tube-stage transfer tables read through their antiderivatives (less aliasing)
    bool bAntiderivativeByNetwork = false; // the network file's choice; the module's upsampled quality adds to it
    bool bModuleUpsampled = false;        // the module runs at twice the engine's rate, its highest quality
    bool bObfuscatedUI = false;
    int iPostLp_kHz = 0;          // post low-pass on output 0, kHz; 0 = none
    int iPostLpByNetwork_kHz = 0; // the network file's post low-pass at the module's own rate
    // The network file's post low-pass at the module's upsampled quality, -1 for the same as at its own rate: one
    // that keeps a stage's harmonics away from the module's half rate has nothing to keep away at twice that rate.
    int iPostLpUpsampled_kHz = -1;
    bool bPostLpUnityAtDc = false; // the post low-pass passes DC unchanged (else its band starts at its ripple's foot)
    // Set while the module analyses its circuits again as it plays on (a value changed in the editor): new linear
    // designs go into service by a glide or a crossfade, as a turned knob's do.
    bool bAnalysingWhilePlaying = false;

    ~II_circuit() override = default;

    // A load builds its circuits anew: the large ones take the memory of those the load replaced where it is kept
    // (recycledblocks.h), already resident, rather than pages the system faults in one by one.
    static void* operator new (std::size_t bytes) { return takeRecycledBlock (bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
    static void* operator new (std::size_t bytes, std::align_val_t alignment)
    {
        return takeRecycledBlock (bytes, static_cast<std::size_t> (alignment));
    }
    static void operator delete (void* block, std::size_t bytes) noexcept
    {
        giveRecycledBlock (block, bytes, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    }
    static void operator delete (void* block, std::size_t bytes, std::align_val_t alignment) noexcept
    {
        giveRecycledBlock (block, bytes, static_cast<std::size_t> (alignment));
    }

    // Pins
    virtual outputPin* getOutputPin (int index) = 0;
    virtual inputPin* getInputPin (int index) = 0;

    // Meta values ("outz", "InZ", "InZmin")
    virtual juce::var getOutputMeta (int output, const juce::String& key) = 0;
    virtual juce::var getOutputMetaByName (const juce::String& pinName, const juce::String& key) = 0;
    virtual juce::var getInputMeta (int input, const juce::String& key) = 0;

    // A working value or a meta notification arrived; nonzero asks the module to rebuild its processing order.
    virtual int parameterChanged (const juce::String& name, const juce::var& value) = 0;
    virtual void requestModuleUpdate() = 0;
    virtual void refreshModuleGui() = 0;
    virtual jSimpleArchive* getArchive() = 0;
    virtual juce::ValueTree getParameters() = 0;
    virtual bool changesNetlist (const juce::String& name) = 0;
    virtual bool wantsParameterThread() = 0;
    virtual int getId() = 0;

    // Connections
    virtual void collectUpstream (std::vector<II_circuit*>& list) = 0;
    virtual void setPosition (std::pair<float, float> xy) = 0;
    // A position the user gave the circuit's schematic panel: kept like setPosition's and stored by the owning
    // module with its state, so that the panel is found there again.
    virtual void storePosition (std::pair<float, float> xy) { setPosition (xy); }
    virtual bool setPinNode (const juce::String& pinName, const juce::String& nodeName) = 0;
    virtual void connectNode (outputPin* source, const juce::String& nodeName) = 0;
    virtual void pinsConnected() = 0;
    virtual void setBlockBuffers (float* left, float* right) = 0;
    virtual bool isPinUnconnected (int index, bool output) = 0;
    virtual bool isPinConnected (const juce::String& pinName) = 0;
    virtual bool hasInputPin (const juce::String& name) = 0;
    virtual bool hasOutputPin (const juce::String& name) = 0;
    virtual juce::String getInputPinNode (int index) = 0;
    virtual juce::String getOutputPinNode (int index) = 0;
    virtual juce::String getInputPinName (int index) = 0;
    virtual juce::String getOutputPinName (int index) = 0;
    virtual bool getInputSource (int index, II_circuit*& sourceCircuit, juce::String& sourceOutputName) = 0;
    virtual int getInputPinIndex (const juce::String& name) = 0;
    virtual int getOutputPinIndex (const juce::String& name) = 0;
    virtual void stepWithProbePlayback() = 0;
    virtual void stepWithProbeSweep() = 0;

    // Update passes of the module's re-preparation
    virtual void readSupplyVoltages() = 0;   // pass 1
    // Pass 1 in two halves, as the module runs it: the first stores the supply voltages and reads what the operating
    // point takes from the sources (their output impedances), in circuit order; the second solves the operating
    // point on what the first read, reading nothing more, side by side where analysesAlone allows. readSupplyVoltages
    // is both in turn; by default the first half is all of it.
    virtual void takeSupplyVoltages() { readSupplyVoltages(); }
    virtual void solveOperatingPoint() {}
    virtual void computeSupplyLoad() = 0;    // pass 2
    virtual void buildTransferCurves() = 0;  // pass 3
    virtual void rebuild() = 0;              // after the sample rate is set
    virtual void prepare() = 0;              // reads all parameters, resets the processing state
    // Forgets everything the circuit played (histories, glides and crossfades under way, envelopes, integrators,
    // the anti-aliasing filters), so that it plays on as just loaded at its current settings; no analyses. Never on
    // the audio thread. By default what prepare resets.
    virtual void clearSignalState() { prepare(); }
    virtual void prepareAntiAliasing() = 0;
    virtual double getInconsistencyError() = 0;
    virtual double getHeldInconsistencyError() = 0;
    // True when the analyses of passes 3 and 4 (transfer curves, rebuild) and of pass 1's second half (operating
    // points) touch nothing outside this circuit and its upstream sources, so the module may run them on a thread of
    // its own beside other such circuits.
    virtual bool analysesAlone() { return false; }
    // True when the update passes (supply voltages and loads, output meta, transfer curves, rebuild) put everything
    // the kernels read into service under the install lock only, so the module may run them while it plays. False
    // by default.
    virtual bool analysesWhilePlaying() { return false; }
    // Whether what the analyses of the current pass (updatePass 1, 3 or 4) read through this input is settled: answers
    // of the source that stay as they are until the pass ends, whatever the source's own analyses do meanwhile, and
    // that reading changes nothing. The module may then run this circuit's analyses beside its source's. False by
    // default: the module keeps this circuit after everything upstream of the input.
    virtual bool readsSettledThrough (int input) { return false; }
    // Whether the answer to this output meta query is settled in that sense (false by default).
    virtual bool isOutputMetaSettled (int output, const juce::String& key) { return false; }
    // Brings the answers to output meta queries up to date with the passes before the transfer curves (a supply's
    // operating point on the loads of pass 2), as the first query of pass 3 would; called in circuit order before
    // that pass. Nothing by default.
    virtual void settleOutputMeta() {}
    // Puts a lock in place of the one installs take (the engine's chain lock) and returns the previous one: while
    // the module runs analyses on other threads, it holds the chain lock itself and the installs take a lock of
    // the pass.
    virtual juce::CriticalSection* exchangeCircuitLock (juce::CriticalSection* lock) { return lock; }

    // Processing entry points
    virtual processFunction getProcessFunction (bool mono) = 0;
    // The thunk around `inner` (which it keeps as the circuit's inner function), or `inner` itself when the circuit
    // has nothing to wrap it with.
    virtual processFunction getProcessThunk (processFunction inner, bool mono) = 0;
    // The hook that clears the kernel's state holding values that are not finite, handed out with the kernel (the
    // module keeps it beside the step functions); null by default.
    virtual resetFunction getNonFiniteReset() { return {}; }
    // A circuit whose kernel runs a whole block at a time (a compiled program in a process of its own) hands out its
    // runner: from then on the module steps it no more; it runs the steps before it over the whole block, copying
    // the circuit's input value into the block's pairs sample by sample, then the runner, then the steps after it,
    // copying the block's output pairs into the circuit's output first (no added latency). Null by default: the
    // circuit runs sample by sample.
    virtual blockRunner getBlockRunner() { return {}; }

    // Parameters
    virtual void storeParameter (const juce::String& path, const juce::var& value, bool force) = 0;
    virtual bool setParameterByAlias (const juce::String& alias, const juce::var& value) = 0;
    virtual juce::var getParameterByAlias (const juce::String& alias) = 0;
    virtual int setParameter (const juce::String& path, const juce::var& value, bool transform) = 0;
    virtual juce::var getParameter (const juce::String& path) = 0;
    virtual juce::var getParameterValue (const juce::String& path) = 0;
    virtual bool hasAlias (const juce::String& alias) = 0;
    virtual void getAliases (parameterTextList& out) = 0;
    virtual void setAlias (const juce::String& parameter, const juce::String& alias, bool replace) = 0;
    virtual juce::String getAlias (const juce::String& parameter) = 0;
    virtual void getTransformations (parameterTextList& out) = 0;
    virtual void setTransformation (const juce::String& parameter, const juce::String& expression, bool replace) = 0;
    virtual juce::String getTransformation (const juce::String& parameter) = 0;
    virtual juce::var getSourceMeta (int input, const juce::String& key) = 0;
    virtual std::vector<juce::var> collectListenerMeta (int output, const juce::String& key) = 0;
    virtual int getParameterCount() = 0;
    virtual bool isNetlistCircuit() = 0;
    virtual juce::String getTypeName() = 0;
    virtual std::pair<float, float> getPosition() = 0;
    virtual juce::ValueTree resolveParameterPath (const juce::String& path, juce::String& property) = 0;
    virtual juce::ValueTree resolveParameterNode (const juce::String& path) = 0;

    // The tweak editor's panel of this circuit (null while no panel factory is installed); the caller owns it.
    virtual circuitpanel* createPanel (const circuitPanelArguments& arguments, bool restricted) = 0;

    // Probes
    virtual void selectProbeOutput (int output) = 0;
    virtual void setProbeSweep (int output, double amplitude, int length, double startHz, double rate) = 0;
    virtual void setProbePlayback (int output, const double* samples, int count, double gain) = 0;

    virtual bool isDigital() = 0;

    // Stored data (tone-matching circuits)
    virtual bool hasStoredData() = 0;
    virtual void saveStoredData (juce::MemoryBlock& out) = 0;
    virtual void restoreStoredData (const void* data, size_t size) = 0;

    // Engine hooks (nothing without module or engine)
    virtual void startFreeRunning() = 0;
    virtual void stopFreeRunning() = 0;
    virtual void setProfilingModule (bool on) = 0;
    virtual juce::var askEngine (const juce::String& key) = 0;
    virtual void sayEngine (const juce::String& key, const juce::var& value) = 0;
    virtual bool saveModulePreset (const juce::String& name) = 0;
    virtual genericlistener* getEngineListener() = 0;

    // Added by jcCircuit<T>
    virtual void declareParameters() {}
    virtual void loadDefinition() {}
    // The only input that matters for ordering (switches), -1 = all.
    virtual int getActiveInput() { return -1; }

    // Added by standard_digital<T>: the input whose source's "outz" this circuit reports.
    virtual int getOutzInput() { return 0; }

    // Kernels of digital circuits: one sample each (reached through callProcessMono / callProcessStereo).
    virtual void processMono() {}
    virtual void processStereo() {}

    // Whether the circuit's own state (a delay line, a reverb's lines, a feedback loop) still holds sound above
    // the module's silence threshold, which the module must go on playing although its input has fallen silent.
    // Read by the audio thread between blocks, never while the circuit steps.
    virtual bool holdsSound() { return false; }
    // How long the circuit's own lines go on sounding once its input falls silent, until what they hold has fallen
    // by `decibels` (a delay line: its delay, once; a reverb: its taps and its recirculation); 0 when it holds
    // nothing of its own. From its parameters, so it answers before it is prepared. Message thread.
    virtual double ringSeconds (double /*decibels*/) { return 0.0; }
    // The largest factor by which the circuit passes a signal from an input to its output, as far as it is known
    // (a gain stage's coefficient, a mixer's larger share); 1 when it is not.
    virtual double passGain() { return 1.0; }
    // The level under which a module counts as silent (about -110 dB).
    static constexpr float silenceLevel = 3.026972e-6f;

    // The step function the module installs: the thunk when the circuit is oversampled or post-low-passed,
    // otherwise the plain process function.
    processFunction fetchStepFunction (bool mono);
    // fetchStepFunction in two steps: getProcessFunction chooses the kernel (it may read the circuit's parameters,
    // outside the chain lock), adoptStepFunction stores what the audio thread reads (under it; no other work).
    processFunction adoptStepFunction (processFunction chosen, bool mono);
};

// Everything jcCircuit<float> and jcCircuit<double> share (they behave identically).
class jcCircuitCommon : public II_circuit
{
public:
    static constexpr int numPins = 8;

    jcCircuitCommon (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                     II_module* module, bool is64bit);
    ~jcCircuitCommon() override;

    jcCircuitCommon (const jcCircuitCommon&) = delete;
    jcCircuitCommon& operator= (const jcCircuitCommon&) = delete;

    outputPin* getOutputPin (int index) override { return &outputs[(size_t) index]; }
    inputPin* getInputPin (int index) override { return &inputs[(size_t) index]; }
    juce::var getOutputMeta (int output, const juce::String& key) override;
    juce::var getOutputMetaByName (const juce::String& pinName, const juce::String& key) override;
    juce::var getInputMeta (int input, const juce::String& key) override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void requestModuleUpdate() override;
    void refreshModuleGui() override;
    jSimpleArchive* getArchive() override { return archive; }
    juce::ValueTree getParameters() override { return parameterTree; }
    bool changesNetlist (const juce::String& name) override;
    bool wantsParameterThread() override { return false; }
    int getId() override { return suid; }

    void collectUpstream (std::vector<II_circuit*>& list) override;
    void setPosition (std::pair<float, float> xy) override { position = xy; }
    void storePosition (std::pair<float, float> xy) override;
    bool setPinNode (const juce::String& pinName, const juce::String& nodeName) override;
    void connectNode (outputPin* source, const juce::String& nodeName) override;
    void pinsConnected() override {}
    void setBlockBuffers (float* left, float* right) override;
    bool isPinUnconnected (int index, bool output) override;
    bool isPinConnected (const juce::String& pinName) override;
    bool hasInputPin (const juce::String& name) override;
    bool hasOutputPin (const juce::String& name) override;
    juce::String getInputPinNode (int index) override { return inputs[(size_t) index].node; }
    juce::String getOutputPinNode (int index) override { return outputs[(size_t) index].node; }
    juce::String getInputPinName (int index) override { return inputs[(size_t) index].name; }
    juce::String getOutputPinName (int index) override { return outputs[(size_t) index].name; }
    bool getInputSource (int index, II_circuit*& sourceCircuit, juce::String& sourceOutputName) override;
    int getInputPinIndex (const juce::String& name) override;
    int getOutputPinIndex (const juce::String& name) override;
    void stepWithProbePlayback() override;
    void stepWithProbeSweep() override;

    void readSupplyVoltages() override {}
    void computeSupplyLoad() override {}
    void prepareAntiAliasing() override;
    // prepare, and the anti-aliasing filters' and resamplers' histories cleared.
    void clearSignalState() override;
    void clearAntiAliasingState() noexcept;
    double getInconsistencyError() override { return 1.0; }
    double getHeldInconsistencyError() override { return 1.0; }

    processFunction getProcessThunk (processFunction inner, bool mono) override;
    // The kernels the thunks (and an oversampled group) call per sub-sample, each without an adapter in front of it
    // (see directKernel): the module takes them out where it adopts the step functions, under the same lock.
    void takeAdaptersOutOfInnerKernels() noexcept;

    void storeParameter (const juce::String& path, const juce::var& value, bool force) override;
    bool setParameterByAlias (const juce::String& alias, const juce::var& value) override;
    juce::var getParameterByAlias (const juce::String& alias) override;
    int setParameter (const juce::String& path, const juce::var& value, bool transform) override;
    juce::var getParameter (const juce::String& path) override;
    juce::var getParameterValue (const juce::String& path) override;
    bool hasAlias (const juce::String& alias) override;
    void getAliases (parameterTextList& out) override;
    void setAlias (const juce::String& parameter, const juce::String& alias, bool replace) override;
    juce::String getAlias (const juce::String& parameter) override;
    void getTransformations (parameterTextList& out) override;
    void setTransformation (const juce::String& parameter, const juce::String& expression, bool replace) override;
    juce::String getTransformation (const juce::String& parameter) override;
    juce::var getSourceMeta (int input, const juce::String& key) override;
    std::vector<juce::var> collectListenerMeta (int output, const juce::String& key) override;
    int getParameterCount() override { return 0; }
    bool isNetlistCircuit() override { return false; }
    juce::CriticalSection* exchangeCircuitLock (juce::CriticalSection* lock) override
    {
        std::swap (circuitLock, lock);
        return lock;
    }
    juce::String getTypeName() override { return typeName; }
    std::pair<float, float> getPosition() override { return position; }
    juce::ValueTree resolveParameterPath (const juce::String& path, juce::String& property) override;
    juce::ValueTree resolveParameterNode (const juce::String& path) override;

    circuitpanel* createPanel (const circuitPanelArguments& arguments, bool restricted) override;

    void selectProbeOutput (int output) override { probeOutput = output; }
    void setProbeSweep (int output, double amplitude, int length, double startHz, double rate) override;
    void setProbePlayback (int output, const double* samples, int count, double gain) override;

    bool isDigital() override { return false; }

    bool hasStoredData() override { return false; }
    void saveStoredData (juce::MemoryBlock&) override {}
    void restoreStoredData (const void*, size_t) override {}

    void startFreeRunning() override;
    void stopFreeRunning() override;
    void setProfilingModule (bool on) override;
    juce::var askEngine (const juce::String& key) override;
    void sayEngine (const juce::String& key, const juce::var& value) override;
    bool saveModulePreset (const juce::String& name) override;
    genericlistener* getEngineListener() override;

    // The tweak editor installs the factory of its circuit panels (null: createPanel gives null).
    using panelFactory = circuitpanel* (*) (const juce::String& typeName, II_circuit* circuit,
                                            const circuitPanelArguments& arguments);
    static void setPanelFactory (panelFactory factory);

    // The owning engine (null without module or engine).
    II_engine* getEngine() const;
    // The cut-off the anti-aliasing filters are designed for at the current sample rate (0 when the circuit is
    // neither oversampled nor post-low-passed).
    double antiAliasCutoff() const;

    // Reports a message through the module, or as an alert when there is none.
    void reportMessage (const juce::String& text) const;

    // Members
    processFunction innerMonoFunction;
    processFunction innerStereoFunction;
    parameterTextList aliasList;
    parameterTextList transformationList;
    // Each transformation compiled when it is set (one that does not compile is evaluated from its text).
    std::vector<std::pair<juce::String, compiledTransformation>> compiledTransformations;
    std::pair<float, float> position { 0.0f, 0.0f };
    juce::ValueTree parameterTree;
    juce::String typeName;
    int suid = 0;
    float* blockCursorLeft = nullptr;
    float* blockCursorRight = nullptr;
    jSimpleArchive* archive = nullptr;  // not owned
    II_module* module = nullptr;        // not owned
    std::array<inputPin, numPins> inputs;
    std::array<outputPin, numPins> outputs;
    pinValue antiAliasSlot;
    pinValue* antiAliasSource = nullptr;
    pinValue* filteredOutput = nullptr;
    int antiAliasInputCount = 0;
    int probeOutput = -1;
    juce::CriticalSection* circuitLock = nullptr;  // the engine's chain lock; not owned
    // The post low-pass (elliptic, at the module rate): the filters of a circuit that is not oversampled, and of an
    // oversampled one whose post low-pass lies below the resamplers' pass band, after down-sampling.
    ellipticLowPassFilter stereoInputFilter { 2 };
    ellipticLowPassFilter monoInputFilter { 1 };
    ellipticLowPassFilter stereoOutputFilter { 2 };
    ellipticLowPassFilter monoOutputFilter { 1 };
    bool postLowPassAfterDownsampling = false;
    // Oversampling: the half-band resamplers of the first anti-aliased input and of output 0.
    static constexpr int maxOversampleFactor = 16;
    struct subSampleArray  // one value per sub-sample and channel (framework/antialiassteps.h)
    {
        std::array<float, maxOversampleFactor> left {}, right {};
    };
    halfBandResampler inputResampler;
    halfBandResampler outputResampler;
    subSampleArray rawOutput;  // output 0's sub-samples before down-sampling
    // The anti-aliased inputs on a source other than the first one's, and the connected outputs after output 0,
    // each with filters of its own: a circuit with two driven inputs or outputs (a phase splitter, a push-pull power
    // stage) keeps its signals apart and delays them all alike. value: an input's upstream value or an output's own
    // value; slot: what an input pin reads.
    struct antiAliasPath
    {
        pinValue* value = nullptr;
        pinValue slot;
        subSampleArray subSamples;  // an input's up-sampled values, an output's raw ones
        halfBandResampler resampler;
        ellipticLowPassFilter mono { 1 };
        ellipticLowPassFilter stereo { 2 };
    };
    std::vector<std::unique_ptr<antiAliasPath>> extraInputPaths;
    std::vector<std::unique_ptr<antiAliasPath>> extraOutputPaths;

private:
    juce::var transformValue (const juce::String& path, const juce::var& value) const;
    bool mayNotify (bool profilerCounts) const;
};

template <typename T>
class jcCircuit : public jcCircuitCommon
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "circuits are float or double");

public:
    using sample_type = T;

    jcCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
               II_module* module)
        : jcCircuitCommon (typeName, suid, std::move (parameters), archive, module, std::is_same_v<T, double>)
    {
    }
};

// The anti-aliasing thunks (object: the circuit as jcCircuitCommon*).
void antiAliasThunkMono (void* circuit);
void antiAliasThunkStereo (void* circuit);
void oversampledThunkMono (void* circuit);
void oversampledThunkStereo (void* circuit);

// The adapters of digital kernels (object: the circuit as II_circuit*): call processMono / processStereo.
void callProcessMono (void* circuit);
void callProcessStereo (void* circuit);
} // namespace tubeforge
