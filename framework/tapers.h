#pragma once
// The pot taper curves that transformation expressions call by name.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Log taper: with p clamped to [0, 1], k^(2 (1 - p)): k squared at 0, k at mid rotation, 1 at full rotation.
double logTaper (double k, double position) noexcept;
// Inverse log taper: (exp(k x) - 1) / (exp(k) - 1), clamped to [0, 1] (x itself is not clamped).
double inverseLogTaper (double k, double x) noexcept;

// The k of a taper function name ("LogTaperA", "LogTaper05" ... "LogTaper30", "InvLogTaperB" ...): 0 when the
// name is none; inverse is set for the "InvLogTaper" names.
double taperParameterForName (const juce::String& name, bool& inverse) noexcept;
} // namespace tubeforge
