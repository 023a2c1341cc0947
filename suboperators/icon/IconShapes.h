// The twelve icon shapes measured in the icon's own space: the nearest
// surface point, the inside test, the first contact of a straight path and
// random points on the surface or in the volume.
//
// Every routine is a plain function of single-precision sizes (S1, S2, S3,
// the icon's three parameters) and a local point, with no host object
// involved, so each can be checked on its own. The rules are exact: single
// precision throughout, square roots taken in double of the single-precision
// argument, strict comparisons where a boundary counts as outside, and each
// division behind the test that makes its divisor non-zero. Sizes may be
// negative (a script can set them so) and the routines stay defined for them.
//
// The shapes, pivot at the origin, R = S1/2:
//   Arrow         the z axis (no surface routine: the nearest point is (0, 0, z))
//   Box           -S1/2..S1/2 x -S2/2..S2/2 x 0..S3 (S3 < 0: S3..0)
//   Circle        disc of radius R at z = 0
//   Cone          base disc of radius R at z = 0, apex (0, 0, S3)
//   Cylinder      radius R, z from -S3/2 to S3/2
//   Half Cylinder radius R, cap at z = 0, no end towards -z
//   Open Cone     surface with its apex at the pivot, radius R at z = -S3, no end
//   Open Cylinder wall of radius R, no caps, no end
//   Plane         z = 0
//   Point         the pivot
//   Rectangle     -S1/2..S1/2 x -S2/2..S2/2 at z = 0
//   Sphere        radius R
#pragma once

#include "host/math/Point3.h"

class RandGenerator;

namespace SubOperators {

enum IconShape : int {
    kIconArrow = 0,
    kIconBox = 1,
    kIconCircle = 2,
    kIconCone = 3,
    kIconCylinder = 4,
    kIconHalfCylinder = 5,
    kIconOpenCone = 6,
    kIconOpenCylinder = 7,
    kIconPlane = 8,
    kIconPoint = 9,
    kIconRectangle = 10,
    kIconSphere = 11,
};
constexpr int kIconShapeCount = 12;

// The root of a single-precision value taken in double and brought back;
// 0 for a negative argument (or a NaN), so no routine ever makes a NaN from
// one.
float IconRoot(float a);

// ---- nearest surface point ----
Point3 ClosestPointOnBox(float s1, float s2, float s3, const Point3& p);
Point3 ClosestPointOnCircle(float s1, const Point3& p);
Point3 ClosestPointOnCone(float s1, float s3, const Point3& p);
Point3 ClosestPointOnCylinder(float s1, float s3, const Point3& p);
Point3 ClosestPointOnHalfCylinder(float s1, const Point3& p);
Point3 ClosestPointOnOpenCone(float s1, float s3, const Point3& p);
Point3 ClosestPointOnOpenCylinder(float s1, const Point3& p);
Point3 ClosestPointOnRectangle(float s1, float s2, const Point3& p);
Point3 ClosestPointOnSphere(float s1, const Point3& p);
inline Point3 ClosestPointOnArrow(const Point3& p) { return Point3(0.0f, 0.0f, p.z); }
inline Point3 ClosestPointOnPlane(const Point3& p) { return Point3(p.x, p.y, 0.0f); }

// ---- inside the volume (a boundary point is outside) ----
bool IsInsideBox(float s1, float s2, float s3, const Point3& p);
bool IsInsideCone(float s1, float s3, const Point3& p);
bool IsInsideOpenCone(float s1, float s3, const Point3& p);
bool IsInsideCylinder(float s1, float s3, const Point3& p);
bool IsInsideHalfCylinder(float s1, const Point3& p);
bool IsInsideSphere(float s1, const Point3& p);
inline bool IsInsideOpenCylinder(float s1, const Point3& p) {
    return (s1 * 0.5f) * (s1 * 0.5f) > p.x * p.x + p.y * p.y;
}

// ---- first contact of the path p + v t, t >= 0 (t in ticks when v is per tick) ----
// A solid reports where the path enters it, or, for a path that starts
// inside, where it leaves. A path at rest never touches anything.
struct IconContact {
    float t = 0.0f;  // time offset, never negative
    Point3 point;    // local contact point
};
// The z axis, optionally bounded below and above (the shapes of diameter 0).
struct AxisBounds {
    bool hasLow = false;
    float low = 0.0f;
    bool hasHigh = false;
    float high = 0.0f;
};
bool CollideAxis(const AxisBounds& bounds, const Point3& p, const Point3& v, IconContact& contact);
bool CollideBox(float s1, float s2, float s3, const Point3& p, const Point3& v, IconContact& contact);
bool CollideCircle(float s1, const Point3& p, const Point3& v, IconContact& contact);
bool CollideCone(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact);
bool CollideCylinder(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact);
bool CollideHalfCylinder(float s1, const Point3& p, const Point3& v, IconContact& contact);
bool CollideOpenCone(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact);
bool CollideOpenCylinder(float s1, const Point3& p, const Point3& v, IconContact& contact);
bool CollidePlane(const Point3& p, const Point3& v, IconContact& contact);
bool CollideRectangle(float s1, float s2, const Point3& p, const Point3& v, IconContact& contact);
bool CollideSphere(float s1, const Point3& p, const Point3& v, IconContact& contact);
// The test of a shape code; Arrow, Point and codes outside 0..11 never touch.
bool CollideShape(int shape, float s1, float s2, float s3, const Point3& p, const Point3& v, IconContact& contact);

// ---- random points, drawn from the generator in a fixed order ----
// Surface points of the finite parts: the Arrow's segment 0..S3, the Plane's
// S1 x S2 rectangle, the Half Cylinder down to -S3, the Open Cone down to
// -S3, the Open Cylinder from -S3/2 to S3/2. The Point draws nothing.
Point3 RandomSurfacePoint(int shape, float s1, float s2, float s3, RandGenerator& random);
Point3 RandomVolumePoint(int shape, float s1, float s2, float s3, RandGenerator& random);

}  // namespace SubOperators
