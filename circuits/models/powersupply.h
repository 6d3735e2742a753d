#pragma once
// standard_powersupply<T,N,M>: the high-voltage supply of a tube amplifier, whose voltage sags under the current the
// stages draw. Its netlist (its class file, circuits/models/powersupply/) serves only the set-up: the operating
// point gives the idle voltage of every tap, and the loads the stages on the taps report give the sag ratio
// RLOADHTmin / (RINPUT + RLOADHTmin). Per sample its own kernel runs: the full-wave rectified mains charge the
// reservoir (first tap), the smoothed drain signal pulls it down by at most the sag depth, and a chain of low-pass
// sections carries the level to the further taps. Every tap pin carries (volts, sag factor): the sag factor is 1 at
// the idle level and 0 once the tap has dropped by the full sag depth.
//
// N (3 to 6) is the number of taps ("VHT", "VHT2", "A", "B", "C", "D"); M = 1 when a choke lies between the first
// and the second tap: that section is then a resonant second-order low-pass (quality "<out1q>").
//
// Update passes: 2 collects the loads ("InZmin", "InZ" of the circuits on each tap) into the load parameters; 3
// reads the idle tap voltages of an operating point on those loads (whatever the order of the circuits); a query
// "V" answers the idle voltage of a tap, "Vdrop" the sag ratio; rebuild designs the filters and the mains step;
// prepare starts every tap at its idle level.
//
// A class that defines "<sagHz>" (the corner at which its reservoir settles after a change of the current drawn, from
// its own network) has a settling sag instead: its reservoir follows the drain through that one low-pass, held
// charged by its source, so that no mains ripple reaches the stages' blend of their nominal and sagged curves, and
// it sags from a ratio of 0.99 down (see sagsFrom). A class that also defines "<out1Share>" gives its second tap a
// drop of its own beside the reservoir's: that share of the sag depth, through the same low-pass (the current of the
// stages on that tap through the resistance before it). With "<out0SagOfOut1>" at 1 as well, the first tap carries
// the second tap's sag factor: the stages on it blend their curves by the second tap's drop (a beam-tetrode pair,
// whose current follows its screens on the second tap, on the first).
//
// A class that defines "<drainClassA>" (volts of the drain signal) draws as a push-pull pair in class AB does: while
// both tubes conduct, the current above idle grows with the square of the output, v^2 / (2 VA) up to VA, where one
// tube cuts off, and with the output itself beyond, |v| - VA / 2 (the two meet there with the same slope), times
// "<drainGain>" (1 when absent) against the linear drain of a class without it. "<drainGain>" scales a linear drain
// as well: at 0 the drain stays at idle whatever is played, as the current of a cathode-biased pair does (its tubes
// share a bypassed cathode resistor that holds their sum, so the taps carry their mains ripple but do not sag).

#include "circuits/models/tubestage_pattern.h"
#include "framework/vectorclones.h"

#include <array>
#include <cmath>

namespace tubeforge
{
template <typename T, int N, int M>
class standard_powersupply : public netlist_stage<T>
{
    static_assert (N >= 3 && N <= 6 && (M == 0 || M == 1), "three to six taps, with or without a choke");

public:
    standard_powersupply (const netlistClass& cls, const juce::String& typeName, int suid, juce::ValueTree parameters,
                          jSimpleArchive* archive, II_module* module)
        : netlist_stage<T> (cls, typeName, suid, std::move (parameters), archive, module)
    {
    }

    static constexpr int tapCount = N;
    static constexpr bool hasChoke = M == 1;

    void declareParameters() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void readSupplyVoltages() override {}
    void takeSupplyVoltages() override {}
    void computeSupplyLoad() override { updateLoads(); }
    void buildTransferCurves() override;
    void rebuild() override;
    void prepare() override;
    // Also the mains ripple back at its start phase.
    void clearSignalState() override;
    processFunction getProcessFunction (bool mono) override;
    juce::String kernelName (bool mono) override;
    resetFunction getNonFiniteReset() override { return {}; }
    juce::var getOutputMeta (int output, const juce::String& key) override;
    // In pass 3, once the operating point on the present loads stands, every answer is read without a run.
    bool isOutputMetaSettled (int output, const juce::String& key) override;
    void settleOutputMeta() override { refresh(); }
    // The supply presents no load of its own on its drain input.
    juce::var getInputMeta (int, const juce::String&) override { return {}; }

    // The sag ratio from which this supply holds its taps at idle and the stages on them sweep no sagged curve
    // (query "Vstiff"): 0.97, or 0.99 for a settling sag.
    double sagsFrom() const { return settles ? 0.99 : 0.97; }
    // Whether the class defines a settling sag (read afresh: the definition may be loaded after construction).
    void readSagKind() { settles = this->modelA.definition.findComponent ("<sagHz>") != nullptr; }

    // Load parameters from the circuits on the taps (pass 2).
    void updateLoads();
    // When the loads or the filter set-up changed: a new operating point on the present loads, the sag ratio and
    // what the kernel derives from it. A failed operating point changes nothing and stays due.
    void refresh();

    // One sample: the drain in, every tap out.
    TUBEFORGE_VECTOR_CLONES static void processSample (void* object) noexcept;
    // One sample of a settling sag.
    TUBEFORGE_VECTOR_CLONES static void processSettlingSample (void* object) noexcept;

    bool loadsChanged = true;
    T sagRatio = T (1);
    T sagDepth = T (0);
    T drainScale = T (1);
    genfilter<T> sourceFilter;
    genfilter<T> drainFilter;
    std::array<genfilter<T>, N> tapFilter;  // entry k: the section from tap k-1 to tap k (entry 0 unused)
    genfilter<T> chokeFilter;               // M = 1: the section from tap 0 to tap 1
    // A settling sag: the class defines "<sagHz>"; the share of the sag depth the second tap drops on its own.
    bool settles = false;
    T secondTapShare = T (0);
    bool firstFollowsSecond = false;  // "<out0SagOfOut1>" at 1: the first tap carries the second tap's sag factor
    // "<drainClassA>": the drain signal's magnitude up to which the drain grows with its square (0: linear), and
    // "<drainGain>", the drain's scale against the linear one (0: no drain beyond idle).
    T drainClassA = T (0), drainGain = T (1);
    struct settlingSections
    {
        genfilter<double> drain, choke;
        std::array<genfilter<double>, N> taps;  // entry k: the section from tap k-1 to tap k (entry 0 unused)
    };
    settlingSections settling;
    std::array<T, N> tapVolts {};
    std::array<T, N> tapLevel {};
    T sagFactorGain = T (1);
    double mainsPhase = 0.0;
    double mainsPhaseStep = 0.0;
    // sin and cos of mainsPhase, turned on by the step's rotation each sample and taken afresh from the phase when it
    // wraps and every mainsResyncSamples samples (the rotation's rounding never builds up).
    static constexpr int mainsResyncSamples = 4096;
    double mainsSin = 0.0, mainsCos = 1.0, mainsStepSin = 0.0, mainsStepCos = 1.0;
    int mainsUntilResync = 0;
    void resyncMains() noexcept
    {
        mainsSin = std::sin (mainsPhase);
        mainsCos = std::cos (mainsPhase);
        mainsUntilResync = mainsResyncSamples;
    }

private:
    // The parallel load of the circuits on one output for one key; 1e8 ohm when none gives a usable answer.
    double parallelLoad (int output, const juce::String& key);
    double measureValue (const juce::String& measureName, double missing);
    // The drain of one sample, as a share of the full sag.
    static T drainOf (standard_powersupply& s) noexcept;
    // Tap k at `level` of its idle voltage, with its sag factor.
    static void writeTap (standard_powersupply& s, int k, T level) noexcept;
    void designLowPass (genfilter<T>& filter, double hz, double q);
};

// The creator hook of the supply classes: the instance of the template that fits the class file (its number of
// taps, and whether it defines "<out1q>", the quality of a choke section).
template <typename T>
II_circuit* createPowerSupply (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module);

extern template class standard_powersupply<float, 3, 1>;
extern template class standard_powersupply<float, 4, 0>;
extern template class standard_powersupply<float, 4, 1>;
extern template class standard_powersupply<float, 5, 0>;
extern template class standard_powersupply<float, 5, 1>;
extern template class standard_powersupply<float, 6, 0>;
extern template class standard_powersupply<double, 3, 1>;
extern template class standard_powersupply<double, 4, 0>;
extern template class standard_powersupply<double, 4, 1>;
extern template class standard_powersupply<double, 5, 0>;
extern template class standard_powersupply<double, 5, 1>;
extern template class standard_powersupply<double, 6, 0>;
} // namespace tubeforge
