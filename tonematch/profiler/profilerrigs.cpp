// The profiler circuits' hooks for the layers above.

#include "tonematch/profiler/profilerrigs.h"

#include "tonematch/profiler/tmx_profiler.h"

namespace tubeforge::tonematch
{
namespace
{
template <typename Action>
bool onProfiler (II_circuit& circuit, Action&& action)
{
    if (auto* p = dynamic_cast<tmx_profiler<float>*> (&circuit))
        return action (*p), true;
    if (auto* p = dynamic_cast<tmx_profiler<double>*> (&circuit))
        return action (*p), true;
    return false;
}
} // namespace

bool installRigFactory (II_circuit& circuit, profilerRigFactory factory)
{
    return onProfiler (circuit, [&] (auto& profiler) { profiler.setRigFactory (std::move (factory)); });
}

bool passProfilerThrough (II_circuit& circuit)
{
    // Any mode but normal operation passes the input through (the wizard's own modes are not in use in a copy).
    return onProfiler (circuit, [] (auto& profiler) { profiler.mode = 0; });
}
} // namespace tubeforge::tonematch
