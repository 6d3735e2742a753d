// The second fit of a path filter at the top of its band: where the cascade still misses its circuit's phase or
// delay after the response fit, rounds of weighted fits towards the smallest worst figure by which a listener's
// comparison goes, from where the roots are and with one more section offered.

#include "circuits/spice/tables/responsefit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge::responsefit
{
namespace
{
// How closely a cascade follows its circuit, by the figures a listener's comparison goes by: the worst difference
// of the magnitude up to 10 kHz and from there to 20 kHz (in nepers, their mean below 800 Hz taken off, where the
// gain is fitted to the circuit's reference), of the phase up to 10 kHz (in radians, its multiple of pi aside) and
// of the group delay at 1 kHz (in samples, positive where the cascade is later).
struct closeness
{
    double magnitudeTo10k = 0.0, magnitudeTo20k = 0.0, phaseTo10k = 0.0, delayAt1k = 0.0;

    // Each against its bound: 0.1 dB to 10 kHz, 0.5 dB to 20 kHz, 5 degrees and 0.05 samples.
    double magnitude() const { return std::max (magnitudeTo10k / (0.1 / 8.686), magnitudeTo20k / (0.5 / 8.686)); }
    double phase() const
    {
        return std::max (phaseTo10k / (5.0 * 3.141592653589793 / 180.0), std::abs (delayAt1k) / 0.05);
    }
    double worst() const { return std::max (magnitude(), phase()); }
};

// The band of a closeness measure: the fit band's points with the analog response at 990 and 1010 Hz beside them.
struct measureBand
{
    const fitBand* band;
    complexd below, above;  // the analog ln H at 990 and 1010 Hz
    double fs;
};

closeness closenessOf (const measureBand& b, const std::vector<complexd>& poles, const std::vector<complexd>& zeros)
{
    const double pi = 3.141592653589793;
    const fitBand& band = *b.band;
    const size_t m = band.size();
    std::vector<double> magnitude (m), phase (m);
    double previous = 0.0, lowMean = 0.0, phaseMean = 0.0;
    int low = 0, inner = 0;
    const double tenKilohertz = 2.0 * pi * 10001.0 / b.fs, lowLimit = 2.0 * pi * 800.0 / b.fs;
    for (size_t k = 0; k < m; ++k)
    {
        const complexd e = logResponse (poles, zeros, band.points[k]) - band.targets[k];
        double p = std::remainder (e.imag(), 2.0 * pi);
        if (k > 0)
            p = previous + std::remainder (p - previous, 2.0 * pi);
        previous = p;
        magnitude[k] = e.real();
        phase[k] = p;
        const double at = std::arg (band.points[k]);
        if (at <= lowLimit)
        {
            lowMean += e.real();
            ++low;
        }
        if (at <= tenKilohertz)
        {
            phaseMean += p;
            ++inner;
        }
    }
    lowMean = low > 0 ? lowMean / low : 0.0;
    phaseMean = inner > 0 ? pi * std::round (phaseMean / inner / pi) : 0.0;
    closeness c;
    for (size_t k = 0; k < m; ++k)
    {
        const double d = std::abs (magnitude[k] - lowMean);
        if (std::arg (band.points[k]) <= tenKilohertz)
        {
            c.magnitudeTo10k = std::max (c.magnitudeTo10k, d);
            c.phaseTo10k = std::max (c.phaseTo10k, std::abs (phase[k] - phaseMean));
        }
        else
            c.magnitudeTo20k = std::max (c.magnitudeTo20k, d);
    }
    c.magnitudeTo20k = std::max (c.magnitudeTo20k, c.magnitudeTo10k);
    const double step = 2.0 * pi * 20.0 / b.fs;
    const complexd below = logResponse (poles, zeros, std::polar (1.0, 2.0 * pi * 990.0 / b.fs)) - b.below;
    const complexd above = logResponse (poles, zeros, std::polar (1.0, 2.0 * pi * 1010.0 / b.fs)) - b.above;
    c.delayAt1k = -std::remainder (above.imag() - below.imag(), 2.0 * pi) / step;
    return c;
}

// The band of a fit that follows the phase to 10 kHz and the magnitude to 20 kHz, each point weighted by the
// inverse of the bound its figure is held to (the magnitude's 0.1 dB to 10 kHz and 0.5 dB above, the phase's 5
// degrees, and towards 1 kHz the phase that 0.05 samples of delay make, 0.375 degrees per kHz, down to 0.3 degrees),
// times its emphasis from the rounds before (magnitudes first, then phases).
fitBand topOfBandWeights (const fitBand& band, double fs, const std::vector<double>& emphasis)
{
    const double pi = 3.141592653589793, degree = pi / 180.0, unit = 0.1 / 8.686;
    const size_t m = band.size();
    fitBand weighted = band;
    for (size_t k = 0; k < m; ++k)
    {
        const double hz = std::arg (band.points[k]) * fs / (2.0 * pi);
        const double phaseBound = std::clamp (0.375 * degree * hz / 1000.0, 0.3 * degree, 5.0 * degree);
        weighted.magnitudeWeight[k] = (hz <= 10001.0 ? 1.0 : 0.2) * emphasis[k];
        weighted.phaseWeight[k] = (hz <= 10500.0 ? unit / phaseBound : 0.03 * unit / (5.0 * degree)) * emphasis[m + k];
    }
    return weighted;
}

constexpr int topOfBandRounds = 4;

// Fits the roots towards the smallest worst figure: rounds of weighted fits, each raising the weight of the points
// that strayed most in the round before (in proportion to their share of the worst, so that the fit leans on what
// bounds it). Hands back the closest roots of all rounds, and their closeness.
closeness fitTopOfBand (const fitBand& band, const measureBand& measure, std::vector<complexd>& poles,
                        std::vector<complexd>& zeros, double fs, const fitWanted* wanted = nullptr)
{
    const size_t m = band.size();
    std::vector<double> emphasis (2 * m, 1.0);
    auto bestPoles = poles, bestZeros = zeros;
    closeness best = closenessOf (measure, poles, zeros);
    for (int round = 0; round < topOfBandRounds; ++round)
    {
        const auto weighted = topOfBandWeights (band, fs, emphasis);
        double unused = 0.0;
        fitRoots (weighted, poles, zeros, fs, unused, true, wanted);
        const closeness c = closenessOf (measure, poles, zeros);
        if (c.worst() < best.worst())
        {
            best = c;
            bestPoles = poles;
            bestZeros = zeros;
        }
        // Each point's figure against its bound is its weighted residual over its emphasis.
        std::vector<complexd> raw;
        const auto r = responseResiduals (poles, zeros, weighted, raw);
        double largest = 0.0;
        for (size_t k = 0; k < 2 * m; ++k)
            largest = std::max (largest, std::abs (r[k]) / emphasis[k]);
        if (! (largest > 0.0))
            break;
        for (size_t k = 0; k < 2 * m; ++k)
            emphasis[k] *= 0.25 + std::abs (r[k]) / emphasis[k] / largest;
    }
    poles = std::move (bestPoles);
    zeros = std::move (bestZeros);
    return best;
}
} // namespace

// Where a path's cascade misses its circuit's phase or delay (roots at the top of the band, whose timing the
// magnitude fit cannot keep), the roots are fitted again in magnitude and phase both towards the smallest worst
// figure: from where they are, and with one more section offered (a first-order all-pass of a quarter of a sample,
// or a second-order all-pass at 21 kHz, which leave the band's magnitude as it is and give the fit the band above
// 20 kHz to shape the phase with; a gentle rise at 22 kHz for paths that run late helped no class at its defaults or
// with its pots at 0.1 or 0.9, and is not offered). The closest result is taken where it
// is closer on the whole and neither its magnitude nor its phase strays further than the cascade's did (or than half
// the bounds); otherwise the cascade stays as it was.
void followPhaseAtTopOfBand (const fitBand& band, const std::vector<complexd>& analogPoles,
                             const std::vector<complexd>& analogZeros, std::vector<complexd>& digitalPoles,
                             std::vector<complexd>& digitalZeros, double fs)
{
    const double pi = 3.141592653589793;
    const measureBand measure { &band, logResponse (analogPoles, analogZeros, { 0.0, 2.0 * pi * 990.0 }),
                                logResponse (analogPoles, analogZeros, { 0.0, 2.0 * pi * 1010.0 }), fs };
    const closeness today = closenessOf (measure, digitalPoles, digitalZeros);
    if (today.phase() <= 1.0 || band.size() < 8)
        return;
    closeness best = today;
    std::vector<complexd> bestPoles, bestZeros;
    struct candidate
    {
        candidate (std::vector<complexd> p, std::vector<complexd> z) : poles (std::move (p)), zeros (std::move (z)) {}
        std::vector<complexd> poles, zeros;
        closeness fitted {};
        bool done = false;
        void fit (const fitBand& b, const measureBand& m, double rate, const fitWanted* wanted = nullptr)
        {
            fitted = fitTopOfBand (b, m, poles, zeros, rate, wanted);
            done = true;
        }
    };
    auto accept = [&] (candidate& c) {
        if (c.fitted.worst() < best.worst() && c.fitted.magnitude() <= std::max (today.magnitude(), 0.5)
            && c.fitted.phase() <= std::max (today.phase(), 0.5))
        {
            best = c.fitted;
            bestPoles = std::move (c.poles);
            bestZeros = std::move (c.zeros);
        }
    };
    // The three fits do not depend on each other (set-up time of a whole amplifier waits on its slowest path): the
    // two with a section more run beside the first, before it is known whether they will be wanted, and all three
    // are weighed as if they had run one after the other. A fit whose thread could not run is made here.
    candidate asTheyAre { digitalPoles, digitalZeros }, firstOrder { digitalPoles, digitalZeros },
        secondOrder { digitalPoles, digitalZeros };
    const double c = (1.0 - 0.25) / (1.0 + 0.25);
    firstOrder.poles.push_back ({ -c, 0.0 });
    firstOrder.zeros.push_back ({ -1.0 / c, 0.0 });
    // Conjugates side by side at the front: the sections behind keep their pairs.
    const complexd p = std::polar (0.5, 2.0 * pi * 21000.0 / fs), z = 1.0 / std::conj (p);
    secondOrder.poles.insert (secondOrder.poles.begin(), { p, std::conj (p) });
    secondOrder.zeros.insert (secondOrder.zeros.begin(), { z, std::conj (z) });
    const candidate firstStart = firstOrder, secondStart = secondOrder;
    fitWanted firstMore, secondMore;
    besideWork besideFirst = runBeside ([&] { firstOrder.fit (band, measure, fs, &firstMore); });
    besideWork besideSecond = runBeside ([&] { secondOrder.fit (band, measure, fs, &secondMore); });
    auto joinBeside = [&] {
        if (besideFirst.joinable())
            besideFirst.join();
        if (besideSecond.joinable())
            besideSecond.join();
    };
    try
    {
        asTheyAre.fit (band, measure, fs);
    }
    catch (...)
    {
        firstMore.notWanted = secondMore.notWanted = true;
        joinBeside();
        throw;
    }
    accept (asTheyAre);
    // The fits with a section more are weighed only where the roots as they are stay too far, and the second only
    // where the first, once made, is not taken or still leaves them too far; otherwise they are given up where they
    // have got to.
    if (! (best.worst() > 1.0))
        firstMore.notWanted = secondMore.notWanted = true;
    if (besideFirst.joinable())
        besideFirst.join();
    if (best.worst() > 1.0 && firstOrder.done)
    {
        const closeness& f = firstOrder.fitted;
        if (f.worst() < best.worst() && f.magnitude() <= std::max (today.magnitude(), 0.5)
            && f.phase() <= std::max (today.phase(), 0.5) && ! (f.worst() > 1.0))
            secondMore.notWanted = true;
    }
    joinBeside();
    if (best.worst() > 1.0)
    {
        if (! firstOrder.done)
        {
            firstOrder = firstStart;
            firstOrder.fit (band, measure, fs);
        }
        accept (firstOrder);
        if (best.worst() > 1.0)
        {
            if (! secondOrder.done)
            {
                secondOrder = secondStart;
                secondOrder.fit (band, measure, fs);
            }
            accept (secondOrder);
        }
    }
    if (! bestPoles.empty() || ! bestZeros.empty())
    {
        digitalPoles = std::move (bestPoles);
        digitalZeros = std::move (bestZeros);
    }
}
} // namespace tubeforge::responsefit
