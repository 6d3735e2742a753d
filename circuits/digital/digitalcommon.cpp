/*
 * Requests a step-function refresh under the circuit lock, and wraps the inline pin copy as a
 * function taking void*.
 */
#include "circuits/digital/digitalcommon.h"

namespace tubeforge
{
void refreshStepFunctions (jcCircuitCommon& circuit)
{
    const optionalScopedLock guard (circuit.circuitLock);
    if (circuit.module != nullptr)
        circuit.module->refreshCircuitStepFunctions (&circuit);
}

void passThroughStep (void* circuit)
{
    copyInputToOutput (*static_cast<jcCircuitCommon*> (circuit));
}
} // namespace tubeforge
