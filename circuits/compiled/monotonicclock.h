#pragma once
// Seconds on the monotonic clock: the deadlines of the circuit programs' processes (no allocation, no lock).

#include <time.h>

namespace tubeforge
{
inline double monotonicSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
} // namespace tubeforge
