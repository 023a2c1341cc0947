// Circle comparisons and rate units of the Condition sub-operator.
#include "suboperators/logic/ConditionTests.h"

#include <cmath>

namespace SubOperators::ConditionTests {

float WrapAngle(float angle) {
    if (!std::isfinite(angle)) return angle;
    float wrapped = std::fmod(angle, kTwoPi);
    if (wrapped < 0.0f) wrapped += kTwoPi;
    // fmod of a tiny negative angle plus a full turn can round up to 2pi.
    if (wrapped >= kTwoPi) wrapped = 0.0f;
    return wrapped;
}

bool CompareOrientation(float v, float a, float b, int test) {
    if (std::isnan(v) || std::isnan(a) || std::isnan(b)) return false;
    const float span = WrapAngle(b - a);  // the arc from a counter-clockwise to b
    const float at = WrapAngle(v - a);    // where v lies on that walk
    switch (test) {
        case 1:
            return at > 0.0f && at < span;
        case 0:
            return at > span;
        default:
            return false;
    }
}

float RateScale(int unit, bool speed, bool acceleration, int ticksPerFrame) {
    if ((!speed && !acceleration) || unit == 0) return 1.0f;
    const float perUnit = unit == 1 ? float(ticksPerFrame > 0 ? ticksPerFrame : 1) : 4800.0f;
    return speed ? 1.0f / perUnit : 1.0f / (perUnit * perUnit);
}

}  // namespace SubOperators::ConditionTests
