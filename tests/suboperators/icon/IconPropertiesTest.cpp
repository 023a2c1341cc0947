// The icon's size, normals, motion and sampling ticks on their own.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "suboperators/icon/IconProperties.h"
#include "suboperators/icon/IconShapes.h"

using namespace SubOperators;

namespace {

// A failure is reported at these lines instead of at the caller's, so the text passed in has to
// identify the case.
void ExpectPoint(const Point3& actual, const Point3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

}  // namespace

TEST(IconSubopKernels, ExtentOfEveryShape) {
    // The three sizes differ, so a shape that reads the wrong one gives a visibly wrong extent.
    const IconSizes z{10, 20, 30};
    // The row position is the shape number, so the rows must keep the order of the shape
    // constants.
    const Point3 expected[kIconShapeCount] = {
        {10, 10, 30},  // Arrow
        {10, 20, 30},  // Box
        {10, 10, 0},   // Circle
        {10, 10, 30},  // Cone
        {10, 10, 30},  // Cylinder
        {10, 10, 30},  // Half Cylinder
        {10, 10, 30},  // Open Cone
        {10, 10, 30},  // Open Cylinder
        {10, 20, 0},   // Plane
        {10, 10, 10},  // Point
        {10, 20, 0},   // Rectangle
        {10, 10, 10},  // Sphere
    };
    for (int shape = 0; shape < kIconShapeCount; ++shape) EXPECT_EQ(IconExtent(shape, z), expected[shape]) << shape;
    // The rows above cover shapes 0 to 11, so 12 is an unknown shape and has no extent.
    EXPECT_EQ(IconExtent(12, z), Point3(0, 0, 0));
}

TEST(IconSubopKernels, LocalNormalsWithTheirTies) {
    struct Case {
        const char* what;
        int shape;
        IconSizes z;
        Point3 p, normal;
    };
    // The rectangle is 10 wide and ends at x = 5. From the point (7, 0, 3) the nearest edge is 2
    // away in x and 3 in z, and the length of that offset is the square root of 13.
    const float k = 1.0f / std::sqrt(13.0f);
    // The normal points from the nearest part of the icon to the point. For the circle of diameter
    // 10, (8, 0, 4) lies 3 beyond the rim and 4 above it, giving (0.6, 0, 0.8). The box stands on
    // z = 0, while the cylinder is centred on its pivot: at (3, 0, 9) its side is 2 away and its
    // top 1, so the top wins. On a tie in the box, +x goes before +y and the top.
    const Case cases[] = {
        {"rectangle above", kIconRectangle, {10, 20, 0}, {1, 2, 3}, {0, 0, 1}},
        {"rectangle below", kIconRectangle, {10, 20, 0}, {1, 2, -3}, {0, 0, -1}},
        {"rectangle beside an edge", kIconRectangle, {10, 20, 0}, {7, 0, 3}, {2 * k, 0, 3 * k}},
        {"rectangle in its plane beside", kIconRectangle, {10, 20, 0}, {7, 0, 0}, {1, 0, 0}},
        {"box near +x", kIconBox, {10, 10, 10}, {4, 0, 5}, {1, 0, 0}},
        {"box +x ties +y", kIconBox, {10, 10, 10}, {4, 4, 5}, {1, 0, 0}},
        {"box +x ties top", kIconBox, {10, 10, 10}, {4, 0, 9}, {1, 0, 0}},
        {"box near top", kIconBox, {10, 10, 10}, {0, 0, 9.5f}, {0, 0, 1}},
        {"box beside -y", kIconBox, {10, 10, 10}, {0, -8, 5}, {0, -1, 0}},
        {"plane below", kIconPlane, {}, {3, 3, -1}, {0, 0, -1}},
        {"circle above", kIconCircle, {10, 0, 0}, {1, 1, 2}, {0, 0, 1}},
        {"circle beside", kIconCircle, {10, 0, 0}, {8, 0, 4}, {0.6f, 0, 0.8f}},
        {"cone above apex", kIconCone, {10, 0, 20}, {0, 0, 25}, {0, 0, 1}},
        {"cone below base", kIconCone, {10, 0, 20}, {0, 0, -1}, {0, 0, -1}},
        {"cylinder cap below", kIconCylinder, {10, 0, 20}, {0, 0, -15}, {0, 0, -1}},
        {"cylinder side", kIconCylinder, {10, 0, 20}, {6, 0, 0}, {1, 0, 0}},
        {"cylinder near top", kIconCylinder, {10, 0, 20}, {3, 0, 9}, {0, 0, 1}},
        {"half cylinder cap", kIconHalfCylinder, {10, 0, 0}, {2, 0, -1}, {0, 0, 1}},
        {"half cylinder wall", kIconHalfCylinder, {10, 0, 0}, {4, 0, -3}, {1, 0, 0}},
        {"open cylinder", kIconOpenCylinder, {10, 0, 0}, {3, 4, 100}, {0.6f, 0.8f, 0}},
        {"open cylinder axis", kIconOpenCylinder, {10, 0, 0}, {0, 0, 100}, {1, 0, 0}},
        {"open cone flat", kIconOpenCone, {10, 0, 0}, {1, 1, -2}, {0, 0, -1}},
        {"arrow", kIconArrow, {10, 10, 10}, {1, 2, 3}, {0, 0, 0}},
        {"point", kIconPoint, {10, 10, 10}, {1, 2, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) ExpectPoint(IconLocalNormal(c.shape, c.z, c.p), c.normal, c.what);
}

TEST(IconSubopKernels, WorldNormalsFollowTheTransform) {
    // An icon moved to (100, 0, 0), turned a quarter about z and scaled by 2.
    Matrix3 tm = ScaleMatrix(Point3(2, 2, 2)) * RotateZMatrix(1.5707964f) * TransMatrix(Point3(100, 0, 0));
    // The two matrices must stay inverses of each other, since world points are brought into the
    // icon's space by one and normals taken back by the other.
    const IconPlacement placement{tm, Inverse(tm)};
    const IconSizes sizes{10, 20, 0};
    // The sample keeps pointers, so the placement and the sizes must outlive it.
    const IconSample sample{&placement, &sizes};
    // Above the rectangle: the local Z, carried by the transform without normalising.
    const Point3 above = tm.PointTransform(Point3(1, 1, 3));
    ExpectPoint(IconPointNormal(kIconRectangle, sample, above), tm.VectorTransform(Point3(0, 0, 1)), "rectangle");
    // The length equals the icon's scale of 2, so a caller must not take this normal for a unit
    // vector.
    EXPECT_NEAR(Length(IconPointNormal(kIconRectangle, sample, above)), 2.0f, 1e-5f);
    // The Sphere's normal is the direction from the pivot, in world space.
    ExpectPoint(IconPointNormal(kIconSphere, sample, Point3(100, 0, 7)), Point3(0, 0, 1), "sphere");
    // At the pivot there is no direction: the zero vector.
    EXPECT_EQ(IconPointNormal(kIconSphere, sample, Point3(100, 0, 0)), Point3(0, 0, 0));
    EXPECT_EQ(IconPointNormal(kIconPoint, sample, above), Point3(0, 0, 0));
}

TEST(IconSubopKernels, MotionBetweenTwoSamples) {
    const Matrix3 t0 = TransMatrix(Point3(0, 0, 0));
    const Matrix3 t1 = TransMatrix(Point3(160, 0, 0));
    // The later transform comes first and the time between the two last: 160 units in 160 ticks is
    // one unit per tick.
    EXPECT_EQ(IconSpeed(t1, t0, 160.0f), Point3(1, 0, 0));
    // Under a pure move each point has the speed of the pivot, wherever it lies.
    EXPECT_EQ(IconPointSpeed(t1, t0, Point3(3, 4, 5), 160.0f), Point3(1, 0, 0));
    // The same rotation twice: the relative rotation is the identity, times 1 / dt.
    const Quat same = IconSpin(RotateZMatrix(0.3f), RotateZMatrix(0.3f), 2.0f);
    // The identity has w = 1, and 1 / 2 scales it to 0.5, so the result is not a unit quaternion.
    EXPECT_TRUE(same.Equals(Quat(0, 0, 0, 0.5f), 1e-6f));
    // A point on a turning icon moves although its pivot does not.
    const Point3 v = IconPointSpeed(RotateZMatrix(1.5707964f), Matrix3(), Point3(1, 0, 0), 1.0f);
    // A quarter turn takes the point from the x axis to the y axis, a straight distance of the
    // square root of 2 in one tick. Checking the length alone leaves the direction of the turn
    // open.
    EXPECT_NEAR(Length(v), std::sqrt(2.0f), 1e-5f);
}

TEST(IconSubopKernels, TicksStayInRange) {
    EXPECT_EQ(MiddleTick(0, 160), 80);
    // Half of -161 is -80.5; rounding down would give -81 instead.
    EXPECT_EQ(MiddleTick(-161, 0), -80);  // divided towards zero
    // Adding the two ticks as ints would overflow here, and in the next case at the lower end.
    EXPECT_EQ(MiddleTick(INT_MAX - 10, INT_MAX), INT_MAX - 5);
    EXPECT_EQ(MiddleTick(INT_MIN, INT_MIN + 2), INT_MIN + 1);
    EXPECT_EQ(EarlierTick(480, 160), 320);
    // Going back 160 ticks would pass the smallest int, so the result is held there instead of
    // wrapping to a late time.
    EXPECT_EQ(EarlierTick(INT_MIN + 5, 160), INT_MIN);
}
