#pragma once
// Transfer-table look-ups through the table's antiderivative (first-order antiderivative anti-aliasing): the output
// is the mean of the curve over the straight line from the previous input to this one, (F(x) - F(x1)) / (x - x1),
// which suppresses the components a hard curve folds back below the sample rate. Where the step is tiny the quotient
// loses its digits and the curve is read at the midpoint instead (the quotient's limit). An input that is not finite,
// or an antiderivative that overflows, gives the plain look-up's value and forgets the memory.
// The mean lags the input by half a sample: a stage inside a feedback loop that closes within one sample sees that
// lag as extra phase in its loop.

#include "circuits/spice/kernels/kernelsteps.h"

#include <cmath>

namespace tubeforge::kernelsteps
{
// Steps shorter than this (relative to the input's size) take the midpoint value.
constexpr double antiderivativeTolerance = 1.0e-6;

template <typename T, int N>
inline bool usableMemory (const alut<T, N>& table, const antiderivativeMemory& m, double x, double& dx) noexcept
{
    dx = x - m.x;  // not a number without a previous input
    return m.generation == table.fitGeneration && dx == dx;
}

template <typename T, int N>
inline bool stepIsTiny (double x, double dx) noexcept
{
    return ! (std::abs (dx) > antiderivativeTolerance * (1.0 + std::abs (x)));
}

// The curve at the midpoint of a tiny step, out of the kernels' way (it is rare).
template <typename T, int N>
[[gnu::noinline]] T tableNominalAtMidpoint (const alut<T, N>& table, double x, double previousX) noexcept
{
    return tableNominal (table, static_cast<T> (0.5 * (x + previousX)));
}

template <typename T, int N>
[[gnu::noinline]] T tableSaggedAtMidpoint (const alut<T, N>& table, double x, double previousX, T w) noexcept
{
    return tableSagged (table, static_cast<T> (0.5 * (x + previousX)), w);
}

// The nominal curve. Inline in the kernels: a stage reads it once per sample on its longest path, and a call there
// costs more than the look-up's own arithmetic around it.
template <typename T, int N>
[[gnu::always_inline]] inline T tableNominalAntiderivative (const alut<T, N>& table, T x, antiderivativeMemory& m) noexcept
{
    const int k = findSegment (table, x);
    const double xd = static_cast<double> (x);
    const double F = table.integralAt (k, xd);
    double dx;
    const bool usable = usableMemory (table, m, xd, dx);
    const double previousX = m.x, previousF = m.nominal;
    if (! std::isfinite (F))
    {
        m.reset();
        return cubic<T, N> (table.segments[k], x - table.knots[k]);
    }
    m.x = xd;
    m.nominal = F;
    m.generation = table.fitGeneration;
    if (! usable)
        return cubic<T, N> (table.segments[k], x - table.knots[k]);
    if (! stepIsTiny<T, N> (xd, dx))
        return static_cast<T> ((F - previousF) / dx);
    return tableNominalAtMidpoint (table, xd, previousX);
}

// w of the nominal curve and 1 - w of the sagged curve, each through its own antiderivative.
template <typename T, int N>
[[gnu::always_inline]] inline T tableSaggedAntiderivative (const alut<T, N>& table, T x, T w, antiderivativeMemory& m) noexcept
{
    const int k = findSegment (table, x);
    const double xd = static_cast<double> (x);
    const double Fn = table.integralAt (k, xd, false);
    const double Fs = table.integralAt (k, xd, true);
    double dx;
    const bool usable = usableMemory (table, m, xd, dx);
    const double previousX = m.x, previousN = m.nominal, previousS = m.sagged;
    const auto plain = [&] {
        const T d = x - table.knots[k];
        return w * cubic<T, N> (table.segments[k], d) + (T (1) - w) * cubic<T, N> (table.alternateSegments[k], d);
    };
    if (! std::isfinite (Fn) || ! std::isfinite (Fs))
    {
        m.reset();
        return plain();
    }
    m.x = xd;
    m.nominal = Fn;
    m.sagged = Fs;
    m.generation = table.fitGeneration;
    if (! usable)
        return plain();
    if (! stepIsTiny<T, N> (xd, dx))
    {
        const double wd = static_cast<double> (w);
        return static_cast<T> ((wd * (Fn - previousN) + (1.0 - wd) * (Fs - previousS)) / dx);
    }
    return tableSaggedAtMidpoint (table, xd, previousX, w);
}

// The look-up of one transfer table in a kernel: plain (nominal or sagged), or through its antiderivative with the
// channel's memory.
template <bool Antiderivative, bool Sag, typename T, int N>
[[gnu::always_inline]] inline T transferLookup (const alut<T, N>& table, T x, [[maybe_unused]] T w,
                         [[maybe_unused]] antiderivativeMemory& memory) noexcept
{
    if constexpr (Antiderivative)
        return Sag ? tableSaggedAntiderivative (table, x, w, memory) : tableNominalAntiderivative (table, x, memory);
    else
        return Sag ? tableSagged (table, x, w) : tableNominal (table, x);
}
} // namespace tubeforge::kernelsteps
