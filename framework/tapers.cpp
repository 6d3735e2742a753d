/*
 * Computes the pot curves and finds the k that a taper's name stands for, which a caller then
 * passes to the curve that the inverse flag selects.
 */
#include "framework/tapers.h"

#include <cmath>

namespace tubeforge
{
double logTaper (double k, double position) noexcept
{
    const double p = juce::jlimit (0.0, 1.0, position);
    return std::exp (2.0 * std::log (k) * (1.0 - p));
}

double inverseLogTaper (double k, double x) noexcept
{
    const double y = (std::exp (k * x) - 1.0) / (std::exp (k) - 1.0);
    // A k of 0 gives 0 / 0 here, which is NaN and reads as 0.
    if (std::isnan (y))
        return 0.0;
    return juce::jlimit (0.0, 1.0, y);
}

double taperParameterForName (const juce::String& name, bool& inverse) noexcept
{
    // The flag is set on the prefix alone, even when the suffix is unknown, so only a k above 0
    // confirms a taper.
    inverse = name.startsWith ("InvLogTaper");
    juce::String suffix;
    if (inverse)
        suffix = name.substring (11);
    else if (name.startsWith ("LogTaper"))
        suffix = name.substring (8);
    else
        return 0.0;

    struct named
    {
        const char* suffix;
        double k;
    };
    static const named table[] = { { "A", 0.10 },  { "B", 0.30 },  { "05", 0.05 }, { "10", 0.10 },
                                   { "15", 0.15 }, { "20", 0.20 }, { "25", 0.25 }, { "30", 0.30 } };
    for (auto& entry : table)
        if (suffix == entry.suffix)
            return entry.k;
    return 0.0;
}
} // namespace tubeforge
