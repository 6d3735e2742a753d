// The cascade's design from its roots: mapping to the z-plane, sections, the gain against the AC reference; the
// fit to the circuit's response is in responsefit.cpp and topofbandfit.cpp, the pairing order of the roots in
// rootordering.cpp.
#include "circuits/spice/tables/polefilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
// Bound on the worst gain ratio, which fitGain compares with fitError. Attempt 0 allows 1.05,
// attempt 2 allows 1.157625, so each further attempt accepts a looser fit; negative attempts count
// as 0.
double poleZeroFitBound (int attempt)
{
    // 1.05^(attempt + 1) by repeated squaring, then to single precision, as the bound has always been compared.
    double result = 1.0, base = 1.05;
    for (int e = std::max (0, attempt) + 1; e > 0; e >>= 1)
    {
        if (e & 1)
            result *= base;
        base *= base;
    }
    return static_cast<double> (static_cast<float> (result));
}

//======================================================================================================================
// The cascade's design from its roots: mapping to the z-plane, sections, the gain against the AC reference.

template <typename T, int N, int M>
bool polefilter_base<T, N, M>::mapPoles (int retry)
{
    // Only the first pole in this open range counts as unstable; a real part of exactly 0 does
    // not.
    int unstable = -1;
    for (size_t i = 0; i < orderedPoles.size(); ++i)
        if (orderedPoles[i].real() > 0.0 && orderedPoles[i].real() < 628000.0)
        {
            unstable = static_cast<int> (i);
            break;
        }
    // A retry replaces the unstable pole and the retry-th stable real pole by one complex pair, so
    // it needs both. Both refusals come before any root is appended.
    if (unstable < 0 && retry > 0)
        return false;
    int stableReal = 0;
    for (const auto& p : orderedPoles)
        if (isStableReal (p))
            ++stableReal;
    if (unstable >= 0 && stableReal < retry)
        return false;

    // Far poles keep a slot at the origin here, and their effect on the band comes from the zeros
    // added below. The retry branch maps far poles directly, hence no such zeros there.
    if (retry == 0)
        for (const auto& p : orderedPoles)
            digitalPoles.push_back (isFar (p) ? complexd {} : mapRootToZ (p, sampleRate));
    else
    {
        const double sigmaU = orderedPoles[static_cast<size_t> (unstable)].real();
        std::vector<complexd> front;
        int seen = 0;
        for (size_t i = 0; i < orderedPoles.size(); ++i)
        {
            if (static_cast<int> (i) == unstable)
                continue;
            const auto& p = orderedPoles[i];
            if (isStableReal (p) && ++seen == retry)
            {
                // With sigmaK = -3000 and sigmaU = 1000, w is 4000 and the pair becomes -3000 ±
                // 4000j. Two poles go and two come, so the order is unchanged.
                const double sigmaK = p.real(), w = std::abs (sigmaK) + sigmaU;
                front.push_back (mapRootToZ ({ sigmaK, -w }, sampleRate));
                front.push_back (mapRootToZ ({ sigmaK, w }, sampleRate));
            }
            else
                digitalPoles.push_back (mapRootToZ (p, sampleRate));
        }
        // Sections take roots two at a time from index 0, so putting the conjugates in front keeps
        // them in one section with real coefficients.
        digitalPoles.insert (digitalPoles.begin(), front.begin(), front.end());
    }

    for (const auto& z : orderedZeros)
        digitalZeros.push_back (isFar (z) ? farImage (z, false) : mapRootToZ (z, sampleRate));
    // A pole far above Nyquist only tilts the band a little: a zero near the origin gives that tilt (the pole
    // itself, mapped, would sit at a fixed radius and roll the top of the band off far too early).
    if (retry == 0)
        for (const auto& p : orderedPoles)
            if (isFar (p))
                digitalZeros.push_back (farImage (p, true));

    cancelNearPairs (digitalPoles, digitalZeros, [] (complexd p, complexd z) { return std::abs (p - z) < 1e-10; });
    // Both lists must end up equally long, as a section reads the same indices from each. A root
    // at the origin has magnitude 1 everywhere on the unit circle, so padding alters phase but not
    // gain.
    while (digitalPoles.size() < digitalZeros.size())
        digitalPoles.push_back ({ 0.0, 0.0 });
    while (digitalZeros.size() < digitalPoles.size())
        digitalZeros.push_back ({ 0.0, 0.0 });
    // A pole outside the unit circle would make the recursion grow without limit. Moving it to the
    // origin changes the response, and fitGain then judges the result; a magnitude of exactly 1
    // stays.
    for (auto& p : digitalPoles)
        if (std::abs (p) > 1.0)
            p = { 0.0, 0.0 };
    return true;
}

template <typename T, int N, int M>
void polefilter_base<T, N, M>::buildSections (int attempt)
{
    const int order = static_cast<int> (digitalPoles.size());
    capacityExceeded = order > maxOrder;
    if (capacityExceeded)
    {
        // Infinite errors make an oversized design lose any comparison, and the stored previous
        // roots stay untouched.
        designBank.resetHeader();
        valid = false;
        fitError = mismatch = std::numeric_limits<double>::infinity();
        return;
    }
    designBank.order = order;
    designBank.sectionCount = 0;
    // The leading coefficient 1 is implied, and denominators are stored negated: poles 0.5 and
    // 0.25 give -0.125 and 0.75. Imaginary parts are dropped, which is exact only when a section
    // holds real roots or a conjugate pair.
    forEachSectionPolynomial ([this] (int count, const complexd* zc, const complexd* pc) {
        const int k = designBank.sectionCount;
        designBank.numerator (k, 0) = static_cast<T> (zc[0].real());
        designBank.denominator (k, 0) = static_cast<T> (-pc[0].real());
        if (count == 2)
        {
            designBank.numerator (k, 1) = static_cast<T> (zc[1].real());
            designBank.denominator (k, 1) = static_cast<T> (-pc[1].real());
        }
        ++designBank.sectionCount;
    });

    valid = true;
    fitError = 0.0;
    if (acReferenceIncomplete)
    {
        valid = false;
        fitError = std::numeric_limits<double>::infinity();
    }
    else if (! acMagnitudes.empty())
        fitGain (attempt);
    else
        designBank.gain = T (1);
    mismatch = fitError;

    // Only an accepted design becomes the new basis for comparison, so a refused attempt leaves
    // both the history and structureChanged as they were.
    if (valid)
    {
        structureChanged = false;
        if (digitalPoles.size() != previousDigitalPoles.size())
            structureChanged = true;
        else if (largestRelativeChange (digitalPoles, previousDigitalPoles) > 1.0
                 || largestRelativeChange (digitalZeros, previousDigitalZeros) > 1.0)
            structureChanged = true;
        previousDigitalPoles = digitalPoles;
        previousDigitalZeros = digitalZeros;
    }
}

// Response without the overall gain, computed from the double-precision roots rather than from the
// coefficients narrowed to T in designBank.
template <typename T, int N, int M>
complexd polefilter_base<T, N, M>::digitalResponse (complexd z) const
{
    complexd d { 1.0, 0.0 };
    forEachSectionPolynomial ([&] (int count, const complexd* zc, const complexd* pc) {
        const complexd num = count == 2 ? (z + zc[1]) * z + zc[0] : z + zc[0];
        const complexd den = count == 2 ? (z + pc[1]) * z + pc[0] : z + pc[0];
        d *= num / den;
    });
    return d;
}

// Designs a single section and copies its coefficients out, numerator first, denominator signs
// already negated. It overwrites this object's roots, sample rate and bank, and the gain is not
// handed back.
template <typename T, int N, int M>
void polefilter_base<T, N, M>::designPoleZeroPair (complexd pole, complexd zero, double fs, T entry[4])
{
    sampleRate = fs;
    matchesReference = false;
    reset();
    analogPoles.clear();
    analogZeros.clear();
    // A root beyond the limit, infinite or NaN is treated as absent.
    if (std::abs (pole) <= 1e15)
        analogPoles.push_back (pole);
    if (std::abs (zero) <= 1e15 && zero.real() <= 1e6)
        analogZeros.push_back (zero);
    designBank.resetHeader();
    orderPolesAndZeros();
    // With retry 0 mapPoles cannot refuse, so its result needs no check.
    mapPoles (0);
    buildSections (0);
    entry[0] = designBank.numerator (0, 0);
    entry[1] = designBank.numerator (0, 1);
    entry[2] = designBank.denominator (0, 0);
    entry[3] = designBank.denominator (0, 1);
}

template <typename T, int N, int M>
void polefilter_base<T, N, M>::delayLikeFarPoles()
{
    double rest = 0.0;
    for (const auto& p : orderedPoles)
        if (isFarReal (p))
        {
            const double image = farRootImage (p, true, sampleRate).real();  // the zero's place, at or below 0
            // A far pole delays by sampleRate / |p| samples at DC, of which its substitute zero
            // supplies -image / (1 - image). For 0.5 samples and an image at -0.25 that leaves 0.5
            // - 0.2 = 0.3.
            rest += sampleRate / std::abs (p.real()) + image / (1.0 - image);
        }
    // These limits keep c between 0 and about 0.96, so the pole lies inside the unit circle and 1
    // / c is finite.
    if (! (rest > 0.02 && rest < 1.0))
        return;
    // (c + 1/z) / (1 + c/z) delays by (1 - c) / (1 + c) samples at DC.
    const double c = (1.0 - rest) / (1.0 + rest);
    // For rest = 0.3, c is about 0.538. The pair has constant magnitude 1 / c on the unit circle,
    // which a gain fitted afterwards absorbs; sections must be built after this call to include
    // it.
    digitalPoles.push_back ({ -c, 0.0 });
    digitalZeros.push_back ({ -1.0 / c, 0.0 });
}

template <typename T, int N, int M>
template <typename F>
void polefilter_base<T, N, M>::forEachSectionPolynomial (F&& f) const
{
    const size_t n = digitalPoles.size();
    for (size_t i = 0; i < n; i += 2)
    {
        const int count = i + 1 < n ? 2 : 1;
        complexd zc[2], pc[2];
        expand (digitalZeros, i, count, zc);
        expand (digitalPoles, i, count, pc);
        f (count, zc, pc);
    }
}

template <typename T, int N, int M>
void polefilter_base<T, N, M>::expand (const std::vector<complexd>& roots, size_t i, int count, complexd c[2])
{
    // A missing root counts as one at the origin.
    const complexd r0 = i < roots.size() ? roots[i] : complexd {};
    if (count == 1)
    {
        c[0] = -r0;
        c[1] = {};
        return;
    }
    const complexd r1 = i + 1 < roots.size() ? roots[i + 1] : complexd {};
    c[0] = r0 * r1;
    c[1] = -(r0 + r1);
}

template <typename T, int N, int M>
void polefilter_base<T, N, M>::fitGain (int attempt)
{
    const double pi = 3.141592653589793;
    const size_t count = acMagnitudes.size();
    std::vector<double> ratios (count);
    std::vector<complexd> directions (count);
    T sum = T (0);
    for (size_t j = 0; j < count; ++j)
    {
        const double theta = 2.0 * pi * acFrequencies[j] / sampleRate;
        const complexd d = digitalPoles.empty() ? complexd { 1.0, 0.0 } : digitalResponse (std::polar (1.0, theta));
        ratios[j] = acMagnitudes[j] / std::abs (d);
        directions[j] = d / std::abs (d);
        sum = sum + static_cast<T> (ratios[j]);
    }
    const T meanGain = sum / static_cast<T> (count);
    const double gain = static_cast<double> (meanGain);
    double worst = 0.0;
    // Ratios 0.9 and 1.1 have mean 1.0 and give worst = 1 / 0.9 = 1.11, refused at attempt 0 but
    // accepted at attempt 2. A NaN ratio passes both comparisons unnoticed and is caught through
    // the gain's finite check.
    for (double r : ratios)
    {
        const double a = r / gain, b = gain / r;
        if (a > worst)
            worst = a;
        if (b > worst)
            worst = b;
    }
    fitError = worst;
    // Magnitudes carry no sign, so unit phasors decide it: if the design points along 1 where the
    // reference is -1, same is 2, opposite is 0, and the gain turns negative. A tie keeps it
    // positive.
    double same = 0.0, opposite = 0.0;
    for (size_t j = 0; j < count; ++j)
    {
        same += std::abs (directions[j] - acPhasors[j]);
        opposite += std::abs (-directions[j] - acPhasors[j]);
    }
    same /= static_cast<double> (count);
    opposite /= static_cast<double> (count);
    designBank.gain = same > opposite ? -meanGain : meanGain;
    // A gain that is not finite would silence the path through the output guard; such a design is refused.
    valid = fitError <= poleZeroFitBound (attempt) && std::isfinite (gain);
}

template <typename T, int N, int M>
double polefilter_base<T, N, M>::largestRelativeChange (const std::vector<complexd>& now, const std::vector<complexd>& before)
{
    // The divisor is the smaller signed value, not the smaller magnitude: 0.2 to 0.5 scores 1.5,
    // while -0.2 to -0.5 scores 0.6. A zero divisor falls back to the absolute difference.
    auto change = [] (double a, double b) {
        const double m = std::min (a, b);
        return m == 0.0 ? std::abs (a - b) : std::abs ((a - b) / m);
    };
    double largest = 0.0;
    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
    {
        largest = std::max (largest, change (now[i].real(), before[i].real()));
        largest = std::max (largest, change (now[i].imag(), before[i].imag()));
    }
    return largest;
}

// The member bodies live in a source file, so a new combination of parameters must be instantiated
// here before other code can link to it.
template class polefilter_base<double, 24, 2>;
template class polefilter_base<float, 2, 2>;
template class polefilter_base<double, 2, 2>;
template class polefilter_base<double, 1, 24>;
} // namespace tubeforge
