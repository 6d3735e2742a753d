// The netlist side of the kernel choice: what the selection reads from a circuit, and the circuit's kernel with its
// kernel state as the object.

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/spicecircuit.h"

#include <cmath>

namespace tubeforge
{
namespace
{
int integerParameter (II_circuit& c, const char* name)
{
    const juce::var v = c.getParameterValue (name);
    if (v.isVoid() || v.isUndefined())
        return 0;
    const double d = static_cast<double> (v);
    return std::isfinite (d) ? static_cast<int> (juce::jlimit (-1.0e9, 1.0e9, d)) : 0;
}
} // namespace

template <typename T>
kernelChoiceInputs kernelChoiceInputsOf (spicecircuit<T>& c)
{
    const auto& d = c.modelA.definition;
    kernelChoiceInputs k;
    k.kind = d.kind;
    k.usesInA = d.hasInA;
    k.usesInB = d.hasInB;
    k.usesOutA = d.hasOutA;
    k.usesOutB = d.hasOutB;
    k.usesOutC = d.hasOutC;
    k.usesOutD = d.hasOutD;
    k.usesOutE = d.hasOutE;
    k.usesDirectInA = d.hasDirectInA;
    k.usesDirectInB = d.hasDirectInB;
    k.acOnly = c.bAConly;
    k.saggy = c.bIsSaggy;
    k.simplified = c.bSimplified;
    k.sagCurveReady = c.sagCurvesReady;
    k.slewA = c.modelA.slewA.enabled;
    k.slewB = c.modelA.slewB.enabled;
    // A power stage reads its curves through their antiderivatives where its network asks for it, not because the
    // module runs upsampled (there its pair runs at the doubled rate, where it was voiced against its circuit).
    k.antiderivative = d.isKind (circuitKind::powerStage) ? c.bAntiderivativeByNetwork : c.bAntiderivative;
    k.speakerFiltersExtended = c.fourSpeakerFilters;
    k.hasAllPassSweep = c.allPassSweepState != nullptr;
    k.feedbackClip = c.modelA.feedbackPole > T (0);
    k.cathodeShift = c.modelA.cathodeShift && c.modelA.loopGain > T (0);
    k.bypassLoop = c.modelA.loopGain > T (0) && ! k.cathodeShift;
    k.coupledLoop = c.modelA.loopGain < T (0);
    k.plateLoad = c.modelA.plateLoad.count > 0;
    k.pairCathode = d.isKind (circuitKind::powerStage) && c.modelA.cathodeGain != T (0) && c.modelA.cathodeStep > T (0);
    // The speaker-filter placements are 0 to 3; another value is taken as the nearest placement (a missing or
    // non-finite one as 0), never as a stage that passes its input through.
    if (d.isKind (circuitKind::powerStage))
        k.impedanceAlgorithm = juce::jlimit (0, 3, integerParameter (c, "iImpedanceAlgorithm"));
    if (d.isKind (circuitKind::allPassSweep))
        k.oscillatorType = integerParameter (c, "iOscillatorType");
    return k;
}

namespace
{
// The pin of that name among a circuit's inputs or outputs; null when it has none.
template <typename Pins>
const typename Pins::value_type* pinNamed (const Pins& pins, const char* name)
{
    for (auto& pin : pins)
        if (pin.name == name)
            return &pin;
    return nullptr;
}

// A tube stage wired into a network that reads its first output alone, from its first input alone, is a one-input,
// one-output stage there, and in mono runs as one: a stage whose second output (D, from its second node) no circuit
// reads skips that node's half, and one whose second input (B, summed after its own path) no source drives skips
// that path of silence. What its first output carries is the same to the bit (the second node never reaches it; the
// silent path adds an exact zero), and the stage then has a run kernel, so that an oversampled group of such stages
// can run whole blocks member by member. A stage standing alone (no output read, as a circuit the command line
// plays) keeps every output. Only the plain curve of the first node: a stage with a plate load, a bypass loop or a
// cathode that shifts its bias, or one whose second input shifts its supply pin (sag), keeps its own kernel.
template <typename T>
kernelChoiceInputs narrowedToItsWiring (kernelChoiceInputs k, spicecircuit<T>& c, bool mono)
{
    if (! mono || static_cast<circuitKind> (k.kind) != circuitKind::tubeStage || k.acOnly || k.plateLoad || k.bypassLoop
        || k.coupledLoop || k.cathodeShift || ! k.usesInA || ! k.usesOutA || k.usesOutC || k.usesOutE || k.usesDirectInA || k.usesDirectInB)
        return k;
    bool wired = false;
    for (auto& pin : c.outputs)
        wired = wired || ! pin.listeners.empty();
    if (! wired)
        return k;
    if (! k.usesInB && k.usesOutB && k.usesOutD)
    {
        if (const auto* d = pinNamed (c.outputs, "OutD"); d != nullptr && d->listeners.empty())
            k.usesOutB = k.usesOutD = false;
    }
    else if (k.usesInB && ! k.usesOutB && ! k.usesOutD && ! (k.sagCurveReady && k.saggy))
    {
        if (const auto* b = pinNamed (c.inputs, "InB"); b != nullptr && b->source == nullptr)
            k.usesInB = false;
    }
    return k;
}
} // namespace

template <typename T>
processFunction netlistProcessFunction (spicecircuit<T>& c, bool mono)
{
    const auto k = selectNetlistKernel (narrowedToItsWiring (kernelChoiceInputsOf (c), c, mono), std::is_same_v<T, double>, mono);
    return { static_cast<void*> (static_cast<kernelState<T>*> (&c)), k.function };
}

template <typename T>
juce::String spicecircuit<T>::kernelName (bool mono)
{
    return selectNetlistKernel (narrowedToItsWiring (kernelChoiceInputsOf (*this), *this, mono), std::is_same_v<T, double>, mono).name;
}

template juce::String spicecircuit<float>::kernelName (bool);
template juce::String spicecircuit<double>::kernelName (bool);
template kernelChoiceInputs kernelChoiceInputsOf<float> (spicecircuit<float>&);
template kernelChoiceInputs kernelChoiceInputsOf<double> (spicecircuit<double>&);
template processFunction netlistProcessFunction<float> (spicecircuit<float>&, bool);
template processFunction netlistProcessFunction<double> (spicecircuit<double>&, bool);
} // namespace tubeforge
