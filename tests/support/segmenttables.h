#pragma once
// Tables and inputs for the tests of the transfer tables' segment searches: the knots of the factory amplifiers'
// tables (tests/tables/fixtures/factoryknots.txt) and tables of odd spacings built by hand, each as a linear table
// whose knots are exactly the listed ones; inputs on, just beside and between the knots, beyond both ends, random,
// and the values at the ends of the number line; and the segment a plain scan finds.

#include "circuits/spice/tables/alut.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tubeforge::test
{
struct knotList
{
    std::string label;
    bool singlePrecision = true;
    bool factory = false;
    std::vector<double> knots;
};

// Calls check with a value of the list's precision (float or double) as its type tag.
template <typename Check>
void inPrecisionOf (const knotList& list, Check check)
{
    if (list.singlePrecision)
        check (float {});
    else
        check (double {});
}

// The factory tables, in the order of the fixture; empty when the fixture cannot be read (the caller asserts).
inline std::vector<knotList> factoryKnotLists()
{
    std::vector<knotList> lists;
    juce::StringArray lines;
    sourceTree().getChildFile ("tests/tables/fixtures/factoryknots.txt").readLines (lines);
    for (const auto& line : lines)
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");
        tokens.removeEmptyStrings();
        if (tokens.isEmpty() || tokens[0].startsWith ("#"))
            continue;
        knotList list;
        list.singlePrecision = tokens[0] == "float";
        list.factory = true;
        list.label = "factory table " + std::to_string (lists.size() + 1) + " (" + tokens[0].toStdString() + ", "
                     + std::to_string (tokens.size() - 1) + " knots)";
        for (int i = 1; i < tokens.size(); ++i)
            list.knots.push_back (tokens[i].getDoubleValue());
        lists.push_back (std::move (list));
    }
    return lists;
}

// Spacings the factory tables do not show: even, denser towards 0, clusters far apart (more knots in one cell of the
// grid than its usual two), far flat ends, huge and tiny values, and the smallest tables (the kernels' window over
// five segments fits six knots, not five).
inline std::vector<knotList> handMadeKnotLists()
{
    std::vector<knotList> lists;
    auto add = [&] (const std::string& label, std::vector<double> knots) {
        for (const bool single : { true, false })
            lists.push_back ({ label + (single ? " (float)" : " (double)"), single, false, knots });
    };
    std::vector<double> even, dense, clusters, flatEnds, huge, tiny, random;
    for (int i = 0; i < 200; ++i)
        even.push_back (-5.0 + 0.05 * i);
    for (int i = -60; i <= 60; ++i)
        dense.push_back ((i < 0 ? -1.0 : 1.0) * std::pow (1.15, std::abs (i)) * 1e-3 * (i != 0));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 12; ++i)
            clusters.push_back (1000.0 * c + 0.01 * i);
    clusters.push_back (-1e6);
    clusters.push_back (1e6);
    flatEnds = { -20000.0, -1500.0, -101.0 };
    for (int i = 0; i < 90; ++i)
        flatEnds.push_back (-100.0 + 200.0 * i / 89.0);
    for (const double x : { 101.0, 1500.0, 20000.0 })
        flatEnds.push_back (x);
    for (int i = -20; i <= 20; ++i)
        huge.push_back (1e36 * i);
    for (int i = 0; i < 20; ++i)
        tiny.push_back (1e-40 * i);
    std::mt19937 rng (11);
    std::exponential_distribution<double> gap (1.0);
    double x = -30.0;
    for (int i = 0; i < 250; ++i)
        random.push_back (x += 0.001 + gap (rng));
    add ("even spacing", even);
    add ("denser towards 0", dense);
    add ("three clusters far apart", clusters);
    add ("far flat ends", flatEnds);
    add ("huge knots", huge);
    add ("knots 1e-40 apart", tiny);
    add ("random spacing, 250 knots", random);
    add ("six knots", { -1.0, -0.5, 0.0, 0.75, 1.5, 2.0 });
    add ("five knots", { -1.0, -0.5, 0.0, 0.75, 2.0 });
    add ("three knots", { -1.0, 0.5, 2.0 });
    add ("two knots", { -1.0, 2.0 });
    add ("one knot", { 0.25 });
    return lists;
}

// A linear table whose knots are the listed ones (each held in the table's precision).
template <typename T>
std::unique_ptr<alut<T, 256>> tableOnKnots (const std::vector<double>& knots)
{
    auto t = std::make_unique<alut<T, 256>>();
    for (const double x : knots)
        t->addPoint (static_cast<double> (static_cast<T> (x)), std::sin (static_cast<double> (static_cast<T> (x))), false);
    t->build (alutFlag::linear, 0.0f);
    return t;
}

// Inputs for a table: every knot, the numbers next to it on either side, fifteen evenly spaced inside every
// segment, values from just to far beyond both ends, random values over three times the knots' range, and zeros,
// infinities, the largest and the smallest numbers and NaN.
template <typename T, int N>
std::vector<T> searchInputs (const alut<T, N>& t)
{
    constexpr T inf = std::numeric_limits<T>::infinity();
    std::vector<T> xs { T (0), -T (0), inf, -inf, std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest(),
                        std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min(),
                        std::numeric_limits<T>::quiet_NaN() };
    for (int j = 0; j < t.knotCount; ++j)
    {
        const T k = t.knots[j];
        xs.insert (xs.end(), { k, std::nextafter (k, -inf), std::nextafter (k, inf) });
        if (j + 1 < t.knotCount)
            for (int i = 1; i < 16; ++i)
                xs.push_back (k + (t.knots[j + 1] - k) * (T (i) / T (16)));
    }
    const double low = static_cast<double> (t.knots[0]);
    const double high = static_cast<double> (t.knots[std::max (t.knotCount - 1, 0)]);
    const double span = std::max (high - low, 1.0);
    for (const double beyond : { 1e-6, 1e-3, 1.0, 1e3 })
        xs.insert (xs.end(), { static_cast<T> (low - beyond * span), static_cast<T> (high + beyond * span) });
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> d (low - span, high + span);
    for (int i = 0; i < 2000; ++i)
        xs.push_back (static_cast<T> (d (rng)));
    return xs;
}

// The last segment whose left knot is not above x, held to the first and the last segment; NaN gives nanSegment.
template <typename T, int N>
int scannedSegment (const alut<T, N>& t, T x, int nanSegment)
{
    if (std::isnan (x))
        return nanSegment;
    const int last = std::max (t.knotCount - 2, 0);
    int k = 0;
    for (int j = 1; j <= last; ++j)
        if (t.knots[j] <= x)
            k = j;
    return k;
}
} // namespace tubeforge::test
