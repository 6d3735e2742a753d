// The segment searches of the transfer tables (the grid search without the cache, and the look-up through the cached
// segment and its neighbours) against a plain scan, over the factory amplifiers' tables and tables of odd spacings:
// the same segment for every input, and so the same value.

#include "circuits/spice/tables/alut.h"
#include "tests/support/segmenttables.h"

#include <gtest/gtest.h>

using namespace tubeforge;

namespace
{
template <typename T>
void checkSearches (const test::knotList& list)
{
    const auto t = test::tableOnKnots<T> (list.knots);
    const int last = std::max (t->knotCount - 2, 0);
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> start (0, last);
    int failures = 0;
    for (const T x : test::searchInputs (*t))
    {
        // Without the cache a value that is not a number lands in the last segment; through it, in the first.
        const int located = t->locateSegment (x);
        const int expected = test::scannedSegment (*t, x, last);
        EXPECT_EQ (expected, located) << list.label << ": located " << x;
        // The walk from the grid's cell covers at most the knots of the most crowded cell.
        const int cellStart = t->segmentGrid[t->gridCell (x)];
        EXPECT_TRUE (cellStart <= located && located - cellStart <= std::max (t->gridWindow, 0))
            << list.label << ": " << x << " walks from " << cellStart << " to " << located;
        t->cachedSegment.set (start (rng));
        const int found = t->findSegment (x);
        const int expectedFound = test::scannedSegment (*t, x, 0);
        EXPECT_EQ (expectedFound, found) << list.label << ": found " << x;
        EXPECT_EQ (expectedFound, t->cachedSegment.get()) << list.label << ": remembered for " << x;
        if (! std::isnan (x))
        {
            const T value = t->primaryValue (expectedFound, x);
            const T read = t->value (x);
            EXPECT_TRUE (read == value || (std::isnan (read) && std::isnan (value))) << list.label << ": value at " << x;
        }
        failures += located != expected || found != expectedFound;
        if (failures > 5)
            FAIL() << list.label << ": more wrong segments left out";
    }
}
} // namespace

TEST (segmentSearch, everyInputOfEveryFactoryTableFindsTheSegmentAScanFinds)
{
    const auto lists = test::factoryKnotLists();
    ASSERT_GE (lists.size(), 20u) << "tests/tables/fixtures/factoryknots.txt";
    for (const auto& list : lists)
        test::inPrecisionOf (list, [&list] (auto tag) { checkSearches<decltype (tag)> (list); });
}

TEST (segmentSearch, everyInputOfOddlySpacedTablesFindsTheSegmentAScanFinds)
{
    int mostInACell = 0;
    bool withoutGrid = false;
    for (const auto& list : test::handMadeKnotLists())
    {
        if (list.singlePrecision)
        {
            checkSearches<float> (list);
            const auto t = test::tableOnKnots<float> (list.knots);
            mostInACell = std::max (mostInACell, t->gridWindow);
            withoutGrid = withoutGrid || (t->knotCount > 2 && t->gridScale == 0.0f);
        }
        else
            checkSearches<double> (list);
    }
    // The cases reach a walk over more than two knots in a cell and a table too narrow for a grid.
    EXPECT_GT (mostInACell, 2);
    EXPECT_TRUE (withoutGrid);
}

// The grid keeps the search of the factory tables to a step or two: at most two inner knots in any of its cells.
TEST (segmentSearch, factoryTablesHoldAtMostTwoKnotsInACellOfTheGrid)
{
    for (const auto& list : test::factoryKnotLists())
    {
        const int window = list.singlePrecision ? test::tableOnKnots<float> (list.knots)->gridWindow
                                                : test::tableOnKnots<double> (list.knots)->gridWindow;
        EXPECT_LE (window, 2) << list.label;
    }
}

// A fit of other knots lays a new grid: the search follows the new knots, not the old ones.
TEST (segmentSearch, aNewFitLaysANewGrid)
{
    alut<float, 256> t;
    for (int i = 0; i < 100; ++i)
        t.addPoint (i, i, false);
    t.build (alutFlag::linear, 0.0f);
    EXPECT_EQ (42, t.locateSegment (42.5f));
    t.clear();
    for (int i = 0; i < 10; ++i)
        t.addPoint (-1000.0 + 0.5 * i, 0.0, false);
    t.build (alutFlag::linear, 0.0f);
    for (const float x : { -1000.0f, -999.0f, -998.25f, 42.5f, -2000.0f })
        EXPECT_EQ (test::scannedSegment (t, x, 8), t.locateSegment (x)) << x;
}

namespace
{
// The antiderivative of a segment's cubic from its left knot as the reading is defined: a + b t / 2 + c t^2 / 3 +
// d t^3 / 4, times t, in double.
template <typename Segment>
double definedIntegral (const Segment& s, double t)
{
    return t * (static_cast<double> (s.a)
                + t * (static_cast<double> (s.b) / 2.0 + t * (static_cast<double> (s.c) / 3.0 + t * static_cast<double> (s.d) / 4.0)));
}

template <typename T>
void checkIntegral (int flags, const char* label)
{
    alut<T, 256> t;
    for (int i = -40; i <= 40; ++i)
        t.addPoint (0.37 * i, std::tanh (0.37 * i) + 0.01 * i * i, false);
    t.build (flags, 0.0f);
    std::vector<double> sagged;
    for (int j = 0; j < t.knotCount; ++j)
        sagged.push_back (0.7 * std::tanh (t.knotsWide[j]));
    t.fitAlternate (sagged);
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> d (-20.0, 20.0);
    for (int i = 0; i < 3000; ++i)
    {
        const double x = d (rng);
        const int k = t.locateSegment (static_cast<T> (x));
        const double from = x - static_cast<double> (t.knots[k]);
        for (const bool alternate : { false, true })
        {
            const auto& s = alternate ? t.alternateSegments[k] : t.segments[k];
            EXPECT_EQ (t.integralAt (k, static_cast<double> (t.knots[k]), alternate) + definedIntegral (s, from),
                       t.integralAt (k, x, alternate))
                << label << (alternate ? " sagged" : " nominal") << " at " << x;
        }
    }
}
} // namespace

// The antiderivative reads a third of each t^2 coefficient kept with the table: the same number as dividing at the
// reading.
TEST (segmentSearch, antiderivativeReadsTheSameNumbersAsItsDefinition)
{
    checkIntegral<float> (alutFlag::akima, "float akima");
    checkIntegral<float> (alutFlag::flatEnds | alutFlag::keepDirection | alutFlag::normaliseSlope, "float natural");
    checkIntegral<double> (alutFlag::akima, "double akima");
    checkIntegral<double> (alutFlag::linear, "double linear");
}
