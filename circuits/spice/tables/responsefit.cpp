// A path filter's fit to its circuit's response: the digital roots moved, by damped least squares over the audio
// band, until their cascade follows the analog roots in magnitude (and at rates up to 50 kHz in phase as well), the
// fit towards a lighter phase where that one strays in magnitude, and the second fit at the top of the band
// (topofbandfit.cpp) where the phase or the delay is still missed.

#include "circuits/spice/tables/exactcomplex.h"
#include "circuits/spice/tables/responsefit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tubeforge
{
namespace responsefit
{
namespace
{
using exactcomplex::logOf;
using exactcomplex::magnitudeOf;
using exactcomplex::quotientOf;

// The band over which a design follows its analog roots: 48 frequencies evenly spaced in log frequency from 20 Hz
// to 20 kHz or 0.45 of the sample rate, whichever is lower.
std::vector<double> fitGrid (double fs)
{
    const int count = 48;
    const double low = 20.0, high = std::min (20000.0, 0.45 * fs);
    std::vector<double> grid;
    if (high <= low)
        return grid;
    for (int k = 0; k < count; ++k)
        grid.push_back (low * std::pow (high / low, k / (count - 1.0)));
    return grid;
}

// The free coordinates of the digital roots: a real root moves along the real axis, a complex root together with
// its conjugate (the next entry) anywhere in its half plane. A root on the unit circle (a DC block, a notch) stays,
// and so does a slow root (within 2 pi 200 Hz / fs of z = 1), which its plain mapping already places well, a
// complex root without its conjugate beside it, and a pole left of -0.9: the steps keep poles right of that, and
// the all-pass that stands for the delay of poles far above the band starts there when the delay is short (under
// 1/19 of a sample); left free it would fail every step and hold all the other roots where they were mapped.
struct rootCoordinates
{
    struct slot
    {
        std::vector<complexd>* list;
        size_t index;
        bool complex;
        bool isPole;
        bool inverted;  // a zero outside the unit circle, moved by its inverse (see freeTop)
    };
    std::vector<size_t> owners;  // the slot of each coordinate
    std::vector<slot> slots;

    // With `freeTop` (a fit that shapes the band above 20 kHz) a pole left of -0.9 moves too, and a zero outside the
    // unit circle moves by its inverse: a real zero may then pass through infinity to the other side of the origin
    // (a zero at -6 and one at +24 are neighbours there, and the phase of the band between them differs by much).
    rootCoordinates (std::vector<complexd>& poles, std::vector<complexd>& zeros, double fs, bool freeTop = false)
    {
        const double slow = 2.0 * 3.141592653589793 * 200.0 / fs;
        for (auto* list : { &poles, &zeros })
            for (size_t i = 0; i < list->size(); ++i)
            {
                const complexd r = (*list)[i];
                const bool isPole = list == &poles;
                if (std::abs (std::abs (r) - 1.0) < 1e-9 || std::abs (1.0 - r) < slow
                    || (isPole && r.real() < -0.9 && ! freeTop))
                    continue;
                const bool inverted = freeTop && ! isPole && std::abs (r) > 1.0;
                if (r.imag() == 0.0)
                {
                    owners.push_back (slots.size());
                    slots.push_back ({ list, i, false, isPole, inverted });
                }
                else if (i + 1 < list->size() && (*list)[i + 1] == std::conj (r))
                {
                    owners.insert (owners.end(), 2, slots.size());
                    slots.push_back ({ list, i++, true, isPole, inverted });
                }
            }
    }

    // The change of ln H (complex: ln |H| and the phase) at u when slot `which` moves from `from` to its present
    // place (its conjugate too): + for a zero, - for a pole. Formed from the ratio of the factors, so that no branch
    // cut of the logarithm lies between the two places.
    complexd shareChange (size_t which, complexd u, complexd from) const
    {
        const auto& s = slots[which];
        const complexd r = (*s.list)[s.index];
        complexd v = logOf (quotientOf (u - r, u - from));
        if (s.complex)
            v += logOf (quotientOf (u - std::conj (r), u - std::conj (from)));
        return s.isPole ? -v : v;
    }

    complexd place (size_t which) const { return (*slots[which].list)[slots[which].index]; }

    // A slot's coordinates from its root's place and back: the place itself, or its inverse (a root at infinity
    // stands in as 1e300).
    static complexd coordinateOf (const slot& s, complexd r) { return s.inverted ? 1.0 / r : r; }
    static complexd placeOf (const slot& s, complexd x)
    {
        if (! s.inverted)
            return x;
        return x == complexd {} ? complexd { 1e300, 0.0 } : 1.0 / x;
    }

    std::vector<double> get() const
    {
        std::vector<double> x;
        for (const auto& s : slots)
        {
            const complexd c = coordinateOf (s, (*s.list)[s.index]);
            x.push_back (c.real());
            if (s.complex)
                x.push_back (c.imag());
        }
        return x;
    }

    void set (const std::vector<double>& x) const
    {
        size_t j = 0;
        for (const auto& s : slots)
        {
            if (s.complex)
            {
                const complexd r = placeOf (s, { x[j], x[j + 1] });
                (*s.list)[s.index] = r;
                (*s.list)[s.index + 1] = std::conj (r);
                j += 2;
            }
            else
                (*s.list)[s.index] = { placeOf (s, { x[j++], 0.0 }).real(), 0.0 };
        }
    }
};

// Solves a x = b in place by Gaussian elimination with partial pivoting; false when a is singular.
bool solveLinear (std::vector<double>& a, std::vector<double>& b, size_t n)
{
    for (size_t c = 0; c < n; ++c)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::abs (a[r * n + c]) > std::abs (a[pivot * n + c]))
                pivot = r;
        if (! (std::abs (a[pivot * n + c]) > 1e-300))
            return false;
        if (pivot != c)
        {
            for (size_t k = 0; k < n; ++k)
                std::swap (a[c * n + k], a[pivot * n + k]);
            std::swap (b[c], b[pivot]);
        }
        for (size_t r = c + 1; r < n; ++r)
        {
            const double f = a[r * n + c] / a[c * n + c];
            for (size_t k = c; k < n; ++k)
                a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    for (size_t c = n; c-- > 0;)
    {
        double s = b[c];
        for (size_t k = c + 1; k < n; ++k)
            s -= a[c * n + k] * b[k];
        b[c] = s / a[c * n + c];
    }
    return true;
}

// The largest difference of ln |H| from the analog's up to 10.5 kHz, their weighted mean taken off.
double worstMagnitude (const fitBand& band, const std::vector<complexd>& poles, const std::vector<complexd>& zeros)
{
    std::vector<complexd> raw;
    const auto r = responseResiduals (poles, zeros, band, raw);
    double worst = 0.0;
    for (size_t k = 0; k < band.size(); ++k)
        if (std::arg (band.points[k]) <= band.innerLimit)
            worst = std::max (worst, std::abs (r[k] / band.magnitudeWeight[k]));
    return worst;
}
} // namespace

// ln of the product of (z - zeros) / (z - poles) at z = e^(j theta), or of (jw - zeros) / (jw - poles) in the
// s-plane: ln |H| and the phase, the phase only modulo 2 pi.
complexd logResponse (const std::vector<complexd>& poles, const std::vector<complexd>& zeros, complexd at)
{
    complexd product { 1.0, 0.0 };
    double scale = 0.0;  // ln of the magnitude taken out of the product as it grows, so that it never overflows
    auto take = [&] (complexd factor, bool divide) {
        const double m = magnitudeOf (factor);
        if (m == 0.0)
        {
            scale += divide ? 1e300 : -1e300;
            return;
        }
        product *= divide ? std::conj (factor) / m : factor / m;
        product /= magnitudeOf (product);
        scale += divide ? -std::log (m) : std::log (m);
    };
    for (const auto& z : zeros)
        take (at - z, false);
    for (const auto& p : poles)
        take (at - p, true);
    return { scale, std::arg (product) };
}

std::vector<double> responseResiduals (const std::vector<complexd>& digitalPoles, const std::vector<complexd>& digitalZeros,
                                       const fitBand& band, std::vector<complexd>& raw)
{
    const double pi = 3.141592653589793;
    const size_t m = band.size();
    raw.resize (m);
    for (size_t k = 0; k < m; ++k)
        raw[k] = logResponse (digitalPoles, digitalZeros, band.points[k]) - band.targets[k];
    std::vector<double> r (2 * m);
    double magnitudeMean = 0.0, phaseMean = 0.0, magnitudeSum = 0.0, phaseSum = 0.0, previous = 0.0;
    for (size_t k = 0; k < m; ++k)
    {
        double phase = std::remainder (raw[k].imag(), 2.0 * pi);
        if (k > 0)
            phase = previous + std::remainder (phase - previous, 2.0 * pi);
        previous = phase;
        raw[k].imag (phase);
        magnitudeMean += band.magnitudeWeight[k] * raw[k].real();
        magnitudeSum += band.magnitudeWeight[k];
        phaseMean += band.phaseWeight[k] * phase;
        phaseSum += band.phaseWeight[k];
    }
    magnitudeMean /= std::max (magnitudeSum, 1e-300);
    phaseMean = pi * std::round (phaseMean / std::max (phaseSum, 1e-300) / pi);
    for (size_t k = 0; k < m; ++k)
    {
        r[k] = band.magnitudeWeight[k] * (raw[k].real() - magnitudeMean);
        r[m + k] = band.phaseWeight[k] * (raw[k].imag() - phaseMean);
    }
    return r;
}

double sumOfSquares (const std::vector<double>& r)
{
    double s = 0.0;
    for (double v : r)
        s += v * v;
    return s;
}

// Fits the digital roots to the band from where they are (see followAnalogResponse); the weighted residuals' sum
// of squares after the fit, or the start's when nothing better was found (the roots are then as given). `lead` is
// the phase lead of the result at 1.5 kHz, in samples of delay it lacks. A fit made beside that its caller gives up
// (`wanted`) ends with fitAbandoned at its next step.
double fitRoots (const fitBand& band, std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs,
                 double& lead, bool freeTop, const fitWanted* wanted)
{
    lead = 0.0;
    rootCoordinates coordinates (digitalPoles, digitalZeros, fs, freeTop);
    const size_t n = coordinates.get().size();
    const size_t m = band.size();
    std::vector<complexd> raw;
    auto residuals = [&] { return responseResiduals (digitalPoles, digitalZeros, band, raw); };
    if (n == 0 || m < n + 2)
        return sumOfSquares (residuals());
    const auto startPoles = digitalPoles, startZeros = digitalZeros;
    // Poles stay right of -0.9 but for those held there (see rootCoordinates).
    auto stable = [&] {
        for (size_t i = 0; i < digitalPoles.size(); ++i)
        {
            const complexd p = digitalPoles[i];
            if (! (std::abs (p) < 0.999999) || ((freeTop ? std::abs (p) >= 0.99 : p.real() < -0.9) && p != startPoles[i]))
                return false;
        }
        return true;
    };
    std::vector<double> x = coordinates.get(), r = residuals();
    const double startCost = sumOfSquares (r);
    double cost = startCost, damping = 1e-3;
    std::vector<double> jacobian (2 * m * n);
    // Damped least-squares steps from x until they stop paying.
    auto descend = [&] {
        damping = 1e-3;
        for (int iteration = 0; iteration < 30 && cost > 0.0; ++iteration)
        {
            if (wanted != nullptr)
                wanted->check();
            // Forward differences; a coordinate moves only its own root's share of ln H. The weighted means the
            // residuals take off are taken off the columns too (the phase's multiple of pi is constant nearby).
            coordinates.set (x);
            for (size_t i = 0; i < n; ++i)
            {
                const size_t owner = coordinates.owners[i];
                const complexd from = coordinates.place (owner);
                auto moved = x;
                const double h = 1e-7;
                moved[i] += h;
                coordinates.set (moved);
                double mean = 0.0, weights = 0.0;
                for (size_t k = 0; k < m; ++k)
                {
                    const complexd d = coordinates.shareChange (owner, band.points[k], from) / h;
                    jacobian[k * n + i] = d.real();
                    jacobian[(m + k) * n + i] = band.phaseWeight[k] * d.imag();
                    mean += band.magnitudeWeight[k] * d.real();
                    weights += band.magnitudeWeight[k];
                }
                mean /= weights;
                for (size_t k = 0; k < m; ++k)
                    jacobian[k * n + i] = band.magnitudeWeight[k] * (jacobian[k * n + i] - mean);
                coordinates.set (x);
            }
            // The normal matrix is symmetric: its upper half is summed (point by point, in the band's order) and
            // mirrored, which gives the lower half the same sums.
            std::vector<double> normal (n * n, 0.0), gradient (n, 0.0);
            for (size_t k = 0; k < 2 * m; ++k)
            {
                const double* row = &jacobian[k * n];
                for (size_t i = 0; i < n; ++i)
                {
                    gradient[i] -= row[i] * r[k];
                    double* sums = &normal[i * n];
                    for (size_t j = i; j < n; ++j)
                        sums[j] += row[i] * row[j];
                }
            }
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < i; ++j)
                    normal[i * n + j] = normal[j * n + i];
            bool improved = false;
            while (! improved && damping < 1e8)
            {
                auto a = normal;
                auto step = gradient;
                for (size_t i = 0; i < n; ++i)
                    a[i * n + i] += damping * (normal[i * n + i] + 1e-12);
                if (solveLinear (a, step, n))
                {
                    auto trial = x;
                    for (size_t i = 0; i < n; ++i)
                        trial[i] += step[i];
                    coordinates.set (trial);
                    // A step that leaves a pole unstable is refused before the band is evaluated for it.
                    if (stable())
                    {
                        auto rt = residuals();
                        const double c = sumOfSquares (rt);
                        if (c < cost)
                        {
                            improved = true;
                            const bool converged = c > cost * (1.0 - 1e-6);
                            x = trial;
                            r = std::move (rt);
                            cost = c;
                            damping = std::max (1e-9, damping * 0.1);
                            if (converged)
                                iteration = 30;
                            break;
                        }
                    }
                }
                damping *= 10.0;
            }
            coordinates.set (x);
            if (! improved)
                break;
        }
    };
    descend();
    // A zero and its mirror image in the unit circle (1 / conj z) give the same magnitude but for a constant, the
    // outer one with more delay: the steps cannot carry a real zero across the circle (the band's magnitude would
    // have to pass through a notch), so each zero is tried mirrored, and the steps resume after every mirror taken.
    for (int round = 0; round < 4; ++round)
    {
        bool mirrored = false;
        for (size_t i = 0, j = 0; i < coordinates.slots.size(); j += coordinates.slots[i].complex ? 2 : 1, ++i)
        {
            if (coordinates.slots[i].isPole)
                continue;
            auto trial = x;
            const auto& s = coordinates.slots[i];
            const complexd z = rootCoordinates::placeOf (s, { x[j], s.complex ? x[j + 1] : 0.0 });
            if (std::abs (z) < 1e-6 || ! (std::abs (z) < 1e6))
                continue;
            const complexd image = rootCoordinates::coordinateOf (s, 1.0 / std::conj (z));
            trial[j] = image.real();
            if (s.complex)
                trial[j + 1] = image.imag();
            coordinates.set (trial);
            const auto rt = residuals();
            const double c = sumOfSquares (rt);
            // Mirrors change the magnitude's shape by rounding alone: one is taken for its phase, never for that.
            if (c < cost * (1.0 - 1e-6))
            {
                x = trial;
                r = rt;
                cost = c;
                mirrored = true;
            }
            coordinates.set (x);
        }
        if (! mirrored)
            break;
        descend();
    }
    if (! (cost < startCost) || ! stable())
    {
        digitalPoles = startPoles;
        digitalZeros = startZeros;
        cost = sumOfSquares (residuals());
    }
    // The phase error (unwrapped, its multiple of pi aside) where the band passes 1.5 kHz, as delay.
    for (size_t k = 0; k < m; ++k)
        if (std::arg (band.points[k]) >= 2.0 * 3.141592653589793 * 1500.0 / fs)
        {
            const double error = r[m + k] / band.phaseWeight[k];
            lead = error / std::arg (band.points[k]);
            break;
        }
    return cost;
}

namespace
{

// The result of a fit with a lighter phase: the roots and their worst magnitude, once made.
struct lighterPhaseFit
{
    std::vector<complexd> poles, zeros;
    double worst = 0.0;
    bool done = false;

    void set (std::vector<complexd> p, std::vector<complexd> z, double w)
    {
        poles = std::move (p);
        zeros = std::move (z);
        worst = w;
        done = true;
    }
};
} // namespace
} // namespace responsefit

using namespace responsefit;

void followAnalogResponseAfresh (const std::vector<complexd>& analogPoles, const std::vector<complexd>& analogZeros,
                                 std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs)
{
    const double pi = 3.141592653589793;
    const auto grid = fitGrid (fs);
    const bool withPhase = fitsPhase (fs);
    fitBand band;
    band.innerLimit = 2.0 * pi * 10500.0 / fs;
    double loudest = -std::numeric_limits<double>::infinity();
    for (double f : grid)
        loudest = std::max (loudest, logResponse (analogPoles, analogZeros, { 0.0, 2.0 * pi * f }).real());
    // Deep notches would dominate a fit in decibels; the band 60 dB below the loudest point is left out.
    for (double f : grid)
    {
        const complexd t = logResponse (analogPoles, analogZeros, { 0.0, 2.0 * pi * f });
        if (std::isfinite (t.real()) && t.real() > loudest - 6.9)
        {
            band.points.push_back (std::polar (1.0, 2.0 * pi * f / fs));
            band.targets.push_back (t);
            const bool inner = std::arg (band.points.back()) <= band.innerLimit;
            band.magnitudeWeight.push_back (1.0);
            band.phaseWeight.push_back (withPhase ? (inner ? (f >= 200.0 && f <= 3000.0 ? 1.0 : 0.3) : 0.03) : 0.0);
        }
    }
    const auto mappedPoles = digitalPoles, mappedZeros = digitalZeros;
    double lead = 0.0;
    const double cost = fitRoots (band, digitalPoles, digitalZeros, fs, lead);
    // A path that still runs ahead of its circuit lacks the delay of roots far above the band that its magnitude
    // cannot show, and a path fitted only roughly lacks freedom: one first-order all-pass (a pole inside the circle
    // and its mirror zero outside) is offered to the fit, with the delay the path lacks or a quarter of a sample,
    // and kept when it halves the misfit.
    // The phase is never bought with the tone: where the result strays more than 0.1 dB from the magnitude up to
    // 10.5 kHz, the fit is made again with the phase counting less (from a third down to nothing) and the first
    // result within 0.1 dB is taken, or else the one that strays least. The steps are fine: a path whose magnitude
    // rises on past Nyquist (a zero in the band whose poles lie far above it) lags its circuit by 0.26 samples at
    // 1 kHz fitted with a twentieth of the phase's weight, by 0.6 fitted without it.
    const double tenthOfADecibel = 0.05 / 8.686;
    const double shares[] = { 0.3, 0.1, 0.05, 0.03, 0.01, 0.0 };
    constexpr size_t shareCount = std::size (shares);
    lighterPhaseFit lighterFits[shareCount];
    fitWanted lighterWanted[shareCount];
    // Gives up the lighter fits from `first` on that are running beside: their results will not be looked at.
    auto notWantedFrom = [&] (size_t first) {
        for (size_t i = first; i < shareCount; ++i)
            lighterWanted[i].notWanted = true;
    };
    auto fitLighter = [&] (size_t which) {
        auto lighter = band;
        for (auto& w : lighter.phaseWeight)
            w *= shares[which];
        auto poles = mappedPoles, zeros = mappedZeros;
        double ahead = 0.0;
        fitRoots (lighter, poles, zeros, fs, ahead, false, &lighterWanted[which]);
        double w = worstMagnitude (band, poles, zeros);
        // A lighter phase can leave the path ahead of its circuit (a low order that cannot follow a roll-off going on
        // past Nyquist with its magnitude and its phase both): the all-pass of that delay is offered again, and taken
        // where it keeps the magnitude and follows the phase better (a buffer's 3.7 kHz pole pair: 0.27 samples
        // ahead at 1 kHz without, 0.02 with it).
        if (shares[which] > 0.0 && ahead > 0.03 && ahead < 4.0)
        {
            auto delayedPoles = poles, delayedZeros = zeros;
            const double c = (1.0 - ahead) / (1.0 + ahead);
            delayedPoles.push_back ({ -c, 0.0 });
            delayedZeros.push_back ({ -1.0 / c, 0.0 });
            double unused = 0.0;
            fitRoots (lighter, delayedPoles, delayedZeros, fs, unused, false, &lighterWanted[which]);
            const double wd = worstMagnitude (band, delayedPoles, delayedZeros);
            std::vector<complexd> raw;
            if ((wd <= tenthOfADecibel || wd < w)
                && sumOfSquares (responseResiduals (delayedPoles, delayedZeros, band, raw))
                       < sumOfSquares (responseResiduals (poles, zeros, band, raw)))
            {
                poles = std::move (delayedPoles);
                zeros = std::move (delayedZeros);
                w = wd;
            }
        }
        lighterFits[which].set (std::move (poles), std::move (zeros), w);
    };

    // A path that still runs ahead of its circuit lacks the delay of roots far above the band that its magnitude
    // cannot show, and a path fitted only roughly lacks freedom: one first-order all-pass (a pole inside the circle
    // and its mirror zero outside) is offered to the fit, with the delay the path lacks or a quarter of a sample,
    // and kept when it halves the misfit. Such a path mostly strays from the magnitude too: the first two fits with a
    // lighter phase (which start from the mapped roots, whatever the all-pass's fit gives) run beside it, and are
    // given up once the result is known to keep the magnitude without them.
    const double roughly = 1e-4 * static_cast<double> (band.size());
    double worst = 0.0;
    if (withPhase && (lead > 0.03 || cost > roughly) && lead < 4.0)
    {
        besideWork besideFirst = runBeside ([&] { fitLighter (0); });
        besideWork besideSecond = runBeside ([&] { fitLighter (1); });
        auto joinBeside = [&] {
            if (besideFirst.joinable())
                besideFirst.join();
            if (besideSecond.joinable())
                besideSecond.join();
        };
        auto poles = digitalPoles, zeros = digitalZeros;
        const double delay = std::max (lead, 0.25);
        const double c = (1.0 - delay) / (1.0 + delay);  // (c + 1/z) / (1 + c/z) delays by (1 - c) / (1 + c) at DC
        poles.push_back ({ -c, 0.0 });
        zeros.push_back ({ -1.0 / c, 0.0 });
        double after = 0.0;
        double allPassCost = 0.0;
        try
        {
            allPassCost = fitRoots (band, poles, zeros, fs, after);
            if (allPassCost < 0.5 * cost)
            {
                digitalPoles = std::move (poles);
                digitalZeros = std::move (zeros);
            }
            worst = worstMagnitude (band, digitalPoles, digitalZeros);
        }
        catch (...)
        {
            notWantedFrom (0);
            joinBeside();
            throw;
        }
        if (worst <= tenthOfADecibel)
            notWantedFrom (0);
        // The second lighter fit is looked at only where the first, once made, still strays: otherwise it is given
        // up where it has got to.
        if (besideFirst.joinable())
            besideFirst.join();
        if (lighterFits[0].done && std::min (worst, lighterFits[0].worst) <= tenthOfADecibel)
            notWantedFrom (1);
        joinBeside();
    }
    else if (withPhase)
        worst = worstMagnitude (band, digitalPoles, digitalZeros);
    // The lighter fits are taken in order; each one not made yet runs with the next one beside it (a path that needs
    // one mostly needs two), and the next is given up when the one taken is close enough.
    for (size_t i = 0; i < shareCount; ++i)
    {
        if (worst <= tenthOfADecibel)
            break;
        besideWork beside;
        auto joinBeside = [&] {
            if (beside.joinable())
                beside.join();
        };
        try
        {
            if (! lighterFits[i].done)
            {
                if (i + 1 < shareCount && ! lighterFits[i + 1].done)
                    beside = runBeside ([&, i] { fitLighter (i + 1); });
                fitLighter (i);
            }
        }
        catch (...)
        {
            notWantedFrom (i + 1);
            joinBeside();
            throw;
        }
        auto& fitted = lighterFits[i];
        if (fitted.worst < worst)
        {
            worst = fitted.worst;
            digitalPoles = std::move (fitted.poles);
            digitalZeros = std::move (fitted.zeros);
        }
        if (worst <= tenthOfADecibel)
            notWantedFrom (i + 1);
        joinBeside();
    }
    if (withPhase)
        followPhaseAtTopOfBand (band, analogPoles, analogZeros, digitalPoles, digitalZeros, fs);
}
} // namespace tubeforge
