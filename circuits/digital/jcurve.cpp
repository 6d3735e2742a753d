#include "circuits/digital/jcurve.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
template <typename T>
void jcurve<T>::reset()
{
    count = 0;
    minX = maxX = 0.0;
    scale = 1.0;
    cachedSegment = 0;
    slopeAtZero = 1.0;
}

template <typename T>
void jcurve<T>::addPoint (double x, double y)
{
    if (count >= maxPoints)
        return;
    minX = count == 0 ? x : std::min (minX, x);
    maxX = count == 0 ? x : std::max (maxX, x);
    xs[(size_t) count] = x;
    ys[(size_t) count] = y;
    ++count;
}

template <typename T>
void jcurve<T>::fit (bool linear, double fitScale, double offset)
{
    const int n = count;
    // Sort by x / scale (the x values are distinct).
    std::array<int, maxPoints> order {};
    for (int i = 0; i < n; ++i)
        order[(size_t) i] = i;
    std::sort (order.begin(), order.begin() + n,
               [&] (int a, int b) { return xs[(size_t) a] / fitScale < xs[(size_t) b] / fitScale; });
    std::array<double, maxPoints> sx {}, sy {};
    for (int i = 0; i < n; ++i)
    {
        sx[(size_t) i] = xs[(size_t) order[(size_t) i]] / fitScale;
        sy[(size_t) i] = ys[(size_t) order[(size_t) i]] + offset;
        breakpoints[(size_t) i] = static_cast<T> (sx[(size_t) i]);
    }
    cachedSegment = 0;
    if (n < 2)
    {
        segments[0] = { static_cast<T> (n == 1 ? sy[0] : 0.0), T (0), T (0), T (0) };
        return;
    }

    // Segment slopes, extended by two on each side: m(j) = slope[j + 2].
    std::array<double, maxPoints + 4> slope {};
    for (int j = 0; j + 1 < n; ++j)
        slope[(size_t) j + 2] = (sy[(size_t) j + 1] - sy[(size_t) j]) / (sx[(size_t) j + 1] - sx[(size_t) j]);
    auto m = [&] (int j) -> double& { return slope[(size_t) (j + 2)]; };
    if (linear || n < 3)
    {
        for (int j = 0; j + 1 < n; ++j)
            segments[(size_t) j] = { static_cast<T> (sy[(size_t) j]), static_cast<T> (m (j)), T (0), T (0) };
        return;
    }
    m (-1) = 2 * m (0) - m (1);
    m (-2) = 3 * m (0) - 2 * m (1);
    m (n - 1) = 2 * m (n - 2) - m (n - 3);
    m (n) = 3 * m (n - 2) - 2 * m (n - 3);

    std::array<double, maxPoints> tangent {};
    std::array<bool, maxPoints> flat {};
    for (int j = 0; j < n; ++j)
    {
        const double w1 = std::abs (m (j + 1) - m (j)), w2 = std::abs (m (j - 1) - m (j - 2));
        flat[(size_t) j] = (w1 + w2) == 0.0;
        tangent[(size_t) j] = flat[(size_t) j] ? 0.0 : (w1 * m (j - 1) + w2 * m (j)) / (w1 + w2);
    }
    for (int j = 0; j + 1 < n; ++j)
    {
        const double h = sx[(size_t) j + 1] - sx[(size_t) j];
        if (flat[(size_t) j])
        {
            segments[(size_t) j] = { static_cast<T> (sy[(size_t) j]), static_cast<T> (m (j)), T (0), T (0) };
            continue;
        }
        const double tl = tangent[(size_t) j];
        const double tr = flat[(size_t) j + 1] ? m (j) : tangent[(size_t) j + 1];
        segments[(size_t) j] = { static_cast<T> (sy[(size_t) j]), static_cast<T> (tl),
                                 static_cast<T> ((3 * m (j) - 2 * tl - tr) / h),
                                 static_cast<T> ((tl + tr - 2 * m (j)) / (h * h)) };
    }
}

template <typename T>
int jcurve<T>::build (int flags, float gain)
{
    if (count == 0)
        return 1;
    if ((flags & extendEnds) != 0 && count >= 2)
    {
        const int l = count - 1;
        const double x0 = xs[0], y0 = ys[0], xl = xs[(size_t) l], yl = ys[(size_t) l];
        const double d = std::abs (x0 - xl);
        const double s0 = (ys[1] - y0) / (xs[1] - x0);
        const double sl = (yl - ys[(size_t) l - 1]) / (xl - xs[(size_t) l - 1]);
        addPoint (x0 - d, y0 - d * s0);
        addPoint (x0 - 2 * d, y0 - 2 * d * s0);
        addPoint (xl + d, yl + d * sl);
        addPoint (xl + 2 * d, yl + 2 * d * sl);
    }
    bool linear = (flags & linearKind) != 0;
    int result = 0;
    fit (linear, 1.0, 0.0);
    const T probe = static_cast<T> (0.001);
    auto measureSlope = [&] {
        return (static_cast<double> (evaluate (probe)) - static_cast<double> (evaluate (-probe))) / 0.002;
    };
    if ((flags & gainAtZero) != 0)
    {
        const double s = gain != 0.0f ? 1.0 / static_cast<double> (gain) : measureSlope();
        if (s != 0.0)
        {
            scale = 1.0 / s;
        }
        else
        {
            static const double line[7][2] = { { -10000, 10000 }, { -10, 10 }, { -1, 1 },     { 0, 0 },
                                               { 1, -1 },         { 10, -10 }, { 10000, -10000 } };
            count = 0;
            for (auto& p : line)
                addPoint (p[0], p[1]);
            linear = true;
            fit (true, 1.0, 0.0);
            scale = 1.0;
            result = 2;
        }
    }
    fit (linear, scale, 0.0);
    slopeAtZero = measureSlope();
    return result;
}

template class jcurve<float>;
template class jcurve<double>;
} // namespace tubeforge
