// The register functions of the netlist circuit files, each registering its family folder's classes in the order
// of the folder's list (circuits/models/<family>/order). A new class of a family is a data file and one line there.

#include "circuits/models/netlistclasses.h"

namespace tubeforge
{
void registerTsPedalCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "tspedal"); }
void registerToneStackCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "tonestack"); }
void registerTubeStageCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "tubestage"); }
void registerPowerStageCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "powerstage"); }
void registerPowerSupplyCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "powersupply"); }
void registerGuvPedalCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "guvpedal"); }
void registerChorusPedalCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "choruspedal"); }
void registerWahDelayPedalCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "wahdelaypedal"); }
void registerDistortionPedalCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "distortionpedal"); }
void registerGatePhaseCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "gatephase"); }
void registerDynamicsNetlistCircuits (circuitRegistry& registry) { registerNetlistFamily (registry, "dynamicsdriver"); }
} // namespace tubeforge
