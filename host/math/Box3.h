// Box3: an axis-aligned box (pmin, pmax). An empty box has pmin above pmax;
// growing an empty box by a point makes the box of that point, and an empty
// box stays empty through transforms and unions with empty boxes.
#pragma once

#include "host/math/Matrix3.h"
#include "host/math/Point3.h"

class Box3 {
public:
    Point3 pmin, pmax;

    Box3() { Init(); }
    Box3(const Point3& p, const Point3& q) : pmin(p), pmax(q) {}

    void Init() {
        pmin = Point3(1e30f, 1e30f, 1e30f);
        pmax = Point3(-1e30f, -1e30f, -1e30f);
    }
    bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Point3 Width() const { return pmax - pmin; }
    bool Contains(const Point3& p) const;
    // Corner i: bit 0 picks x from pmax, bit 1 y, bit 2 z.
    Point3 operator[](int i) const;

    Box3& operator+=(const Point3& p);
    Box3& operator+=(const Box3& b);
    // Grows every side by s (an empty box stays empty).
    void EnlargeBy(float s);
    // The box of the eight transformed corners.
    Box3 operator*(const Matrix3& tm) const;
};
