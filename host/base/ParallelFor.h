// One parallel loop for the whole program.
//
// The graph runs for every particle at every step, and most of its work is
// loops in which particle i reads its own inputs and writes only its own
// output slots. `ParallelFor` cuts such a loop into ranges and runs them on a
// shared pool of worker threads (oneTBB's work stealing, so loops nested in
// loops never start more threads than the limit allows). Ranges go back to
// the threads that ran them the time before, so a loop that reads what the
// last loop wrote over the same particles finds it in that core's cache.
//
// What must hold for a loop to use it: the body for [begin, end) writes only
// slots begin..end-1 of its outputs and reads nothing another range writes.
// Random draws, births and deaths, anything that changes the particle count
// or order, and floating-point sums across particles stay serial, so every
// result is bit for bit what one thread gives.
//
// Small loops pay nothing: below the grain the body runs once over the whole
// loop on the calling thread, with no allocation; with a thread limit of 1
// every range runs on the calling thread and no thread is ever created. The
// limit comes from ZAVA_THREADS (a number >= 1) or, when that is unset or not
// a number, from the cores the process may run on (UsableCores).
#pragma once

#include <cstddef>
#include <type_traits>

namespace zava {

// Particles per loop below which the loop runs inline: a range this size
// costs far more than handing it to another thread.
inline constexpr size_t kParallelGrain = 16384;

// The process-wide thread limit (at least 1).
int ThreadLimit();
// The cores this process may run on (at least 1): its CPU affinity (taskset)
// within the machine's, and no more than the CPU quota of its cgroup (a
// container's CPU limit) allows, rounded up to whole cores.
int UsableCores();
// Replaces the limit for the rest of the program (tests and benchmarks);
// 0 goes back to ZAVA_THREADS or the cores the process may run on.
void SetThreadLimit(int threads);
// Ends the pool's worker threads and waits for them; the next loop that
// needs workers starts a new pool. The program calls it before it exits, so
// no worker is still running while static objects end and the leak checker
// of sanitizer builds scans the process.
void EndWorkerThreads();

namespace detail {
// The fewest whole cores (rounded up) that the CPU quotas of a process's
// cgroups allow, given the text of its /proc/self/cgroup and the folder the
// cgroups are mounted at (cgroup v2: "0::PATH" under the root, with
// "cpu.max"; v1: "N:CONTROLLERS:PATH" for the controllers that hold "cpu",
// under ROOT/CONTROLLERS, with "cpu.cfs_quota_us" and "cpu.cfs_period_us"),
// the folder of each cgroup and its ancestors up to the root; 0 for no quota.
int CgroupQuotaCores(const char* cgroupLines, const char* mountRoot);

using RangeCall = void (*)(void* body, size_t begin, size_t end);
void RunRanges(size_t n, size_t grain, RangeCall call, void* body);

// Every range, and a whole loop below the grain, runs through this one
// out-of-line copy of the body, on whichever thread: a result never depends
// on which copy of a loop the compiler made for which caller.
template <class B>
[[gnu::noinline]] void CallRange(void* body, size_t begin, size_t end) {
    (*static_cast<B*>(body))(begin, end);
}
}  // namespace detail

// Runs body(begin, end) over disjoint ranges covering [0, n). Above the grain
// the ranges are the same whatever the thread limit (fixed-size pieces of a
// quarter grain), so each particle is computed by the same code at the same
// place in its range with 1 thread or with 64.
template <class Body>
void ParallelFor(size_t n, size_t grain, Body&& body) {
    if (n == 0) return;
    using B = std::remove_reference_t<Body>;
    if (n < grain) {
        // The same out-of-line copy as the ranges above the grain: inlined
        // into a large caller (a switch over many such loops), the body
        // would otherwise lose its own inlining and call the per-particle
        // function once per particle, at twice the cost of the range copy.
        detail::CallRange<B>(const_cast<void*>(static_cast<const void*>(&body)), size_t{0}, n);
        return;
    }
    detail::RunRanges(n, grain, &detail::CallRange<B>, const_cast<void*>(static_cast<const void*>(&body)));
}

// The same with the default grain.
template <class Body>
void ParallelFor(size_t n, Body&& body) {
    ParallelFor(n, kParallelGrain, static_cast<Body&&>(body));
}

}  // namespace zava
