// What caching a particle system costs, for 10^6 particles in five channels
// (position, speed, time, id and one float: 44 bytes each), against the
// practical limits measured in the same run:
//   - capture: taking an event's state (a clone of its container sharing the
//     values) and then writing every channel once, as the next step does,
//     against a hand loop copying the same bytes into fresh buffers and
//     writing the originals alike (target: ratio <= 1.25);
//   - restore: bringing a system to a cached frame (its containers replaced
//     by clones that share the cached values) against one copy of the
//     container's bytes (target: <= 1.0);
//   - memory: the live bytes one cached frame holds once the system moved on
//     (counted by this program's operator new) against the particles' 44 x
//     10^6 bytes (target: <= 1.1).
//   - Cache Selective's Update over 10 frames of a system of 10^6 particles
//     (born at frame 0, a force writing their speeds and the integrator
//     their positions at every step) against a straight run of the same
//     frames (target: <= 1.3), and the live bytes the filled cache holds
//     against the words it counts x 4 (target: <= 1.0: frames share the
//     values a step did not write, and the count takes every frame whole).
// Times are the thread's CPU time, the best of several rounds (the Update
// section runs the parallel loops on this thread alone, so that the clock
// sees all the work); the load average is printed beside them, and the
// Update section prints the page faults of each best round. Hand loops take
// their buffers from the channels' own allocator (ChannelMemory.h: buffers
// from 4 MiB up in whole huge pages), so both sides pay the same for fresh
// memory. The program keeps freed memory for reuse as zavahost does
// (app/HostMemory.h). The Update is measured twice: again in a session (each
// round finds the memory the round before freed, as when the user presses
// Update again), the figure the target is for; and first in a session (each
// round starts from the kernel's memory: the channels' spare blocks and the
// C library's free memory given back). `dataop_cache_bench --only-update`
// runs the Update section alone (for a profiler).
//
// Measured in the Release build on the 8-core virtual machine with nothing
// else running (a VM where a 4 KiB page fault costs 16-30 us), five runs of
// the whole program at load average 1.6-2.6, medians (range):
//   - capture and write 0.97 (0.90-1.00); one cached frame holds 45,945,288
//     bytes, ratio 1.044 (its large channels are whole 2 MiB pages); restore
//     0.001 of a copy of the bytes (the restore shares the values);
//   - Update over 10 frames, again in a session: ratio 1.07 (1.04-1.18), with
//     0-1 page faults (straight run 32-42 ms);
//   - Update over 10 frames, first in a session: ratio 1.41 (1.31-1.62). The
//     floor there is the kernel zeroing the new memory each kept frame needs:
//     the straight run that maps as many bytes of fresh memory after each of
//     the nine frames a step follows takes 1.54 (1.50-1.67) times the
//     straight run, and the Update 0.90 (0.86-1.03) of that; the straight run
//     keeping a copy of the written channels takes 1.97 (1.81-2.11);
//   - the filled cache holds 253,681,840 bytes against 386,890,520 counted
//     (ratio 0.656: frames share what a step did not write).
//   What brought the Update there: before channel buffers took whole huge
//   pages it took 22-34 times the straight run (90% of it faulting in 4 KiB
//   pages). Then a step that wrote a channel a cached frame still shared
//   copied the shared values into new memory first and wrote over them (a
//   third of the Update); channels now answer GetValuesToRewrite, and the
//   integrator (and the force here) compute each value from the shared one
//   straight into the new memory. Before that the Update again in a session
//   took 1.32-1.49.
//   - Cache Disk: one frame of 10^6 particles (five channels, 44 MB) written
//     to its .pfc file and loaded back (file in the page cache, its
//     write-back finished), store-only against fwrite/fread of the same bytes
//     (targets <= 3.0), both forms against a hand loop calling the
//     compression library on the same bytes in a compound file (targets <=
//     1.3). Every write makes a new file (the last round's is removed outside
//     the clock); writing over an existing file is printed beside it, since
//     the file system then also starts writing the new file out as the
//     rename replaces the old one. `--only-disk [rounds]` runs this section
//     alone. Five runs of the whole program, medians (range):
//       store-only write against fwrite 1.88 (1.69-2.25), against the library
//       by hand 1.04 (1.02-1.10), over an existing file 17-21 ms against 14-17
//       ms for a new one; store-only load against fread 2.18 (2.04-2.96),
//       against the library by hand 1.09 (1.08-1.20); compressed, 23.7 of
//       44.4 MB: write 1.02 (0.98-1.34) and load 1.01 (0.91-1.03) against the
//       library by hand.
//     Five runs of `--only-disk 7` at load 1.2-1.3: write against fwrite 1.70
//     (1.47-1.77), against the library by hand 1.03 (1.00-1.08); load against
//     fread 2.77 (2.25-2.94), against the library by hand 1.19 (1.13-1.21).
//     The library by hand itself takes about 2.4 times fread: it checks every
//     stored block's Adler-32 (1.6 ms for 44 MB here, where fread takes 2-2.7
//     ms) and reads the compound file a block at a time.
//     What changed this round: the load staged the whole object stream in
//     fresh scratch memory and then copied each channel out of it (load 11-18
//     ms, 4.4-6.7 times fread, 2.2-3.2 times the library by hand); the object
//     stream is now decompressed as it is read, a channel's values go from
//     the file straight into the channel, a stored block split by the end of
//     a read is copied once, and the time channel's check runs without a
//     branch per value. The store-only write staged the stream in scratch
//     memory before the compression library copied it again (1.42-1.47 times
//     the library by hand); StoredStreamWriter now puts every byte straight
//     in its place in the stored form, chunk lengths filled in later
//     included. Scratch spaces that close are kept for the next file.
#include "app/HostMemory.h"
#include "bench/BenchRunInfo.h"
#include "core/CVNFiles.h"
#include "dataoperator/cache/CVNCacheFile.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "host/base/Strings.h"
#include "host/object/ClassDirectory.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/base/ParallelFor.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/particles/ChannelMemory.h"
#include "host/object/Hold.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemEngine.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "tests/support/CacheFixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <functional>
#include <new>
#include <span>
#include <vector>

namespace {
std::atomic<long long> g_liveBytes{0};
// Each block carries its size in front, so delete can count it off.
constexpr std::size_t kHeader = 16;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
    auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, &n, sizeof n);
    g_liveBytes += static_cast<long long>(n);
    return p + kHeader;
}
[[gnu::noinline]] void operator delete(void* q) noexcept {
    if (!q) return;
    auto* p = static_cast<unsigned char*>(q) - kHeader;
    std::size_t n = 0;
    std::memcpy(&n, p, sizeof n);
    g_liveBytes -= static_cast<long long>(n);
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* q, std::size_t) noexcept { operator delete(q); }
// Aligned blocks (large channel buffers) carry their size in the header's
// last bytes, just before the block.
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t alignment) {
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), kHeader);
    auto* p = static_cast<unsigned char*>(std::aligned_alloc(align, (n + 2 * align - 1) / align * align));
    if (!p) throw std::bad_alloc();
    std::memcpy(p + align - kHeader, &n, sizeof n);
    g_liveBytes += static_cast<long long>(n);
    return p + align;
}
[[gnu::noinline]] void operator delete(void* q, std::align_val_t alignment) noexcept {
    if (!q) return;
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), kHeader);
    auto* p = static_cast<unsigned char*>(q) - align;
    std::size_t n = 0;
    std::memcpy(&n, p + align - kHeader, sizeof n);
    g_liveBytes -= static_cast<long long>(n);
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* q, std::size_t, std::align_val_t alignment) noexcept {
    operator delete(q, alignment);
}

namespace {

constexpr int kParticles = 1000000;
constexpr double kParticleBytes = 44.0 * kParticles;

// Best thread CPU time of `rounds` runs of `body` (setup outside the clock).
double Best(int rounds, const std::function<void()>& setup, const std::function<void()>& body) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        setup();
        const double start = bench_run_info::ThreadSeconds();
        body();
        best = std::min(best, bench_run_info::ThreadSeconds() - start);
    }
    return best;
}

// Writes every value of the five channels once (as a step's operators do).
void WriteEveryChannel(IObject* container) {
    using CacheFixtures::EnsureChannel;
    for (Point3& p :
         EnsureChannel<IParticleChannelPoint3W>(container, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord)->GetWritableValues())
        p.x += 1.0f;
    for (Point3& v : EnsureChannel<IParticleChannelPoint3W>(container, PARTICLECHANNEL_SPEED, kPoint3ChannelClassWord)->GetWritableValues())
        v.y += 1.0f;
    for (PreciseTimeValue& t : EnsureChannel<IParticleChannelPTVW>(container, PARTICLECHANNEL_TIME, kPTVChannelClassWord)->GetWritableValues())
        t = t + PreciseTimeValue(1);
    for (ParticleID& id : EnsureChannel<IParticleChannelIDW>(container, PARTICLECHANNEL_ID, kIDChannelClassWord)->GetWritableValues())
        id.index += 1;
    for (float& m : EnsureChannel<IParticleChannelFloatW>(container, PARTICLECHANNEL_MASS, kFloatChannelClassWord)->GetWritableValues())
        m += 1.0f;
}

// The same five arrays by hand.
struct HandParticles {
    std::vector<Point3> position, speed;
    std::vector<PreciseTimeValue> time;
    std::vector<ParticleID> id;
    std::vector<float> mass;
    explicit HandParticles(int n) : position(n), speed(n), time(n), id(n), mass(n) {}
};

// A fresh buffer (not zero-filled) from the allocator a channel's copy uses:
// whole huge pages for a large one.
struct Block {
    void* data;
    size_t bytes;  // as allocated
};
Block NewBlock(size_t bytes) {
    if (!channel_memory::IsLargeBlock(bytes)) return {::operator new(bytes), 0};
    bytes = channel_memory::LargeBlockBytes(bytes);
    return {channel_memory::AllocateLargeBlock(bytes), bytes};
}
void FreeBlock(const Block& block) {
    if (block.bytes)
        channel_memory::FreeLargeBlock(block.data, block.bytes);
    else
        ::operator delete(block.data);
}

template <class T>
Block CopyOut(const std::vector<T>& from) {
    const Block to = NewBlock(from.size() * sizeof(T));
    std::memcpy(to.data, from.data(), from.size() * sizeof(T));
    return to;
}

// A force: every step adds a little downward speed to every particle.
class Force : public HelperObject, public IPFAction, public IPFOperator {
public:
    Class_ID ClassID() override { return Class_ID(0x7e57f0ce, 0x7e57f0ce); }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFACTION_INTERFACE) return static_cast<IPFAction*>(this);
        if (id == PFOPERATOR_INTERFACE) return static_cast<IPFOperator*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    bool Init(IObject*, Object*, INode*, Tab<Object*>&, Tab<INode*>&) override { return true; }
    bool Release(IObject*) override { return true; }
    bool Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*,
                 IPFIntegrator*) override {
        // Written as the integrator writes: each value anew from itself.
        const auto speed = CacheFixtures::EnsureChannel<IParticleChannelPoint3W>(container, PARTICLECHANNEL_SPEED,
                                                                                 kPoint3ChannelClassWord)
                               ->GetValuesToRewrite();
        for (size_t i = 0; i < speed.out.size(); ++i) speed.out[i] = speed.in[i] - Point3(0, 0, 0.001f);
        return true;
    }
};

// Update of a Cache Selective over 10 frames against the straight run, and
// the memory its frames hold.
void CacheSelectiveUpdate() {
    using namespace RADudeda;
    Interface* ip = GetCOREInterface();
    const int tpf = ip->GetTicksPerFrame();
    ip->SetAnimRange(Interval(0, 100 * tpf));
    PFSystemObject* system = nullptr;
    PFOperatorCacheSelective* cache = nullptr;
    {
        HoldSuspendGuard guard;
        system = new PFSystemObject;
        INode* systemNode = ip->CreateObjectNode(system, "Update System");
        system->SetSystemNode(systemNode);
        auto* list = new PFActionListObject;
        INode* eventNode = ip->CreateObjectNode(list, "Update Event");
        list->AppendAction(ip->CreateObjectNode(new Force, "Force"));
        cache = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
        list->AppendAction(ip->CreateObjectNode(cache, "Cache Selective"));
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = kParticles;
        birth.emitStart = birth.emitStop = 0;
        system->AddEvent(eventNode, birth, "Update Group");
        IParamBlock2* block = cache->GetParamBlock(0);
        block->SetValue(kCS_MemoryLimit, 0, 4194304);
        block->SetValue(kCS_UpdateRangeType, 0, kRangeCustom);
        block->SetValue(kCS_UpdateStartTime, 0, 0);
        block->SetValue(kCS_UpdateEndTime, 0, 9 * tpf);
    }
    ParticleSystemEngine& engine = system->Engine();
    const int threads = zava::ThreadLimit();
    zava::SetThreadLimit(1);
    // Two ways a round can start: with the memory the round before freed
    // (kept by the channels' allocator and by the C library under the
    // program's memory policy, as when the user presses Update again), or
    // from the kernel's memory (the first Update of a session).
    bool fromKernel = false;
    auto fresh = [&] {
        cache->ClearCacheInterval(static_cast<int>(system->GetGroupNode(0)->GetHandle()), FOREVER);
        engine.Reset();
        if (fromKernel) {
            channel_memory::ReleaseSpareBlocks();
            malloc_trim(0);
        }
    };
    CacheUpdateOptions options;
    options.progressWindow = false;
    // The floor of recording: a frame kept means the next step writes its
    // channels (position, speed and time here) into new memory, which the
    // kernel hands out zeroed. The hand loop is the straight run plus a copy
    // of those channels into fresh buffers of the channels' own allocator
    // (whole huge pages for buffers this large), kept to the end, for every
    // frame a step follows (nine of the ten).
    std::vector<Block> kept;
    auto keepWritten = [&](ParticleContainer* c) {
        auto copy = [&](auto* channel) {
            if (!channel) return;
            auto values = channel->GetValues();
            const Block to = NewBlock(values.size_bytes());
            std::memcpy(to.data, values.data(), values.size_bytes());
            kept.push_back(to);
        };
        copy(static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION))));
        copy(static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_SPEED))));
        copy(static_cast<IParticleChannelPTVR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME))));
    };
    // The least a kept frame can cost: the straight run plus as many bytes
    // of fresh memory mapped per frame (one write per page: the kernel's
    // zeroing and mapping alone). A step writing its new values straight
    // into new buffers would pay this and write no more than in place.
    auto touchWritten = [&](ParticleContainer* c) {
        size_t bytes = 0;
        for (unsigned long number : {PARTICLECHANNEL_POSITION, PARTICLECHANNEL_SPEED})
            if (auto* channel = static_cast<IParticleChannelPoint3R*>(c->GetInterface(ParticleReadID(number))))
                bytes += channel->GetValues().size_bytes();
        if (auto* channel = static_cast<IParticleChannelPTVR*>(c->GetInterface(ParticleReadID(PARTICLECHANNEL_TIME))))
            bytes += channel->GetValues().size_bytes();
        const Block to = NewBlock(bytes);
        for (size_t at = 0; at < bytes; at += 4096) static_cast<volatile unsigned char*>(to.data)[at] = 1;
        kept.push_back(to);
    };
    auto freshAndFree = [&] {
        fresh();
        for (const Block& block : kept) FreeBlock(block);
        kept.clear();
    };
    // Each figure is the best of the rounds, with the page faults of that
    // round.
    struct Figure {
        double seconds = 1e30;
        long faults = 0;
        void Take(const std::function<void()>& setup, const std::function<void()>& body) {
            setup();
            const long faultsBefore = bench_run_info::ThreadPageFaults();
            const double start = bench_run_info::ThreadSeconds();
            body();
            const double took = bench_run_info::ThreadSeconds() - start;
            if (took < seconds) {
                seconds = took;
                faults = bench_run_info::ThreadPageFaults() - faultsBefore;
            }
        }
    };
    int recorded = 0;
    struct Figures {
        Figure straight, update, floor, freshMemory;
    };
    auto measure = [&](bool kernelMemory) {
        fromKernel = kernelMemory;
        Figures f;
        // Interleaved, so all see the same load; each starts with the memory
        // of the one before given back, and the order turns round by round,
        // so that none is always the one to find the kernel's fresh memory
        // after another section held it.
        const std::function<void()> sections[] = {
            [&] {
                f.straight.Take(freshAndFree, [&] {
                    for (int frame = 0; frame <= 9; ++frame) engine.UpdateToTime(frame * tpf);
                });
            },
            [&] { f.update.Take(freshAndFree, [&] { recorded = cache->RunUpdate(options).framesRecorded; }); },
            [&] {
                f.floor.Take(freshAndFree, [&] {
                    for (int frame = 0; frame <= 9; ++frame) {
                        engine.UpdateToTime(frame * tpf);
                        if (frame < 9) keepWritten(engine.GetEvent(0)->GetContainer());
                    }
                });
            },
            [&] {
                f.freshMemory.Take(freshAndFree, [&] {
                    for (int frame = 0; frame <= 9; ++frame) {
                        engine.UpdateToTime(frame * tpf);
                        if (frame < 9) touchWritten(engine.GetEvent(0)->GetContainer());
                    }
                });
            },
        };
        constexpr int kSections = 4;
        for (int r = 0; r < 2 * kSections; ++r)
            for (int i = 0; i < kSections; ++i) sections[(r + i) % kSections]();
        freshAndFree();
        return f;
    };
    const Figures again = measure(false);
    const Figures first = measure(true);
    fromKernel = false;
    std::printf(
        "Cache Selective Update over 10 frames, again in a session (memory the last one freed, kept as the program "
        "keeps it): %.1f ms (%d frames recorded, %ld page faults), straight run: %.1f ms (%ld page faults), ratio "
        "%.2f (target <= 1.3)\n",
        again.update.seconds * 1e3, recorded, again.update.faults, again.straight.seconds * 1e3,
        again.straight.faults, again.update.seconds / again.straight.seconds);
    std::printf(
        "  the first in a session (memory from the kernel): %.1f ms (%ld page faults), straight run: %.1f ms (%ld "
        "page faults), ratio %.2f\n",
        first.update.seconds * 1e3, first.update.faults, first.straight.seconds * 1e3, first.straight.faults,
        first.update.seconds / first.straight.seconds);
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"again", again}, {"first", first}}) {
        std::printf(
            "  floors (%s): the straight run keeping a fresh copy of the written channels per frame: %.1f ms (%ld "
            "page faults), against the straight run %.2f, the Update against it %.2f; mapping as many bytes of "
            "fresh memory per frame: %.1f ms (%ld page faults), against the straight run %.2f, the Update against "
            "it %.2f\n",
            name, f.floor.seconds * 1e3, f.floor.faults, f.floor.seconds / f.straight.seconds,
            f.update.seconds / f.floor.seconds, f.freshMemory.seconds * 1e3, f.freshMemory.faults,
            f.freshMemory.seconds / f.straight.seconds, f.update.seconds / f.freshMemory.seconds);
    }

    // What the filled cache holds once the system no longer shares with it.
    cache->RunUpdate(options);
    engine.Reset();
    // Freed large blocks kept for reuse would count as live on both sides.
    channel_memory::ReleaseSpareBlocks();
    const long long before = g_liveBytes.load();
    const double counted = 4.0 * static_cast<double>(cache->TotalWords());
    fresh();
    channel_memory::ReleaseSpareBlocks();
    const long long held = before - g_liveBytes.load();
    std::printf("live bytes the cache holds: %lld, its counted words x 4: %.0f, ratio %.3f (target <= 1.0)\n", held,
                counted, held / counted);
    zava::SetThreadLimit(threads);
}

}  // namespace

// ---- Cache Disk: one frame of 10^6 particles written to and read from its file ----

namespace {

double Seconds(const std::function<void()>& body, int rounds, const std::function<void()>& setup = [] {}) {
    return Best(rounds, setup, body);
}

// Writes bytes through the compression library into a stream of a new
// compound file, as a hand loop would ("wb0" or "wb").
void HandWrite(const std::string& path, const std::vector<unsigned char>& bytes, const char* mode) {
    IStorage* storage = nullptr;
    if (FAILED(StgCreateDocfile(WideFromUtf8(path).c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                &storage)))
        std::abort();
    IStream* stream = nullptr;
    storage->CreateStream(L"Data", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &stream);
    CompressedStream* writer = CompressedStreamOpen(stream, L"Data", 0, mode);
    CompressedStreamWrite(writer, bytes.data(), static_cast<long>(bytes.size()));
    CompressedStreamClose(writer);
    stream->Release();
    storage->Commit(0);
    storage->Release();
}

// Writes a file's dirty pages out and waits, so that the loads timed next
// read a file that is in the page cache and clean, with no write-back running
// under them (each side is timed after the same).
void SettleFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    ::fsync(fd);
    ::close(fd);
}

long HandRead(const std::string& path, std::span<unsigned char> into) {
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(WideFromUtf8(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              &storage)))
        std::abort();
    IStream* stream = nullptr;
    storage->OpenStream(L"Data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    CompressedStream* reader = CompressedStreamOpen(stream, L"Data", 0, "rb");
    const long n = CompressedStreamRead(reader, into.data(), static_cast<long>(into.size()));
    CompressedStreamClose(reader);
    stream->Release();
    storage->Release();
    return n;
}

void CacheDiskFrameFile(int rounds) {
    using namespace RADudeda;
    ClassDirectory& classes = GetClassDirectory();
    if (!classes.FindClass(REF_TARGET_CLASS_ID, kCVNCacheFileClassID)) classes.AddClass(GetCVNCacheFileDesc());
    SetCompressionThreads(1);  // the thread's clock sees all the work
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dataop_cache_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string frame = (dir / "frame0001.pfc").string(), raw = (dir / "raw.bin").string(),
                      hand = (dir / "hand.cf").string();

    auto* file = new CVNCacheFile(frame, frame, 1, nullptr);
    IObject* particles = CreateParticleContainer();
    CacheFixtures::FillParticles(particles, kParticles);
    file->AddStateFrame(7, 160, particles, {}, kParticles, ContainerSizeWords(particles));
    file->DiscardChanges();
    // The same bytes as one buffer: the channels' saved bytes.
    std::vector<unsigned char> bytes;
    {
        auto* cc = static_cast<IChannelContainer*>(particles->GetInterface(CHANNELCONTAINER_INTERFACE));
        for (int i = 0; i < cc->NumChannels(); ++i) {
            const std::vector<unsigned char> channel = CacheFixtures::ChannelBytes(cc->GetChannel(i));
            bytes.insert(bytes.end(), channel.begin(), channel.end());
        }
    }
    std::vector<unsigned char> back(bytes.size());

    // Every write makes a new file: the one the previous round wrote is
    // removed outside the clock.
    auto removed = [](const std::string& path) { return [path] { std::remove(path.c_str()); }; };
    const double fwriteTime = Seconds(
        [&] {
            FILE* f = std::fopen(raw.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        },
        rounds, removed(raw));
    SettleFile(raw);
    const double freadTime = Seconds(
        [&] {
            FILE* f = std::fopen(raw.c_str(), "rb");
            if (std::fread(back.data(), 1, back.size(), f) != back.size()) std::abort();
            std::fclose(f);
        },
        rounds);
    // A loaded frame's channels are new memory, which the kernel hands out
    // zeroed: fread into fresh memory from the channels' allocator is the
    // floor of any load that makes its channels.
    const std::size_t freshBytes = channel_memory::LargeBlockBytes(bytes.size());
    void* fresh = nullptr;
    auto dropFresh = [&] {
        if (fresh) channel_memory::FreeLargeBlock(fresh, freshBytes);
        fresh = nullptr;
    };
    const double freadFreshTime = Seconds(
        [&] {
            fresh = channel_memory::AllocateLargeBlock(freshBytes);
            FILE* f = std::fopen(raw.c_str(), "rb");
            if (std::fread(fresh, 1, bytes.size(), f) != bytes.size()) std::abort();
            std::fclose(f);
        },
        rounds, dropFresh);
    dropFresh();
    std::printf("frame of %zu bytes; fwrite %.1f ms, fread %.1f ms, fread into fresh memory %.1f ms\n", bytes.size(),
                fwriteTime * 1e3, freadTime * 1e3, freadFreshTime * 1e3);

    const struct {
        const char* name;
        Corvane::CacheFileForm form;
        const char* mode;
    } forms[] = {{"store-only", Corvane::CacheFileForm::StoreOnly, "wb0"},
                 {"compressed", Corvane::CacheFileForm::Compressed, "wb"}};
    for (const auto& f : forms) {
        auto saveFrame = [&] { Corvane::SaveCVNCacheToFile(file, frame.c_str(), false, f.form); };
        const double save = Seconds(saveFrame, rounds, removed(frame));
        // Over the file the round before wrote: the file system then also
        // starts writing the new file out when it replaces the old one.
        const double saveOver = Seconds(saveFrame, rounds);
        const auto size = std::filesystem::file_size(frame);
        SettleFile(frame);
        // The frame read in the previous round is freed outside the clock.
        ReferenceTarget* read = nullptr;
        auto dropRead = [&] {
            if (read) read->DeleteThis();
            read = nullptr;
        };
        const double load = Seconds(
            [&] {
                if (Corvane::LoadCVNCacheFromFile(read, frame.c_str()) != IO_OK) std::abort();
            },
            rounds, dropRead);
        dropRead();
        const double handSave = Seconds([&] { HandWrite(hand, bytes, f.mode); }, rounds, removed(hand));
        SettleFile(hand);
        const double handLoad = Seconds([&] { HandRead(hand, back); }, rounds);
        const double handLoadFresh = Seconds(
            [&] {
                fresh = channel_memory::AllocateLargeBlock(freshBytes);
                HandRead(hand, std::span<unsigned char>(static_cast<unsigned char*>(fresh), bytes.size()));
            },
            rounds, dropFresh);
        dropFresh();
        const bool storeOnly = f.form == Corvane::CacheFileForm::StoreOnly;
        std::printf("%s: file %.1f MB; write %.1f ms (against fwrite %.2f%s, against the library by hand %.1f ms: "
                    "%.2f, target <= 1.3; over an existing file %.1f ms); load %.1f ms (against fread %.2f%s, "
                    "against the library by hand %.1f ms: "
                    "%.2f, target <= 1.3; against fread into fresh memory %.2f, against the library by hand into "
                    "fresh memory %.1f ms: %.2f)\n",
                    f.name, size / 1e6, save * 1e3, save / fwriteTime, storeOnly ? ", target <= 3.0" : "",
                    handSave * 1e3, save / handSave, saveOver * 1e3, load * 1e3, load / freadTime,
                    storeOnly ? ", target <= 3.0" : "",
                    handLoad * 1e3, load / handLoad, load / freadFreshTime, handLoadFresh * 1e3,
                    load / handLoadFresh);
    }
    file->DeleteThis();
    std::filesystem::remove_all(dir);
    SetCompressionThreads(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The memory policy of the program that records and plays caches.
    KeepFreedMemoryForReuse();
    if (argc > 1 && std::string(argv[1]) == "--only-update") {
        RegisterParticleEngineClasses();
        CacheSelectiveUpdate();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--only-disk") {
        RegisterParticleEngineClasses();
        CacheDiskFrameFile(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
        return 0;
    }
    std::printf("dataop_cache_bench: %d particles, 44 bytes each; load average %s\n", kParticles,
                bench_run_info::LoadAverage().c_str());
    RegisterParticleEngineClasses();
    Interface* ip = GetCOREInterface();
    const int rounds = 7;

    // ---- capture, then the step writes every channel ----
    ParticleSystemEngine engine;
    INode* groupNode = nullptr;
    CacheFixtures::TestStateCacheAction* cache = nullptr;
    {
        HoldSuspendGuard guard;
        groupNode = ip->CreateObjectNode(new DummyObject, "Group");
        cache = new CacheFixtures::TestStateCacheAction;
        ip->CreateObjectNode(cache, "Cache");
    }
    ParticleEvent* event = engine.AddEvent();
    event->SetGroupNode(groupNode);
    event->AddOperator(cache, cache, cache, nullptr);
    CacheFixtures::FillParticles(event->GetContainer(), kParticles);

    PFEventState captured;
    const double capture = Best(
        rounds, [&] { CacheFixtures::ReleaseState(captured); },
        [&] {
            engine.CaptureEventState(0, captured);
            WriteEveryChannel(event->GetContainer());
        });

    HandParticles hand(kParticles);
    std::vector<Block> copies;
    auto freeCopies = [&] {
        for (const Block& block : copies) FreeBlock(block);
        copies.clear();
    };
    const double handCapture = Best(
        rounds, freeCopies, [&] {
            copies = {CopyOut(hand.position), CopyOut(hand.speed), CopyOut(hand.time), CopyOut(hand.id),
                      CopyOut(hand.mass)};
            for (Point3& p : hand.position) p.x += 1.0f;
            for (Point3& v : hand.speed) v.y += 1.0f;
            for (PreciseTimeValue& t : hand.time) t = t + PreciseTimeValue(1);
            for (ParticleID& id : hand.id) id.index += 1;
            for (float& m : hand.mass) m += 1.0f;
        });
    freeCopies();
    std::printf("capture and write every channel: %.3f ms, hand copy and write: %.3f ms, ratio %.2f (target <= 1.25)\n",
                capture * 1e3, handCapture * 1e3, capture / handCapture);

    // ---- memory one cached frame holds after the system moved on ----
    CacheFixtures::ReleaseState(captured);
    engine.CaptureEventState(0, captured);
    WriteEveryChannel(event->GetContainer());  // the system moves on
    channel_memory::ReleaseSpareBlocks();
    const long long before = g_liveBytes.load();
    CacheFixtures::ReleaseState(captured);
    channel_memory::ReleaseSpareBlocks();
    const long long held = before - g_liveBytes.load();
    std::printf("live bytes of one cached frame: %lld, against %.0f particle bytes: ratio %.3f (target <= 1.1)\n",
                held, kParticleBytes, held / kParticleBytes);

    // ---- restore at a cached frame ----
    engine.UpdateToTime(160);
    cache->Record(engine);  // the state at 160
    const double restore = Best(
        rounds, [&] { engine.Reset(); },
        [&] { engine.UpdateToTime(160); });
    const double handRestore = Best(
        rounds, freeCopies, [&] {
            copies = {CopyOut(hand.position), CopyOut(hand.speed), CopyOut(hand.time), CopyOut(hand.id),
                      CopyOut(hand.mass)};
        });
    freeCopies();
    std::printf("restore at a cached frame: %.3f ms (%d restores), copy of the bytes: %.3f ms, ratio %.3f (target <= 1.0)\n",
                restore * 1e3, engine.NumRestoredFrames(), handRestore * 1e3, restore / handRestore);

    CacheSelectiveUpdate();
    CacheDiskFrameFile(5);
    return 0;
}
