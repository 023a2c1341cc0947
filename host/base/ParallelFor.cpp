// The thread limit and the pool behind ParallelFor. The pool is a oneTBB
// arena sized to the limit, made on the first loop that needs it and made
// again when the limit changes; with a limit of 1 it is never made.
#include "host/base/ParallelFor.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace zava {

namespace {

int LimitFromEnvironment() {
    if (const char* text = std::getenv("ZAVA_THREADS")) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && v >= 1) return v > 4096 ? 4096 : static_cast<int>(v);
    }
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

std::atomic<int> gLimit{0};  // 0: not read yet
std::mutex gArenaMutex;
std::unique_ptr<tbb::task_arena> gArena;
int gArenaThreads = 0;

tbb::task_arena& Arena(int threads) {
    std::lock_guard<std::mutex> lock(gArenaMutex);
    if (!gArena || gArenaThreads != threads) {
        gArena = std::make_unique<tbb::task_arena>(threads);
        gArenaThreads = threads;
    }
    return *gArena;
}

}  // namespace

int ThreadLimit() {
    int limit = gLimit.load(std::memory_order_relaxed);
    if (limit == 0) {
        limit = LimitFromEnvironment();
        gLimit.store(limit, std::memory_order_relaxed);
    }
    return limit;
}

void SetThreadLimit(int threads) { gLimit.store(threads >= 1 ? threads : LimitFromEnvironment()); }

namespace detail {

void RunParallel(size_t n, size_t grain, RangeCall call, void* body) {
    const int threads = ThreadLimit();
    // Ranges of at least a quarter grain and about eight per thread, so a
    // stolen range is worth its hand-over and uneven work still balances.
    size_t chunk = n / (static_cast<size_t>(threads) * 8);
    const size_t smallest = grain / 4 > 0 ? grain / 4 : 1;
    if (chunk < smallest) chunk = smallest;
    Arena(threads).execute([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, chunk),
                          [&](const tbb::blocked_range<size_t>& r) { call(body, r.begin(), r.end()); });
    });
}

}  // namespace detail

}  // namespace zava
