// Ray: an origin p and a direction dir (callers normalise dir when a length
// along the ray must mean distance).
#pragma once

#include "host/math/Point3.h"

class Ray {
public:
    Point3 p;
    Point3 dir;
    constexpr Ray() = default;
    constexpr Ray(const Point3& origin, const Point3& direction) : p(origin), dir(direction) {}
};
