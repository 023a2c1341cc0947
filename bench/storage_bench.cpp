// Speed of the storage layer with a cache-sized stream: 100 MB of particle-like
// data (positions, speeds and ids that vary smoothly from particle to particle)
// saved to and loaded from a cache file through the core's file functions, and
// the compression layer alone over the same bytes, in memory, for comparison.
// Throughput is reported as bytes of stream per second.
#include "core/CVNFiles.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ILoad.h"
#include "host/object/ISave.h"
#include "host/object/ReferenceTarget.h"
#include "host/storage/CompressedStream.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// One generated buffer of 100 MiB feeds all the benchmarks below. The file benchmarks put a copy
// of it into a BenchCache, whose Save and Load move the bytes through a single chunk; the
// compression ones drive a compressed stream straight over a MemoryStream. CachePath has to run
// before a save or load, because it registers the class descriptor as well as naming the file.
// Rates count uncompressed bytes on both routes, so the two groups can be set side by side.
constexpr std::size_t kStreamBytes = 100u << 20;
constexpr std::size_t kBlock = 1u << 20;  // what one Write of the cache object passes

// Per particle: position and speed (6 floats) and an id, as a cache frame holds them.
std::vector<std::uint8_t> ParticleBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // The fixed seed makes repeated runs of one build compress the same bytes.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    // A record is 28 bytes, and one that would not fit whole is left out: 100 MiB holds 3744914
    // records, and the last 8 bytes stay zero from the vector's construction.
    std::size_t record = 7 * 4;
    for (std::size_t at = 0, i = 0; at + record <= n; at += record, ++i) {
        float t = static_cast<float>(i) * 1e-4f;
        // A braced list is evaluated left to right, so the three jitter draws reach x, y and z in
        // a fixed order.
        float values[6] = {std::sin(t) * 50 + jitter(random),
                           std::cos(t) * 50 + jitter(random),
                           t + jitter(random),
                           std::cos(t),
                           -std::sin(t),
                           1.0f};
        std::uint32_t id = static_cast<std::uint32_t>(i);
        std::memcpy(bytes.data() + at, values, sizeof values);
        std::memcpy(bytes.data() + at + sizeof values, &id, 4);
    }
    return bytes;
}

const std::vector<std::uint8_t>& Data() {
    // Built on the first call only. The benchmarks call this ahead of their timed loops, so
    // generation is not measured.
    static const std::vector<std::uint8_t> data = ParticleBytes(kStreamBytes);
    return data;
}

// The cache-file object of the benchmark: one chunk of bytes.
class BenchCache : public ReferenceTarget {
public:
    Class_ID ClassID() override { return Corvane::kCVNCacheFileClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(0x0100);
        // The 100 MiB go out as 100 writes of 1 MiB; the minimum shortens the last one when the
        // size is not a multiple of kBlock.
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            ULONG n = static_cast<ULONG>(std::min(kBlock, bytes.size() - at));
            if (isave->Write(bytes.data() + at, n, nullptr) != IO_OK) return IO_ERROR;
        }
        isave->EndChunk();
        return IO_OK;
    }
    IOResult Load(ILoad* iload) override {
        // Any result other than IO_OK ends the loop as the end of the chunks. A chunk with another
        // id is closed unread.
        while (iload->OpenChunk() == IO_OK) {
            if (iload->CurChunkID() == 0x0100) {
                ULONG length = iload->CurChunkLength();
                // With a sink the object's own vector stays empty. Without one it is resized
                // first, which also zeroes the memory before the read overwrites it, and that cost
                // is part of what LoadCache measures.
                std::uint8_t* target = sink ? sink->data() : nullptr;
                if (!sink) {
                    bytes.resize(length);
                    target = bytes.data();
                } else if (sink->size() < length) {
                    // A sink is never grown, since that would bring back the allocation it exists
                    // to avoid; one larger than the chunk is accepted.
                    return IO_ERROR;
                }
                ULONG got = 0;
                // A short read counts as a failure even when the call itself reports IO_OK.
                if (iload->Read(target, length, &got) != IO_OK || got != length) return IO_ERROR;
            }
            iload->CloseChunk();
        }
        return IO_OK;
    }
    std::vector<std::uint8_t> bytes;
    // When set, loading reads into this existing buffer instead of `bytes`,
    // so the measurement leaves out the cost of fresh memory for the data.
    static inline std::vector<std::uint8_t>* sink = nullptr;
};

// Both ids must match those BenchCache returns, as they tie the stored object to this descriptor.
class BenchCacheDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new BenchCache; }
    const TCHAR* ClassName() override { return "CVNCacheFile"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return Corvane::kCVNCacheFileClassID; }
    const TCHAR* Category() override { return ""; }
};

std::string CachePath() {
    static BenchCacheDesc desc;
    // The static initialiser runs AddClass once however many benchmarks ask for the path. The
    // descriptor is static too, because the directory is handed its address.
    static bool registered = GetClassDirectory().AddClass(&desc, -1, true);
    (void)registered;
    return (std::filesystem::temp_directory_path() / "zava_storage_bench.pfc").string();
}

void SaveCache(benchmark::State& state) {
    std::string path = CachePath();
    auto* cache = new BenchCache;
    // The copy is made before timing starts, so the loop measures saving alone.
    cache->bytes = Data();
    for (auto _ : state)
        if (Corvane::SaveCVNCacheToFile(cache, path.c_str(), false) != IO_OK) state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
    state.counters["file MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    cache->DeleteMe();
}
// Wall-clock time is used because waiting for the disk would not show up in CPU time.
BENCHMARK(SaveCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void LoadCache(benchmark::State& state) {
    std::string path = CachePath();
    auto* cache = new BenchCache;
    cache->bytes = Data();
    Corvane::SaveCVNCacheToFile(cache, path.c_str(), false);
    // The saving object goes before the loop, so its 100 MiB are not held alongside each loaded
    // copy.
    cache->DeleteMe();
    for (auto _ : state) {
        ReferenceTarget* loaded = nullptr;
        if (Corvane::LoadCVNCacheFromFile(loaded, path.c_str()) != IO_OK) state.SkipWithError("load failed");
        // The pointer can still be null after a failed load. Freeing the object falls inside the
        // timed loop, so the figure covers allocating and releasing the data as well as reading
        // it.
        if (loaded) loaded->DeleteMe();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
    std::filesystem::remove(path);
}
BENCHMARK(LoadCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same load with the object reading into memory it already holds: the
// file layer alone (stream, decompression, chunk reader).
void LoadCacheIntoBuffer(benchmark::State& state) {
    std::string path = CachePath();
    auto* cache = new BenchCache;
    cache->bytes = Data();
    Corvane::SaveCVNCacheToFile(cache, path.c_str(), false);
    // Moving the vector out before DeleteMe keeps memory that is already allocated and exactly as
    // long as the saved chunk, so the size check in Load passes.
    std::vector<std::uint8_t> buffer = std::move(cache->bytes);
    cache->DeleteMe();
    // The setting is static because the load hands back an object of its own, leaving no instance
    // to configure beforehand.
    BenchCache::sink = &buffer;
    for (auto _ : state) {
        ReferenceTarget* loaded = nullptr;
        if (Corvane::LoadCVNCacheFromFile(loaded, path.c_str()) != IO_OK) state.SkipWithError("load failed");
        if (loaded) loaded->DeleteMe();
    }
    // The buffer is local, so the shared pointer must be cleared before this function returns; a
    // later load would otherwise write into freed memory.
    BenchCache::sink = nullptr;
    if (buffer != Data()) state.SkipWithError("loaded bytes differ from the saved ones");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kStreamBytes));
    std::filesystem::remove(path);
}
BENCHMARK(LoadCacheIntoBuffer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// An in-memory stream for the compression layer alone.
class MemoryStream final : public IStream {
public:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
    HRESULT Read(void* b, ULONG n, ULONG* got) override {
        // The inner minimum keeps the unsigned subtraction from wrapping when the position lies
        // past the end. With 100 bytes held and position 90, a request for 32 yields 10; at the
        // end it yields 0, still with S_OK, so callers must look at the count.
        ULONG k = static_cast<ULONG>(std::min<std::size_t>(n, data.size() - std::min(position, data.size())));
        std::memcpy(b, data.data() + position, k);
        position += k;
        *got = k;
        return S_OK;
    }
    HRESULT Write(const void* b, ULONG n, ULONG* done) override {
        // Writing inside the data overwrites it, and only the part beyond the end grows it: 32
        // bytes at position 90 of 100 give 122.
        if (position + n > data.size()) data.resize(position + n);
        std::memcpy(data.data() + position, b, n);
        position += n;
        *done = n;
        return S_OK;
    }
    HRESULT Seek(std::int64_t m, DWORD o, std::uint64_t* p) override {
        // An origin that is neither set nor current counts from the end, so an offset of -4 on 100
        // bytes lands at 96.
        position = static_cast<std::size_t>((o == STREAM_SEEK_SET   ? 0
                                             : o == STREAM_SEEK_CUR ? position
                                                                    : data.size()) +
                                            m);
        if (p) *p = position;
        return S_OK;
    }
    // The count is constant because these streams live on the stack; scope ends them, not Release.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

void CompressOnly(benchmark::State& state) {
    const auto& data = Data();
    for (auto _ : state) {
        MemoryStream stream;
        // Reserving the uncompressed size avoids reallocations while the output is no larger than
        // the input.
        stream.data.reserve(data.size());
        CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb");
        for (std::size_t at = 0; at < data.size(); at += 0x8000)
            CompressedStreamWrite(writer, data.data() + at,
                                  static_cast<long>(std::min<std::size_t>(0x8000, data.size() - at)));
        CompressedStreamClose(writer);
        // Read after the close so that the finished stream is measured. A value above 1 means the
        // data shrank.
        state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(stream.data.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(CompressOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void DecompressOnly(benchmark::State& state) {
    const auto& data = Data();
    MemoryStream stream;
    CompressedStream* writer = CompressedStreamOpen(&stream, L"S", 0, "wb");
    CompressedStreamWrite(writer, data.data(), static_cast<long>(data.size()));
    CompressedStreamClose(writer);
    std::vector<std::uint8_t> block(0x10000);
    for (auto _ : state) {
        // Writing, and each earlier pass, leaves the position further on, so every pass has to
        // rewind before opening a reader.
        stream.position = 0;
        CompressedStream* reader = CompressedStreamOpen(&stream, L"S", 0, "rb");
        // Zero and negative results both end the loop. The same 64 KiB block is overwritten each
        // time, so no output memory grows during timing.
        while (CompressedStreamRead(reader, block.data(), static_cast<long>(block.size())) > 0) {
        }
        CompressedStreamClose(reader);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(DecompressOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
