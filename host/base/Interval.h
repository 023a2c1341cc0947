// A closed range of scene time [start, end], used as the validity of every
// value read at a time. Readers start from FOREVER and narrow it with &= by the
// validity of each value they read; a value is reused only while the time
// stays inside. The empty interval (NEVER) contains no time, not even its own
// bounds.
#pragma once

#include "host/base/Time.h"

#include <algorithm>

class Interval {
public:
    constexpr Interval() : start(TIME_NegInfinity), end(TIME_NegInfinity) {}  // empty
    constexpr Interval(TimeValue s, TimeValue e) : start(s), end(e) {}

    constexpr TimeValue Start() const { return start; }
    constexpr TimeValue End() const { return end; }
    constexpr void SetStart(TimeValue s) { start = s; }
    constexpr void SetEnd(TimeValue e) { end = e; }
    constexpr void Set(TimeValue s, TimeValue e) { start = s, end = e; }

    constexpr void SetInfinite() { start = TIME_NegInfinity, end = TIME_PosInfinity; }
    constexpr void SetEmpty() { start = TIME_NegInfinity, end = TIME_NegInfinity; }
    constexpr void SetInstant(TimeValue t) { start = end = t; }

    // The canonical empty value and any reversed range are empty.
    constexpr bool Empty() const { return start > end || (start == TIME_NegInfinity && end == TIME_NegInfinity); }
    constexpr bool IsInfinite() const { return start == TIME_NegInfinity && end == TIME_PosInfinity; }
    constexpr bool InInterval(TimeValue t) const { return !Empty() && start <= t && t <= end; }
    constexpr bool InInterval(const Interval& other) const {
        return !other.Empty() && InInterval(other.start) && InInterval(other.end);
    }

    // Intersection; an empty result becomes the canonical empty interval.
    constexpr Interval& operator&=(const Interval& other) {
        if (Empty() || other.Empty()) {
            SetEmpty();
            return *this;
        }
        start = std::max(start, other.start);
        end = std::min(end, other.end);
        if (start > end) SetEmpty();
        return *this;
    }
    constexpr Interval operator&(const Interval& other) const {
        Interval r = *this;
        r &= other;
        return r;
    }
    // Grow to include a time.
    constexpr Interval& operator+=(TimeValue t) {
        if (Empty()) {
            SetInstant(t);
        } else {
            start = std::min(start, t);
            end = std::max(end, t);
        }
        return *this;
    }

    constexpr bool operator==(const Interval& other) const {
        return (Empty() && other.Empty()) || (start == other.start && end == other.end);
    }

private:
    TimeValue start;
    TimeValue end;
};

inline constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
inline constexpr Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
