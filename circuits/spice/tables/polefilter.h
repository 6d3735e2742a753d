#pragma once
// polefilter_base<T,N,M>: the pole cascade of a circuit's path together with its design: the path's roots in the
// s-plane and its AC reference gains become a digital cascade in the design bank (root mapping, pairing into
// sections, the fit to the analog response, the gain), and an install puts that design into service at once, by a
// glide or by a crossfade. The per-sample run and both transitions are the cascade's (polecascade.h); the design
// never touches what `process` reads. The design's bodies are in polefilter.cpp, instantiated there for the
// cascades the system uses, so a change to them rebuilds one object; the pairing order of the roots is in
// rootordering.cpp, the fit to the analog response in responsefit.cpp and topofbandfit.cpp.

#include "circuits/spice/tables/mathkernel.h"
#include "circuits/spice/tables/polecascade.h"
#include "framework/turnsmoothing.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <vector>

namespace tubeforge
{
using complexd = std::complex<double>;

// The design's placement of an s-plane root (rad/s) in the z-plane: r = exp(pi tanh(sigma / (pi fs))),
// theta = pi tanh(omega / (pi fs)). Close to exp(s / fs) for slow roots; never folds past Nyquist.
inline complexd mapRootToZ (complexd s, double fs)
{
    const double pi = 3.141592653589793;
    const double r = std::exp (pi * std::tanh (s.real() / (pi * fs)));
    const double theta = pi * std::tanh (s.imag() / (pi * fs));
    return { r * std::cos (theta), r * std::sin (theta) };
}

// The real zero q inside the unit circle whose magnitude at a quarter of the sample rate, taken relative to DC, is
// the square root of m: (1 + q^2) / (1 - q)^2 = m, that is (1 - m) q^2 + 2 m q + (1 - m) = 0, whose two roots
// multiply to 1 (the form without cancellation; 0 for m = 1). Positive for m above 1 (a rise), negative below.
inline double inBandZeroFor (double m)
{
    const double root = std::sqrt (std::max (0.0, 4.0 * (2.0 * m - 1.0)));
    return 2.0 * (m - 1.0) / (2.0 * m + root);
}

// The digital image of a real root s far above Nyquist (|s| > pi fs): a real zero q near the origin whose magnitude
// against frequency, taken relative to DC, equals the root's own (1 + (w / s)^2)^(1/2) (a zero) or its inverse (a
// pole) at a quarter of the sample rate, and stays close to it over the band: -q for a pole, +q for a zero.
inline complexd farRootImage (complexd s, bool pole, double fs)
{
    const double pi = 3.141592653589793;
    const double w = 0.5 * pi * fs, a = std::abs (s.real());
    const double k = 1.0 + (w / a) * (w / a);  // a zero's squared gain at w against DC
    return { inBandZeroFor (pole ? 1.0 / k : k), 0.0 };
}

// The digital image of one root of a complex pair far above Nyquist (|s| > pi fs): a real zero near the origin; the
// pair's two images together give the pair's magnitude at a quarter of the sample rate relative to DC (for a pole
// pair its inverse). Mapped as it is, such a root would land near z = -1 and bend the top of the band.
inline complexd farPairImage (complexd s, bool pole, double fs)
{
    const double pi = 3.141592653589793;
    const complexd jw { 0.0, 0.5 * pi * fs };
    const double n = std::norm (s);
    const double k = std::norm ((jw - s) * (jw - std::conj (s))) / (n * n);  // the pair's squared gain at w
    const double m = std::sqrt (k);                                          // each image's share
    return { inBandZeroFor (pole ? 1.0 / m : m), 0.0 };
}

// Decibels of a linear magnitude in the system's scale: 8.656 ln x; the lowest float for x <= 0.
inline double gainToDb (double x)
{
    return x > 0.0 ? 8.656 * std::log (x) : -3.4028234663852886e38;
}

// The fit bound of one design attempt: 1.05^(attempt + 1), rounded to single precision (1.0499999523162842 on the
// first attempt, 1.628894567489624 on the tenth).
double poleZeroFitBound (int attempt);

// For each pole in list order, removes it together with the first zero that `isNear` pairs with it; the same list
// position is examined again after a removal.
template <typename Near>
void cancelNearPairs (std::vector<complexd>& poles, std::vector<complexd>& zeros, Near isNear)
{
    for (size_t i = 0; i < poles.size();)
    {
        bool cancelled = false;
        for (size_t k = 0; k < zeros.size() && ! cancelled; ++k)
            if (isNear (poles[i], zeros[k]))
            {
                poles.erase (poles.begin() + static_cast<std::ptrdiff_t> (i));
                zeros.erase (zeros.begin() + static_cast<std::ptrdiff_t> (k));
                cancelled = true;
            }
        if (! cancelled)
            ++i;
    }
}

// Orders s-plane roots for pairing into sections: cancels near pole-zero pairs, then takes complex poles with the
// nearest zeros, complex zeros with the nearest poles, the remaining real poles with their nearest zeros and the
// remaining zeros, each by dominance (|z| of the mapped root). Conjugates are added. Empties the analog lists.
void orderPolesAndZeros (std::vector<complexd>& analogPoles, std::vector<complexd>& analogZeros,
                         std::vector<complexd>& orderedPoles, std::vector<complexd>& orderedZeros, double sampleRate);

// Moves digital roots (conjugates as adjacent entries) so that their cascade follows the analog roots' response in
// magnitude and in phase over the audio band up to 20 kHz or 0.45 of the sample rate (a damped least-squares fit of
// ln H, gain and its sign aside): a digital path then keeps its circuit's timing as well as its tone, with no delay
// added. Each root keeps its place in its list; poles stay inside the unit circle, zeros may leave it. Kept only when
// the fit improves on the roots given. A fit of the same roots at the same rate made before is recalled from a
// process-wide table (fitmemo.cpp); followAnalogResponseAfresh always fits. A result that still misses the phase
// (5 degrees to 10 kHz) or the delay (0.05 samples at 1 kHz) is fitted once more towards the smallest worst figure,
// with one more section offered, and that fit is kept where it is closer in magnitude and phase both.
// Whether a fit at that rate follows the phase as well: at rates up to 50 kHz. At an oversampled rate a mapped
// root's phase is already close to its circuit's over the audio band, and the fit keeps to the magnitude alone (the
// feedback loops of the amplifiers whose power sections run oversampled were tuned against such designs).
inline bool fitsPhase (double fs)
{
    return fs <= 50000.0;
}

void followAnalogResponse (const std::vector<complexd>& analogPoles, const std::vector<complexd>& analogZeros,
                           std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs);
// Whether followAnalogResponse recalls fits made before (on unless set: off, every fit is made afresh and none is
// kept, for tests that compare analyses made in different ways).
void setPathFitsRecalled (bool on);
void followAnalogResponseAfresh (const std::vector<complexd>& analogPoles, const std::vector<complexd>& analogZeros,
                                 std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs);

// The input limits of a design: a root whose real or imaginary part exceeds 1e15 in magnitude is dropped, and so is
// a zero whose real part is above 1e6 rad/s.
inline bool acceptsPole (complexd p)
{
    return std::abs (p.real()) <= 1e15 && std::abs (p.imag()) <= 1e15;
}
inline bool acceptsZero (complexd z)
{
    return acceptsPole (z) && z.real() <= 1e6;
}

template <typename T, int N, int M>
class polefilter_base : public mathkernel, public poleCascade<T, N, M>
{
    using cascade = poleCascade<T, N, M>;

public:
    using typename cascade::bankT;
    using typename cascade::glideBankT;
    using typename cascade::stateSet;
    using cascade::maxOrder;
    using cascade::glideSteps;
    using cascade::activeBank;
    using cascade::activeState;
    using cascade::stagedBank;
    using cascade::transitionSamples;

    // A pole cascade has no transfer curve to lay out.
    void sampleCurve (double& from, double& to, std::vector<double>& values) override
    {
        from = to = 0.0;
        values.clear();
    }

    //==================================================================================================================
    // Design (runs without a lock; writes only design-side fields).

    // Empties the ordered, digital and AC lists.
    void reset()
    {
        orderedPoles.clear();
        orderedZeros.clear();
        digitalPoles.clear();
        digitalZeros.clear();
        acMagnitudes.clear();
        acPhasors.clear();
        acFrequencies.clear();
        acReferenceIncomplete = false;
    }

    void orderPolesAndZeros() { tubeforge::orderPolesAndZeros (analogPoles, analogZeros, orderedPoles, orderedZeros, sampleRate); }

    // Maps the ordered roots to the z-plane for one retry. Retry 0 maps them as they are; retry k >= 1 drops the
    // first right-half-plane pole and replaces the k-th real stable pole by a complex pair. False when this retry
    // has nothing to try.
    bool mapPoles (int retry);

    // Pairs the digital roots into sections of the design bank, fits the gain against the AC reference and decides
    // `valid`, `mismatch` and `structureChanged`. A design with more poles than the bank can run is refused.
    void buildSections (int attempt);

    // The response of the digital roots at z, section by section, each polynomial by Horner's rule (1 without poles).
    complexd digitalResponse (complexd z) const;

    // The whole design of one path from its roots (rad/s) and its AC reference gains at `frequencies` (Hz). Its
    // outcome is read from `valid`, `structureChanged`, `mismatch` and `designBank`. When the path has fewer
    // gains than frequencies the reference cannot be matched to its frequencies and the design is not valid.
    template <typename PoleList, typename ZeroList, typename FrequencyList, typename GainList>
    void setFromPoleZero (double fs, const PoleList& poles, const ZeroList& zeros, const FrequencyList& frequencies,
                          const GainList& gains, int attempt)
    {
        reset();
        for (const auto& p : poles)
            if (acceptsPole (complexd (p)))
                analogPoles.push_back (complexd (p));
        for (const auto& z : zeros)
            if (acceptsZero (complexd (z)))
                analogZeros.push_back (complexd (z));
        const size_t referenceCount = static_cast<size_t> (std::size (frequencies));
        if (static_cast<size_t> (std::size (gains)) < referenceCount)
            acReferenceIncomplete = true;
        else
        {
            size_t j = 0;
            for (const auto& fj : frequencies)
            {
                const double f = static_cast<double> (fj);
                const complexd h = complexd (*(std::begin (gains) + static_cast<std::ptrdiff_t> (j++)));
                if (f <= fs / 4.0)
                {
                    const double magnitude = std::abs (h);
                    acMagnitudes.push_back (magnitude);
                    acPhasors.push_back (h / magnitude);
                    acFrequencies.push_back (f);
                }
            }
        }
        sampleRate = fs;
        matchesReference = true;
        orderPolesAndZeros();
        for (int retry = 0;; ++retry)
        {
            designBank.resetHeader();
            digitalPoles.clear();
            digitalZeros.clear();
            if (! mapPoles (retry))
                break;
            if (retry == 0 && ! acMagnitudes.empty())
            {
                // The all-pass of the far poles' delay is a start the phase fit moves; a magnitude fit would bend
                // it, so it comes after that.
                if (fitsPhase (sampleRate))
                    delayLikeFarPoles();
                followAnalogResponse (orderedPoles, orderedZeros, digitalPoles, digitalZeros, sampleRate);
                if (! fitsPhase (sampleRate))
                    delayLikeFarPoles();
            }
            buildSections (attempt);
            if (valid)
                break;
        }
    }

    // One first-order section from a real pole and zero without AC reference; its four coefficients go to entry
    // (n0, n1, -d0, -d1). The all-pass sweep designs its table this way.
    void designPoleZeroPair (complexd pole, complexd zero, double fs, T entry[4]);


    //==================================================================================================================
    // Install (under the circuit lock).

    // Puts a valid design into service: at once (smooth false), as a glide when the cascade's structure is
    // unchanged, or as a crossfade when it changed (framework/turnsmoothing.h times both). True when a crossfade
    // started.
    bool installDesign (bool smooth) noexcept
    {
        if (! valid)
            return false;
        stagedBank = designBank;
        int glideLength = smooth ? glideSteps : 0;
        bool crossfade = false;
        if (structureChanged || stagedBank.order != activeBank.order)
        {
            structureChanged = false;
            crossfade = smooth;
            glideLength = 0;
        }
        if (crossfade)
        {
            this->startCrossfade (turnSmoothing::cascadeCrossfadeSamples (sampleRate));
            return true;
        }
        if (glideLength == 0)
        {
            this->switchToStaged();
            return false;
        }
        this->startGlide();
        return false;
    }

    // Switches the path to silence at once: gain 0, no sections, delay lines cleared.
    void setSilent() noexcept
    {
        designBank.resetHeader();
        designBank.gain = T (0);
        structureChanged = true;
        valid = true;
        stagedBank = designBank;
        structureChanged = false;
        this->switchToStaged();
    }

    //==================================================================================================================
    // Design fields.
    double sampleRate = 0.0;
    bool structureChanged = true;
    bool valid = false;
    double fitError = 0.0;
    std::vector<complexd> analogPoles, analogZeros, orderedPoles, orderedZeros;
    std::vector<complexd> digitalPoles, digitalZeros;
    std::vector<complexd> previousDigitalPoles, previousDigitalZeros;
    bankT designBank;
    std::vector<double> acMagnitudes;
    std::vector<complexd> acPhasors;
    std::vector<double> acFrequencies;
    double mismatch = 1.0;
    // The latest design needed more poles than `maxOrder`; it was refused (valid false, mismatch infinite).
    bool capacityExceeded = false;
    // The latest design's path had fewer AC gains than reference frequencies; it was refused.
    bool acReferenceIncomplete = false;
    // The latest design came from a path's roots and AC reference (not a single pole-zero pair): real roots far
    // above Nyquist then become their in-band images (farRootImage).
    bool matchesReference = false;


private:
    using section = typename bankT::section;

    static bool isStableReal (complexd p) { return p.real() < -0.01 && p.imag() == 0.0; }

    // A real pole far above Nyquist delays the band as well as tilting it: 1 / |p| seconds at low frequencies (a
    // Miller pole behind a source resistance lags a few degrees at 2 kHz). Its image, a zero near the origin,
    // carries the tilt and only part of that delay. One first-order all-pass adds what the images of all of them
    // leave out, keeping the fitted magnitude; a rest below a fiftieth of a sample (under a degree at 5 kHz and
    // 48 kHz) is not worth its section.
    void delayLikeFarPoles();

    // A real root above Nyquist, in a design matched to an AC reference.
    bool isFarReal (complexd r) const
    {
        return matchesReference && r.imag() == 0.0 && std::abs (r.real()) > 3.141592653589793 * sampleRate;
    }

    // A complex root above Nyquist, in a design matched to an AC reference.
    bool isFarComplex (complexd r) const
    {
        return matchesReference && r.imag() != 0.0 && std::abs (r) > 3.141592653589793 * sampleRate;
    }

    bool isFar (complexd r) const { return isFarReal (r) || isFarComplex (r); }

    // The in-band zero that stands for a far root (a zero, or a pole when `pole`).
    complexd farImage (complexd r, bool pole) const
    {
        return isFarReal (r) ? farRootImage (r, pole, sampleRate) : farPairImage (r, pole, sampleRate);
    }



    // Calls f (count, zeroCoefficients, poleCoefficients) for each section formed from the digital lists: the first
    // two roots of each list (or the last one), expanded into monic polynomials c0 + c1 z (+ z^2) or c0 + z.
    template <typename F>
    void forEachSectionPolynomial (F&& f) const;

    static void expand (const std::vector<complexd>& roots, size_t i, int count, complexd c[2]);

    void fitGain (int attempt);

    static double largestRelativeChange (const std::vector<complexd>& now, const std::vector<complexd>& before);
};
template <typename T, int N>
class polefilter : public polefilter_base<T, N, 2>
{
};

// The one flat filter of each netlist model: constructed, copied and destroyed, never designed or run.
template <typename T>
class polefilter_flat : public polefilter_base<double, 1, 24>
{
};

// Installs the design of a path whose AC analysis gave `gains`: nothing (false) when the list is empty or the design
// is not valid; otherwise at once, by a glide or by a crossfade (true when a crossfade started).
template <typename T, int N, int M, typename GainList>
bool installPoleFilter (polefilter_base<T, N, M>& filter, bool smooth, const GainList& gains)
{
    if (std::size (gains) == 0)
        return false;
    return filter.installDesign (smooth);
}

// After a design: a path whose design is not valid counts as a failed attempt, whether or not roots came back. Its
// root lists are emptied (so that the next pole-zero run recomputes them) and allGood becomes false.
template <typename T, int N, int M, typename PzResult>
void checkPoleZeroFit (const polefilter_base<T, N, M>& filter, PzResult& pzResult, bool& allGood)
{
    if (filter.valid)
        return;
    pzResult.poles.clear();
    pzResult.zeros.clear();
    allGood = false;
}

extern template class polefilter_base<double, 24, 2>;
extern template class polefilter_base<float, 2, 2>;
extern template class polefilter_base<double, 2, 2>;
extern template class polefilter_base<double, 1, 24>;
} // namespace tubeforge
