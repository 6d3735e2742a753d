#pragma once
// Kernels that run a stretch of sub-samples at once: the variant of a per-sample kernel that an oversampled group
// ordered in runs calls for a member's whole run, so that the run's independent steps (its curve look-ups) wait on
// each other no more than the steps that carry state from one sub-sample to the next. A run kernel reads the value
// its per-sample kernel reads from input pin 0 from in[k] and writes what that kernel writes to output pin 0 into
// out[k], k from 0 to count - 1, every other pin as the per-sample kernel reads them, and leaves
// output pin 0 holding out[count - 1]; its numbers equal the per-sample kernel's run count times, to the bit. Only
// kernels that read no input of the group but pin 0 and write no output but pin 0, in mono, have one.
// The kernel files register their run kernels as their tables are built; a look-up never allocates nor locks.

#include "framework/processfunction.h"

namespace tubeforge
{
struct pinValue;

using runKernel = void (*) (void* object, const pinValue* in, pinValue* out, int count);

// Registers the run kernel of a per-sample kernel (before any group forms; a full table takes no more); onlyPinZero:
// the kernel reads no input pin but pin 0 (a stage without sag), so the values on its other pins never matter.
void registerRunKernel (processFunction::function_type kernel, runKernel run, bool onlyPinZero) noexcept;

// Whether the per-sample kernel is known to read no input pin but pin 0.
bool readsOnlyPinZero (processFunction::function_type kernel) noexcept;

// The run kernel of a per-sample kernel; null when it has none.
runKernel findRunKernel (processFunction::function_type kernel) noexcept;

// Whether groups ordered in runs call the members' run kernels (process-wide; true unless a test turns it off).
void setRunKernelsUsed (bool used) noexcept;
bool runKernelsUsed() noexcept;
} // namespace tubeforge
