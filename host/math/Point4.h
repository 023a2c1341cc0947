// Point4: four floats, for homogeneous values. Exact `==`.
#pragma once

#include "host/math/Point3.h"

// Adds, subtracts and scales four floats component by component, w included, so the sum of two
// values with w = 1 has w = 2. Nothing here divides by w. The index operators map 0, 1 and 2 to x,
// y and z, and other indices to w.
class Point4 {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    constexpr Point4() = default;
    constexpr Point4(float X, float Y, float Z, float W) : x(X), y(Y), z(Z), w(W) {}
    constexpr Point4(const Point3& p, float W) : x(p.x), y(p.y), z(p.z), w(W) {}
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr Point4 operator+(const Point4& p) const { return Point4(x + p.x, y + p.y, z + p.z, w + p.w); }
    constexpr Point4 operator-(const Point4& p) const { return Point4(x - p.x, y - p.y, z - p.z, w - p.w); }
    constexpr Point4 operator*(float f) const { return Point4(x * f, y * f, z * f, w * f); }
    constexpr bool operator==(const Point4& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
};
