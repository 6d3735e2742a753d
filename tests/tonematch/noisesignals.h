#pragma once
// Test signals of tone matching: seeded white noise, decaying noise plucks, a known equaliser (+6 dB at 1 kHz, -6 dB above 5 kHz) and
// third-octave band levels from 100 Hz to 10 kHz.

#include "circuits/digital/fft.h"

#include <cmath>
#include <random>
#include <vector>

namespace tubeforge::test::noisesignals
{
constexpr double rate = 48000.0;

// Decaying plucks of seeded noise, two a second, like a guitar played on the beat.
inline std::vector<float> plucks (double seconds, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = u (generator) * std::exp (-(float) (i % 24000) / 6000.0f);
    return x;
}

// One second of white noise per count, seeded.
inline std::vector<float> noise (int seconds, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> u (-0.25f, 0.25f);
    std::vector<float> x ((size_t) (seconds * rate));
    for (auto& v : x)
        v = u (generator);
    return x;
}

// A biquad in direct form I (coefficients normalised by a0).
struct biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float step (float xf)
    {
        const double x = xf;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return (float) y;
    }
};

inline biquad peaking (double f, double q, double db)
{
    const double a = std::pow (10.0, db / 40.0), w = 2 * M_PI * f / rate, alpha = std::sin (w) / (2 * q);
    const double a0 = 1 + alpha / a;
    return { (1 + alpha * a) / a0, -2 * std::cos (w) / a0, (1 - alpha * a) / a0, -2 * std::cos (w) / a0,
             (1 - alpha / a) / a0 };
}

inline biquad highShelf (double f, double db)
{
    const double a = std::pow (10.0, db / 40.0), w = 2 * M_PI * f / rate, alpha = std::sin (w) / 2 * std::sqrt (2.0);
    const double c = std::cos (w), s = 2 * std::sqrt (a) * alpha;
    const double a0 = (a + 1) - (a - 1) * c + s;
    return { a * ((a + 1) + (a - 1) * c + s) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
             a * ((a + 1) + (a - 1) * c - s) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
             ((a + 1) - (a - 1) * c - s) / a0 };
}

// +6 dB at 1 kHz, -6 dB above 5 kHz.
inline std::vector<float> equalised (std::vector<float> x)
{
    auto peak = peaking (1000.0, 1.0, 6.0);
    auto shelf = highShelf (5000.0, -6.0);
    for (auto& v : x)
        v = shelf.step (peak.step (v));
    return x;
}

// Third-octave band levels (dB) from 100 Hz to 10 kHz, from averaged 8192-point power spectra.
inline std::vector<double> thirdOctaves (const std::vector<float>& x)
{
    constexpr int n = 8192;
    realFft<double> fft (n);
    std::vector<double> power (n / 2 + 1, 0.0), in (n), re (n / 2 + 1), im (n / 2 + 1);
    for (size_t start = 0; start + n <= x.size(); start += n / 2)
    {
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = x[start + (size_t) i] * (0.5 - 0.5 * std::cos (2 * M_PI * i / n));
        fft.forward (in.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; ++k)
            power[(size_t) k] += re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k];
    }
    std::vector<double> bands;
    for (double f = 100.0; f <= 10001.0; f *= std::pow (2.0, 1.0 / 3.0))
    {
        const int lo = (int) (f / std::pow (2.0, 1.0 / 6.0) * n / rate), hi = (int) (f * std::pow (2.0, 1.0 / 6.0) * n / rate);
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += power[(size_t) k];
        bands.push_back (10.0 * std::log10 (sum));
    }
    return bands;
}
} // namespace tubeforge::test::noisesignals
