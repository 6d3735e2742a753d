// Registration of the dynamics circuits (one file each in this folder), in the order of their table.

#include "circuits/effects/dynamics/dynamicscircuit.h"

namespace tubeforge
{
void registerDynamicsCircuits (circuitRegistry& registry, void (*registerNetlistCircuits) (circuitRegistry&))
{
    using namespace dynamics;
    addCircuitRegistryEntry (registry, optoCellEntry());
    // Second place: "kyrd2_driver", the EL84 driver stage, a netlist circuit that the registry fill passes in.
    if (registerNetlistCircuits != nullptr)
        registerNetlistCircuits (registry);
    addCircuitRegistryEntry (registry, simplifiedOptoEntry());
    addCircuitRegistryEntry (registry, simplifiedOpto2Entry());
    addCircuitRegistryEntry (registry, simplifiedOpto3Entry());
    addCircuitRegistryEntry (registry, simplifiedOpto4Entry());
    addCircuitRegistryEntry (registry, envelopeFollowerEntry());
    addCircuitRegistryEntry (registry, envelopeFollower2Entry());
    addCircuitRegistryEntry (registry, envelopeFollower3Entry());
    addCircuitRegistryEntry (registry, envelopeFollower4Entry());
    addCircuitRegistryEntry (registry, noiseGateEntry());
    addCircuitRegistryEntry (registry, noiseGateLowPassEntry());
    addCircuitRegistryEntry (registry, frequencyModulatorEntry());
    addCircuitRegistryEntry (registry, noiseGateNineEntry());
    addCircuitRegistryEntry (registry, companderEntry());
    addCircuitRegistryEntry (registry, limiterEntry());
}

void registerDynamicsCircuits (circuitRegistry& registry) { registerDynamicsCircuits (registry, nullptr); }
} // namespace tubeforge
