/*
 * Builds small look-up tables from hand-picked points and checks what they give back: point
 * counts, fitted values, end behaviour, scaling, segment search and integrals. Each check follows
 * the same path: points go in with addPoint, build turns them into knots and segments under a set
 * of flags, and only then are values read. The expected numbers come from arithmetic on the
 * points, from smooth functions such as tanh and sin, or from a slower independent computation
 * such as a plain scan or Simpson's rule. The tests also read the tables' fields directly, so a
 * change to how points, knots or scales are stored shows here as well as a change in values.
 */
#include "circuits/spice/tables/alut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace tubeforge;

namespace
{
// The points go in as listed, unsorted and with the near-duplicate test off, so a test can hold
// two points at one x. The table comes back unbuilt: the caller picks the flags and must call
// build before reading values.
template <typename Table>
std::unique_ptr<Table> tableOf (std::initializer_list<std::pair<double, double>> points)
{
    auto t = std::make_unique<Table>();
    for (const auto& p : points)
        t->addPoint (p.first, p.second, false);
    return t;
}

// Capacity is N - 1 points; the N-th is dropped, also by the build's own end points.
template <typename Table>
int countAfterAdding (int points)
{
    // The points lie a whole unit apart, far outside the near-duplicate tolerance, so the count
    // returned is limited by capacity alone even though the duplicate test is on.
    auto t = std::make_unique<Table>();
    for (int i = 0; i < points; ++i)
        t->addPoint (i, i, true);
    return t->count;
}
} // namespace

TEST (alut, capacityIgnoresPointsBeyondNMinusOne)
{
    struct row
    {
        int added, expected;
        // Precision and size are template arguments and cannot be row data, so each row carries a
        // pointer to its own instantiation. For example, 600 points offered to a table of 512
        // leave 511.
        int (*run) (int);
    };
    const row cases[] = {
        { 41, 41, &countAfterAdding<alut<double, 42>> },    { 42, 41, &countAfterAdding<alut<double, 42>> },
        { 50, 49, &countAfterAdding<alut<float, 50>> },     { 256, 255, &countAfterAdding<alut<float, 256>> },
        { 256, 255, &countAfterAdding<alut<double, 256>> }, { 600, 511, &countAfterAdding<alut<double, 512>> },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.run (c.added), c.expected) << c.added;
}

// The tolerance grows with x: about 1e-5 at 1000 and nothing at 0, which is why two points at 0
// both stay.
TEST (alut, nearDuplicateRule)
{
    struct row
    {
        double held, added;
        bool skip;
        int expectedCount;
    };
    const row cases[] = {
        { 1000.0, 1000.0000001, true, 1 },   // within 1e-5: skipped
        { 1000.0, 1000.0001, true, 2 },      // 1e-4 away: kept
        { 1000.0, 1000.0000001, false, 2 },  // no test asked
        { 0.0, 0.0, true, 2 },               // tolerance 0: x = 0 is never skipped
    };
    for (const auto& c : cases)
    {
        alut<double, 256> d;
        d.addPoint (c.held, 1.0, true);
        d.addPoint (c.added, 2.0, c.skip);
        EXPECT_EQ (d.count, c.expectedCount) << c.added;
        // The float table must count exactly like the double one. Neighbouring floats near 1000
        // are about 6e-5 apart, so 1000.0000001 cannot be told from 1000 in single precision, yet
        // with no test asked both points are still held.
        alut<float, 256> f;
        f.addPoint (c.held, 1.0, true);
        f.addPoint (c.added, 2.0, c.skip);
        EXPECT_EQ (f.count, c.expectedCount) << c.added;
    }
    // The x range takes a skipped point into account.
    alut<double, 256> t;
    t.addPoint (1000.0, 0.0, true);
    t.addPoint (1000.0000001, 0.0, true);
    EXPECT_EQ (t.maxX, 1000.0000001);
}

TEST (alut, duplicateXKeepsTheFirstPointAdded)
{
    struct row
    {
        int flags;
        double atDuplicate;
    };
    // Points (0,0), (1,5), (1,7), (2,2): the second point at x = 1 takes no part in the fit.
    for (const row& c : { row { alutFlag::linear, 5.0 }, row { alutFlag::akima, 5.0 }, row { 0, 5.0 } })
    {
        // This relies on tableOf adding without the duplicate test, so both points at x = 1 are
        // held. The build then leaves the second out of the knots only: four points, three knots.
        auto t = tableOf<alut<double, 256>> ({ { 0, 0 }, { 1, 5 }, { 1, 7 }, { 2, 2 } });
        EXPECT_EQ (t->build (c.flags, 0.0f), alutBuild::built);
        EXPECT_EQ (t->count, 4);
        EXPECT_EQ (t->knotCount, 3);
        EXPECT_DOUBLE_EQ (t->value (1.0), c.atDuplicate) << c.flags;
        // A segment of zero width between the two points at x = 1 would divide by zero, and the
        // result could spread to the neighbouring segments; 0.5 lies in such a neighbour.
        EXPECT_TRUE (std::isfinite (t->value (0.5)));
    }
}

TEST (alut, linearLookupInsideAndBeyondTheEnds)
{
    auto t = tableOf<alut<double, 256>> ({ { 2, 4 }, { 0, 0 }, { 1, 1 } });  // added out of order
    ASSERT_EQ (t->build (alutFlag::linear, 0.0f), alutBuild::built);
    struct row
    {
        double x, y;
    };
    // Beyond the ends the outer segments simply run on. The last one rises from 1 to 4 over one
    // unit, so x = 3 gives 4 + 3 = 7; on the left the slope is 1, so -1 gives -1.
    const row cases[] = { { 0.5, 0.5 }, { 1.5, 2.5 }, { -1.0, -1.0 }, { 3.0, 7.0 }, { 2.0, 4.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (t->value (c.x), c.y) << c.x;
}

TEST (alut, sameInputGivesSameValueWhateverTheCachedSegment)
{
    alut<float, 256> t;
    for (int i = 0; i <= 100; ++i)
        t.addPoint (i * 0.1 - 5.0, std::tanh (i * 0.1 - 5.0), true);
    t.build (alutFlag::akima, 0.0f);
    const float first = t.value (0.37f);
    // Reading near one end, and later near the other, moves any remembered segment far from 0.37
    // before that input is read again. The comparison is exact because the value may depend on the
    // input alone, not on the reads before it.
    t.value (-4.9f);
    EXPECT_EQ (t.value (0.37f), first);
    t.value (4.9f);
    EXPECT_EQ (t.value (0.37f), first);
}

TEST (alut, naturalSplineCoefficients)
{
    // Through (0,0), (1,1), (2,0): c1 = -1.5, so the value at 0.5 is 1.5 * 0.5 - 0.5 * 0.125.
    auto three = tableOf<alut<double, 256>> ({ { 0, 0 }, { 1, 1 }, { 2, 0 } });
    // With no flags the fit is the natural spline. At the middle point 4 * c1 = 3 * (-1 - 1),
    // hence c1 = -1.5; the first segment then has linear term 1.5 and cubic term -0.5, and 0.75 -
    // 0.0625 = 0.6875.
    three->build (0, 0.0f);
    EXPECT_TRUE (three->isNatural);
    EXPECT_NEAR (three->value (0.5), 0.6875, 1e-12);
    EXPECT_NEAR (three->value (1.0), 1.0, 1e-12);
    // Two points: the chord.
    auto two = tableOf<alut<double, 256>> ({ { 0, 1 }, { 4, 3 } });
    two->build (0, 0.0f);
    EXPECT_NEAR (two->value (1.0), 1.5, 1e-12);
    EXPECT_EQ (two->segments[0].c, 0.0);
    // Many points on a smooth curve: close to the curve inside.
    alut<double, 256> sine;
    for (int i = 0; i <= 40; ++i)
        sine.addPoint (i * 0.1, std::sin (i * 0.1), true);
    sine.build (0, 0.0f);
    // The inputs fall halfway between knots and keep away from the ends. A natural spline forces
    // the second derivative to 0 there, while that of the sine at x = 4 is about 0.76, so the fit
    // is worse close to that end.
    for (double x = 0.55; x < 3.5; x += 0.3)
        EXPECT_NEAR (sine.value (x), std::sin (x), 2e-4) << x;
}

TEST (alut, akimaReproducesALineAndStaysFlatOnFlatParts)
{
    auto line = tableOf<alut<double, 256>> ({ { 0, 1 }, { 1, 3 }, { 2, 5 }, { 3, 7 }, { 4, 9 } });
    line->build (alutFlag::akima, 0.0f);
    EXPECT_NEAR (line->value (2.5), 6.0, 1e-12);
    // Akima takes the slope at a point from the nearby chords only, so the rise between 2 and 3
    // cannot ripple into the outer flat segments, as it would with a natural spline through the
    // same points.
    auto step = tableOf<alut<double, 256>> ({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 }, { 5, 1 } });
    step->build (alutFlag::akima, 0.0f);
    EXPECT_NEAR (step->value (0.5), 0.0, 1e-12);  // no overshoot before the step
    EXPECT_NEAR (step->value (4.5), 1.0, 1e-12);
}

TEST (alut, flatEndPoints)
{
    struct row
    {
        int flags;
        int expectedCount;
    };
    // Points from -1 to 1: Akima adds four points (at 5% and 100% of the span beyond each end); the natural spline
    // adds a third on each side at 20 spans.
    const row cases[] = { { alutFlag::akima | alutFlag::flatEnds, 3 + 4 }, { alutFlag::flatEnds, 3 + 6 } };
    for (const auto& c : cases)
    {
        auto t = tableOf<alut<double, 256>> ({ { -1, -0.8 }, { 0, 0 }, { 1, 0.9 } });
        t->build (c.flags, 0.0f);
        EXPECT_EQ (t->count, c.expectedCount) << c.flags;
        // Index 3 is the first place after the three given points, so the near point of the upper
        // end is the first one added: 1 + 2 * 0.05 = 1.1. The 0.05 must be the single-precision
        // one, since the double differs by more than the tolerance allows.
        EXPECT_NEAR (t->pointX[3], 1.0 + 2.0 * static_cast<double> (0.05f), 1e-15);
        // The inputs 3 and -3 lie one whole span of 2 beyond the ends, exactly where both fits
        // have an added point, so the end value is expected there whichever fit is used.
        EXPECT_NEAR (t->value (3.0), 0.9, 1e-9) << c.flags;
        EXPECT_NEAR (t->value (-3.0), -0.8, 1e-9) << c.flags;
    }
}

TEST (alut, naturalFitWithFlatEndsIsFlatFarBeyondThem)
{
    // A curve that ends on a slope: the natural spline's outer segments are held flat, so inputs of any size give
    // the end values (never the leftover slope times the input).
    auto t = tableOf<alut<double, 256>> ({ { -2, -1.9 }, { -1, -1.0 }, { 0, 0 }, { 1, 0.8 }, { 2, 1.2 } });
    t->build (alutFlag::flatEnds, 0.0f);
    EXPECT_TRUE (t->flatOuterSegments);
    // Huge inputs expose the smallest leftover: a slope of only 1e-15 would still add 1e15 at x =
    // 1e30.
    for (double x : { 1e3, 1e9, 1e30 })
    {
        EXPECT_DOUBLE_EQ (1.2, t->value (x)) << x;
        EXPECT_DOUBLE_EQ (-1.9, t->value (-x)) << x;
    }
    EXPECT_NEAR (0.8, t->value (1.0), 1e-12);  // still through the points
    // The same table is built again, so the flag has to follow the latest build and not stay set
    // from the natural fit.
    t->build (alutFlag::akima | alutFlag::flatEnds, 0.0f);
    EXPECT_FALSE (t->flatOuterSegments);
}

TEST (alut, monotonicOption)
{
    struct row
    {
        std::initializer_list<std::pair<double, double>> points;
        std::vector<double> expectedY;
    };
    // The direction comes from comparing the last value with the first. In the first row 5 to 1 is
    // falling, so the 4 after the 3 is held at 3; in the third both ends are 1, which gives no
    // direction.
    const row cases[] = {
        { { { 0, 5 }, { 1, 3 }, { 2, 4 }, { 3, 1 } }, { 5, 3, 3, 1 } },  // falling: the upward step becomes flat
        { { { 0, 1 }, { 1, 3 }, { 2, 2 }, { 3, 4 } }, { 1, 3, 3, 4 } },  // rising
        { { { 0, 1 }, { 1, 3 }, { 2, 0 }, { 3, 1 } }, { 1, 3, 0, 1 } },  // last equals first: unchanged
    };
    for (const auto& c : cases)
    {
        auto t = tableOf<alut<double, 256>> (c.points);
        t->build (alutFlag::monotonic | alutFlag::linear, 0.0f);
        // The build rewrites the held points themselves, not just the fit, so the corrected values
        // can be read from pointY. The indices match because the points were added in rising x.
        for (size_t i = 0; i < c.expectedY.size(); ++i)
            EXPECT_EQ (t->pointY[i], c.expectedY[i]) << i;
    }
}

// The curve has slope 5 * sign at 0 and is lifted by 3, so the build has both an offset to remove
// and a slope to bring to 1. That takes an input scale of 1/5 with the curve's sign. Input 5 then
// reads tanh at 1 or -1, and the two signs cancel to about 3.81 either way.
template <typename T>
static void checkSlopeNormalisation (double sign)
{
    alut<T, 256> t;
    for (int i = 0; i <= 200; ++i)
    {
        const double x = -4.0 + i * 0.04;
        t.addPoint (x, sign * 5.0 * std::tanh (x) + 3.0, true);
    }
    ASSERT_EQ (t.build (alutFlag::akima | alutFlag::flatEnds | alutFlag::removeOffset | alutFlag::normaliseSlope, 0.0f),
               alutBuild::built);
    EXPECT_NEAR (t.inputScale, sign * 0.2, 1e-3);  // a falling curve is mirrored onto a rising one
    EXPECT_NEAR (static_cast<double> (t.value (T (0))), 0.0, 1e-5);
    const double slope = (static_cast<double> (t.value (T (0.01))) - static_cast<double> (t.value (T (-0.01)))) / 0.02;
    EXPECT_NEAR (slope, 1.0, 2e-3);
    // The table is the held curve read at x = u * inputScale, shifted to pass through 0.
    EXPECT_NEAR (static_cast<double> (t.value (T (5.0))), sign * 5.0 * std::tanh (5.0 * t.inputScale), 1e-3);
}

TEST (alut, slopeNormalisationFloatAndDouble)
{
    for (double sign : { 1.0, -1.0 })
    {
        checkSlopeNormalisation<float> (sign);
        checkSlopeNormalisation<double> (sign);
    }
}

TEST (alut, scaleParameterReadsTheCurveAtScaledInput)
{
    alut<double, 256> t;
    for (int i = 0; i <= 100; ++i)
        t.addPoint (-5.0 + i * 0.1, 2.0 * (-5.0 + i * 0.1), true);
    // A scale other than 0 is used as given: input 2 reads the line at 2 * 0.5 = 1, where y is 2.
    t.build (alutFlag::linear | alutFlag::normaliseSlope, 0.5f);
    EXPECT_DOUBLE_EQ (t.inputScale, 0.5);
    EXPECT_NEAR (t.value (2.0), 2.0 * (2.0 * 0.5), 1e-12);
}

TEST (alut, zeroSlopeFallsBackToMinusX)
{
    for (int flags : { alutFlag::normaliseSlope, alutFlag::normaliseSlope | alutFlag::akima | alutFlag::removeOffset })
    {
        auto t = tableOf<alut<double, 256>> ({ { -1, 2 }, { 0, 2 }, { 1, 2 } });
        // A flat curve has no slope that could be scaled to 1, so the build reports a fallback and
        // installs the line y = -x in place of the points. The input -20000 lies beyond minX and
        // checks that the line runs on there.
        EXPECT_EQ (t->build (flags, 0.0f), alutBuild::fallbackLine);
        EXPECT_TRUE (t->isLinear);
        EXPECT_EQ (t->inputScale, 1.0);
        EXPECT_EQ (t->minX, -10000.0);
        for (double x : { -20000.0, -3.0, 0.0, 0.25, 7.0 })
            EXPECT_DOUBLE_EQ (t->value (x), -x) << x;
    }
}

TEST (alut, buildWithoutPointsChangesNothing)
{
    auto t = tableOf<alut<double, 256>> ({ { 0, 0 }, { 1, 2 } });
    t->build (alutFlag::linear, 0.0f);
    // Clearing drops the points but not the fit. A build that finds no points must leave the
    // earlier curve in use, so 0.5 still reads 2 * 0.5 = 1.
    t->clear();
    EXPECT_EQ (t->build (alutFlag::linear, 0.0f), alutBuild::noPoints);
    EXPECT_DOUBLE_EQ (t->value (0.5), 1.0);
}

TEST (alut, alternateCurveOnTheSameKnots)
{
    alut<double, 256> t;
    for (int i = 0; i <= 20; ++i)
        t.addPoint (i * 0.5, i * 0.5, true);
    t.build (alutFlag::akima, 0.0f);
    std::vector<double> second;
    for (int j = 0; j < t.knotCount; ++j)
        second.push_back (2.0 * t.knotsWide[j]);
    // The second curve needs one value per knot, in knot order. Since both curves share the knots,
    // one segment search serves both reads below.
    t.fitAlternate (second);
    const int segment = t.findSegment (3.3);
    EXPECT_NEAR (t.primaryValue (segment, 3.3), 3.3, 1e-12);
    EXPECT_NEAR (t.alternateValue (segment, 3.3), 6.6, 1e-12);
}

TEST (alut, sampleCurveRange)
{
    struct row
    {
        int flags;
        float scale;
        double from, to;
    };
    // The sampled range reaches 3 on the curve's own axis, one unit past the points. With an input
    // scale of 0.2 the same stretch takes inputs up to 3 / 0.2 = 15.
    const row cases[] = { { alutFlag::linear, 0.0f, -3.0, 3.0 }, { alutFlag::linear | alutFlag::normaliseSlope, 0.2f, -15.0, 15.0 } };
    for (const auto& c : cases)
    {
        auto t = tableOf<alut<double, 256>> ({ { -2, -1 }, { 0, 0 }, { 2, 1 } });
        t->build (c.flags, c.scale);
        double from = 0, to = 0;
        // The value already in the vector shows that sampling replaces the contents: appending
        // would leave 15001 entries.
        std::vector<double> values { 42.0 };
        t->sampleCurve (from, to, values);
        EXPECT_NEAR (from, c.from, 1e-6);  // 0.2f is not exactly 0.2
        EXPECT_NEAR (to, c.to, 1e-6);
        ASSERT_EQ (values.size(), 15000u);
        EXPECT_DOUBLE_EQ (values.front(), t->value (from));
        // The step divides by 15000, not 14999, so the last sample lies one step short of the
        // upper limit.
        const double step = (to - from) / 15000.0;
        EXPECT_DOUBLE_EQ (values.back(), t->value (from + 14999 * step));
    }
    // Nothing added since the last clear: the single input 0, 15000 times.
    alut<float, 50> empty;
    double from = 1, to = 1;
    std::vector<double> values;
    empty.sampleCurve (from, to, values);
    EXPECT_EQ (from, 0.0);
    EXPECT_EQ (to, 0.0);
    EXPECT_EQ (values.size(), 15000u);
}

TEST (irontransformer, oddSymmetricDifferentiatedCurve)
{
    irontransformer<double> t;
    for (int i = 0; i <= 100; ++i)
        t.curve.addPoint (i * 0.05, std::tanh (i * 0.05), true);
    t.curve.build (alutFlag::extendEnds | alutFlag::akima | alutFlag::normaliseSlope, 0.0f);
    t.configure (50.0, 0.0, 48000.0);  // inputScale 0.005, leak 1
    EXPECT_DOUBLE_EQ (t.inputScale, 0.005);
    EXPECT_DOUBLE_EQ (t.outputScale, 200.0);
    EXPECT_DOUBLE_EQ (t.leak, 1.0);
    // The drive is scaled and summed into the flux: 10 * 0.005 = 0.05, then -20 * 0.005 brings it
    // to -0.05, with nothing lost at a leak of 1. The output is the change of the curve's value
    // times 200, so the second call gives minus twice the first. That needs odd symmetry, as only
    // points from 0 upwards were added.
    const double up = t.process (10.0);     // flux 0.05
    const double down = t.process (-20.0);  // flux -0.05
    EXPECT_NEAR (up, t.curve.value (0.05) * 200.0, 1e-12);
    EXPECT_NEAR (down, -2.0 * t.curve.value (0.05) * 200.0, 1e-12);
    // A drive that is not finite restarts the integrator instead of staying in it.
    EXPECT_EQ (t.process (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (t.flux, 0.0);
    // Getting the very first output again shows that the remembered curve value was reset along
    // with the flux; otherwise the difference would start from the old value.
    EXPECT_NEAR (t.process (10.0), t.curve.value (0.05) * 200.0, 1e-12);

    double from1, to1, from2, to2;
    std::vector<double> a, b;
    t.sampleCurve (from1, to1, a);
    t.curve.sampleCurve (from2, to2, b);
    EXPECT_EQ (a, b);
    EXPECT_EQ (from1, from2);
}

TEST (alut, segmentSearchAgreesWithALinearScan)
{
    // Knots at uneven spacing; inputs in random order (cache misses) and in small steps (neighbour hits).
    alut<float, 256> t;
    for (int i = 0; i < 150; ++i)
        t.addPoint (i * i * 0.01 - 40.0, std::sin (i * 0.1), true);
    t.build (alutFlag::akima, 0.0f);
    // The scan stops before the last knot because segments are numbered by their left knot. Inputs
    // below the first knot stay at 0 and inputs past the last knot give the last segment.
    auto expected = [&] (float x) {
        int i = 0;
        for (int j = 0; j < t.knotCount - 1; ++j)
            if (t.knots[j] <= x)
                i = j;
        return i;
    };
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-60.0f, 250.0f);
    for (int n = 0; n < 5000; ++n)
    {
        // The knots run from -40 to about 182, and both the random and the stepped inputs pass
        // beyond them on either side, so the clamping at the ends is covered too.
        const float x = n < 2500 ? d (rng) : -45.0f + (n - 2500) * 0.1f;
        EXPECT_EQ (t.findSegment (x), expected (x)) << x;
    }
}

namespace
{
// The antiderivative at x through the segment the look-up finds for x.
template <typename Table>
double antiderivativeAt (const Table& t, double x, bool alternate = false)
{
    // The segment is looked up with x rounded to the table's precision, as a real look-up would
    // do, while the integral is evaluated at the full double x.
    return t.integralAt (t.locateSegment (static_cast<decltype (t.knots[0])> (x)), x, alternate);
}

// Simpson's rule over many small steps of the look-up (exact for the cubics within one segment).
template <typename Table>
double integralOfLookUp (const Table& t, double a, double b, bool alternate = false)
{
    using T = std::remove_cv_t<std::remove_reference_t<decltype (t.knots[0])>>;
    // Simpson's weights 1, 4, 2, ..., 4, 1 need an even number of steps.
    const int steps = 20000;
    const double h = (b - a) / steps;
    auto f = [&] (double x) {
        // The rounded input is used for both the search and the value, so the sum covers the curve
        // that a caller of this precision would read.
        const T xt = static_cast<T> (x);
        const int k = t.locateSegment (xt);
        return static_cast<double> (alternate ? t.alternateValue (k, xt) : t.primaryValue (k, xt));
    };
    double sum = f (a) + f (b);
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 ? 4.0 : 2.0) * f (a + i * h);
    return sum * h / 3.0;
}

template <typename Table>
void checkAntiderivative (const char* name)
{
    struct fit
    {
        const char* label;
        int flags;
    };
    for (const fit f : { fit { "natural", 0 }, fit { "natural, flat ends", alutFlag::flatEnds | alutFlag::keepDirection },
                         fit { "akima", alutFlag::akima }, fit { "linear", alutFlag::linear } })
    {
        auto t = std::make_unique<Table>();
        // The knots run from -5.9 to 6.1 and none lies at 0, so the check that the antiderivative
        // is 0 there falls inside a segment.
        for (int i = -12; i <= 12; ++i)
            t->addPoint (0.5 * i + 0.1, std::tanh (0.5 * i + 0.1) + 0.05 * i, false);
        ASSERT_EQ (alutBuild::built, t->build (f.flags, 0.0f)) << name << " " << f.label;
        EXPECT_NEAR (0.0, antiderivativeAt (*t, 0.0), 1e-12) << name << " " << f.label;
        // Within the knots, across many segments, and beyond both ends (where the end segments extrapolate).
        for (const auto& span : { std::pair { -0.3, 0.9 }, std::pair { -5.0, 4.2 }, std::pair { -9.0, -6.5 },
                                  std::pair { 5.8, 8.0 } })
        {
            const double exact = antiderivativeAt (*t, span.second) - antiderivativeAt (*t, span.first);
            EXPECT_NEAR (integralOfLookUp (*t, span.first, span.second), exact, 1e-5 * (1.0 + std::abs (exact)))
                << name << " " << f.label << " over " << span.first << " .. " << span.second;
        }
        // The sagged set on the same knots has its own antiderivative.
        std::vector<double> doubled;
        for (int j = 0; j < t->knotCount; ++j)
            doubled.push_back (2.0 * static_cast<double> (t->primaryValue (j, t->knots[j])));
        // Fitting the second set changes the fitted data, so the generation must differ afterwards
        // even though the knots stay the same.
        const auto before = t->fitGeneration;
        t->fitAlternate (doubled);
        EXPECT_NE (before, t->fitGeneration) << name << " " << f.label;
        const double exact = antiderivativeAt (*t, 1.7, true) - antiderivativeAt (*t, -2.2, true);
        EXPECT_NEAR (integralOfLookUp (*t, -2.2, 1.7, true), exact, 1e-5 * (1.0 + std::abs (exact)))
            << name << " " << f.label << " sagged set";
    }
}
} // namespace

TEST (alut, antiderivativeIsTheExactIntegralOfTheLookUp)
{
    checkAntiderivative<alut<float, 256>> ("float");
    checkAntiderivative<alut<double, 256>> ("double");
}
