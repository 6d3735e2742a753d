#pragma once
// plateMeanTable: the plate of a stage that drives the network its class carries (plateLoadNetwork), split into its
// two parts over the drive x, so that its mean over a step is read through antiderivatives in place of points
// through the step. With the network's sources held over a step (their current h), the plate is
//     v (x) = open (x) / (1 + r (x) g0) - h r (x) / (1 + r (x) g0),
// the first part the curve (nominal or sagged) and the second the impedance's share, both fixed by the tables and g0
// alone. Each part is held as a cubic on equal cells over the impedance sweep's range (through its values at the
// cell's ends and thirds), held at its end values beyond, with its first and second antiderivatives exact for those
// cubics. A step from a to x then gives, for each part f,
//     mean = (F1 (x) - F1 (a)) / dx,   ahead = integral of (1 - u) f (a + u dx) du = ((F2 (x) - F2 (a)) / dx - F1 (a)) / dx,
// and behind = mean - ahead (the weight u): the two halves of the triangle the two-step mean weighs a step with.
#include "circuits/spice/tables/alut.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tubeforge
{
struct plateMeanTable
{
    static constexpr int cellCount = 256;
    enum partIndex
    {
        openNominal = 0,
        openSagged,
        impedanceShare,
        partCount
    };
    // Lanes of a cell's terms and of what they give: the first antiderivative of each part in lanes 0 to 2, the
    // second in lanes 4 to 6 (3 and 7 unused), so that a step reads all six in one pass of vector lanes.
    static constexpr int lanes = 8;
    static constexpr int secondLane = 4;
    // One cell, in d = x - left: term k of each lane is its coefficient of d^k (the first antiderivative: its value
    // at left, then the cubic's a, b / 2, c / 3, d / 4; the second: its value at left, the first's value there, a / 2,
    // b / 6, c / 12, d / 20).
    struct cell
    {
        alignas (64) double terms[6][lanes];
        double left;
    };
    // cellCount cells from low, and one beyond each end (the part held at its end value).
    std::vector<cell> cells;
    double low = 0.0, scale = 0.0;
    // A step shorter than this is read at the two points its halves weigh most (the second antiderivative's
    // difference over the square of a tiny step would be rounding).
    double tinyStep = 0.0;
    // What the table was made from: the curve's and the impedance's fits and the network's g0. A kernel whose
    // tables or network differ reads through points.
    std::uint32_t curveGeneration = 0, impedanceGeneration = 0;
    double g0 = std::numeric_limits<double>::quiet_NaN();

    // Per channel, the last drive read and the antiderivatives there in their lanes (x NaN: none yet, taken afresh
    // at the next step).
    struct memory
    {
        double x = std::numeric_limits<double>::quiet_NaN();
        alignas (64) double at[lanes] {};
    };
    static_assert (secondLane == 4 && lanes == 8, "a cell's lanes are two vectors of four");
    memory memories[2];

    template <typename T, int N>
    bool holds (const alut<T, N>& curve, const alut<T, N>& impedance, double networkG0) const noexcept
    {
        return ! cells.empty() && curveGeneration == curve.fitGeneration && impedanceGeneration == impedance.fitGeneration
               && g0 == networkG0;
    }

    int cellOf (double x) const noexcept
    {
        double c = (x - low) * scale + 1.0;
        c = c < double (cellCount + 1) ? c : double (cellCount + 1);  // NaN takes the last cell
        c = c > 0.0 ? c : 0.0;
        return static_cast<int> (c);
    }

    // Four lanes in one vector (two registers of a target without 256-bit vectors).
    using quad = double __attribute__ ((vector_size (32)));
    static quad quadAt (const double* p) noexcept
    {
        quad q;
        __builtin_memcpy (&q, p, sizeof q);
        return q;
    }

    // Every lane's antiderivative at x: the first antiderivatives into first, the second into second.
    [[gnu::always_inline]] void antiderivativesAt (double x, quad& first, quad& second) const noexcept
    {
        const cell& c = cells[(size_t) cellOf (x)];
        const double d = x - c.left;
        first = quadAt (c.terms[4]);
        second = quadAt (c.terms[5] + secondLane);
        for (int k = 3; k >= 0; --k)
            first = first * d + quadAt (c.terms[k]);
        for (int k = 4; k >= 0; --k)
            second = second * d + quadAt (c.terms[k] + secondLane);
    }

    void antiderivativesAt (double x, double* at) const noexcept
    {
        quad first, second;
        antiderivativesAt (x, first, second);
        __builtin_memcpy (at, &first, sizeof first);
        __builtin_memcpy (at + secondLane, &second, sizeof second);
    }

    // A part's value at x (its first antiderivative's slope).
    double valueAt (int p, double x) const noexcept
    {
        const cell& c = cells[(size_t) cellOf (x)];
        const double d = x - c.left;
        return c.terms[1][p] + d * (2.0 * c.terms[2][p] + d * (3.0 * c.terms[3][p] + d * 4.0 * c.terms[4][p]));
    }
};

// Makes the table of a plate from its unloaded curve (nominal, and sagged from the alternate set), its impedance over
// the same drive and the network's g0. The tables are read on copies (a look-up moves a table's segment hint). Empty
// (cells none) when the impedance table has fewer than two knots.
template <typename T, int N>
plateMeanTable makePlateMeanTable (alut<T, N> curve, alut<T, N> impedance, double g0)
{
    plateMeanTable table;
    table.curveGeneration = curve.fitGeneration;
    table.impedanceGeneration = impedance.fitGeneration;
    table.g0 = g0;
    const int n = impedance.knotCount;
    if (n < 2 || curve.knotCount < 2)
        return table;
    // The impedance's flat ends are its two outermost knots on each side: the cells span its sweep's points and the
    // short step to the first flat point.
    const int inner = n >= 6 ? 1 : 0;
    const double from = impedance.knotsWide[inner], to = impedance.knotsWide[n - 1 - inner];
    if (! (to > from))
        return table;
    const int cells = plateMeanTable::cellCount;
    const double width = (to - from) / cells;
    table.low = from;
    table.scale = 1.0 / width;
    table.tinyStep = 1e-5 * (to - from);
    auto partsAt = [&] (double x, double* values) {
        const T xt = static_cast<T> (x);
        const int k = curve.findSegment (xt);
        const double r = std::max (static_cast<double> (impedance.value (xt)), 1.0);
        const double share = 1.0 / (1.0 + r * g0);
        values[plateMeanTable::openNominal] = static_cast<double> (curve.primaryValue (k, xt)) * share;
        values[plateMeanTable::openSagged] = static_cast<double> (curve.alternateValue (k, xt)) * share;
        values[plateMeanTable::impedanceShare] = r * share;
    };
    table.cells.resize ((size_t) cells + 2);
    // Cubic coefficients (a, b, c, d in the cell's own d) of each part on each cell; the outer cells hold the end
    // values.
    std::vector<double> coefficients ((size_t) (cells + 2) * plateMeanTable::partCount * 4, 0.0);
    auto coefficientsOf = [&] (int cell, int p) { return &coefficients[((size_t) cell * plateMeanTable::partCount + (size_t) p) * 4]; };
    double ends[2][plateMeanTable::partCount];
    for (int i = 0; i < cells; ++i)
    {
        const double left = from + i * width;
        double v[4][plateMeanTable::partCount];
        for (int j = 0; j < 4; ++j)
            partsAt (j == 3 ? (i + 1 == cells ? to : from + (i + 1) * width) : left + j * width / 3.0, v[j]);
        if (i == 0)
            std::copy (v[0], v[0] + plateMeanTable::partCount, ends[0]);
        if (i + 1 == cells)
            std::copy (v[3], v[3] + plateMeanTable::partCount, ends[1]);
        for (int p = 0; p < plateMeanTable::partCount; ++p)
        {
            // The cubic through the four values at t = 0, 1/3, 2/3, 1 of the cell, in t, then in d = t width.
            const double y0 = v[0][p], y1 = v[1][p], y2 = v[2][p], y3 = v[3][p];
            const double b = (-11.0 * y0 + 18.0 * y1 - 9.0 * y2 + 2.0 * y3) / 2.0;
            const double c = 9.0 * (2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3) / 2.0;
            const double d = 9.0 * (-y0 + 3.0 * y1 - 3.0 * y2 + y3) / 2.0;
            double* k = coefficientsOf (i + 1, p);
            k[0] = y0;
            k[1] = b / width;
            k[2] = c / (width * width);
            k[3] = d / (width * width * width);
        }
        table.cells[(size_t) i + 1].left = left;
    }
    table.cells[0].left = from;
    table.cells[(size_t) cells + 1].left = to;
    for (int p = 0; p < plateMeanTable::partCount; ++p)
    {
        coefficientsOf (0, p)[0] = ends[0][p];
        coefficientsOf (cells + 1, p)[0] = ends[1][p];
    }
    // The antiderivatives summed cell by cell from the first inner cell's left edge, then shifted to 0 at x = 0
    // (small values near the working point keep the differences of a step exact).
    auto integrals = [] (const double* k, double d, double& first, double& second) {
        first = d * (k[0] + d * (k[1] / 2.0 + d * (k[2] / 3.0 + d * k[3] / 4.0)));
        second = d * d * (k[0] / 2.0 + d * (k[1] / 6.0 + d * (k[2] / 12.0 + d * k[3] / 20.0)));
    };
    const int L = plateMeanTable::secondLane;
    for (auto& c : table.cells)
        for (auto& row : c.terms)
            for (double& t : row)
                t = 0.0;
    for (int p = 0; p < plateMeanTable::partCount; ++p)
    {
        double F1 = 0.0, F2 = 0.0;
        for (int i = 0; i <= cells + 1; ++i)
        {
            const double* k = coefficientsOf (i, p);
            auto& t = table.cells[(size_t) i].terms;
            // The lower outer cell, left at from, is read at d < 0: the end value held, both antiderivatives 0 at
            // from.
            t[0][p] = i == 0 ? 0.0 : F1;
            t[0][L + p] = i == 0 ? 0.0 : F2;
            t[1][p] = k[0];
            t[2][p] = k[1] / 2.0;
            t[3][p] = k[2] / 3.0;
            t[4][p] = k[3] / 4.0;
            t[1][L + p] = t[0][p];
            t[2][L + p] = k[0] / 2.0;
            t[3][L + p] = k[1] / 6.0;
            t[4][L + p] = k[2] / 12.0;
            t[5][L + p] = k[3] / 20.0;
            if (i == 0)
                continue;
            const double h = i <= cells ? width : 0.0;
            double f1 = 0.0, f2 = 0.0;
            integrals (k, h, f1, f2);
            F2 += F1 * h + f2;
            F1 += f1;
        }
    }
    // Shift: both antiderivatives to zero at x = 0. The second takes away the first's value there times x as well,
    // a line, so every second difference over a step is kept; its slope term in each cell is then the shifted first
    // antiderivative at the cell's left.
    double zero[plateMeanTable::lanes];
    table.antiderivativesAt (0.0, zero);
    for (auto& c : table.cells)
        for (int p = 0; p < plateMeanTable::partCount; ++p)
        {
            c.terms[0][p] -= zero[p];
            c.terms[0][L + p] -= zero[L + p] + zero[p] * c.left;
            c.terms[1][L + p] = c.terms[0][p];
        }
    return table;
}
} // namespace tubeforge
