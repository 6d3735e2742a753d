#pragma once
// The kernel table of one precision as the kernel files fill it (internal to the kernels folder).

#include "framework/processfunction.h"

#include <string>
#include <vector>

namespace tubeforge::kerneltable
{
struct entry
{
    std::string name;
    processFunction::function_type function;
};

using list = std::vector<entry>;

// Bypass, linear and tube-stage kernels (kinds 1, 2, 4, 7, 12).
template <typename T>
void appendStageKernels (list& table);
// Soft clip, op-amp, diode switch, all-pass sweep and power-stage kernels (kinds 3, 5, 8, 10, 11).
template <typename T>
void appendOtherKernels (list& table);
} // namespace tubeforge::kerneltable
