// Host-free kernels of the Geometry evaluation.
//
// ClosestPointByNormal looks on one triangle for the point whose normal,
// interpolated from the three corner normals, points straight at a given
// point X: the surface point a particle "sees" along a smoothed normal. It
// starts from a known pair (the closest point by distance) and walks Newton
// steps on the barycentric pair, clamping each step into the triangle, at
// most 20 times; the residual tolerance is a thousandth of the start size.
#pragma once

#include "host/math/Point3.h"

namespace SubOperators {

struct NormalSearchFace {
    Point3 corner[3];
    Point3 normal[3];
};

// On success (u, v) is the found pair and size the distance from X to the
// point at (u, v); false when the interpolated normal or the step's system
// degenerates (u, v and size then hold where the walk stood).
bool ClosestPointByNormal(const NormalSearchFace& face, const Point3& x, float& u, float& v, float& size);

}  // namespace SubOperators
