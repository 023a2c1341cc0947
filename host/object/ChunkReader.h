// Reads a tree of chunks (layout in ChunkFormat.h) from an in-memory byte
// range. It is the pure half of every ILoad implementation and the one place
// where chunk headers from outside are checked.
//
// Invariant: every open chunk lies inside its enclosing chunk (or inside the
// buffer at the top level), and the read position never passes the end of the
// innermost open chunk. A header whose length is below 6 or reaches past its
// enclosing chunk is refused with IO_ERROR, so no later read can run off the
// buffer and no caller sizes an allocation from a length the data cannot hold.
#pragma once

#include "host/object/ChunkFormat.h"
#include "host/object/IOResult.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Answered by PeekNextChunkID when no complete chunk id can be read. Chunk
// readers never accept it as an object chunk (missing classes are written with
// it), so it cannot be mistaken for a chunk that a loop is waiting for.
constexpr std::uint16_t kPeekFailedChunkID = 0xFFFF;

class ChunkReader {
public:
    ChunkReader() = default;
    // The bytes are not copied; they must outlive the reader.
    explicit ChunkReader(std::span<const std::uint8_t> data) : data(data) {}

    void Reset(std::span<const std::uint8_t> newData);

    // Opens the next chunk inside the innermost open chunk (or at the top
    // level). IO_END when no chunk follows there; IO_ERROR for a truncated or
    // inconsistent header, with the position left before it.
    IOResult OpenChunk();
    // Skips what is left of the innermost chunk and closes it. IO_ERROR when no
    // chunk is open.
    IOResult CloseChunk();

    std::uint16_t CurChunkID() const { return frames.empty() ? 0 : frames.back().id; }
    ChunkType CurChunkType() const { return frames.empty() ? NO_CHUNK : frames.back().type; }
    // Content length (header excluded) of the innermost chunk; 0 when none is open.
    std::uint32_t CurChunkLength() const;
    int Depth() const { return int(frames.size()); }

    // The id of the next chunk without consuming it: 0 at the end of the
    // innermost chunk or of the data, kPeekFailedChunkID when fewer than the two
    // id bytes remain.
    std::uint16_t PeekNextChunkID() const;

    // Reads up to n bytes, never past the end of the innermost open chunk. At
    // the chunk end it delivers 0 bytes with IO_OK; outside any chunk, running
    // out of data delivers what there is and answers IO_ERROR.
    IOResult Read(void* buf, std::size_t n, std::size_t* nread);

    std::size_t Position() const { return pos; }
    // Bytes from the position to the end of the innermost chunk (or of the data).
    std::span<const std::uint8_t> Remaining() const;
    // Consumes the bytes Remaining() would answer.
    void SkipRemaining();
    // Consumes up to n bytes of what Remaining() would answer without reading
    // them (a reader that delivered them from elsewhere); answers how many.
    std::size_t Skip(std::size_t n);

private:
    struct Frame {
        std::size_t end;       // offset one past the chunk's last byte
        std::uint32_t length;  // whole chunk, header included, bit 31 removed
        std::uint16_t id;
        ChunkType type;
    };
    std::size_t Limit() const { return frames.empty() ? data.size() : frames.back().end; }

    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
    std::vector<Frame> frames;
};
