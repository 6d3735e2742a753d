// Registration of the digital effect circuits (one file each in this folder): three register functions, each
// appending its circuits in the order of its table.

#include "circuits/effects/fx/fxentries.h"

namespace tubeforge
{
void registerModulationCircuits (circuitRegistry& registry)
{
    using namespace fx;
    for (auto* entry : { &chorusEntry, &wahEntry, &trueBypassEntry, &delayEntry, &superPanEntry })
        addCircuitRegistryEntry (registry, entry());
}

void registerAmbienceExciterCircuits (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry, fx::reverbAmbienceEntry());
    addCircuitRegistryEntry (registry, fx::exciterEntry());
}

void registerPitchShifterCircuits (circuitRegistry& registry)
{
    using namespace fx;
    for (auto* entry : { &pitchShifterEntry, &envelopeMatcherEntry, &envelopeMatcherStereoEntry, &antiAliasingEntry })
        addCircuitRegistryEntry (registry, entry());
}
} // namespace tubeforge
