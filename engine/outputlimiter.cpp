// The engine's output limiter and ceiling.

#include "engine/outputlimiter.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// The envelope falls by 0.99 squared every 64 samples.
const float releasePerSample = std::pow (0.99f, 2.0f / 64.0f);

// How long a true peak is held: longer than a cycle of any tone whose sampled peaks beat audibly with the rate.
constexpr double holdSeconds = 0.0025;

// Only a sample this close to the ceiling can lie beside a peak above it.
constexpr float candidateLevel = 0.3f * outputLimiter::ceiling;

// Eighths of a sample either side of a peak's loudest sample.
constexpr int steps = 5;
constexpr int taps = 2 * outputLimiter::lookBehind + 1;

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
        constexpr double beta = 9.0, half = outputLimiter::lookBehind + 1.0;
        for (int k = -steps; k <= steps; ++k)
        {
            auto& row = rows[(size_t) (k + steps)];
            double sum = 0.0;
            std::array<double, taps> h {};
            for (int j = -outputLimiter::lookBehind; j <= outputLimiter::lookBehind; ++j)
            {
                const double t = k / 8.0 - j;
                const double sinc = t == 0.0 ? 1.0 : std::sin (3.14159265358979323846 * t) / (3.14159265358979323846 * t);
                const double u = t / half;
                const double w = std::abs (u) < 1.0 ? bessel0 (beta * std::sqrt (1.0 - u * u)) / bessel0 (beta) : 0.0;
                h[(size_t) (j + outputLimiter::lookBehind)] = sinc * w;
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

void outputLimiter::prepare (double sampleRate) noexcept
{
    table();
    holdSamples = std::clamp ((int) std::lround (holdSeconds * (sampleRate > 0.0 ? sampleRate : 48000.0)), 1, holdCapacity / 2);
    reset();
}

void outputLimiter::reset() noexcept
{
    for (auto& r : rings)
        r.fill (0.0f);
    newest = 0;
    now = 0;
    first = count = 0;
    fast = envelope = 0.0f;
    gain = 1.0f;
    release = releasePerSample;
}

float outputLimiter::peakAround (const float* ring, int newestIndex, int centre) noexcept
{
    const auto at = [&] (int back) { return ring[(newestIndex - back) & (ringSize - 1)]; };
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

void outputLimiter::hold (float value, std::int64_t time) noexcept
{
    // A later peak at least as loud makes the earlier ones irrelevant.
    while (count > 0 && held[(size_t) ((first + count - 1) % holdCapacity)].value <= value)
        --count;
    if (count == holdCapacity)
    {
        first = (first + 1) % holdCapacity;
        --count;
    }
    held[(size_t) ((first + count) % holdCapacity)] = { value, time };
    ++count;
}

void outputLimiter::detect (int channel) noexcept
{
    const auto& ring = rings[(size_t) channel];
    const auto at = [&] (int back) { return std::abs (ring[(size_t) ((newest - back) & (ringSize - 1))]); };
    const float x = at (lookBehind);
    if (x < candidateLevel || x < at (lookBehind + 1) || x <= at (lookBehind - 1))
        return;
    hold (peakAround (ring.data(), newest, lookBehind), now - lookBehind);
}

void outputLimiter::process (float* L, float* R, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        newest = (newest + 1) & (ringSize - 1);
        ++now;
        rings[0][(size_t) newest] = L[i];
        rings[1][(size_t) newest] = R != nullptr ? R[i] : 0.0f;
        detect (0);
        if (R != nullptr)
            detect (1);
        while (count > 0 && now - held[(size_t) first].time >= holdSamples)
        {
            first = (first + 1) % holdCapacity;
            --count;
        }
        float v = std::abs (L[i]);
        if (R != nullptr)
            v = std::max (v, std::abs (R[i]));
        fast = std::max (v, fast * release);
        envelope = count > 0 ? std::max (fast, held[(size_t) first].value) : fast;
        gain = envelope > ceiling ? ceiling / envelope : 1.0f;
        // The ceiling itself: what the gain leaves a rounding above it is held at it.
        L[i] = std::clamp (L[i] * gain, -ceiling, ceiling);
        if (R != nullptr)
            R[i] = std::clamp (R[i] * gain, -ceiling, ceiling);
    }
}
} // namespace tubeforge
