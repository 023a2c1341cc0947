// The icon shapes' measures on their own: nearest points with their ties,
// inside tests with their boundaries, the first contact of a path, and the
// random points with their exact draw order. Expected values are worked out
// by hand from the shapes' rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/base/RandGenerator.h"
#include "suboperators/icon/IconShapes.h"

using namespace SubOperators;

namespace {

// Compares component by component with an absolute tolerance, and the checks are non-fatal, so one
// bad row does not hide the rows after it. The label names the row in the failure text. The
// default of 1e-5 suits the nearest points; contacts and random points pass 1e-4, because their
// coordinates go through longer arithmetic.
void ExpectShapePoint(const Point3& actual, const Point3& expected, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// False as soon as one component is NaN or infinite. The stress test needs this because a NaN
// compares false with everything and could slip through an ordinary range check.
bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// Every row is one call of a nearest-point routine at hand-picked sizes, so a changed tie rule
// shows up as a named row. The Arrow and the Plane take no sizes and are checked after the table.
TEST(IconShapesClosest, NearestPointsWithTheirTies) {
    struct Case {
        const char* what;
        // One signature has to fit routines with different numbers of sizes. Each row's lambda
        // captures nothing, so it converts to this plain function pointer, and it drops the sizes
        // its routine does not take; those are written as 0 in the row.
        Point3 (*routine)(float, float, float, const Point3&);
        float s1, s2, s3;
        Point3 p, expected;
    };
    // The rows show where each shape sits. Box and Cone stand on z = 0, the Cylinder is centred on
    // it (height 4 gives -2 to 2), the Half Cylinder and the Open Cone run downwards from it. Open
    // cone axis foot: radius 5 at depth 10 gives the side direction (1, 0, -2); projecting (0, 0,
    // -10) onto it gives 20 / 5 = 4 steps, hence (4, 0, -8). Half cylinder wall: at z = -8 the
    // wall is 5 away and the cap 8, so the wall wins, on the +x side.
    const Case cases[] = {
        // Box: the Y face wins its tie with the X face, the sides win ties with top and bottom.
        {"box centre", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); }, 10, 10,
         20, {0, 0, 10}, {0, -5, 10}},
        {"box cube centre", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); },
         10, 10, 10, {0, 0, 5}, {0, -5, 5}},
        {"box corner", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); }, 10, 10,
         20, {8, -9, 25}, {5, -5, 20}},
        {"box above top", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); }, 10,
         10, 20, {1, 2, 30}, {1, 2, 20}},
        {"box inside near top", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); },
         10, 10, 20, {1, 2, 19}, {1, 2, 20}},
        {"box below zero height", [](float a, float b, float c, const Point3& p) { return ClosestPointOnBox(a, b, c, p); },
         10, 10, -20, {0, 0, 5}, {0, 0, 0}},
        {"circle above centre", [](float a, float, float, const Point3& p) { return ClosestPointOnCircle(a, p); }, 10, 0,
         0, {0, 0, 7}, {0, 0, 0}},
        {"circle outside", [](float a, float, float, const Point3& p) { return ClosestPointOnCircle(a, p); }, 10, 0, 0,
         {10, 0, 0}, {5, 0, 0}},
        {"cone above apex", [](float a, float, float c, const Point3& p) { return ClosestPointOnCone(a, c, p); }, 10, 0,
         20, {0, 0, 30}, {0, 0, 20}},
        {"cone below base", [](float a, float, float c, const Point3& p) { return ClosestPointOnCone(a, c, p); }, 10, 0,
         20, {0, 0, -3}, {0, 0, 0}},
        {"cone base nearer than side", [](float a, float, float c, const Point3& p) { return ClosestPointOnCone(a, c, p); },
         10, 0, 20, {0, 0, 1}, {0, 0, 0}},
        {"cylinder bottom cap", [](float a, float, float c, const Point3& p) { return ClosestPointOnCylinder(a, c, p); },
         20, 0, 4, {0, 0, -1.5f}, {0, 0, -2}},
        {"cylinder top cap", [](float a, float, float c, const Point3& p) { return ClosestPointOnCylinder(a, c, p); }, 20,
         0, 4, {0, 0, 1.5f}, {0, 0, 2}},
        {"half cylinder cap", [](float a, float, float, const Point3& p) { return ClosestPointOnHalfCylinder(a, p); }, 10,
         0, 0, {0, 0, -2}, {0, 0, 0}},
        {"half cylinder wall", [](float a, float, float, const Point3& p) { return ClosestPointOnHalfCylinder(a, p); },
         10, 0, 0, {0, 0, -8}, {5, 0, -8}},
        {"half cylinder far below", [](float a, float, float, const Point3& p) { return ClosestPointOnHalfCylinder(a, p); },
         10, 0, 0, {3, 0, -100}, {5, 0, -100}},
        {"open cone above apex", [](float a, float, float c, const Point3& p) { return ClosestPointOnOpenCone(a, c, p); },
         10, 0, 10, {0, 0, 4}, {0, 0, 0}},
        {"open cone axis foot", [](float a, float, float c, const Point3& p) { return ClosestPointOnOpenCone(a, c, p); },
         10, 0, 10, {0, 0, -10}, {4, 0, -8}},
        {"open cylinder axis", [](float a, float, float, const Point3& p) { return ClosestPointOnOpenCylinder(a, p); },
         10, 0, 0, {0, 0, 7}, {5, 0, 7}},
        {"sphere centre", [](float a, float, float, const Point3& p) { return ClosestPointOnSphere(a, p); }, 10, 0, 0,
         {0, 0, 0}, {0, 0, 5}},
        {"sphere outside", [](float a, float, float, const Point3& p) { return ClosestPointOnSphere(a, p); }, 10, 0, 0,
         {0, 30, 0}, {0, 5, 0}},
        {"rectangle edge", [](float a, float b, float, const Point3& p) { return ClosestPointOnRectangle(a, b, p); }, 10,
         20, 0, {7, 3, 4}, {5, 3, 0}},
    };
    // All three sizes are passed to each row's lambda, whichever of them it uses.
    for (const Case& c : cases) ExpectShapePoint(c.routine(c.s1, c.s2, c.s3, c.p), c.expected, c.what);
    // The Arrow is measured as the z axis: x and y drop out and the height stays.
    ExpectShapePoint(ClosestPointOnArrow(Point3(3, 4, 5)), Point3(0, 0, 5), "arrow");
    // The Plane is z = 0, so the foot of the perpendicular keeps x and y.
    ExpectShapePoint(ClosestPointOnPlane(Point3(3, 4, 5)), Point3(3, 4, 0), "plane");
}

// Sizes of zero must not divide by zero or pick a face that has no extent. The flat shapes are
// compared with the Circle's own answer rather than with written numbers.
TEST(IconShapesClosest, FlatConeAndCylinderAreTheCircleAndThinOnesTheirAxis) {
    // The points lie above the centre, in the plane outside the radius, below the plane, and in
    // the plane inside the radius, so both the clamped and the unclamped answers are covered.
    const Point3 points[] = {{0, 0, 7}, {10, 0, 0}, {3, -4, -2}, {0.5f, 0.5f, 0}};
    for (const Point3& p : points) {
        // Exact equality, with no tolerance: a height of zero has to give the very same floats as
        // the Circle.
        EXPECT_EQ(ClosestPointOnCone(10, 0, p), ClosestPointOnCircle(10, p));
        EXPECT_EQ(ClosestPointOnCylinder(10, 0, p), ClosestPointOnCircle(10, p));
    }
    // A Cylinder of no diameter is its segment of the z axis.
    EXPECT_EQ(ClosestPointOnCylinder(0, 10, Point3(3, 0, 7)), Point3(0, 0, 5));
    // Height 10 centred on the origin spans -5 to 5, so a point at z = -9 is clamped to the lower
    // end.
    EXPECT_EQ(ClosestPointOnCylinder(0, 10, Point3(3, 0, -9)), Point3(0, 0, -5));
    // Within the span the height is kept and only the sideways offset of 3 is removed.
    EXPECT_EQ(ClosestPointOnCylinder(0, 10, Point3(3, 0, 1)), Point3(0, 0, 1));
}

// A point exactly on a face, a cap or an apex must give false, so the comparisons in the inside
// tests have to be strict. The table puts a point on such a boundary for each shape and a clearly
// inside point next to it.
TEST(IconShapesInside, BoundariesCountAsOutside) {
    struct Case {
        int shape;
        // s1 is the width or the diameter and s3 the height. s2 reaches the Box alone and stays 0
        // in the other rows.
        float s1, s2, s3;
        Point3 p;
        bool inside;
    };
    // Picks the routine for a row and hands over the sizes it takes. The Sphere is the default
    // branch, so a row for a shape without its own case here would be measured as a Sphere.
    auto test = [](const Case& c) {
        switch (c.shape) {
            case kIconBox:
                return IsInsideBox(c.s1, c.s2, c.s3, c.p);
            case kIconCone:
                return IsInsideCone(c.s1, c.s3, c.p);
            case kIconCylinder:
                return IsInsideCylinder(c.s1, c.s3, c.p);
            case kIconHalfCylinder:
                return IsInsideHalfCylinder(c.s1, c.p);
            case kIconOpenCone:
                return IsInsideOpenCone(c.s1, c.s3, c.p);
            case kIconOpenCylinder:
                return IsInsideOpenCylinder(c.s1, c.p);
            default:
                return IsInsideSphere(c.s1, c.p);
        }
    };
    // The cone row at x = 2.5 sits on the side: halfway up a height of 20 the radius 5 has shrunk
    // to 2.5. The Box of height -20 contains nothing, even at z = -1. The Half Cylinder has no
    // bottom and the Open Cylinder no ends, hence the hits at 1000 units. An Open Cone of height 0
    // has opened out to the whole space below z = 0, which is why x = 1000 is inside.
    const Case cases[] = {
        {kIconBox, 10, 10, 20, {0, 0, 10}, true},
        {kIconBox, 10, 10, 20, {0, 0, 0}, false},
        {kIconBox, 10, 10, 20, {5, 0, 10}, false},
        {kIconBox, 10, 10, 20, {0, 0, -1}, false},
        {kIconBox, 10, 10, -20, {0, 0, -1}, false},
        {kIconCylinder, 10, 0, 20, {0, 0, -9.9f}, true},
        {kIconCylinder, 10, 0, 20, {0, 0, 10}, false},
        {kIconCylinder, 10, 0, 20, {5, 0, 0}, false},
        {kIconHalfCylinder, 10, 0, 0, {1, 1, -1000}, true},
        {kIconHalfCylinder, 10, 0, 0, {1, 1, 0}, false},
        {kIconHalfCylinder, 10, 0, 0, {1, 1, 5}, false},
        {kIconOpenCylinder, 10, 0, 0, {1, 1, 1000}, true},
        {kIconOpenCylinder, 10, 0, 0, {1, 1, -1000}, true},
        {kIconOpenCylinder, 10, 0, 0, {5, 0, 0}, false},
        {kIconCone, 10, 0, 20, {0, 0, 19.9f}, true},
        {kIconCone, 10, 0, 20, {0, 0, 20}, false},
        {kIconCone, 10, 0, 20, {0, 0, 0}, false},
        {kIconCone, 10, 0, 20, {2.5f, 0, 10}, false},
        {kIconOpenCone, 10, 0, 10, {0, 0, -1}, true},
        {kIconOpenCone, 10, 0, 10, {4, 0, -10}, true},
        {kIconOpenCone, 10, 0, 10, {5, 0, -10}, false},
        {kIconOpenCone, 10, 0, 10, {0, 0, 1}, false},
        {kIconOpenCone, 10, 0, 0, {1000, 0, -0.5f}, true},
        {kIconSphere, 10, 0, 0, {0, 0, 0}, true},
        {kIconSphere, 10, 0, 0, {5, 0, 0}, false},
    };
    // The shape code and the point go into the message because these rows carry no label.
    for (const Case& c : cases)
        EXPECT_EQ(test(c), c.inside) << "shape " << c.shape << " at " << c.p.x << ", " << c.p.y << ", " << c.p.z;
}

// With zero velocity there is no path, so no contact, even for places that lie on a surface such
// as (5, 0, 0) on a Cylinder's wall. The contacts table has the counterpart: the same place with a
// velocity along the wall touches at t = 0.
TEST(IconShapesCollision, AParticleAtRestNeverTouches) {
    const Point3 places[] = {{0, 0, 5}, {0, 0, 0}, {5, 0, 0}, {1, 1, -3}};
    for (int shape = 0; shape < kIconShapeCount; ++shape)
        for (const Point3& p : places) {
            // A new contact for each call, so nothing is carried over from an earlier shape.
            IconContact contact;
            EXPECT_FALSE(CollideShape(shape, 10, 10, 10, p, Point3(0, 0, 0), contact)) << shape;
        }
}

// The velocity is distance per unit of t, and the contact point is p + v * t for the smallest t
// that counts. From inside a solid that is the exit; from outside it is the entry.
TEST(IconShapesCollision, ContactsAndTheirTimes) {
    struct Case {
        const char* what;
        int shape;
        float s1, s2, s3;
        Point3 p, v;
        bool touches;
        // Read only in rows that expect a contact, as is the point; the other rows fill both with
        // zeros.
        float t;
        Point3 point;
    };
    // Box far ahead: (1000 - 20) / 0.5 = 1960. Cone exit: at z = 5 of 20 the radius is 5 * 0.75 =
    // 3.75, reached at speed 1 in t = 3.75. Cone fall at x = 2: the side is at 20 * (1 - 2 / 5) =
    // 12, so t = 50 - 12 = 38, while x = 6 lies outside the base and misses. Open cone at x = 2:
    // the side is at z = -4, nine below the start. A path that lies in the plane of a flat shape,
    // or runs along a wall, touches at once with t = 0.
    const Case cases[] = {
        // Inside a solid: where the path leaves it.
        {"box exit", kIconBox, 10, 10, 20, {0, 0, 10}, {1, 0, 0}, true, 5, {5, 0, 10}},
        {"cone exit", kIconCone, 10, 0, 20, {0, 0, 5}, {1, 0, 0}, true, 3.75f, {3.75f, 0, 5}},
        {"cylinder exit", kIconCylinder, 10, 0, 20, {0, 0, 0}, {0, 0, 1}, true, 10, {0, 0, 10}},
        {"sphere exit", kIconSphere, 10, 0, 0, {0, 0, 0}, {0, 1, 0}, true, 5, {0, 5, 0}},
        {"half cylinder exit", kIconHalfCylinder, 10, 0, 0, {0, 0, -5}, {1, 0, 0}, true, 5, {5, 0, -5}},
        {"half cylinder straight down", kIconHalfCylinder, 10, 0, 0, {1, 0, -5}, {0, 0, -1}, false, 0, {}},
        {"half cylinder above, rising", kIconHalfCylinder, 10, 0, 0, {1, 0, 5}, {0.1f, 0, 1}, false, 0, {}},
        // From outside.
        {"sphere from above", kIconSphere, 10, 0, 0, {0, 0, 10}, {0, 0, -1}, true, 5, {0, 0, 5}},
        {"box far ahead", kIconBox, 10, 10, 20, {0, 0, 1000}, {0, 0, -0.5f}, true, 1960, {0, 0, 20}},
        {"rectangle edge", kIconRectangle, 10, 10, 0, {5, 0, 1}, {0, 0, -1}, true, 1, {5, 0, 0}},
        {"rectangle beside", kIconRectangle, 10, 10, 0, {5.5f, 0, 1}, {0, 0, -1}, false, 0, {}},
        {"rectangle in its plane", kIconRectangle, 10, 10, 0, {1, 2, 0}, {1, 0, 0}, true, 0, {1, 2, 0}},
        {"circle in its plane", kIconCircle, 10, 0, 0, {1, 0, 0}, {0, 1, 0}, true, 0, {1, 0, 0}},
        {"circle from below", kIconCircle, 10, 0, 0, {3, 0, -2}, {0, 0, 0.5f}, true, 4, {3, 0, 0}},
        {"cone fall onto the side", kIconCone, 10, 0, 20, {2, 0, 50}, {0, 0, -1}, true, 38, {2, 0, 12}},
        {"cone fall beside", kIconCone, 10, 0, 20, {6, 0, 50}, {0, 0, -1}, false, 0, {}},
        {"cone rise beside", kIconCone, 10, 0, 20, {6, 0, -5}, {0, 0, 1}, false, 0, {}},
        {"open cone outer side", kIconOpenCone, 10, 0, 10, {2, 0, 5}, {0, 0, -1}, true, 9, {2, 0, -4}},
        {"cylinder above, rising", kIconCylinder, 10, 0, 20, {1, 0, 15}, {0.1f, 0, 1}, false, 0, {}},
        {"cylinder wall along the axis", kIconCylinder, 10, 0, 20, {5, 0, 0}, {0, 0, 1}, true, 0, {5, 0, 0}},
        {"open cylinder wall along the axis", kIconOpenCylinder, 10, 0, 20, {5, 0, 300}, {0, 0, 1}, true, 0,
         {5, 0, 300}},
        {"open cylinder from the axis", kIconOpenCylinder, 10, 0, 0, {0, 0, 100}, {2, 0, 0}, true, 2.5f, {5, 0, 100}},
        {"plane from above", kIconPlane, 0, 0, 0, {7, 7, 3}, {0, 0, -1}, true, 3, {7, 7, 0}},
        {"plane moving away", kIconPlane, 0, 0, 0, {7, 7, 3}, {0, 0, 1}, false, 0, {}},
        {"arrow never", kIconArrow, 10, 10, 10, {1, 0, 0}, {-1, 0, 0}, false, 0, {}},
        {"point never", kIconPoint, 10, 10, 10, {1, 0, 0}, {-1, 0, 0}, false, 0, {}},
        {"unknown shape", 12, 10, 10, 10, {1, 0, 0}, {-1, 0, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        IconContact contact;
        // The contact is filled in by the call and is looked at only after a true result.
        const bool touches = CollideShape(c.shape, c.s1, c.s2, c.s3, c.p, c.v, contact);
        EXPECT_EQ(touches, c.touches) << c.what;
        // Without a contact there is nothing to compare, and when the two answers disagree the
        // line above has already reported it; comparing times then would only add noise.
        if (!touches || !c.touches) continue;
        EXPECT_NEAR(contact.t, c.t, 1e-4f) << c.what;
        // The point inherits the rounding of t multiplied by the velocity, so it gets the same
        // wider tolerance as t.
        ExpectShapePoint(contact.point, c.point, c.what, 1e-4f);
    }
}

// Continuity at zero sizes: without height, Cone and Cylinder collide like the Circle; without
// diameter, like a piece of the z axis; the Open Cone without height like the Plane. The expected
// side is computed by the simpler routine, so new paths need no worked numbers.
TEST(IconShapesCollision, DegenerateSizesAnswerLikeTheirLowerShapes) {
    struct Path {
        Point3 p, v;
    };
    // The mix covers falling down the axis, a slanted fall, a rise past the rim, two paths within
    // the plane, a particle at rest, and two that cross the axis at heights 5 and 25.
    const Path paths[] = {{{0, 0, 5}, {0, 0, -1}},  {{3, 0, 5}, {0.2f, 0, -1}}, {{6, 0, -5}, {0, 0, 1}},
                          {{1, 0, 0}, {1, 0, 0}},   {{0, -9, 0}, {0, 1, 0}},    {{2, 2, 2}, {0, 0, 0}},
                          {{-1, 0, 5}, {1, 0, 0}}, {{-1, 0, 25}, {1, 0, 0}}};
    for (const Path& path : paths) {
        IconContact circle, other;
        // The reference answer for this path; both flat shapes below are held against it.
        const bool touchesCircle = CollideCircle(10, path.p, path.v, circle);
        for (int shape : {kIconCone, kIconCylinder}) {
            // Diameter 10 and height 0, through the same dispatch by shape code that the contacts
            // table uses.
            const bool touches = CollideShape(shape, 10, 0, 0, path.p, path.v, other);
            // Fatal, because the comparison of times and points below makes sense only if both
            // routines agree that there is a contact.
            ASSERT_EQ(touches, touchesCircle) << shape;
            if (touches) {
                // Exact again: time and point must be the Circle's own floats, not merely close to
                // them.
                EXPECT_EQ(other.t, circle.t);
                EXPECT_EQ(other.point, circle.point);
            }
        }
        // No diameter: the shape's part of the z axis.
        IconContact axis, cone, cylinder;
        // The Cone stands on its base, so its axis runs from 0 to 20. Just the yes or no is
        // compared here; the time is checked once below.
        EXPECT_EQ(CollideCone(0, 20, path.p, path.v, cone), CollideAxis({true, 0, true, 20}, path.p, path.v, axis));
        // The same height, but centred: -10 to 10. The path at height 5 meets both axes, the one
        // at 25 neither.
        EXPECT_EQ(CollideCylinder(0, 20, path.p, path.v, cylinder),
                  CollideAxis({true, -10, true, 10}, path.p, path.v, axis));
    }
    // A path through the axis within the height touches the thin cone; above it, not.
    IconContact contact;
    // Starting at x = -1 with speed 1 along x, the path reaches the axis at t = 1 and height 5,
    // inside 0 to 20. Fatal, since the next line reads the contact.
    ASSERT_TRUE(CollideCone(0, 20, Point3(-1, 0, 5), Point3(1, 0, 0), contact));
    EXPECT_EQ(contact.t, 1.0f);
    EXPECT_FALSE(CollideCone(0, 20, Point3(-1, 0, 25), Point3(1, 0, 0), contact));
    // An Open Cone of no height is the Plane.
    for (const Path& path : paths) {
        IconContact a, b;
        // The diameter of 10 must not matter once the height is 0.
        EXPECT_EQ(CollideOpenCone(10, 0, path.p, path.v, a), CollidePlane(path.p, path.v, b));
    }
}

// Negative and zero sizes may give odd shapes but must not give NaN or infinity. The test asks for
// finite results, not for particular ones, and runs nearest points, contacts and random points
// over all size triples.
TEST(IconShapesNegativeSizes, EveryRoutineStaysFinite) {
    // Each triple is s1, s2, s3. They flip all signs, the height alone, or the diameter alone, and
    // add all zeros and a zero second size, to reach square roots and divisions with unusual
    // operands.
    const float sizes[][3] = {{-10, -20, -30}, {10, 20, -30}, {-10, 20, 30}, {0, 0, 0}, {-10, 0, 30}};
    const Point3 points[] = {{0, 0, 0}, {0, 0, 5}, {0, 0, -5}, {3, -4, 2}, {20, 0, -40}};
    // No zero speed here: a particle at rest gives no contact, so it would test nothing.
    const Point3 speeds[] = {{0, 0, -1}, {1, 0, 0}, {0.3f, -0.2f, 0.5f}};
    // z is one triple of sizes, not a height.
    for (const auto& z : sizes)
        for (const Point3& p : points) {
            EXPECT_TRUE(Finite(ClosestPointOnBox(z[0], z[1], z[2], p)));
            EXPECT_TRUE(Finite(ClosestPointOnCircle(z[0], p)));
            EXPECT_TRUE(Finite(ClosestPointOnCone(z[0], z[2], p)));
            EXPECT_TRUE(Finite(ClosestPointOnCylinder(z[0], z[2], p)));
            EXPECT_TRUE(Finite(ClosestPointOnHalfCylinder(z[0], p)));
            EXPECT_TRUE(Finite(ClosestPointOnOpenCone(z[0], z[2], p)));
            EXPECT_TRUE(Finite(ClosestPointOnOpenCylinder(z[0], p)));
            EXPECT_TRUE(Finite(ClosestPointOnRectangle(z[0], z[1], p)));
            EXPECT_TRUE(Finite(ClosestPointOnSphere(z[0], p)));
            for (const Point3& v : speeds)
                for (int shape = 0; shape < kIconShapeCount; ++shape) {
                    IconContact contact;
                    // No contact is a valid answer for any size; the checks below apply to
                    // reported contacts.
                    if (!CollideShape(shape, z[0], z[1], z[2], p, v, contact)) continue;
                    // A contact lies now or ahead on the path, so a negative time is as wrong as
                    // an infinite one.
                    EXPECT_TRUE(std::isfinite(contact.t) && contact.t >= 0.0f) << shape;
                    EXPECT_TRUE(Finite(contact.point)) << shape;
                }
        }
    // A fixed seed makes a failure repeatable. The one generator runs on through all shapes and
    // sizes, so each call sees different draws.
    RandGenerator random(7);
    for (const auto& z : sizes)
        for (int shape = 0; shape < kIconShapeCount; ++shape)
            for (int k = 0; k < 20; ++k) {
                EXPECT_TRUE(Finite(RandomSurfacePoint(shape, z[0], z[1], z[2], random))) << shape;
                EXPECT_TRUE(Finite(RandomVolumePoint(shape, z[0], z[1], z[2], random))) << shape;
            }
}

namespace {

// Turns wanted Rand01 results into the raw integers a scripted generator hands out, so the table
// below can be written in fractions while the code under test still does its own conversion.
std::vector<int> Draws(std::initializer_list<double> values) {
    std::vector<int> raw;
    for (double v : values) raw.push_back(RandGenerator::RawForRand01(v));
    return raw;
}

}  // namespace

// Sizes 10, 20, 30 (r = 5) unless a case says otherwise. A draw d of Rand01
// is d, of Rand55 d - 0.5, of Rand11 2d - 1, of RandSign +1 from 0.5 up.
TEST(IconShapesRandom, DrawOrderPerShape) {
    struct Case {
        const char* what;
        int shape;
        bool volume;
        float s3;
        std::initializer_list<double> draws;
        Point3 expected;
    };
    // A disc takes the square root of its draw: 5 * sqrt(0.25) = 2.5. The Sphere turns 0.75 into 2
    // * 0.75 - 1 = 0.5, so z = 2.5 and x = 5 * sqrt(0.75) = 4.33; its volume then scales by the
    // cube root of 0.125, a half. For the Box surface the first draw picks the pair of faces and
    // the last one the side. Cone volume: the cube root of 0.125 puts the point at z = 15, where
    // the radius is 2.5, and sqrt(0.25) halves that to 1.25.
    const Case cases[] = {
        {"arrow", kIconArrow, false, 30, {0.5}, {0, 0, 15}},
        {"box x face", kIconBox, false, 30, {0.125, 0.75, 0.25, 0.75}, {5, 5, 7.5f}},
        {"box y face", kIconBox, false, 30, {0.625, 0.75, 0.25, 0.25}, {2.5f, -10, 7.5f}},
        {"box top face", kIconBox, false, 30, {0.875, 0.75, 0.75, 0.75}, {2.5f, 5, 30}},
        {"box bottom face", kIconBox, false, 30, {0.875, 0.75, 0.75, 0.25}, {2.5f, 5, 0}},
        {"circle", kIconCircle, false, 30, {0.25, 0}, {2.5f, 0, 0}},
        {"cone base", kIconCone, false, 30, {0.125, 0.25, 0}, {2.5f, 0, 0}},
        {"cone side", kIconCone, false, 30, {0.5, 0.25, 0}, {2.5f, 0, 15}},
        {"cylinder cap", kIconCylinder, false, 30, {0.125, 0.25, 0, 0.75}, {2.5f, 0, 15}},
        {"cylinder side", kIconCylinder, false, 30, {0.5, 0, 0.75}, {5, 0, 7.5f}},
        {"half cylinder cap", kIconHalfCylinder, false, 30, {0.5, 0.0625, 0.25, 0}, {2.5f, 0, 0}},
        {"half cylinder side", kIconHalfCylinder, false, 30, {0, 0.5, 0.25}, {5, 0, -7.5f}},
        {"open cone", kIconOpenCone, false, 30, {0.25, 0}, {2.5f, 0, -15}},
        {"open cylinder", kIconOpenCylinder, false, 30, {0, 0.75}, {5, 0, 7.5f}},
        {"plane", kIconPlane, false, 30, {0.75, 0.25}, {2.5f, -5, 0}},
        {"rectangle", kIconRectangle, false, 30, {0.75, 0.25}, {2.5f, -5, 0}},
        {"point", kIconPoint, false, 30, {}, {0, 0, 0}},
        {"sphere", kIconSphere, false, 30, {0, 0.75}, {4.3301272f, 0, 2.5f}},
        {"box volume", kIconBox, true, 30, {0.5, 0.75, 0.25}, {-2.5f, 5, 15}},
        {"cone volume", kIconCone, true, 30, {0.125, 0.25, 0}, {1.25f, 0, 15}},
        {"flat cone volume", kIconCone, true, 0, {0.25, 0}, {2.5f, 0, 0}},
        {"open cone volume", kIconOpenCone, true, 30, {0.125, 0.25, 0}, {1.25f, 0, -15}},
        {"cylinder volume", kIconCylinder, true, 30, {0.25, 0, 0.75}, {2.5f, 0, 7.5f}},
        {"open cylinder volume", kIconOpenCylinder, true, 30, {0.25, 0, 0.75}, {2.5f, 0, 7.5f}},
        {"half cylinder volume", kIconHalfCylinder, true, 30, {0.25, 0, 0.5}, {2.5f, 0, -15}},
        {"circle volume", kIconCircle, true, 30, {0.25, 0}, {2.5f, 0, 0}},
        {"plane volume", kIconPlane, true, 30, {0.75, 0.25}, {2.5f, -5, 0}},
        {"point volume", kIconPoint, true, 30, {}, {0, 0, 0}},
        {"sphere volume", kIconSphere, true, 30, {0, 0.75, 0.125}, {2.1650636f, 0, 1.25f}},
    };
    for (const Case& c : cases) {
        // A new generator for each row, so the draw count starts from zero and no scripted value
        // is left over.
        RandGenerator random(1);
        random.Script(Draws(c.draws));
        // The first two sizes are fixed; the height varies because the flat Cone skips one draw
        // and takes two instead of three.
        const Point3 p = c.volume ? RandomVolumePoint(c.shape, 10, 20, c.s3, random)
                                  : RandomSurfacePoint(c.shape, 10, 20, c.s3, random);
        ExpectShapePoint(p, c.expected, c.what, 1e-4f);
        // Catches a routine that finds the right point but draws too often, which would shift the
        // points of the particles that follow.
        EXPECT_EQ(random.DrawCount(), c.draws.size()) << c.what;
    }
}

// With height 0 both caps fall together and the wall has no area, so z must be exactly 0 whichever
// part the draws pick. Two hundred points make it very likely that more than one branch is taken.
TEST(IconShapesRandom, FlatCylinderSurfaceLiesInThePivotPlane) {
    RandGenerator random(11);
    for (int k = 0; k < 200; ++k) EXPECT_EQ(RandomSurfacePoint(kIconCylinder, 10, 0, 0, random).z, 0.0f);
}

// The scripted table fixes single points; this one checks the distribution. A cube is used so that
// all six faces have the same area.
TEST(IconShapesRandom, BoxFacesAreEquallyLikelyAndTheBallIsFilledUniformly) {
    // 10^5 draws; each count's standard deviation is about 118 (faces) and
    // 95 (ball shells): 6 of them is the tolerance.
    constexpr int kDraws = 100000;
    // The fixed seed makes the counts the same on each run, so the tolerance cannot fail by chance
    // now and then.
    RandGenerator random(2024);
    int faces[6] = {};
    for (int k = 0; k < kDraws; ++k) {
        // The comparisons below are exact, which relies on the face coordinate being set to the
        // half size and not computed through rounding. A point on no face is counted nowhere and
        // lowers the totals; one on an edge goes to the first face that matches.
        const Point3 p = RandomSurfacePoint(kIconBox, 10, 10, 10, random);
        if (p.x == 5.0f)
            ++faces[0];
        else if (p.x == -5.0f)
            ++faces[1];
        else if (p.y == 5.0f)
            ++faces[2];
        else if (p.y == -5.0f)
            ++faces[3];
        else if (p.z == 10.0f)
            ++faces[4];
        else if (p.z == 0.0f)
            ++faces[5];
    }
    // The deviation is sqrt(100000 * 1/6 * 5/6), about 118, and six times that is about 708.
    for (int f = 0; f < 6; ++f) EXPECT_NEAR(faces[f], kDraws / 6.0, 710.0) << "face " << f;

    // (d / r)^3 of a uniform point of the ball is uniform in [0, 1).
    int shells[10] = {};
    for (int k = 0; k < kDraws; ++k) {
        const Point3 p = RandomVolumePoint(kIconSphere, 10, 0, 0, random);
        // Volume grows with the cube of the radius, so ten equal steps of u are ten shells of
        // equal volume. Without the cube root in the routine the inner shells would be overfull.
        const double u = std::pow(double(Length(p)) / 5.0, 3.0);
        // The margin allows for float rounding at the surface. Fatal, so a wild value does not go
        // on to become an index.
        ASSERT_LE(u, 1.0 + 1e-5);
        // u = 1 would give index 10, one past the end, so it is counted in the outermost shell.
        ++shells[std::min(9, int(u * 10.0))];
    }
    // Here the deviation is sqrt(100000 * 0.1 * 0.9), about 95, and six times that is about 570.
    for (int b = 0; b < 10; ++b) EXPECT_NEAR(shells[b], kDraws / 10.0, 570.0) << "shell " << b;
}
