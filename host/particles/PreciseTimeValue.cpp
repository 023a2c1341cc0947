// PreciseTimeValue arithmetic: every result goes through one normalisation
// that moves whole ticks out of the fraction (keeping it in [-0.5, 0.5]) and
// saturates the tick at the int range, so no operation overflows.
#include "host/particles/PreciseTimeValue.h"

#include <cmath>
#include <limits>

namespace {
constexpr int64_t kMinTick = std::numeric_limits<int>::min();
constexpr int64_t kMaxTick = std::numeric_limits<int>::max();
}  // namespace

PreciseTimeValue::PreciseTimeValue(int tick, float fraction) { Set(tick, fraction); }

PreciseTimeValue::PreciseTimeValue(float ticks) { *this = FromDouble(static_cast<double>(ticks)); }

PreciseTimeValue::PreciseTimeValue(double ticks) { *this = FromDouble(ticks); }

void PreciseTimeValue::Set(int tick, float fraction) { *this = FromParts(tick, static_cast<double>(fraction)); }

PreciseTimeValue PreciseTimeValue::FromParts(int64_t tick, double fraction) {
    PreciseTimeValue result;
    if (!std::isfinite(fraction)) {
        // A NaN or infinite fraction has no tick to round to; infinities
        // saturate, NaN keeps the tick alone.
        if (std::isnan(fraction))
            fraction = 0.0;
        else
            tick = fraction > 0 ? kMaxTick : kMinTick, fraction = 0.0;
    }
    if (fraction > 0.5 || fraction < -0.5) {
        double whole = std::floor(fraction + 0.5);
        // Clamp before converting so that huge fractions cannot overflow.
        if (whole > 4.0e9) whole = 4.0e9;
        if (whole < -4.0e9) whole = -4.0e9;
        tick += static_cast<int64_t>(whole);
        fraction -= whole;
    }
    if (tick > kMaxTick) {
        tick = kMaxTick;
        fraction = 0.0;
    } else if (tick < kMinTick) {
        tick = kMinTick;
        fraction = 0.0;
    }
    result.tick_ = static_cast<int>(tick);
    result.fraction_ = static_cast<float>(fraction);
    // Rounding the fraction to float can step just outside the range.
    if (result.fraction_ > 0.5f) result.fraction_ = 0.5f;
    if (result.fraction_ < -0.5f) result.fraction_ = -0.5f;
    return result;
}

PreciseTimeValue PreciseTimeValue::FromDouble(double ticks) {
    if (std::isnan(ticks)) return PreciseTimeValue();
    if (ticks >= static_cast<double>(kMaxTick)) return PreciseTimeValue(static_cast<int>(kMaxTick));
    if (ticks <= static_cast<double>(kMinTick)) return PreciseTimeValue(static_cast<int>(kMinTick));
    double whole = std::floor(ticks + 0.5);
    return FromParts(static_cast<int64_t>(whole), ticks - whole);
}

PreciseTimeValue PreciseTimeValue::operator+(const PreciseTimeValue& other) const {
    return FromParts(static_cast<int64_t>(tick_) + other.tick_,
                     static_cast<double>(fraction_) + static_cast<double>(other.fraction_));
}

PreciseTimeValue PreciseTimeValue::operator-(const PreciseTimeValue& other) const {
    return FromParts(static_cast<int64_t>(tick_) - other.tick_,
                     static_cast<double>(fraction_) - static_cast<double>(other.fraction_));
}

PreciseTimeValue PreciseTimeValue::operator-() const {
    return FromParts(-static_cast<int64_t>(tick_), -static_cast<double>(fraction_));
}

PreciseTimeValue PreciseTimeValue::operator*(float factor) const {
    // Scale tick and fraction separately so that large ticks keep their
    // fraction exactly when the factor is whole.
    double tickPart = static_cast<double>(tick_) * factor;
    double whole = std::floor(tickPart);
    if (!std::isfinite(tickPart)) return FromDouble(tickPart);
    if (whole > 1.0e12) return FromDouble(tickPart);
    if (whole < -1.0e12) return FromDouble(tickPart);
    return FromParts(static_cast<int64_t>(whole), (tickPart - whole) + static_cast<double>(fraction_) * factor);
}

PreciseTimeValue PreciseTimeValue::operator/(float divisor) const {
    if (divisor == 0.0f) {
        // No finite answer: saturate in the direction of the value (zero stays zero).
        int sign = Compare(PreciseTimeValue());
        if (sign == 0) return PreciseTimeValue();
        bool positive = (sign > 0) == !std::signbit(divisor);
        return PreciseTimeValue(static_cast<int>(positive ? kMaxTick : kMinTick));
    }
    return FromDouble(AsDoubleTicks() / static_cast<double>(divisor));
}

int PreciseTimeValue::Compare(const PreciseTimeValue& other) const {
    double difference = static_cast<double>(static_cast<int64_t>(tick_) - other.tick_) +
                        (static_cast<double>(fraction_) - static_cast<double>(other.fraction_));
    return difference < 0.0 ? -1 : (difference > 0.0 ? 1 : 0);
}
