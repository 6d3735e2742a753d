#pragma once
// Small netlist circuits written the way the circuit library writes its model classes, a runner that counts and
// can fail simulator runs, and a module stand-in that counts step-function refreshes.

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/spicecircuit.h"
#include "platform/notifier.h"
#include "tests/framework/fakes.h"

#include <functional>
#include <string>
#include <type_traits>

namespace tubeforge::test
{
// A netlist circuit with no circuit of its own: its path filters, tables and limiters are set by hand (kernel tests).
template <typename T>
class bareStage : public spicecircuit<T>
{
public:
    using spicecircuit<T>::spicecircuit;
    // The definition stays as constructed: no decks, pins or components are added.
    void defineCircuit (circuit_definition&) override {}
};

// Counts the runs of each analysis; `failing` makes every run fail without reaching the simulator.
class countingRunner : public spice_runner
{
public:
    // The count goes up before the failure check, so a failed attempt counts as a run: one failing
    // call and one good call give 2. The deck is copied before the run and so shows what was asked
    // for even when the run fails.
    int poleZero (const juce::StringArray& deck, const juce::String& input, ac_reference_set& reference,
                  pz_result_set& results, const spice_node_pairs& pairs) override
    {
        ++poleZeroRuns;
        lastDeck = deck;
        return failing ? spiceErrorFake : spice_runner::poleZero (deck, input, reference, results, pairs);
    }
    // When failing, the job is left untouched, so a caller has to go by the returned code and not
    // by the contents of the result.
    int dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs) override
    {
        ++dcRuns;
        return failing ? spiceErrorFake : spice_runner::dcTransfer (deck, job, pairs);
    }
    int acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs) override
    {
        ++impedanceRuns;
        return failing ? spiceErrorFake : spice_runner::acImpedance (deck, result, pairs);
    }
    int operatingPoint (const juce::StringArray& deck, named_value_list& results, const spice_node_pairs& pairs) override
    {
        ++operatingPointRuns;
        return failing ? spiceErrorFake : spice_runner::operatingPoint (deck, results, pairs);
    }
    // A faked failure never reaches the simulator, whose own last error would belong to some
    // earlier run; hence the fixed text.
    juce::String lastError() override { return failing ? juce::String ("fake failure") : spice_runner::lastError(); }

    // Has to differ from 0, which the callers read as success.
    static constexpr int spiceErrorFake = 1003;
    // May be switched between calls, so that one circuit can see a failure and then a recovery.
    bool failing = false;
    int poleZeroRuns = 0, dcRuns = 0, impedanceRuns = 0, operatingPointRuns = 0;
    // Deck of the latest pole-zero call only; the other analyses leave it alone.
    juce::StringArray lastDeck;
};

class countingModule : public fakeModule
{
public:
    // The base is constructed before the engine member, so at this point only the engine's address
    // may be used, not the engine itself.
    countingModule() : fakeModule (&engine) {}
    // Counts requests from whichever circuit asks, without telling them apart.
    void refreshCircuitStepFunctions (II_circuit*) override { ++refreshes; }
    void subscribeMeta (const juce::String& name) override { subscribed.add (name); }
    fakeEngine engine;
    int refreshes = 0;
    // Names in order of subscription, with repeats kept.
    juce::StringArray subscribed;
};

// A first-order RC low-pass behind a series pot, with a bright switch that removes C2 at position 0.
template <typename T>
class rc_lowpass : public spicecircuit<T>
{
public:
    using spicecircuit<T>::spicecircuit;

    // The pot is one resistor row: 100000 * 0.5 + 1 gives 50001 ohm at the default position. The
    // added 1 keeps the resistor from reaching 0 ohm at position 0.
    static constexpr const char* acText = "* Circuit name: rc_lowpass\n"
                                          "VA InA 0 0 AC 1 0\n"
                                          "R1 InA N1 {R1}\n"
                                          "R1.XU1 N1 OutA {RPOT_TONE*POSITION_RPOT_TONE+1}\n"
                                          "C1 OutA 0 {C1}\n"
                                          "C2 OutA 0 {C2}\n"
                                          "RLOAD OutA 0 1meg\n"
                                          ";tran 0.1";
    // The same network without its capacitors, which carry no current at DC. The rows use the same
    // component names, so both decks follow one set of values.
    static constexpr const char* opText = "* Circuit name: rc_lowpass\n"
                                          "VA InA 0 0 AC 1 0\n"
                                          "R1 InA N1 {R1}\n"
                                          "R1.XU1 N1 OutA {RPOT_TONE*POSITION_RPOT_TONE+1}\n"
                                          "RLOAD OutA 0 1meg";

    // Each name in braces in the decks needs a component of that name here. There is no DC deck,
    // as a linear circuit has no curve to sweep.
    void defineCircuit (circuit_definition& d) override
    {
        d.acNetlist.text = acText;
        d.dcNetlist.text = {};
        d.reducedNetlist.text = opText;
        d.addComponent ({ "R1", 10000.0, {}, 0.0 });
        d.addComponent ({ "RPOT_TONE", 100000.0, {}, 1.0 });
        d.addComponent ({ "POSITION_RPOT_TONE", 0.5, {}, 0.0 });
        d.addComponent ({ "C1", 10e-9, {}, 0.0 });
        d.addComponent ({ "C2", 4.7e-9, {}, 0.0 });
        d.addSwitch (circuit_switch ("SWITCH_BRIGHT", "C2", "", "", ""));
        d.hasInA = d.hasOutA = true;
        d.kind = static_cast<int> (circuitKind::linear);
        d.inputPins.add ("InA");
        d.outputPins.add ("OutA");
        // Position 1 keeps C2 in, so 14.7 nF see 60001 ohm in parallel with the 1 Mohm load, about
        // 56.6 kohm: a corner near 191 Hz. Position 0 leaves 10 nF and moves it to about 281 Hz.
        this->storeParameter ("SWITCH_BRIGHT", 1, false);
    }
};

// Two anti-parallel diodes to ground behind a series resistor.
template <typename T>
class diode_clipper : public spicecircuit<T>
{
public:
    using spicecircuit<T>::spicecircuit;

    void defineCircuit (circuit_definition& d) override
    {
        d.acNetlist.text = "* Circuit name: diode_clipper\n"
                           "VA InA 0 0 AC 1 0\n"
                           "R1 InA OutA {R1}\n"
                           "D1 OutA 0 {D1}\n"
                           "D2 0 OutA {D2}\n"
                           "C1 OutA 0 {C1}";
        // The sweep source drives R1 directly in place of VA, and C1 is left out because the curve
        // is static.
        d.dcNetlist.text = "* Circuit name: diode_clipper\n"
                           "R1 dcinput OutA {R1}\n"
                           "D1 OutA 0 {D1}\n"
                           "D2 0 OutA {D2}\n"
                           "VDCINPUT dcinput 0 0\n"
                           ".dc VDCINPUT 0 1 0.1";
        d.reducedNetlist.text = "* Circuit name: diode_clipper\n"
                                "VA InA 0 0 AC 1 0\n"
                                "R1 InA OutA {R1}\n"
                                "D1 OutA 0 {D1}\n"
                                "D2 0 OutA {D2}";
        d.addComponent ({ "R1", 2200.0, {}, 0.0 });
        d.addComponent ({ "C1", 10e-9, {}, 0.0 });
        // Diodes have no number; the third field names the model that takes the place of the
        // braces in the row.
        d.addComponent ({ "D1", 0.0, "1N914", 0.0 });
        d.addComponent ({ "D2", 0.0, "1N914", 0.0 });
        d.hasInA = d.hasOutA = d.hasTransferCurves = true;
        d.kind = static_cast<int> (circuitKind::diode);
        d.inputPins.add ("InA");
        d.outputPins.add ("OutA");
    }
};

// One common-cathode triode stage whose cathode bypass runs through a pot (0: fully bypassed).
template <typename T>
class triode_stage : public spicecircuit<T>
{
public:
    using spicecircuit<T>::spicecircuit;

    // At position 0 the pot row is 1000 * 0 + 1 = 1 ohm, so C21 ties the cathode almost directly
    // to ground for the signal. At position 1 there are 1001 ohm in series with it.
    void defineCircuit (circuit_definition& d) override
    {
        d.acNetlist.text = "* Circuit name: triode_stage\n"
                           "VA InA 0 0 AC 1 0\n"
                           "VHT VPP 0 {VHT}\n"
                           "R3 cathode 0 {R3}\n"
                           "R4 VPP OutA {R4}\n"
                           "R1 N001 0 {R1}\n"
                           "R2 dcinput N001 {R2}\n"
                           "R1.XU2 cathode N002 {RPOT_BIAS*POSITION_RPOT_BIAS+1}\n"
                           "C21 N002 0 {C21}\n"
                           "R5 N001 InA {R5}\n"
                           ";tran 0.1\n"
                           "XV1a OutA dcinput cathode 12AX7A_kr";
        // The sweep source sits on the grid node itself, so the input network R1, R2 and R5 drops
        // out and the curve runs from grid voltage to plate voltage.
        d.dcNetlist.text = "* Circuit name: triode_stage\n"
                           "VHT VPP 0 {VHT}\n"
                           "R3 cathode 0 {R3}\n"
                           "R4 VPP OutA {R4}\n"
                           "XV1a OutA dcinput cathode 12AX7A_kr\n"
                           "VDCINPUT dcinput 0 0\n"
                           ".dc VDCINPUT 0 1 0.1";
        // The branch of the bias pot and C21 is missing because C21 blocks DC, so the branch
        // cannot shift the operating point.
        d.reducedNetlist.text = "* Circuit name: triode_stage\n"
                                "VA InA 0 0 AC 1 0\n"
                                "VHT VPP 0 {VHT}\n"
                                "R3 cathode 0 {R3}\n"
                                "R4 VPP OutA {R4}\n"
                                "R1 N001 0 {R1}\n"
                                "R2 dcinput N001 {R2}\n"
                                "R5 N001 InA {R5}\n"
                                "XV1a OutA dcinput cathode 12AX7A_kr";
        d.addComponent ({ "VHT", 300.0, {}, 0.0 });
        d.addComponent ({ "R1", 1e6, {}, 0.0 });
        d.addComponent ({ "R2", 10000.0, {}, 0.0 });
        d.addComponent ({ "R3", 1000.0, {}, 0.0 });
        d.addComponent ({ "R4", 110000.0, {}, 0.0 });
        d.addComponent ({ "R5", 1000.0, {}, 0.0 });
        d.addComponent ({ "C21", 6.8e-7, {}, 0.0 });
        d.addComponent ({ "RPOT_BIAS", 1000.0, {}, 1.0 });
        d.addComponent ({ "POSITION_RPOT_BIAS", 0.0, {}, 0.0 });
        d.addComponent ({ "V1a", 0.0, "12AX7A_kr", 0.0 });
        // Names in angle brackets are measures, looked up without the brackets. This one divides
        // the change of the plate resistor's current by the change of the grid-to-cathode voltage
        // over the sweep; -fabs makes it negative whichever way the sweep runs.
        d.addComponent ({ "<gm.v1a>", 0.0, "{-fabs(dIR4/(dVdcinput-dVcathode))}", 0.0 });
        // The load the stage puts on its supply: 300 V at 1 mA would read as 300 kohm. It answers
        // the "inz" query of input 1, so VPP must stay second among the input pins.
        d.addComponent ({ "<VPPInZ>", 0.0, "{VVPP/IR4}", 0.0 });
        d.addComponent ({ "<idleCurrent>", 0.0, "{IR4}", 0.0 });
        // Taken at the plate, after the drop across R4, not at the supply: 1 mA through 110 kohm
        // would leave 190 V of 300 V.
        d.addComponent ({ "<idleHT>", 0.0, "{VOutA}", 0.0 });
        d.addComponent ({ "<idleBias>", 0.0, "{Vdcinput-Vcathode}", 0.0 });
        d.hasInA = d.hasOutA = d.hasTransferCurves = true;
        d.kind = static_cast<int> (circuitKind::tubeStage);
        d.inputPins.add ("InA");
        d.inputPins.add ("VPP");
        d.outputPins.add ("OutA");
    }
};

// A circuit whose define step is a function (small definitions of single tests).
template <typename T>
class definedCircuit : public spicecircuit<T>
{
public:
    using define_function = std::function<void (circuit_definition&)>;
    // The base is constructed before the function is stored, so the definition can only be loaded
    // once the constructor has finished.
    definedCircuit (define_function f, II_module* module, const juce::String& typeName)
        : spicecircuit<T> (typeName, 7, juce::ValueTree ("parameters"), nullptr, module), define (std::move (f))
    {
    }
    void defineCircuit (circuit_definition& d) override { define (d); }
    // Must hold a callable, since calling an empty std::function throws.
    define_function define;
};

// Sets the kind, the input and output names and the flags of the pins named InA, InB and OutA to OutE.
inline void setPins (circuit_definition& d, circuitKind kind, const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    // Replaces both pin lists and sets each flag from them, so a flag left from before is cleared
    // when its name is absent. Names must match in case. Other pins, such as VPP, get no flag, and
    // hasTransferCurves remains the caller's to set.
    d.kind = static_cast<int> (kind);
    d.inputPins = inputs;
    d.outputPins = outputs;
    d.hasInA = inputs.contains ("InA");
    d.hasInB = inputs.contains ("InB");
    d.hasOutA = outputs.contains ("OutA");
    d.hasOutB = outputs.contains ("OutB");
    d.hasOutC = outputs.contains ("OutC");
    d.hasOutD = outputs.contains ("OutD");
    d.hasOutE = outputs.contains ("OutE");
}

// Creates a circuit the way the registry's factory does: construct, loadDefinition, declareParameters.
template <class C>
std::unique_ptr<C> makeNetlistCircuit (II_module* module = nullptr, juce::ValueTree parameters = juce::ValueTree ("parameters"))
{
    // A juce::ValueTree is a reference to shared data, so a tree passed in is shared with the
    // caller. The default argument is evaluated at each call, which gives each circuit a tree of
    // its own.
    auto c = std::make_unique<C> ("test_circuit", 7, parameters, nullptr, module);
    c->loadDefinition();
    c->declareParameters();
    return c;
}

// T cannot be deduced from the function argument and has to be written out, as in
// makeDefinedCircuit<double>; in return, a plain function or a lambda converts by itself.
template <typename T>
std::unique_ptr<definedCircuit<T>> makeDefinedCircuit (typename definedCircuit<T>::define_function f,
                                                       II_module* module = nullptr,
                                                       const juce::String& typeName = "test_circuit")
{
    auto c = std::make_unique<definedCircuit<T>> (std::move (f), module, typeName);
    c->loadDefinition();
    c->declareParameters();
    return c;
}
// A supply tap that publishes its idle voltage and sag ratio.
class fakeSupply : public passCircuit<double>
{
public:
    fakeSupply (double v, double drop) : passCircuit<double> ("supply"), volts (v), vdrop (drop) { outputs_ ({ "VHT" }); }
    // Every key except Vdrop, in any case of letters, answers with the voltage, whatever the
    // output index.
    juce::var getOutputMeta (int, const juce::String& key) override
    {
        return key.equalsIgnoreCase ("Vdrop") ? juce::var (vdrop) : juce::var (volts);
    }
    // Open to change between passes. With 250 V and a ratio of 0.9 the stage's second model is
    // analysed at 225 V.
    double volts, vdrop;
};

// The kernel table's name of the kernel that the circuit's getProcessFunction hands out ("?" when the function is
// in no table of the circuit's precision).
template <typename T>
std::string kernelNameOf (spicecircuit<T>& c, bool mono)
{
    const bool doublePrecision = std::is_same_v<T, double>;
    // The kernel is chosen anew at each call, so a test can change a flag and ask again. The match
    // is by function address, and the first table entry with that address gives the name.
    const auto pf = c.getProcessFunction (mono);
    for (int i = 0; i < netlistKernelCount (doublePrecision); ++i)
        if (netlistKernelAt (i, doublePrecision).function == pf.function)
            return netlistKernelAt (i, doublePrecision).name;
    return "?";
}
} // namespace tubeforge::test
