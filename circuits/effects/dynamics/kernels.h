#pragma once
// Small helpers shared by the optical compressor cores and the dynamics circuits: clamps that treat NaN as the lower
// bound, the cut-off guard below Nyquist, the history fill of a genfilter and the linear ramp of gliding settings.
// The filter steps below run on a genfilter's coefficients and history in the order the dynamics models are built
// on: the first-order step forms g x + z x1 first, which is exactly 0 for a high-pass fed a constant, so a float
// high-pass decays to 0 instead of sticking in the rounding of z x1 + p y1 + g x.

#include "circuits/digital/genfilter.h"

#include <algorithm>
#include <cmath>


namespace tubeforge::dynamics
{
// The system's decibel divisor: linear = exp(dB / 8.656).
constexpr double dbFactor = 8.656;

// v limited to lo..hi; NaN gives lo.
template <typename T>
inline T clampValue (T v, T lo, T hi) noexcept
{
    if (! (v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// A cut-off kept strictly below half the sample rate (and at least 0.1 Hz), so that no design folds over Nyquist.
inline double cutoffBelowNyquist (double hz, double sampleRate) noexcept
{
    const double top = sampleRate > 0.0 ? 0.49 * sampleRate : 1.0e6;
    return clampValue (hz, 0.1, top);
}

// First-order step on the companion (pole p, gain g, zero z): y = (g x + z x1) + p y1 on channel ch, flushed.
template <typename T>
inline T firstOrderStep (genfilter<T>& f, T x, int ch) noexcept
{
    const T* c = f.coefficients;
    const T y = flushResult (T (T (c[1] * x + c[2] * f.inputHistory[1][ch]) + c[0] * f.outputHistory[1][ch]));
    f.inputHistory[1][ch] = x;
    f.outputHistory[1][ch] = y;
    return y;
}

// Biquad step: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 on channel ch, flushed.
template <typename T>
inline T biquadStep (genfilter<T>& f, T x, int ch) noexcept
{
    const T* c = f.coefficients;
    const T y = flushResult (T (c[3] * x + c[4] * f.inputHistory[1][ch] + c[5] * f.inputHistory[0][ch]
                                - c[6] * f.outputHistory[1][ch] - c[7] * f.outputHistory[0][ch]));
    f.inputHistory[0][ch] = f.inputHistory[1][ch];
    f.inputHistory[1][ch] = x;
    f.outputHistory[0][ch] = f.outputHistory[1][ch];
    f.outputHistory[1][ch] = y;
    return y;
}

// Sets every history value of both channels.
template <typename T>
inline void fillHistory (genfilter<T>& f, T value) noexcept
{
    for (int i = 0; i < 2; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            f.inputHistory[i][ch] = value;
            f.outputHistory[i][ch] = value;
        }
}

// A setting that glides linearly to its target over a number of steps and then holds it exactly. The steps are
// counted as well, so rounding in the accumulated value can neither add nor drop a step.
struct linearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int stepsLeft = 0;

    // Jumps to the target.
    void jump (float newTarget) noexcept
    {
        target = current = newTarget;
        step = 0.0f;
        stepsLeft = 0;
    }

    // Starts a glide that covers 0.05 x sampleRate advances (an immediate jump without a sample rate).
    void start (float newTarget, float sampleRate) noexcept
    {
        target = newTarget;
        const float steps = 0.05f * sampleRate;
        if (! (sampleRate > 0.0f))
        {
            jump (newTarget);
            return;
        }
        step = (target - current) / steps;
        stepsLeft = std::max (1, (int) std::lround (steps));
    }

    // One step; returns the value after it.
    float advance() noexcept
    {
        if (step == 0.0f)
            return current;
        const float next = current + step;
        if (--stepsLeft <= 0 || (step > 0.0f && next >= target) || (! (step > 0.0f) && target >= next))
        {
            current = target;
            step = 0.0f;
            stepsLeft = 0;
        }
        else
            current = next;
        return current;
    }
};
} // namespace tubeforge::dynamics
