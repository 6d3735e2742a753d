#pragma once
// What the layers above reach of the amplifier profiler circuits through the circuit interface alone: the rig a
// profiler renders its module's amplifier with, and the pass-through that takes a profiler out of the sound of a
// module's copy (so that the copy is the bare amplifier).

#include "framework/circuit.h"
#include "tonematch/profiler/profileranalysis.h"

#include <functional>
#include <memory>

namespace tubeforge::tonematch
{
using profilerRigFactory = std::function<std::unique_ptr<modelledRig>()>;

// Installs factory on circuit when it is an amplifier profiler ("tmx_profiler"); false otherwise.
bool installRigFactory (II_circuit& circuit, profilerRigFactory factory);
// Lets the profiler's input pass unchanged (no measured response, no generic cabinet); false for other circuits.
// For a circuit that is not processing (a module's private copy before it renders).
bool passProfilerThrough (II_circuit& circuit);
} // namespace tubeforge::tonematch
