#pragma once
// The system's decibel conversion: linear = exp(dB / 8.656). The lowest float stands for minus infinity.

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
constexpr double decibelDivisor = 8.656;
// -3.4028234663852886e38, the system's minus infinity in decibels.
constexpr double minusInfinityDb = -static_cast<double> (std::numeric_limits<float>::max());

// Linear gain of a decibel value; minusInfinityDb (or anything at or below it) gives 0.
inline double decibelsToGain (double dB) noexcept
{
    return dB <= minusInfinityDb ? 0.0 : std::exp (dB / decibelDivisor);
}

// A gain in decibels as a stored setting may give it, made safe where it is read: not a number counts as 0 dB,
// anything above maxDb as maxDb (minus infinity stays).
inline double limitGainDb (double dB, double maxDb) noexcept
{
    return std::isnan (dB) ? 0.0 : std::min (dB, maxDb);
}

// Decibels of a linear gain; 0 (or less) gives minusInfinityDb.
inline double gainToDecibels (double gain) noexcept
{
    return gain > 0.0 ? decibelDivisor * std::log (gain) : minusInfinityDb;
}
} // namespace tubeforge
