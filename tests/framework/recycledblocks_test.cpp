// Circuits are built anew on every load: a large circuit deleted leaves its memory kept for the next one of its size,
// which then takes pages already resident instead of faulting fresh ones in. Small circuits, and blocks beyond what
// is kept in all, go back to the allocator. Large circuits built afresh start at different cache lines within their
// pages, so the same members of circuits of one kind do not all fall in the same cache sets.

#include "framework/recycledblocks.h"
#include "tests/framework/fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace tubeforge::test
{
namespace
{
// A circuit as large as a netlist stage, and one with a member aligned beyond the allocator's own alignment.
struct largeCircuit : passFloat
{
    largeCircuit() : passFloat ("large") {}
    std::array<double, 50000> tables {};
};

struct alignedCircuit : passFloat
{
    alignedCircuit() : passFloat ("aligned") {}
    alignas (64) std::array<float, 40000> lines {};
};

TEST (recycledBlocks, aLargeCircuitDeletedGivesItsMemoryToTheNextOneBuilt)
{
    auto first = std::make_unique<largeCircuit>();
    first->tables[123] = 4.5;
    const void* memory = first.get();
    const auto keptBefore = recycledBlocksKept();
    first.reset();
    EXPECT_EQ (keptBefore + 1, recycledBlocksKept()) << "the deleted circuit's memory is kept";
    auto second = std::make_unique<largeCircuit>();
    EXPECT_EQ (memory, (const void*) second.get()) << "the next circuit of its size takes it";
    EXPECT_EQ (0.0, second->tables[123]) << "and is built as new";
    EXPECT_EQ (keptBefore, recycledBlocksKept());

    // A small circuit is the allocator's alone.
    const auto kept = recycledBlocksKept();
    std::make_unique<passFloat> ("small").reset();
    EXPECT_EQ (kept, recycledBlocksKept());

    // An over-aligned circuit keeps its alignment, from the allocator and from a kept block alike.
    for (int round = 0; round < 2; ++round)
    {
        auto aligned = std::make_unique<alignedCircuit>();
        EXPECT_EQ (0u, reinterpret_cast<std::uintptr_t> (aligned->lines.data()) % 64) << "round " << round;
    }
}

TEST (recycledBlocks, largeCircuitsBuiltAfreshStartAtDifferentLinesOfTheirPages)
{
    // More circuits than are kept, all alive at once: each is built afresh or from a kept block, both coloured.
    constexpr int circuits = 24;
    std::vector<std::unique_ptr<largeCircuit>> many;
    std::set<std::uintptr_t> lines;
    for (int i = 0; i < circuits; ++i)
    {
        many.push_back (std::make_unique<largeCircuit>());
        const auto at = reinterpret_cast<std::uintptr_t> (many.back().get());
        EXPECT_EQ (0u, at % alignof (largeCircuit));
        lines.insert ((at % 4096) / 64);
    }
    EXPECT_GE (lines.size(), (size_t) circuits * 3 / 4) << "the circuits' starts spread over the lines of a page";
    many.clear();
    auto aligned = std::make_unique<alignedCircuit>();
    EXPECT_EQ (0u, reinterpret_cast<std::uintptr_t> (aligned->lines.data()) % 64);
}

TEST (recycledBlocks, whatIsKeptStaysWithinItsLimit)
{
    std::vector<std::unique_ptr<largeCircuit>> many;
    const std::size_t count = mostRecycledBytes / sizeof (largeCircuit) + 8;
    for (std::size_t i = 0; i < count; ++i)
        many.push_back (std::make_unique<largeCircuit>());
    many.clear();
    EXPECT_LE (recycledBytesKept(), mostRecycledBytes);
    EXPECT_GT (recycledBytesKept(), mostRecycledBytes - 2 * sizeof (largeCircuit)) << "up to the limit is kept";
}
} // namespace
} // namespace tubeforge::test
