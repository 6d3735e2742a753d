#pragma once
// The block-rate path run at the full rate: what the reduced-rate queue computes for a tone in the band, without the
// images and folds its rate reduction makes.

#include "circuits/effects/fx/fxcircuit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tubeforge::fx
{
// The queue sums its input over blocks of n samples, runs the effect once a block and ramps the block values back to
// the full rate (each block value, from the block's end, weighs in at 1/(n-1), 2/(n-1), ... 1, 1, ... 1/(n-1)):
// a tone's harmonics and images fold wherever the reduced rate lands them. This path runs the same at every sample:
// the mean of the last n samples, the effect on n interleaved lanes (lane t mod n holds what the queue's effect would
// hold had its blocks ended at t), and the ramp's weights over the lanes' outputs, divided by n. For a tone it answers
// exactly as the queue's component at the tone does, and it makes no other component. The effect takes a lane from
// 0 to n - 1 (with the channel: 2 lane + channel) and runs n times as often as in the queue.
template <typename T>
struct interleavedBlockPath
{
    static constexpr int capacity = 128;

    std::array<std::array<T, capacity>, 2> inputs {};       // the last n inputs of each channel
    std::array<std::array<T, 2 * capacity>, 2> outputs {};  // the effect's last 2n outputs of each channel
    std::array<T, 2 * capacity> weights {};                 // the ramp's weight k samples after a block's end, over n
    std::array<T, 2> heads {};
    int n = 1;
    int position = 0;  // the current sample modulo 2n

    void reset (int factor) noexcept
    {
        n = std::clamp (factor, 1, capacity);
        inputs = {};
        outputs = {};
        heads = {};
        position = 0;
        weights = {};
        if (n == 1)
            weights[0] = T (1);
        else
            for (int k = 1; k < 2 * n; ++k)
            {
                const double ramp = k <= n ? std::min (1.0, (double) k / (n - 1)) : (double) (2 * n - 1 - k) / (n - 1);
                weights[(size_t) k] = static_cast<T> (ramp / n);
            }
    }

    // What the next step hands on (0 after a reset).
    T head (int ch) const noexcept { return heads[(size_t) ch]; }

    // One full-rate sample of channel ch: the value that was due, then the next one from the effect's output now.
    template <typename Effect>
    T step (int ch, T x, Effect&& effect) noexcept
    {
        const auto c = (size_t) ch;
        const int lane = position % n;
        // A sample that is not a number counts as silence: it must not settle in the effect's loops.
        inputs[c][(size_t) lane] = std::isfinite (x) ? x : T (0);
        T sum = T (0);
        for (int k = 0; k < n; ++k)
            sum += inputs[c][(size_t) k];
        outputs[c][(size_t) position] = effect (sum / static_cast<T> (n), lane);
        if (n == 1)
            return heads[c] = outputs[c][(size_t) position];
        const T due = heads[c];
        // The next sample's value: the outputs of the last 2n - 1 samples, each at its ramp weight.
        T next = T (0);
        for (int k = 1; k < 2 * n; ++k)
            next += weights[(size_t) k] * outputs[c][(size_t) ((position + 1 - k + 2 * n) % (2 * n))];
        heads[c] = next;
        return due;
    }

    // Advances to the next sample, after every channel's step.
    void advance() noexcept { position = (position + 1) % (2 * n); }
};
} // namespace tubeforge::fx
