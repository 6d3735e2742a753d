#include "circuits/spice/tables/polefilter.h"

#include <algorithm>
#include <cmath>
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
std::vector<double> magnitudeGrid (double fs)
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
// and so does a slow root (within 2 pi 200 Hz / fs of z = 1), which its plain mapping already places well, and a
// complex root without its conjugate beside it.
struct rootCoordinates
{
    struct slot
    {
        std::vector<complexd>* list;
        size_t index;
        bool complex;
        bool isPole;
    };
    std::vector<size_t> owners;  // the slot of each coordinate
    std::vector<slot> slots;

    rootCoordinates (std::vector<complexd>& poles, std::vector<complexd>& zeros, double fs)
    {
        const double slow = 2.0 * 3.141592653589793 * 200.0 / fs;
        for (auto* list : { &poles, &zeros })
            for (size_t i = 0; i < list->size(); ++i)
            {
                const complexd r = (*list)[i];
                if (std::abs (std::abs (r) - 1.0) < 1e-9 || std::abs (1.0 - r) < slow)
                    continue;
                const bool isPole = list == &poles;
                if (r.imag() == 0.0)
                {
                    owners.push_back (slots.size());
                    slots.push_back ({ list, i, false, isPole });
                }
                else if (i + 1 < list->size() && (*list)[i + 1] == std::conj (r))
                {
                    owners.insert (owners.end(), 2, slots.size());
                    slots.push_back ({ list, i++, true, isPole });
                }
            }
    }

    // ln |H|'s share of slot `which` at u (its conjugate too): + for a zero, - for a pole.
    double share (size_t which, complexd u) const
    {
        const auto& s = slots[which];
        const complexd r = (*s.list)[s.index];
        double v = std::log (std::abs (u - r));
        if (s.complex)
            v += std::log (std::abs (u - std::conj (r)));
        return s.isPole ? -v : v;
    }

    std::vector<double> get() const
    {
        std::vector<double> x;
        for (const auto& s : slots)
        {
            x.push_back ((*s.list)[s.index].real());
            if (s.complex)
                x.push_back ((*s.list)[s.index].imag());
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
                (*s.list)[s.index] = { x[j], x[j + 1] };
                (*s.list)[s.index + 1] = { x[j], -x[j + 1] };
                j += 2;
            }
            else
                (*s.list)[s.index] = { x[j++], 0.0 };
        }
    }
};

// ln |product of (z - zeros) / (z - poles)| at z = e^(j theta), or of (jw - zeros) / (jw - poles) in the s-plane.
double logMagnitude (const std::vector<complexd>& poles, const std::vector<complexd>& zeros, complexd at)
{
    double sum = 0.0;
    for (const auto& z : zeros)
        sum += std::log (std::abs (at - z));
    for (const auto& p : poles)
        sum -= std::log (std::abs (at - p));
    return sum;
}

// The differences ln|digital| - ln|analog| over the grid with their mean taken off (the gain is fitted later).
std::vector<double> magnitudeResiduals (const std::vector<complexd>& digitalPoles, const std::vector<complexd>& digitalZeros,
                                        const std::vector<double>& targets, const std::vector<double>& grid, double fs)
{
    const double pi = 3.141592653589793;
    std::vector<double> r (grid.size());
    double mean = 0.0;
    for (size_t k = 0; k < grid.size(); ++k)
    {
        r[k] = logMagnitude (digitalPoles, digitalZeros, std::polar (1.0, 2.0 * pi * grid[k] / fs)) - targets[k];
        mean += r[k];
    }
    mean /= static_cast<double> (std::max<size_t> (1, r.size()));
    for (auto& v : r)
        v -= mean;
    return r;
}

double sumOfSquares (const std::vector<double>& r)
{
    double s = 0.0;
    for (double v : r)
        s += v * v;
    return s;
}

double largestMagnitude (const std::vector<double>& r)
{
    double m = 0.0;
    for (double v : r)
        m = std::max (m, std::abs (v));
    return m;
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
} // namespace

void followAnalogMagnitudeAfresh (const std::vector<complexd>& analogPoles, const std::vector<complexd>& analogZeros,
                                  std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs)
{
    const double pi = 3.141592653589793;
    const auto band = magnitudeGrid (fs);
    std::vector<double> grid, targets;
    std::vector<complexd> points;
    double loudest = -std::numeric_limits<double>::infinity();
    for (double f : band)
        loudest = std::max (loudest, logMagnitude (analogPoles, analogZeros, { 0.0, 2.0 * pi * f }));
    // Deep notches would dominate a fit in decibels; the band 60 dB below the loudest point is left out.
    for (double f : band)
    {
        const double t = logMagnitude (analogPoles, analogZeros, { 0.0, 2.0 * pi * f });
        if (std::isfinite (t) && t > loudest - 6.9)
        {
            grid.push_back (f);
            points.push_back (std::polar (1.0, 2.0 * pi * f / fs));
            targets.push_back (t);
        }
    }
    rootCoordinates coordinates (digitalPoles, digitalZeros, fs);
    const size_t n = coordinates.get().size();
    if (n == 0 || grid.size() < n + 2)
        return;

    const auto startPoles = digitalPoles, startZeros = digitalZeros;
    auto residuals = [&] { return magnitudeResiduals (digitalPoles, digitalZeros, targets, grid, fs); };
    auto stable = [&] {
        for (const auto& p : digitalPoles)
            if (! (std::abs (p) < 0.999999))
                return false;
        return true;
    };
    const double startWorst = largestMagnitude (residuals());
    std::vector<double> x = coordinates.get(), r = residuals();
    double cost = sumOfSquares (r), damping = 1e-3;
    const size_t m = grid.size();
    std::vector<double> jacobian (m * n);
    for (int iteration = 0; iteration < 20 && cost > 0.0; ++iteration)
    {
        // Forward differences; a coordinate moves only its own root's share of ln |H|.
        for (size_t i = 0; i < n; ++i)
        {
            const size_t owner = coordinates.owners[i];
            coordinates.set (x);
            for (size_t k = 0; k < m; ++k)
                jacobian[k * n + i] = -coordinates.share (owner, points[k]);
            auto moved = x;
            const double h = 1e-7;
            moved[i] += h;
            coordinates.set (moved);
            double mean = 0.0;
            for (size_t k = 0; k < m; ++k)
            {
                jacobian[k * n + i] = (jacobian[k * n + i] + coordinates.share (owner, points[k])) / h;
                mean += jacobian[k * n + i];
            }
            mean /= static_cast<double> (m);
            for (size_t k = 0; k < m; ++k)
                jacobian[k * n + i] -= mean;
        }
        std::vector<double> normal (n * n, 0.0), gradient (n, 0.0);
        for (size_t k = 0; k < m; ++k)
            for (size_t i = 0; i < n; ++i)
            {
                gradient[i] -= jacobian[k * n + i] * r[k];
                for (size_t j = 0; j < n; ++j)
                    normal[i * n + j] += jacobian[k * n + i] * jacobian[k * n + j];
            }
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
                const auto rt = residuals();
                const double c = sumOfSquares (rt);
                if (stable() && c < cost)
                {
                    improved = true;
                    const bool converged = c > cost * (1.0 - 1e-6);
                    x = trial;
                    r = rt;
                    cost = c;
                    damping = std::max (1e-9, damping * 0.1);
                    if (converged)
                        iteration = 20;
                    break;
                }
            }
            damping *= 10.0;
        }
        coordinates.set (x);
        if (! improved)
            break;
    }
    // The fit weighs every grid point alike; a result whose worst point got worse is not taken.
    if (! (largestMagnitude (r) < startWorst) || ! stable())
    {
        digitalPoles = startPoles;
        digitalZeros = startZeros;
    }
}

template class polefilter_base<double, 24, 2>;
template class polefilter_base<float, 2, 2>;
template class polefilter_base<double, 2, 2>;
template class polefilter_base<double, 1, 24>;
} // namespace tubeforge
