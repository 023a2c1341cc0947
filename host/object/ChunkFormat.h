// The chunk layout shared by every chunked stream of the system: the host's
// object streams inside scene files and the core library's preset and cache
// streams. A stream is a tree of chunks; all integers are little-endian.
//
//   id      16 bits   chunk id
//   length  32 bits   bits 0-30: size of the whole chunk, these 6 header bytes
//                     included; bit 31 set: the content is a sequence of chunks
//                     (container); clear: raw data, or empty
//   content length - 6 bytes
//
// A writer does not know a chunk's size when it opens it, so the length field
// holds a filler until the chunk is ended and is then written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kChunkHeaderSize = 6;
constexpr std::uint32_t kChunkContainerBit = 0x80000000u;
constexpr std::uint32_t kChunkLengthMask = 0x7FFFFFFFu;
constexpr std::uint32_t kChunkLengthFiller = 0xCCCCCCCCu;

// What a chunk holds, as the reader reports it (CurChunkType) and as the writer
// tracks it while the chunk is open (Empty until something is written).
enum ChunkType : int {
    NO_CHUNK = 0,         // no chunk open (reader) / nothing written yet (writer)
    CONTAINER_CHUNK = 1,  // sub-chunks
    DATA_CHUNK = 2,       // raw data
};

inline void StoreLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline std::uint16_t LoadLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Whether `count` stored entries of `bytesEach` bytes each fit in the
// `bytesLeft` bytes of data behind them. Every reader asks before a stored
// count sizes anything, so that a damaged count costs no more than the file
// holds; a count of entries with no bytes behind them (`bytesEach` 0) fits
// only when it is 0.
inline bool CountFitsBytes(std::int64_t count, std::uint64_t bytesEach, std::uint64_t bytesLeft) {
    if (count < 0) return false;
    if (count == 0) return true;
    return bytesEach > 0 && std::uint64_t(count) <= bytesLeft / bytesEach;
}
