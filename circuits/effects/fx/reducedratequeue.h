#pragma once
// The reduced-rate queue that brings a block-rate effect back to the full rate (a linear ramp and an 8th-order
// elliptic low-pass), its reduction factor, the output low-pass and the set-up the ambience reverb runs in.

#include "circuits/effects/fx/fxcircuit.h"
#include "framework/filterdesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace tubeforge::fx
{
// The reduced-rate queue: the input is summed over blocks of n samples; at each block end the effect produces one
// value per channel, ramped linearly from the previous block value into the queue; the full-rate step reads
// entry 0 and shifts the queue. n is at most capacity.
template <typename T>
struct reducedRateQueue
{
    static constexpr int capacity = 128;

    std::array<std::array<T, 2>, capacity> queue {};
    std::array<T, 2> previous {};
    std::array<T, 2> sums {};
    int n = 1;
    int countdown = 1;
    T scale = T (1);
    T rampStep = T (0);

    void reset (int factor) noexcept
    {
        n = std::clamp (factor, 1, capacity);
        for (auto& e : queue)
            e = { T (0), T (0) };
        previous = { T (0), T (0) };
        sums = { T (0), T (0) };
        countdown = n;
        scale = static_cast<T> (1.0 / n);
        rampStep = n > 1 ? static_cast<T> (1.0 / (n - 1)) : T (0);
    }

    // Adds one input sample; true at a block end (then countdown restarts and the block mean is in `mean`).
    bool add (int ch, T x, bool lastChannel, T& mean) noexcept
    {
        const T s = sums[(size_t) ch] + x;
        if (countdown > 1)
        {
            sums[(size_t) ch] = s;
            if (lastChannel)
                --countdown;
            return false;
        }
        mean = s * scale;
        // A non-finite input must not settle in the effect's loops: its block counts as silence.
        if (! std::isfinite (mean))
            mean = T (0);
        sums[(size_t) ch] = T (0);
        if (lastChannel)
            countdown = n;
        return true;
    }

    // Ramps a block value v of channel ch into entries 1 .. n-1 (entry 0 for n = 1).
    void push (int ch, T v) noexcept
    {
        const auto c = (size_t) ch;
        if (n < 2)
            queue[0][c] = v;
        else
        {
            const T stepValue = (v - previous[c]) * rampStep;
            T value = previous[c];
            for (int k = 1; k < n; ++k)
            {
                value = value + stepValue;
                queue[(size_t) k][c] = value;
            }
        }
        previous[c] = v;
    }

    T head (int ch) const noexcept { return queue[0][(size_t) ch]; }

    void shift (int channels) noexcept
    {
        for (int k = 0; k + 1 < n; ++k)
            for (int c = 0; c < channels; ++c)
                queue[(size_t) k][(size_t) c] = queue[(size_t) k + 1][(size_t) c];
    }

    // One full-rate mono sample: at a block end effect (mean) gives the block value; returns the head through
    // channel 0 of lowPass.
    template <typename LowPass, typename Effect>
    double stepMono (LowPass& lowPass, T x, Effect&& effect) noexcept
    {
        T mean;
        if (add (0, x, true, mean))
            push (0, effect (mean));
        const double y = lowPass.process (0, static_cast<double> (head (0)));
        shift (1);
        return y;
    }

    // The same in stereo: effect (meanLeft, meanRight) gives both block values.
    template <typename LowPass, typename Effect>
    std::array<double, 2> stepStereo (LowPass& lowPass, pinValue x, Effect&& effect) noexcept
    {
        T meanLeft, meanRight;
        add (0, static_cast<T> (x.left), false, meanLeft);
        if (add (1, static_cast<T> (x.right), true, meanRight))
        {
            const std::array<T, 2> v = effect (meanLeft, meanRight);
            push (0, v[0]);
            push (1, v[1]);
        }
        const double l = lowPass.process (0, static_cast<double> (head (0)));
        const double r = lowPass.process (1, static_cast<double> (head (1)));
        shift (2);
        return { l, r };
    }
};

// The reduction factor floor(fs / limit), at least 1 and at most the queue's capacity.
inline int reductionFactor (double fs, double limit)
{
    if (! (fs > 0.0) || ! (limit > 0.0))
        return 1;
    return std::clamp (static_cast<int> (std::floor (fs / limit)), 1, reducedRateQueue<float>::capacity);
}

// The 8th-order elliptic low-pass that brings the ramped queue output back to the full rate.
inline void designOutputLowPass (ellipticLowPassFilter& filter, double fs, double limit)
{
    if (fs > 0.0)
        designEllipticLowPass (filter, 8, fs, 0.5 * std::min (fs, limit), 1.0, -2.0);
}

// The circuit's rate as its precision holds it.
template <typename T>
double rateOf (double fs)
{
    return std::is_same_v<T, float> ? static_cast<double> (static_cast<float> (fs)) : fs;
}

// The reduced-rate frame both effects run in. Set-up: the block length for the circuit's rate and the effect's
// rate limit, the queue and both output low-passes; returns the reduced rate.
template <typename T>
double prepareReducedRate (double fs, double limit, reducedRateQueue<T>& queue, ellipticLowPassFilter& monoLowPass,
                           ellipticLowPassFilter& stereoLowPass)
{
    const int n = reductionFactor (fs, limit);
    queue.reset (n);
    designOutputLowPass (monoLowPass, fs, limit);
    designOutputLowPass (stereoLowPass, fs, limit);
    return fs > 0.0 ? rateOf<T> (fs) / n : 0.0;
}
} // namespace tubeforge::fx
