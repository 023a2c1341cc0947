// Short texts of particle data values for display: a number with a chosen
// count of decimals and no trailing zeros, vectors, quaternions, an axis with
// an angle, and times. Data View item names, the Show Data window and the
// Display Data operator show values in these forms.
//
// FormatFloat is the pure rule; the *ToText functions write into a static
// buffer of their own and answer it, so a text stays valid until the same
// function runs again (the composite ones format their components through
// FloatToText's buffer). They are meant for the host's main thread.
#pragma once

#include <cstddef>

namespace CorvaneShared {

// The most decimals a text carries; more are cut to this many, fewer than 0
// count as 0.
constexpr int kMaxTextDecimals = 20;
constexpr std::size_t kFloatTextSize = 64;
constexpr std::size_t kVectorTextSize = 256;

// Writes the value into out (always terminated, never past size) and answers
// the text's length:
// - decimals <= 0: the nearest whole number, halves away from zero ("3" for
//   2.5, "-3" for -2.5); values beyond the int range are written whole
//   without going through an int;
// - decimals > 0: fixed point with that many decimals, then trailing zeros
//   removed, and the point too when nothing follows it ("1.5", "2", "-0").
std::size_t FormatFloat(char* out, std::size_t size, float value, int decimals);

const char* FloatToText(float value, int decimals);
// "[x, y, z]", each component as by FloatToText.
const char* Point3ToText(const float v[3], int decimals);
// "[x, y, z]", each component as a length in the host's display units.
const char* WorldPoint3ToText(const float v[3]);
// "[x, y, z, w]" in storage order.
const char* QuatToText(const float q[4], int decimals);
// "[x, y, z] angle".
const char* AngleAxisToText(const float axis[3], float angle, int decimals);
// The time (ticks) in the host's time display format.
const char* TimeToText(int time);

}  // namespace CorvaneShared
