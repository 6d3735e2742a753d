// The peak of a signal between its samples.

#include "framework/truepeak.h"

#include "framework/besseli0.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tubeforge::truePeak
{
namespace
{
// Eighths of a sample either side of a peak's loudest sample.
constexpr int steps = 5;

// Windowed-sinc interpolation at k / 8 of a sample from the centre, k = -steps..steps, each row normalised to a gain
// of 1 at DC; the sinc's cut-off is `band` of half the rate (1: the whole band).
template <int Half>
struct interpolationTable
{
    static constexpr int taps = 2 * Half + 1;
    std::array<std::array<float, taps>, 2 * steps + 1> rows {};
    explicit interpolationTable (double band)
    {
        constexpr double beta = 9.0, half = Half + 1.0;
        for (int k = -steps; k <= steps; ++k)
        {
            auto& row = rows[(size_t) (k + steps)];
            double sum = 0.0;
            std::array<double, taps> h {};
            for (int j = -Half; j <= Half; ++j)
            {
                const double t = k / 8.0 - j, bt = band * t;
                const double sinc = bt == 0.0 ? 1.0 : std::sin (3.14159265358979323846 * bt) / (3.14159265358979323846 * bt);
                const double u = t / half;
                const double w = std::abs (u) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - u * u)) / besselI0 (beta) : 0.0;
                h[(size_t) (j + Half)] = sinc * w;
                sum += sinc * w;
            }
            for (int j = 0; j < taps; ++j)
                row[(size_t) j] = (float) (h[(size_t) j] / sum);
        }
    }
};

const interpolationTable<lookBehind>& table()
{
    static const interpolationTable<lookBehind> t (1.0);
    return t;
}

const interpolationTable<bandLookBehind>& bandTable()
{
    static const interpolationTable<bandLookBehind> t (bandShare);
    return t;
}

// The loudest of the eleven eighths (y[steps] the centre), refined by the parabola through it and its neighbours.
float loudest (const std::array<float, 2 * steps + 1>& y) noexcept
{
    int best = steps;
    for (int k = 0; k < (int) y.size(); ++k)
        if (y[(size_t) k] > y[(size_t) best])
            best = k;
    float peak = y[(size_t) best];
    if (best > 0 && best + 1 < (int) y.size())
    {
        const float a = y[(size_t) best - 1], b = y[(size_t) best], c = y[(size_t) best + 1];
        const float curvature = a - 2.0f * b + c;
        if (curvature < 0.0f)
        {
            const float p = 0.5f * (a - c) / curvature;
            peak = b - 0.25f * (a - c) * p;
        }
    }
    return peak;
}
} // namespace

void prepare() noexcept
{
    table();
    bandTable();
}

float around (const float* ring, int newest, int centre) noexcept
{
    const auto at = [&] (int back) { return ring[(newest - back) & (ringSize - 1)]; };
    const float x = at (centre);
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const auto& rows = table().rows;
    std::array<float, 2 * steps + 1> y {};
    for (int k = -steps; k <= steps; ++k)
    {
        if (k == 0)
        {
            y[(size_t) steps] = std::abs (x);
            continue;
        }
        const auto& row = rows[(size_t) (k + steps)];
        float sum = 0.0f;
        // Tap j weighs the sample j after the centre.
        for (int j = -lookBehind; j <= lookBehind; ++j)
            sum += row[(size_t) (j + lookBehind)] * at (centre - j);
        y[(size_t) (k + steps)] = sign * sum;
    }
    return std::max (loudest (y), std::abs (x));
}

float bandAround (const float* window) noexcept
{
    const float sign = window[bandLookBehind] < 0.0f ? -1.0f : 1.0f;
    const auto& rows = bandTable().rows;
    std::array<float, 2 * steps + 1> y {};
    for (int k = -steps; k <= steps; ++k)
    {
        // Tap i weighs the window's sample i (the centre's sample i - bandLookBehind after it); four running sums
        // side by side (the taps are 4 n + 1), so that no addition waits on the one before.
        const auto& row = rows[(size_t) (k + steps)];
        std::array<float, 4> sums {};
        for (int i = 0; i + 4 <= 2 * bandLookBehind; i += 4)
            for (int lane = 0; lane < 4; ++lane)
                sums[(size_t) lane] += row[(size_t) (i + lane)] * window[i + lane];
        const float last = row[(size_t) (2 * bandLookBehind)] * window[2 * bandLookBehind];
        y[(size_t) (k + steps)] = sign * (((sums[0] + sums[1]) + (sums[2] + sums[3])) + last);
    }
    return std::max (loudest (y), 0.0f);
}

bool isPeakAt (const float* ring, int newest, float level, int back, int size) noexcept
{
    const auto at = [&] (int b) { return std::abs (ring[(newest - b) & (size - 1)]); };
    const float x = at (back);
    return x >= level && x >= at (back + 1) && x > at (back - 1);
}
} // namespace tubeforge::truePeak
