#pragma once
// The system's own resampler: six-point, fifth-order polynomial interpolation between two rates, with an optional
// elliptic anti-alias low-pass around it (float instance).

#include <vector>

namespace tubeforge
{
template <typename T>
class jsimpleresample
{
public:
    virtual ~jsimpleresample() = default;

    float sourceRate = 44100.0f;
    float targetRate = 44100.0f;

    // frames x channels interleaved samples at sourceRate -> int(frames x targetRate / sourceRate) frames (the ratio
    // in single precision), interleaved the same way. Near both ends the neighbours repeat the first or last frame.
    std::vector<T> resample (const T* input, int frames, int channels) const;

    // Low-passes the buffer in place (order 16 elliptic, 0.05 dB ripple): before resampling at the source rate (the
    // cutoff at most half the target rate when downsampling), after it at the target rate; nothing when the rates are
    // equal or the cutoff is not below half the working rate.
    void antiAlias (std::vector<T>& buffer, bool beforeResampling, float cutoffHz) const;

    // The interpolation of the six neighbours a, d, g, i, l, q (g at the position, t its fraction).
    static double interpolate (double a, double d, double g, double i, double l, double q, double t) noexcept
    {
        return g
               + (0.04166666666 * t)
                     * (16.0 * (i - d) + 2.0 * (a - l)
                        + t
                              * (16.0 * (d + i) - a - 30.0 * g - l
                                 + t
                                       * (39.0 * d - 9.0 * a - 70.0 * g + 66.0 * i - 33.0 * l + 7.0 * q
                                          + t
                                                * (13.0 * a - 64.0 * d + 126.0 * g - 124.0 * i + 61.0 * l - 12.0 * q
                                                   + t * (50.0 * (i - g) + 25.0 * (d - l) + 5.0 * (q - a))))));
    }
};

extern template class jsimpleresample<float>;
extern template class jsimpleresample<double>;
} // namespace tubeforge
