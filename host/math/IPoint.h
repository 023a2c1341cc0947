// Integer points: window coordinates of projected points and text positions.
#pragma once

// Provides two and three component integer points with component-wise sums, differences and exact
// comparison. Both are plain values that start at zero. Arithmetic is ordinary int arithmetic, so
// callers must keep results within int range.
class IPoint2 {
public:
    int x = 0, y = 0;
    constexpr IPoint2() = default;
    constexpr IPoint2(int X, int Y) : x(X), y(Y) {}
    // An index other than 0 selects y, so a bad index never reaches outside the point.
    int& operator[](int i) { return i == 0 ? x : y; }
    int operator[](int i) const { return i == 0 ? x : y; }
    constexpr IPoint2 operator+(const IPoint2& p) const { return IPoint2(x + p.x, y + p.y); }
    constexpr IPoint2 operator-(const IPoint2& p) const { return IPoint2(x - p.x, y - p.y); }
    constexpr bool operator==(const IPoint2&) const = default;
};

class IPoint3 {
public:
    int x = 0, y = 0, z = 0;
    constexpr IPoint3() = default;
    constexpr IPoint3(int X, int Y, int Z) : x(X), y(Y), z(Z) {}
    // An index other than 0 or 1 selects z.
    int& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    int operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr IPoint3 operator+(const IPoint3& p) const { return IPoint3(x + p.x, y + p.y, z + p.z); }
    constexpr IPoint3 operator-(const IPoint3& p) const { return IPoint3(x - p.x, y - p.y, z - p.z); }
    constexpr IPoint3 operator-() const { return IPoint3(-x, -y, -z); }
    constexpr bool operator==(const IPoint3&) const = default;
};
