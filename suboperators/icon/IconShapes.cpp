// The icon shapes' measures (see the header for the shapes and the rules
// every routine keeps).
#include "suboperators/icon/IconShapes.h"

#include <algorithm>
#include <cmath>

#include "host/base/RandGenerator.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

// Measures the icon shapes in icon space: the nearest surface point, whether a point is inside,
// where a moving point meets the surface, and random points on or in a shape. Round shapes work
// with the distance from the z axis and turn the answer back to the point's azimuth. The collision
// routines solve for the time t along p + v * t, limit it to the shape's extent, and write the
// contact only when they return true. The random routines advance the caller's generator, so the
// order of their draws shapes the result. Square roots of values not above 0 come out as 0.
float IconRoot(float a) { return a > 0.0f ? float(std::sqrt(double(a))) : 0.0f; }

namespace {

// The wall point of radius R at the height z in the point's azimuth; on the
// axis the point in the +X direction.
Point3 WallPoint(float radius, const Point3& p, float r) {
    // The caller passes r, the distance of p from the axis, which it often has already. The height
    // is kept as it is, so limiting it is up to the caller.
    if (r > 0.0f) return Point3(radius * p.x / r, radius * p.y / r, p.z);
    return Point3(radius, 0.0f, p.z);
}

}  // namespace

// ---- nearest surface point ----

Point3 ClosestPointOnBox(float s1, float s2, float s3, const Point3& p) {
    // A negative s3 puts the box below the pivot. Shifting by k lets the rest work on heights 0 to
    // h: s3 = -4 gives k = -4 and h = 4, so p.z = -1 becomes 3, and k is added back at the end.
    const float a = s1 / 2.0f, b = s2 / 2.0f, k = std::min(s3, 0.0f), h = std::fabs(s3);
    const float z = p.z - k;
    Point3 q(p.x, p.y, z);
    bool outside = false;
    // A point on or beyond a side is clamped to it on both axes, which also yields edges and
    // corners. The flag stops the search for the nearest face below, as the clamped point is
    // already on the surface.
    if (p.x >= a)
        q.x = a, outside = true;
    else if (p.x <= -a)
        q.x = -a, outside = true;
    if (p.y >= b)
        q.y = b, outside = true;
    else if (p.y <= -b)
        q.y = -b, outside = true;
    if (z >= h) {
        q.z = h;
    } else if (z <= 0.0f) {
        q.z = 0.0f;
    } else if (!outside) {
        // Inside the box the nearest face is found from the distances to the nearer X, Y and Z
        // faces. With a = b = 5, h = 4 and the point (4, 0, 3), mx = 1, my = 5 and mz = 1, so the
        // X face wins and q.x becomes 5.
        const float mx = p.x > 0.0f ? a - p.x : p.x + a;
        const float my = p.y > 0.0f ? b - p.y : p.y + b;
        const bool upper = z > h / 2.0f;
        const float mz = upper ? h - z : z;
        // Equal side distances choose the Y face; sides win ties with top and bottom.
        const bool xFace = my > mx;
        const float side = xFace ? mx : my;
        if (side > mz)
            q.z = upper ? h : 0.0f;
        else if (xFace)
            q.x = p.x > 0.0f ? a : -a;
        else
            q.y = p.y > 0.0f ? b : -b;
    }
    q.z = q.z + k;
    return q;
}

Point3 ClosestPointOnCircle(float s1, const Point3& p) {
    // A negative size counts as radius 0, so the circle shrinks to the pivot.
    const float radius = std::max(s1 / 2.0f, 0.0f);
    const float r2 = p.x * p.x + p.y * p.y;
    // The whole disc is the surface, so a point over it drops straight down. Beyond this test r2
    // is above 0 and the division by r holds.
    if (r2 <= radius * radius) return Point3(p.x, p.y, 0.0f);
    const float r = IconRoot(r2);
    return Point3(radius * p.x / r, radius * p.y / r, 0.0f);
}

Point3 ClosestPointOnCone(float s1, float s3, const Point3& p) {
    const float h = s3;
    if (h <= 0.0f) return ClosestPointOnCircle(s1, p);
    const float radius = s1 / 2.0f;
    const float l2 = h * h + radius * radius;  // > 0: h > 0
    const float x = p.x, y = p.y, z = p.z;
    const float r2 = x * x + y * y;
    if (r2 == 0.0f) {
        if (z >= h) return Point3(0.0f, 0.0f, h);
        if (z <= 0.0f) return Point3(0.0f, 0.0f, 0.0f);
        if (radius <= 0.0f) return p;
        // On the axis, t * (h - z) * radius is the squared distance to the side. With radius 3, h
        // = 4 and z = 2, t = 0.24 gives 1.44 against z * z = 4, so the answer is the side point
        // (0.96, 0, 2.72). A tie goes to the base.
        const float t = (h - z) * radius / l2;
        if (z * z > t * (h - z) * radius) return Point3(t * h, 0.0f, z + t * radius);
        return Point3(0.0f, 0.0f, 0.0f);
    }
    const float r = IconRoot(r2);
    if (z <= 0.0f) {
        if (r2 <= radius * radius) return Point3(x, y, 0.0f);
        return Point3(radius * x / r, radius * y / r, 0.0f);
    }
    if ((radius - r) * h > z * radius) {
        // Strictly under the slanted side: the base or the side, whichever is nearer.
        const float d = ((radius - r) * h - z * radius) / l2;
        if (d * d * l2 > z * z) return Point3(x, y, 0.0f);
        const float rho = r + d * h;
        return Point3(rho * x / r, rho * y / r, z + d * radius);
    }
    // u is the position along the side line, 0 at the rim and 1 at the apex, and values past
    // either end take that end. With radius 3, h = 4 and a point at r = 5, z = 4, u = 0.4, which
    // gives radius 1.8 at height 1.6.
    const float u = ((radius - r) * radius + z * h) / l2;
    if (u >= 1.0f) return Point3(0.0f, 0.0f, h);
    if (u <= 0.0f) return Point3(radius * x / r, radius * y / r, 0.0f);
    const float w = (1.0f - u) * radius;
    return Point3(w * x / r, w * y / r, u * h);
}

Point3 ClosestPointOnCylinder(float s1, float s3, const Point3& p) {
    if (s3 <= 0.0f) return ClosestPointOnCircle(s1, p);
    const float hh = s3 / 2.0f;
    // Without a positive diameter the cylinder is a segment of the axis, and clamping the height
    // is enough.
    if (s1 <= 0.0f) {
        if (p.z >= hh) return Point3(0.0f, 0.0f, hh);
        return Point3(0.0f, 0.0f, std::max(p.z, -hh));
    }
    const float radius = s1 / 2.0f;
    const float r2 = p.x * p.x + p.y * p.y;
    const float r = IconRoot(r2);
    const float z = p.z;
    if (z >= hh) {
        if (r2 < radius * radius) return Point3(p.x, p.y, hh);
        return Point3(radius * p.x / r, radius * p.y / r, hh);  // r > 0: r2 >= R2 > 0
    }
    if (z > 0.0f) {
        // Equal distances choose the cap.
        if (r > radius || hh - z > radius - r) return WallPoint(radius, p, r);
        return Point3(p.x, p.y, hh);
    }
    if (z > -hh) {
        // The mirror case for the lower cap; z = 0 falls here, but both caps are then equally far.
        if (r > radius || hh + z > radius - r) return WallPoint(radius, p, r);
        return Point3(p.x, p.y, -hh);
    }
    if (r2 < radius * radius) return Point3(p.x, p.y, -hh);
    return Point3(radius * p.x / r, radius * p.y / r, -hh);
}

Point3 ClosestPointOnHalfCylinder(float s1, const Point3& p) {
    const float radius = s1 / 2.0f;
    const float r2 = p.x * p.x + p.y * p.y;
    const float r = IconRoot(r2);
    if (p.z >= 0.0f) {
        if (r2 < radius * radius) return Point3(p.x, p.y, 0.0f);
        // WallPoint also covers a zero radius with the point on the axis, where dividing by r
        // would fail; its height is then replaced by the cap's.
        const Point3 rim = WallPoint(radius, p, r);
        return Point3(rim.x, rim.y, 0.0f);
    }
    // Equal distances choose the wall.
    if (r >= radius) return WallPoint(radius, p, r);
    // Inside, below the cap: -p.z is the depth under the cap and radius - r the distance to the
    // wall. There is no lower end to compare with.
    if (radius - r > -p.z) return Point3(p.x, p.y, 0.0f);
    return WallPoint(radius, p, r);
}

Point3 ClosestPointOnOpenCone(float s1, float s3, const Point3& p) {
    const float radius = s1 / 2.0f, h = s3;
    // Without a positive radius the cone shrinks to the axis from the pivot downwards.
    if (radius <= 0.0f) return p.z >= 0.0f ? Point3(0.0f, 0.0f, 0.0f) : Point3(0.0f, 0.0f, p.z);
    const float l2 = radius * radius + h * h;  // > 0: R > 0
    const float r2 = p.x * p.x + p.y * p.y;
    if (r2 == 0.0f) {
        if (p.z >= 0.0f) return Point3(0.0f, 0.0f, 0.0f);
        // Projects the axis point onto the side line in the +X direction. With radius 3, h = 4 and
        // z = -5, e = -0.8 and the answer is (2.4, 0, -3.2).
        const float e = p.z * h / l2;
        return Point3(-e * radius, 0.0f, e * h);
    }
    // A cone without height opens into the plane z = 0.
    if (h <= 0.0f) return Point3(p.x, p.y, 0.0f);
    // Above the pivot, the apex is nearest when the point projects behind the start of the side
    // line, that is when z * h >= r * radius. Both sides are at least 0 here, so comparing squares
    // gives the same answer without a root.
    if (p.z >= 0.0f && p.z * p.z * h * h >= r2 * radius * radius) return Point3(0.0f, 0.0f, 0.0f);
    const float r = IconRoot(r2);
    // g runs from the apex down the side in the point's azimuth, and its squared length is l2. The
    // projection below is not cut at the far end, because this cone has no base.
    const Point3 g(radius * p.x / r, radius * p.y / r, -h);
    const float along = g.x * p.x + g.y * p.y + g.z * p.z;
    return Point3(g.x * along / l2, g.y * along / l2, g.z * along / l2);
}

Point3 ClosestPointOnOpenCylinder(float s1, const Point3& p) {
    return WallPoint(s1 / 2.0f, p, IconRoot(p.x * p.x + p.y * p.y));
}

Point3 ClosestPointOnRectangle(float s1, float s2, const Point3& p) {
    const float a = s1 / 2.0f, b = s2 / 2.0f;
    const float x = std::fabs(p.x) < a ? p.x : (p.x > 0.0f ? a : -a);
    const float y = std::fabs(p.y) < b ? p.y : (p.y > 0.0f ? b : -b);
    return Point3(x, y, 0.0f);
}

Point3 ClosestPointOnSphere(float s1, const Point3& p) {
    const float radius = s1 / 2.0f;
    const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
    if (d2 == 0.0f) return Point3(0.0f, 0.0f, radius);
    const float d = IconRoot(d2);
    // IconRoot answers 0 for a value that is not above 0, including one that is not a number, so
    // this second test still guards the division.
    if (d == 0.0f) return Point3(0.0f, 0.0f, radius);
    return Point3(radius * p.x / d, radius * p.y / d, radius * p.z / d);
}

// ---- inside ----

bool IsInsideBox(float s1, float s2, float s3, const Point3& p) {
    // The comparisons are strict, so a point on a face is not inside, and a zero or negative s3
    // holds no point.
    return s1 * 0.5f > std::fabs(p.x) && s2 * 0.5f > std::fabs(p.y) && p.z > 0.0f && s3 > p.z;
}

bool IsInsideCone(float s1, float s3, const Point3& p) {
    // Leaving here also keeps both divisions below sound: s3 is above 0 and the depth under the
    // apex is above 0.
    if (p.z <= 0.0f || p.z >= s3 || s3 <= 0.0f) return false;
    const float slope = s1 * 0.5f / s3;
    const float depth = s3 - p.z;
    // Compares squared slopes, so no root is needed. With s1 = 6 and s3 = 4 the slope is 0.75, and
    // at z = 2 the point must be less than 1.5 from the axis.
    return slope * slope > (p.x * p.x + p.y * p.y) / (depth * depth);
}

bool IsInsideOpenCone(float s1, float s3, const Point3& p) {
    if (p.z >= 0.0f) return false;
    // Without height the cone is the plane z = 0, and the whole space below it counts as inside.
    if (s3 <= 0.0f) return true;
    const float slope = s1 * 0.5f / s3;
    return slope * slope > (p.x * p.x + p.y * p.y) / (p.z * p.z);
}

bool IsInsideCylinder(float s1, float s3, const Point3& p) {
    // The cylinder is centred on the pivot. A zero or negative s3 fails for every height, so a
    // flat cylinder has no inside.
    if (std::fabs(p.z) >= s3 * 0.5f) return false;
    return (s1 * 0.5f) * (s1 * 0.5f) > p.x * p.x + p.y * p.y;
}

bool IsInsideHalfCylinder(float s1, const Point3& p) {
    // Inside means below the cap at z = 0 and within the radius, with no lower limit.
    if (p.z >= 0.0f) return false;
    return (s1 * 0.5f) * (s1 * 0.5f) > p.x * p.x + p.y * p.y;
}

bool IsInsideSphere(float s1, const Point3& p) {
    return (s1 * 0.5f) * (s1 * 0.5f) > p.x * p.x + p.y * p.y + p.z * p.z;
}

// ---- collisions ----

namespace {

bool Touch(float t, const Point3& p, const Point3& v, IconContact& contact) {
    contact.t = t;
    // At t = 0 the start point itself is answered, free of rounding. The constant true lets
    // callers record a hit and return in one statement.
    contact.point = t == 0.0f ? p : Point3(p.x + v.x * t, p.y + v.y * t, p.z + v.z * t);
    return true;
}

// The entering crossing, or for a path that starts inside the leaving one.
bool EnterOrLeave(float tIn, float tOut, const Point3& p, const Point3& v, IconContact& contact) {
    if (tIn > tOut || tOut < 0.0f) return false;
    // The interval 2 to 5 gives 2, while -1 to 3 means the path starts inside and gives 3. An
    // interval that ends before 0 was rejected above.
    return Touch(tIn >= 0.0f ? tIn : tOut, p, v, contact);
}

struct Roots {
    float r1, r2;
};
// The two roots of A t^2 + B t + C with D = B^2 - 4AC >= 0 and A != 0, earlier first.
Roots QuadraticRoots(float a, float b, float d) {
    const float s = IconRoot(d);
    const float q1 = (-b - s) * 0.5f / a;
    const float q2 = (s - b) * 0.5f / a;
    // A negative a swaps the two formulas' order: a = -1, b = 0, d = 4 gives q1 = 1 and q2 = -1,
    // so the pair must be sorted.
    return q1 <= q2 ? Roots{q1, q2} : Roots{q2, q1};
}

// The slab interval of one axis, joined into [tIn, tOut]. False when the
// path misses the slab or the joined interval is empty or behind.
struct SlabJoin {
    // Stays false until an axis with movement has been added; before that tIn and tOut hold no
    // interval. After the last Add, false means the point is at rest.
    bool have = false;
    float tIn = 0.0f, tOut = 0.0f;
    bool Add(float position, float speed, float low, float high) {
        // Without speed on this axis there are no crossing times: the position is within the slab,
        // limits included, for the whole path or for none of it.
        if (speed == 0.0f) return !(position > high || position < low);
        // With position -3, speed 1 and the slab -1 to 1 the times are 4 and 2, and the swap puts
        // the entry first.
        float a = (high - position) / speed, b = (low - position) / speed;
        if (a > b) std::swap(a, b);
        if (!have) {
            tIn = a, tOut = b, have = true;
        } else {
            tIn = std::max(tIn, a);
            tOut = std::min(tOut, b);
        }
        return !(tIn > tOut || tOut < 0.0f);
    }
};

// The ordered times at which the path crosses the planes z = low and z = high (vz != 0).
void SlabTimes(float pz, float vz, float low, float high, float& first, float& second) {
    first = (low - pz) / vz;
    second = (high - pz) / vz;
    if (first > second) std::swap(first, second);
}

float Length2(const Point3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace

bool CollideAxis(const AxisBounds& bounds, const Point3& p, const Point3& v, IconContact& contact) {
    // The path seen from above passes through the axis only if this cross product is 0. The test
    // is exact, so a near miss is a miss.
    if (p.x * v.y != v.x * p.y) return false;
    float t = 0.0f;
    bool along = false;
    if (v.x != 0.0f) {
        // The cross product was 0, so y is 0 at this time too and need not be tested.
        t = -p.x / v.x;
    } else if (p.x != 0.0f) {
        return false;
    } else if (v.y != 0.0f) {
        t = -p.y / v.y;
    } else if (p.y != 0.0f) {
        return false;
    } else {
        // Neither x nor y differs from 0 or changes: the point moves along the axis or rests on
        // it.
        along = true;
    }
    if (!along) {
        const float z = p.z + v.z * t;
        if (t < 0.0f || (bounds.hasHigh && z > bounds.high) || (bounds.hasLow && z < bounds.low)) return false;
        return Touch(t, p, v, contact);
    }
    if (v.z == 0.0f) return false;
    // Starting above the bounded part, the path must come down to its upper end; the case below
    // mirrors this for the lower end.
    if (bounds.hasHigh && p.z > bounds.high) {
        if (v.z > 0.0f) return false;
        return Touch((bounds.high - p.z) / v.z, p, v, contact);
    }
    if (bounds.hasLow && p.z < bounds.low) {
        if (v.z < 0.0f) return false;
        return Touch((bounds.low - p.z) / v.z, p, v, contact);
    }
    // A moving point that already lies on the bounded part touches at once.
    return Touch(0.0f, p, v, contact);
}

bool CollideBox(float s1, float s2, float s3, const Point3& p, const Point3& v, IconContact& contact) {
    const float hx = s1 / 2.0f, hy = s2 / 2.0f;
    SlabJoin join;
    // The path is inside the box while it is inside all three slabs. For a 2 x 2 x 2 box, p = (-3,
    // 0, 1) and v = (1, 0, 0), x gives 2 to 4 and the other axes add no limit, so the hit is at t
    // = 2.
    if (!join.Add(p.x, v.x, -hx, hx)) return false;
    if (!join.Add(p.y, v.y, -hy, hy)) return false;
    if (!join.Add(p.z, v.z, 0.0f, s3)) return false;
    if (!join.have) return false;  // at rest, also inside
    return EnterOrLeave(join.tIn, join.tOut, p, v, contact);
}

bool CollideCircle(float s1, const Point3& p, const Point3& v, IconContact& contact) {
    const float r = s1 / 2.0f;
    const float speed2 = Length2(v);
    if (speed2 <= 0.0f) return false;
    if (v.z != 0.0f) {
        const float t = -p.z / v.z;
        if (t < 0.0f) return false;
        const float x = p.x + v.x * t, y = p.y + v.y * t;
        if (x * x + y * y > r * r) return false;
        contact.t = t;
        // The height is set to 0 rather than computed, so rounding cannot lift the contact off the
        // disc.
        contact.point = Point3(x, y, 0.0f);
        return true;
    }
    if (p.z != 0.0f) return false;
    const float a = speed2, b = 2.0f * (p.x * v.x + p.y * v.y + p.z * v.z), c = Length2(p) - r * r;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) return false;
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    // Moving within the plane, the disc counts as solid: from outside the hit is the near rim, and
    // a start inside touches at t = 0.
    return Touch(roots.r1 > 0.0f ? roots.r1 : 0.0f, p, v, contact);
}

bool CollideCone(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact) {
    const float h = s3;
    if (h <= 0.0f) return CollideCircle(s1, p, v, contact);
    if (s1 <= 0.0f) return CollideAxis({true, 0.0f, true, h}, p, v, contact);
    // w is the height measured from the apex. The quadratic describes h2 * (x * x + y * y) = rr *
    // w * w, a double cone that also continues above the apex, so crossings with z > h must be
    // sorted out.
    const float r = s1 / 2.0f, w = p.z - h;
    const float h2 = h * h, rr = r * r;
    const float a = h2 * (v.x * v.x + v.y * v.y) - rr * v.z * v.z;
    const float b = 2.0f * (h2 * (p.x * v.x + p.y * v.y) - rr * w * v.z);
    const float c = h2 * (p.x * p.x + p.y * p.y) - rr * w * w;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f || Length2(v) <= 0.0f) return false;
    if (a != 0.0f) {
        const Roots roots = QuadraticRoots(a, b, d);
        const float z1 = p.z + v.z * roots.r1, z2 = p.z + v.z * roots.r2;
        if (z1 > h && z2 > h) return false;  // both on the upper sheet
        if (v.z == 0.0f) {
            // At a constant height the base plane is not crossed, so the start height alone
            // decides whether the roots count.
            if (p.z > h || p.z < 0.0f || roots.r2 < 0.0f) return false;
            return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
        }
        if (z1 > h || z2 > h) {
            // One crossing lies above the apex, so the path passes the real side once and the base
            // once. With r = 3, h = 4, p = (1, 0, -1) and v = (0, 0, 1) the side is at t = 3.67
            // and the base at t0 = 1, so the base is hit.
            const float t0 = -p.z / v.z;  // the base plane
            if (v.z > 0.0f) {
                // The path meets the side line before reaching the base plane, so that crossing
                // lies below the base.
                if (t0 > roots.r1) return false;
                return EnterOrLeave(t0, roots.r1, p, v, contact);
            }
            if (roots.r2 > t0) return false;
            return EnterOrLeave(roots.r2, t0, p, v, contact);
        }
        float low = 0.0f, high = 0.0f;
        // Both crossings lie at or below the apex, so the time between them is cut to the time
        // spent between the base and the apex.
        SlabTimes(p.z, v.z, 0.0f, h, low, high);
        return EnterOrLeave(std::max(roots.r1, low), std::min(roots.r2, high), p, v, contact);
    }
    if (b != 0.0f) {
        // Parallel to a side line of the cone (so v.z != 0).
        const float tl = -c / b, t0 = -p.z / v.z;
        const float zl = p.z + v.z * tl;
        if (zl < 0.0f || zl > h) return false;
        // The one side crossing and the base crossing bound the stay in the cone, in either order
        // depending on the direction.
        const float tHigh = std::max(tl, t0), tLow = std::min(tl, t0);
        if (tHigh < 0.0f) return false;
        return Touch(tLow >= 0.0f ? tLow : tHigh, p, v, contact);
    }
    if (v.z != 0.0f) {
        float low = 0.0f, high = 0.0f;
        SlabTimes(p.z, v.z, 0.0f, h, low, high);
        if (high < 0.0f) return false;
        return Touch(low >= 0.0f ? low : 0.0f, p, v, contact);
    }
    if (p.z > h || p.z < 0.0f) return false;
    return Touch(0.0f, p, v, contact);
}

bool CollideCylinder(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact) {
    if (s3 <= 0.0f) return CollideCircle(s1, p, v, contact);
    const float hh = s3 / 2.0f;
    if (s1 <= 0.0f) return CollideAxis({true, -hh, true, hh}, p, v, contact);
    const float r = s1 / 2.0f;
    const float a = v.x * v.x + v.y * v.y, b = 2.0f * (p.x * v.x + p.y * v.y), c = p.x * p.x + p.y * p.y - r * r;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) return false;
    if (a == 0.0f) {
        // The path is vertical or at rest, and c tells where it runs: above 0 outside the wall,
        // below 0 inside it, 0 on it.
        if (v.z == 0.0f || c > 0.0f) return false;
        float low = 0.0f, high = 0.0f;
        SlabTimes(p.z, v.z, -hh, hh, low, high);
        if (high < 0.0f) return false;
        // Inside the radius the caps are what can be met: the first one from outside, the far one
        // from between them.
        if (c < 0.0f) return Touch(low >= 0.0f ? low : high, p, v, contact);
        return Touch(low >= 0.0f ? low : 0.0f, p, v, contact);  // on the wall
    }
    if (d == 0.0f) {
        // The path grazes the wall at a single time, which must not be behind and must lie between
        // the caps.
        const float t = b * -0.5f / a;
        const float z = p.z + v.z * t;
        if (t < 0.0f || z > hh || z < -hh) return false;
        return Touch(t, p, v, contact);
    }
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    if (v.z == 0.0f) {
        if (p.z > hh || p.z < -hh) return false;
        if (p.z < hh && p.z > -hh) return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
        // The start is level with a cap, so the cap counts as solid: a point already within the
        // radius touches at t = 0.
        return Touch(roots.r1 >= 0.0f ? roots.r1 : 0.0f, p, v, contact);  // on a cap plane
    }
    float low = 0.0f, high = 0.0f;
    SlabTimes(p.z, v.z, -hh, hh, low, high);
    // Overlaps the stay within the radius with the stay between the caps. With r = 1, hh = 2, p =
    // (-3, 0, -5) and v = (1, 0, 1) these are 2 to 4 and 3 to 7, so the bottom cap is hit at t =
    // 3.
    return EnterOrLeave(std::max(roots.r1, low), std::min(roots.r2, high), p, v, contact);
}

bool CollideHalfCylinder(float s1, const Point3& p, const Point3& v, IconContact& contact) {
    // Without a positive diameter the shape is the axis up to z = 0, open below.
    if (s1 <= 0.0f) return CollideAxis({false, 0.0f, true, 0.0f}, p, v, contact);
    const float r = s1 / 2.0f;
    const float a = v.x * v.x + v.y * v.y, b = 2.0f * (p.x * v.x + p.y * v.y), c = p.x * p.x + p.y * p.y - r * r;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) return false;
    if (a == 0.0f) {
        if (v.z == 0.0f || c > 0.0f) return false;
        if (c == 0.0f && p.z <= 0.0f) return Touch(0.0f, p, v, contact);
        // Within the radius a vertical path can meet the cap at z = 0. From below it and moving
        // down, t is negative and nothing is hit.
        const float t = -p.z / v.z;
        if (t < 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    if (d == 0.0f) {
        const float t = b * -0.5f / a;
        if (t < 0.0f || p.z + v.z * t > 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    if (v.z == 0.0f) {
        if (p.z > 0.0f) return false;
        if (p.z < 0.0f) return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
        return Touch(roots.r1 >= 0.0f ? roots.r1 : 0.0f, p, v, contact);
    }
    // The cap plane is crossed at t0. A rising path is below it until t0 and a falling one from t0
    // on, so t0 limits the end or the start of the stay within the radius.
    const float t0 = -p.z / v.z;
    if (v.z > 0.0f) return EnterOrLeave(roots.r1, std::min(roots.r2, t0), p, v, contact);
    return EnterOrLeave(std::max(roots.r1, t0), roots.r2, p, v, contact);
}

bool CollideOpenCone(float s1, float s3, const Point3& p, const Point3& v, IconContact& contact) {
    const float h = s3;
    if (h <= 0.0f) return CollidePlane(p, v, contact);
    if (s1 <= 0.0f) return CollideAxis({false, 0.0f, true, 0.0f}, p, v, contact);
    const float r = s1 / 2.0f;
    const float h2 = h * h, rr = r * r;
    // The apex is at the pivot, so p.z itself is the height from the apex. As in CollideCone the
    // equation also has a sheet above the apex, which the height tests below drop.
    const float a = h2 * (v.x * v.x + v.y * v.y) - rr * v.z * v.z;
    const float b = 2.0f * (h2 * (p.x * v.x + p.y * v.y) - rr * p.z * v.z);
    const float c = h2 * (p.x * p.x + p.y * p.y) - rr * p.z * p.z;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f || Length2(v) <= 0.0f) return false;
    if (a == 0.0f && b == 0.0f) {
        if (p.z <= 0.0f) return Touch(0.0f, p, v, contact);
        if (v.z == 0.0f) return false;
        const float t = -p.z / v.z;
        if (t < 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    if (a == 0.0f) {
        // Parallel to a side line the quadratic has one crossing, which counts if it is not behind
        // and not above the pivot.
        const float t = -c / b;
        if (t < 0.0f || p.z + v.z * t > 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    const float z1 = p.z + v.z * roots.r1, z2 = p.z + v.z * roots.r2;
    // The earlier crossing is on the sheet above the pivot, so the later one is the hit; it is
    // known not to be behind.
    if (z1 > 0.0f) {
        if (z2 <= 0.0f) return Touch(roots.r2, p, v, contact);
        return false;
    }
    if (z2 > 0.0f) {
        if (roots.r1 >= 0.0f) return Touch(roots.r1, p, v, contact);
        return false;
    }
    // Both crossings are on the real side. With r = 3, h = 4 and v = (1, 0, 0) at z = -4, a start
    // at x = -6 gives t = 3, and a start at x = 0 has roots -3 and 3 and also gives 3.
    return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
}

bool CollideOpenCylinder(float s1, const Point3& p, const Point3& v, IconContact& contact) {
    if (s1 <= 0.0f) return CollideAxis({}, p, v, contact);
    const float r = s1 / 2.0f;
    const float a = v.x * v.x + v.y * v.y, b = 2.0f * (p.x * v.x + p.y * v.y), c = p.x * p.x + p.y * p.y - r * r;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) return false;
    if (a == 0.0f) {
        if (v.z == 0.0f) return false;
        // A vertical path keeps its distance from the axis, so it meets the wall only if it starts
        // on it.
        if (c == 0.0f) return Touch(0.0f, p, v, contact);
        return false;
    }
    if (d == 0.0f) {
        const float t = b * -0.5f / a;
        if (t < 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    // With no caps and no height limit the roots need no cutting: the near wall from outside, the
    // far wall from inside.
    return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
}

bool CollidePlane(const Point3& p, const Point3& v, IconContact& contact) {
    if (v.z != 0.0f) {
        const float t = -p.z / v.z;
        if (t < 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    // Within the plane a moving point touches at once, while a point at rest does not.
    if (p.z != 0.0f || v.x * v.x + v.y * v.y <= 0.0f) return false;
    return Touch(0.0f, p, v, contact);
}

bool CollideRectangle(float s1, float s2, const Point3& p, const Point3& v, IconContact& contact) {
    const float hx = s1 / 2.0f, hy = s2 / 2.0f;
    if (v.z != 0.0f) {
        const float t = -p.z / v.z;
        if (t < 0.0f) return false;
        const float x = p.x + v.x * t, y = p.y + v.y * t;
        if (x > hx || x < -hx || y > hy || y < -hy) return false;  // the edges count as inside
        contact.t = t;
        contact.point = Point3(x, y, 0.0f);
        return true;
    }
    if (p.z != 0.0f) return false;
    SlabJoin join;
    if (!join.Add(p.x, v.x, -hx, hx)) return false;
    if (!join.Add(p.y, v.y, -hy, hy)) return false;
    if (!join.have) return false;
    // Add has already rejected intervals that end before 0, so a negative tIn means the point
    // starts on the rectangle and touches at t = 0.
    return Touch(join.tIn >= 0.0f ? join.tIn : 0.0f, p, v, contact);
}

bool CollideSphere(float s1, const Point3& p, const Point3& v, IconContact& contact) {
    const float r = s1 / 2.0f;
    const float a = Length2(v), b = 2.0f * (p.x * v.x + p.y * v.y + p.z * v.z), c = Length2(p) - r * r;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f) return false;
    if (d == 0.0f) {
        // A point at rest has a = b = 0 and so d = 0, and is turned away here before the division.
        if (a == 0.0f) return false;
        const float t = b * -0.5f / a;
        if (t < 0.0f) return false;
        return Touch(t, p, v, contact);
    }
    if (a == 0.0f) return false;  // cannot happen for a finite speed; keeps the division guarded
    const Roots roots = QuadraticRoots(a, b, d);
    if (roots.r2 < 0.0f) return false;
    // From inside, r1 is negative and the hit is where the path leaves the sphere.
    return Touch(roots.r1 >= 0.0f ? roots.r1 : roots.r2, p, v, contact);
}

bool CollideShape(int shape, float s1, float s2, float s3, const Point3& p, const Point3& v, IconContact& contact) {
    switch (shape) {
        case kIconBox:
            return CollideBox(s1, s2, s3, p, v, contact);
        case kIconCircle:
            return CollideCircle(s1, p, v, contact);
        case kIconCone:
            return CollideCone(s1, s3, p, v, contact);
        case kIconCylinder:
            return CollideCylinder(s1, s3, p, v, contact);
        case kIconHalfCylinder:
            return CollideHalfCylinder(s1, p, v, contact);
        case kIconOpenCone:
            return CollideOpenCone(s1, s3, p, v, contact);
        case kIconOpenCylinder:
            return CollideOpenCylinder(s1, p, v, contact);
        case kIconPlane:
            return CollidePlane(p, v, contact);
        case kIconRectangle:
            return CollideRectangle(s1, s2, p, v, contact);
        case kIconSphere:
            return CollideSphere(s1, p, v, contact);
        // Arrow, Point and unknown codes have no surface to hit, and the contact stays as it was.
        default:
            return false;
    }
}

// ---- random points ----

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kThird = 0.33333334f;

Point3 Polar(float angleDraw, float rho, float z) {
    // The draw is a share of a full turn, so 0.25 points along +Y.
    const float angle = angleDraw * kTwoPi;
    return Point3(std::cos(angle) * rho, std::sin(angle) * rho, z);
}

// A uniform point of the disc of radius r at z = 0: the radius draw, then the angle.
Point3 DiscPoint(float r, RandGenerator& random) {
    // The area within rho grows with its square, so the root spreads points evenly: a draw of 0.25
    // gives half the radius, which holds a quarter of the area. A separate statement fixes the
    // order of the two draws, which function arguments would not.
    const float rho = IconRoot(random.Rand01()) * r;
    return Polar(random.Rand01(), rho, 0.0f);
}

Point3 FlatRectanglePoint(float s1, float s2, RandGenerator& random) {
    const float u1 = random.Rand55();
    const float u2 = random.Rand55();
    return Point3(u1 * s1, u2 * s2, 0.0f);
}

// A uniform point of the solid cone of radius s1/2 and height s3 whose apex
// lies at the pivot (base at z = -s3) or at (0, 0, s3) (base at z = 0): the
// apex distance d draw, the radius draw, then the angle; the disc for s3 = 0.
Point3 SolidConePoint(float s1, float s3, bool apexAtPivot, RandGenerator& random) {
    const float r = s1 / 2.0f;
    // Without height the formula below would divide by 0.
    if (s3 == 0.0f) return DiscPoint(r, random);
    // The volume within a share d of the height from the apex grows with its cube, hence the cube
    // root: a draw of 0.125 gives d of about 0.5. The cross-section's radius there is d times that
    // of the base.
    const float d = std::pow(random.Rand01(), kThird);
    const float u2 = random.Rand01();
    const float rho = IconRoot(u2) * 0.5f * s1 * (d * s3) / s3;
    const float z = apexAtPivot ? -d * s3 : s3 - d * s3;
    return Polar(random.Rand01(), rho, z);
}

}  // namespace

Point3 RandomSurfacePoint(int shape, float s1, float s2, float s3, RandGenerator& random) {
    const float r = s1 / 2.0f;
    switch (shape) {
        case kIconArrow:
            return Point3(0.0f, 0.0f, random.Rand01() * s3);
        case kIconBox: {
            // The four draws are made before the face is chosen, so the same calls are made for
            // whichever face comes out.
            const float u1 = random.Rand01();
            const float e = random.Rand55();
            const float f = random.Rand55();
            const int s = random.RandSign();
            // Opposite faces are equal, so one of each pair is enough for the shares. With sizes
            // 1, 2, 3 the total is 11: u1 below 6/11 picks an X face, below 9/11 a Y face, and the
            // rest a Z face.
            const float total = s1 * s2 + s1 * s3 + s2 * s3;
            // Face areas summing to 0 leave only the z faces.
            if (total != 0.0f && s2 * s3 / total > u1)
                return Point3(float(s) * 0.5f * s1, e * s2, (f + 0.5f) * s3);
            if (total != 0.0f && s1 * s3 / total + s2 * s3 / total > u1)
                return Point3(e * s1, float(s) * 0.5f * s2, (f + 0.5f) * s3);
            return Point3(e * s1, f * s2, s == 1 ? s3 : 0.0f);
        }
        case kIconCircle:
            return DiscPoint(r, random);
        case kIconCone: {
            const float base = kPi * r * r;
            const float side = kPi * r * IconRoot(s3 * s3 + r * r);
            const float u1 = random.Rand01();
            // Base and side are chosen by area: with r = 3 and s3 = 4 they are as 9 to 15, so
            // draws below 0.375 take the base. Multiplying instead of dividing keeps this defined
            // when both areas are 0.
            if (base > u1 * (side + base)) return DiscPoint(r, random);
            // f is the share of the way from the apex to the rim; as on a disc, the root makes up
            // for the side widening with f.
            const float f = IconRoot(random.Rand01());
            return Polar(random.Rand01(), f * r, s3 - f * s3);
        }
        case kIconCylinder: {
            const float caps = 2.0f * kPi * r * r;
            const float side = kPi * s1 * s3;
            const float u1 = random.Rand01();
            // The caps' area is that of both discs together, and the sign drawn after the disc
            // point picks one of them. With r = 1 and s3 = 3 the caps get a quarter of the draws.
            if (caps > u1 * (side + caps)) {
                const Point3 q = DiscPoint(r, random);
                const int s = random.RandSign();
                return Point3(q.x, q.y, float(s) * s3 / 2.0f);
            }
            const float angle = random.Rand01();
            const float u3 = random.Rand55();
            return Polar(angle, r, u3 * s3);
        }
        case kIconHalfCylinder: {
            const float angle = random.Rand01();  // the side's angle, drawn in every case
            const float cap = kPi * r * r;
            const float side = kPi * s1 * s3;
            const float u2 = random.Rand01();
            if (cap > u2 * (side + cap)) return DiscPoint(r, random);
            const float u3 = random.Rand01();
            // The wall has no lower end in the measures above; here s3 limits how far down points
            // are drawn.
            return Polar(angle, r, -u3 * s3);
        }
        case kIconOpenCone: {
            // The cone's side alone, with its apex at the pivot: the same root as for the closed
            // cone, but the height runs down to -s3.
            const float f = IconRoot(random.Rand01());
            return Polar(random.Rand01(), f * r, -f * s3);
        }
        case kIconOpenCylinder: {
            const float angle = random.Rand01();
            const float u2 = random.Rand55();
            return Polar(angle, r, u2 * s3);
        }
        case kIconPlane:
        case kIconRectangle:
            return FlatRectanglePoint(s1, s2, random);
        case kIconSphere:
            return RandomUnitVector(&random) * r;
        default:  // the Point, and codes outside 0..11
            return Point3(0.0f, 0.0f, 0.0f);
    }
}

Point3 RandomVolumePoint(int shape, float s1, float s2, float s3, RandGenerator& random) {
    const float r = s1 / 2.0f;
    switch (shape) {
        case kIconBox: {
            const float u1 = random.Rand01();
            const float u2 = random.Rand55();
            const float u3 = random.Rand55();
            // The draws are used in the order z, y, x; u1 fills the height from the base, while
            // the other two spread about the axis.
            return Point3(u3 * s1, u2 * s2, u1 * s3);
        }
        case kIconCone:
            return SolidConePoint(s1, s3, false, random);
        case kIconOpenCone:
            return SolidConePoint(s1, s3, true, random);
        case kIconCylinder:
        case kIconOpenCylinder: {
            // The open cylinder is filled like the closed one, over a length s3 centred on the
            // pivot.
            const float rho = IconRoot(random.Rand01()) * r;
            const float angle = random.Rand01();
            const float u3 = random.Rand55();
            return Polar(angle, rho, u3 * s3);
        }
        case kIconHalfCylinder: {
            const float rho = IconRoot(random.Rand01()) * r;
            const float angle = random.Rand01();
            const float u3 = random.Rand01();
            return Polar(angle, rho, -u3 * s3);
        }
        case kIconSphere: {
            const Point3 direction = RandomUnitVector(&random) * r;
            // The volume within a radius grows with its cube, so the cube root of the draw spreads
            // points evenly instead of crowding them at the centre.
            return direction * std::pow(random.Rand01(), kThird);
        }
        default:  // Arrow, Circle, Plane, Rectangle and Point as on the surface
            return RandomSurfacePoint(shape, s1, s2, s3, random);
    }
}

}  // namespace SubOperators
