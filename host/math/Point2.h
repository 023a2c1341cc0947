// Point2: a pair of floats (barycentric pairs, screen-plane vectors). Same
// rules as Point3: exact `==`, normalising zero gives zero.
#pragma once

#include <cmath>
#include <type_traits>

// Implements a two-float vector as a plain value that starts at zero. Operators work component by
// component in single precision, and the free functions at the end mirror the members or put the
// scalar on the left. Only Normalize guards against division by zero.
class Point2 {
public:
    float x = 0.0f, y = 0.0f;

    constexpr Point2() = default;
    // Accepts mixed number types, so Point2(1, 2.5) needs no casts.
    template <class X_, class Y_>
    requires std::is_arithmetic_v<X_> && std::is_arithmetic_v<Y_>
    constexpr Point2(X_ X, Y_ Y) : x(float(X)), y(float(Y)) {}

    // Only declared here because the class is still incomplete inside its own body; the constexpr
    // definition follows the class.
    static const Point2 Origin;

    // An index other than 0 selects y.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    Point2 Normalize() const {
        float len = Length();
        // (3, 4) has length 5 and gives (0.6, 0.8). Components so small that their squares
        // underflow to 0 also give the zero vector.
        return len == 0.0f ? Point2() : Point2(x / len, y / len);
    }

    constexpr Point2 operator-() const { return Point2(-x, -y); }
    constexpr Point2 operator+(const Point2& p) const { return Point2(x + p.x, y + p.y); }
    constexpr Point2 operator-(const Point2& p) const { return Point2(x - p.x, y - p.y); }
    // This is not the dot product: (2, 3) * (4, 5) is (8, 15), while DotProd gives 23.
    constexpr Point2 operator*(const Point2& p) const { return Point2(x * p.x, y * p.y); }
    constexpr Point2 operator*(float f) const { return Point2(x * f, y * f); }
    // Dividing by 0 is not caught and yields infinities or NaN.
    constexpr Point2 operator/(float f) const { return Point2(x / f, y / f); }
    constexpr Point2& operator+=(const Point2& p) {
        x += p.x, y += p.y;
        return *this;
    }
    constexpr Point2& operator-=(const Point2& p) {
        x -= p.x, y -= p.y;
        return *this;
    }
    constexpr Point2& operator*=(float f) {
        x *= f, y *= f;
        return *this;
    }
    constexpr bool operator==(const Point2& p) const { return x == p.x && y == p.y; }
    constexpr bool operator!=(const Point2& p) const { return !(*this == p); }
};

inline constexpr Point2 operator*(float f, const Point2& p) { return Point2(p.x * f, p.y * f); }
inline constexpr float DotProd(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
inline float Length(const Point2& p) { return p.Length(); }
inline Point2 Normalize(const Point2& p) { return p.Normalize(); }

inline constexpr Point2 Point2::Origin(0.0f, 0.0f);
