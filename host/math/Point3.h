// Point3: a vector or point of three floats, the host's basic geometry value.
//
// Arithmetic stays in single precision. `==` is exact equality of all three
// components (a NaN component is never equal; 0 equals -0). `*` of two vectors
// is the component-wise product and `^` the cross product. Normalising the
// zero vector gives the zero vector, so no NaN is made from a zero direction.
// MaxComponent/MinComponent answer the index of the largest/smallest signed
// component, the first one on ties.
#pragma once

#include <cmath>
#include <type_traits>

class Point3 {
public:
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Point3() = default;
    // Any mix of arithmetic arguments, each converted to float.
    template <class X_, class Y_, class Z_>
    requires std::is_arithmetic_v<X_> && std::is_arithmetic_v<Y_> && std::is_arithmetic_v<Z_>
    constexpr Point3(X_ X, Y_ Y, Z_ Z) : x(float(X)), y(float(Y)), z(float(Z)) {}
    constexpr explicit Point3(const float* f) : x(f[0]), y(f[1]), z(f[2]) {}

    static const Point3 Origin;
    static const Point3 XAxis;
    static const Point3 YAxis;
    static const Point3 ZAxis;

    // Components 0..2; any other index reads and writes z, never outside the value.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    Point3& Set(float X, float Y, float Z) {
        x = X, y = Y, z = Z;
        return *this;
    }

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float FLength() const { return Length(); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    int MaxComponent() const { return x >= y ? (x >= z ? 0 : 2) : (y >= z ? 1 : 2); }
    int MinComponent() const { return x <= y ? (x <= z ? 0 : 2) : (y <= z ? 1 : 2); }
    Point3 Normalize() const;
    Point3 FNormalize() const { return Normalize(); }
    Point3& Unify() { return *this = Normalize(); }

    constexpr Point3 operator-() const { return Point3(-x, -y, -z); }
    constexpr Point3 operator+() const { return *this; }

    constexpr Point3& operator+=(const Point3& p) {
        x += p.x, y += p.y, z += p.z;
        return *this;
    }
    constexpr Point3& operator-=(const Point3& p) {
        x -= p.x, y -= p.y, z -= p.z;
        return *this;
    }
    constexpr Point3& operator*=(float f) {
        x *= f, y *= f, z *= f;
        return *this;
    }
    constexpr Point3& operator*=(const Point3& p) {
        x *= p.x, y *= p.y, z *= p.z;
        return *this;
    }
    constexpr Point3& operator/=(float f) {
        x /= f, y /= f, z /= f;
        return *this;
    }

    constexpr Point3 operator+(const Point3& p) const { return Point3(x + p.x, y + p.y, z + p.z); }
    constexpr Point3 operator-(const Point3& p) const { return Point3(x - p.x, y - p.y, z - p.z); }
    constexpr Point3 operator*(const Point3& p) const { return Point3(x * p.x, y * p.y, z * p.z); }
    constexpr Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
    constexpr Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
    constexpr Point3 operator/(const Point3& p) const { return Point3(x / p.x, y / p.y, z / p.z); }
    constexpr Point3 operator+(float f) const { return Point3(x + f, y + f, z + f); }
    constexpr Point3 operator-(float f) const { return Point3(x - f, y - f, z - f); }
    // Cross product.
    constexpr Point3 operator^(const Point3& p) const {
        return Point3(y * p.z - z * p.y, z * p.x - x * p.z, x * p.y - y * p.x);
    }
    // Dot product.
    constexpr float operator%(const Point3& p) const { return x * p.x + y * p.y + z * p.z; }

    constexpr bool operator==(const Point3& p) const { return x == p.x && y == p.y && z == p.z; }
    constexpr bool operator!=(const Point3& p) const { return !(*this == p); }
    // Equal within an absolute tolerance on every component.
    bool Equals(const Point3& p, float epsilon = 1e-6f) const {
        return std::fabs(x - p.x) <= epsilon && std::fabs(y - p.y) <= epsilon && std::fabs(z - p.z) <= epsilon;
    }
};

inline constexpr Point3 operator*(float f, const Point3& p) { return Point3(p.x * f, p.y * f, p.z * f); }

inline float Length(const Point3& p) { return p.Length(); }
inline float FLength(const Point3& p) { return p.Length(); }
inline float LengthSquared(const Point3& p) { return p.LengthSquared(); }
inline int MaxComponent(const Point3& p) { return p.MaxComponent(); }
inline int MinComponent(const Point3& p) { return p.MinComponent(); }
inline Point3 Normalize(const Point3& p) { return p.Normalize(); }
inline Point3 FNormalize(const Point3& p) { return p.Normalize(); }
inline constexpr float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Point3 CrossProd(const Point3& a, const Point3& b) { return a ^ b; }

inline Point3 Point3::Normalize() const {
    float len = Length();
    if (len == 0.0f) return Point3();
    return Point3(x / len, y / len, z / len);
}

inline constexpr Point3 Point3::Origin(0.0f, 0.0f, 0.0f);
inline constexpr Point3 Point3::XAxis(1.0f, 0.0f, 0.0f);
inline constexpr Point3 Point3::YAxis(0.0f, 1.0f, 0.0f);
inline constexpr Point3 Point3::ZAxis(0.0f, 0.0f, 1.0f);
