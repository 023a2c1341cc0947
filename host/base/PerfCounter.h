// High-resolution performance counter for profiling: a monotonic clock read as
// a count with a fixed frequency (counts per second). Only differences of two
// counts mean anything.
#pragma once

#include "host/base/WinTypes.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Counts per second; fixed for the process.
LONGLONG HostPerformanceFrequency();
LONGLONG HostPerformanceCounter();

inline BOOL QueryPerformanceFrequency(LARGE_INTEGER* f) {
    if (!f) return FALSE;
    f->QuadPart = HostPerformanceFrequency();
    return TRUE;
}
inline BOOL QueryPerformanceCounter(LARGE_INTEGER* c) {
    if (!c) return FALSE;
    c->QuadPart = HostPerformanceCounter();
    return TRUE;
}
