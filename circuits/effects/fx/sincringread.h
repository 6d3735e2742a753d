#pragma once
// The swept delay line's read that keeps its response the same at every fraction of a sample. A chorus sweeps its
// delay across the fractions hundreds of times a second, and a linear read's response swings with the fraction (a
// 12 kHz note 3 dB down half way between two samples, none at a sample), which turns every high note into a spray
// of sidebands at the rate the fraction turns. This read takes what the linear read gives on average over the
// fractions (its triangle kernel's response, 0.9 at 9 kHz), through a windowed sinc (a Kaiser window, beta 7.5,
// 8 samples either side, cut at 0.88 of half the rate) smoothed by that triangle: the chorus keeps the treble it had,
// and the response stays within -100 dB of its mean over every fraction up to a quarter of the rate.

#include "circuits/effects/fx/alignedring.h"
#include "framework/besseli0.h"

#include <array>
#include <cmath>

namespace tubeforge::fx
{
struct sincReadTable
{
    static constexpr int reach = 9;            // the kernel's half width, samples
    static constexpr int taps = 2 * reach;     // from reach - 1 samples before the position's floor to reach after
    static constexpr int phases = 256;         // fractions tabled, the taps between two linearly interpolated
    std::array<std::array<float, taps>, phases + 1> rows {};

    sincReadTable()
    {
        constexpr double pi = 3.14159265358979323846, beta = 7.5, cut = 0.88, halfWidth = 8.0;
        const double i0Beta = besselI0 (beta);
        const auto windowedSinc = [&] (double x) {
            const double r = x / halfWidth;
            if (std::abs (r) >= 1.0)
                return 0.0;
            const double sinc = x == 0.0 ? cut : std::sin (cut * pi * x) / (pi * x);
            return sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / i0Beta;
        };
        // The windowed sinc through the linear read's triangle (1 - |u| over -1 < u < 1), by the midpoint rule.
        constexpr int steps = 32;
        const auto kernel = [&] (double x) {
            double sum = 0.0;
            for (int s = 0; s < steps; ++s)
            {
                const double u = (s + 0.5) / steps;
                sum += (1.0 - u) * (windowedSinc (x - u) + windowedSinc (x + u));
            }
            return sum / steps;
        };
        for (int p = 0; p <= phases; ++p)
        {
            const double fraction = static_cast<double> (p) / phases;
            double weights[taps], sum = 0.0;
            for (int m = 0; m < taps; ++m)
            {
                weights[m] = kernel ((m - (reach - 1)) - fraction);
                sum += weights[m];
            }
            for (int m = 0; m < taps; ++m)
                rows[(size_t) p][(size_t) m] = static_cast<float> (weights[m] / sum);
        }
    }
};

// The table, built once; call it outside the audio thread first (a circuit's prepare).
inline const sincReadTable& sincReadTaps()
{
    static const sincReadTable table;
    return table;
}

// The slewed ring read of alignedring.h through the kernel above where all its taps lie within what the ring holds
// (a delay from `reach` samples to len - reach - 2), linearly interpolated nearer the ends. The input is written
// after the read.
template <typename T>
inline float slewedSincRingRead (T* ring, int len, ringChannel<T>& ch, T target, T step, T x) noexcept
{
    constexpr int reach = sincReadTable::reach;
    const T d = slewDelay (len, ch, target, step);
    if (! (d >= static_cast<T> (reach) && d <= static_cast<T> (len - reach - 2)))
        return slewedRingRead (ring, len, ch, d, T (0), x);  // the delay already slewed: held where it is
    const float p = static_cast<float> (static_cast<T> (ch.write - 1) - d);
    const int i = static_cast<int> (std::floor (p));
    const float q = (p - static_cast<float> (i)) * static_cast<float> (sincReadTable::phases);
    const int row = std::clamp (static_cast<int> (q), 0, sincReadTable::phases - 1);
    const float w = q - static_cast<float> (row);
    const auto& a = sincReadTaps().rows[(size_t) row];
    const auto& b = sincReadTaps().rows[(size_t) row + 1];
    int k = i - (reach - 1);
    if (k < 0)
        k += len;
    float y = 0.0f;
    if (k + sincReadTable::taps <= len)
        for (int m = 0; m < sincReadTable::taps; ++m)  // the taps in one run of the ring
            y += (a[(size_t) m] + w * (b[(size_t) m] - a[(size_t) m])) * static_cast<float> (ring[k + m]);
    else
        for (int m = 0; m < sincReadTable::taps; ++m)
        {
            y += (a[(size_t) m] + w * (b[(size_t) m] - a[(size_t) m])) * static_cast<float> (ring[k]);
            if (++k >= len)
                k = 0;
        }
    ring[ch.write] = x;
    if (++ch.write >= len)
        ch.write = 0;
    return y;
}
} // namespace tubeforge::fx
