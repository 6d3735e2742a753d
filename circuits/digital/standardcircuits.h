/*
 * Declares the small digital circuits as class templates over the sample type T, all derived from
 * standard_digital<T>. Closely related circuits share one template whose integer argument picks
 * the variant, and an alias gives each variant its circuit name. Most classes inherit the base
 * constructor and name their pins through a pinNames member, while readyMadeSection and switch_N
 * declare a constructor of their own. Fields keep working values between calls, so code that
 * changes a parameter must also refresh whatever is derived from it.
 */
#pragma once
// The small standard digital circuits: ready-made sections, gains, splitter, splitter-merger, switches, the test
// stage, the sine generator and the atan, log, vpp and pickup compensators.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "framework/pinnames.h"

namespace tubeforge
{
// For classes that write their own constructor; the others inherit it with a using declaration.
// The macro brings its own closing semicolon, so a use needs none.
#define TF_DIGITAL_CONSTRUCTOR(cls)                                                                              \
    cls (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,          \
         II_module* module);

// Static, so a registry entry can hold it as a plain function pointer and fetch the texts without
// building a circuit. All four strings are filled in by reference.
#define TF_DIGITAL_DESCRIBE                                                                                     \
    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description, \
                                juce::String& version);

// A placeholder section: named pins and no processing; its outputs stay 0.
template <typename T, int Kind>
class readyMadeSection : public standard_digital<T>
{
public:
    TF_DIGITAL_CONSTRUCTOR (readyMadeSection)
    TF_DIGITAL_DESCRIBE
    void prepare() override {}
    // The bool is ignored: either value gives the same stepNothing. The result carries a pointer
    // to this circuit, so it must not be used after the circuit is destroyed.
    processFunction getProcessFunction (bool) override { return { this, &stepNothing }; }
};
template <typename T> using section_preamp = readyMadeSection<T, 0>;
template <typename T> using section_tonestack = readyMadeSection<T, 1>;
template <typename T> using section_poweramp = readyMadeSection<T, 2>;

// One factor from "In" to "Out": Kind 0 simplegain, 1 switchablegain, 2 simplegainDb, 3 switchablegainDb.
template <typename T, int Kind>
class gainStage : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    // Kind is read as two bits: bit 0 adds the switch, bit 1 selects decibels. Kind 2 gives 2 & 1
    // = 0 and 2 & 2 = 2, a decibel gain without a switch; Kind 3 has both.
    static constexpr bool switchable = (Kind & 1) != 0;
    static constexpr bool inDecibels = (Kind & 2) != 0;
    double passGain() override;

    T coefficient = T (1);  // the linear factor ("gain" of the simple stages)
    int selected = 1;
    // Cached result of coefficient and selected. After a change to either it is stale until
    // updateEffective runs.
    T effectiveGain = T (1);

private:
    T factorOf (const juce::var& v) const;
    // Simple stages ignore selected. In a switchable stage 1 applies the factor and any other
    // value means unity, not silence: with coefficient 0.25, selected 1 gives 0.25 and selected 0
    // gives 1.
    void updateEffective() { effectiveGain = (! switchable || selected == 1) ? coefficient : T (1); }
    // This initialiser runs under the inherited constructor too, and after the base is built, so
    // the pins it names already exist.
    pinNames pins { *this, { "In" }, { "Out" } };
};
template <typename T> using simplegain = gainStage<T, 0>;
template <typename T> using switchablegain = gainStage<T, 1>;
template <typename T> using simplegainDb = gainStage<T, 2>;
template <typename T> using switchablegainDb = gainStage<T, 3>;

template <typename T>
class splitter : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    T gainA = 0, gainB = 0;
    pinNames pins { *this, { "In" }, { "OutA", "OutB" } };
};

template <typename T>
class splittermerger : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    juce::var getParameter (const juce::String& path) override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;
    double passGain() override;

    T blend = 0;
    int bInverted = 0;
    T gainA = 0, gainB = 0;
    T aLeft = 0, aRight = 0, bLeft = 0, bRight = 0;

private:
    void updateGains();
    void updatePans();
    pinNames pins { *this, { "InA", "InB" }, { "Out" } };
};

template <typename T, int N>
class switch_N : public standard_digital<T>
{
public:
    TF_DIGITAL_CONSTRUCTOR (switch_N)
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    int getActiveInput() override;
    // Clamps where selectedInput falls back to silence, so the two differ outside the range: index
    // 9 reports input 7 here and index -1 reports input 0, while selectedInput returns silence for
    // both.
    int getOutzInput() override { return juce::jlimit (0, 7, index); }
    void processMono() override;
    void processStereo() override;

    int index = 0;  // as stored; an index outside 0..7 selects silence

private:
    // The limit is 8 whatever N is, so the base must provide eight input slots, and the value
    // pointer of the chosen one must not be null. The cast folds both range checks into one: -1
    // becomes a huge unsigned number and fails the comparison just as 8 does.
    const pinValue& selectedInput() const noexcept
    {
        return (unsigned) index < 8u ? *this->inputs[(size_t) index].value : silence;
    }
    // A member rather than a local, because selectedInput returns a reference to it that must
    // outlive the call.
    pinValue silence;
};
template <typename T> using switch_2 = switch_N<T, 2>;
template <typename T> using switch_3 = switch_N<T, 3>;
template <typename T> using switch_4 = switch_N<T, 4>;

template <typename T>
class test_5 : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    void prepare() override;
    void processMono() override;
    void processStereo() override;

    // Held by value, so each circuit instance has a filter of its own and shares no filter object
    // with another.
    genfilter<T> filter;
    pinNames pins { *this, { "In0" }, { "Out" } };
};

template <typename T>
class sine_generator : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    // The phase values are double and the amplitudes float whatever T is, so the float and double
    // circuits keep this state at the same precision.
    double phase = 0.0, phaseDifference = 0.0, increment = 1.0;
    float currentAmplitude = 1.0f, targetAmplitude = 1.0f, amplitudeStep = 0.0f;

private:
    float advanceGlide() noexcept;
    void updateIncrement();
    // The input list is empty because this circuit is a source: it has an output pin and reads no
    // signal.
    pinNames pins { *this, {}, { "Out" } };
};

// Memoryless waveshapers: Kind 0 atan, 1 log, 2 vpp (hard clip).
template <typename T, int Kind>
class waveshaper : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    T amount = 1, reciprocal = 1;  // atan, log
    T upper = 0, lower = 0;        // vpp

    // Const and dependent only on x and the stored settings, so one call leaves nothing behind for
    // the next and the channels cannot affect each other through it. Input and result are float
    // even when T is double.
    float shape (float x) const noexcept;
    pinNames pins { *this, { "InA" }, { "OutA" } };
};
template <typename T> using atan_compensator = waveshaper<T, 0>;
template <typename T> using log_compensator = waveshaper<T, 1>;
template <typename T> using vpp_compensator = waveshaper<T, 2>;

template <typename T>
class pickup_compensator : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    TF_DIGITAL_DESCRIBE
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    genfilter<T> filter;
    pinNames pins { *this, { "InA" }, { "OutA" } };
};

// Registers the 21 standard digital circuit types.
void registerStandardCircuits (circuitRegistry& registry);
} // namespace tubeforge
