#pragma once
// The peak of a signal between its samples: a tone's true peak is the same every cycle, while the peaks of its samples
// vary with where the samples fall on it, so a gain that follows sampled peaks beats with the sample rate.

namespace tubeforge::truePeak
{
// Samples of delay before a peak can be measured (half the interpolation's length), and the history ring a channel
// keeps for it (a power of two).
constexpr int lookBehind = 16;
constexpr int ringSize = 64;

// Builds the interpolation table (once; call before the audio thread needs it).
void prepare() noexcept;

// The true peak of a channel around its sample `centre` places back from `newest` in a ring of ringSize samples:
// the band-limited (windowed-sinc) signal's largest magnitude within five eighths of a sample of it, refined by a
// parabola through the loudest eighth and its neighbours, and at least the sample's own magnitude.
float around (const float* ring, int newest, int centre) noexcept;

// True when the sample lookBehind back is a local maximum of the magnitude at or above `level`: a peak to measure.
bool isPeakAt (const float* ring, int newest, float level) noexcept;
} // namespace tubeforge::truePeak
