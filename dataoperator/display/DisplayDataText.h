// The pure rules of Display Data: the numbers its step multiplies values by,
// the palette a new operator draws its colour from, the names of the data
// types, the line it writes beside a particle, the widest text it plans room
// for and the rectangle arithmetic that makes that room.
//
// Nothing here touches the host: the operator (PFOperatorDisplayData) reads
// its parameters and channels and hands the plain values to these rules, so
// the tests check them against the operator's documented numbers directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/base/ClassID.h"
#include "host/ui/WinDefs.h"

namespace RADudeda {

// Degrees per radian as the operator multiplies it (a float constant).
constexpr float kDisplayDegreesPerRadian = 57.2957763671875f;
// Ticks per second.
constexpr float kDisplayTicksPerSecond = 4800.0f;
// The precision (decimals) is held to this range.
constexpr int kDisplayMaxPrecision = 8;

// The rate factor r: 1, or with the rate switch on the ticks of one frame
// ("Units_Per_Type" 1) or of one second (2); any other unit leaves 1.
float DisplayRateFactor(bool rateValue, int unitsPerType, int ticksPerFrame);
// The show-as factor of Real and Vector values: 0 (angle) r x degrees per
// radian, 2 (percent) 100, 3 (world unit) r, any other 1.
float DisplayShowAsFactor(int showAs, float rate);
// Precision clamped to 0..8.
int ClampDisplayPrecision(int precision);

// The 64 colours (red, green, blue, 0..255) a new operator draws from.
constexpr int kDisplayPaletteSize = 64;
extern const unsigned char kDisplayPalette[kDisplayPaletteSize][3];

// The channel class an Output New of the data type makes (the host's value
// classes for 1..7, the Pair and Complex classes for 8 and 9); (0, 0) for
// any other type.
Class_ID DisplaySourceClass(int dataType);

// The string-table number of the name of a data type ("Boolean" .. "Complex",
// "<Undefined>" for any other code).
int DisplayDataTypeNameId(int dataType);

// The line beside one particle: "<id>> " when an ID is shown (id >= 0 is the
// text's number), then the prefix and a blank when a prefix is given (even
// an empty one), then the value. The line is built in `line` (cleared first),
// whatever the lengths.
void BuildDisplayLine(std::string& line, long long id, const std::string_view* prefix, std::string_view value);

// The widest value text the display plans room for, by the data type and its
// show-as choices; null for type 0.
const char* DisplaySampleValue(int dataType, int quaternionShowAs, int pairShowAs, int complexShowAs);

// Grows `rect` (window pixels) by a text of w x h pixels drawn at the
// horizontal and vertical offsets dx, dy:
// left' = min(left, right) + dx, right' = left' + |right - left'| + w,
// top' = min(top, bottom) - h + dy, bottom' = top' + |bottom - top'| + h.
void EnlargeRectByText(RECT& rect, int w, int h, int dx, int dy);

}  // namespace RADudeda
