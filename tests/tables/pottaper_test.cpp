/*
 * Checks the potentiometer taper curves: which table a kind number selects, what that table reads
 * at known positions, and how the bounded fraction and the kind packed into a resistor value
 * behave. Tables are handed out by reference and shared between requests, so a table built for one
 * test is still there for the next in the same process. The thread test therefore depends on kinds
 * that the other tests here leave alone.
 */
#include "circuits/spice/tables/pottaper.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace tubeforge;

TEST (potTaper, valuesAtTheCurvesPoints)
{
    struct row
    {
        unsigned kind;
        double position, expected, tolerance;
    };
    // Pairs of kinds fifteen apart mirror each other, such as 4 and 19 or 9 and 24: kind 7 gives
    // 0.0495 at 0.25, kind 22 gives it at 0.75. The looser 1e-4 is for kind 14 just outside 0 to
    // 1, where the end values hold.
    const row cases[] = {
        { 1, 0.0, 0.0, 1e-12 },    { 1, 0.25, 0.25, 1e-12 },  { 1, 1.0, 1.0, 1e-12 },
        { 2, 0.0, 0.0, 1e-12 },    { 2, 0.005, 0.0, 1e-12 },  { 2, 0.5, 0.5, 1e-12 },
        { 2, 0.995, 1.0, 1e-12 },  { 2, 1.0, 1.0, 1e-12 },    { 3, 0.05, 0.0, 1e-12 },
        { 3, 0.95, 1.0, 1e-12 },   { 4, 0.5, 0.3, 1e-12 },    { 5, 0.5, 0.25, 1e-12 },
        { 6, 0.5, 0.2, 1e-12 },    { 7, 0.25, 0.0495, 1e-12 }, { 8, 0.25, 0.025, 1e-12 },
        { 9, 0.375, 0.01875, 1e-12 }, { 9, 0.5, 0.05, 1e-12 },
        { 10, 0.5, 0.3, 1e-9 },    { 14, 0.5, 0.1, 1e-9 },    { 14, 0.0, 0.01, 1e-9 },
        { 14, 1.0, 1.0, 1e-9 },    { 14, -0.05, 0.01, 1e-4 }, { 14, 1.05, 1.0, 1e-4 },
        { 15, 0.5, 0.05, 1e-9 },   { 16, 0.6, 0.75, 1e-12 },  { 17, 0.33, 0.2, 1e-12 },
        { 18, 0.75, 0.85, 1e-12 }, { 19, 0.5, 0.3, 1e-12 },   { 19, 0.0, 1.0, 1e-12 },
        { 19, 1.0, 0.0, 1e-12 },   { 22, 0.75, 0.0495, 1e-12 }, { 24, 0.625, 0.01875, 1e-12 },
        { 25, 0.5, 0.3, 1e-9 },    { 25, 0.0, 1.0, 1e-9 },    { 29, 1.0, 0.01, 1e-9 },
        { 31, 0.5, 0.7, 1e-12 },   { 31, 0.65, 1.0, 1e-12 },  { 32, 0.3, 0.35, 1e-12 },
        { 32, 0.9, 1.0, 1e-12 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (getPotTaperTable (c.kind).value (c.position), c.expected, c.tolerance)
            << "kind " << c.kind << " at " << c.position;
}

TEST (potTaper, kindsOutsideTheNamedCurves)
{
    struct row
    {
        unsigned kind, sameTableAs;
    };
    // Kind 0 and the low byte 0 read as kind 1; kinds beyond the cache are clamped to its last slot.
    const row cases[] = { { 0, 1 }, { 256, 1 }, { 257, 1 }, { 40, 39 }, { 200, 39 }, { 255 + 256 * 7, 39 } };
    // Comparing addresses proves that both kinds share one slot, which equal readings would not.
    // For 255 + 256 * 7 = 2047 the low byte is 255, which is then clamped to 39.
    for (const auto& c : cases)
        EXPECT_EQ (&getPotTaperTable (c.kind), &getPotTaperTable (c.sameTableAs)) << c.kind;
    for (unsigned kind = 33; kind < 40; ++kind)
        for (double position : { 0.1, 0.5, 0.9 })
            EXPECT_NEAR (getPotTaperTable (kind).value (position), position, 1e-12) << kind;
    EXPECT_EQ (getPotTaperTable (14).tag, 14);
    EXPECT_EQ (getPotTaperTable (0).tag, 1);
    EXPECT_EQ (getPotTaperTable (14).count, 48);
}

TEST (potTaper, fractionIsClamped)
{
    struct row
    {
        unsigned kind;
        double position, expected;
    };
    // A position that is not a number must give 0, not pass through.
    const row cases[] = { { 1, -0.5, 0.0 }, { 1, 1.5, 1.0 }, { 4, 0.5, 0.3 }, { 1, std::nan (""), 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (potTaperFraction (c.kind, c.position), c.expected, 1e-12) << c.kind << " " << c.position;
    for (double position = 0.0; position <= 1.0; position += 0.01)
    {
        const double f = potTaperFraction (2, position);
        EXPECT_GE (f, 0.0);
        EXPECT_LE (f, 1.0);
    }
}

TEST (potTaper, firstRequestsFromManyThreadsShareOneBuiltTable)
{
    // Kinds nobody asked for yet in this program: every thread must see the complete table.
    std::vector<std::thread> threads;
    // The -1 start value makes a thread that stored nothing fail the check below.
    std::vector<double> results (16, -1.0);
    // Threads alternate between kinds 11 and 26, which both read 0.25 at the centre. Each writes
    // its own element of a vector sized beforehand, so the results need no lock; t is captured by
    // value because the loop changes it.
    for (int t = 0; t < 16; ++t)
        threads.emplace_back ([t, &results] { results[static_cast<size_t> (t)] = getPotTaperTable (11 + (t % 2) * 15).value (0.5); });
    for (auto& t : threads)
        t.join();
    for (double r : results)
        EXPECT_NEAR (r, 0.25, 1e-9);
}

TEST (potTaper, packedResistorKindAndNames)
{
    // The kind is the byte in bits 32 to 39: the 12345 below it is ignored, and 0x1ff loses its
    // ninth bit.
    EXPECT_EQ (taperKindOfPackedResistor (static_cast<std::int64_t> (7) << 32 | 12345), 7u);
    EXPECT_EQ (taperKindOfPackedResistor (static_cast<std::int64_t> (0x1ff) << 32), 0xffu);
    EXPECT_EQ (taperKindOfPackedResistor (470000), 0u);
    EXPECT_EQ (std::string (potTaperName (0)), "Fixed value resistor");
    EXPECT_EQ (std::string (potTaperName (14)), "Log HV = 10%");
    EXPECT_EQ (std::string (potTaperName (32)), "Dnlop Hot Potz II (b)");
    EXPECT_EQ (std::string (potTaperName (33)), "");
}
