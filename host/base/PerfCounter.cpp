// Performance counter on the monotonic clock, in nanoseconds.
#include "host/base/PerfCounter.h"

#include <chrono>

LONGLONG HostPerformanceFrequency() { return 1000000000LL; }

LONGLONG HostPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
