#pragma once
// The levels the engine's signals keep to (a unit is 0 dBFS, a volt at a module's input). No setting takes a signal
// beyond the absurd level, +60 dBFS; a sample beyond it can only come from outside (the host, a hosted plug-in, a
// circuit program) or from a fault, and it is held at the ceiling, +24 dBFS, the most that ever reaches the host.
// Left as it is, such a sample would sink the states of the circuits after it so deep that they stay silent for
// seconds or for good.

#include <cmath>

namespace tubeforge
{
// +24 dBFS.
constexpr float signalCeiling = 15.848932f;
// +60 dBFS.
constexpr float absurdSignal = 1000.0f;

// A sample from outside as the next circuit may take it: beyond the absurd level, the ceiling on its side (one that
// is not a number passes as it is: the module clears the states it reaches).
inline float boundedSignal (float v) noexcept
{
    return std::abs (v) > absurdSignal ? std::copysign (signalCeiling, v) : v;
}
} // namespace tubeforge
