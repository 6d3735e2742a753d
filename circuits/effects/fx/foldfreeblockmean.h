#pragma once
// The mean of each block of K full-rate samples as a block-rate envelope should take it: through a linear-phase
// Kaiser-windowed low-pass whose half-gain point is half the reduced rate (the K-sample mean folded into its taps),
// so that a tone above that (an 11.99 kHz note at 48 kHz, K = 3) does not fold into it as it folds into the plain
// mean (to 4.01 kHz, a third of its level). Its value at a block's end lies `delay` blocks behind that block's mean;
// with 12 blocks of delay at K = 3 it keeps the plain mean's response within 0.005 dB up to 0.4 of the reduced rate
// (0.6 dB at 0.45) and lies 75 dB down from 0.6 of it.

#include "framework/besseli0.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tubeforge::fx
{
template <typename T>
class foldFreeBlockMean
{
public:
    // For blocks of K samples, the low-pass 2 K delay + 1 taps long (a delay of 0 gives the plain mean). Allocates:
    // call it outside the audio thread.
    void design (int K, int wantedDelay)
    {
        K = std::max (1, K);
        delay = std::max (0, wantedDelay);
        const int length = 2 * K * delay + 1;
        const double cutoff = 0.5 / K;  // of the full rate
        constexpr double pi = 3.14159265358979323846, beta = 6.8;
        std::vector<double> h ((size_t) length);
        double sum = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const double t = n - (length - 1) / 2.0;
            const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
            const double r = length > 1 ? 2.0 * n / (length - 1) - 1.0 : 0.0;
            h[(size_t) n] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            sum += h[(size_t) n];
        }
        // Oldest first, padded with zeros at the oldest end to whole runs of `lanes` (the taps are symmetric).
        const int used = length + K - 1;
        const int padded = (used + lanes - 1) / lanes * lanes;
        std::vector<T> ((size_t) padded, T (0)).swap (taps);
        for (int n = 0; n < length; ++n)
            for (int j = 0; j < K; ++j)
                taps[(size_t) (padded - used + n + j)] += static_cast<T> (h[(size_t) n] / (sum * K));
        std::vector<T> (2 * taps.size(), T (0)).swap (history);
        position = 0;
    }

    void reset() noexcept
    {
        std::fill (history.begin(), history.end(), T (0));
        position = 0;
    }

    // One full-rate sample (kept twice, so that the newest taps.size() samples always lie in one run).
    void push (T x) noexcept
    {
        const auto n = taps.size();
        history[(size_t) position] = x;
        history[(size_t) position + n] = x;
        if ((size_t) ++position >= n)
            position = 0;
    }

    // The low-passed mean of the newest block (its last sample pushed last), summed in `lanes` running sums.
    T value() const noexcept
    {
        const auto n = taps.size();
        const T* oldestFirst = history.data() + position;  // history[position .. position + n)
        std::array<T, lanes> sums {};
        for (size_t k = 0; k < n; k += lanes)
            for (size_t j = 0; j < (size_t) lanes; ++j)
                sums[j] += taps[k + j] * oldestFirst[k + j];
        T sum = T (0);
        for (const T v : sums)
            sum += v;
        return sum;
    }

    int delay = 0;

private:
    static constexpr int lanes = 8;
    std::vector<T> taps, history;
    int position = 0;
};
} // namespace tubeforge::fx
