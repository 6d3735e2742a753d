#pragma once
// The circuit types of the digital library as one registry (tests, benchmarks and tools that need no other family).

#include "framework/registry.h"

namespace tubeforge
{
// Fills registry with this library's circuit types (standard, filter and mixer families), in registry order.
void registerDigitalCircuits (circuitRegistry& registry);
} // namespace tubeforge
