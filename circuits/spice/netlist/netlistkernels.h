#pragma once
// The per-sample kernels of netlist circuits and their choice by kind, pin layout, supply coupling, slew limiting
// and request. Each kernel is a free function of the circuit (the object of its processFunction is the
// spicecircuit<T>); it reads the input pins, runs modelA (and modelB for the diode switch) for one sample and
// writes the output pins. No kernel locks, allocates or tests a setting.

#include "framework/processfunction.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
template <typename T>
class spicecircuit;

// The kernel for the circuit's present configuration.
template <typename T>
processFunction::function_type chooseNetlistKernel (spicecircuit<T>& circuit, bool mono);

// The name of the kernel chooseNetlistKernel picks ("processTubeStageSingleNominalMono", "processBypass", ...).
template <typename T>
juce::String netlistKernelName (spicecircuit<T>& circuit, bool mono);

// Kernels that belong to later circuit families register here under their names; a registered kernel wins over
// the built-in one of the same name. Not thread-safe: register at start-up.
void registerNetlistKernel (const juce::String& name, bool doublePrecision, processFunction::function_type kernel);
} // namespace tubeforge
