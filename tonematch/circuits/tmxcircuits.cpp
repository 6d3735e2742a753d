// Registration of the tone-matching circuits, in the order of their table.

#include "tonematch/circuits/tmxcircuits.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

namespace tubeforge
{
void registerTmxCircuits (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry, tonematch::tmxProfilerEntry());
    addCircuitRegistryEntry (registry, tonematch::fftAnalyzerEntry());
    addCircuitRegistryEntry (registry, tonematch::parameterMatrixEntry());
    addCircuitRegistryEntry (registry, tonematch::tmxMasterFilterEntry());
}
} // namespace tubeforge
