// Nearest points of triangles found without the code under test, for the
// brute-force checks of the scene-query tests.
#pragma once

#include "host/math/Point3.h"

// The nearest point of triangle a-b-c to p (regions of the corners, edges
// and the face).
inline Point3 NearestOnTriangle(const Point3& p, const Point3& a, const Point3& b, const Point3& c) {
    const Point3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab % ap, d2 = ac % ap;
    if (d1 <= 0 && d2 <= 0) return a;
    const Point3 bp = p - b;
    const float d3 = ab % bp, d4 = ac % bp;
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const Point3 cp = p - c;
    const float d5 = ab % cp, d6 = ac % cp;
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// How the tree ranks a face: the distance, plus 0.01 x the in-plane part of
// p - q when q lies on the face's border.
inline float Rank(const Point3& p, const Point3& a, const Point3& b, const Point3& c, float* distance = nullptr) {
    const Point3 q = NearestOnTriangle(p, a, b, c);
    const Point3 w = p - q;
    if (distance) *distance = w.Length();
    const Point3 n = ((b - a) ^ (c - a)).Normalize();
    const Point3 u = w - n * (w % n);
    return w.Length() + 0.01f * u.Length();
}

