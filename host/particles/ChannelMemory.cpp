// Large channel buffers on huge pages; see ChannelMemory.h.
#include "host/particles/ChannelMemory.h"

#include <new>

#include <sys/mman.h>

namespace channel_memory {

void* AllocateLargeBlock(std::size_t bytes) {
    void* block = ::operator new(bytes, std::align_val_t(kHugePage));
    // Advice only: where the kernel has no huge pages to give, the block is
    // mapped page by page as any other.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    ::operator delete(block, bytes, std::align_val_t(kHugePage));
}

}  // namespace channel_memory
