#pragma once
// The strongest component of a recording that is no harmonic of its sine: a 4-term Blackman-Harris window (side lobes
// below -92 dB) over the last `length` samples, then every local peak of the power spectrum outside DC and outside
// +-5 bins of each harmonic below half the rate, relative to the fundamental's peak.
#include "circuits/digital/fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge::test
{
struct nonHarmonicPeak
{
    double dbc = -400.0;  // the strongest non-harmonic peak against the fundamental
    double hz = 0.0;      // where it lies
};

// A sine frequency on the nearest odd bin of an FFT of the given length: its harmonics and their aliases fall on bins
// too, and (the length being a power of two) an alias never lands on a harmonic.
inline double onBin (double hz, double rate, int length)
{
    return (2.0 * std::round ((hz * length / rate - 1.0) / 2.0) + 1.0) * rate / length;
}

// The windowed power spectrum of the last `length` samples, bins 0 to length / 2 - 1.
inline std::vector<double> powerSpectrum (const std::vector<float>& x, int length)
{
    std::vector<double> frame ((size_t) length), re ((size_t) length / 2 + 1), im ((size_t) length / 2 + 1);
    const size_t start = x.size() - (size_t) length;
    for (int i = 0; i < length; ++i)
    {
        const double t = 2.0 * 3.14159265358979323846 * i / (length - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2.0 * t) - 0.01168 * std::cos (3.0 * t);
        frame[(size_t) i] = (double) x[start + (size_t) i] * w;
    }
    realFft<double> fft (length);
    fft.forward (frame.data(), re.data(), im.data());
    std::vector<double> power ((size_t) length / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
    return power;
}

// The level of the component near hz (the highest bin within +-3 bins) against the fundamental, in dBc.
inline double componentAt (const std::vector<float>& x, double rate, double hz, double fundamental, int length = 16384)
{
    const auto power = powerSpectrum (x, length);
    const auto peakNear = [&] (double f) {
        const int centre = (int) std::lround (f * length / rate);
        double p = 0.0;
        for (int k = centre - 3; k <= centre + 3; ++k)
            if (k >= 0 && k < (int) power.size())
                p = std::max (p, power[(size_t) k]);
        return p;
    };
    return 10.0 * std::log10 (peakNear (hz) / peakNear (fundamental) + 1e-40);
}

// What a modulation effect is meant to put beside a tone: each voice (the tone itself at ratio 1 and a pitch
// shifter's voices at their ratios) with its harmonics, each spread by the modulation over its Carson band:
// +-(its frequency times the peak fractional pitch deviation, plus a frequency deviation in hertz that does not
// scale with the tone, plus `rateMultiples` times the modulation's rate). With no modulation, the tone's harmonics
// alone.
struct wantedSpread
{
    std::vector<double> ratios { 1.0 };
    double peakDeviation = 0.0;  // the peak fractional pitch deviation (a delay's peak slope, in samples a sample)
    double deviationHz = 0.0;    // a peak frequency deviation the same at every frequency
    double modulationHz = 0.0;   // the modulation's rate (a pitch wobble's, or an amplitude modulation's)
    int rateMultiples = 3;
};

// The strongest component up to `topHz` outside what `spread` wants (and outside +-5 bins of each wanted component,
// the window's main lobe; and outside DC and the supply's ripple sidebands as below), relative to the fundamental's
// peak: for a modulation effect what it is not meant to make, for any other module its strongest alias.
inline nonHarmonicPeak strongestOutsideSpread (const std::vector<float>& x, double rate, double fundamental,
                                               const wantedSpread& spread, double rippleHz, int sidebands,
                                               double bottomHz, double topHz, int length = 16384)
{
    const auto power = powerSpectrum (x, length);
    const int bins = (int) power.size();
    std::vector<bool> masked ((size_t) bins, false);
    for (int k = 0; k < 6; ++k)
        masked[(size_t) k] = true;
    for (const double ratio : spread.ratios)
        for (int h = 0; h * ratio * fundamental < rate / 2.0; ++h)
        {
            const double centreHz = h * ratio * fundamental;
            // DC's band is the fundamental's: a difference tone of two voices wobbles as one of them does.
            const double half = std::max (h, 1) * ratio * fundamental * spread.peakDeviation + (h == 0 ? 0.0 : spread.deviationHz)
                                + spread.rateMultiples * spread.modulationHz;
            for (int s = -sidebands; s <= sidebands; ++s)
            {
                const int low = (int) std::lround ((centreHz + s * rippleHz - half) * length / rate);
                const int high = (int) std::lround ((centreHz + s * rippleHz + half) * length / rate);
                for (int k = low - 5; k <= high + 5; ++k)
                    if (k >= 0 && k < bins)
                        masked[(size_t) k] = true;
            }
        }
    const int k0 = (int) std::lround (fundamental * length / rate);
    double reference = 0.0;
    for (int k = k0 - 3; k <= k0 + 3; ++k)
        reference = std::max (reference, power[(size_t) k]);
    nonHarmonicPeak worst;
    for (int k = 1; k + 1 < bins && k * rate / length <= topHz; ++k)
        if (k * rate / length >= bottomHz && ! masked[(size_t) k] && power[(size_t) k] > power[(size_t) k - 1] && power[(size_t) k] >= power[(size_t) k + 1])
        {
            const double dbc = 10.0 * std::log10 (power[(size_t) k] / reference + 1e-40);
            if (dbc > worst.dbc)
                worst = { dbc, k * rate / length };
        }
    return worst;
}

// The strongest alias in the audible band (up to `topHz`): the strongest peak that is neither a harmonic nor a
// sideband of one (or of DC) at a multiple of the supply's ripple frequency up to `sidebands` away (the hum an
// amplifier's sagging supply modulates the tone with is no alias).
inline nonHarmonicPeak strongestAliasBetween (const std::vector<float>& x, double rate, double fundamental, double rippleHz,
                                              int sidebands, double bottomHz, double topHz, int length = 16384)
{
    return strongestOutsideSpread (x, rate, fundamental, {}, rippleHz, sidebands, bottomHz, topHz, length);
}

inline nonHarmonicPeak strongestAudibleAlias (const std::vector<float>& x, double rate, double fundamental, double rippleHz,
                                              int sidebands = 2, double topHz = 20000.0, int length = 16384)
{
    return strongestAliasBetween (x, rate, fundamental, rippleHz, sidebands, 0.0, topHz, length);
}

// The strongest peak that is no harmonic of the fundamental (nor DC), anywhere below half the rate.
inline nonHarmonicPeak strongestNonHarmonic (const std::vector<float>& x, double rate, double fundamental, int length = 16384)
{
    return strongestAudibleAlias (x, rate, fundamental, 0.0, 0, rate / 2.0, length);
}
} // namespace tubeforge::test
