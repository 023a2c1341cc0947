// PreciseTimeValue: normalisation of the fraction to [-0.5, 0.5], whole-value
// comparisons, arithmetic that saturates instead of overflowing.
#include "host/particles/PreciseTimeValue.h"

#include <gtest/gtest.h>

namespace {

// Checks a time value held as a whole tick plus a fraction of at most half a tick either way.
// Construction and arithmetic both bring the pair into that form, and comparisons must see the sum
// of the two parts. Results beyond the integer range stop at its ends.
TEST(PreciseTimeValue, FractionStaysWithinHalfATick) {
    // A pair such as 10 and 1.75 is 11.75, which becomes tick 12 with fraction -0.25. Exactly half
    // a tick may stay, as in 4 and 0.5.
    struct Case {
        PreciseTimeValue value;
        int tick;
        float fraction;
    } cases[] = {
        {PreciseTimeValue(2.25f), 2, 0.25f},
        {PreciseTimeValue(2.75f), 3, -0.25f},
        {PreciseTimeValue(-1.25f), -1, -0.25f},
        {PreciseTimeValue(10, 1.75f), 12, -0.25f},
        {PreciseTimeValue(10, -3.25f), 7, -0.25f},
        {PreciseTimeValue(4, 0.5f), 4, 0.5f},
        {PreciseTimeValue(0.3) + PreciseTimeValue(0.3), 1, -0.4f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Tick(), c.tick);
        EXPECT_NEAR(c.value.Fraction(), c.fraction, 1e-6f);
        // The conversion gives the nearest tick and does not cut off: 2.75 becomes 3.
        EXPECT_EQ(static_cast<TimeValue>(c.value), c.tick);
    }
}

TEST(PreciseTimeValue, TwoAndAHalfTicks) {
    PreciseTimeValue start(100);
    PreciseTimeValue exit = start + PreciseTimeValue(2.5f);
    EXPECT_FLOAT_EQ((exit - start).AsFloatTicks(), 2.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(exit), 102.5f);
    // Both spellings of a half-way value are one value.
    EXPECT_EQ(PreciseTimeValue(2, 0.5f), PreciseTimeValue(3, -0.5f));
    EXPECT_LT(PreciseTimeValue(102), exit);
    EXPECT_GT(PreciseTimeValue(103), exit);
}

TEST(PreciseTimeValue, ComparisonsUseTheWholeValue) {
    // Both have tick 5 but stand for 5.25 and 4.75, so comparing ticks alone would call them
    // equal.
    PreciseTimeValue a(5, 0.25f), b(5, -0.25f);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a > 5);
    EXPECT_TRUE(b < 5);
    EXPECT_FALSE(a == 5);
    EXPECT_TRUE(5 < a);
    EXPECT_TRUE(a <= 5.25f);
    EXPECT_FALSE(a < 5.25f);
    EXPECT_TRUE(PreciseTimeValue(5) == 5);
}

TEST(PreciseTimeValue, ArithmeticScalesAndSaturates) {
    EXPECT_EQ(PreciseTimeValue(3, 0.25f) * 2.0f, PreciseTimeValue(6, 0.5f));
    EXPECT_EQ(PreciseTimeValue(7) / 2.0f, PreciseTimeValue(3.5f));
    PreciseTimeValue scaled(10);
    scaled *= 0.5f;
    EXPECT_EQ(scaled, 5);
    EXPECT_EQ(-PreciseTimeValue(2, 0.25f), PreciseTimeValue(-2.25f));

    PreciseTimeValue never = PreciseTimeValue::PositiveInfinity();
    // Plain integer addition would overflow here.
    EXPECT_EQ((never + PreciseTimeValue(100)).Tick(), 0x7FFFFFFF);
    EXPECT_EQ((PreciseTimeValue::NegativeInfinity() - PreciseTimeValue(1)).Tick(), static_cast<int>(0x80000000u));
    // Division by zero goes to the end that matches the sign of the dividend, and zero stays zero.
    EXPECT_EQ((PreciseTimeValue(5) / 0.0f).Tick(), 0x7FFFFFFF);
    EXPECT_EQ((PreciseTimeValue(-5) / 0.0f).Tick(), static_cast<int>(0x80000000u));
    EXPECT_EQ(PreciseTimeValue(0) / 0.0f, 0);
}

}  // namespace
