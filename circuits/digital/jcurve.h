#pragma once
// jcurve<T>: the small spline transfer table the J compensator needs: up to 49 points, an Akima (or linear) fit
// with a scaled input axis, the linear end extension and the slope normalisation at zero, and a cached segment
// lookup. Fixed storage: building never allocates.

#include <array>
#include <cstddef>

namespace tubeforge
{
template <typename T>
class jcurve
{
public:
    static constexpr int maxPoints = 49;

    enum buildFlags
    {
        gainAtZero = 0x1,   // scale the input by the gain (or normalise the slope at zero when the gain is 0)
        akimaKind = 0x8,
        linearKind = 0x10,
        extendEnds = 0x40,  // add two points on the end slopes beyond each end
    };

    void reset();
    // Appends a point (nothing once maxPoints are held).
    void addPoint (double x, double y);
    // Fits the points; returns 1 when there is none, 2 when the curve became the inverting line, else 0.
    int build (int flags, float gain);

    T evaluate (T v) noexcept
    {
        const int last = count - 1;
        int i = cachedSegment;
        if (! (i < last && breakpoints[(std::size_t) i] <= v && v < breakpoints[(std::size_t) i + 1]))
        {
            int lo = 0, hi = last;
            while (hi > lo + 1)
            {
                const int mid = (lo + hi) / 2;
                if (breakpoints[(std::size_t) mid] <= v)
                    lo = mid;
                else
                    hi = mid;
            }
            i = cachedSegment = count <= 2 ? 0 : lo;
        }
        const auto& c = segments[(std::size_t) i];
        const T t = v - breakpoints[(std::size_t) i];
        return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }

    int pointCount() const noexcept { return count; }
    double scale = 1.0;
    double slopeAtZero = 1.0;

private:
    void fit (bool linear, double fitScale, double offset);
    double valueAt (double v) { return static_cast<double> (evaluate (static_cast<T> (v))); }

    std::array<double, maxPoints> xs {}, ys {};
    int count = 0;
    double minX = 0.0, maxX = 0.0;
    int cachedSegment = 0;
    std::array<T, maxPoints> breakpoints {};
    std::array<std::array<T, 4>, maxPoints> segments {};
};

extern template class jcurve<float>;
extern template class jcurve<double>;
} // namespace tubeforge
