// The kernels' look-up of a transfer table's segment (the cached segment or a second signal's hint, then the
// table's grid search) against a plain scan, from every cached segment, over the factory amplifiers' tables and
// tables of odd spacings; and the kernels' readings through it (plain, sagged, through the antiderivative) equal to
// the cubics of the scanned segment.

#include "circuits/spice/kernels/antiderivativesteps.h"
#include "tests/support/segmenttables.h"

#include <gtest/gtest.h>

using namespace tubeforge;

namespace
{
// The kernels' look-up of x from the cached segment `start`: the segment it finds and the hint it leaves must be the
// scanned segment `expected`. Returns 1 when the segment found is not.
template <typename T>
int expectSegmentFrom (alut<T, 256>& t, T x, int start, int expected, const test::knotList& list)
{
    t.cachedSegment.set (start);
    const int found = kernelsteps::findSegment (t, x);
    EXPECT_EQ (expected, found) << list.label << ": " << x << " from segment " << start;
    EXPECT_EQ (expected, t.cachedSegment.get()) << list.label << ": " << x << " from segment " << start;
    return found != expected ? 1 : 0;
}

template <typename T>
void checkKernelSearch (const test::knotList& list)
{
    const auto t = test::tableOnKnots<T> (list.knots);
    std::vector<double> sagged;
    for (int j = 0; j < t->knotCount; ++j)
        sagged.push_back (0.5 * std::cos (t->knotsWide[j]));
    t->fitAlternate (sagged);
    const int last = std::max (t->knotCount - 2, 0);
    const auto xs = test::searchInputs (*t);
    // From every cached segment for the knots' own inputs; from a few for the rest.
    std::vector<int> starts;
    for (int k = 0; k <= last; ++k)
        starts.push_back (k);
    int failures = 0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const T x = xs[i];
        // A value that is not a number lands in the last segment.
        const int expected = test::scannedSegment (*t, x, last);
        const size_t startCount = i < 9 + 4 * static_cast<size_t> (t->knotCount) ? starts.size() : 3;
        for (size_t s = 0; s < startCount; ++s)
        {
            failures += expectSegmentFrom (*t, x, starts[(s * 7 + i) % starts.size()], expected, list);
        }
        if (failures > 5)
            FAIL() << list.label << ": more wrong segments left out";
        if (std::isnan (x))
            continue;
        const auto& s = t->segments[expected];
        const auto& a = t->alternateSegments[expected];
        const T d = x - t->knots[expected];
        const T w = T (0.25);
        auto same = [] (T a, T b) { return a == b || (std::isnan (a) && std::isnan (b)); };
        t->cachedSegment.set (0);
        EXPECT_TRUE (same (kernelsteps::cubic<T, 256> (s, d), kernelsteps::tableNominal (*t, x))) << list.label << " " << x;
        t->cachedSegment.set (last);
        const typename alut<T, 256>::segment weighed { w * s.a + (T (1) - w) * a.a, w * s.b + (T (1) - w) * a.b,
                                                       w * s.c + (T (1) - w) * a.c, w * s.d + (T (1) - w) * a.d };
        EXPECT_TRUE (same (kernelsteps::cubic<T, 256> (weighed, d), kernelsteps::tableSagged (*t, x, w)))
            << list.label << " " << x;
        // Without a previous input the antiderivative reading is the plain one; with one, the mean over the step.
        antiderivativeMemory m;
        EXPECT_TRUE (same (kernelsteps::cubic<T, 256> (s, d), kernelsteps::tableNominalAntiderivative (*t, x, m)))
            << list.label << " " << x;
    }
}

// Misses on every look-up (the input jumping from beyond one end to beyond the other) until the hint takes the window
// way; true when it did.
template <typename T>
bool driveIntoWindow (const alut<T, 256>& t)
{
    const T below = t.knots[0] - T (1), above = t.knots[std::max (t.knotCount - 1, 0)] + T (1);
    for (int i = 0; i < 400 && ! t.cachedSegment.windowed(); ++i)
        kernelsteps::findSegment (t, i % 2 == 0 ? below : above);
    return t.cachedSegment.windowed();
}

// The kernels' look-up through the window way finds the segment a plain scan finds, for every input from every
// cached segment; a table too small for the window keeps the plain way and finds it as well.
template <typename T>
void checkWindowSearch (const test::knotList& list)
{
    const auto t = test::tableOnKnots<T> (list.knots);
    const bool windowFits = t->knotCount >= segmentHint::windowKnots;
    ASSERT_EQ (windowFits, driveIntoWindow (*t)) << list.label << " with " << t->knotCount << " knots";
    const int last = std::max (t->knotCount - 2, 0);
    const auto xs = test::searchInputs (*t);
    int failures = 0;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        const T x = xs[i];
        const int expected = test::scannedSegment (*t, x, last);
        const int startCount = i < 9 + 4 * static_cast<size_t> (t->knotCount) ? last + 1 : 3;
        for (int s = 0; s < startCount; ++s)
        {
            const int start = (s * 7 + static_cast<int> (i)) % (last + 1);
            ASSERT_EQ (windowFits, driveIntoWindow (*t)) << list.label;
            failures += expectSegmentFrom (*t, x, start, expected, list);
        }
        if (failures > 5)
            FAIL() << list.label << ": more wrong segments left out";
    }
}
} // namespace

TEST (KernelSegmentSearch, everyInputOfEveryFactoryTableFromEveryCachedSegment)
{
    const auto lists = test::factoryKnotLists();
    ASSERT_GE (lists.size(), 20u) << "tests/tables/fixtures/factoryknots.txt";
    for (const auto& list : lists)
        test::inPrecisionOf (list, [&list] (auto tag) { checkKernelSearch<decltype (tag)> (list); });
}

TEST (KernelSegmentSearch, everyInputOfOddlySpacedTablesFromEveryCachedSegment)
{
    for (const auto& list : test::handMadeKnotLists())
        test::inPrecisionOf (list, [&list] (auto tag) { checkKernelSearch<decltype (tag)> (list); });
}

// A stage's curve refit to fewer knots (a new tube or bias: the table is rebuilt from a copy and put in place) while
// both halves of a push-pull stage last read it far out: each half then reads the new curve, not a segment of the
// old one that lies beyond the new table's end.
TEST (KernelSegmentSearch, bothHalvesReadTheRefitCurveAfterItShrinks)
{
    auto wide = test::tableOnKnots<float> ([] {
        std::vector<double> knots;
        for (int j = 0; j <= 40; ++j)
            knots.push_back (-4.0 + 0.2 * j);
        return knots;
    }());
    const float far = 3.05f;  // in segment 35 of the wide table, beyond the narrow one
    const float first = kernelsteps::tableNominal (*wide, far);
    const float second = kernelsteps::tableNominal (*wide, far, wide->secondCachedSegment);
    ASSERT_EQ (first, second);
    ASSERT_EQ (35, wide->cachedSegment.get());
    ASSERT_EQ (35, wide->secondCachedSegment.get());

    alut<float, 256> refit (*wide);
    refit.clear();
    for (int j = 0; j <= 10; ++j)
    {
        const double x = -1.0 + 0.2 * j;
        refit.addPoint (x, 0.5 * x, false);
    }
    refit.build (alutFlag::linear, 0.0f);
    *wide = std::move (refit);

    const int last = wide->knotCount - 2;
    const int expected = test::scannedSegment (*wide, far, last);
    const float heard = kernelsteps::cubic<float, 256> (wide->segments[expected], far - wide->knots[expected]);
    EXPECT_EQ (heard, kernelsteps::tableNominal (*wide, far)) << "first half";
    EXPECT_EQ (heard, kernelsteps::tableNominal (*wide, far, wide->secondCachedSegment)) << "second half";
    EXPECT_EQ (heard, kernelsteps::tableSagged (*wide, far, 1.0f, wide->secondCachedSegment)) << "second half, sagged";
}

TEST (KernelSegmentSearch, everyInputThroughTheWindowOfEveryFactoryTable)
{
    for (const auto& list : test::factoryKnotLists())
        test::inPrecisionOf (list, [&list] (auto tag) { checkWindowSearch<decltype (tag)> (list); });
}

TEST (KernelSegmentSearch, everyInputThroughTheWindowOfOddlySpacedAndSmallTables)
{
    for (const auto& list : test::handMadeKnotLists())
        test::inPrecisionOf (list, [&list] (auto tag) { checkWindowSearch<decltype (tag)> (list); });
}
