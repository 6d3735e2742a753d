#include "framework/directkernel.h"

#include "framework/circuit.h"

namespace tubeforge
{
processFunction directKernel (processFunction step) noexcept
{
#if defined(__GNUC__) && ! defined(__clang__)
    const bool mono = step.function == &callProcessMono;
    if ((mono || step.function == &callProcessStereo) && step.object != nullptr)
    {
        // GCC names the body a virtual call through a pointer to member reaches, taking the object as the class of
        // that pointer takes it (its own adjustment included): here the II_circuit the adapter is handed.
        auto* circuit = static_cast<II_circuit*> (step.object);
        void (II_circuit::*member)() = mono ? &II_circuit::processMono : &II_circuit::processStereo;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
        const auto body = reinterpret_cast<void (*) (II_circuit*)> (circuit->*member);
#pragma GCC diagnostic pop
        return { step.object, reinterpret_cast<processFunction::function_type> (body) };
    }
#endif
    return step;
}
} // namespace tubeforge
