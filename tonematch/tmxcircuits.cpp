// Registration of the tone-matching circuits, in the order of their table.

#include "tonematch/tmxcircuits.h"

namespace tubeforge
{
void registerTmxCircuits (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry, tonematch::fftAnalyzerEntry());
    addCircuitRegistryEntry (registry, tonematch::parameterMatrixEntry());
}
} // namespace tubeforge
