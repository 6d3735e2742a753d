#pragma once
// Integrated loudness as a loudness meter reads it (ITU-R BS.1770 at 48 kHz): each channel K-weighted (the head's
// high shelf, then the 38 Hz high-pass), mean squares over 400 ms blocks every 100 ms, the blocks below -70 LUFS
// and then those 10 LU below the mean of the rest left out, channels summed with weight 1.
#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge::test
{
inline std::vector<double> kWeighted (const std::vector<float>& x)
{
    // The two biquads at 48 kHz: b0 b1 b2, a1 a2.
    constexpr double stages[2][5] = { { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 },
                                      { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 } };
    std::vector<double> y (x.begin(), x.end());
    for (const auto& s : stages)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v, out = s[0] * in + s[1] * x1 + s[2] * x2 - s[3] * y1 - s[4] * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// The integrated loudness in LUFS of the channels (48 kHz; -200 when every block is gated away).
inline double integratedLoudness (const std::vector<std::vector<float>>& channels, double rate = 48000.0)
{
    std::vector<std::vector<double>> weighted;
    for (const auto& c : channels)
        weighted.push_back (kWeighted (c));
    const size_t length = weighted.empty() ? 0 : weighted[0].size();
    const auto block = (size_t) (0.4 * rate), hop = (size_t) (0.1 * rate);
    std::vector<double> powers;
    for (size_t from = 0; from + block <= length; from += hop)
    {
        double sum = 0.0;
        for (const auto& c : weighted)
        {
            double s = 0.0;
            for (size_t i = from; i < from + block; ++i)
                s += c[i] * c[i];
            sum += s / (double) block;
        }
        powers.push_back (sum);
    }
    const auto loudness = [] (double p) { return -0.691 + 10.0 * std::log10 (std::max (p, 1e-30)); };
    const auto gatedMean = [&] (double gate) {
        double sum = 0.0;
        int n = 0;
        for (const double p : powers)
            if (loudness (p) > gate)
            {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute <= 0.0)
        return -200.0;
    const double relative = gatedMean (loudness (absolute) - 10.0);
    return relative > 0.0 ? loudness (relative) : -200.0;
}
} // namespace tubeforge::test
