#include "circuits/spice/tables/polefilter.h"

#include "framework/besidework.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

namespace tubeforge
{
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

namespace
{
bool isComplexRoot (complexd s, double fs)
{
    return mapRootToZ (s, fs).imag() != 0.0;
}

// Removes and returns the root of `list` with the lowest score (the first on ties), among complex roots only when
// asked.
template <typename Score>
bool takeBest (std::vector<complexd>& list, bool complexOnly, double fs, complexd& taken, Score score)
{
    int best = -1;
    double bestScore = 0.0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (complexOnly && ! isComplexRoot (list[i], fs))
            continue;
        const double s = score (mapRootToZ (list[i], fs));
        if (best < 0 || s < bestScore)
        {
            best = static_cast<int> (i);
            bestScore = s;
        }
    }
    if (best < 0)
        return false;
    taken = list[static_cast<size_t> (best)];
    list.erase (list.begin() + best);
    return true;
}

// The most dominant root: the largest |z|.
bool takeMostDominant (std::vector<complexd>& list, bool complexOnly, double fs, complexd& taken)
{
    return takeBest (list, complexOnly, fs, taken, [] (complexd z) { return -std::abs (z); });
}

// The root nearest to `to` in the z-plane.
bool takeNearest (std::vector<complexd>& list, complexd to, bool complexOnly, double fs, complexd& taken)
{
    const complexd target = mapRootToZ (to, fs);
    return takeBest (list, complexOnly, fs, taken, [target] (complexd z) { return std::abs (z - target); });
}

// Takes complex roots of `leading` by dominance, each with its conjugate, and pairs each with the nearest complex
// root of `partner` (and its conjugate) or else with the two nearest remaining roots of `partner`.
void takeComplexGroups (std::vector<complexd>& leading, std::vector<complexd>& partner, std::vector<complexd>& leadingOut,
                        std::vector<complexd>& partnerOut, double fs)
{
    complexd r, q;
    while (takeMostDominant (leading, true, fs, r))
    {
        leadingOut.push_back (r);
        leadingOut.push_back (std::conj (r));
        if (takeNearest (partner, r, true, fs, q))
        {
            partnerOut.push_back (q);
            partnerOut.push_back (std::conj (q));
        }
        else
            for (int twice = 0; twice < 2; ++twice)
                if (takeNearest (partner, r, false, fs, q))
                    partnerOut.push_back (q);
    }
}
} // namespace

void orderPolesAndZeros (std::vector<complexd>& analogPoles, std::vector<complexd>& analogZeros,
                         std::vector<complexd>& orderedPoles, std::vector<complexd>& orderedZeros, double fs)
{
    // Near pole-zero pairs cancel before anything is mapped; a complex root stands for its conjugate too, so only
    // a real root cancels a real one and a complex root a complex one.
    cancelNearPairs (analogPoles, analogZeros, [] (complexd p, complexd z) {
        if ((p.imag() == 0.0) != (z.imag() == 0.0))
            return false;
        const double d = std::abs (p - z);
        const double m = std::abs (p);
        return (m == 0.0 ? d < 1e-4 : d / m < 1e-4) || (m < 20.0 && d < 3.0);
    });

    takeComplexGroups (analogPoles, analogZeros, orderedPoles, orderedZeros, fs);
    takeComplexGroups (analogZeros, analogPoles, orderedZeros, orderedPoles, fs);

    complexd p, z;
    while (takeMostDominant (analogPoles, false, fs, p))
    {
        orderedPoles.push_back (p);
        if (takeNearest (analogZeros, p, false, fs, z))
            orderedZeros.push_back (z);
    }
    while (takeMostDominant (analogZeros, false, fs, z))
        orderedZeros.push_back (z);
}

namespace
{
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

// The complex logarithm as the C library forms it, to the bit, without its cost near the unit circle: there it
// takes ln |w| from x^2 + y^2 - 1 formed exactly (the products split in halves, the parts added smallest first and
// re-sorted after each addition), and the library does that through qsort under a saved rounding mode, which made
// it a quarter of a path filter's fit. The same steps with the five parts sorted in place give the same bits;
// outside 0.5 <= max(|x|, |y|) < 2 (where the library scales) the library's own is used.
void productSplit (double& hi, double& lo, double x, double y)
{
    const double split = 134217729.0;  // 2^27 + 1
    double x1 = x * split, y1 = y * split;
    x1 = (x - x1) + x1;
    y1 = (y - y1) + y1;
    const double x2 = x - x1, y2 = y - y1;
    hi = x * y;
    lo = (((x1 * y1 - hi) + x1 * y2) + x2 * y1) + x2 * y2;
}

void sortByMagnitude (double* v, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && std::abs (v[j]) < std::abs (v[j - 1]); --j)
            std::swap (v[j], v[j - 1]);
}

double squaresLessOne (double x, double y)
{
    double v[5];
    productSplit (v[1], v[0], x, x);
    productSplit (v[3], v[2], y, y);
    v[4] = -1.0;
    sortByMagnitude (v, 5);
    for (int i = 0; i <= 3; ++i)
    {
        const double a = v[i + 1], b = v[i];
        v[i + 1] = a + b;
        v[i] = (a - v[i + 1]) + b;
        sortByMagnitude (v + i + 1, 4 - i);
    }
    return v[4] + v[3] + v[2] + v[1] + v[0];
}

complexd logOf (complexd w)
{
    double x = std::abs (w.real()), y = std::abs (w.imag());
    if (x < y)
        std::swap (x, y);
    if (! (x >= 0.5 && x < 2.0) || std::isnan (y))
        return std::log (w);
    const double epsilon = std::numeric_limits<double>::epsilon();
    double magnitude;
    if (x == 1.0)
        magnitude = std::log1p (y * y) / 2;
    else if (x > 1.0 && y < 1.0)
    {
        double d = (x - 1.0) * (x + 1.0);
        if (y >= epsilon)
            d += y * y;
        magnitude = std::log1p (d) / 2;
    }
    else if (x < 1.0 && y < epsilon / 2)
        magnitude = std::log1p ((x - 1.0) * (x + 1.0)) / 2;
    else if (x < 1.0 && x * x + y * y >= 0.5)
        magnitude = std::log1p (squaresLessOne (x, y)) / 2;
    else
        magnitude = std::log (std::hypot (x, y));
    return { magnitude, std::atan2 (w.imag(), w.real()) };
}

// n / q as the compiler's run-time library divides complex numbers, to the bit (the same on 1e8 quotients, near
// the unit circle and with parts zero), without its call: by the ratio of the divisor's smaller part to its larger.
// Parts very large, very small or not finite go to the library, which scales them first.
complexd quotientOf (complexd n, complexd q)
{
    const double a = n.real(), b = n.imag(), c = q.real(), d = q.imag();
    const double ma = std::abs (a), mb = std::abs (b), mc = std::abs (c), md = std::abs (d);
    const double big = 0x1p+500, small = 0x1p-500;
    if (! (ma < big && mb < big && mc < big && md < big && mc + md > small && (ma == 0.0 || ma > small)
           && (mb == 0.0 || mb > small)))
        return n / q;
    if (mc < md)
    {
        const double ratio = c / d, denominator = c * ratio + d;
        if (! (std::abs (ratio) > std::numeric_limits<double>::min()))
            return n / q;
        return { (a * ratio + b) / denominator, (b * ratio - a) / denominator };
    }
    const double ratio = d / c, denominator = d * ratio + c;
    if (! (std::abs (ratio) > std::numeric_limits<double>::min()))
        return n / q;
    return { (b * ratio + a) / denominator, (b - a * ratio) / denominator };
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

// |w| as the C library's hypot forms it, to the bit (the same on 2e8 pairs over 80 octaves, near the unit circle
// and with parts nearly equal), without its call: the square root of the sum of squares with one correction step
// from the squares' rounding errors. Parts far apart in size, very large or very small, or not finite go to the
// library. A fifth of a path filter's fit went to the library's hypot, most of it here.
double magnitudeOf (complexd w)
{
    const double x = std::abs (w.real()), y = std::abs (w.imag());
    const double ax = x < y ? y : x, ay = x < y ? x : y;
    if (! (ax <= 0x1p+511) || ! (ay >= 0x1p-511))
        return std::abs (w);
    if (ay <= ax * 0x1p-54)
        return ax + ay;
    double h = std::sqrt (ax * ax + ay * ay), t1, t2;
    if (h <= 2.0 * ay)
    {
        const double delta = h - ay;
        t1 = ax * (2.0 * delta - ax);
        t2 = (delta - 2.0 * (ax - ay)) * delta;
    }
    else
    {
        const double delta = h - ax;
        t1 = 2.0 * delta * (ax - 2.0 * ay);
        t2 = (4.0 * delta - ay) * ay + delta * delta;
    }
    return h - (t1 + t2) / (2.0 * h);
}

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

// The band of a fit: its points on the unit circle and the analog response there (ln H), with the weight of each
// point's magnitude and phase. Magnitude counts alike over the band; the phase (in radians against nepers) counts
// 0.3 up to 10.5 kHz, where 5 degrees then weigh about as much as 0.25 dB, and a tenth of that above, where only
// the ear's tolerance for phase and the roll-off's for magnitude are left.
struct fitBand
{
    std::vector<complexd> points, targets;
    std::vector<double> magnitudeWeight, phaseWeight;
    double innerLimit = 0.0;  // the angle on the unit circle of 10.5 kHz

    size_t size() const { return points.size(); }
};

// The weighted differences of the digital response from the analog over the band: the magnitudes' (ln) with their
// weighted mean taken off (the gain is fitted later), then the phases' unwrapped along the band with the nearest
// multiple of pi to their weighted mean taken off (the gain's sign is chosen later).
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

// A fit made ahead of knowing whether it is wanted, given up once it is known not to be: thrown out of its steps.
struct fitAbandoned
{
};

// Whether a fit running beside is still wanted: its caller sets `notWanted` once the fit's result cannot be taken.
struct fitWanted
{
    std::atomic<bool> notWanted { false };

    void check() const
    {
        if (notWanted.load (std::memory_order_relaxed))
            throw fitAbandoned();
    }
};

// Fits the digital roots to the band from where they are (see followAnalogResponse); the weighted residuals' sum
// of squares after the fit, or the start's when nothing better was found (the roots are then as given). `lead` is
// the phase lead of the result at 1.5 kHz, in samples of delay it lacks. A fit made beside that its caller gives up
// (`wanted`) ends with fitAbandoned at its next step.
double fitRoots (const fitBand& band, std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs,
                 double& lead, bool freeTop = false, const fitWanted* wanted = nullptr)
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

// Runs `work` beside, for a fit whose result may be wanted later; not joinable when no thread was idle to take it
// (the caller then does the work itself where it needs it), and an exception ends only the work.
template <typename Work>
besideWork runBeside (Work work)
{
    besideWork beside;
    beside.start ([work]() mutable {
        try
        {
            work();
        }
        catch (...)
        {
        }
    });
    return beside;
}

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

//======================================================================================================================
// The cascade's design from its roots: mapping to the z-plane, sections, the gain against the AC reference.

template <typename T, int N, int M>
bool polefilter_base<T, N, M>::mapPoles (int retry)
{
    int unstable = -1;
    for (size_t i = 0; i < orderedPoles.size(); ++i)
        if (orderedPoles[i].real() > 0.0 && orderedPoles[i].real() < 628000.0)
        {
            unstable = static_cast<int> (i);
            break;
        }
    if (unstable < 0 && retry > 0)
        return false;
    int stableReal = 0;
    for (const auto& p : orderedPoles)
        if (isStableReal (p))
            ++stableReal;
    if (unstable >= 0 && stableReal < retry)
        return false;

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
                const double sigmaK = p.real(), w = std::abs (sigmaK) + sigmaU;
                front.push_back (mapRootToZ ({ sigmaK, -w }, sampleRate));
                front.push_back (mapRootToZ ({ sigmaK, w }, sampleRate));
            }
            else
                digitalPoles.push_back (mapRootToZ (p, sampleRate));
        }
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
    while (digitalPoles.size() < digitalZeros.size())
        digitalPoles.push_back ({ 0.0, 0.0 });
    while (digitalZeros.size() < digitalPoles.size())
        digitalZeros.push_back ({ 0.0, 0.0 });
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
        designBank.resetHeader();
        valid = false;
        fitError = mismatch = std::numeric_limits<double>::infinity();
        return;
    }
    designBank.order = order;
    designBank.sectionCount = 0;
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

template <typename T, int N, int M>
void polefilter_base<T, N, M>::designPoleZeroPair (complexd pole, complexd zero, double fs, T entry[4])
{
    sampleRate = fs;
    matchesReference = false;
    reset();
    analogPoles.clear();
    analogZeros.clear();
    if (std::abs (pole) <= 1e15)
        analogPoles.push_back (pole);
    if (std::abs (zero) <= 1e15 && zero.real() <= 1e6)
        analogZeros.push_back (zero);
    designBank.resetHeader();
    orderPolesAndZeros();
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
            rest += sampleRate / std::abs (p.real()) + image / (1.0 - image);
        }
    if (! (rest > 0.02 && rest < 1.0))
        return;
    // (c + 1/z) / (1 + c/z) delays by (1 - c) / (1 + c) samples at DC.
    const double c = (1.0 - rest) / (1.0 + rest);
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
    for (double r : ratios)
    {
        const double a = r / gain, b = gain / r;
        if (a > worst)
            worst = a;
        if (b > worst)
            worst = b;
    }
    fitError = worst;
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

template class polefilter_base<double, 24, 2>;
template class polefilter_base<float, 2, 2>;
template class polefilter_base<double, 2, 2>;
template class polefilter_base<double, 1, 24>;
} // namespace tubeforge
