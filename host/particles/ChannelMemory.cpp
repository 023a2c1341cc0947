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
    SparePool& pool = Pool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.bytes + bytes <= kSpareBytes) {
            try {
                pool.blocks.push_back({block, bytes});
                pool.bytes += bytes;
                return;
            } catch (...) {
                // No room to note it: give it back below.
            }
        }
    }
    FreeBlock(block, bytes);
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
