// Compressed streams: the 16-byte header plus zlib, in blocks that several
// threads compress and decompress at once, with pass-through reading of
// streams that carry no header. See CompressedStream.h for the layout.
#include "host/storage/CompressedStream.h"

#include "host/base/ParallelFor.h"
#include "host/storage/Adler32.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 0x10000;
constexpr int kMaxThreads = 8;
bool gFailCompression = false;
int gThreads = 0;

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

int Workers() {
    if (gThreads > 0) return gThreads;
    // The cores are read once: they take a few file reads (the cgroup's quota).
    static const int cores = std::clamp(zava::UsableCores(), 1, kMaxThreads);
    return cores;
}

// Runs job(item, worker) for every item below n on at most `workers` threads,
// the caller's among them; worker numbers are below `workers`. A thread that
// cannot be started leaves its share to the others.
void RunParallel(std::size_t n, int workers, const std::function<void(std::size_t, int)>& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&](int worker) {
        for (std::size_t i; (i = next.fetch_add(1)) < n;) job(i, worker);
    };
    std::vector<std::thread> pool;
    int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), n));
    for (int w = 1; w < threads; ++w) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : pool) t.join();
}

// Largest stored size a compressed block of `raw` bytes may have: zlib's own
// bound for level 1 (a block that would not shrink is stored as it is).
std::uint64_t MaxCompressedSize(std::uint32_t raw) { return raw + (raw >> 8) + 64; }

// One block of a window: where its bytes are, what became of them.
struct Block {
    const std::uint8_t* data = nullptr;  // writer: the bytes to compress
    std::uint32_t size = 0;              // uncompressed length
    std::vector<std::uint8_t> owned;     // writer: bytes copied from small writes
    std::vector<std::uint8_t> packed;    // writer: compressed; reader: as stored
    std::uint32_t packedSize = 0;
    std::uint32_t check = 0;             // writer: Adler-32 of a stored block
    bool stored = false;                 // kept as it is
    std::uint8_t* target = nullptr;      // reader: where the bytes go
    std::uint32_t outPart = 0;           // reader: a stored block's bytes at target
    std::uint8_t* rest = nullptr;        // reader: where the rest of a stored block went
    bool ok = true;
};

}  // namespace

void FailCompressionForTesting(bool fail) { gFailCompression = fail; }
void SetCompressionThreads(int threads) { gThreads = std::clamp(threads, 0, 64); }

struct CompressedStream {
    IStream* stream = nullptr;
    Mode mode = Mode::Read;
    bool storeOnly = false;      // writer: every block stored as it is, no deflate
    std::uint16_t version = kCompressedFormatVersion;
    bool failed = false;
    bool finished = false;       // reader: every byte decoded and the end checked
    std::uint64_t start = 0;     // position of the header in the stream
    std::uint64_t declared = 0;  // reader: length from the header; pass-through: the stream's bytes
    std::uint64_t total = 0;     // bytes handed out (reader) or taken (writer)
    std::uint64_t decoded = 0;   // version 2 reader: bytes decoded so far
    std::vector<std::uint8_t> buffer;

    // Version 1 reader.
    z_stream zlib{};
    bool zlibReady = false;

    // Version 2: one zlib state per worker, a window of blocks.
    int workers = 1;
    std::vector<z_stream> states;
    std::vector<std::uint8_t> statesReady;  // one byte each: workers set their own at once
    std::vector<Block> window;
    std::size_t windowCount = 0;
    std::vector<std::uint8_t> pending;                  // writer: a block being filled
    std::vector<std::vector<std::uint8_t>> spare;       // writer: owned buffers to reuse
    // Reader: decoded, not yet handed out. Its bytes are always written before
    // they are read, so it grows without clearing them.
    std::unique_ptr<std::uint8_t[]> staging;
    std::size_t stagingCapacity = 0;
    std::size_t stagingSize = 0;
    std::size_t stagingPos = 0;

    ~CompressedStream() {
        if (zlibReady) inflateEnd(&zlib);
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (!statesReady[i]) continue;
            if (mode == Mode::Write)
                deflateEnd(&states[i]);
            else
                inflateEnd(&states[i]);
        }
    }

    bool PrepareStates() {
        workers = Workers();
        states.assign(static_cast<std::size_t>(workers), z_stream{});
        statesReady.assign(static_cast<std::size_t>(workers), 0);
        window.resize(static_cast<std::size_t>(workers));
        return true;
    }

    // The zlib state of a worker, made when the worker first needs one: a
    // store-only stream needs none, and a small stream only the first.
    z_stream* State(int worker) {
        const auto i = static_cast<std::size_t>(worker);
        if (!statesReady[i]) {
            // Run-length matching with Huffman coding: these streams are large
            // and written while the user waits. On particle data (noisy floats)
            // string matching gains little over Huffman coding at half the
            // speed, and runs (constant channels, zeros) are still caught.
            int rc = mode == Mode::Write ? deflateInit2(&states[i], Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE)
                                         : inflateInit(&states[i]);
            if (rc != Z_OK) return nullptr;
            statesReady[i] = 1;
        }
        return &states[i];
    }

    bool WriteAll(const void* data, std::size_t n) {
        ULONG written = 0;
        return n == 0 || (SUCCEEDED(stream->Write(data, static_cast<ULONG>(n), &written)) && written == n);
    }

    bool ReadAll(void* data, std::size_t n) {
        ULONG got = 0;
        return n == 0 || (SUCCEEDED(stream->Read(data, static_cast<ULONG>(n), &got)) && got == n);
    }

    // Writer: compresses the window's blocks at once and writes them in order.
    bool FlushWindow() {
        if (windowCount == 0) return true;
        RunParallel(windowCount, workers, [this](std::size_t i, int worker) {
            Block& b = window[i];
            if (storeOnly) {
                b.stored = true;
                b.check = Adler32(1, b.data, b.size);
                return;
            }
            z_stream* state = State(worker);
            if (!state) {
                b.stored = true;  // no deflate state: the block is stored as it is
                b.check = Adler32(1, b.data, b.size);
                return;
            }
            z_stream& z = *state;
            b.ok = deflateReset(&z) == Z_OK;
            if (b.packed.size() < MaxCompressedSize(b.size)) b.packed.resize(MaxCompressedSize(b.size));
            z.next_in = const_cast<Bytef*>(b.data);
            z.avail_in = b.size;
            z.next_out = b.packed.data();
            z.avail_out = static_cast<uInt>(b.packed.size());
            b.ok = b.ok && deflate(&z, Z_FINISH) == Z_STREAM_END;
            b.packedSize = static_cast<std::uint32_t>(z.total_out);
            b.stored = !b.ok || b.packedSize >= b.size;
            b.ok = true;  // a block deflate could not shrink (or failed on) is stored
            if (b.stored) b.check = Adler32(1, b.data, b.size);
        });
        bool ok = true;
        for (std::size_t i = 0; i < windowCount; ++i) {
            Block& b = window[i];
            std::uint8_t head[8];
            PutLittleEndian(head, b.size, 4);
            std::uint8_t check[4];
            if (b.stored) PutLittleEndian(check, b.check, 4);
            PutLittleEndian(head + 4, b.stored ? ((b.size + 4) | kCompressedBlockStoredBit) : b.packedSize, 4);
            ok = ok && WriteAll(head, sizeof head) &&
                 (b.stored ? WriteAll(b.data, b.size) && WriteAll(check, 4) : WriteAll(b.packed.data(), b.packedSize));
            total += b.size;
            if (!b.owned.empty()) {
                spare.push_back(std::move(b.owned));
                b.owned.clear();
            }
            b.data = nullptr;
        }
        windowCount = 0;
        return ok;
    }

    bool AddBlock(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* owned) {
        Block& b = window[windowCount++];
        if (owned) {
            b.owned.swap(*owned);
            data = b.owned.data();
        }
        b.data = data;
        b.size = static_cast<std::uint32_t>(size);
        return windowCount < window.size() || FlushWindow();
    }

    long Write(const std::uint8_t* data, std::size_t count) {
        std::size_t left = count;
        while (left > 0) {
            if (pending.empty() && left >= kCompressedBlockSize) {
                if (!AddBlock(data, kCompressedBlockSize, nullptr)) return -1;
                data += kCompressedBlockSize;
                left -= kCompressedBlockSize;
                continue;
            }
            if (pending.capacity() < kCompressedBlockSize) {
                if (!spare.empty()) {
                    pending.swap(spare.back());
                    spare.pop_back();
                    pending.clear();
                }
                pending.reserve(kCompressedBlockSize);
            }
            std::size_t take = std::min(left, kCompressedBlockSize - pending.size());
            pending.insert(pending.end(), data, data + take);
            data += take;
            left -= take;
            if (pending.size() == kCompressedBlockSize) {
                if (!AddBlock(nullptr, kCompressedBlockSize, &pending)) return -1;
                pending.clear();
            }
        }
        // Blocks that point into the caller's bytes must be compressed before
        // the caller gets them back.
        bool borrowed = false;
        for (std::size_t i = 0; i < windowCount; ++i) borrowed = borrowed || window[i].owned.empty();
        if (borrowed && !FlushWindow()) return -1;
        return static_cast<long>(count);
    }

    bool Finish() {
        if (!pending.empty()) {
            std::size_t n = pending.size();
            if (!AddBlock(nullptr, n, &pending)) return false;
        }
        return FlushWindow();
    }

    // Version 2 reader: reads the next blocks and decodes them at once,
    // straight into `out` while they fit in `room`, the rest into staging.
    // A stored block is read straight to its place, split where `out` ends
    // (its first part there, the rest staged), so that its bytes are copied
    // from the file once. Answers the bytes put into `out`, or -1.
    long DecodeWindow(std::uint8_t* out, std::size_t room) {
        // At most a window of blocks, and no more than the stream has left.
        const std::size_t most = static_cast<std::size_t>(
            std::min<std::uint64_t>(window.size() * kCompressedBlockSize, declared - decoded));
        if (stagingCapacity < most) {
            staging = std::make_unique_for_overwrite<std::uint8_t[]>(most);
            stagingCapacity = most;
        }
        std::size_t count = 0;
        std::uint64_t at = decoded;
        std::size_t direct = 0, staged = 0;
        while (count < window.size() && at < declared) {
            Block& b = window[count];
            std::uint8_t head[8];
            if (!ReadAll(head, sizeof head)) return -1;  // truncated
            std::uint32_t raw = static_cast<std::uint32_t>(GetLittleEndian(head, 4));
            std::uint32_t word = static_cast<std::uint32_t>(GetLittleEndian(head + 4, 4));
            bool stored = (word & kCompressedBlockStoredBit) != 0;
            std::uint32_t packed = word & ~kCompressedBlockStoredBit;
            // Only the last block may be short; no block may run past the
            // declared length or hold more than its size allows.
            bool last = at + raw == declared;
            if (raw == 0 || raw > kCompressedBlockSize || raw > declared - at || (!last && raw != kCompressedBlockSize) ||
                (stored ? packed != raw + 4 : (packed == 0 || packed > MaxCompressedSize(raw))))
                return -1;
            b.size = raw;
            b.packedSize = packed;
            b.stored = stored;
            if (stored) {
                const std::size_t toOut = staged == 0 ? std::min<std::size_t>(raw, room - direct) : 0;
                b.target = out + direct;
                b.outPart = static_cast<std::uint32_t>(toOut);
                b.rest = staging.get() + staged;
                std::uint8_t check[4];
                if (!ReadAll(out + direct, toOut) || !ReadAll(b.rest, raw - toOut) || !ReadAll(check, sizeof check))
                    return -1;
                b.check = static_cast<std::uint32_t>(GetLittleEndian(check, 4));
                direct += toOut;
                staged += raw - toOut;
            } else {
                const bool toOut = staged == 0 && direct + raw <= room;
                if (b.packed.size() < packed) b.packed.resize(packed);
                if (!ReadAll(b.packed.data(), packed)) return -1;
                b.target = toOut ? out + direct : staging.get() + staged;
                (toOut ? direct : staged) += raw;
            }
            at += raw;
            ++count;
        }
        if (count == 0) return -1;
        stagingSize = staged;
        stagingPos = 0;
        RunParallel(count, workers, [this](std::size_t i, int worker) {
            Block& b = window[i];
            if (b.stored) {
                const std::uint32_t sum = Adler32(1, b.target, b.outPart);
                b.ok = Adler32(sum, b.rest, b.size - b.outPart) == b.check;
                return;
            }
            z_stream* state = State(worker);
            if (!state) {
                b.ok = false;
                return;
            }
            z_stream& z = *state;
            b.ok = inflateReset(&z) == Z_OK;
            z.next_in = b.packed.data();
            z.avail_in = b.packedSize;
            z.next_out = b.target;
            z.avail_out = b.size;
            // The block must decode to exactly its size from exactly its bytes.
            b.ok = b.ok && inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
        });
        for (std::size_t i = 0; i < count; ++i)
            if (!window[i].ok) return -1;
        decoded = at;
        return static_cast<long>(direct);
    }

    long ReadBlocks(std::uint8_t* out, std::size_t want) {
        std::size_t got = 0;
        while (got < want) {
            if (stagingPos < stagingSize) {
                std::size_t n = std::min(want - got, stagingSize - stagingPos);
                std::memcpy(out + got, staging.get() + stagingPos, n);
                stagingPos += n;
                got += n;
                continue;
            }
            if (decoded == declared) break;
            long direct = DecodeWindow(out + got, want - got);
            if (direct < 0) return -1;
            got += static_cast<std::size_t>(direct);
        }
        total += got;
        if (decoded == declared && stagingPos == stagingSize && !finished) {
            // The data must end exactly where the header says.
            std::uint8_t probe;
            ULONG extra = 0;
            if (FAILED(stream->Read(&probe, 1, &extra)) || extra != 0) return -1;
            finished = true;
        }
        return static_cast<long>(got);
    }

    long ReadVersion1(void* out, ULONG want) {
        z_stream& z = zlib;
        std::uint64_t left = declared - total;
        // Never produce more than the header declared: one spare byte shows
        // whether the deflate stream wanted to go on.
        std::uint8_t spareByte = 0;
        bool probing = left == 0;
        if (finished) return 0;
        z.next_out = probing ? &spareByte : static_cast<Bytef*>(out);
        z.avail_out = probing ? 1u : static_cast<uInt>(std::min<std::uint64_t>(want, left));
        const uInt asked = z.avail_out;
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                ULONG got = 0;
                if (FAILED(stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) || got == 0)
                    return -1;  // truncated or unreadable
                z.next_in = buffer.data();
                z.avail_in = got;
            }
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                finished = true;
                break;
            }
            if (rc != Z_OK) return -1;
        }
        uInt produced = asked - z.avail_out;
        if (probing && produced > 0) return -1;  // longer than declared
        total += produced;
        if (finished) {
            // The data must end exactly where the header says, with nothing after it.
            ULONG extra = 0;
            std::uint8_t probe;
            if (total != declared || z.avail_in != 0 || FAILED(stream->Read(&probe, 1, &extra)) || extra != 0)
                return -1;
        }
        return static_cast<long>(produced);
    }
};

CompressedStream* CompressedStreamOpen(IStream* stream, const wchar_t*, int, const char* mode) {
    if (!stream || !mode) return nullptr;
    const bool storeOnly = std::strcmp(mode, "wb0") == 0;
    const bool write = storeOnly || std::strcmp(mode, "wb") == 0;
    if (!write && std::strcmp(mode, "rb") != 0) return nullptr;
    if (write && gFailCompression) return nullptr;

    auto handle = std::make_unique<CompressedStream>();
    handle->stream = stream;
    if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &handle->start))) return nullptr;

    try {
        if (write) {
            handle->mode = Mode::Write;
            handle->storeOnly = storeOnly;
            std::uint8_t header[kCompressedHeaderSize] = {'Z', 'V'};
            PutLittleEndian(header + 6, kCompressedFormatVersion, 2);
            if (!handle->WriteAll(header, sizeof header) || !handle->PrepareStates()) return nullptr;
            return handle.release();
        }

        std::uint8_t header[kCompressedHeaderSize];
        ULONG got = 0;
        if (FAILED(stream->Read(header, sizeof header, &got))) return nullptr;
        std::uint64_t end = 0;
        if (FAILED(stream->Seek(0, STREAM_SEEK_END, &end))) return nullptr;
        if (got < 6 || !HasMagic(header)) {
            // No header: the bytes are the stream itself.
            if (FAILED(stream->Seek(static_cast<std::int64_t>(handle->start), STREAM_SEEK_SET, nullptr)))
                return nullptr;
            handle->mode = Mode::PassThrough;
            handle->declared = end - handle->start;
            return handle.release();
        }
        handle->version = static_cast<std::uint16_t>(GetLittleEndian(header + 6, 2));
        if (got < sizeof header || (handle->version != 1 && handle->version != 2)) return nullptr;
        handle->declared = GetLittleEndian(header + 8, 8);
        if (FAILED(stream->Seek(static_cast<std::int64_t>(handle->start + sizeof header), STREAM_SEEK_SET, nullptr)))
            return nullptr;
        std::uint64_t stored = end - handle->start - sizeof header;
        if (handle->declared > stored * kMaxExpansionRatio) return nullptr;
        handle->mode = Mode::Read;
        if (handle->version == 1) {
            handle->buffer.resize(kBufferSize);
            if (inflateInit(&handle->zlib) != Z_OK) return nullptr;
            handle->zlibReady = true;
        } else if (!handle->PrepareStates()) {
            return nullptr;
        }
        return handle.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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
    long result;
    try {
        result = handle->version == 1 ? handle->ReadVersion1(buffer, want)
                                      : handle->ReadBlocks(static_cast<std::uint8_t*>(buffer), want);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    if (result < 0) handle->failed = true;
    return result;
}

long CompressedStreamWrite(CompressedStream* handle, const void* buffer, long count) {
    if (!handle || handle->mode != Mode::Write || count < 0 || (count > 0 && !buffer) || handle->failed) return -1;
    if (count == 0) return 0;
    long result;
    try {
        result = handle->Write(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    if (result < 0) handle->failed = true;
    return result;
}

int CompressedStreamClose(CompressedStream* handle) {
    if (!handle) return -1;
    std::unique_ptr<CompressedStream> owned(handle);
    if (handle->mode != Mode::Write) return handle->failed ? -1 : 0;
    bool finished = false;
    try {
        finished = !handle->failed && handle->Finish();
    } catch (const std::bad_alloc&) {
        finished = false;
    }
    if (!finished) return -1;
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

long long CompressedStreamLength(CompressedStream* handle) {
    if (!handle || handle->mode == Mode::Write) return -1;
    return static_cast<long long>(handle->declared);
}

// ---------------------------------------------------------------------------
// StoredStreamWriter

namespace {

constexpr std::uint32_t kAdlerBase = 65521;
constexpr std::uint64_t kStoredBlockSpan = kCompressedBlockSize + 12;  // head, bytes, checksum

// Where the byte at `position` of the stream lies in the stored form.
std::uint64_t StoredOffset(std::uint64_t position) {
    return kCompressedHeaderSize + position / kCompressedBlockSize * kStoredBlockSpan + 8 +
           position % kCompressedBlockSize;
}

}  // namespace

bool StoredStreamWriter::Open(IStream* stream) {
    stream_ = nullptr;
    blocks_.clear();
    size_ = at_ = 0;
    failed_ = false;
    if (!stream || gFailCompression) return false;
    if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &start_))) return false;
    std::uint8_t header[kCompressedHeaderSize] = {'Z', 'V'};
    PutLittleEndian(header + 6, kCompressedFormatVersion, 2);
    ULONG written = 0;
    if (FAILED(stream->Write(header, sizeof header, &written)) || written != sizeof header) return false;
    stream_ = stream;
    at_ = sizeof header;
    return true;
}

bool StoredStreamWriter::SeekTo(std::uint64_t offset) {
    if (offset == at_) return true;
    if (FAILED(stream_->Seek(static_cast<std::int64_t>(start_ + offset), STREAM_SEEK_SET, nullptr))) return false;
    at_ = offset;
    return true;
}

bool StoredStreamWriter::Append(const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const std::size_t inBlock = static_cast<std::size_t>(size_ % kCompressedBlockSize);
        if (inBlock == 0) blocks_.push_back({});
        const std::size_t take = std::min(n, kCompressedBlockSize - inBlock);
        if (!SeekTo(StoredOffset(size_))) return false;
        ULONG written = 0;
        if (FAILED(stream_->Write(data, static_cast<ULONG>(take), &written)) || written != take) return false;
        at_ += take;
        BlockSums& block = blocks_.back();
        const std::uint32_t sums = Adler32((block.b << 16) | block.a, data, take);
        block.a = sums & 0xFFFF;
        block.b = sums >> 16;
        block.size += static_cast<std::uint32_t>(take);
        size_ += take;
        data += take;
        n -= take;
    }
    return true;
}

bool StoredStreamWriter::Replace(std::uint64_t position, const std::uint8_t* data, std::size_t n) {
    std::uint8_t old[4096];
    while (n > 0) {
        const std::size_t inBlock = static_cast<std::size_t>(position % kCompressedBlockSize);
        const std::size_t take = std::min({n, kCompressedBlockSize - inBlock, sizeof old});
        ULONG got = 0, written = 0;
        if (!SeekTo(StoredOffset(position)) || FAILED(stream_->Read(old, static_cast<ULONG>(take), &got)) ||
            got != take)
            return false;
        at_ += take;
        if (!SeekTo(StoredOffset(position)) || FAILED(stream_->Write(data, static_cast<ULONG>(take), &written)) ||
            written != take)
            return false;
        at_ += take;
        // A byte at offset k of a block of m bytes counts once in the first
        // sum and m - k times in the second.
        BlockSums& block = blocks_[static_cast<std::size_t>(position / kCompressedBlockSize)];
        std::uint64_t a = block.a, b = block.b;
        for (std::size_t i = 0; i < take; ++i) {
            const std::uint64_t delta = (kAdlerBase + data[i] - old[i]) % kAdlerBase;
            const std::uint64_t weight = (block.size - (inBlock + i)) % kAdlerBase;
            a = (a + delta) % kAdlerBase;
            b = (b + weight * delta) % kAdlerBase;
        }
        block.a = static_cast<std::uint32_t>(a);
        block.b = static_cast<std::uint32_t>(b);
        position += take;
        data += take;
        n -= take;
    }
    return true;
}

bool StoredStreamWriter::WriteAt(std::uint64_t position, const void* data, std::size_t n) {
    if (!stream_ || failed_) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bool ok = true;
    if (position > size_) {
        static const std::uint8_t zeros[4096] = {};
        while (ok && size_ < position)
            ok = Append(zeros, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, position - size_)));
    }
    if (ok && position < size_) {
        const std::size_t replaced = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - position));
        ok = Replace(position, bytes, replaced);
        bytes += replaced;
        n -= replaced;
    }
    if (ok) ok = Append(bytes, n);
    if (!ok) failed_ = true;
    return ok;
}

bool StoredStreamWriter::Close() {
    if (!stream_) return false;
    bool ok = !failed_;
    for (std::size_t i = 0; ok && i < blocks_.size(); ++i) {
        const BlockSums& block = blocks_[i];
        const std::uint64_t head = kCompressedHeaderSize + i * kStoredBlockSpan;
        std::uint8_t bytes[8];
        PutLittleEndian(bytes, block.size, 4);
        PutLittleEndian(bytes + 4, (block.size + 4) | kCompressedBlockStoredBit, 4);
        ULONG written = 0;
        ok = SeekTo(head) && SUCCEEDED(stream_->Write(bytes, 8, &written)) && written == 8;
        at_ += 8;
        PutLittleEndian(bytes, (std::uint64_t{block.b} << 16) | block.a, 4);
        ok = ok && SeekTo(head + 8 + block.size) && SUCCEEDED(stream_->Write(bytes, 4, &written)) && written == 4;
        at_ += 4;
    }
    std::uint8_t length[8];
    PutLittleEndian(length, size_, 8);
    ULONG written = 0;
    ok = ok && SeekTo(8) && SUCCEEDED(stream_->Write(length, sizeof length, &written)) && written == sizeof length;
    at_ += 8;
    const std::uint64_t end =
        blocks_.empty() ? kCompressedHeaderSize
                        : kCompressedHeaderSize + (blocks_.size() - 1) * kStoredBlockSpan + 12 + blocks_.back().size;
    ok = ok && SeekTo(end);
    stream_ = nullptr;
    blocks_.clear();
    return ok;
}
