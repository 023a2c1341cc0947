// Color: float red, green, blue, nominally in [0, 1]. Built from a COLORREF by
// dividing each byte by 255; ClampMinMax() clamps each channel into [0, 1].
#pragma once

#include "host/base/ColorRef.h"
#include "host/math/Point3.h"

#include <algorithm>
#include <type_traits>

// Holds a colour as three floats and converts it to and from packed bytes and Point3. Arithmetic
// works channel by channel and does not clamp, so sums and products may leave [0, 1] until
// ClampMinMax is called. toRGB clamps a copy, so the colour itself keeps its range.
class Color {
public:
    float r = 0.0f, g = 0.0f, b = 0.0f;

    constexpr Color() = default;
    // Numbers are converted, not rescaled: Color(255, 0, 0) has r = 255, unlike the COLORREF
    // constructor, which gives 1.
    template <class R_, class G_, class B_>
    requires std::is_arithmetic_v<R_> && std::is_arithmetic_v<G_> && std::is_arithmetic_v<B_>
    constexpr Color(R_ R, G_ G, B_ B) : r(float(R)), g(float(G)), b(float(B)) {}
    constexpr explicit Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
    constexpr explicit Color(COLORREF c)
        : r(GetRValue(c) / 255.0f), g(GetGValue(c) / 255.0f), b(GetBValue(c) / 255.0f) {}

    // An index other than 0 or 1 selects b.
    float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : b); }
    float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : b); }
    constexpr explicit operator Point3() const { return Point3(r, g, b); }

    // Clamps each channel into [0, 1]; a NaN channel becomes 0.
    void ClampMinMax() {
        // The test is written as v > 0 because a NaN fails it and so takes the 0 branch.
        auto clamp = [](float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; };
        r = clamp(r), g = clamp(g), b = clamp(b);
    }
    // The nearest COLORREF, channels clamped into [0, 1] first.
    COLORREF toRGB() const {
        Color c = *this;
        c.ClampMinMax();
        // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
        // gives 255.5, cut to 255.
        return RGB(int(c.r * 255.0f + 0.5f), int(c.g * 255.0f + 0.5f), int(c.b * 255.0f + 0.5f));
    }

    constexpr Color operator+(const Color& c) const { return Color(r + c.r, g + c.g, b + c.b); }
    constexpr Color operator-(const Color& c) const { return Color(r - c.r, g - c.g, b - c.b); }
    constexpr Color operator*(const Color& c) const { return Color(r * c.r, g * c.g, b * c.b); }
    constexpr Color operator*(float f) const { return Color(r * f, g * f, b * f); }
    constexpr Color& operator+=(const Color& c) {
        r += c.r, g += c.g, b += c.b;
        return *this;
    }
    constexpr Color& operator*=(float f) {
        r *= f, g *= f, b *= f;
        return *this;
    }
    constexpr bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b; }
};

inline constexpr Color operator*(float f, const Color& c) { return c * f; }
