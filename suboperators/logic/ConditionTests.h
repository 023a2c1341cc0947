// The comparisons of the Condition sub-operator, apart from any host object.
//
// A Condition compares a value v with A and, when its second test is in
// force, with B. Test 0 asks "less than A" (with B: outside the range, v < A
// or v > B), test 1 "greater than A" (with B: inside, v > A and v < B), tests
// 2 and 3 equality and inequality (integers only, never with B). All
// comparisons are strict; a NaN operand makes every test false.
//
// Angles used as orientations compare on the circle: the inside of A..B is
// the open arc from A counter-clockwise to B (so 350 to 10 degrees is the
// 20-degree arc through 0), and the outside is the rest, without the two ends.
#pragma once

namespace SubOperators::ConditionTests {

// Tests 0 to 3 on ordered values; any other test is false.
template <class V, class W>
inline bool Compare(const V& v, const W& a, const W& b, int test, bool withB) {
    switch (test) {
        case 0:
            return withB ? (v < a || b < v) : v < a;
        case 1:
            return withB ? (a < v && v < b) : a < v;
        case 2:
            return !withB && v == a;
        case 3:
            return !withB && v != a;
        default:
            return false;
    }
}

constexpr float kTwoPi = 6.2831855f;

// The angle brought into [0, 2pi).
float WrapAngle(float angle);

// Test 1 (inside) or test 0 (outside) of an orientation against the arc from
// a counter-clockwise to b; other tests are false.
bool CompareOrientation(float v, float a, float b, int test);

// The factor that brings a rate parameter given per unit (0 Tick, 1 Frame,
// 2 Second) to per tick: 1 for Tick or when neither flag is set; speed
// decides when both are set.
float RateScale(int unit, bool speed, bool acceleration, int ticksPerFrame);

}  // namespace SubOperators::ConditionTests
