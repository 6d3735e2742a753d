// Integrated loudness of a mono clip at any rate.

#include "tonematch/matching/integratedloudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge::tonematch
{
namespace
{
// One second-order filter section with a0 already divided out, so run can use the five values
// directly.
struct biquad
{
    double b0, b1, b2, a1, a2;
};

// The two stages of the K-weighting, bilinear from their analogue prototypes at the clip's rate (at 48 kHz they are
// the coefficients of the recommendation's table).
void kWeightingStages (double rate, biquad& shelf, biquad& highPass)
{
    constexpr double pi = 3.14159265358979323846;
    {
        const double gainDb = 3.999843853973347, q = 0.7071752369554196, fc = 1681.974450955533;
        // vh is the linear gain above the shelf, 10^(3.99984 / 20), about 1.585. At DC the
        // numerator and denominator both sum to 4 k^2 / a0, so the lows pass at 1.
        const double k = std::tan (pi * fc / rate), vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416), a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double q = 0.5003270373238773, fc = 38.13547087602444;
        const double k = std::tan (pi * fc / rate), a0 = 1.0 + k / q + k * k;
        // The numerator sums to 0, so a constant offset in the clip dies away instead of counting
        // as loudness.
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
}

// Filters y in place, starting from zero history.
void run (const biquad& s, std::vector<double>& y)
{
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (auto& v : y)
    {
        const double in = v, out = s.b0 * in + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = out;
        v = out;
    }
}

// The 1e-30 floor keeps the logarithm finite: a block of zeros reads -300.691, far under the -70
// gate.
double loudnessOf (double meanSquare) { return -0.691 + 10.0 * std::log10 (std::max (meanSquare, 1e-30)); }
} // namespace

double integratedLoudness (const std::vector<float>& samples, double rate)
{
    if (! (rate > 0.0))
        return silentLoudness;
    biquad shelf {}, highPass {};
    kWeightingStages (rate, shelf, highPass);
    std::vector<double> y (samples.begin(), samples.end());
    // A single NaN or infinity would stay in the recursive filters and spoil every later sample.
    for (auto& v : y)
        if (! std::isfinite (v))
            v = 0.0;
    run (shelf, y);
    run (highPass, y);
    const auto block = (size_t) std::lround (0.4 * rate), hop = (size_t) std::lround (0.1 * rate);
    // Below 5 Hz the hop rounds to 0 and the block loop would never advance.
    if (block == 0 || hop == 0)
        return silentLoudness;
    // Running sums of the squares: every block's mean square at once.
    std::vector<double> prefix (y.size() + 1, 0.0);
    for (size_t i = 0; i < y.size(); ++i)
        prefix[i + 1] = prefix[i] + y[i] * y[i];
    std::vector<double> powers;
    // Only whole blocks count: 1 s at 48 kHz has block 19200 and hop 4800, which gives 7 blocks.
    for (size_t from = 0; from + block <= y.size(); from += hop)
        powers.push_back ((prefix[from + block] - prefix[from]) / (double) block);
    // Averages powers, not decibels, over the blocks louder than gate; 0 means that no block
    // passed.
    const auto gatedMean = [&powers] (double gate) {
        double sum = 0.0;
        int n = 0;
        for (const double p : powers)
            if (loudnessOf (p) > gate)
            {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return silentLoudness;
    // The second gate follows the clip: a first mean of -20 puts it at -30.
    const double relative = gatedMean (loudnessOf (absolute) - 10.0);
    return relative > 0.0 ? loudnessOf (relative) : silentLoudness;
}
} // namespace tubeforge::tonematch
