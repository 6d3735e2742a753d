#pragma once
// The magnitude of a signal's analytic form: two chains of all-pass sections whose outputs stay a quarter turn
// apart (within 0.7 degrees) from 1/400 of the rate to 0.498 of it, the pair's length being the magnitude. A
// steady tone gives a steady magnitude, where its rectified samples beat with the rate.

#include <array>
#include <cmath>

namespace tubeforge::fx
{
template <typename T>
struct quadraturePair
{
    // y[n] = a^2 (x[n] + y[n-2]) - x[n-2] per section, four sections a chain.
    static constexpr std::array<double, 4> inPhase { 0.6923878, 0.9360654322959, 0.9882295226860, 0.9987488452737 };
    static constexpr std::array<double, 4> quadrature { 0.4021921162426, 0.8561710882420, 0.9722909545651, 0.9952884791278 };

    struct section
    {
        T x1 = T (0), x2 = T (0), y1 = T (0), y2 = T (0);
    };
    std::array<section, 4> a {}, b {};
    T delayedInPhase = T (0);

    void reset() noexcept { *this = {}; }

    T magnitude (T x) noexcept
    {
        const T p = chain (a, inPhase, x);
        const T q = chain (b, quadrature, x);
        const T re = delayedInPhase;
        delayedInPhase = p;
        return std::sqrt (re * re + q * q);
    }

private:
    static T chain (std::array<section, 4>& s, const std::array<double, 4>& c, T x) noexcept
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const T k = static_cast<T> (c[i] * c[i]);
            const T y = k * (x + s[i].y2) - s[i].x2;
            s[i].x2 = s[i].x1;
            s[i].x1 = x;
            s[i].y2 = s[i].y1;
            s[i].y1 = y;
            x = y;
        }
        return x;
    }
};
} // namespace tubeforge::fx
