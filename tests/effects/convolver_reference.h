#pragma once
// Double-precision references for the convolver tests.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace tubeforge::test
{
// y[n] = sum over k of h[k] x[n - k], for n = 0 .. x.size() - 1; zero inputs are skipped, so sparse inputs are cheap.
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, double gain = 1.0)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
    {
        if (x[j] == 0.0f)
            continue;
        const double xj = (double) x[j] * gain;
        const size_t count = std::min (h.size(), x.size() - j);
        for (size_t k = 0; k < count; ++k)
            y[j + k] += xj * (double) h[k];
    }
    return y;
}

// Random samples in [-1, 1).
inline std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = uniform (generator);
    return x;
}

// A decaying noise burst, roughly like a room or cabinet response.
inline std::vector<float> decayingResponse (size_t n, unsigned seed, double decaySamples)
{
    auto h = noise (n, seed);
    for (size_t k = 0; k < n; ++k)
        h[k] *= (float) std::exp (-(double) k / decaySamples);
    return h;
}

// Mostly silent input with a few random pulses: long responses stay cheap to convolve directly.
inline std::vector<float> sparseInput (size_t n, size_t pulses, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_int_distribution<size_t> where (0, n - 1);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x (n, 0.0f);
    for (size_t i = 0; i < pulses; ++i)
        x[where (generator)] = value (generator);
    return x;
}

// Largest |a[n] - b[n]| over all n.
template <typename A, typename B>
double maxDifference (const A& a, const B& b)
{
    double worst = 0.0;
    for (size_t n = 0; n < a.size(); ++n)
        worst = std::max (worst, std::abs ((double) a[n] - (double) b[n]));
    return worst;
}

inline double peak (const std::vector<double>& y)
{
    double p = 0.0;
    for (double v : y)
        p = std::max (p, std::abs (v));
    return p;
}
} // namespace tubeforge::test
