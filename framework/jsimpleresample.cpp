/*
 * Converts interleaved audio between two rates by reading the input at fractional positions and
 * blending the six frames around each. resample returns a new vector, while antiAlias filters a
 * buffer in place; they share only the two rates, so the low-pass is a separate call before or
 * after resample.
 */
#include "framework/jsimpleresample.h"

#include "framework/filterdesign.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tubeforge
{
template <typename T>
std::vector<T> jsimpleresample<T>::resample (const T* input, int frames, int channels) const
{
    if (input == nullptr || frames <= 0 || channels <= 0)
        return {};
    // The negated comparisons also catch NaN rates; the input then comes back as an unchanged
    // copy.
    if (sourceRate == targetRate || ! (sourceRate > 0.0f) || ! (targetRate > 0.0f))
        return std::vector<T> (input, input + (size_t) frames * (size_t) channels);
    const float r = targetRate / sourceRate;
    const float product = static_cast<float> (frames) * r;
    // The bounds keep the cast within int: 100 frames from 44100 to 48000 give 108.84, hence 108,
    // while a product out of range gives an empty result.
    const int outFrames = product > 0.0f && product < 2.0e9f ? static_cast<int> (product) : 0;
    const float step = 1.0f / r;
    std::vector<T> out ((size_t) outFrames * (size_t) channels);
    const int last = frames - 1;
    // Clamping lets the loop ask for frames outside the input: at output frame 0, u - 2 is -2 and
    // reads frame 0.
    auto at = [&] (long long index, int ch) -> double {
        const auto k = std::clamp<long long> (index, 0, last);
        return static_cast<double> (input[(size_t) k * (size_t) channels + (size_t) ch]);
    };
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < outFrames; ++i)
        {
            // From 44100 to 88200 the step is 0.5, so output frame 3 lies at 1.5: u is 1 and t is
            // 0.5.
            const float pf = static_cast<float> (i) * step;
            long long u;
            double t;
            if constexpr (std::is_same_v<T, float>)
            {
                const float fl = std::floor (pf);
                u = static_cast<long long> (fl);
                t = static_cast<double> (pf - fl);
            }
            else
            {
                const double p = static_cast<double> (pf);
                const double fl = std::floor (p);
                u = static_cast<long long> (fl);
                t = p - fl;
            }
            const double y = interpolate (at (u - 2, ch), at (u - 1, ch), at (u, ch), at (u + 1, ch), at (u + 2, ch),
                                          at (u + 3, ch), t);
            out[(size_t) i * (size_t) channels + (size_t) ch] = static_cast<T> (y);
        }
    return out;
}

template <typename T>
void jsimpleresample<T>::antiAlias (std::vector<T>& buffer, bool beforeResampling, float cutoffHz) const
{
    if (sourceRate == targetRate || buffer.empty())
        return;
    double rate = targetRate;
    double cutoff = cutoffHz;
    if (beforeResampling)
    {
        rate = sourceRate;
        // From 96000 to 44100, a cutoff of 30000 is lowered to 22050.
        if (sourceRate > targetRate)
            cutoff = std::min (static_cast<double> (targetRate) * 0.5, cutoff);
    }
    if (! (rate > 0.0) || cutoff >= 0.5 * rate || ! (cutoff > 0.0))
        return;
    ellipticLowPassFilter filter (1);
    designEllipticLowPass (filter, 16, rate, cutoff, 0.05, 0.0);
    // Silence reaches the filter as plus or minus 1e-8 instead of zero; the alternating sign
    // cancels over two samples, so no constant shift is added.
    double offset = -1e-8;
    for (auto& x : buffer)
    {
        x = static_cast<T> (filter.process (0, static_cast<double> (x) + offset));
        offset = -offset;
    }
}

template class jsimpleresample<float>;
template class jsimpleresample<double>;
} // namespace tubeforge
