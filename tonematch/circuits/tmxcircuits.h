#pragma once
// The circuits of tone matching (one file each in this folder) and their registration.

#include "framework/registry.h"

namespace tubeforge
{
namespace tonematch
{
circuitRegistryEntry fftAnalyzerEntry();
circuitRegistryEntry parameterMatrixEntry();
} // namespace tonematch

// Adds the tone-matching circuits to the registry: the spectrum analyser, then the parameter matrix.
void registerTmxCircuits (circuitRegistry& registry);
} // namespace tubeforge
