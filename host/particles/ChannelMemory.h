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
#pragma once

#include <cstddef>

namespace channel_memory {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeBlockThreshold = std::size_t(4) << 20;

// Whether a buffer of `bytes` is a large one.
constexpr bool IsLargeBlock(std::size_t bytes) { return bytes >= kHugeBlockThreshold; }
// The bytes a large buffer asked for `bytes` holds: whole huge pages.
constexpr std::size_t LargeBlockBytes(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A large block; `bytes` is a LargeBlockBytes result, and the block is freed
// with the same size.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

}  // namespace channel_memory
