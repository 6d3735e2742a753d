#pragma once
// The fill of the process-wide circuit registry and the register function of every circuit family, in the order the
// fill calls them. The families are defined in their own layers (framework, digital, effects, models); only this
// layer knows them all.

#include "framework/registry.h"

namespace tubeforge
{
// Fills the process-wide registry once per process; safe to call from several threads at once.
void registerAllCircuits();
// True once registerAllCircuits has completed.
bool circuitRegistryFilled();

// One register function per circuit source file, called by registerAllCircuits in this order.
void registerIoCircuits (circuitRegistry& registry);
void registerStandardCircuits (circuitRegistry& registry);
void registerFilterCircuits (circuitRegistry& registry);
void registerTsPedalCircuits (circuitRegistry& registry);
void registerConvolutionCircuits (circuitRegistry& registry);
void registerSummationCircuits (circuitRegistry& registry);
void registerSourcecodeCircuit (circuitRegistry& registry);
void registerToneStackCircuits (circuitRegistry& registry);
void registerTubeStageCircuits (circuitRegistry& registry);
void registerPowerStageCircuits (circuitRegistry& registry);
void registerPowerSupplyCircuits (circuitRegistry& registry);
void registerGuvPedalCircuits (circuitRegistry& registry);
void registerPitchShifterCircuits (circuitRegistry& registry);
void registerAmbienceExciterCircuits (circuitRegistry& registry);
void registerChorusPedalCircuits (circuitRegistry& registry);
void registerModulationCircuits (circuitRegistry& registry);
void registerDynamicsCircuits (circuitRegistry& registry);
// The dynamics circuits with the netlist circuits of that file ("kyrd2_driver") at their place.
void registerDynamicsCircuits (circuitRegistry& registry, void (*registerNetlistCircuits) (circuitRegistry&));
void registerDynamicsNetlistCircuits (circuitRegistry& registry);
void registerWahDelayPedalCircuits (circuitRegistry& registry);
void registerDistortionPedalCircuits (circuitRegistry& registry);
void registerGatePhaseCircuits (circuitRegistry& registry);
void registerTmxCircuits (circuitRegistry& registry);
} // namespace tubeforge
