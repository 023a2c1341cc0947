// Large channel buffers on huge pages, with freed blocks kept for the next
// step; see ChannelMemory.h.
#include "host/particles/ChannelMemory.h"

#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace channel_memory {
namespace {

struct SpareBlock {
    void* block;
    std::size_t bytes;
};

struct SparePool {
    std::mutex mutex;
    std::vector<SpareBlock> blocks;  // newest last
    std::size_t bytes = 0;
};

// Never destroyed: channels held by other static objects may be freed after
// this file's statics are gone. The kept blocks stay reachable through it.
SparePool& Pool() {
    static SparePool* pool = new SparePool;
    return *pool;
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
    ::operator delete(block, bytes, std::align_val_t(kHugePage));
}

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    {
        SparePool& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (std::size_t i = pool.blocks.size(); i-- > 0;) {
            if (pool.blocks[i].bytes != bytes) continue;
            void* block = pool.blocks[i].block;
            pool.blocks.erase(pool.blocks.begin() + static_cast<std::ptrdiff_t>(i));
            pool.bytes -= bytes;
            return block;
        }
    }
    void* block = ::operator new(bytes, std::align_val_t(kHugePage));
    // Advice only: where the kernel has no huge pages to give, the block is
    // mapped page by page as any other.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes > kSpareBytes) {
        FreeBlock(block, bytes);
        return;
    }
    // The newest blocks are the ones the next step asks for again; the
    // oldest, of sizes a growing or shrinking system no longer asks for,
    // make room for this one.
    std::vector<SpareBlock> evicted;
    {
        SparePool& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        std::size_t drop = 0;
        std::size_t kept = pool.bytes;
        while (kept + bytes > kSpareBytes) kept -= pool.blocks[drop++].bytes;
        try {
            evicted.assign(pool.blocks.begin(), pool.blocks.begin() + static_cast<std::ptrdiff_t>(drop));
            pool.blocks.push_back({block, bytes});
            pool.blocks.erase(pool.blocks.begin(), pool.blocks.begin() + static_cast<std::ptrdiff_t>(drop));
            pool.bytes = kept + bytes;
            block = nullptr;  // kept
        } catch (...) {
            evicted.clear();  // no room to note it: given back below
        }
    }
    for (const SpareBlock& spare : evicted) FreeBlock(spare.block, spare.bytes);
    if (block) FreeBlock(block, bytes);
}

std::size_t SpareBytes() noexcept {
    SparePool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.bytes;
}

void ReleaseSpareBlocks() noexcept {
    std::vector<SpareBlock> blocks;
    {
        SparePool& pool = Pool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        blocks.swap(pool.blocks);
        pool.bytes = 0;
    }
    for (const SpareBlock& spare : blocks) FreeBlock(spare.block, spare.bytes);
}

}  // namespace channel_memory
