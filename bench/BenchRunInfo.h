// What the spatial benchmarks print beside their ratios: CPU time of the
// calling thread (wall time is at the mercy of a loaded machine) and the load
// average the run saw.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>

namespace bench_run_info {

inline double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Page faults the calling thread took so far (minor and major): what
// touching fresh memory costs shows here.
inline long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The 1, 5 and 15 minute load averages, or "unknown".
inline std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "unknown";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return "unknown";
    std::string s(line);
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field) end = s.find(' ', end + 1);
    return s.substr(0, end);
}

}  // namespace bench_run_info
