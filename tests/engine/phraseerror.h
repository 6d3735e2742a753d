#pragma once
// How far a module's output is from its circuit's on a phrase: the error's energy over the deck's, after the best
// delay, for the tests that set a rendered module beside a transient run of its deck.
#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge::test
{
// Error over signal energy (dB) of the module's phrase against the deck's from 20 ms on, each without its mean, the
// module's moved earlier by the delay (0 to 20 samples, to a twentieth) that makes it least; `delay` gets it.
inline double phraseErrorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double rate,
                                   double& delay)
{
    const size_t from = (size_t) (0.02 * rate), to = std::min (module.size(), deck.size()) - 21;
    auto mean = [&] (const std::vector<double>& y) {
        double m = 0.0;
        for (size_t i = from; i < to; ++i)
            m += y[i] / (double) (to - from);
        return m;
    };
    const double mm = mean (module), md = mean (deck);
    double best = 1e300, p = 0.0;
    for (size_t i = from; i < to; ++i)
        p += (deck[i] - md) * (deck[i] - md);
    for (int l = 0; l <= 400; ++l)
    {
        const double lag = l / 20.0;
        const auto whole = (size_t) lag;
        const double f = lag - (double) whole;
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const double m = (1.0 - f) * module[i + whole] + f * module[i + whole + 1] - mm;
            e += (m - (deck[i] - md)) * (m - (deck[i] - md));
        }
        if (e < best)
            best = e, delay = lag;
    }
    return 10.0 * std::log10 (best / p + 1e-30);
}
} // namespace tubeforge::test
