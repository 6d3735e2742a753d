#pragma once
// spicecircuit<T>: the base of every circuit whose behaviour comes from SPICE netlists. A model class fills a
// circuit_definition in defineCircuit; this class declares its parameters, builds simulator decks, runs the
// pole-zero, operating-point, DC transfer and output-impedance analyses, installs path filters and transfer
// tables, answers meta queries and hands the module one per-sample kernel.
//
// Threads: analyses run on the thread of the module's update passes or on the engine's parameter thread, never
// under the circuit lock; only installing finished filters and tables takes it, briefly. The kernels read only
// what those installs write.
//
// A model class:
//
//     template <typename T>
//     class my_stage : public spicecircuit<T>
//     {
//     public:
//         using spicecircuit<T>::spicecircuit;
//         void defineCircuit (circuit_definition& d) override
//         {
//             d.acNetlist.text = acText; d.dcNetlist.text = dcText; d.reducedNetlist.text = opText;
//             d.addComponent ({ "R1", 100000.0, {}, 0.0 });
//             d.hasInA = d.hasOutA = true; d.kind = (int) circuitKind::linear;
//             d.inputPins.add ("InA"); d.outputPins.add ("OutA");
//         }
//     };
//
// and registers makeCircuit<my_stage<float>> and makeCircuit<my_stage<double>>.

#include "circuits/digital/genfilter.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/operatingpointahead.h"
#include "circuits/spice/netlist/spicemodel.h"
#include "circuits/spice/netlist/spicerunner.h"
#include "circuits/spice/tables/allpasssweep.h"
#include "framework/circuit.h"

#include <atomic>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>

namespace tubeforge
{
class besideWork;
class spice_run_memo;

// A value that the update passes work out from each other and that the state keeps (a stage's supply voltage, a
// supply's loads), to six significant digits: the passes then reach a fixed point, and loading a state gives the
// same values back instead of moving them in the last digits with every save and load.
inline double supplyValueForState (double v)
{
    if (! std::isfinite (v) || v == 0.0)
        return v;
    const double scale = std::pow (10.0, 5.0 - std::floor (std::log10 (std::abs (v))));
    return std::round (v * scale) / scale;
}

// The circuit is its kernels' kernelState<T> as well: the kernel it hands out runs on that state only.
template <typename T>
class spicecircuit : public jcCircuit<T>, public kernelState<T>
{
public:
    using model_type = spicemodel<T>;

    spicecircuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                  II_module* module);
    ~spicecircuit() override;

    // The define step of a model class: netlists, components, switches, pairs, options, flags, kind, pin names.
    // It may store initial parameter values with storeParameter (force off).
    virtual void defineCircuit (circuit_definition& definition) = 0;

    //==================================================================================================================
    // Circuit interface.
    void loadDefinition() override;
    void declareParameters() override;
    int getParameterCount() override;
    bool wantsParameterThread() override { return true; }
    bool isNetlistCircuit() override { return true; }
    // Power stages ask the module for the speaker's meta while they rebuild (so only their operating points and
    // transfer curves are analysed alone), and diode switches store parameters while they analyse.
    bool analysesAlone() override;
    // Every pass builds on copies and takes the install lock only to put the result into service.
    bool analysesWhilePlaying() override { return true; }
    // Pass 3 reads a supply input's "V" and "Vdrop"; both passes read an input's "outz" when a netlist or component
    // names META_OUTZ_R. Settled when the source says those answers are. Pass 1's operating points read nothing
    // through an input (what their decks read was read in order before).
    bool readsSettledThrough (int input) override;
    // "outz": a measured output impedance kept until a change clears it, a power stage's constant 8 ohm; "outzpair"
    // as well the impedance between OutA and OutB where a push-pull pair reads it; "outzshelf" (measured with "outz")
    // the output's impedance over the band as a shelf network (sourceshelf.h): its series ohms, each shelf's ohms
    // and farads, the farads across the whole; or nothing.
    bool isOutputMetaSettled (int output, const juce::String& key) override;
    // A stage that drives a power stage measures the output impedances the power stage reads while it builds its
    // curves, so that both build their curves side by side.
    void settleOutputMeta() override;
    double getInconsistencyError() override { return inconsistencyError.load (std::memory_order_relaxed); }
    double getHeldInconsistencyError() override;
    bool changesNetlist (const juce::String& name) override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void readSupplyVoltages() override;
    // The supply voltages stored and the operating point's deck built (reading the sources' output impedances);
    // solveOperatingPoint runs that deck if it changed, and the triode slopes on its answer.
    void takeSupplyVoltages() override;
    void solveOperatingPoint() override;
    void buildTransferCurves() override;
    void rebuild() override;
    void prepare() override;
    // Also every path filter (glides and crossfades ended), slew chain, filter, transformer and all-pass stage.
    void clearSignalState() override;
    processFunction getProcessFunction (bool mono) override;
    // The name of the kernel getProcessFunction hands out (reports and tests); a class with a kernel of its own
    // names it.
    virtual juce::String kernelName (bool mono);
    resetFunction getNonFiniteReset() override;
    juce::var getOutputMeta (int output, const juce::String& key) override;
    juce::var getInputMeta (int input, const juce::String& key) override;
    juce::var getParameter (const juce::String& path) override;

    //==================================================================================================================
    // Engine operations.

    // Builds the deck of a mode into its slot of the model; true when its hash differs from previousHash. The
    // model's builtDeckComplete tells whether every name and brace resolved.
    bool buildDeck (model_type& model, int mode, std::int64_t previousHash, T supplyScale);
    // The holds a tube or power stage's DC sweep deck gets (below), appended to its lines `out`.
    void addSweepHoldLines (const model_type& model, juce::StringArray& out);
    // Lines a gain stage's DC sweep deck gets for the cathode resistors that the AC netlist bypasses with a
    // capacitor: the capacitor as a resistor charged to the operating point (from the model's operating point).
    juce::StringArray cathodeHoldLines (const model_type& model, const juce::StringArray& dcLines);
    // Lines a stage with several triodes (and no grid-short resistor) gets in its DC sweep deck for each capacitor of
    // the AC netlist at a grid other than the swept one: the capacitor as a resistor charged to the operating point,
    // so that the sweep moves one grid against the others as the signal does (a second grid on the tail through its
    // resistor would otherwise follow the first); for a stage with a grid-short resistor whose plate drives a
    // capacitor, every capacitor but the cathode's and the swept input's, its grids left apart (from the model's
    // operating point and slopes).
    juce::StringArray gridHoldLines (const model_type& model);
    // Lines a transistor stage's DC sweep deck gets for the capacitor that couples OutA into the OutC load: the
    // capacitor as a resistor charged to the operating point, so that the curve carries the load the signal sees.
    juce::StringArray outputCouplingHoldLines (const model_type& model);
    // Lines a transistor stage's DC sweep deck gets for each of its resistors to ground that the AC netlist bypasses
    // with a capacitor across the same two nodes (an emitter's or a source's): the capacitor as a resistor charged to
    // the operating point, so that the curve clips where the stage does for the signal, its bypassed node held.
    juce::StringArray bypassHoldLines (const model_type& model, const juce::StringArray& dcLines);
    // Appends the lines of one subcircuit instance, expanded from the model library.
    void expandSubcircuit (juce::StringArray& deckLines, const juce::String& instanceLine, const juce::String& variant,
                           bool withSlew, bool& complete);
    // Appends probe `probe` of device `device` of a linearisation deck: the instance's large-signal model on `nodes`,
    // its elements and inner nodes renamed apart from every other probe's.
    void expandProbeCopy (juce::StringArray& deckLines, const juce::String& instance, const juce::StringArray& nodes,
                          const juce::String& modelName, int device, int probe, bool& complete);
    // The electrode capacitances of an instance's large-signal model: what a small-signal deck keeps of it beside the
    // slopes that stand for its currents.
    juce::StringArray electrodeCapacitanceLines (const juce::String& instanceLine);
    // Measures each triode of the AC netlist around the operating point (run first when its deck changed) on its
    // large-signal model, for the small-signal decks; keeps the last measurement while devices and voltages stay.
    void lineariseTriodes (model_type& model);
    // The lines a small-signal deck adds to a triode instance's expansion: its plate resistance and the current
    // that puts the deck's operating point on the stage's. None for a device not measured.
    juce::StringArray linearisedTriodeLines (const model_type& model, const juce::String& instanceLine);
    // Measures each tetrode of the AC netlist whose cathode is not on ground around the operating point on its
    // large-signal model: the slopes of its plate and screen currents against its grid, screen and plate voltages.
    void lineariseTetrodes (model_type& model);
    // The lines a small-signal deck takes for a measured tetrode instance in place of the library's small-signal
    // model: its electrode capacitances and the tangents of its plate and screen currents. None for a device not
    // measured.
    juce::StringArray linearisedTetrodeLines (const model_type& model, const juce::String& instanceLine);
    // The pole-zero pass: redesigns the selected paths of the model and installs them (smoothly or at once).
    void buildLinearModel (model_type& model, bool smooth, const juce::String& selection);
    // True for a circuit of a module whose input A is driven and whose input B is left open.
    bool readsNothingOnInputB();
    // Whether the engine the circuit plays in is heard now (true outside an engine).
    bool heard();
    // Scatters the resistor and capacitor values of a deck for a retry (attempt 0 keeps them).
    void jitterComponents (juce::StringArray& deckLines, int attempt);
    // Evaluates one brace expression, reporting errors; unresolved names are appended to `unresolved`.
    double evaluateExpression (const juce::String& text, const std::vector<circuit_component>& components,
                               const named_value_list* operatingPoint, const named_value_list* dcResults,
                               juce::StringArray* unresolved = nullptr);
    // The value of a measure ("<VPPInZ>") over modelA's results; `found` false when the definition has none.
    double evaluateMeasure (const juce::String& measureName, bool& found);
    // A gain stage's plate-to-grid feedback (its measure "<PlateToGrid>"); 0 with `found` false when it has none.
    double gainStageFeedback (bool& found);
    // A stage whose plate drives the network its class carries (the option "plateload", plateload.h).
    bool carriesPlateLoad() const;
    // A splitter whose outputs drive the grid networks of the stage they feed, carried in its class (the option
    // "outputload"): its paths give each output under that load, so it hands the stage 1 ohm as their impedance. A
    // class that also carries a component META_OUTPUTLOAD takes the networks only where an instance sets it to 1 (at
    // 0 they are out of every deck).
    bool carriesOutputLoad();
    // Its plate's output impedance over the drive, from a sweep of the grid from low to high (the curve's bias at
    // bias) with and without a small current drawn from the plate, into modelA's impedance table.
    void buildPlateImpedance (model_type& model, double low, double high, double bias);
    // Its network from the elements among the lines of its AC deck, at the circuit's rate, into modelA.
    void installPlateLoad (const juce::StringArray& deckLines);
    // Where its plate takes its mean over two steps: the plate's tables (plateMeanTable) from modelA's curve,
    // impedance and network as they now stand, made again after each of them changes.
    void installPlateMeans();

    void runOperatingPoint (model_type& model, T supplyScale);
    // The run of an operating-point deck built into the model's slot, with the hash and completeness it was built
    // with; what a run started ahead of it for that deck left when `ahead` has it.
    void solveBuiltOperatingPoint (model_type& model, std::int64_t built, bool complete,
                                   operating_point_ahead* ahead = nullptr);
    // A stage with two or more triodes: each one's transconductance and plate resistance at its own operating point
    // (from the model's operating point), into the model's triodeSlopes; the pole-zero decks use them in place of the
    // measures of a sweep that moves one grid (the other tubes' grids go with the tail or stand still).
    void measureTriodeSlopes (model_type& model);
    double operatingPointBias (const model_type& model) const;
    void buildDcTransfer (model_type& model, int mode);
    void storeSupplyVoltages();
    int buildGainStageTransfer (model_type& model, T supplyScale, float inputScaleA, float inputScaleB);
    void buildSaggedCurves (int supplyInput);
    // Solves the sagged model's operating point on the supply scaled by supplyScale; a power stage whose instance
    // sets META_SAGGEDPLATEREST to 1 on the plate supply that rests its plate where its supply puts it, on which its
    // sagged curve is then swept (saggedplaterest.cpp).
    void solveSaggedOperatingPoint (T supplyScale);
    bool saggedPlateRests();
    // The sag ratio from which the supply on that input holds its taps at idle (its answer "Vstiff", else 0.97).
    double stiffSupplyRatio (int supplyInput);
    // Starts the sweeps of the sagged curves' model (on the supply's drop) on `helper` through `memo`, after solving
    // its operating point here, so that they run beside the nominal model's; nothing when no drop is due, no thread
    // is free or the runner is not the simulator adapter's.
    void sweepSaggedAhead (int supplyInput, spice_run_memo& memo, besideWork& helper);
    void broadcastOutputImpedance (const juce::String& key);
    // A change that redesigns this circuit's paths and announces its output impedance: the pole-zero pass with the
    // listeners' own analyses beside it. False (nothing done) where that cannot be.
    bool rebuildBesideListeners (bool smooth, const juce::String& selection);
    void readSweepParameters();
    void applySpeakerText (const juce::String& text);
    // The speaker filters of a specification (none: every filter off), designed on copies at the stage's rate;
    // true when it takes the four-filter kernel.
    bool designSpeakerFilters (const juce::String& text, std::array<genfilter<double>, 4>& designed);
    void deleteAllPassSweep() { allPassSweepState.reset(); }
    // The raw stored value of a parameter path (no transformation); void when the path resolves to nothing.
    juce::var getParameterVar (const juce::String& path);
    // Removes a stored parameter without notification.
    void removeParameter (const juce::String& path);

    // Tests and tools: the runner that executes decks (the simulator adapter by default), and the seed of the
    // retry scatter (each pole-zero pass starts from it, so equal decks give equal results).
    void setSpiceRunner (spice_runner* runner) { spiceRunner = runner != nullptr ? runner : &spice_runner::standard(); }
    void setJitterSeed (std::uint32_t seed) { jitterSeed = seed; }

    //==================================================================================================================
    // Members the analyses know; what the kernels read is in kernelState<T>.
    using kernelState<T>::transformer;
    using kernelState<T>::transformerGain;
    using kernelState<T>::feedbackGain;
    using kernelState<T>::speakerFilters;
    using kernelState<T>::postLowPass;
    using kernelState<T>::diodeSwitchMix;
    using kernelState<T>::diodeSwitchSmoother;
    using kernelState<T>::bypassed;
    using kernelState<T>::allPassSweepState;
    model_type modelA;
    model_type modelB;
    std::array<double, 8> outputImpedanceCache;
    // The shelves measured with the impedances of outputImpedanceCache (valid where that holds one).
    std::array<source_shelf, 8> outputShelfCache {};
    // The impedance between OutA and OutB and the hash of the output-impedance deck of OutA it was measured with
    // (-1: not measured).
    double pairImpedance = -1.0;
    juce::var pairOutputImpedance (int output);
    std::int64_t pairImpedanceHash = 0;
    // Pass 1: the operating-point deck takeSupplyVoltages built and solveOperatingPoint is to run (due), as built.
    bool operatingPointDue = false;
    std::int64_t dueOperatingPointHash = 0;
    bool dueOperatingPointComplete = false;
    // The due deck's run, started as the deck was built.
    operating_point_ahead operatingPointAhead;
    bool usesSourceImpedance = false;
    bool fourSpeakerFilters = false;
    // Written by the analyses (parameter or update thread), read by the module on the audio thread for its panel.
    std::atomic<double> inconsistencyError { 1.0 };
    std::atomic<double> heldInconsistencyError { 1.0 };
    bool sagCurvesReady = false;

    // The speaker specification last delivered, re-applied when "fSpeakerInteraction" changes.
    juce::String lastSpeakerText;
    bool hasSpeakerText = false;
    // The input scales of modelA's tables as their nominal build left them (0 before the first build).
    std::array<double, 2> nominalInputScale {};

    // A trial copy (the component dialogs try a value on one before the live circuit takes it): its analysis
    // failures are kept instead of being shown, and its other notices (an unconnected supply) are dropped.
    void makeQuietTrial() { quietTrial = true; }
    juce::StringArray getTrialReports() const
    {
        const juce::ScopedLock sl (reportLock);
        return trialReports;
    }

protected:
    using table_type = alut<T, 256>;
    // Puts a table built outside the install lock into service: under the lock it is only moved in.
    template <typename Table>
    void installBuilt (Table& live, Table& built)
    {
        if (this->circuitLock != nullptr)
        {
            const juce::ScopedLock l (*this->circuitLock);
            live = std::move (built);
        }
        else
            live = std::move (built);
    }

    // Shows a text once per circuit.
    void reportOnce (const juce::String& text);

private:
    void reportAnalysisFailure (std::int64_t deckHashValue, const juce::String& what);
    bool substituteBraces (juce::String& line, const model_type& model, T supplyScale, juce::StringArray& unresolved);
    void setupSlewFromParameters();
    // The supply voltages stored and the operating point's deck built; with `runAhead`, its run started beside.
    void buildOperatingPointDeck (bool runAhead);
    // The first input pin whose name equals (or, with prefix, begins with) the text, ignoring case; -1 for none.
    int inputPinNamed (const char* name, bool prefix);

    spice_runner* spiceRunner;
    std::uint32_t jitterSeed;
    std::mt19937 jitterRandom;
    std::set<juce::String> reportedTexts;
    std::set<std::int64_t> reportedFailures;
    bool quietTrial = false;
    juce::StringArray trialReports;
    juce::CriticalSection reportLock;
};

extern template class spicecircuit<float>;
extern template class spicecircuit<double>;

// What the kernel selection reads from a circuit.
template <typename T>
kernelChoiceInputs kernelChoiceInputsOf (spicecircuit<T>& circuit);

// {kernel state, kernel}: the answer to the module's request for the mono or the stereo step function.
template <typename T>
processFunction netlistProcessFunction (spicecircuit<T>& circuit, bool mono);
} // namespace tubeforge
