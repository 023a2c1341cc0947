// Chunk writer over a byte vector; see ChunkWriter.h.
#include "host/object/ChunkWriter.h"

#include <utility>

ChunkWriteIssue ChunkWriter::BeginChunk(std::uint16_t id) {
    ChunkWriteIssue issue = ChunkWriteIssue::None;
    if (!frames.empty()) {
        if (frames.back().content == DATA_CHUNK) issue = ChunkWriteIssue::ChunkInsideData;
        frames.back().content = CONTAINER_CHUNK;
    }
    std::size_t start = bytes.size();
    bytes.resize(start + kChunkHeaderSize);
    StoreLE16(bytes.data() + start, id);
    StoreLE32(bytes.data() + start + 2, kChunkLengthFiller);
    frames.push_back({start, NO_CHUNK});
    return issue;
}

ChunkWriteIssue ChunkWriter::EndChunk() {
    if (frames.empty()) return ChunkWriteIssue::UnbalancedEnd;
    Frame frame = frames.back();
    frames.pop_back();
    std::size_t size = bytes.size() - frame.start;
    ChunkWriteIssue issue = ChunkWriteIssue::None;
    if (size > kChunkLengthMask) {
        issue = ChunkWriteIssue::ChunkTooLarge;
        size = kChunkLengthMask;
    }
    std::uint32_t field = std::uint32_t(size);
    if (frame.content == CONTAINER_CHUNK) field |= kChunkContainerBit;
    StoreLE32(bytes.data() + frame.start + 2, field);
    return issue;
}

ChunkWriteIssue ChunkWriter::Write(const void* data, std::size_t n) {
    if (frames.empty()) return ChunkWriteIssue::NoOpenChunk;
    if (n == 0) return ChunkWriteIssue::None;
    ChunkWriteIssue issue =
        frames.back().content == CONTAINER_CHUNK ? ChunkWriteIssue::DataInContainer : ChunkWriteIssue::None;
    frames.back().content = DATA_CHUNK;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return issue;
}

ChunkWriteIssue ChunkWriter::WriteChunks(const void* data, std::size_t n) {
    if (frames.empty()) return ChunkWriteIssue::NoOpenChunk;
    frames.back().content = CONTAINER_CHUNK;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n) bytes.insert(bytes.end(), p, p + n);
    return ChunkWriteIssue::None;
}

std::uint16_t ChunkWriter::CurrentChunkID() const {
    return frames.empty() ? 0 : LoadLE16(bytes.data() + frames.back().start);
}

std::vector<std::uint8_t> ChunkWriter::TakeBytes() {
    frames.clear();
    return std::exchange(bytes, {});
}

void ChunkWriter::Clear() {
    bytes.clear();
    frames.clear();
}
