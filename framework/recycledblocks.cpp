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
            ::operator delete (b.block, std::align_val_t (b.alignment));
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
} // namespace

void* takeRecycledBlock (std::size_t bytes, std::size_t alignment)
{
    alignment = alignmentOf (alignment);
    if (bytes >= smallestRecycledBlock && ! closed.load())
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
    return ::operator new (bytes, std::align_val_t (alignment));
}

void giveRecycledBlock (void* block, std::size_t bytes, std::size_t alignment) noexcept
{
    if (block == nullptr)
        return;
    alignment = alignmentOf (alignment);
    if (bytes >= smallestRecycledBlock && ! closed.load())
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
    ::operator delete (block, std::align_val_t (alignment));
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
