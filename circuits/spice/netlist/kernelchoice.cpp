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
    k.bypassLoop = c.modelA.loopGain > T (0);
    k.plateLoad = c.modelA.plateLoad.count > 0;
    // The speaker-filter placements are 0 to 3; another value is taken as the nearest placement (a missing or
    // non-finite one as 0), never as a stage that passes its input through.
    if (d.isKind (circuitKind::powerStage))
        k.impedanceAlgorithm = juce::jlimit (0, 3, integerParameter (c, "iImpedanceAlgorithm"));
    if (d.isKind (circuitKind::allPassSweep))
        k.oscillatorType = integerParameter (c, "iOscillatorType");
    return k;
}

template <typename T>
processFunction netlistProcessFunction (spicecircuit<T>& c, bool mono)
{
    const auto k = selectNetlistKernel (kernelChoiceInputsOf (c), std::is_same_v<T, double>, mono);
    return { static_cast<void*> (static_cast<kernelState<T>*> (&c)), k.function };
}

template <typename T>
juce::String spicecircuit<T>::kernelName (bool mono)
{
    return selectNetlistKernel (kernelChoiceInputsOf (*this), std::is_same_v<T, double>, mono).name;
}

template juce::String spicecircuit<float>::kernelName (bool);
template juce::String spicecircuit<double>::kernelName (bool);
template kernelChoiceInputs kernelChoiceInputsOf<float> (spicecircuit<float>&);
template kernelChoiceInputs kernelChoiceInputsOf<double> (spicecircuit<double>&);
template processFunction netlistProcessFunction<float> (spicecircuit<float>&, bool);
template processFunction netlistProcessFunction<double> (spicecircuit<double>&, bool);
} // namespace tubeforge
