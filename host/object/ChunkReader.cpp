// Chunk reader over a byte range; see ChunkReader.h.
#include "host/object/ChunkReader.h"

#include <algorithm>

void ChunkReader::Reset(std::span<const std::uint8_t> newData) {
    data = newData;
    pos = 0;
    frames.clear();
}

IOResult ChunkReader::OpenChunk() {
    std::size_t limit = Limit();
    if (pos >= limit) return IO_END;
    if (limit - pos < 2) return IO_END;  // not even an id: nothing more to open
    if (limit - pos < kChunkHeaderSize) return IO_ERROR;
    std::uint16_t id = LoadLE16(data.data() + pos);
    std::uint32_t field = LoadLE32(data.data() + pos + 2);
    std::uint32_t length = field & kChunkLengthMask;
    if (length < kChunkHeaderSize || length > limit - pos) return IO_ERROR;
    frames.push_back({pos + length, length, id, (field & kChunkContainerBit) ? CONTAINER_CHUNK : DATA_CHUNK});
    pos += kChunkHeaderSize;
    return IO_OK;
}

IOResult ChunkReader::CloseChunk() {
    if (frames.empty()) return IO_ERROR;
    pos = frames.back().end;
    frames.pop_back();
    return IO_OK;
}

std::uint32_t ChunkReader::CurChunkLength() const {
    return frames.empty() ? 0 : std::uint32_t(frames.back().length - kChunkHeaderSize);
}

std::uint16_t ChunkReader::PeekNextChunkID() const {
    std::size_t limit = Limit();
    if (pos >= limit) return 0;
    if (limit - pos < 2) return kPeekFailedChunkID;
    return LoadLE16(data.data() + pos);
}

IOResult ChunkReader::Read(void* buf, std::size_t n, std::size_t* nread) {
    if (nread) *nread = 0;
    if (n == 0) return IO_OK;
    std::size_t available = Limit() - pos;
    std::size_t count = std::min(n, available);
    if (count) std::memcpy(buf, data.data() + pos, count);
    pos += count;
    if (nread) *nread = count;
    // Inside a chunk the request is capped at its end, which is not an error;
    // at the top level there is no end to cap at, so running short is one.
    if (count < n && frames.empty()) return IO_ERROR;
    return IO_OK;
}

std::span<const std::uint8_t> ChunkReader::Remaining() const { return data.subspan(pos, Limit() - pos); }

void ChunkReader::SkipRemaining() { pos = Limit(); }

std::size_t ChunkReader::Skip(std::size_t n) {
    std::size_t count = std::min(n, Limit() - pos);
    pos += count;
    return count;
}
