// The peak of a signal between its samples.

#include "framework/truepeak.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tubeforge::truePeak
{
namespace
{
// Eighths of a sample either side of a peak's loudest sample.
constexpr int steps = 5;
constexpr int taps = 2 * lookBehind + 1;

double bessel0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Windowed-sinc interpolation at k / 8 of a sample from the centre, k = -steps..steps (k = 0 unused), each row
// normalised to a gain of 1 at DC.
struct interpolationTable
{
    std::array<std::array<float, taps>, 2 * steps + 1> rows {};
    interpolationTable()
    {
        constexpr double beta = 9.0, half = lookBehind + 1.0;
        for (int k = -steps; k <= steps; ++k)
        {
            auto& row = rows[(size_t) (k + steps)];
            double sum = 0.0;
            std::array<double, taps> h {};
            for (int j = -lookBehind; j <= lookBehind; ++j)
            {
                const double t = k / 8.0 - j;
                const double sinc = t == 0.0 ? 1.0 : std::sin (3.14159265358979323846 * t) / (3.14159265358979323846 * t);
                const double u = t / half;
                const double w = std::abs (u) < 1.0 ? bessel0 (beta * std::sqrt (1.0 - u * u)) / bessel0 (beta) : 0.0;
                h[(size_t) (j + lookBehind)] = sinc * w;
                sum += sinc * w;
            }
            for (int j = 0; j < taps; ++j)
                row[(size_t) j] = (float) (h[(size_t) j] / sum);
        }
    }
};

const interpolationTable& table()
{
    static const interpolationTable t;
    return t;
}
} // namespace

void prepare() noexcept { table(); }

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
    int best = steps;
    for (int k = 0; k < (int) y.size(); ++k)
        if (y[(size_t) k] > y[(size_t) best])
            best = k;
    float peak = y[(size_t) best];
    if (best > 0 && best + 1 < (int) y.size())
    {
        // The parabola through the loudest eighth and its neighbours.
        const float a = y[(size_t) best - 1], b = y[(size_t) best], c = y[(size_t) best + 1];
        const float curvature = a - 2.0f * b + c;
        if (curvature < 0.0f)
        {
            const float p = 0.5f * (a - c) / curvature;
            peak = b - 0.25f * (a - c) * p;
        }
    }
    return std::max (peak, std::abs (x));
}

bool isPeakAt (const float* ring, int newest, float level) noexcept
{
    const auto at = [&] (int back) { return std::abs (ring[(newest - back) & (ringSize - 1)]); };
    const float x = at (lookBehind);
    return x >= level && x >= at (lookBehind + 1) && x > at (lookBehind - 1);
}
} // namespace tubeforge::truePeak
