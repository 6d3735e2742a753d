#pragma once
// s_filter_2nd<T,N>: a chain of N second-order IIR sections (N = 1, 2, 4, 6, 8) as a circuit.
#include "circuits/digital/filterchain.h"

namespace tubeforge
{
// Registers the IIR filter and crossover circuit types.
void registerFilterCircuits (circuitRegistry& registry);
} // namespace tubeforge
