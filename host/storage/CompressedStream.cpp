// Compressed streams: the 16-byte header plus zlib, with pass-through reading of
// streams that carry no header. See CompressedStream.h for the layout.
#include "host/storage/CompressedStream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 0x10000;
bool gFailCompression = false;

enum class Mode { Read, PassThrough, Write };

void PutLittleEndian(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLittleEndian(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

bool HasMagic(const std::uint8_t* header) {
    return header[0] == 'Z' && header[1] == 'V' && header[2] == 0 && header[3] == 0 && header[4] == 0 && header[5] == 0;
}

}  // namespace

void FailCompressionForTesting(bool fail) { gFailCompression = fail; }

struct CompressedStream {
    IStream* stream = nullptr;
    Mode mode = Mode::Read;
    z_stream zlib{};
    bool zlibReady = false;
    bool failed = false;
    bool finished = false;       // reader: the deflate stream ended
    std::uint64_t start = 0;     // position of the header in the stream
    std::uint64_t declared = 0;  // reader: length from the header
    std::uint64_t total = 0;     // bytes handed out (reader) or taken (writer)
    std::vector<std::uint8_t> buffer;

    ~CompressedStream() {
        if (zlibReady) {
            if (mode == Mode::Write)
                deflateEnd(&zlib);
            else
                inflateEnd(&zlib);
        }
    }

    // Writer: passes what deflate produced to the stream.
    bool Deflate(int flush) {
        for (;;) {
            zlib.next_out = buffer.data();
            zlib.avail_out = static_cast<uInt>(buffer.size());
            int rc = deflate(&zlib, flush);
            if (rc == Z_STREAM_ERROR) return false;
            ULONG produced = static_cast<ULONG>(buffer.size() - zlib.avail_out);
            ULONG written = 0;
            if (produced && (FAILED(stream->Write(buffer.data(), produced, &written)) || written != produced))
                return false;
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zlib.avail_out != 0) return true;
        }
    }
};

CompressedStream* CompressedStreamOpen(IStream* stream, const wchar_t*, int, const char* mode) {
    if (!stream || !mode) return nullptr;
    bool write = std::strcmp(mode, "wb") == 0;
    if (!write && std::strcmp(mode, "rb") != 0) return nullptr;
    if (write && gFailCompression) return nullptr;

    auto handle = std::make_unique<CompressedStream>();
    handle->stream = stream;
    if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &handle->start))) return nullptr;
    try {
        handle->buffer.resize(kBufferSize);
    } catch (...) {
        return nullptr;
    }

    if (write) {
        handle->mode = Mode::Write;
        std::uint8_t header[kCompressedHeaderSize] = {'Z', 'V'};
        PutLittleEndian(header + 6, kCompressedFormatVersion, 2);
        ULONG written = 0;
        if (FAILED(stream->Write(header, sizeof header, &written)) || written != sizeof header) return nullptr;
        // Run-length matching with Huffman coding: these streams are large and
        // written while the user waits. On particle data (noisy floats) string
        // matching gains little over Huffman coding at half the speed, and runs
        // (constant channels, zeros) are still caught.
        if (deflateInit2(&handle->zlib, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return nullptr;
        handle->zlibReady = true;
        return handle.release();
    }

    std::uint8_t header[kCompressedHeaderSize];
    ULONG got = 0;
    if (FAILED(stream->Read(header, sizeof header, &got))) return nullptr;
    if (got < 6 || !HasMagic(header)) {
        // No header: the bytes are the stream itself.
        if (FAILED(stream->Seek(static_cast<std::int64_t>(handle->start), STREAM_SEEK_SET, nullptr))) return nullptr;
        handle->mode = Mode::PassThrough;
        return handle.release();
    }
    if (got < sizeof header || GetLittleEndian(header + 6, 2) != kCompressedFormatVersion) return nullptr;
    handle->declared = GetLittleEndian(header + 8, 8);
    std::uint64_t end = 0;
    if (FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) ||
        FAILED(stream->Seek(static_cast<std::int64_t>(handle->start + sizeof header), STREAM_SEEK_SET, nullptr)))
        return nullptr;
    std::uint64_t stored = end - handle->start - sizeof header;
    if (handle->declared > stored * kMaxExpansionRatio) return nullptr;
    if (inflateInit(&handle->zlib) != Z_OK) return nullptr;
    handle->zlibReady = true;
    handle->mode = Mode::Read;
    return handle.release();
}

long CompressedStreamRead(CompressedStream* handle, void* buffer, long count) {
    if (!handle || handle->mode == Mode::Write || count < 0 || (count > 0 && !buffer)) return -1;
    if (handle->failed) return -1;
    if (count == 0) return 0;
    auto want = static_cast<ULONG>(std::min<long>(count, 0x7FFFFFFF));
    if (handle->mode == Mode::PassThrough) {
        ULONG got = 0;
        if (FAILED(handle->stream->Read(buffer, want, &got))) return handle->failed = true, -1;
        return static_cast<long>(got);
    }
    z_stream& z = handle->zlib;
    std::uint64_t left = handle->declared - handle->total;
    // Never produce more than the header declared: one spare byte shows whether
    // the deflate stream wanted to go on.
    std::uint8_t spare = 0;
    bool probing = left == 0;
    if (handle->finished) return 0;
    z.next_out = probing ? &spare : static_cast<Bytef*>(buffer);
    z.avail_out = probing ? 1u : static_cast<uInt>(std::min<std::uint64_t>(want, left));
    const uInt asked = z.avail_out;
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            ULONG got = 0;
            if (FAILED(handle->stream->Read(handle->buffer.data(), static_cast<ULONG>(handle->buffer.size()), &got)) ||
                got == 0)
                return handle->failed = true, -1;  // truncated or unreadable
            z.next_in = handle->buffer.data();
            z.avail_in = got;
        }
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            handle->finished = true;
            break;
        }
        if (rc != Z_OK) return handle->failed = true, -1;
    }
    uInt produced = asked - z.avail_out;
    if (probing && produced > 0) return handle->failed = true, -1;  // longer than declared
    handle->total += produced;
    if (handle->finished) {
        // The data must end exactly where the header says, with nothing after it.
        ULONG extra = 0;
        std::uint8_t probe;
        if (handle->total != handle->declared || z.avail_in != 0 || FAILED(handle->stream->Read(&probe, 1, &extra)) ||
            extra != 0)
            return handle->failed = true, -1;
    }
    return static_cast<long>(produced);
}

long CompressedStreamWrite(CompressedStream* handle, const void* buffer, long count) {
    if (!handle || handle->mode != Mode::Write || count < 0 || (count > 0 && !buffer) || handle->failed) return -1;
    if (count == 0) return 0;
    handle->zlib.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    handle->zlib.avail_in = static_cast<uInt>(count);
    if (!handle->Deflate(Z_NO_FLUSH) || handle->zlib.avail_in != 0) return handle->failed = true, -1;
    handle->total += static_cast<std::uint64_t>(count);
    return count;
}

int CompressedStreamClose(CompressedStream* handle) {
    if (!handle) return -1;
    std::unique_ptr<CompressedStream> owned(handle);
    if (handle->mode != Mode::Write) return handle->failed ? -1 : 0;
    if (handle->failed || !handle->Deflate(Z_FINISH)) return -1;
    // The final length goes into the header; the stream is left at its end.
    std::uint8_t length[8];
    PutLittleEndian(length, handle->total, 8);
    ULONG written = 0;
    std::uint64_t end = 0;
    if (FAILED(handle->stream->Seek(0, STREAM_SEEK_CUR, &end)) ||
        FAILED(handle->stream->Seek(static_cast<std::int64_t>(handle->start + 8), STREAM_SEEK_SET, nullptr)) ||
        FAILED(handle->stream->Write(length, sizeof length, &written)) || written != sizeof length ||
        FAILED(handle->stream->Seek(static_cast<std::int64_t>(end), STREAM_SEEK_SET, nullptr)))
        return -1;
    return 0;
}
