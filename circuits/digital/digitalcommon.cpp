#include "circuits/digital/digitalcommon.h"

namespace tubeforge
{
void requestStepFunctionRefresh (jcCircuitCommon& circuit)
{
    const optionalScopedLock guard (circuit.circuitLock);
    if (circuit.module != nullptr)
        circuit.module->refreshCircuitStepFunctions (&circuit);
}

void callProcessBypass (void* circuit)
{
    processBypass (*static_cast<jcCircuitCommon*> (circuit));
}

void doNothingStep (void*) {}
} // namespace tubeforge
