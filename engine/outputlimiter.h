#pragma once
// The engine's output limiter and ceiling: no sample leaves above 0.75 (about -2.5 dBFS), and a steady loud tone
// leaves with a steady gain, so the limiter adds nothing that is not a harmonic of what it is given.
//
// The gain follows an envelope of two parts. The first takes every sample at once (so none leaves above the
// ceiling) and falls back by 0.99 squared every 64 samples. The second holds, for a few milliseconds, the peaks of
// the signal between its samples (each peak of a channel found by band-limited interpolation around its loudest
// sample, a few samples after it passed): a tone's true peak is the same every cycle, while the peaks of its
// samples vary with where the samples fall on it. Without the second part the gain would follow those sampled
// peaks and beat with the sample rate: a 2311 Hz tone 12 dB over the ceiling left lines at 1780 and 2841 Hz.
// After an isolated peak the hold ends and the gain comes back as the first part falls.

#include "framework/truepeak.h"

#include <array>
#include <cstdint>

namespace tubeforge
{
class outputLimiter
{
public:
    static constexpr float ceiling = 0.75f;

    // The hold's length for a rate (state cleared).
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Limits n samples of L (and R when not null) in place. No allocation, no lock.
    void process (float* L, float* R, int n) noexcept;

    float getGain() const noexcept { return gain; }
    // The larger of the two envelopes after the last sample.
    float getEnvelope() const noexcept { return envelope; }

    // The true peak of a channel around its sample `centre` places back, the loudest of the history ring: the
    // interpolated signal's largest magnitude within five eighths of a sample of it (at least the sample's).
    // Exposed for the tests of its accuracy.
    static float peakAround (const float* ring, int newest, int centre) noexcept;

    // Samples of delay before a peak enters the hold (half the interpolation's length).
    static constexpr int lookBehind = truePeak::lookBehind;
    static constexpr int ringSize = truePeak::ringSize;

private:
    struct heldPeak
    {
        float value;
        std::int64_t time;
    };
    void hold (float value, std::int64_t time) noexcept;
    void detect (int channel) noexcept;

    static constexpr int holdCapacity = 2048;
    std::array<std::array<float, ringSize>, 2> rings {};
    int newest = 0;  // the ring's position of the last sample written
    std::int64_t now = 0;
    int holdSamples = 120;
    // The held peaks in a monotone queue: values falling, times rising.
    std::array<heldPeak, holdCapacity> held {};
    int first = 0, count = 0;
    float fast = 0.0f, envelope = 0.0f, gain = 1.0f;
    float release = 1.0f;
};
} // namespace tubeforge
