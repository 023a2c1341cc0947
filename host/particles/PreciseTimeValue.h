// PreciseTimeValue: a particle time finer than the tick. Particles are born,
// collide and leave events between ticks, so the engine keeps each time as a
// whole tick plus a float fraction of a tick.
//
// Invariant: the fraction always lies in [-0.5, 0.5], so the tick is the
// nearest whole tick of the value (a value exactly half-way may be kept either
// as (t, 0.5) or as (t + 1, -0.5); comparisons treat both as equal).
// Arithmetic saturates at the tick range instead of overflowing, so adding to
// the "never" time (tick 0x7FFFFFFF) stays "never".
#pragma once

#include "host/base/Time.h"

#include <cstdint>

class PreciseTimeValue {
public:
    PreciseTimeValue() = default;
    PreciseTimeValue(int tick) : tick_(tick) {}
    PreciseTimeValue(int tick, float fraction);
    // A tick count with a fraction, split into the nearest tick and the rest.
    PreciseTimeValue(float ticks);
    PreciseTimeValue(double ticks);

    // The whole tick (nearest to the value). Explicit, so that a comparison
    // with a plain number never silently drops the fraction.
    explicit operator TimeValue() const { return tick_; }
    // Ticks including the fraction.
    explicit operator float() const { return static_cast<float>(AsDoubleTicks()); }

    TimeValue Tick() const { return tick_; }
    float Fraction() const { return fraction_; }
    double AsDoubleTicks() const { return static_cast<double>(tick_) + static_cast<double>(fraction_); }
    float AsFloatTicks() const { return static_cast<float>(AsDoubleTicks()); }

    void Set(int tick, float fraction);

    PreciseTimeValue operator+(const PreciseTimeValue& other) const;
    PreciseTimeValue operator-(const PreciseTimeValue& other) const;
    PreciseTimeValue operator-() const;
    PreciseTimeValue& operator+=(const PreciseTimeValue& other) { return *this = *this + other; }
    PreciseTimeValue& operator-=(const PreciseTimeValue& other) { return *this = *this - other; }
    PreciseTimeValue operator*(float factor) const;
    PreciseTimeValue& operator*=(float factor) { return *this = *this * factor; }
    PreciseTimeValue operator/(float divisor) const;
    PreciseTimeValue& operator/=(float divisor) { return *this = *this / divisor; }

    // Comparisons look at the whole value, tick and fraction together.
    bool operator==(const PreciseTimeValue& other) const { return Compare(other) == 0; }
    bool operator!=(const PreciseTimeValue& other) const { return Compare(other) != 0; }
    bool operator<(const PreciseTimeValue& other) const { return Compare(other) < 0; }
    bool operator<=(const PreciseTimeValue& other) const { return Compare(other) <= 0; }
    bool operator>(const PreciseTimeValue& other) const { return Compare(other) > 0; }
    bool operator>=(const PreciseTimeValue& other) const { return Compare(other) >= 0; }
    // Mixed comparisons with a plain tick count (int, float or double) compare
    // against that exact number of ticks, never against the truncated tick.
    bool operator==(double ticks) const { return AsDoubleTicks() == ticks; }
    bool operator!=(double ticks) const { return AsDoubleTicks() != ticks; }
    bool operator<(double ticks) const { return AsDoubleTicks() < ticks; }
    bool operator<=(double ticks) const { return AsDoubleTicks() <= ticks; }
    bool operator>(double ticks) const { return AsDoubleTicks() > ticks; }
    bool operator>=(double ticks) const { return AsDoubleTicks() >= ticks; }

    // -1, 0 or 1.
    int Compare(const PreciseTimeValue& other) const;

    // The "never" and "before everything" times used as channel defaults.
    static PreciseTimeValue PositiveInfinity() { return PreciseTimeValue(0x7FFFFFFF, 0.0f); }
    static PreciseTimeValue NegativeInfinity() { return PreciseTimeValue(static_cast<int>(0x80000000u), 0.0f); }

private:
    static PreciseTimeValue FromDouble(double ticks);
    static PreciseTimeValue FromParts(int64_t tick, double fraction);

    TimeValue tick_ = 0;
    float fraction_ = 0.0f;
};

inline PreciseTimeValue operator*(float factor, const PreciseTimeValue& time) { return time * factor; }
inline bool operator==(double ticks, const PreciseTimeValue& time) { return time == ticks; }
inline bool operator!=(double ticks, const PreciseTimeValue& time) { return time != ticks; }
inline bool operator<(double ticks, const PreciseTimeValue& time) { return time > ticks; }
inline bool operator<=(double ticks, const PreciseTimeValue& time) { return time >= ticks; }
inline bool operator>(double ticks, const PreciseTimeValue& time) { return time < ticks; }
inline bool operator>=(double ticks, const PreciseTimeValue& time) { return time <= ticks; }
