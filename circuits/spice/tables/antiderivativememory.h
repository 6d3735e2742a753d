#pragma once
// antiderivativeMemory: what a transfer-table look-up through the table's antiderivative keeps of one channel
// between samples: the previous input and the antiderivative there of the nominal and of the sagged curve, with the
// fit they were taken from. A look-up with no usable memory (at the start, after an input that is not finite, after
// a new fit of the table) reads the curve plainly.

#include <cstdint>
#include <limits>

namespace tubeforge
{
struct antiderivativeMemory
{
    double x = std::numeric_limits<double>::quiet_NaN();
    double nominal = 0.0;
    double sagged = 0.0;
    std::uint32_t generation = 0;

    void reset() noexcept { x = std::numeric_limits<double>::quiet_NaN(); }
};
} // namespace tubeforge
