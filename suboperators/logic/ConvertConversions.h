// The conversions of the Convert sub-operator, apart from any host object.
//
// A conversion is chosen by its code (0 to 28). Each code has a text (also the
// box's name), a place in the rollout's combo box, a list of input sockets
// with their data types, and an output type. When the Data View inserts a
// Convert on a wire between two types, the converter picks its code from the
// wired input type and the wanted output type with the two choice functions
// below, so that every convertible pair lands on exactly one conversion.
//
// The value functions are the per-value arithmetic of the conversions that
// need more than a host routine: rounding a real to an integer, reducing a
// vector to a real, and turning integers and reals into ticks. They never
// run into undefined behaviour: out-of-range reals saturate, NaN gives 0, and
// tick products are formed in 64 bits and clamped.
#pragma once

#include <array>
#include <cstdint>

#include "core/CVNRawDataType.h"
#include "host/math/Point3.h"

namespace SubOperators::ConvertConversions {

constexpr int kNumCodes = 29;
constexpr int kDefaultCode = 10;  // "Vector --> Real"
constexpr int kMaxSockets = 4;

struct ConversionInfo {
    const char* text;
    int listPosition;  // row of the rollout's combo box
    int numInputs;
    CVNRawDataType output;
};

// The row of a code, or null outside 0..28.
const ConversionInfo* Info(int code);
// The code shown in a row of the combo box (the inverse of listPosition).
int CodeAtListPosition(int position);

// The type of an input socket for a code. `thirdSocketUsed` tells whether
// the optional object-index socket of codes 13 and 14 is in use
// (`Vector/Pair_Conversion` 0 with `Use_I3_As_Object_Index` on). Undef for
// codes outside 0..28 and for sockets at or above the code's input count.
CVNRawDataType InputType(int code, int socket, bool thirdSocketUsed);
CVNRawDataType OutputType(int code);

// The code that keeps the current input type and outputs `type`; -1 when no
// conversion does (Bool targets included: those belong to the Condition).
int CodeForOutput(int currentCode, CVNRawDataType type);
// The code for a newly wired input type that keeps the current output where a
// conversion allows it. Only meaningful for types Bool..Complex and codes
// 0..26 (the caller checks those first).
int CodeForInput(int currentCode, CVNRawDataType type);

// ---- value arithmetic ----

// `Real/Integer_Conversion`.
enum class Rounding { ToEven = 0, Up = 1, Down = 2 };
// Round half to even, ceiling or floor; with `negativeTowardZero` negative
// values round toward zero instead. Saturates to the int range; NaN gives 0.
int RealToInt(float value, Rounding rounding, bool negativeTowardZero);

// `Vector/Real_Conversion` measure of a vector (0 Length .. 11 Latitude);
// 0 for a value outside 0..11.
float VectorToReal(const Point3& v, int measure);

// A float to int with saturation, NaN giving 0, truncating toward zero.
int SaturatingTruncate(double value);
// A 64-bit tick count clamped to the tick range.
int ClampTicks(int64_t ticks);

}  // namespace SubOperators::ConvertConversions
