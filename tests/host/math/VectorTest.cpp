// Point3 rules callers depend on: exact equality, component indices on signed
// values, zero-safe normalisation; Color and Box3 basics.
#include "host/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Builds each operand in place, so the tests share no state and can run in any order. EXPECT_EQ on
// Point3 goes through its exact operator==, so those expected values must match without tolerance.
// Rounding is allowed for only in a few places: EXPECT_FLOAT_EQ for a length, and Equals for the
// corners of the rotated box.
TEST(Point3Test, EqualityIsExactWithNaNAndSignedZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Point3(0.0f, 1, 2) == Point3(-0.0f, 1, 2));
    EXPECT_FALSE(Point3(nan, 1, 2) == Point3(nan, 1, 2));
    EXPECT_TRUE(Point3(nan, 1, 2) != Point3(nan, 1, 2));
    EXPECT_FALSE(Point3(1, 2, 3) == Point3(1, 2, std::nextafter(3.0f, 4.0f)));
}

TEST(Point3Test, MaxMinComponentUseSignedValuesFirstOnTies) {
    struct Case {
        Point3 v;
        int max, min;
    } cases[] = {
        {Point3(-5, 1, 2), 2, 0},  // signed: -5 is the minimum, not the maximum
        {Point3(2, 2, 1), 0, 2},   // ties answer the first index
        {Point3(1, 3, 3), 1, 0},  {Point3(0, 0, 0), 0, 0}, {Point3(-1, -1, -2), 0, 2},
    };
    // (-1, -1, -2) tests both rules at once: the tied maximum -1 answers index 0 and the minimum
    // is at 2. Comparing magnitudes would swap the two.
    for (const Case& c : cases) {
        EXPECT_EQ(MaxComponent(c.v), c.max) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(MinComponent(c.v), c.min) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST(Point3Test, NormaliseZeroGivesZeroAndProducts) {
    EXPECT_EQ(FNormalize(Point3(0, 0, 0)), Point3(0, 0, 0));
    EXPECT_EQ(Normalize(Point3(0, 0, 0)), Point3(0, 0, 0));
    EXPECT_EQ(Normalize(Point3(0, 3, 4)), Point3(0.0f, 0.6f, 0.8f));
    EXPECT_FLOAT_EQ(Length(Point3(0, 3, 4)), 5.0f);
    EXPECT_EQ(Point3(1, 2, 3) * Point3(2, 3, 4), Point3(2, 6, 12));  // component-wise
    EXPECT_EQ(Point3(1, 0, 0) ^ Point3(0, 1, 0), Point3(0, 0, 1));   // cross product
    EXPECT_EQ(DotProd(Point3(1, 2, 3), Point3(4, 5, 6)), 32.0f);
}

TEST(ColorTest, FromColorRefAndClamp) {
    Color c(RGB(255, 0, 51));
    EXPECT_EQ(c, Color(1.0f, 0.0f, 51 / 255.0f));
    // NaN compares false with both limits, so a clamp made of two plain comparisons would let it
    // through; it must become 0.
    Color d(1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN());
    d.ClampMinMax();
    EXPECT_EQ(d, Color(1, 0, 0));
    EXPECT_EQ(Color(RGB(12, 200, 99)).toRGB(), RGB(12, 200, 99));
}

TEST(Box3Test, EmptyBoxRulesAndTransform) {
    Box3 b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE((b * TransMatrix(Point3(5, 5, 5))).IsEmpty());  // transforming empty stays empty
    Box3 other;
    b += other;
    EXPECT_TRUE(b.IsEmpty());

    // The first point must set both corners. A box that started at the origin would keep (0, 0, 0)
    // as its minimum.
    b += Point3(1, 2, 3);
    EXPECT_FALSE(b.IsEmpty());
    EXPECT_EQ(b.Min(), Point3(1, 2, 3));
    EXPECT_EQ(b.Max(), Point3(1, 2, 3));
    b += Point3(-1, 5, 0);
    EXPECT_EQ(b.Min(), Point3(-1, 2, 0));
    EXPECT_EQ(b.Max(), Point3(1, 5, 3));

    // 90 degrees about Z: (x, y) -> (-y, x).
    Box3 unit(Point3(0, 0, 0), Point3(2, 1, 1));
    // The maximum corner (2, 1, 1) lands on (-1, 2, 1), so the result needs its minimum and
    // maximum sorted again per axis.
    Box3 r = unit * RotateZMatrix(float(M_PI / 2));
    EXPECT_TRUE(r.Min().Equals(Point3(-1, 0, 0)));
    EXPECT_TRUE(r.Max().Equals(Point3(0, 2, 1)));

    Box3 u = unit;
    u += Box3(Point3(5, 5, 5), Point3(6, 6, 6));
    EXPECT_EQ(u.Max(), Point3(6, 6, 6));
    EXPECT_EQ(u.Min(), Point3(0, 0, 0));
}
