#include "circuits/models/powersupply.h"

#include "circuits/models/netlistclasses.h"
#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/netlist/variablescope.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tubeforge
{
namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;
// The mains step's constant, as the supply has always taken it (single precision).
constexpr double mainsTwoPi = static_cast<double> (6.28318f);
constexpr double noLoad = 1.0e8;

const char* const tapNames[] = { "VHT", "VHT2", "A", "B", "C", "D" };
const char* const loadNames[] = { "RLOADHT", "RLOADHT2", "RLOADA", "RLOADB", "RLOADC", "RLOADD" };

// A result of the operating point by name: names beginning "v", "i", "dv" or "di" as they are, others with "V" in
// front ("A" is "VA"); the first match ignoring case.
const named_value* findAnalysisValue (const named_value_list& results, const juce::String& name)
{
    const bool asIs = name.startsWithIgnoreCase ("v") || name.startsWithIgnoreCase ("i") || name.startsWithIgnoreCase ("dv")
                      || name.startsWithIgnoreCase ("di");
    const juce::String key = asIs ? name : "V" + name;
    for (const auto& r : results)
        if (r.name.equalsIgnoreCase (key))
            return &r;
    return nullptr;
}

template <typename T>
double roundedTo (double v)
{
    return static_cast<double> (static_cast<T> (v));
}

// Whether a listening circuit can say how it loads its supply: a netlist circuit needs the measure of that pin and
// key; any other circuit answers for itself.
bool hasLoadMeasure (II_circuit& owner, const juce::String& measure)
{
    if (auto* f = dynamic_cast<spicecircuit<float>*> (&owner))
        return f->modelA.definition.findComponent (measure) != nullptr;
    if (auto* d = dynamic_cast<spicecircuit<double>*> (&owner))
        return d->modelA.definition.findComponent (measure) != nullptr;
    return true;
}
} // namespace

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::declareParameters()
{
    spicecircuit<T>::declareParameters();
    this->storeParameter ("fGridHz", 60.0, false);
    this->storeParameter ("fReferenceVolt", 400.0, false);
}

template <typename T, int N, int M>
int standard_powersupply<T, N, M>::parameterChanged (const juce::String& name, const juce::var&)
{
    // A component or a load takes effect at the next operating point; the mains frequency at the next rebuild.
    if (this->modelA.definition.findComponent (name) != nullptr || name.startsWithIgnoreCase ("RLOAD"))
        loadsChanged = true;
    return 0;
}

//======================================================================================================================
// Loads, sag ratio and queries

template <typename T, int N, int M>
double standard_powersupply<T, N, M>::parallelLoad (int output, const juce::String& key)
{
    double sum = 0.0;
    for (auto* pin : this->getOutputPin (output)->listeners)
    {
        if (pin == nullptr || pin->owner == nullptr || ! hasLoadMeasure (*pin->owner, "<" + pin->name + key + ">"))
            continue;
        const juce::var v = pin->owner->getInputMeta (pin->index, key);
        if (! v.isDouble())
            continue;
        const double ohms = std::abs (static_cast<double> (v));
        if (std::isfinite (ohms) && ohms > 0.0)
            sum += 1.0 / ohms;
    }
    return sum > 0.0 ? 1.0 / sum : noLoad;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::updateLoads()
{
    this->storeParameter ("RLOADHTmin", supplyValueForState (parallelLoad (0, "InZmin")), true);
    for (int k = 0; k < N; ++k)
        this->storeParameter (loadNames[k], supplyValueForState (parallelLoad (k, "InZ")), true);
    loadsChanged = true;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::refresh()
{
    readSagKind();
    if (! loadsChanged)
        return;
    auto& model = this->modelA;
    this->runOperatingPoint (model, T (1));
    if (! model.builtDeckComplete || model.operatingPointHash == 0)
        return;  // reported by the run; tried again at the next query
    loadsChanged = false;

    // No sag unless a ratio is known: in the first pass (the loads are those of the previous update), without a
    // minimum load, or when the expression fails.
    double ratio = 1.0;
    const juce::var minimumLoad = this->getParameterVar ("RLOADHTmin");
    if (this->updatePass != 1 && ! minimumLoad.isVoid())
    {
        juce::String error;
        juce::StringArray unresolved;
        const double v = evaluateNetlistExpression ("RLOADHTmin / (RINPUT + RLOADHTmin)", model.definition.components,
                                                    &model.operatingPointResults, nullptr, *this, error, unresolved);
        if (error.isNotEmpty())
            this->reportMessage (error);
        else if (! unresolved.isEmpty())
            this->reportOnce ("In circuit " + this->getTypeName() + ", the sag ratio could not be evaluated ("
                              + unresolved.joinIntoString (", ") + " unknown); the supply does not sag.");
        else if (! std::isnan (v))
            ratio = std::clamp (v, 0.0, 1.0);
    }
    // What the kernel reads is put into service under the install lock.
    const auto* idle = findAnalysisValue (model.operatingPointResults, "VHT");
    optionalScopedLock l (this->circuitLock);
    sagRatio = static_cast<T> (ratio);
    sagDepth = T (1) - sagRatio;
    sagFactorGain = static_cast<double> (sagDepth) > 0.01 ? T (1) / sagDepth : T (1);
    // An idle reservoir of no usable voltage keeps the previous scale.
    if (idle != nullptr && std::isfinite (idle->value) && idle->value > 0.0)
        drainScale = static_cast<T> (1.0 / (0.5 * idle->value));
}

template <typename T, int N, int M>
juce::var standard_powersupply<T, N, M>::getOutputMeta (int output, const juce::String& key)
{
    refresh();
    if (key.equalsIgnoreCase ("Vdrop"))
        return this->bIsSaggy ? static_cast<double> (sagRatio) : 1.0;
    if (key.equalsIgnoreCase ("Vstiff"))
        return sagsFrom();
    // A tap is no signal source: it has no output impedance to tell (its volts are no ohms).
    if (output < 0 || output >= N || key.equalsIgnoreCase ("outz"))
        return {};
    // A tap without a usable idle voltage gives no answer: the stages on it keep their own supply voltage.
    const auto* v = findAnalysisValue (this->modelA.operatingPointResults, tapNames[output]);
    if (v != nullptr && std::isfinite (v->value) && v->value > 0.0)
        return v->value;
    this->reportOnce ("In circuit " + this->getTypeName() + ", the supply has no idle voltage on its tap "
                      + tapNames[output] + "; the stages on it keep their own supply voltage.");
    return {};
}

template <typename T, int N, int M>
bool standard_powersupply<T, N, M>::isOutputMetaSettled (int, const juce::String&)
{
    // The rebuild makes the loads due again (pass 4): answers then wait for a run.
    return this->updatePass == 3 && ! loadsChanged && this->modelA.operatingPointHash != 0;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::buildTransferCurves()
{
    // The operating point on the loads of this update, whether or not a stage asked before this pass reached the
    // supply.
    refresh();
    std::array<T, N> volts {};
    for (int k = 0; k < N; ++k)
    {
        const auto* v = findAnalysisValue (this->modelA.operatingPointResults, tapNames[k]);
        volts[(size_t) k] = v != nullptr && std::isfinite (v->value) ? static_cast<T> (v->value) : T (0);
    }
    optionalScopedLock l (this->circuitLock);
    tapVolts = volts;
}

//======================================================================================================================
// Filters, mains and kernel

template <typename T, int N, int M>
double standard_powersupply<T, N, M>::measureValue (const juce::String& measureName, double missing)
{
    const auto& d = this->modelA.definition;
    const circuit_component* c = d.findComponent (measureName);
    if (c == nullptr)
        return missing;
    juce::String error;
    juce::StringArray unresolved;
    const juce::String text = c->text.substring (1, std::max (1, c->text.length() - 1));
    const double v = evaluateNetlistExpression (text, d.components, &this->modelA.operatingPointResults, nullptr, *this,
                                                error, unresolved);
    if (error.isNotEmpty())
    {
        this->reportMessage (error);
        return 0.0;
    }
    return v;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::designLowPass (genfilter<T>& filter, double hz, double q)
{
    filter.setup (roundedTo<T> (this->sampleRate), "lp", roundedTo<T> (hz), 0.0, q, 0.0);
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::rebuild()
{
    readSagKind();
    // The filters are designed on copies; the install lock is held only to put them into service.
    auto designed = [this] (const genfilter<T>& running, double hz, double q) {
        genfilter<T> copy;
        copy.copyDesign (running);
        designLowPass (copy, hz, q);
        return copy;
    };
    const auto source = designed (sourceFilter, measureValue ("<sourceHz>", 1.0), 0.5);
    // A settling sag's reservoir follows the drain at the corner of its own network.
    const auto drain = designed (drainFilter, settles ? measureValue ("<sagHz>", 1.0) : measureValue ("<drainHz>", 1.0), 0.5);
    const T share = settles ? static_cast<T> (std::clamp (measureValue ("<out1Share>", 0.0), 0.0, 1.0)) : T (0);
    const bool follows = settles && measureValue ("<out0SagOfOut1>", 0.0) > 0.5;
    const double classA = measureValue ("<drainClassA>", 0.0), gain = measureValue ("<drainGain>", 1.0);
    const T drainKnee = static_cast<T> (std::isfinite (classA) && classA > 0.0 ? classA : 0.0);
    const T drainScaleOfThePair = static_cast<T> (std::isfinite (gain) && gain >= 0.0 ? gain : 1.0);
    // A settling sag's sections, in double whatever the circuit's precision.
    settlingSections settled = settling;
    if (settles)
    {
        const double rate = this->sampleRate;
        settled.drain.setup (rate, "lp", measureValue ("<sagHz>", 1.0), 0.0, 0.5, 0.0);
        for (int k = 1; k < N; ++k)
            settled.taps[(size_t) k].setup (rate, "lp", measureValue ("<out" + juce::String (k) + "Hz>", 1.0), 0.0, 0.5, 0.0);
        if (hasChoke)
            settled.choke.setup (rate, "lp", measureValue ("<out1Hz>", 1.0), 0.0, measureValue ("<out1q>", 1.0), 0.0);
    }
    std::array<genfilter<T>, N> taps;
    genfilter<T> choke = chokeFilter;
    for (int k = 1; k < N; ++k)
    {
        taps[(size_t) k] = designed (tapFilter[(size_t) k], measureValue ("<out" + juce::String (k) + "Hz>", 1.0), 0.5);
        if (hasChoke && k == 1)
            choke = designed (chokeFilter, measureValue ("<out1Hz>", 1.0), roundedTo<T> (measureValue ("<out1q>", 1.0)));
    }
    const juce::var grid = this->getParameterValue ("fGridHz");
    const double hz = grid.isDouble() || grid.isInt() || grid.isInt64() ? static_cast<double> (grid) : 0.0;
    const double step = this->sampleRate > 0.0 && std::isfinite (hz) ? mainsTwoPi * hz / this->sampleRate : 0.0;
    const double phaseStep = std::fmod (roundedTo<T> (step), twoPi);
    optionalScopedLock l (this->circuitLock);
    sourceFilter.copyDesign (source);
    drainFilter.copyDesign (drain);
    secondTapShare = share;
    firstFollowsSecond = follows;
    drainClassA = drainKnee;
    drainGain = drainScaleOfThePair;
    settling.drain.copyDesign (settled.drain);
    settling.choke.copyDesign (settled.choke);
    for (int k = 1; k < N; ++k)
        settling.taps[(size_t) k].copyDesign (settled.taps[(size_t) k]);
    for (int k = 1; k < N; ++k)
        tapFilter[(size_t) k].copyDesign (taps[(size_t) k]);
    if (hasChoke)
        chokeFilter.copyDesign (choke);
    // Analysed again while it plays, the supply's hum keeps its phase (a restart would step it).
    if (! this->bAnalysingWhilePlaying)
        mainsPhase = 0.0;
    mainsPhaseStep = phaseStep;
    mainsStepSin = std::sin (mainsPhaseStep);
    mainsStepCos = std::cos (mainsPhaseStep);
    resyncMains();
    loadsChanged = true;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::prepare()
{
    auto restart = [this] (genfilter<T>& f, T history) {
        f.setSampleRate (this->sampleRate);
        for (auto* h : { &f.inputHistory, &f.outputHistory })
            for (auto& ch : *h)
                for (auto& x : ch)
                    x = history;
    };
    for (int k = 0; k < N; ++k)
    {
        tapLevel[(size_t) k] = T (1);
        restart (tapFilter[(size_t) k], T (1));
        this->getOutputPin (k)->value = { static_cast<float> (tapVolts[(size_t) k]), 1.0f };
    }
    if (hasChoke)
        restart (chokeFilter, T (1));
    restart (drainFilter, T (0));
    restart (sourceFilter, T (1));
    // A settling sag's sections carry drops: at rest, none.
    for (auto* f : { &settling.drain, &settling.choke })
    {
        f->setSampleRate (this->sampleRate);
        f->reset();
    }
    for (auto& f : settling.taps)
    {
        f.setSampleRate (this->sampleRate);
        f.reset();
    }
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::clearSignalState()
{
    netlist_stage<T>::clearSignalState();
    mainsPhase = 0.0;
    resyncMains();
}

template <typename T, int N, int M>
processFunction standard_powersupply<T, N, M>::getProcessFunction (bool)
{
    if (static_cast<double> (sagRatio) >= sagsFrom() || ! this->bIsSaggy)
        return { static_cast<void*> (this), &stepNothing };
    if (settles)
        return { static_cast<void*> (this), &standard_powersupply::processSettlingSample };
    return { static_cast<void*> (this), &standard_powersupply::processSample };
}

template <typename T, int N, int M>
juce::String standard_powersupply<T, N, M>::kernelName (bool mono)
{
    // The kernel of a supply that does not sag holds every tap at its idle level.
    if (getProcessFunction (mono).function == &stepNothing)
        return "powerSupplyKernel_Idle";
    return juce::String (settles ? "powerSupplyKernel_SettlingSag_" : "powerSupplyKernel_Sag_") + juce::String (N) + "Taps"
           + (hasChoke ? "_Choke" : "");
}

namespace
{
// A value held within 0 and 1 as std::clamp holds it (one that is not a number stays so): max (0, v) is 0 where
// 0 > v and v otherwise, min (1, that) is 1 where 1 < it and it otherwise, which is what the processor's own maximum
// and minimum give with 0 and 1 first (they hand back their second operand when the comparison fails); without two
// branches per value.
template <typename T>
inline T heldToUnit (T v) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    if constexpr (std::is_same_v<T, double>)
        return _mm_cvtsd_f64 (_mm_min_sd (_mm_set_sd (1.0), _mm_max_sd (_mm_setzero_pd(), _mm_set_sd (v))));
    else
        return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (1.0f), _mm_max_ss (_mm_setzero_ps(), _mm_set_ss (v))));
#else
    return std::clamp (v, T (0), T (1));
#endif
}
} // namespace

template <typename T, int N, int M>
T standard_powersupply<T, N, M>::drainOf (standard_powersupply& s) noexcept
{
    // Its magnitude relative to half the idle reservoir voltage. Anything not finite draws nothing.
    T magnitude = std::abs (static_cast<T> (s.inputs[0].value->left));
    // A class-AB pair: the square of the output while both tubes conduct, the output itself once one is cut off.
    if (s.drainClassA > T (0))
        magnitude = magnitude < s.drainClassA ? magnitude * magnitude / (T (2) * s.drainClassA) : magnitude - T (0.5) * s.drainClassA;
    magnitude *= s.drainGain;
    magnitude *= s.drainScale;
    T d = static_cast<T> (static_cast<double> (magnitude) * 0.1775);
    if (! (d <= T (1.0e6)))
        d = d > T (1.0e6) ? T (1.0e6) : T (0);
    return d;
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::writeTap (standard_powersupply& s, int k, T level) noexcept
{
    s.tapLevel[(size_t) k] = level;
    const double factor = 1.0 - (1.0 - static_cast<double> (level)) * static_cast<double> (s.sagFactorGain);
    auto& pin = s.outputs[(size_t) k].value;
    pin.left = static_cast<float> (s.tapVolts[(size_t) k] * level);
    pin.right = static_cast<float> (heldToUnit (factor));
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::processSample (void* object) noexcept
{
    auto& s = *static_cast<standard_powersupply*> (object);
    const T d = drainOf (s);

    // The full-wave rectified mains charge the reservoir while they exceed it.
    const T rectified = static_cast<T> (std::abs (s.mainsSin));
    s.mainsPhase += s.mainsPhaseStep;
    bool wrapped = false;
    if (s.mainsPhase >= twoPi)
    {
        s.mainsPhase -= twoPi;
        wrapped = true;
    }
    if (wrapped || --s.mainsUntilResync < 0)
        s.resyncMains();
    else
    {
        const double turned = s.mainsSin * s.mainsStepCos + s.mainsCos * s.mainsStepSin;
        s.mainsCos = s.mainsCos * s.mainsStepCos - s.mainsSin * s.mainsStepSin;
        s.mainsSin = turned;
    }
    const T charged = s.sourceFilter.processFirstOrder (std::max (s.tapLevel[0], rectified), 0);
    const T drawn = heldToUnit (s.drainFilter.processFirstOrder (d, 0));

    T level = std::max (T (0), charged - drawn * s.sagDepth);
    writeTap (s, 0, level);
    for (int k = 1; k < N; ++k)
    {
        level = hasChoke && k == 1 ? s.chokeFilter.processBiquad (level, 0) : s.tapFilter[(size_t) k].processFirstOrder (level, 0);
        writeTap (s, k, level);
    }
}

template <typename T, int N, int M>
void standard_powersupply<T, N, M>::processSettlingSample (void* object) noexcept
{
    auto& s = *static_cast<standard_powersupply*> (object);
    // Its source holds the reservoir charged: it sags by the drain as the reservoir settles, without ripple. The
    // sections carry each tap's drop, not its level: a change of a thousandth, carried on a level near 1 through a
    // section whose corner is a ten-thousandth of the rate, would be lost to the rounding.
    auto& f = s.settling;
    const double drawn = std::clamp (f.drain.processFirstOrder (static_cast<double> (drainOf (s)), 0), 0.0, 1.0);
    const double depth = static_cast<double> (s.sagDepth);
    double drop = drawn * depth;
    writeTap (s, 0, static_cast<T> (1.0 - drop));
    for (int k = 1; k < N; ++k)
    {
        drop = hasChoke && k == 1 ? f.choke.processBiquad (drop, 0) : f.taps[(size_t) k].processFirstOrder (drop, 0);
        // The second tap drops on its own as well, by its share of the depth.
        if (k == 1)
            drop += drawn * static_cast<double> (s.secondTapShare) * depth;
        writeTap (s, k, static_cast<T> (std::max (0.0, 1.0 - drop)));
    }
    // The first tap's stages may blend their curves by the second tap's sag (a beam-tetrode pair's current follows
    // its screens, which the second tap feeds).
    if (s.firstFollowsSecond)
        s.outputs[0].value.right = s.outputs[1].value.right;
}

//======================================================================================================================
// Creation

namespace
{
template <typename T, int N, int M>
II_circuit* makeSupply (const netlistClass& cls, const juce::String& typeName, int suid, juce::ValueTree parameters,
                        jSimpleArchive* archive, II_module* module)
{
    return new standard_powersupply<T, N, M> (cls, typeName, suid, std::move (parameters), archive, module);
}
} // namespace

template <typename T>
II_circuit* createPowerSupply (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                               II_module* module)
{
    const netlistClass* cls = findNetlistClass (typeName);
    if (cls == nullptr || cls->data == nullptr)
        return nullptr;
    const auto& d = cls->data->definition;
    const bool choke = d.findComponent ("<out1q>") != nullptr;
    switch (d.outputPins.size() * 2 + (choke ? 1 : 0))
    {
        case 3 * 2 + 1: return makeSupply<T, 3, 1> (*cls, typeName, suid, std::move (parameters), archive, module);
        case 4 * 2: return makeSupply<T, 4, 0> (*cls, typeName, suid, std::move (parameters), archive, module);
        case 4 * 2 + 1: return makeSupply<T, 4, 1> (*cls, typeName, suid, std::move (parameters), archive, module);
        case 5 * 2: return makeSupply<T, 5, 0> (*cls, typeName, suid, std::move (parameters), archive, module);
        case 5 * 2 + 1: return makeSupply<T, 5, 1> (*cls, typeName, suid, std::move (parameters), archive, module);
        case 6 * 2: return makeSupply<T, 6, 0> (*cls, typeName, suid, std::move (parameters), archive, module);
        default: return nullptr;
    }
}

template II_circuit* createPowerSupply<float> (const juce::String&, int, juce::ValueTree, jSimpleArchive*, II_module*);
template II_circuit* createPowerSupply<double> (const juce::String&, int, juce::ValueTree, jSimpleArchive*, II_module*);

template class standard_powersupply<float, 3, 1>;
template class standard_powersupply<float, 4, 0>;
template class standard_powersupply<float, 4, 1>;
template class standard_powersupply<float, 5, 0>;
template class standard_powersupply<float, 5, 1>;
template class standard_powersupply<float, 6, 0>;
template class standard_powersupply<double, 3, 1>;
template class standard_powersupply<double, 4, 0>;
template class standard_powersupply<double, 4, 1>;
template class standard_powersupply<double, 5, 0>;
template class standard_powersupply<double, 5, 1>;
template class standard_powersupply<double, 6, 0>;
} // namespace tubeforge
