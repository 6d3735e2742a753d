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
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tubeforge::kernelsteps
{
// Steps shorter than this (relative to the input's size) take the midpoint value.
constexpr double antiderivativeTolerance = 1.0e-6;

// The mean over a step, change / step rounded to T, given 1 / step as well. A division waits about four times as
// long as a multiply, and it would wait at the end of a stage's longest path: the step is known as soon as the
// input is, long before the antiderivative's polynomial is done, so its reciprocal is formed in the meantime and the
// float mean is the change times it. That product is within 2.5 units in the last place of the rounded quotient,
// so the two round to the same float unless the quotient lies within a few units of a point halfway between two
// floats (or outside the normal floats): then, about once in ten million samples, the quotient is divided out as
// before. The result is the rounded quotient's to the bit either way. A double result divides.
template <typename T>
[[gnu::always_inline]] inline T meanOverStep (double change, double step, double reciprocal) noexcept
{
    if constexpr (std::is_same_v<T, float>)
    {
        const double q = change * reciprocal;
        std::uint64_t bits;
        std::memcpy (&bits, &q, sizeof bits);
        // The 29 bits below a float's last place, against the pattern of a halfway point, 1 followed by 28 zeros.
        constexpr std::uint64_t below = (std::uint64_t (1) << 29) - 1, halfway = std::uint64_t (1) << 28;
        constexpr std::uint64_t margin = 8;
        const std::uint64_t offHalfway = (bits & below) - (halfway - margin);
        // The biased exponent within that of the normal floats, 2^-126 to 2^127.
        const std::uint64_t exponent = ((bits >> 52) & 0x7ff) - (1023 - 126);
        if (offHalfway > 2 * margin && exponent <= 253) [[likely]]
            return static_cast<float> (q);
    }
    return static_cast<T> (change / step);
}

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

// The curve at the midpoint of a tiny step, out of the kernels' way (it is rare); built for each vector target as
// the kernels are.
template <typename T, int N>
TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] T tableNominalAtMidpoint (const alut<T, N>& table, double x,
                                                               double previousX) noexcept
{
    return tableNominal (table, static_cast<T> (0.5 * (x + previousX)));
}

template <typename T, int N>
TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] T tableSaggedAtMidpoint (const alut<T, N>& table, double x, double previousX,
                                                              T w) noexcept
{
    return tableSagged (table, static_cast<T> (0.5 * (x + previousX)), w);
}

// The nominal curve. Inline in the kernels: a stage reads it once per sample on its longest path, and a call there
// costs more than the look-up's own arithmetic around it.
template <typename T, int N>
[[gnu::always_inline]] inline T nominalMeanFrom (const alut<T, N>& table, T x, int k, double F,
                                                 antiderivativeMemory& m) noexcept;

template <typename T, int N>
[[gnu::always_inline]] inline T tableNominalAntiderivative (const alut<T, N>& table, T x, antiderivativeMemory& m,
                                                            segmentHint& hint) noexcept
{
    const int k = findSegment (table, x, hint);
    return nominalMeanFrom (table, x, k, table.integralAt (k, static_cast<double> (x)), m);
}

// The look-up's end once x's segment k and the antiderivative F there are known: the mean over the step from the
// memory's input, which moves on to x. Apart, so that a run of sub-samples finds its segments and antiderivatives
// first (they do not wait on each other) and then walks its memory.
template <typename T, int N>
[[gnu::always_inline]] inline T nominalMeanFrom (const alut<T, N>& table, T x, int k, double F,
                                                 antiderivativeMemory& m) noexcept
{
    const double xd = static_cast<double> (x);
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
    const double reciprocal = 1.0 / dx;
    if (! stepIsTiny<T, N> (xd, dx))
        return meanOverStep<T> (F - previousF, dx, reciprocal);
    return tableNominalAtMidpoint (table, xd, previousX);
}

// nominalMeanFrom over a whole run of Count sub-samples (a multiple of 4) of a float kernel whose inputs x and
// antiderivatives F are known: the steps and their means do not wait on each other (each step starts where the one
// before ends), so they are formed across the run four lanes at a time, with the operations of nominalMeanFrom and
// its results to the bit. A step the lanes cannot take as they stand (a tiny step, a quotient near a float's halfway
// point) is then formed alone as nominalMeanFrom forms it. False, with the memory untouched, when the run holds a
// sample that nominalMeanFrom reads plainly or that resets the memory (no usable memory, an input or antiderivative
// that is not finite), and for a double kernel (whose means divide): the caller then walks the run sample by sample.
template <int Count, typename T, int N>
[[gnu::always_inline]] inline bool nominalMeansOfRun (const alut<T, N>& table, const T* x, const double* F,
                                                      antiderivativeMemory& m, T* y) noexcept
{
    static_assert (Count % 4 == 0);
    if constexpr (! std::is_same_v<T, float>)
        return false;
    else
    {
        using lanes = double __attribute__ ((vector_size (32)));
        using laneWords = std::uint64_t __attribute__ ((vector_size (32)));
        using laneMasks = std::int64_t __attribute__ ((vector_size (32)));
        using floatLanes = float __attribute__ ((vector_size (16)));
        if (m.generation != table.fitGeneration)
            return false;
        double xd[Count], previousX[Count], previousF[Count];
        for (int k = 0; k < Count; ++k)
            xd[k] = static_cast<double> (x[k]);
        previousX[0] = m.x;
        previousF[0] = m.nominal;
        for (int k = 1; k < Count; ++k)
        {
            previousX[k] = xd[k - 1];
            previousF[k] = F[k - 1];
        }
        constexpr std::uint64_t magnitudeBits = ~(std::uint64_t (1) << 63);
        constexpr double largest = std::numeric_limits<double>::max();
        // meanOverStep's test of the product: the 29 bits below a float's last place against a halfway point's.
        constexpr std::uint64_t below = (std::uint64_t (1) << 29) - 1, halfway = std::uint64_t (1) << 28;
        constexpr std::uint64_t margin = 8;
        laneMasks whole {};
        std::int64_t alone[Count];
        for (int v = 0; v < Count; v += 4)
        {
            lanes X, PX, G, PG;
            std::memcpy (&X, xd + v, sizeof X);
            std::memcpy (&PX, previousX + v, sizeof PX);
            std::memcpy (&G, F + v, sizeof G);
            std::memcpy (&PG, previousF + v, sizeof PG);
            const lanes dx = X - PX;
            const lanes change = G - PG;
            const lanes q = change * (1.0 / dx);
            const lanes absG = (lanes) ((laneWords) G & magnitudeBits);
            const lanes absX = (lanes) ((laneWords) X & magnitudeBits);
            const lanes absDx = (lanes) ((laneWords) dx & magnitudeBits);
            whole |= ~(absG <= largest) | ~(absX <= largest) | (dx != dx);
            const laneMasks tiny = ~(absDx > antiderivativeTolerance * (1.0 + absX));
            const laneWords bits = (laneWords) q;
            const laneWords offHalfway = (bits & below) - (halfway - margin);
            const laneWords exponent = ((bits >> 52) & 0x7ff) - (1023 - 126);
            const laneMasks rounds = (offHalfway > 2 * margin) & (exponent <= 253);
            const laneMasks single = tiny | ~rounds;
            std::memcpy (alone + v, &single, sizeof single);
            const floatLanes out = __builtin_convertvector (q, floatLanes);
            std::memcpy (y + v, &out, sizeof out);
        }
        if ((whole[0] | whole[1] | whole[2] | whole[3]) != 0)
            return false;
        for (int k = 0; k < Count; ++k)
        {
            if (alone[k] != 0) [[unlikely]]
            {
                const double dx = xd[k] - previousX[k];
                y[k] = stepIsTiny<T, N> (xd[k], dx) ? tableNominalAtMidpoint (table, xd[k], previousX[k])
                                                    : meanOverStep<T> (F[k] - previousF[k], dx, 1.0 / dx);
            }
        }
        m.x = xd[Count - 1];
        m.nominal = F[Count - 1];
        return true;
    }
}

// The same from the table's own cached segment.
template <typename T, int N>
[[gnu::always_inline]] inline T tableNominalAntiderivative (const alut<T, N>& table, T x, antiderivativeMemory& m) noexcept
{
    return tableNominalAntiderivative (table, x, m, table.cachedSegment);
}

// The sagged curve in segment k read plainly, out of the kernels' way (a look-up with no usable memory is rare); its
// arguments are values, so the kernels keep nothing in memory for it. Built for each vector target as the kernels are.
template <typename T, int N>
TUBEFORGE_VECTOR_CLONES [[gnu::noinline]] T tableSaggedInSegment (const alut<T, N>& table, int k, T x, T w) noexcept
{
    const T d = x - table.knots[k];
    return w * cubic<T, N> (table.segments[k], d) + (T (1) - w) * cubic<T, N> (table.alternateSegments[k], d);
}

// w of the nominal curve and 1 - w of the sagged curve, each through its own antiderivative.
template <typename T, int N>
[[gnu::always_inline]] inline T tableSaggedAntiderivative (const alut<T, N>& table, T x, T w, antiderivativeMemory& m,
                                                           segmentHint& hint) noexcept
{
    const int k = findSegment (table, x, hint);
    const double xd = static_cast<double> (x);
    const double Fn = table.integralAt (k, xd, false);
    const double Fs = table.integralAt (k, xd, true);
    double dx;
    const bool usable = usableMemory (table, m, xd, dx);
    const double previousX = m.x, previousN = m.nominal, previousS = m.sagged;
    if (! std::isfinite (Fn) || ! std::isfinite (Fs))
    {
        m.reset();
        return tableSaggedInSegment (table, k, x, w);
    }
    m.x = xd;
    m.nominal = Fn;
    m.sagged = Fs;
    m.generation = table.fitGeneration;
    if (! usable)
        return tableSaggedInSegment (table, k, x, w);
    const double reciprocal = 1.0 / dx;
    if (! stepIsTiny<T, N> (xd, dx))
    {
        const double wd = static_cast<double> (w);
        return meanOverStep<T> (wd * (Fn - previousN) + (1.0 - wd) * (Fs - previousS), dx, reciprocal);
    }
    return tableSaggedAtMidpoint (table, xd, previousX, w);
}

template <typename T, int N>
[[gnu::always_inline]] inline T tableSaggedAntiderivative (const alut<T, N>& table, T x, T w, antiderivativeMemory& m) noexcept
{
    return tableSaggedAntiderivative (table, x, w, m, table.cachedSegment);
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
