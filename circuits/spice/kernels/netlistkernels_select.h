#pragma once
// The per-sample kernels of netlist circuits and the table that picks one for a circuit. A kernel is a plain
// function of the circuit's kernel state (the object half of its processFunction); it reads the input pins, runs
// model A's path filters, slew chains and transfer tables (and model B's paths for the diode switch) and writes the
// output pins.
// Every combination of kind, topology, form and option is its own function: nothing is tested per sample, nothing
// is allocated and no lock is taken.
//
// Names follow <family>Kernel_<topology>_<form>_<option> ("tubeKernel_a2a_Mono_SagSlew", "linearKernel_ab2a_Stereo",
// "powerKernel_alg2_Filters4_Sag", "allpassKernel_Triangle_Stereo", "diodeSwitchKernel", "bypassMono"); a tube-stage
// kernel that reads its tables through their antiderivatives adds "_Adaa" ("tubeKernel_ab2a_Sag_Adaa").
//
// A kernel's object is the circuit's kernelState<T>; the kernels know nothing else of the circuit. What the netlist
// engine calls: selectNetlistKernel with the choice inputs it reads from its circuit (the netlist side's
// netlistProcessFunction), and netlistResetFunction for the hook it hands out with the kernel, which the module
// calls when its block output is not finite.

#include "circuits/spice/kernels/kernelstate.h"
#include "framework/processfunction.h"

namespace tubeforge
{
// Everything the selection looks at, taken from the circuit when the module asks.
struct kernelChoiceInputs
{
    int kind = 0;
    bool usesInA = false, usesInB = false, usesOutA = false, usesOutB = false, usesOutC = false, usesOutD = false,
         usesOutE = false;
    bool usesDirectInA = false, usesDirectInB = false;
    bool acOnly = false;         // bAConly
    bool saggy = true;           // bIsSaggy
    bool simplified = false;     // bSimplified (never changes the choice)
    bool sagCurveReady = false;  // the sagged coefficient sets are built
    bool slewA = false, slewB = false;  // slew limiter A / B enabled
    bool antiderivative = false; // bAntiderivative: the tube-stage tables and the op-amps' limits read through their antiderivatives
    int impedanceAlgorithm = 0;  // "iImpedanceAlgorithm" (power stages)
    bool speakerFiltersExtended = false;
    int oscillatorType = 0;      // "iOscillatorType" (all-pass sweeps)
    bool hasAllPassSweep = true; // a kind-11 circuit owns its sweep record
    bool feedbackClip = false;   // a soft-clip stage clipping across its feedback capacitor (its pole found)
    bool bypassLoop = false;     // a stage clipping inside the loop its bypassed source closes (its loop found)
    bool coupledLoop = false;    // a stage clipping inside the loop a coupling capacitor closes from its plate to its grid
    bool cathodeShift = false;   // a stage whose bypassed cathode shifts its bias as it clips (its loop found)
    bool plateLoad = false;      // a stage whose plate drives the network its class carries (the network built)
    bool pairCathode = false;    // a push-pull pair whose shared cathode climbs with its current (its curves built)
};

struct netlistKernel
{
    const char* name = nullptr;
    processFunction::function_type function = nullptr;
};

// The kernel for these inputs in a float (doublePrecision false) or double circuit; never fails (the bypass kernels
// cover every combination no family takes).
netlistKernel selectNetlistKernel (const kernelChoiceInputs& inputs, bool doublePrecision, bool mono);

// The kernel of that name in a float or double circuit; a null function when there is none.
netlistKernel findNetlistKernel (const char* name, bool doublePrecision);

// Builds the kernel tables of both precisions now. The registry fill calls it, so that the first lookup (made when a
// module orders its network, on the audio thread) finds them ready and allocates nothing.
void prepareNetlistKernels();

// Every kernel of one precision, in table order (tests and benchmarks).
int netlistKernelCount (bool doublePrecision);
netlistKernel netlistKernelAt (int index, bool doublePrecision);

// Clears every history and state of a kernel state that holds a value that is not finite (path filters of both
// models, slew chains, speaker, post and switch filters, transformer, all-pass stages and feedback, output pins).
// The module calls it when a block's output is not finite, so that one bad input does not silence the module
// until its next prepare. Returns whether anything was cleared. Call under the circuit lock.
template <typename T>
bool resetNonFiniteState (kernelState<T>& state);

// {state, resetNonFiniteState}: the hook a netlist circuit hands out with its kernel.
template <typename T>
resetFunction netlistResetFunction (kernelState<T>& state);
} // namespace tubeforge
