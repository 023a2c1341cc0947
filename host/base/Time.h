// Scene time: TimeValue counts ticks, 4800 to the second, in a signed 32-bit
// integer. The extreme values stand for minus and plus infinity. Ticks per
// frame and the frame rate are scene settings (the host Interface), not here.
#pragma once

#include <cstdint>

typedef int TimeValue;

constexpr TimeValue TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NegInfinity = INT32_MIN;  // 0x80000000
constexpr TimeValue TIME_PosInfinity = INT32_MAX;  // 0x7fffffff

constexpr double TicksToSec(TimeValue t) { return double(t) / TIME_TICKSPERSEC; }
constexpr TimeValue SecToTicks(double s) { return TimeValue(s * TIME_TICKSPERSEC + (s < 0 ? -0.5 : 0.5)); }

// Calendar time in whole seconds since the epoch: the seed of several ids.
std::int64_t HostCalendarTime();
