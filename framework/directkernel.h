#pragma once
// A step function with its adapter taken out: {circuit, callProcessMono} becomes {circuit, the circuit's own
// processMono}, so that the loop stepping it makes one indirect call per sample instead of two (the adapter's and
// the virtual one behind it). Worked out where the module stores what the audio thread runs (under the circuit's
// install lock); it reads the circuit's virtual table only, and allocates nothing.

#include "framework/processfunction.h"

namespace tubeforge
{
// The function that runs the same kernel on the same object without the adapter, or the pair as it is (any other
// function, or a compiler that cannot name a virtual function's body).
processFunction directKernel (processFunction step) noexcept;
} // namespace tubeforge
