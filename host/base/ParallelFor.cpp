// The thread limit and the pool behind ParallelFor. The pool is a oneTBB
// arena sized to the limit, made on the first loop that needs it and made
// again when the limit changes; with a limit of 1 it is never made.
//
// Callers: the Function's kernels (Fill, the post factor, the hand-out of
// group results), Convert's conversions and Condition's comparisons
// (FillChannelParallel; a comparison that samples an animated parameter per
// particle stays on one thread, since the host's controllers are not read
// from several threads), the writes of Output Standard, Output Custom and
// Output Test (WriteEach), Pipe's routing, the filter combination of Switch
// and the other simple items, the value readers of Input Standard, Input
// Custom and Input Proxy (a running index stays in order), the Object and
// Icon properties (their transforms are taken up front on the host's thread;
// an Icon sample outside its tables, random points and an Object table too
// large keep one thread), the Particles sub-operator's neighbour queries and
// the host's integrator. The integration.parallel tests compare 1, 2 and 4
// threads; scripts/test.sh sets ZAVA_THREADS=2 unless it is set.
#include "host/base/ParallelFor.h"

#include <sched.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zava {

namespace {

int LimitFromEnvironment() {
    if (const char* text = std::getenv("ZAVA_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && v >= 1) return v > 4096 ? 4096 : static_cast<int>(v);
    }
    return UsableCores();
}

// Whole cores a CPU quota of `quota` per `period` allows, rounded up; 0 for
// no quota.
int CoresOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, 4096));
}

// The quota of one cgroup folder: cgroup v2's "cpu.max" ("QUOTA PERIOD", or
// "max PERIOD" for none), or v1's "cpu.cfs_quota_us" (-1 for none) and
// "cpu.cfs_period_us"; 0 for no quota or no such files.
int CoresOfCgroupFolder(const std::filesystem::path& dir, bool v2) {
    long long quota = 0, period = 0;
    if (v2) {
        std::ifstream in(dir / "cpu.max");
        std::string text;
        if (!(in >> text >> period) || text == "max") return 0;
        char* end = nullptr;
        quota = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0') return 0;
    } else {
        std::ifstream q(dir / "cpu.cfs_quota_us"), p(dir / "cpu.cfs_period_us");
        if (!(q >> quota) || !(p >> period)) return 0;
    }
    return CoresOfQuota(quota, period);
}

}  // namespace

namespace detail {

int CgroupQuotaCores(const char* cgroupLines, const char* mountRoot) {
    std::istringstream in(cgroupLines);
    int cores = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        if (!v2 && ("," + controllers + ",").find(",cpu,") == std::string::npos) continue;
        if (path.empty() || path[0] != '/') continue;
        const std::filesystem::path top =
            v2 ? std::filesystem::path(mountRoot) : std::filesystem::path(mountRoot) / controllers;
        std::filesystem::path dir = (top / path.substr(1)).lexically_normal();
        if (!dir.has_filename()) dir = dir.parent_path();  // the trailing separator of "/"
        for (int depth = 0; depth < 64; ++depth, dir = dir.parent_path()) {
            const int limit = CoresOfCgroupFolder(dir, v2);
            if (limit > 0 && (cores == 0 || limit < cores)) cores = limit;
            if (dir == top || dir == dir.parent_path()) break;
        }
    }
    return cores;
}

}  // namespace detail

namespace {

// The cgroup quota of this process, read where Linux mounts the cgroups.
int CgroupCores() {
    std::ifstream in("/proc/self/cgroup");
    std::stringstream lines;
    lines << in.rdbuf();
    return detail::CgroupQuotaCores(lines.str().c_str(), "/sys/fs/cgroup");
}

std::atomic<int> gLimit{0};  // 0: not read yet
std::mutex gArenaMutex;
std::unique_ptr<tbb::task_arena> gArena;
int gArenaThreads = 0;
// Held while a pool exists, so that EndWorkerThreads can wait for its workers.
std::unique_ptr<tbb::task_scheduler_handle> gScheduler;
// Held with a pool larger than the cores oneTBB sees (ZAVA_THREADS above
// them), so that its workers are allowed: oneTBB otherwise caps them at its
// own count and warns on the error stream.
std::unique_ptr<tbb::global_control> gAllowed;

// Unused in the ThreadSanitizer build, which runs the ranges on plain threads.
[[maybe_unused]] tbb::task_arena& Arena(int threads) {
    std::lock_guard<std::mutex> lock(gArenaMutex);
    if (!gArena || gArenaThreads != threads) {
        if (!gScheduler) gScheduler = std::make_unique<tbb::task_scheduler_handle>(tbb::attach{});
        gArena.reset();
        gAllowed.reset();
        if (threads > tbb::info::default_concurrency())
            gAllowed = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                             static_cast<size_t>(threads));
        gArena = std::make_unique<tbb::task_arena>(threads);
        gArenaThreads = threads;
    }
    return *gArena;
}

}  // namespace

int UsableCores() {
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    const int quota = CgroupCores();
    if (quota > 0 && quota < cores) cores = quota;
    return cores > 0 ? cores : 1;
}

int ThreadLimit() {
    int limit = gLimit.load(std::memory_order_relaxed);
    if (limit == 0) {
        limit = LimitFromEnvironment();
        gLimit.store(limit, std::memory_order_relaxed);
    }
    return limit;
}

void SetThreadLimit(int threads) { gLimit.store(threads >= 1 ? threads : LimitFromEnvironment()); }

void EndWorkerThreads() {
    std::lock_guard<std::mutex> lock(gArenaMutex);
    gArena.reset();
    gArenaThreads = 0;
    if (gScheduler) {
        // Waits until every worker thread of the pool has ended; false only
        // when another thread is still inside a loop, which the program's
        // single host thread rules out at exit.
        (void)tbb::finalize(*gScheduler, std::nothrow);
        gScheduler.reset();
    }
    // Only once the workers have ended: lowering the allowance while they
    // live (on one core it falls to no workers at all) leaves them waiting
    // for a place they no longer have, and the finalize above would wait
    // for them for ever.
    gAllowed.reset();
}

namespace detail {

#if !defined(ZAVA_TSAN_BUILD)
// Consecutive loops over the same particles (a chain of Functions, each
// reading what the one before wrote) run fastest when every range goes to
// the thread that had it last time: its part of the last result is still in
// that core's cache. oneTBB's affinity partitioner remembers where each
// piece ran and replays that, still letting idle threads steal. A few are
// kept, one per loop length and thread limit; a loop that finds its slot in
// use by another loop at the same time (a loop inside a loop) goes without.
// Which thread runs a range never changes what the range computes.
struct Affinity {
    std::atomic<bool> busy{false};
    size_t ranges = 0;
    int threads = 0;
    unsigned lastUse = 0;
    tbb::affinity_partitioner partitioner;
};
constexpr int kAffinitySlots = 4;
std::mutex gAffinityMutex;
Affinity gAffinity[kAffinitySlots];
unsigned gAffinityClock = 0;

// A slot for loops of `ranges` ranges at `threads` threads, marked busy, or
// null when every candidate is in use. A slot taken over for another length
// starts with a new partitioner.
Affinity* TakeAffinity(size_t ranges, int threads) {
    std::lock_guard<std::mutex> lock(gAffinityMutex);
    Affinity* chosen = nullptr;
    for (Affinity& slot : gAffinity)
        if (slot.ranges == ranges && slot.threads == threads) chosen = &slot;
    if (chosen == nullptr) {
        for (Affinity& slot : gAffinity)
            if (!slot.busy.load(std::memory_order_acquire) && (chosen == nullptr || slot.lastUse < chosen->lastUse))
                chosen = &slot;
        if (chosen == nullptr) return nullptr;
        chosen->partitioner.~affinity_partitioner();
        new (&chosen->partitioner) tbb::affinity_partitioner();
        chosen->ranges = ranges;
        chosen->threads = threads;
    }
    if (chosen->busy.exchange(true, std::memory_order_acq_rel)) return nullptr;
    chosen->lastUse = ++gAffinityClock;
    return chosen;
}
#endif

// The fixed range size for a loop of n above the grain.
static size_t RangeSize(size_t grain) { return grain / 4 > 0 ? grain / 4 : 1; }

void RunRanges(size_t n, size_t grain, RangeCall call, void* body) {
    const size_t size = RangeSize(grain);
    const size_t ranges = (n + size - 1) / size;
    auto run = [&](size_t r) { call(body, r * size, r + 1 == ranges ? n : (r + 1) * size); };
    const int threads = ThreadLimit();
    if (threads <= 1) {
        for (size_t r = 0; r < ranges; ++r) run(r);
        return;
    }
#if defined(ZAVA_TSAN_BUILD)
    // ThreadSanitizer does not see the synchronisation inside the oneTBB
    // library (not built for it), so its build hands the same ranges to
    // plain threads, whose start and join it does see.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t r; (r = next.fetch_add(1)) < ranges;) run(r);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& w : workers) w.join();
#else
    auto pieces = [&](const tbb::blocked_range<size_t>& rs) {
        for (size_t r = rs.begin(); r != rs.end(); ++r) run(r);
    };
    Affinity* affinity = TakeAffinity(ranges, threads);
    struct Release {
        Affinity* slot;
        ~Release() {
            if (slot) slot->busy.store(false, std::memory_order_release);
        }
    } release{affinity};
    Arena(threads).execute([&] {
        if (affinity)
            tbb::parallel_for(tbb::blocked_range<size_t>(0, ranges, 1), pieces, affinity->partitioner);
        else
            tbb::parallel_for(tbb::blocked_range<size_t>(0, ranges, 1), pieces, tbb::simple_partitioner());
    });
#endif
}

}  // namespace detail

}  // namespace zava
