// The memory behind large channel buffers.
//
// A channel of a million particles is megabytes of values, and a system that
// is cached or copied writes into fresh buffers of that size at every step.
// Touching fresh memory page by page costs one page fault per 4 KiB, which
// under some virtual machines costs more than writing the values themselves.
// Buffers from kHugeBlockThreshold bytes up are therefore taken in whole
// huge pages (2 MiB, aligned, sized to a multiple) and marked for transparent
// huge pages, so the kernel can map them with one fault per 2 MiB where it
// allows that; smaller buffers come from operator new as before. Both kinds
// come from the global operator new (the aligned form for large ones), so
// programs and tools that count or check allocations see every buffer.
//
// A steady step frees the large buffers of the step before and asks for the
// same sizes again. Handing those back to the kernel would make every step
// pay for fresh memory (faults, zeroing, and on some kernels compaction to
// find huge pages), so up to kSpareBytes of freed large blocks are kept and
// handed out again for the same size; the oldest make room for the newest.
// A block kept while kStaleMisses requests of other sizes went unserved is of
// a size a growing or shrinking system no longer asks for, and goes. Only the
// memory a step really adds, such as the values a cached frame keeps, is
// fresh.
//
// A block that goes is given back with its pages: the C library keeps freed
// memory in its heap (the host program asks it to, HostMemory.h), and there
// the blocks of sizes nobody asks for again, and the gaps a growing system
// leaves between larger blocks, would stay resident for the rest of the run
// (a million particles in two events that trade them peaked a third higher).
#pragma once

#include <cstddef>

namespace channel_memory {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeBlockThreshold = std::size_t(4) << 20;
// The most freed large blocks kept for reuse, in bytes: a chain of eight
// Functions over a million particles frees eight 12 MiB results a step.
constexpr std::size_t kSpareBytes = std::size_t(128) << 20;
// Unserved requests of other sizes after which a kept block goes.
constexpr int kStaleMisses = 2;

// Whether a buffer of `bytes` is a large one.
constexpr bool IsLargeBlock(std::size_t bytes) { return bytes >= kHugeBlockThreshold; }
// The bytes a large buffer asked for `bytes` holds: whole huge pages.
constexpr std::size_t LargeBlockBytes(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A large block; `bytes` is a LargeBlockBytes result, and the block is freed
// with the same size. A block kept from an earlier free of the same size is
// handed out first; its values are whatever it held. A block freed and not
// kept has its pages given back to the system. Safe from any thread.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// The bytes of freed blocks kept for reuse now.
std::size_t SpareBytes() noexcept;
// Gives every kept block back, so a measurement of the memory in use sees
// only live channels.
void ReleaseSpareBlocks() noexcept;

}  // namespace channel_memory
