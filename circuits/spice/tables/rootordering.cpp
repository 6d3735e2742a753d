// The order in which a path's s-plane roots are paired into the sections of its cascade.

#include "circuits/spice/tables/polefilter.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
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
} // namespace tubeforge
