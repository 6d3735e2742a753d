#pragma once
// Large blocks of memory kept for reuse. A load builds every circuit of a module anew, and a netlist stage is a few
// hundred kilobytes that it fills as it is built. Where the allocator hands such a block fresh from the system, each
// of its pages faults in on first touch: some 1300 a load for the Korvane 8808, a third of its load from the run
// cache, in the loads where the allocator had given the last load's memory back. A block kept from the circuits
// the load replaced is resident already. Blocks under a size stay with the allocator; those kept are limited in
// all, and beyond that a block given back is freed. A large block taken afresh starts at the next of a page's cache
// lines in turn, so that circuits of one kind do not all keep their states in the same cache sets.

#include <cstddef>

namespace tubeforge
{
// A block of `bytes` aligned to `alignment`: one given back earlier with that size and alignment if one is kept,
// else a new one. Throws std::bad_alloc as operator new does.
void* takeRecycledBlock (std::size_t bytes, std::size_t alignment);

// Gives back a block takeRecycledBlock returned, with the size and alignment it was taken with.
void giveRecycledBlock (void* block, std::size_t bytes, std::size_t alignment) noexcept;

// The blocks kept at present, and their bytes in all.
std::size_t recycledBlocksKept() noexcept;
std::size_t recycledBytesKept() noexcept;

// The smallest block kept for reuse, and the most bytes kept in all.
constexpr std::size_t smallestRecycledBlock = 64 * 1024;
constexpr std::size_t mostRecycledBytes = 32 * 1024 * 1024;
} // namespace tubeforge
