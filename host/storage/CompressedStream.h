// The host's compression library: a compressed reader or writer over a stream of
// a compound file, with four calls (open, read, write, close).
//
// The compressed form is a 16-byte header followed by the compressed data:
//
//   offset 0  'Z' 'V'                 magic
//   offset 2  uint32 0                where a chunked stream has its first chunk's
//                                     length, which is never below 6: no stream of
//                                     chunks can start with these six bytes
//   offset 6  uint16 version (1 or 2)
//   offset 8  uint64 uncompressed length
//
// all little-endian. Version 1 (still read) holds one zlib stream. Version 2,
// which the writer makes, holds blocks of at most kCompressedBlockSize bytes,
// each compressed on its own so that several blocks are compressed and
// decompressed at once on several processor cores:
//
//   uint32 uncompressed block length (1 .. kCompressedBlockSize)
//   uint32 stored length, bit 31 set when the block is stored as it is
//   the stored bytes: a zlib stream (with its Adler-32), or, when compression
//   would not make the block smaller, the block itself followed by the uint32
//   Adler-32 of its bytes (stored length = block length + 4)
//
// Every block but the last is kCompressedBlockSize long; the block lengths add
// up to the header's length. A stream that does not start with the magic is
// read back unchanged, so a stream written uncompressed by a writer that had no
// scratch file reads as itself. Decompression never yields more than the length
// in the header, and a header that declares more than deflate could expand the
// stored bytes to (1032 to 1) is refused when the stream is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/storage/CompoundFile.h"

struct CompressedStream;

// Opens a reader (mode "rb") or writer (mode "wb") on `stream`, which must stay
// open until the handle is closed and is positioned at its start. `name` is the
// stream's name (kept for messages); `reserved` is 0. Null on failure: a bad
// mode, a stream that cannot be read, or a compressed header that is invalid.
// Mode "wb0" is the store-only writer: the same form, but every block is
// stored as it is with its Adler-32 and nothing is deflated, for data that is
// read back far more often than it would shrink (readers need no mode of their
// own: stored blocks are part of the form).
CompressedStream* CompressedStreamOpen(IStream* stream, const wchar_t* name, int reserved, const char* mode);
// Reads up to `count` bytes; the number read, 0 at the end, negative on an error
// (damaged data, more or fewer bytes than the header declares, a read failure,
// a writer handle). A large count is filled by several cores at once.
long CompressedStreamRead(CompressedStream* handle, void* buffer, long count);
// Compresses `count` bytes; the number taken (== count), negative on error.
// Whole blocks of a large write are compressed straight from `buffer`.
long CompressedStreamWrite(CompressedStream* handle, const void* buffer, long count);
// Finishes and frees the handle; 0 on success. For a writer, success means every
// byte was compressed into the stream and the header holds the final length.
int CompressedStreamClose(CompressedStream* handle);
// A reader's uncompressed length (the header's, or the bytes of a stream read
// as it is); -1 for a writer.
long long CompressedStreamLength(CompressedStream* handle);

// The store-only form written in place: every byte goes straight to where it
// lies in the form (the header, then blocks of kCompressedBlockSize bytes, each
// between its 8-byte head and its Adler-32), so a writer whose bytes become
// final only later (a chunk's length, filled in once the chunk ends) needs no
// copy of the whole stream to stage them. Bytes may be written again anywhere
// before the end. Each block's checksum follows its bytes as they arrive: new
// bytes extend it, and a byte written again moves it by what the byte changed
// (Adler-32 is the sum of the bytes and the sum of the bytes weighted by their
// distance to the end, so one byte's change moves both by a known amount).
// The result is what mode "wb0" writes, read by the same reader.
class StoredStreamWriter {
public:
    StoredStreamWriter() = default;
    StoredStreamWriter(const StoredStreamWriter&) = delete;
    StoredStreamWriter& operator=(const StoredStreamWriter&) = delete;

    // Starts the form at `stream`'s position; the stream must stay open until
    // Close. False when the stream cannot be written (or the test hook
    // FailCompressionForTesting is set, as for the other writers).
    bool Open(IStream* stream);
    // Writes n bytes at `position` of the stream: bytes before the end are
    // replaced, the rest extend it (a position past the end leaves zeros).
    bool WriteAt(std::uint64_t position, const void* data, std::size_t n);
    std::uint64_t Size() const { return size_; }
    // Writes every block's head and checksum and the header's length, and
    // leaves the stream at the end of the form. True when every write succeeded.
    bool Close();

private:
    struct BlockSums {
        std::uint32_t a = 1, b = 0;  // the two sums of Adler-32
        std::uint32_t size = 0;
    };
    bool SeekTo(std::uint64_t offset);
    bool Append(const std::uint8_t* data, std::size_t n);
    bool Replace(std::uint64_t position, const std::uint8_t* data, std::size_t n);

    IStream* stream_ = nullptr;
    std::uint64_t start_ = 0;  // where the form begins in the stream
    std::uint64_t at_ = 0;     // the stream's position, relative to start_
    std::uint64_t size_ = 0;
    std::vector<BlockSums> blocks_;
    bool failed_ = false;
};

// Layout constants of the compressed form, for tests and documentation.
constexpr std::size_t kCompressedHeaderSize = 16;
constexpr std::uint16_t kCompressedFormatVersion = 2;
constexpr std::size_t kCompressedBlockSize = 1u << 20;
constexpr std::uint32_t kCompressedBlockStoredBit = 0x80000000u;
// Most bytes one stored byte may declare; deflate cannot expand beyond 1032:1.
constexpr std::uint64_t kMaxExpansionRatio = 1032;

// Test hook: while set, opening a writer fails, as a broken compressor would.
void FailCompressionForTesting(bool fail);
// The number of threads that compress or decompress blocks at once; 0 puts
// back the default (the processor count, at most 8).
void SetCompressionThreads(int threads);
