// Registration of the amplifier profiler circuits.

#include "tonematch/profiler/tmxprofilercircuits.h"

namespace tubeforge
{
void registerTmxProfilerCircuits (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry, tonematch::tmxProfilerEntry());
    addCircuitRegistryEntry (registry, tonematch::tmxMasterFilterEntry());
}
} // namespace tubeforge
