#pragma once
// segmentHint: where a signal read through a spline table last was (its segment), and which of two ways finds its
// next segment. The plain way tests the remembered segment first and searches the table's grid when x has left it:
// the cheapest for a signal that mostly stays, since the kernel gets the segment from a foreseen branch before x is
// known. A hard-played guitar leaves its segment on a fifth to a third of the samples, and every miss costs a
// mispredicted branch and the search; the window way then counts x's place among the five segments around the
// remembered one without a branch on x, which costs a few cycles on every look-up but never mispredicts within
// the window. The hint switches between them by the signal's own recent rate of segment changes, with a gap
// between the two thresholds so that a rate near one of them does not flip the way on every review.
//
// The way chosen changes only how soon the segment is found, never which: segments are disjoint, so both find
// the same one. The way depends only on the signal read (look-ups counted, never time), so a render is the same
// on every run. The fields are relaxed atomics like the segment itself: another thread may read the table (and
// move the segment) while the audio thread uses it; nothing here allocates or waits.

#include "circuits/spice/tables/mathkernel.h"

#include <atomic>
#include <cstdint>

namespace tubeforge
{
class segmentHint
{
public:
    // The plain way counts misses; after this many it compares them with the look-ups since the last review.
    static constexpr std::uint32_t missesPerReview = 64;
    // The window way is taken when the misses come more often than one in this many look-ups (20 %)...
    static constexpr std::uint32_t windowAboveOneIn = 5;
    // ...and reviewed after this many look-ups; it is left when fewer than this part of them changed segment (12 %).
    static constexpr std::uint32_t lookupsPerWindowReview = 1024;
    static constexpr std::uint32_t windowKeptAboveChanges = 123;
    // The window spans five segments, so a table takes it only with six knots or more.
    static constexpr int windowKnots = 6;

    segmentHint (int v = 0) noexcept : segment (v) {}
    // A copy takes the segment and starts the plain way afresh: its signal's history begins with it.
    segmentHint (const segmentHint& other) noexcept : segment (other.get()) {}
    segmentHint& operator= (const segmentHint& other) noexcept
    {
        reset (other.get());
        return *this;
    }
    // A new segment from outside the look-ups (a table just fitted): the plain way, counts cleared.
    segmentHint& operator= (int v) noexcept
    {
        reset (v);
        return *this;
    }

    int get() const noexcept { return segment.get(); }
    void set (int v) noexcept { segment.set (v); }
    operator int() const noexcept { return get(); }

    bool windowed() const noexcept { return window.load (std::memory_order_relaxed) != 0; }

    // One look-up of the plain way (before its test of the segment; off the segment's path).
    void countLookup() noexcept { bump (lookups); }

    // A miss of the plain way; knots: the table's. Every missesPerReview misses the way is reviewed.
    void countMiss (int knots) noexcept
    {
        if (bump (events) < missesPerReview)
            return;
        const std::uint32_t seen = lookups.load (std::memory_order_relaxed);
        if (seen < missesPerReview * windowAboveOneIn && knots >= windowKnots && windowAllowed())
            window.store (1, std::memory_order_relaxed);
        clearCounts();
    }

    // One look-up of the window way; changed: it found another segment than the remembered one. Both counts are
    // kept in one word (see windowCounts), so a look-up adds to it once.
    void countWindowLookup (bool changed) noexcept { countWindowLookups (1u, changed ? 1u : 0u); }

    // Several look-ups of the window way at once (at most maxLookupsCountedAtOnce), changes of them finding another
    // segment than the one before.
    static constexpr std::uint32_t maxLookupsCountedAtOnce = 64;
    void countWindowLookups (std::uint32_t count, std::uint32_t changes) noexcept
    {
        const std::uint32_t v = windowCounts.load (std::memory_order_relaxed) + count * windowLookupUnit + changes;
        windowCounts.store (v, std::memory_order_relaxed);
        if (v >= lookupsPerWindowReview * windowLookupUnit)
            reviewWindow();
    }

    // Whether hints may take the window way at all (the plain way alone when not: for comparisons of the two).
    static bool windowAllowed() noexcept { return allowWindow().load (std::memory_order_relaxed); }
    static void allowWindowWay (bool allowed) noexcept { allowWindow().store (allowed, std::memory_order_relaxed); }

private:
    static std::uint32_t bump (std::atomic<std::uint32_t>& n) noexcept
    {
        const std::uint32_t v = n.load (std::memory_order_relaxed) + 1;
        n.store (v, std::memory_order_relaxed);
        return v;
    }

    [[gnu::noinline]] void reviewWindow() noexcept
    {
        const std::uint32_t changes = windowCounts.load (std::memory_order_relaxed) & (windowLookupUnit - 1);
        if (changes < windowKeptAboveChanges || ! windowAllowed())
            window.store (0, std::memory_order_relaxed);
        clearCounts();
    }

    void clearCounts() noexcept
    {
        lookups.store (0, std::memory_order_relaxed);
        events.store (0, std::memory_order_relaxed);
        windowCounts.store (0, std::memory_order_relaxed);
    }

    void reset (int v) noexcept
    {
        window.store (0, std::memory_order_relaxed);
        clearCounts();
        set (v);
    }

    static std::atomic<bool>& allowWindow() noexcept
    {
        static std::atomic<bool> allowed { true };
        return allowed;
    }

    relaxedIndex segment;
    std::atomic<int> window { 0 };
    // The plain way's look-ups since the last review, and the misses among them.
    std::atomic<std::uint32_t> lookups { 0 };
    std::atomic<std::uint32_t> events { 0 };
    // The window way's look-ups since the last review, in units of windowLookupUnit (at most lookupsPerWindowReview
    // of them), and below that unit the segment changes among them.
    static constexpr std::uint32_t windowLookupUnit = 1u << 16;
    static_assert (lookupsPerWindowReview + maxLookupsCountedAtOnce < windowLookupUnit);
    std::atomic<std::uint32_t> windowCounts { 0 };
};
} // namespace tubeforge
