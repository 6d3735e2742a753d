#include "circuits/spice/tables/polefilter.h"

#include <algorithm>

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

// Removes and returns the root of `list` with the largest |z| (first on ties), among complex roots only when asked.
bool takeMostDominant (std::vector<complexd>& list, bool complexOnly, double fs, complexd& taken)
{
    int best = -1;
    double bestDominance = 0.0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (complexOnly && ! isComplexRoot (list[i], fs))
            continue;
        const double dominance = std::abs (mapRootToZ (list[i], fs));
        if (best < 0 || dominance > bestDominance)
        {
            best = static_cast<int> (i);
            bestDominance = dominance;
        }
    }
    if (best < 0)
        return false;
    taken = list[static_cast<size_t> (best)];
    list.erase (list.begin() + best);
    return true;
}

// Removes and returns the root of `list` nearest to `to` in the z-plane (first on ties).
bool takeNearest (std::vector<complexd>& list, complexd to, bool complexOnly, double fs, complexd& taken)
{
    const complexd target = mapRootToZ (to, fs);
    int best = -1;
    double bestDistance = 0.0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (complexOnly && ! isComplexRoot (list[i], fs))
            continue;
        const double distance = std::abs (mapRootToZ (list[i], fs) - target);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int> (i);
            bestDistance = distance;
        }
    }
    if (best < 0)
        return false;
    taken = list[static_cast<size_t> (best)];
    list.erase (list.begin() + best);
    return true;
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
    // Near pole-zero pairs cancel before anything is mapped.
    for (size_t i = 0; i < analogPoles.size();)
    {
        bool cancelled = false;
        for (size_t k = 0; k < analogZeros.size(); ++k)
        {
            const double d = std::abs (analogPoles[i] - analogZeros[k]);
            const double m = std::abs (analogPoles[i]);
            const bool near = (m == 0.0 ? d < 1e-4 : d / m < 1e-4) || (m < 20.0 && d < 3.0);
            if (near)
            {
                analogPoles.erase (analogPoles.begin() + static_cast<std::ptrdiff_t> (i));
                analogZeros.erase (analogZeros.begin() + static_cast<std::ptrdiff_t> (k));
                cancelled = true;
                break;
            }
        }
        if (! cancelled)
            ++i;
    }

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

template class polefilter_base<double, 24, 2>;
template class polefilter_base<float, 2, 2>;
template class polefilter_base<double, 2, 2>;
template class polefilter_base<double, 1, 24>;
} // namespace tubeforge
