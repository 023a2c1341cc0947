// The placement, motion, size and normal measures of the icon (see the header).
#include "suboperators/icon/IconProperties.h"

#include <climits>
#include <cmath>

#include "host/math/AffineParts.h"
#include "suboperators/icon/IconShapes.h"

namespace SubOperators {

// Keeps tick values in the int range and measures the icon: its bounding size, the surface normal
// near a point, and its motion between two transforms. For a normal, a world point goes to icon
// space through the placement's inverse, a per-shape routine finds which part of the surface it
// belongs to and gives that part's direction, and the transform's vector part carries it back. The
// sphere skips the trip and uses the pivot directly. AffineMemo alone keeps state between calls:
// its last decomposition.
int ClampTick(std::int64_t t) {
    // The limits are compared in 64 bits before the cast, since narrowing first could turn a tick
    // just below INT_MIN into a large positive one.
    if (t < std::int64_t(INT_MIN)) return INT_MIN;
    if (t > std::int64_t(INT_MAX)) return INT_MAX;
    return int(t);
}

Point3 IconExtent(int shape, const IconSizes& z) {
    switch (shape) {
        case kIconPoint:
        case kIconSphere:
            return Point3(z.s1, z.s1, z.s1);
        case kIconCircle:
            return Point3(z.s1, z.s1, 0.0f);
        case kIconPlane:
        case kIconRectangle:
            return Point3(z.s1, z.s2, 0.0f);
        case kIconBox:
            return Point3(z.s1, z.s2, z.s3);
        case kIconArrow:
        case kIconCone:
        case kIconCylinder:
        case kIconHalfCylinder:
        case kIconOpenCone:
        case kIconOpenCylinder:
            return Point3(z.s1, z.s1, z.s3);
        default:
            return Point3(0.0f, 0.0f, 0.0f);
    }
}

namespace {

const Point3 kX(1.0f, 0.0f, 0.0f), kY(0.0f, 1.0f, 0.0f), kZ(0.0f, 0.0f, 1.0f);

Point3 Up(float z) { return z >= 0.0f ? kZ : -kZ; }

// The direction from the nearest rim point of a circle of radius r about the
// z axis, for a point at distance rho > 0 from the axis.
Point3 FromRim(float r, float rho, const Point3& p, float z) {
    // With r = 3 and p = (5, 0, 1) the nearest rim point is (3, 0, 0); f = 0.4 gives the offset
    // (2, 0, 1) from it.
    const float f = 1.0f - r / rho;
    return FNormalize(Point3(f * p.x, f * p.y, z));
}

Point3 CircleNormal(float diameter, const Point3& p) {
    const float r = diameter / 2.0f;
    // Without a positive diameter the circle shrinks to the pivot and the normal points away from
    // it; at the pivot itself +Z stands in, as a zero vector has no direction.
    if (diameter <= 0.0f) return p == Point3(0.0f, 0.0f, 0.0f) ? kZ : FNormalize(p);
    const float r2 = p.x * p.x + p.y * p.y;
    // Past this test r2 is above r * r, so FromRim gets a distance above 0.
    if (r * r >= r2) return Up(p.z);
    return FromRim(r, IconRoot(r2), p, p.z);
}

Point3 BoxNormal(float s1, float s2, float s3, const Point3& p) {
    const float a = s1 / 2.0f, b = s2 / 2.0f, d = std::fabs(s3) / 2.0f;
    // The box runs from z = 0 to s3, which may be negative, so e measures the height from its
    // middle.
    const float x = p.x, y = p.y, e = p.z - s3 / 2.0f;
    const bool inX = -a <= x && x <= a, inY = -b <= y && y <= b, inZ = -d <= e && e <= d;
    if (inX && inY && inZ) {
        // The nearest face; ties keep the earlier axis.
        Point3 n = x >= 0.0f ? kX : -kX;
        float kept = a - std::fabs(x);
        if (b - std::fabs(y) < kept) n = y >= 0.0f ? kY : -kY, kept = b - std::fabs(y);
        if (d - std::fabs(e) < kept) n = e >= 0.0f ? kZ : -kZ;
        return n;
    }
    if (inX && inY) return Up(e);
    if (inX && inZ) return y >= 0.0f ? kY : -kY;
    if (inY && inZ) return x >= 0.0f ? kX : -kX;
    // Beyond an edge or corner the normal is the offset from the nearest edge or corner point:
    // with half = 2, v = 5 gives 3, v = -5 gives -3, and an axis inside its range adds 0.
    auto excess = [](float v, float half, bool inside) { return inside ? 0.0f : (v > half ? v - half : v + half); };
    return FNormalize(Point3(excess(x, a, inX), excess(y, b, inY), excess(e, d, inZ)));
}

Point3 CylinderNormal(float s1, float s3, const Point3& p) {
    if (s3 <= 0.0f) return CircleNormal(s1, p);
    const float r = s1 / 2.0f, h = s3 / 2.0f;
    // The cylinder is symmetric about z = 0, so the work is done on the upper half and the sign of
    // z is put back at the end.
    const float e = std::fabs(p.z);
    const float rho = IconRoot(p.x * p.x + p.y * p.y);
    Point3 n;
    if (rho > 0.0f) {
        // Rearranged, r - rho >= h - e: the cap is at least as near as the wall. It also holds for
        // a point above the cap within the radius.
        if (rho <= r && e + r >= rho + h)
            n = kZ;
        else if (e <= h)
            n = Point3(p.x / rho, p.y / rho, 0.0f);
        else
            n = FromRim(r, rho, p, e - h);
    } else {
        n = e > h - r ? kZ : kX;
    }
    if (p.z < 0.0f) n.z = -n.z;
    return n;
}

Point3 HalfCylinderNormal(float s1, const Point3& p) {
    const float r = s1 / 2.0f;
    const float rho = IconRoot(p.x * p.x + p.y * p.y);
    if (rho > 0.0f) {
        // The one cap lies at z = 0 and the wall runs down from it. With r = 5, rho = 2, z = -1
        // the cap is 1 away and the wall 3, so the cap wins.
        if (rho <= r && r + p.z >= rho) return kZ;
        if (p.z <= 0.0f) return Point3(p.x / rho, p.y / rho, 0.0f);
        return FromRim(r, rho, p, p.z);
    }
    return p.z > -r ? kZ : kX;
}

Point3 OpenCylinderNormal(const Point3& p) {
    const float rho = IconRoot(p.x * p.x + p.y * p.y);
    return rho > 0.0f ? Point3(p.x / rho, p.y / rho, 0.0f) : kX;
}

Point3 ConeNormal(float s1, float s3, const Point3& p) {
    if (s3 <= 0.0f) return CircleNormal(s1, p);
    const float r = s1 / 2.0f, b = s3;
    const float c = p.z - b;
    const float l = IconRoot(r * r + b * b);  // > 0: b > 0
    const float rho = IconRoot(p.x * p.x + p.y * p.y);
    if (rho == 0.0f) {
        if (c >= 0.0f) return kZ;
        if (c <= -b) return -kZ;
        // On the axis the base is at least as near as the side. With r = 3, b = 4, l = 5 the limit
        // is c = -2.5, or z = 1.5, where both are 1.5 away.
        if (c <= -(l - r) * l / b) return -kZ;
        return Point3(b / l, 0.0f, r / l);
    }
    if (c / rho >= r / b) return FNormalize(p);  // the apex region: the point seen from the pivot
    // The same choice off the axis, with ties going to the base. With r = 3, b = 4, l = 5 and rho
    // = 1, z = 1 both sides are 20 and both distances are 1.
    if (rho <= r && -(rho * b + r * c) * b >= (r - rho) * l * (l - r)) return -kZ;
    // True when the point projects onto the side above the rim; otherwise the rim is nearest.
    if (r / b < (r * r / b + p.z) / rho) return FNormalize(Point3(b / rho * p.x, b / rho * p.y, r));
    return FromRim(r, rho, p, p.z);
}

Point3 OpenConeNormal(float s1, float s3, const Point3& p) {
    if (s3 <= 0.0f) return Up(p.z);
    const float r = s1 / 2.0f, b = s3;
    const float c = p.z - b;
    const float l = IconRoot(r * r + b * b);
    const float rho = IconRoot(p.x * p.x + p.y * p.y);
    if (rho == 0.0f) {
        if (c >= 0.0f) return kZ;
        if (l == 0.0f) return Point3(0.0f, 0.0f, 0.0f);
        return Point3(b / l, 0.0f, r / l);
    }
    if (c / rho >= r / b) return FNormalize(p);
    return FNormalize(Point3(b / rho * p.x, b / rho * p.y, r));
}

}  // namespace

Point3 IconLocalNormal(int shape, const IconSizes& z, const Point3& p) {
    switch (shape) {
        case kIconPlane:
            return Up(p.z);
        case kIconCircle:
            return CircleNormal(z.s1, p);
        case kIconBox:
            return BoxNormal(z.s1, z.s2, z.s3, p);
        case kIconRectangle:
            // A rectangle is a box of height 0, so points beyond its edges get edge and corner
            // directions.
            return BoxNormal(z.s1, z.s2, 0.0f, p);
        case kIconCylinder:
            return CylinderNormal(z.s1, z.s3, p);
        case kIconHalfCylinder:
            return HalfCylinderNormal(z.s1, p);
        case kIconOpenCylinder:
            return OpenCylinderNormal(p);
        case kIconCone:
            return ConeNormal(z.s1, z.s3, p);
        case kIconOpenCone:
            return OpenConeNormal(z.s1, z.s3, p);
        default:
            return Point3(0.0f, 0.0f, 0.0f);
    }
}

Point3 IconPointNormal(int shape, const IconSample& sample, const Point3& worldPoint) {
    // Arrow and Point answer before the sample's pointers are read, and the Sphere reads the
    // placement but not the sizes.
    switch (shape) {
        case kIconArrow:
        case kIconPoint:
            return Point3(0.0f, 0.0f, 0.0f);
        case kIconSphere:
            return FNormalize(worldPoint - sample.placement->tm.GetTrans());
        default: {
            const Point3 local = sample.placement->inverse.PointTransform(worldPoint);
            return sample.placement->tm.VectorTransform(IconLocalNormal(shape, *sample.sizes, local));
        }
    }
}

Point3 IconSpeed(const Matrix3& t1, const Matrix3& t0, float dt) { return (t1.GetTrans() - t0.GetTrans()) / dt; }

Quat IconSpin(const Matrix3& t1, const Matrix3& t0, float dt) {
    AffineParts a1, a0;
    decomp_affine(t1, &a1);
    decomp_affine(t0, &a0);
    const Quat relative = a1.q - a0.q;
    const float f = 1.0f / dt;
    // The factor applies to w too, so dt = 2 halves the whole quaternion, not the angle.
    return Quat(relative.x * f, relative.y * f, relative.z * f, relative.w * f);
}

Point3 IconPointSpeed(const Matrix3& t1, const Matrix3& t0, const Point3& v, float dt) {
    // The same icon point goes through both transforms, so rotation and scale count as well as the
    // pivot's move.
    return (t1.PointTransform(v) - t0.PointTransform(v)) / dt;
}

void AffineMemo::Refresh(const IconPlacement* placement) {
    // The matrix is compared as well as the address, because a placement can be overwritten in
    // place. The pointer must not be null: before the first decomposition it would match m_last
    // and be read.
    if (placement == m_last && placement->tm == m_tm) return;
    AffineParts parts;
    decomp_affine(placement->tm, &parts);
    m_last = placement;
    m_tm = placement->tm;
    m_scale = parts.k;
    m_rotation = parts.q;
}

}  // namespace SubOperators
