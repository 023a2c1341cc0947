// Chunk writer over a byte vector; see ChunkWriter.h.
#include "host/object/ChunkWriter.h"

#include <sys/types.h>

#include <utility>

// Appends chunks to one byte buffer and keeps a stack of frames for those still open. BeginChunk
// adds a header with a filler length and pushes a frame, writes go to the innermost chunk, and
// EndChunk pops the frame and puts the real length over the filler. Once SpillTo has set a file,
// full pieces of the buffer move there, and FinishSpill must follow the last EndChunk to write the
// tail.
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
    // The start is an offset in the whole stream, taken before SpillIfFull can empty the buffer
    // and raise `spilled`.
    frames.push_back({spilled + start, id, NO_CHUNK});
    SpillIfFull();
    return issue;
}

ChunkWriteIssue ChunkWriter::EndChunk() {
    if (frames.empty()) return ChunkWriteIssue::UnbalancedEnd;
    Frame frame = frames.back();
    frames.pop_back();
    std::uint64_t size = Size() - frame.start;
    ChunkWriteIssue issue = ChunkWriteIssue::None;
    if (size > kChunkLengthMask) {
        issue = ChunkWriteIssue::ChunkTooLarge;
        size = kChunkLengthMask;
    }
    std::uint32_t field = std::uint32_t(size);
    // A data chunk with 4 content bytes stores 10; a container holding just that chunk has size 16
    // and stores 0x80000010.
    if (frame.content == CONTAINER_CHUNK) field |= kChunkContainerBit;
    // With `spilled` at 5000000, a chunk begun at 5000020 is patched at buffer offset 22; one
    // begun at 100 is patched in the file at 102.
    if (frame.start >= spilled) {
        StoreLE32(bytes.data() + (frame.start - spilled) + 2, field);
    } else {
        // The header already went to the file (a header never straddles the
        // two: a whole header is written before the memory is spilled).
        std::uint8_t le[4];
        StoreLE32(le, field);
        // The seek back to the end is needed because the next spill writes at the current file
        // position.
        if (fseeko(spill, static_cast<off_t>(frame.start + 2), SEEK_SET) != 0 || std::fwrite(le, 1, 4, spill) != 4 ||
            fseeko(spill, 0, SEEK_END) != 0)
            spillFailed = true;
    }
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
    SpillIfFull();
    return issue;
}

ChunkWriteIssue ChunkWriter::WriteChunks(const void* data, std::size_t n) {
    if (frames.empty()) return ChunkWriteIssue::NoOpenChunk;
    frames.back().content = CONTAINER_CHUNK;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n) bytes.insert(bytes.end(), p, p + n);
    SpillIfFull();
    return ChunkWriteIssue::None;
}

std::uint16_t ChunkWriter::CurrentChunkID() const {
    return frames.empty() ? 0 : frames.back().id;
}

std::vector<std::uint8_t> ChunkWriter::TakeBytes() {
    frames.clear();
    return std::exchange(bytes, {});
}

void ChunkWriter::Clear() {
    bytes.clear();
    frames.clear();
    spill = nullptr;
    spilled = 0;
    spillFailed = false;
}

bool ChunkWriter::SpillTo(std::FILE* file) {
    // Patching uses stream offsets as file offsets, which match only if the file receives the
    // stream from its first byte.
    if (!file || Size() != 0 || !frames.empty()) return false;
    spill = file;
    spilled = 0;
    spillFailed = false;
    return true;
}

void ChunkWriter::SpillIfFull() {
    if (!spill || bytes.size() < kSpillBytes) return;
    if (!spillFailed && std::fwrite(bytes.data(), 1, bytes.size(), spill) != bytes.size()) spillFailed = true;
    // Counted even after a failed write, so that Size and the frame offsets stay consistent.
    spilled += bytes.size();
    bytes.clear();  // the capacity stays for the next piece
}

bool ChunkWriter::FinishSpill() {
    if (!spill) return false;
    if (!spillFailed && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), spill) != bytes.size())
        spillFailed = true;
    spilled += bytes.size();
    bytes.clear();
    bytes.shrink_to_fit();
    if (std::fflush(spill) != 0) spillFailed = true;
    return !spillFailed;
}
