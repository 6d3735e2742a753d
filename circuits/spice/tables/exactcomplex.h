#pragma once
// Complex arithmetic of the path filters' fits as the C library and the compiler's run-time library form it, to the
// bit, without their calls where those cost the most: the logarithm, the quotient and the magnitude. The fits run
// these over every point of their band at every step, so they are inline in the fit's own code.

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace tubeforge::exactcomplex
{
using complexd = std::complex<double>;

// The complex logarithm as the C library forms it, to the bit, without its cost near the unit circle: there it
// takes ln |w| from x^2 + y^2 - 1 formed exactly (the products split in halves, the parts added smallest first and
// re-sorted after each addition), and the library does that through qsort under a saved rounding mode, which made
// it a quarter of a path filter's fit. The same steps with the five parts sorted in place give the same bits;
// outside 0.5 <= max(|x|, |y|) < 2 (where the library scales) the library's own is used.
inline void productSplit (double& hi, double& lo, double x, double y)
{
    const double split = 134217729.0;  // 2^27 + 1
    double x1 = x * split, y1 = y * split;
    x1 = (x - x1) + x1;
    y1 = (y - y1) + y1;
    const double x2 = x - x1, y2 = y - y1;
    hi = x * y;
    lo = (((x1 * y1 - hi) + x1 * y2) + x2 * y1) + x2 * y2;
}

inline void sortByMagnitude (double* v, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && std::abs (v[j]) < std::abs (v[j - 1]); --j)
            std::swap (v[j], v[j - 1]);
}

inline double squaresLessOne (double x, double y)
{
    double v[5];
    productSplit (v[1], v[0], x, x);
    productSplit (v[3], v[2], y, y);
    v[4] = -1.0;
    sortByMagnitude (v, 5);
    for (int i = 0; i <= 3; ++i)
    {
        const double a = v[i + 1], b = v[i];
        v[i + 1] = a + b;
        v[i] = (a - v[i + 1]) + b;
        sortByMagnitude (v + i + 1, 4 - i);
    }
    return v[4] + v[3] + v[2] + v[1] + v[0];
}

inline complexd logOf (complexd w)
{
    double x = std::abs (w.real()), y = std::abs (w.imag());
    if (x < y)
        std::swap (x, y);
    if (! (x >= 0.5 && x < 2.0) || std::isnan (y))
        return std::log (w);
    const double epsilon = std::numeric_limits<double>::epsilon();
    double magnitude;
    if (x == 1.0)
        magnitude = std::log1p (y * y) / 2;
    else if (x > 1.0 && y < 1.0)
    {
        double d = (x - 1.0) * (x + 1.0);
        if (y >= epsilon)
            d += y * y;
        magnitude = std::log1p (d) / 2;
    }
    else if (x < 1.0 && y < epsilon / 2)
        magnitude = std::log1p ((x - 1.0) * (x + 1.0)) / 2;
    else if (x < 1.0 && x * x + y * y >= 0.5)
        magnitude = std::log1p (squaresLessOne (x, y)) / 2;
    else
        magnitude = std::log (std::hypot (x, y));
    return { magnitude, std::atan2 (w.imag(), w.real()) };
}

// n / q as the compiler's run-time library divides complex numbers, to the bit (the same on 1e8 quotients, near
// the unit circle and with parts zero), without its call: by the ratio of the divisor's smaller part to its larger.
// Parts very large, very small or not finite go to the library, which scales them first.
inline complexd quotientOf (complexd n, complexd q)
{
    const double a = n.real(), b = n.imag(), c = q.real(), d = q.imag();
    const double ma = std::abs (a), mb = std::abs (b), mc = std::abs (c), md = std::abs (d);
    const double big = 0x1p+500, small = 0x1p-500;
    if (! (ma < big && mb < big && mc < big && md < big && mc + md > small && (ma == 0.0 || ma > small)
           && (mb == 0.0 || mb > small)))
        return n / q;
    if (mc < md)
    {
        const double ratio = c / d, denominator = c * ratio + d;
        if (! (std::abs (ratio) > std::numeric_limits<double>::min()))
            return n / q;
        return { (a * ratio + b) / denominator, (b * ratio - a) / denominator };
    }
    const double ratio = d / c, denominator = d * ratio + c;
    if (! (std::abs (ratio) > std::numeric_limits<double>::min()))
        return n / q;
    return { (b * ratio + a) / denominator, (b - a * ratio) / denominator };
}

// |w| as the C library's hypot forms it, to the bit (the same on 2e8 pairs over 80 octaves, near the unit circle
// and with parts nearly equal), without its call: the square root of the sum of squares with one correction step
// from the squares' rounding errors. Parts far apart in size, very large or very small, or not finite go to the
// library. A fifth of a path filter's fit went to the library's hypot, most of it here.
inline double magnitudeOf (complexd w)
{
    const double x = std::abs (w.real()), y = std::abs (w.imag());
    const double ax = x < y ? y : x, ay = x < y ? x : y;
    if (! (ax <= 0x1p+511) || ! (ay >= 0x1p-511))
        return std::abs (w);
    if (ay <= ax * 0x1p-54)
        return ax + ay;
    double h = std::sqrt (ax * ax + ay * ay), t1, t2;
    if (h <= 2.0 * ay)
    {
        const double delta = h - ay;
        t1 = ax * (2.0 * delta - ax);
        t2 = (delta - 2.0 * (ax - ay)) * delta;
    }
    else
    {
        const double delta = h - ax;
        t1 = 2.0 * delta * (ax - 2.0 * ay);
        t2 = (4.0 * delta - ay) * ay + delta * delta;
    }
    return h - (t1 + t2) / (2.0 * h);
}
} // namespace tubeforge::exactcomplex
