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
    int misses;  // requests of other sizes the pool could not serve since it was kept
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

// Gives a block back to the C library, and its pages back to the system:
// the library keeps freed memory in its heap (the host program asks it to),
// where a block of a size no step asks for again, or the pieces a growing
// system leaves between larger blocks, would stay resident for the rest of
// the run. Whoever gets the range next faults fresh pages in.
void FreeBlock(void* block, std::size_t bytes) noexcept {
    // Unmarked first, so that the library's few bytes of bookkeeping at the
    // block's start fault in one small page rather than a huge one.
    madvise(block, bytes, MADV_NOHUGEPAGE);
    madvise(block, bytes, MADV_DONTNEED);
    ::operator delete(block, bytes, std::align_val_t(kHugePage));
}

void FreeBlocks(const std::vector<SpareBlock>& blocks) noexcept {
    for (const SpareBlock& spare : blocks) FreeBlock(spare.block, spare.bytes);
}

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    std::vector<SpareBlock> stale;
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
        // A miss: the sizes kept are not the ones asked for now. A block
        // that has seen kStaleMisses of them belongs to a size the system
        // has grown or shrunk past; it goes, rather than holding memory
        // until newer blocks push it out.
        bool listed = true;
        try {
            stale.reserve(pool.blocks.size());
        } catch (...) {
            listed = false;  // no room to list them: they stay kept this time
        }
        if (listed) {
            std::size_t kept = 0;
            for (SpareBlock& spare : pool.blocks) {
                if (++spare.misses >= kStaleMisses) {
                    stale.push_back(spare);
                    pool.bytes -= spare.bytes;
                } else {
                    pool.blocks[kept++] = spare;
                }
            }
            pool.blocks.resize(kept);
        }
    }
    FreeBlocks(stale);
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
            pool.blocks.push_back({block, bytes, 0});
            pool.blocks.erase(pool.blocks.begin(), pool.blocks.begin() + static_cast<std::ptrdiff_t>(drop));
            pool.bytes = kept + bytes;
            block = nullptr;  // kept
        } catch (...) {
            evicted.clear();  // no room to note it: given back below
        }
    }
    FreeBlocks(evicted);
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
    FreeBlocks(blocks);
}

}  // namespace channel_memory
