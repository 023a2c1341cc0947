// Writes a tree of chunks (layout in ChunkFormat.h) into an in-memory byte
// buffer. It is the pure half of every ISave implementation: it knows nothing
// of objects, files or compression, and reports misuse to its caller instead
// of logging, so that each owner can word its own messages.
//
// Invariant: the bytes of every ended chunk are final; the length field of an
// open chunk holds kChunkLengthFiller until EndChunk writes the real size in
// place (bit 31 set when the chunk received sub-chunks).
//
// A writer of a large stream (a scene holding a cache of many frames) may
// spill to a file: the bytes then go to the file in pieces of kSpillBytes as
// they come, and an ended chunk whose header already left memory gets its
// length written in the file, so the stream is never held whole in memory
// (nor twice, while a buffer that doubles as it grows is copied).
#pragma once

#include "host/object/ChunkFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

// Misuse the writer noticed. The writer always does the sound thing as well:
// it nests a chunk opened after data, ignores an unbalanced end, and drops
// data written outside any chunk.
enum class ChunkWriteIssue {
    None,
    ChunkInsideData,  // BeginChunk in a chunk that already holds data (the chunk is opened anyway)
    UnbalancedEnd,    // EndChunk with no open chunk (nothing changes)
    NoOpenChunk,      // Write outside any chunk (nothing is written)
    DataInContainer,  // Write into a chunk that already holds sub-chunks (written anyway)
    ChunkTooLarge,    // a chunk passed the 31-bit size limit (its length field is wrong)
};

class ChunkWriter {
public:
    ChunkWriteIssue BeginChunk(std::uint16_t id);
    ChunkWriteIssue EndChunk();
    // Appends n bytes to the innermost chunk; n = 0 writes nothing.
    ChunkWriteIssue Write(const void* data, std::size_t n);
    // Appends bytes that are themselves chunks (kept raw data of an object whose
    // class is missing): no content check, and the chunk becomes a container.
    ChunkWriteIssue WriteChunks(const void* data, std::size_t n);

    int Depth() const { return int(frames.size()); }
    std::uint16_t CurrentChunkID() const;
    // The bytes written so far, those spilled to the file included.
    std::uint64_t Size() const { return spilled + bytes.size(); }
    // The bytes still in memory: all of them unless the writer spills.
    std::span<const std::uint8_t> Bytes() const { return bytes; }
    // Hands the buffer out and starts empty. Open chunks are abandoned.
    std::vector<std::uint8_t> TakeBytes();
    void Clear();

    // From now on the stream goes to `file` (empty, open for reading and
    // writing; it stays the caller's), from its start. Only before the
    // first byte is written; false otherwise.
    bool SpillTo(std::FILE* file);
    // Writes what is still in memory to the spill file and flushes it. False
    // when any write to the file failed (the stream in it is then unusable).
    bool FinishSpill();
    bool SpillFailed() const { return spillFailed; }

    static constexpr std::size_t kSpillBytes = std::size_t{4} << 20;

private:
    struct Frame {
        std::uint64_t start;  // offset of the chunk's id in the whole stream
        std::uint16_t id;
        ChunkType content;
    };
    void SpillIfFull();
    std::vector<std::uint8_t> bytes;  // the stream from offset `spilled` on
    std::vector<Frame> frames;
    std::FILE* spill = nullptr;
    std::uint64_t spilled = 0;
    bool spillFailed = false;
};
