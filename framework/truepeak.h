#pragma once
// The peak of a signal between its samples: a tone's true peak is the same every cycle, while the peaks of its samples
// vary with where the samples fall on it, so a gain that follows sampled peaks beats with the sample rate.

namespace tubeforge::truePeak
{
// Samples of delay before a peak can be measured (half the interpolation's length), and the history ring a channel
// keeps for it (a power of two).
constexpr int lookBehind = 16;
constexpr int ringSize = 64;

// The same for the peak of the lower band (a longer interpolation, for its steeper edge).
constexpr int bandLookBehind = 32;
constexpr int bandRingSize = 128;

// The band bandAround measures: this share of half the rate (14.4 kHz of a 48 kHz rate; flat to 12 kHz).
constexpr double bandShare = 0.6;

// Builds the interpolation tables (once; call before the audio thread needs them).
void prepare() noexcept;

// The true peak of a channel around its sample `centre` places back from `newest` in a ring of ringSize samples:
// the band-limited (windowed-sinc) signal's largest magnitude within five eighths of a sample of it, refined by a
// parabola through the loudest eighth and its neighbours, and at least the sample's own magnitude.
float around (const float* ring, int newest, int centre) noexcept;

// The same peak of the signal's band up to bandShare of half the rate alone, around the middle one of the
// 2 * bandLookBehind + 1 samples from `window` on (oldest first): what lies above that band (a pick's edge, string
// noise) left out, so it may lie below the sample's own magnitude.
float bandAround (const float* window) noexcept;

// True when the sample `back` places behind `newest` in a ring of `size` samples (a power of two) is a local maximum
// of the magnitude at or above `level`: a peak to measure.
bool isPeakAt (const float* ring, int newest, float level, int back = lookBehind, int size = ringSize) noexcept;
} // namespace tubeforge::truePeak
