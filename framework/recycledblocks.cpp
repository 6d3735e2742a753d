#include "framework/recycledblocks.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace tubeforge
{
namespace
{
struct keptBlock
{
    void* block;
    std::size_t bytes;
    std::size_t alignment;
};

void deleteColouredBlock (void* block, std::size_t alignment) noexcept;

// Set once the kept blocks are gone at exit (or at unloading the plug-in): a block given back after that is freed.
std::atomic<bool> closed { false };

struct keptBlocks
{
    std::mutex lock;
    std::vector<keptBlock> blocks;
    std::size_t bytes = 0;

    ~keptBlocks()
    {
        closed.store (true);
        const std::lock_guard<std::mutex> l (lock);
        for (const auto& b : blocks)
            deleteColouredBlock (b.block, b.alignment);
        blocks.clear();
        bytes = 0;
    }
};

keptBlocks& kept()
{
    static keptBlocks blocks;
    return blocks;
}

std::size_t alignmentOf (std::size_t alignment) noexcept
{
    return std::max (alignment, (std::size_t) __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

// A large block starts one of 64 cache lines into its allocation, in turn, and the allocation's start is kept just
// before it. The allocator hands every block this large fresh from the system, page aligned: the blocks would all
// start at one offset within their pages, so the same members of every circuit of a kind (the states their kernels
// step each sample) would fall in the same few cache sets and evict each other.
constexpr std::size_t lineBytes = 64, pageBytes = 4096;

std::size_t colourStep (std::size_t alignment) noexcept
{
    return std::max (lineBytes, alignment);
}

std::size_t colourSpan (std::size_t alignment) noexcept
{
    return std::max (pageBytes, colourStep (alignment));
}

std::atomic<std::size_t> nextColour { 0 };

void* newColouredBlock (std::size_t bytes, std::size_t alignment)
{
    const std::size_t step = colourStep (alignment), colours = colourSpan (alignment) / step;
    // The lead is one to `colours` steps, at most the span.
    void* start = ::operator new (bytes + colourSpan (alignment), std::align_val_t (alignment));
    const std::size_t lead = step * (1 + nextColour.fetch_add (1, std::memory_order_relaxed) % colours);
    void* block = static_cast<char*> (start) + lead;
    static_cast<void**> (block)[-1] = start;
    return block;
}

void deleteColouredBlock (void* block, std::size_t alignment) noexcept
{
    ::operator delete (static_cast<void**> (block)[-1], std::align_val_t (alignment));
}
} // namespace

void* takeRecycledBlock (std::size_t bytes, std::size_t alignment)
{
    alignment = alignmentOf (alignment);
    if (bytes < smallestRecycledBlock)
        return ::operator new (bytes, std::align_val_t (alignment));
    if (! closed.load())
    {
        auto& k = kept();
        const std::lock_guard<std::mutex> l (k.lock);
        const auto found = std::find_if (k.blocks.begin(), k.blocks.end(), [&] (const keptBlock& b) {
            return b.bytes == bytes && b.alignment == alignment;
        });
        if (found != k.blocks.end())
        {
            void* block = found->block;
            k.bytes -= bytes;
            *found = k.blocks.back();
            k.blocks.pop_back();
            return block;
        }
    }
    return newColouredBlock (bytes, alignment);
}

void giveRecycledBlock (void* block, std::size_t bytes, std::size_t alignment) noexcept
{
    if (block == nullptr)
        return;
    alignment = alignmentOf (alignment);
    if (bytes < smallestRecycledBlock)
    {
        ::operator delete (block, std::align_val_t (alignment));
        return;
    }
    if (! closed.load())
    {
        auto& k = kept();
        const std::lock_guard<std::mutex> l (k.lock);
        if (k.bytes + bytes <= mostRecycledBytes)
        {
            try
            {
                k.blocks.push_back ({ block, bytes, alignment });
                k.bytes += bytes;
                return;
            }
            catch (...)
            {
            }
        }
    }
    deleteColouredBlock (block, alignment);
}

std::size_t recycledBlocksKept() noexcept
{
    auto& k = kept();
    const std::lock_guard<std::mutex> l (k.lock);
    return k.blocks.size();
}

std::size_t recycledBytesKept() noexcept
{
    auto& k = kept();
    const std::lock_guard<std::mutex> l (k.lock);
    return k.bytes;
}
} // namespace tubeforge
