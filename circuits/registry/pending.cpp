// Register functions of circuit files that are not built yet. Each is removed here when its file arrives.

#include "circuits/registry/registerall.h"

namespace tubeforge
{
void registerTsPedalCircuits (circuitRegistry&) {}
void registerSourcecodeCircuit (circuitRegistry&) {}
void registerToneStackCircuits (circuitRegistry&) {}
void registerPowerStageCircuits (circuitRegistry&) {}
void registerPowerSupplyCircuits (circuitRegistry&) {}
void registerGuvPedalCircuits (circuitRegistry&) {}
void registerChorusPedalCircuits (circuitRegistry&) {}
void registerWahDelayPedalCircuits (circuitRegistry&) {}
void registerDistortionPedalCircuits (circuitRegistry&) {}
void registerGatePhaseCircuits (circuitRegistry&) {}
void registerTmxCircuits (circuitRegistry&) {}
} // namespace tubeforge
