#pragma once
// How a turned pot reaches the sound without a click. A turn gives its circuits new filter designs; each filter puts
// its new design into service in one of three ways, all timed here:
// - a pole cascade whose structure is unchanged (the same sections, new values) glides: every coefficient and the
//   gain step to the new values over cascadeGlideSamples samples (a fixed count, whatever the rate: the steps of a
//   glide are small enough at every rate the engine runs);
// - a pole cascade whose structure changed (sections added or taken away, where coefficients have no path to glide
//   along) crossfades from the old design's output to the new one's over cascadeCrossfadeSamples (rate) samples;
// - a digital filter (the effects' biquads) glides its coefficients over digitalGlideSamples (rate) samples.
// The choice between a cascade's glide and its crossfade is the filter's own (its install, on whether the structure
// changed); a load or a rig that is not heard puts its designs into service at once.
#include <algorithm>

namespace tubeforge::turnSmoothing
{
inline constexpr int cascadeGlideSamples = 1024;

// A rate too low for one sample still hands over on the next sample instead of never.
inline int cascadeCrossfadeSamples (double sampleRate) noexcept
{
    return std::max (1, static_cast<int> (sampleRate / 25.0));
}

inline int digitalGlideSamples (double sampleRate) noexcept
{
    return std::max (1, static_cast<int> (0.025 * sampleRate));
}
} // namespace tubeforge::turnSmoothing
