#pragma once
// alut<T,N>: the transfer-curve table of the whole system. Points (x, y) are collected at set-up time and turned
// into a piecewise cubic (natural spline, Akima or linear) that the per-sample kernels evaluate with a cached
// segment, so most lookups cost two comparisons and one cubic; a lookup away from the cached segment and its
// neighbours finds its segment through a grid over the knots in a step or two. The fit runs in double precision;
// the float instances keep knots and coefficients in single precision and look up in single precision.
//
// irontransformer<T>: the output-transformer model of the power stages, a leaky flux integrator read through a
// saturation curve with odd symmetry.

#include "circuits/spice/tables/mathkernel.h"
#include "circuits/spice/tables/segmenthint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <type_traits>
#include <vector>

namespace tubeforge
{
// Build flags of alut::build.
namespace alutFlag
{
constexpr int normaliseSlope = 0x1;  // scale x so that the slope at 0 is 1 (or read the curve at x * scaleParam)
constexpr int removeOffset = 0x2;    // subtract the value at 0
constexpr int flatEnds = 0x4;        // add flat points beyond both ends
constexpr int akima = 0x8;           // Akima interpolation
constexpr int linear = 0x10;         // straight segments (wins over akima)
constexpr int extendEnds = 0x40;     // extend both ends along their end slopes
constexpr int monotonic = 0x100;     // make the points monotonic before the fit
constexpr int slopeAtZero = 0x200;   // with normaliseSlope: the fitted curve's derivative at 0 rather than its
                                     // secant over -0.001 to 0.001 (which a knee close to 0 flattens)
constexpr int keepDirection = 0x400; // natural fit: between any two knots the cubic goes the points' way
} // namespace alutFlag

// Results of alut::build.
namespace alutBuild
{
constexpr int built = 0;
constexpr int noPoints = 1;
constexpr int fallbackLine = 2;  // the slope at 0 was 0: the table is the line y = -x
} // namespace alutBuild

template <typename T, int N>
class alut : public mathkernel
{
    static_assert (std::is_floating_point_v<T>, "alut holds float or double");
    static_assert (N >= 8, "alut needs room for its fallback line");

public:
    struct segment
    {
        T a, b, c, d;  // value at the left knot and the coefficients of t, t^2, t^3
    };

    static constexpr int capacity = N - 1;  // points held at most
    static constexpr int samplePoints = 15000;

    alut() = default;
    alut (const alut&) = default;
    alut& operator= (const alut&) = default;
    // A table built aside is moved into service: its lists change hands, the rest is copied.
    alut (alut&&) = default;
    alut& operator= (alut&&) = default;
    ~alut() = default;

    void clear() noexcept
    {
        count = 0;
        minX = maxX = 0.0;
        inputScale = 1.0;
        cachedSegment = 0;
        secondCachedSegment = 0;
    }

    // Appends a point. Beyond the capacity the point is dropped. With skipNearDuplicate a point whose x lies within
    // |1e-8 x| of a held x is not appended (an x of 0 is never skipped); the x range takes it into account anyway.
    void addPoint (double x, double y, bool skipNearDuplicate)
    {
        if (count >= capacity)
            return;
        if (count == 0)
            minX = maxX = x;
        else
        {
            minX = std::min (minX, x);
            maxX = std::max (maxX, x);
        }
        if (skipNearDuplicate && count > 0)
        {
            const double tolerance = static_cast<double> (static_cast<T> (std::abs (1e-8 * x)));
            for (int i = 0; i < count; ++i)
                if (std::abs (pointX[i] - x) < tolerance)
                    return;
        }
        pointX[count] = x;
        pointY[count] = y;
        ++count;
    }

    // Turns the held points into the coefficient sets. Returns alutBuild::built, noPoints (nothing changed) or
    // fallbackLine.
    int build (int flags, float scaleParam)
    {
        sizeWorkingLists();
        if (count == 0)
            return alutBuild::noPoints;

        isLinear = (flags & alutFlag::linear) != 0;
        isAkima = (flags & alutFlag::akima) != 0;
        isNatural = ! isLinear && ! isAkima;
        flatOuterSegments = isNatural && (flags & alutFlag::flatEnds) != 0;
        keepsDirection = isNatural && (flags & alutFlag::keepDirection) != 0;

        if (flags & alutFlag::monotonic)
            makeMonotonic();
        if (flags & alutFlag::extendEnds)
            extendAlongEndSlopes();
        if (flags & alutFlag::flatEnds)
            addFlatEndPoints();

        fitCurve (isLinear, isNatural, isAkima, 1.0, 0.0, true);
        double zeroValue = static_cast<double> (value (T (0)));

        if (flags & alutFlag::normaliseSlope)
        {
            double g;
            if (scaleParam != 0.0f)
                g = 1.0 / static_cast<double> (scaleParam);
            else if (flags & alutFlag::slopeAtZero)
                g = slopeAt (T (0));
            else
            {
                const T p = T (0.001);
                const T difference = value (p) - value (-p);
                g = static_cast<double> (static_cast<T> (static_cast<double> (difference) / 0.002));
            }
            if (g == 0.0)
            {
                replaceByFallbackLine();
                zeroValue = static_cast<double> (value (T (0)));
                fitCurve (isLinear, isNatural, isAkima, inputScale,
                          (flags & alutFlag::removeOffset) ? -zeroValue : 0.0, true);
                return alutBuild::fallbackLine;
            }
            inputScale = 1.0 / g;
        }

        fitCurve (isLinear, isNatural, isAkima, inputScale, (flags & alutFlag::removeOffset) ? -zeroValue : 0.0, true);
        return alutBuild::built;
    }

    // Sorts the held points by x / xScale and fits them. Points with equal scaled x keep the first one added;
    // points with a non-finite coordinate take no part. With primary off only alternateSegments is written.
    void fitCurve (bool linearFit, bool naturalFit, bool akimaFit, double xScale, double yAdd, bool primary)
    {
        sizeWorkingLists();
        const double k = 1.0 / xScale;

        int order[N];
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (std::isfinite (pointX[i] * k) && std::isfinite (pointY[i] + yAdd))
                order[n++] = i;
        std::stable_sort (order, order + n, [&] (int a, int b) { return pointX[a] * k < pointX[b] * k; });
        int kept = 0;
        for (int j = 0; j < n; ++j)
        {
            const double x = pointX[order[j]] * k;
            if (kept > 0 && ! (x > knotX[kept - 1]))
                continue;
            knotX[kept] = x;
            knotY[kept] = pointY[order[j]] + yAdd;
            ++kept;
        }
        n = kept;

        for (int i = 0; i < std::max (n - 1, 1); ++i)
            coefB[i] = coefC[i] = coefD[i] = 0.0;
        if (n < 2)
        {
            // One point is a constant, none is zero: a table always has its segment 0.
            if (n == 0)
                knotX[0] = knotY[0] = 0.0;
        }
        else if (linearFit)
            fitLinear (n);
        else if (naturalFit)
        {
            solveNaturalSpline (n);
            if (keepsDirection)
                limitSlopesToTheirSegments (n);
            // The two outermost segments on each side lie between the flat end points: held flat, so that an
            // input far beyond the ends gives the end values instead of the spline's leftover slope times that
            // input, and the curve does not swing below or above its end value between them.
            if (flatOuterSegments && n >= 4)
                for (int i : { 0, n - 2 })
                    coefB[i] = coefC[i] = coefD[i] = 0.0;
            if (flatOuterSegments && n >= 8)
                for (int i : { 1, n - 3 })
                    coefB[i] = coefC[i] = coefD[i] = 0.0;
        }
        else if (akimaFit)
            fitAkima (n);

        segment* target = primary ? segments : alternateSegments;
        const int segmentCount = std::max (n - 1, 1);
        for (int i = 0; i < segmentCount; ++i)
            target[i] = { static_cast<T> (knotY[i]), static_cast<T> (coefB[i]), static_cast<T> (coefC[i]),
                          static_cast<T> (coefD[i]) };
        if (primary)
        {
            for (int j = 0; j < std::max (n, 1); ++j)
            {
                knots[j] = static_cast<T> (knotX[j]);
                knotsWide[j] = knotX[j];
            }
            knotCount = n;
            cachedSegment = 0;
            secondCachedSegment = 0;
            buildSegmentGrid();
        }
        integrateSegments (target, primary ? integralTerms : alternateIntegralTerms, segmentCount);
        fitGeneration = nextFitGeneration();
    }

    // The antiderivative of the fitted curve (primary or alternate set) at x, which falls in segment k: exact for
    // the cubics as the look-up evaluates them (in the table's precision, extrapolated beyond the ends), summed in
    // double and zero at x = 0.
    // The terms are kept in double as the sum forms them (the knot, and a, b / 2, c / 3, d / 4 of the cubic: the
    // halving and quartering are exact), so a reader converts nothing.
    double integralAt (int k, double x, bool alternate = false) const noexcept
    {
        const integralTerm& i = alternate ? alternateIntegralTerms[k] : integralTerms[k];
        const double d = x - i.left;
        return i.base + d * (i.a + d * (i.bHalf + d * (i.cThird + d * i.dQuarter)));
    }

    // The segment that x falls in without the cache: the last one whose left knot is not above x, held to the first
    // and the last segment (a value that is not a number lands in the last one). The grid cell of x holds the
    // segment of the lowest input of that cell, and a short walk over the knots inside the cell (at most
    // gridWindow of them) ends at the segment of x. The walk's steps are branches: on a kernel's longest path a
    // branch that is mostly foreseen costs less than waiting on the comparisons of a count without branches.
    int locateSegment (T x) const noexcept
    {
        const int last = std::max (knotCount - 2, 0);
        int k = segmentGrid[gridCell (x)];
        while (k < last && ! (x < knots[k + 1]))
            ++k;
        return k;
    }

    // The grid cell of x: NaN takes the last cell. Monotonic in x (each step rounds in the same direction as its
    // input moves), so the inputs of a cell form one interval and a knot's cell says which side of it the knot lies.
    int gridCell (T x) const noexcept
    {
        T cell = (x - gridLow) * gridScale;
        cell = cell < T (gridCells - 1) ? cell : T (gridCells - 1);
        cell = cell > T (0) ? cell : T (0);
        return static_cast<int> (cell);
    }

    // Fits a second curve on the same knots into alternateSegments: valuesAtKnots[j] is its value at knotsWide[j].
    // The held points are replaced by these points.
    void fitAlternate (const std::vector<double>& valuesAtKnots)
    {
        const int n = std::min<int> (knotCount, static_cast<int> (valuesAtKnots.size()));
        count = 0;
        for (int j = 0; j < n && j < capacity; ++j)
        {
            pointX[j] = knotsWide[j];
            pointY[j] = valuesAtKnots[static_cast<size_t> (j)];
            ++count;
        }
        inputScale = 1.0;
        cachedSegment = 0;
        secondCachedSegment = 0;
        fitCurve (isLinear, isNatural, isAkima, 1.0, 0.0, false);
    }

    // The segment that x falls in; remembers it for the next lookup.
    int findSegment (T x) const noexcept
    {
        const int cached = cachedSegment.get();
        if (knots[cached] <= x && x < knots[cached + 1])
            return cached;
        // A slowly moving input usually lands in a neighbour.
        if (cached + 2 < knotCount && knots[cached + 1] <= x && x < knots[cached + 2])
        {
            cachedSegment.set (cached + 1);
            return cached + 1;
        }
        if (cached > 0 && knots[cached - 1] <= x && x < knots[cached])
        {
            cachedSegment.set (cached - 1);
            return cached - 1;
        }
        // The last segment whose left knot is at or below x, clamped to the first and the last segment (a value
        // that is not a number takes the first).
        const int i = x == x ? locateSegment (x) : 0;
        cachedSegment.set (i);
        return i;
    }

    // The derivative of the fitted curve at x (of the segment x falls in).
    double slopeAt (T x) const noexcept
    {
        const int i = findSegment (x);
        const auto& s = segments[i];
        const double d = static_cast<double> (x) - static_cast<double> (knots[i]);
        return static_cast<double> (s.b) + d * (2.0 * static_cast<double> (s.c) + 3.0 * d * static_cast<double> (s.d));
    }

    T value (T x) const noexcept
    {
        const int i = findSegment (x);
        return evaluate (segments[i], x - knots[i]);
    }

    T alternateValue (int segmentIndex, T x) const noexcept
    {
        return evaluate (alternateSegments[segmentIndex], x - knots[segmentIndex]);
    }

    T primaryValue (int segmentIndex, T x) const noexcept
    {
        return evaluate (segments[segmentIndex], x - knots[segmentIndex]);
    }

    // 15000 values over the range of the added points widened by a quarter of its width on each side, in table
    // input units.
    void sampleCurve (double& from, double& to, std::vector<double>& values) override
    {
        values.clear();
        values.reserve (samplePoints);
        const double margin = (maxX - minX) * 0.25;
        from = (minX - margin) / inputScale;
        to = (maxX + margin) / inputScale;
        const T start = static_cast<T> (from);
        const T step = static_cast<T> ((static_cast<T> (to) - start) / T (samplePoints));
        for (int i = 0; i < samplePoints; ++i)
            values.push_back (static_cast<double> (value (start + static_cast<T> (i) * step)));
    }

    // Members, in the order the owners and kernels know them.
    double minX = 0.0, maxX = 0.0;
    double pointX[N] {};
    double pointY[N] {};
    std::vector<double> knotX, knotY, coefB, coefC, coefD, akimaSlopes;
    int count = 0;
    double inputScale = 1.0;
    bool isLinear = false, isAkima = false, isNatural = false;
    // A natural fit with flat end points: its first and last segments are constant.
    bool flatOuterSegments = false;
    bool keepsDirection = false;
    segment segments[N] {};
    segment alternateSegments[N] {};
    T knots[N] {};
    double knotsWide[N] {};
    mutable segmentHint cachedSegment { 0 };
    // The same hint for a second signal read through the table beside the first (the other half of a push-pull
    // stage): each follows its own signal, so neither moves the other's away.
    mutable segmentHint secondCachedSegment { 0 };
    // Changes with every fit, so that a reader holding antiderivative values knows they are of an older curve. Beside
    // the hints: a look-up through the antiderivative reads it with them, and then finds it in their cache line.
    std::uint32_t fitGeneration = 0;
    // The look-up grid over the knots: gridCells equal cells from gridLow, gridScale cells per unit of x, the first
    // and the last cell reaching on to the ends of the number line (see gridCell). Cell c holds the segment of the
    // lowest input that falls in it, which is the number of inner knots (all but the first and the last knot) in the
    // cells before it; gridWindow is the most inner knots any one cell holds. Eight cells a point (4 KB for a table
    // of 256): the factory tables crowd three knots into the cell of a coarser grid where a sweep's points come close
    // to a working point's, and this keeps every search of theirs within two steps.
    static constexpr int gridCells = 8 * N;
    std::uint16_t segmentGrid[gridCells] {};
    T gridLow = T (0);
    T gridScale = T (0);
    int gridWindow = 0;
    std::uint8_t tag = 0;
    // Distinct knots of the last primary fit (the held points minus repeated x values).
    int knotCount = 0;
    // Per segment of each coefficient set: the antiderivative at its left knot and the third of its t^2
    // coefficient that the antiderivative's t^3 term takes (see integralAt).
    struct integralTerm
    {
        double base, left, a, bHalf, cThird, dQuarter;
    };
    integralTerm integralTerms[N] {};
    integralTerm alternateIntegralTerms[N] {};

private:
    static_assert (N <= 65536, "segmentGrid holds segments in 16 bits");

    // The integral of the cubic s from its left knot over d, with cThird the third of its t^2 coefficient.
    static double segmentIntegral (const segment& s, double cThird, double d) noexcept
    {
        return d * (static_cast<double> (s.a)
                    + d * (static_cast<double> (s.b) / 2.0 + d * (cThird + d * static_cast<double> (s.d) / 4.0)));
    }


    static std::uint32_t nextFitGeneration() noexcept
    {
        static std::atomic<std::uint32_t> counter { 0 };
        return ++counter;
    }

    // Cumulative integrals of the segments from the first knot, then shifted so that the antiderivative is 0 at
    // x = 0 (small values near the working point keep the difference quotients of a reader exact).
    void integrateSegments (const segment* set, integralTerm* terms, int segmentCount) noexcept
    {
        for (int i = 0; i < segmentCount; ++i)
        {
            terms[i].left = static_cast<double> (knots[i]);
            terms[i].a = static_cast<double> (set[i].a);
            terms[i].bHalf = static_cast<double> (set[i].b) / 2.0;
            terms[i].cThird = static_cast<double> (set[i].c) / 3.0;
            terms[i].dQuarter = static_cast<double> (set[i].d) / 4.0;
        }
        terms[0].base = 0.0;
        for (int i = 0; i + 1 < segmentCount; ++i)
        {
            const double h = static_cast<double> (knots[i + 1]) - static_cast<double> (knots[i]);
            terms[i + 1].base = terms[i].base + segmentIntegral (set[i], terms[i].cThird, h);
        }
        const int z = locateSegment (T (0));
        const double atZero
            = terms[z].base + segmentIntegral (set[z], terms[z].cThird, -static_cast<double> (knots[z]));
        for (int i = 0; i < segmentCount; ++i)
            terms[i].base -= atZero;
    }

    // Lays the grid over the knots. The far end points of a table with flat ends would leave the inner knots a few
    // crowded cells, so the grid may start at one of the first four knots and end at one of the last four: the
    // choice with the fewest inner knots in its most crowded cell wins.
    void buildSegmentGrid() noexcept
    {
        const int n = knotCount;
        int bestWindow = -1, bestLow = 0;
        T bestScale = T (0);
        for (int low = 0; low < std::min (4, n); ++low)
            for (int high = n - 1; high > low && high >= n - 4; --high)
            {
                const double span = static_cast<double> (knots[high]) - static_cast<double> (knots[low]);
                const T scale = static_cast<T> (gridCells / span);
                if (! (scale > T (0)) || ! std::isfinite (scale))
                    continue;
                gridLow = knots[low];
                gridScale = scale;
                const int window = crowdedCell();
                if (bestWindow < 0 || window < bestWindow)
                {
                    bestWindow = window;
                    bestLow = low;
                    bestScale = scale;
                }
            }
        std::fill (std::begin (segmentGrid), std::end (segmentGrid), std::uint16_t (0));
        if (bestWindow < 0)
        {
            // A single knot, or knots too close for a finite scale: every input starts at segment 0 and walks.
            gridLow = T (0);
            gridScale = T (0);
            gridWindow = n;
            return;
        }
        gridLow = knots[bestLow];
        gridScale = bestScale;
        gridWindow = bestWindow;
        // Inner knot j lies in cell gridCell (knots[j]); cell c starts at the count of inner knots in cells before it.
        int j = 1;
        for (int c = 0; c < gridCells; ++c)
        {
            while (j < n - 1 && gridCell (knots[j]) < c)
                ++j;
            segmentGrid[c] = static_cast<std::uint16_t> (j - 1);
        }
    }

    // The most inner knots in one cell of the grid as it stands.
    int crowdedCell() const noexcept
    {
        int most = 0, run = 0, cell = -1;
        for (int j = 1; j < knotCount - 1; ++j)
        {
            const int c = gridCell (knots[j]);
            run = c == cell ? run + 1 : 1;
            cell = c;
            most = std::max (most, run);
        }
        return most;
    }

    static T evaluate (const segment& s, T t) noexcept { return s.a + t * (s.b + t * (s.c + t * s.d)); }

    void sizeWorkingLists()
    {
        for (auto* list : { &knotX, &knotY, &coefB, &coefC, &coefD })
            if (list->size() < static_cast<size_t> (N))
                list->resize (static_cast<size_t> (N), 0.0);
        if (akimaSlopes.size() < static_cast<size_t> (N + 4))
            akimaSlopes.resize (static_cast<size_t> (N + 4), 0.0);
    }

    void makeMonotonic()
    {
        const double first = pointY[0], last = pointY[count - 1];
        if (last > first)
            for (int i = 1; i < count; ++i)
                pointY[i] = std::max (pointY[i], pointY[i - 1]);
        else if (last < first)
            for (int i = 1; i < count; ++i)
                pointY[i] = std::min (pointY[i], pointY[i - 1]);
    }

    void extendAlongEndSlopes()
    {
        const int n = count;
        if (n < 2)
            return;
        const double x0 = pointX[0], y0 = pointY[0], xn = pointX[n - 1], yn = pointY[n - 1];
        const double s0 = (pointY[1] - y0) / (pointX[1] - x0);
        const double s1 = (yn - pointY[n - 2]) / (xn - pointX[n - 2]);
        const double span = std::abs (x0 - xn);
        addPoint (x0 - span, y0 - span * s0, false);
        addPoint (x0 - 2.0 * span, y0 - 2.0 * span * s0, false);
        addPoint (xn + span, yn + span * s1, false);
        addPoint (xn + 2.0 * span, yn + 2.0 * span * s1, false);
    }

    void addFlatEndPoints()
    {
        const double xFirst = pointX[0], yFirst = pointY[0];
        const double xLast = pointX[count - 1], yLast = pointY[count - 1];
        const double diff = xLast - xFirst;
        const double b = static_cast<double> (0.05f) * diff;
        const bool natural = ! isLinear && ! isAkima;
        addPoint (xLast + b, yLast, false);
        addPoint (xLast + diff, yLast, false);
        if (natural)
            addPoint (xLast + 20.0 * diff, yLast, false);
        addPoint (xFirst - b, yFirst, false);
        addPoint (xFirst - diff, yFirst, false);
        if (natural)
            addPoint (xFirst - 20.0 * diff, yFirst, false);
    }

    void replaceByFallbackLine()
    {
        static constexpr double xs[] = { -10000.0, -10.0, -1.0, 0.0, 1.0, 10.0, 10000.0 };
        count = 0;
        for (double x : xs)
        {
            pointX[count] = x;
            pointY[count] = -x;
            ++count;
        }
        minX = -10000.0;
        maxX = 10000.0;
        isLinear = true;
        isAkima = isNatural = false;
        inputScale = 1.0;
        cachedSegment = 0;
        secondCachedSegment = 0;
        fitCurve (true, false, false, 1.0, 0.0, true);
    }

    void fitLinear (int n)
    {
        for (int i = 0; i < n - 1; ++i)
            coefB[i] = (knotY[i + 1] - knotY[i]) / (knotX[i + 1] - knotX[i]);
    }

public:
    // Natural cubic spline through the n sorted knots: second-order coefficients zero at both ends.
    // The natural spline overshoots where the points turn sharply (a tube's knee into its plateau): there it rises
    // past the next point and falls back. The slopes at the knots are limited as for a monotone cubic (Fritsch and
    // Carlson): zero on a flat segment and where a slope opposes its segment, at most three times the segment's
    // own slope together. Segments whose end slopes stay keep their natural cubic (and its curvature); the others
    // become the cubic of their ends and limited slopes.
    void limitSlopesToTheirSegments (int n)
    {
        if (n < 3)
            return;
        std::vector<double> m (static_cast<size_t> (n));
        for (int i = 0; i < n - 1; ++i)
            m[(size_t) i] = coefB[i];
        const double hl = knotX[n - 1] - knotX[n - 2];
        m[(size_t) n - 1] = coefB[n - 2] + 2.0 * coefC[n - 2] * hl + 3.0 * coefD[n - 2] * hl * hl;
        const std::vector<double> natural (m);
        for (int i = 0; i < n - 1; ++i)
        {
            const double h = knotX[i + 1] - knotX[i];
            const double delta = (knotY[i + 1] - knotY[i]) / h;
            double& left = m[(size_t) i];
            double& right = m[(size_t) i + 1];
            if (delta == 0.0)
            {
                left = right = 0.0;
                continue;
            }
            if (left / delta < 0.0)
                left = 0.0;
            if (right / delta < 0.0)
                right = 0.0;
            const double a = left / delta, b = right / delta;
            if (a * a + b * b > 9.0)
            {
                const double t = 3.0 / std::sqrt (a * a + b * b);
                left = t * a * delta;
                right = t * b * delta;
            }
        }
        for (int i = 0; i < n - 1; ++i)
        {
            if (m[(size_t) i] == natural[(size_t) i] && m[(size_t) i + 1] == natural[(size_t) i + 1])
                continue;
            const double h = knotX[i + 1] - knotX[i];
            const double delta = (knotY[i + 1] - knotY[i]) / h;
            coefB[i] = m[(size_t) i];
            coefC[i] = (3.0 * delta - 2.0 * m[(size_t) i] - m[(size_t) i + 1]) / h;
            coefD[i] = (m[(size_t) i] + m[(size_t) i + 1] - 2.0 * delta) / (h * h);
        }
    }

    void solveNaturalSpline (int n)
    {
        if (n < 2)
            return;
        std::vector<double> h (static_cast<size_t> (n), 0.0), c (static_cast<size_t> (n), 0.0);
        for (int i = 0; i < n - 1; ++i)
            h[i] = knotX[i + 1] - knotX[i];
        const int m = n - 2;
        if (m > 0)
        {
            std::vector<double> diag (static_cast<size_t> (m)), upper (static_cast<size_t> (m)),
                rhs (static_cast<size_t> (m));
            auto reciprocal = [] (double v) { return v == 0.0 ? 0.0 : 1.0 / v; };
            for (int k = 0; k < m; ++k)
            {
                const int i = k + 1;
                diag[k] = 2.0 * (h[i - 1] + h[i]);
                upper[k] = h[i];
                rhs[k] = 3.0 * ((knotY[i + 1] - knotY[i]) * reciprocal (h[i])
                                - (knotY[i] - knotY[i - 1]) * reciprocal (h[i - 1]));
            }
            // Forward elimination (the sub-diagonal of row k is h[k]), then back substitution.
            for (int k = 1; k < m; ++k)
            {
                const double w = h[k] / diag[k - 1];
                diag[k] -= w * upper[k - 1];
                rhs[k] -= w * rhs[k - 1];
            }
            c[m] = rhs[m - 1] / diag[m - 1];
            for (int k = m - 2; k >= 0; --k)
                c[k + 1] = (rhs[k] - upper[k] * c[k + 2]) / diag[k];
        }
        for (int i = 0; i < n - 1; ++i)
        {
            coefB[i] = (knotY[i + 1] - knotY[i]) / h[i] - (2.0 * c[i] + c[i + 1]) * h[i] / 3.0;
            coefC[i] = c[i];
            coefD[i] = (c[i + 1] - c[i]) / (3.0 * h[i]);
        }
    }

private:
    void fitAkima (int n)
    {
        if (n < 3)
        {
            fitLinear (n);
            return;
        }
        auto& m = akimaSlopes;
        for (int i = 0; i < n - 1; ++i)
            m[i + 2] = (knotY[i + 1] - knotY[i]) / (knotX[i + 1] - knotX[i]);
        m[0] = 3.0 * m[2] - 2.0 * m[3];
        m[1] = 2.0 * m[2] - m[3];
        m[n + 1] = 2.0 * m[n] - m[n - 1];
        m[n + 2] = 3.0 * m[n] - 2.0 * m[n - 1];
        for (int i = 0; i < n - 1; ++i)
        {
            const double h = knotX[i + 1] - knotX[i];
            const double wL = std::abs (m[i + 1] - m[i]), wR = std::abs (m[i + 3] - m[i + 2]);
            if (wL + wR == 0.0)
            {
                coefB[i] = m[i + 2];
                coefC[i] = coefD[i] = 0.0;
                continue;
            }
            const double tL = m[i + 1] * (1.0 - wL / (wL + wR)) + m[i + 2] * wL / (wL + wR);
            const double vL = std::abs (m[i + 2] - m[i + 1]), vR = std::abs (m[i + 4] - m[i + 3]);
            const double tR = vL + vR == 0.0 ? m[i + 2] : m[i + 2] * (1.0 - vL / (vL + vR)) + m[i + 3] * vL / (vL + vR);
            coefB[i] = tL;
            coefC[i] = (3.0 * m[i + 2] - 2.0 * tL - tR) / h;
            coefD[i] = (tL + tR - 2.0 * m[i + 2]) / (h * h);
        }
    }
};

template <typename T>
class irontransformer : public mathkernel
{
public:
    irontransformer() = default;

    // The rate the saturation values are voiced at.
    static constexpr double referenceRate = 48000.0;

    // Sets the drive and leak from the circuit's "fTransformerSaturation" and "fTransformerLeakage" values at the rate
    // the stage runs at; the owner fills and builds `curve` itself. Clears the integrator. The flux adds up the drive
    // once a sample, so the drive is scaled by the reference rate over the stage's rate: a tone builds the same flux,
    // and the core saturates alike, at any host rate and oversampled or not (the leak is set per second likewise).
    void configure (double saturation, double leakage, double sampleRate)
    {
        flux = previousValue = T (0);
        inputScale = static_cast<T> (0.005 * saturation / 50.0 * referenceRate / sampleRate);
        outputScale = T (1) / inputScale;
        leak = static_cast<T> (std::pow (0.5, 19.0 * leakage / sampleRate));
    }

    // One sample: integrate the drive with the leak, read the saturation curve with odd symmetry and output the
    // change of the curve's value. A flux that is no longer finite restarts the integrator from rest.
    T process (T drive) noexcept
    {
        flux = (drive * inputScale + flux) * leak;
        if (! std::isfinite (flux))
        {
            flux = previousValue = T (0);
            return T (0);
        }
        const T v = flux >= T (0) ? curve.value (flux) : -curve.value (-flux);
        const T out = (v - previousValue) * outputScale;
        previousValue = v;
        return out;
    }

    void sampleCurve (double& from, double& to, std::vector<double>& values) override
    {
        curve.sampleCurve (from, to, values);
    }

    T flux {};
    T previousValue {};
    T inputScale {};
    T outputScale {};
    T leak {};
    alut<T, 512> curve;
};
} // namespace tubeforge
