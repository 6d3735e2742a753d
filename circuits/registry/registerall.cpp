// The one-time fill of the process-wide circuit registry: every circuit file's register function, in order.

#include "circuits/registry/registerall.h"

#include "circuits/digital/pathaligner.h"
#include "circuits/irloader/standardimpulseloader.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "framework/registry.h"

#include <atomic>
#include <mutex>

namespace tubeforge
{
namespace
{
std::once_flag registryOnce;
std::atomic<bool> registryFilled { false };

void fillRegistry()
{
    // The convolution circuits load their impulse responses through the program's loader.
    installStandardImpulseLoader();
    auto& registry = getCircuitRegistry();
    registerIoCircuits (registry);
    registerStandardCircuits (registry);
    registerFilterCircuits (registry);
    registerTsPedalCircuits (registry);
    registerConvolutionCircuits (registry);
    registerSummationCircuits (registry);
    registerPathAligner (registry);
    registerSourcecodeCircuit (registry);
    registerToneStackCircuits (registry);
    registerTubeStageCircuits (registry);
    registerPowerStageCircuits (registry);
    registerPowerSupplyCircuits (registry);
    registerGuvPedalCircuits (registry);
    registerPitchShifterCircuits (registry);
    registerAmbienceExciterCircuits (registry);
    registerChorusPedalCircuits (registry);
    registerModulationCircuits (registry);
    registerDynamicsCircuits (registry, &registerDynamicsNetlistCircuits);
    registerWahDelayPedalCircuits (registry);
    registerDistortionPedalCircuits (registry);
    registerGatePhaseCircuits (registry);
    registerTmxCircuits (registry);
    prepareNetlistKernels();
    registryFilled.store (true, std::memory_order_release);
}
} // namespace

// Two processors may construct their engines at the same moment: the fill runs once, and every caller returns
// only after it has completed.
void registerAllCircuits()
{
    std::call_once (registryOnce, fillRegistry);
}

bool circuitRegistryFilled()
{
    return registryFilled.load (std::memory_order_acquire);
}
} // namespace tubeforge
