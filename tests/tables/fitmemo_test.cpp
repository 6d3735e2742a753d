// The response fit of the path filters recalls a fit of the same roots at the same rate: the recalled roots are the
// fitted ones to the bit, for every case (more of them asked for again than once), and roots or a rate that differ in
// the last bit are fitted on their own.

#include "circuits/spice/tables/polefilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double pi = 3.141592653589793;

struct fitCase
{
    const char* name;
    std::vector<complexd> poles, zeros;  // analog, rad/s; a complex root once, with its conjugate beside it
    double fs;
};

complexd hz (double re, double im = 0.0)
{
    return { 2.0 * pi * re, 2.0 * pi * im };
}

// The bilinear map of the analog roots: the fit's starting point.
std::vector<complexd> bilinear (const std::vector<complexd>& roots, double fs)
{
    std::vector<complexd> z;
    for (const auto& s : roots)
        z.push_back ((1.0 + s / (2.0 * fs)) / (1.0 - s / (2.0 * fs)));
    return z;
}

const fitCase cases[] = {
    { "resonantLowPassAt48k", { hz (-3000.0, 5000.0), hz (-3000.0, -5000.0), hz (-40.0) }, { hz (0.0), hz (-15.0) }, 48000.0 },
    { "toneStackAt44k1", { hz (-80.0), hz (-900.0), hz (-7000.0) }, { hz (0.0), hz (-300.0), hz (-2500.0) }, 44100.0 },
    { "highPoleAt96k", { hz (-12000.0, 9000.0), hz (-12000.0, -9000.0) }, { hz (-20.0) }, 96000.0 },
    { "shelfAt48k", { hz (-500.0), hz (-14000.0) }, { hz (-1500.0), hz (-30000.0) }, 48000.0 },
};

std::string bitsOf (const std::vector<complexd>& a, const std::vector<complexd>& b)
{
    std::string s (reinterpret_cast<const char*> (a.data()), a.size() * sizeof (complexd));
    s.append (reinterpret_cast<const char*> (b.data()), b.size() * sizeof (complexd));
    return s;
}

// The fitted roots of a case, through the recalling entry or the fit itself.
std::string fit (const fitCase& c, bool recalled, double fs)
{
    auto poles = bilinear (c.poles, fs), zeros = bilinear (c.zeros, fs);
    if (recalled)
        followAnalogResponse (c.poles, c.zeros, poles, zeros, fs);
    else
        followAnalogResponseAfresh (c.poles, c.zeros, poles, zeros, fs);
    return bitsOf (poles, zeros);
}

class magnitudeFits : public ::testing::TestWithParam<fitCase>
{
};

TEST_P (magnitudeFits, aRecalledFitIsTheFittedOne)
{
    const auto& c = GetParam();
    const auto fitted = fit (c, false, c.fs);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ (fitted, fit (c, true, c.fs)) << round;
    // A rate one bit away is another fit, not the one recalled for this rate.
    const double near = std::nextafter (c.fs, 1e9);
    EXPECT_EQ (fit (c, false, near), fit (c, true, near));
}

INSTANTIATE_TEST_SUITE_P (cases, magnitudeFits, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (magnitudeFitsRecalled, aFitMovesTheRootsAndRootsThatDifferAreFittedApart)
{
    // At least one case is moved by the fit: the comparison above compares fits, not untouched starting points.
    int moved = 0;
    for (const auto& c : cases)
    {
        const auto start = bitsOf (bilinear (c.poles, c.fs), bilinear (c.zeros, c.fs));
        moved += fit (c, false, c.fs) != start ? 1 : 0;
    }
    EXPECT_GT (moved, 0);

    // The same case with one analog pole a bit away, asked after the original was recalled.
    auto c = cases[0];
    (void) fit (c, true, c.fs);
    c.poles[2] = { std::nextafter (c.poles[2].real(), 0.0), 0.0 };
    EXPECT_EQ (fit (c, false, c.fs), fit (c, true, c.fs));
}
} // namespace
} // namespace tubeforge
