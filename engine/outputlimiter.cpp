// The engine's output limiter and ceiling.

#include "engine/outputlimiter.h"

#include "framework/truepeak.h"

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
} // namespace

void outputLimiter::prepare (double sampleRate) noexcept
{
    truePeak::prepare();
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
    return truePeak::around (ring, newestIndex, centre);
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
    const auto* ring = rings[(size_t) channel].data();
    if (truePeak::isPeakAt (ring, newest, candidateLevel))
        hold (truePeak::around (ring, newest, lookBehind), now - lookBehind);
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
