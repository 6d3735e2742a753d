// Clip operations of the amplifier profiler.

#include "tonematch/profiler/clipbuffer.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
float peakNormalise (clip& samples) noexcept
{
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max (peak, std::abs (v));
    // Silence would divide by zero and an infinite sample would give a gain of 0, so both leave
    // the clip alone. A peak of 0.25 gives g = 4.
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return 1.0f;
    const float g = 1.0f / peak;
    for (auto& v : samples)
        v *= g;
    return g;
}

// In a clip of 100 samples whose first and last loud ones are 40 and 60, pre 10 and post 5 keep
// samples 30 to 65. With no loud sample, first reaches n and the span is laid out from there, so
// at least one sample remains.
void trimToThreshold (clip& samples, float threshold, int pre, int post)
{
    const int n = (int) samples.size();
    if (n == 0)
        return;
    pre = std::abs (pre);
    post = std::abs (post);
    int first = 0;
    while (first < n && ! (std::abs (samples[(size_t) first]) > threshold))
        ++first;
    const int start = std::clamp (first - pre, 0, n - 1);
    int last = start;
    for (int i = n - 1; i > start; --i)
        if (std::abs (samples[(size_t) i]) > threshold)
        {
            last = i;
            break;
        }
    const int end = std::clamp (last + post, start, n - 1);
    // The tail goes first because end counts from the original beginning.
    samples.erase (samples.begin() + end + 1, samples.end());
    samples.erase (samples.begin(), samples.begin() + start);
}

float normalizeRms (clip& samples, float targetDb, int start, int end) noexcept
{
    const int n = (int) samples.size();
    if (end < 0 || end > n)
        end = n;
    start = std::clamp (start, 0, end);
    if (end <= start)
        return 0.0f;
    float sum = 0.0f;
    for (int i = start; i < end; ++i)
        sum += samples[(size_t) i] * samples[(size_t) i];
    const float rms = std::sqrt (sum / (float) (end - start));
    if (! (rms > 0.0f) || ! std::isfinite (rms))
        return 0.0f;
    // A target of -18 gives about 0.125, so a span with RMS 0.5 is scaled by 0.25.
    const float target = std::exp (targetDb / 8.656f);
    const float g = target / rms;
    for (int i = start; i < end; ++i)
        samples[(size_t) i] *= g;
    return g;
}

// src has to hold srcOffset + count samples; its length is not known here.
void mixWithFades (clip& dst, const float* src, int count, int srcOffset, int dstOffset, int fadeIn, int fadeOut)
{
    if (src == nullptr || count <= 0 || dstOffset < 0 || srcOffset < 0)
        return;
    if ((int) dst.size() < dstOffset + count)
        dst.resize ((size_t) (dstOffset + count), 0.0f);
    // Carried from sample to sample, so the fall starts from the last weight. Fades of 4 rise
    // 0.25, 0.5, 0.75, 1 and fall 0.75, 0.5, 0.25, 0. A fade of 0 never enters its branch, so
    // nothing divides by zero.
    float w = 1.0f;
    for (int j = 0; j < count; ++j)
    {
        if (j < fadeIn)
            w = (float) (j + 1) / (float) fadeIn;
        else if (j < count - fadeOut)
            w = 1.0f;
        else
            w = std::max (0.0f, w - 1.0f / (float) fadeOut);
        dst[(size_t) (dstOffset + j)] += w * src[srcOffset + j];
    }
}

clip makeMarkerTone (double frequencyHz, double sampleRate)
{
    const int r = (int) sampleRate;
    // The window below divides by n - 1, hence the empty clip for a rate under 2.
    if (r <= 1)
        return {};
    clip out ((size_t) (2 * r), 0.0f);
    const int n = r;
    // At 48 kHz the tone fills samples 24000 to 71999 of 96000.
    const int begin = (int) out.size() / 2 - n / 2;
    const double twoPi = 6.283185307179586;
    const double step = twoPi * frequencyHz / sampleRate;
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / (n - 1));
        out[(size_t) (begin + i)] = (float) (w * 0.03125 * std::sin (phase));
        phase += step;
    }
    return out;
}
} // namespace tubeforge::tonematch
