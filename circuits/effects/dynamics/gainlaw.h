#pragma once
// The gain law of the compander and the limiter: above the threshold, G = (1/ratio - 1) (L - T) dB.

#include "circuits/effects/dynamics/kernels.h"

#include <cfloat>
#include <cmath>

namespace tubeforge::dynamics
{
// The largest gain the gain law gives (+128 dB): an expanding ratio against a loud level stays finite.
constexpr double maxLawGainDb = 128.0;

// Above the threshold: G = (1/ratio - 1) (L - T) dB with L the level of x; returns the linear gain and G.
template <typename T>
T lawGain (T x, T thresholdDb, T inverseRatio, T& gainDb) noexcept
{
    const T factor = (T) dbFactor;
    const T excess = factor * std::log (x) - thresholdDb;
    T g = inverseRatio * excess - excess;
    if (g != g) // an infinite level: inf - inf
    {
        g = (inverseRatio - T (1)) * excess;
        if (g != g)
            g = T (0);
    }
    if (g > (T) maxLawGainDb)
        g = (T) maxLawGainDb;
    gainDb = g;
    return g == (T) -FLT_MAX ? T (0) : std::exp (g / factor);
}

// Threshold from dB limited to -128..128.
template <typename T>
void readThreshold (double db, T& thresholdDb, T& thresholdLinear)
{
    thresholdDb = (T) clampValue (db, -128.0, 128.0);
    thresholdLinear = std::exp (thresholdDb / (T) dbFactor);
}
} // namespace tubeforge::dynamics
