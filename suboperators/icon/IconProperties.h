// What the Icon sub-operator computes from the icon's placement and sizes,
// free of any host object: the icon samples a particle is measured against,
// the loops over particles, the ticks of the sampling rules, the extent of a
// shape, the surface normal at a point and the motion of the icon between two
// samples.
//
// An icon sample is the icon's transform (icon space to world, with its
// inverse) and its three sizes at one tick. The evaluation takes them from
// per-tick tables or from the host; the loops here receive them through a
// callable `sampleOf(i)` for particle i, so the choice of Type and shape is
// made once, outside the loop, and the loop body is inlined.
#pragma once

#include <cstdint>

#include "host/math/Matrix3.h"
#include "host/math/Point3.h"
#include "host/math/Quat.h"

namespace SubOperators {

struct IconPlacement {
    Matrix3 tm;       // icon space to world
    Matrix3 inverse;  // world to icon space
};
struct IconSizes {
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
};
struct IconSample {
    const IconPlacement* placement = nullptr;
    const IconSizes* sizes = nullptr;
};

// Calls body(i) for every particle, or only for those whose mask value is
// true: two loops, so that a graph without a filter never reads one.
template <class Body>
inline void ForEachParticle(int count, const bool* mask, Body&& body) {
    if (!mask) {
        for (int i = 0; i < count; ++i) body(i);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (mask[i]) body(i);
}

// ---- ticks ----

// A tick value computed in 64 bits, brought back into the tick range.
int ClampTick(std::int64_t t);
// The middle of the step, (s + e) / 2 divided towards zero, without overflow.
inline int MiddleTick(int s, int e) { return ClampTick((std::int64_t(s) + std::int64_t(e)) / 2); }
// The earlier tick of a backward difference, t1 - dt, without overflow.
inline int EarlierTick(int t1, int dt) { return ClampTick(std::int64_t(t1) - std::int64_t(dt)); }

// ---- size and normal ----

// Width, length and height of the shape's bounding box from its sizes (before
// the transform's scale): Point and Sphere (S1, S1, S1), Circle (S1, S1, 0),
// Plane and Rectangle (S1, S2, 0), Box (S1, S2, S3), the others (S1, S1, S3);
// zero for a code outside 0..11.
Point3 IconExtent(int shape, const IconSizes& sizes);

// The shape's normal at the local point p, in icon space, for the shapes
// whose normal is found there (all but Arrow, Point and Sphere, for which the
// zero vector is answered). Where the point gives no direction the zero
// vector comes back.
Point3 IconLocalNormal(int shape, const IconSizes& sizes, const Point3& p);

// The world normal at the world point: Arrow and Point have none (zero); the
// Sphere's is the direction from the pivot; the others' local normal is
// carried back by the transform's vector part, not normalised again.
Point3 IconPointNormal(int shape, const IconSample& sample, const Point3& worldPoint);

// ---- motion between two samples dt ticks apart ----

// The pivot's displacement per tick.
Point3 IconSpeed(const Matrix3& t1, const Matrix3& t0, float dt);
// The host's relative rotation q1 - q0 of the two samples' rotations, every
// component times 1 / dt.
Quat IconSpin(const Matrix3& t1, const Matrix3& t0, float dt);
// The displacement per tick of the icon point v (icon space).
Point3 IconPointSpeed(const Matrix3& t1, const Matrix3& t0, const Point3& v, float dt);

// The affine parts the Types use, remembered for the last transform asked, so
// that particles sharing a sample decompose it once.
class AffineMemo {
public:
    const Point3& Scale(const IconPlacement* placement) {
        Refresh(placement);
        return m_scale;
    }
    const Quat& Rotation(const IconPlacement* placement) {
        Refresh(placement);
        return m_rotation;
    }

private:
    void Refresh(const IconPlacement* placement);
    const IconPlacement* m_last = nullptr;
    Matrix3 m_tm;
    Point3 m_scale;
    Quat m_rotation;
};

}  // namespace SubOperators
