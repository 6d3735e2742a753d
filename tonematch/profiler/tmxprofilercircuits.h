#pragma once
// The amplifier profiler circuits and their registration (called from the registration of the tone-matching
// circuits, after the spectrum analyser and the parameter matrix).

#include "framework/registry.h"

namespace tubeforge
{
namespace tonematch
{
circuitRegistryEntry tmxProfilerEntry();
circuitRegistryEntry tmxMasterFilterEntry();
} // namespace tonematch

// Adds "tmx_profiler", then the master filter "tmx_profiler_v2", to the registry.
void registerTmxProfilerCircuits (circuitRegistry& registry);
} // namespace tubeforge
