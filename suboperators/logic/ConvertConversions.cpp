// The conversion table of the Convert sub-operator, its choice rules and the
// value arithmetic that the conversions share.
#include "suboperators/logic/ConvertConversions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace SubOperators::ConvertConversions {
namespace {

using T = CVNRawDataType;

// One row per code, in code order.
const ConversionInfo kConversions[kNumCodes] = {
    {"Boolean --> Integer", 0, 1, T::Int},        // 0
    {"Boolean --> Real", 1, 1, T::Real},          // 1
    {"Integer --> Real", 8, 1, T::Real},          // 2
    {"Integer --> Time", 9, 1, T::Time},          // 3
    {"Real --> Integer", 18, 1, T::Int},          // 4
    {"Real --> Time", 20, 1, T::Time},            // 5
    {"Real --> Vector", 21, 3, T::Vector},        // 6
    {"Real --> Quaternion", 19, 2, T::Quat},      // 7
    {"Time --> Integer", 22, 1, T::Int},          // 8
    {"Time --> Real", 23, 1, T::Real},            // 9
    {"Vector --> Real", 28, 1, T::Real},          // 10
    {"Vector --> Quaternion", 27, 1, T::Quat},    // 11
    {"Vector --> Matrix", 25, 4, T::Matrix},      // 12
    {"Vector --> Pair", 26, 3, T::Pair},          // 13
    {"Vector --> Complex", 24, 4, T::Complex},    // 14
    {"Quaternion --> Real", 16, 1, T::Real},      // 15
    {"Quaternion --> Vector", 17, 1, T::Vector},  // 16
    {"Quaternion --> Matrix", 15, 3, T::Matrix},  // 17
    {"Matrix --> Vector", 11, 1, T::Vector},      // 18
    {"Matrix --> Quaternion", 10, 1, T::Quat},    // 19
    {"Pair --> Integer", 13, 1, T::Int},          // 20
    {"Pair --> Vector", 14, 1, T::Vector},        // 21
    {"Pair --> Complex", 12, 2, T::Complex},      // 22
    {"Complex --> Vector", 5, 1, T::Vector},      // 23
    {"Complex --> Integer", 2, 1, T::Int},        // 24
    {"Complex --> Time", 4, 1, T::Time},          // 25
    {"Complex --> Pair", 3, 1, T::Pair},          // 26
    {"Integer -> Compound Index", 7, 2, T::Int},  // 27
    {"Compound Index -> Integer", 6, 1, T::Int},  // 28
};

bool IsIn(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// The pointer refers to the static table and stays valid. Codes outside the table give null, which
// InputType and OutputType turn into Undef.
const ConversionInfo* Info(int code) { return code >= 0 && code < kNumCodes ? &kConversions[code] : nullptr; }

// Inverts the listPosition column by a linear search: position 2 gives code 24, position 8 gives
// code 2. A position that no row holds gives -1.
int CodeAtListPosition(int position) {
    for (int code = 0; code < kNumCodes; ++code)
        if (kConversions[code].listPosition == position) return code;
    return -1;
}

CVNRawDataType InputType(int code, int socket, bool thirdSocketUsed) {
    // A socket the conversion does not show takes nothing, so a change of
    // conversion cuts the wires it no longer uses.
    const ConversionInfo* info = Info(code);
    // The row's input count bounds the socket, so the cases below needn't repeat that test. Code 9
    // has one input, so its socket 1 is Undef.
    if (!info || socket < 0 || socket >= info->numInputs) return T::Undef;
    switch (code) {
        case 0:
        case 1:
            return T::Bool;
        case 2:
        case 3:
        case 27:
        case 28:
            return T::Int;
        case 4:
        case 5:
        case 6:
            return T::Real;
        // Socket 0 takes the Real and socket 1 a Vector.
        case 7:
            return socket == 1 ? T::Vector : T::Real;
        case 8:
        case 9:
            return T::Time;
        case 10:
        case 11:
        case 12:
            return T::Vector;
        // Code 13 has three inputs and code 14 four, so the Time on socket 3 is reached for code
        // 14 only. Socket 2 accepts an Int only while the caller reports it in use.
        case 13:
        case 14:
            if (socket == 1) return T::Int;
            if (socket == 2) return thirdSocketUsed ? T::Int : T::Undef;
            if (socket == 3) return T::Time;
            return T::Vector;
        case 15:
        case 16:
            return T::Quat;
        case 17:
            return socket <= 0 ? T::Quat : T::Vector;
        case 18:
        case 19:
            return T::Matrix;
        case 20:
        case 21:
        case 22:
            // Codes 20 and 21 have a single input, so the Time socket belongs to code 22 alone.
            return socket == 1 ? T::Time : T::Pair;
        case 23:
        case 24:
        case 25:
        case 26:
            return T::Complex;
        default:
            return T::Undef;
    }
}

CVNRawDataType OutputType(int code) {
    const ConversionInfo* info = Info(code);
    return info ? info->output : T::Undef;
}

// Keeps the input type of the current conversion and looks for the one that yields the wanted
// type. From code 10 (Vector to Real), asking for Matrix gives 12. The result is -1 when the table
// has no such pair, as for equal input and output types, so the caller must test for it.
int CodeForOutput(int currentCode, CVNRawDataType type) {
    // No row of the table produces a Bool.
    if (type == T::Bool) return -1;
    switch (InputType(currentCode, 0, true).Type()) {
        case 1:  // Bool
            return type == T::Real ? 1 : type == T::Int ? 0 : -1;
        case 2:  // Int (the compound-index codes never get here)
            return type == T::Time ? 3 : type == T::Real ? 2 : -1;
        case 3:  // Real
            return type == T::Int ? 4 : type == T::Time ? 5 : type == T::Vector ? 6 : type == T::Quat ? 7 : -1;
        case 4:  // Time
            return type == T::Real ? 9 : type == T::Int ? 8 : -1;
        case 5:  // Vector
            return type == T::Real      ? 10
                   : type == T::Quat    ? 11
                   : type == T::Matrix  ? 12
                   : type == T::Pair    ? 13
                   : type == T::Complex ? 14
                                        : -1;
        case 6:  // Quat
            return type == T::Real ? 15 : type == T::Vector ? 16 : type == T::Matrix ? 17 : -1;
        case 7:  // Matrix
            return type == T::Vector ? 18 : type == T::Quat ? 19 : -1;
        case 8:  // Pair
            return type == T::Int ? 20 : type == T::Vector ? 21 : type == T::Complex ? 22 : -1;
        case 9:  // Complex
            return type == T::Vector ? 23 : type == T::Int ? 24 : type == T::Time ? 25 : type == T::Pair ? 26 : -1;
        default:
            return -1;
    }
}

// Picks a new code when a different type is to be wired in. The current output selects the row and
// the new type the column. The output is kept where the table allows it; otherwise the row names
// another conversion that accepts the type. For code 0 and a Vector, column 4 gives 10, Vector to
// Real, as there is no Vector to Integer.
int CodeForInput(int c, CVNRawDataType type) {
    // Columns Bool, Int, Real, Time, Vector, Quat, Matrix, Pair, Complex.
    const int column = type.Type() - 1;
    // Types without a column leave the conversion as it is.
    if (column < 0 || column > 8) return c;
    if (IsIn(c, {0, 4, 8, 20, 24})) {  // Int output
        static constexpr int row[9] = {0, 2, 4, 8, 10, 15, 18, 20, 24};
        return row[column];
    }
    if (IsIn(c, {1, 2, 9, 10, 15})) {  // Real output
        // Feeding a Real to a conversion that already outputs Real has no direct answer, so codes
        // 10 and 15 flip to their reverse, 6 and 7, and the others go to 4, Real to Integer.
        const int row[9] = {1, 2, c == 10 ? 6 : c == 15 ? 7 : 4, 9, 10, 15, 18, 20, 24};
        return row[column];
    }
    if (IsIn(c, {3, 5, 25})) {  // Time output
        // Code 5 moves to the Real-output conversions for Bool and Time (1 and 9), while 3 and 25
        // move to the Integer ones (0 and 8).
        const int row[9] = {c == 5 ? 1 : 0, 3, 5, c == 5 ? 9 : 8, 10, 15, 18, 20, 25};
        return row[column];
    }
    if (IsIn(c, {6, 16, 18, 21, 23})) {  // Vector output
        // A Vector input reverses code 6 to 10, 16 to 11 and 18 to 12; codes 21 and 23 also go to
        // 12.
        const int row[9] = {1, 2, 6, 9, c == 6 ? 10 : c == 16 ? 11 : 12, 16, 18, 21, 23};
        return row[column];
    }
    if (IsIn(c, {7, 11, 19})) {  // Quat output
        // A Quat input reverses the current conversion: 7 becomes 15, 11 becomes 16 and 19 becomes
        // 17.
        const int row[9] = {1, 2, 7, 9, 11, c == 7 ? 15 : c == 11 ? 16 : 17, 19, 21, 23};
        return row[column];
    }
    if (IsIn(c, {12, 17})) {  // Matrix output
        // A Matrix input turns 12 into 18 and 17 into 19, the reverse conversions.
        const int row[9] = {1, 2, 6, 9, 12, 17, c == 12 ? 18 : 19, 21, 23};
        return row[column];
    }
    if (IsIn(c, {13, 26})) {  // Pair output
        // An Int leads to code 13, where it fits socket 1 and not the first socket.
        static constexpr int row[9] = {0, 13, 6, 8, 13, 16, 18, 21, 26};
        return row[column];
    }
    if (IsIn(c, {14, 22})) {  // Complex output
        // Int and Time both lead to code 14, whose sockets 1 and 3 take them.
        static constexpr int row[9] = {0, 14, 6, 14, 14, 16, 18, 22, 23};
        return row[column];
    }
    // Codes 27 and 28 are in none of the lists, so they never change here.
    return c;
}

// Casting a double outside the int range is undefined in C++, so the limits and NaN are handled
// before the cast. In range it cuts toward zero: -2.9 gives -2.
int SaturatingTruncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

// Clamps while still in 64 bits, so 3000000000 becomes 2147483647 instead of wrapping.
int ClampTicks(int64_t ticks) { return static_cast<int>(std::clamp<int64_t>(ticks, INT_MIN, INT_MAX)); }

int RealToInt(float value, Rounding rounding, bool negativeTowardZero) {
    const double v = value;
    switch (rounding) {
        // std::round alone would move halves away from zero, 2.5 to 3. Halving first avoids that:
        // 2.5 becomes 1.25, rounds to 1 and doubles to 2. The floor difference is also 0.5 for
        // -2.5, which gives -2.
        case Rounding::ToEven:
            // Half-way values go to the even neighbour (2.5 -> 2, 3.5 -> 4).
            return SaturatingTruncate(v - std::floor(v) == 0.5 ? 2.0 * std::round(v / 2.0) : std::round(v));
        case Rounding::Up:
            return SaturatingTruncate(std::ceil(v));
        case Rounding::Down:
            // The flag matters only in this mode: -2.5 gives -3 without it and -2 with it.
            return SaturatingTruncate(negativeTowardZero && v < 0.0 ? std::trunc(v) : std::floor(v));
    }
    return 0;
}

float VectorToReal(const Point3& p, int measure) {
    const float x = p.x, y = p.y, z = p.z;
    switch (measure) {
        case 0:
            return FLength(p);
        case 1:
            return (x + y + z) * 0.33333334f;
        case 2:
            // The helper returns an index, so the component comes back with its sign, unlike
            // measures 3 and 8, which return magnitudes.
            return p[MinComponent(p)];
        // The smallest magnitude of the three: for (-5, 2, -3) the test keeps y over z and returns
        // 2.
        case 3: {
            float pick;
            if (std::fabs(x) > std::fabs(y))
                pick = std::fabs(y) > std::fabs(z) ? z : y;
            else
                pick = std::fabs(x) > std::fabs(z) ? z : x;
            return std::fabs(pick);
        }
        case 4:
            return p[MaxComponent(p)];
        case 5:
            return x;
        case 6:
            return y;
        case 7:
            return z;
        // The largest magnitude: (-5, 2, 3) keeps x and returns 5.
        case 8: {
            float pick;
            if (std::fabs(y) > std::fabs(x))
                pick = std::fabs(z) > std::fabs(y) ? z : y;
            else
                pick = std::fabs(z) > std::fabs(x) ? z : x;
            return std::fabs(pick);
        }
        case 9:
            return std::sqrt(x * x + y * y);
        // Signed angle in the XY plane from the x axis, in radians. acos covers only 0 to pi, so
        // the sign of y picks the half: (0, -2) gives -pi/2.
        case 10: {
            const float h = x * x + y * y;
            // Avoids dividing by zero for a vector along z or of zero length; written negated so
            // that NaN also ends here.
            if (!(h > 0.0f)) return 0.0f;
            // Rounding can push the quotient slightly past 1, where acos would return NaN.
            const float a = std::acos(std::clamp(x / std::sqrt(h), -1.0f, 1.0f));
            return y < 0.0f ? -a : a;
        }
        // Signed elevation above the XY plane in radians: (1, 0, 1) has h 1 and s 2, giving pi/4,
        // and z of -1 gives -pi/4.
        case 11: {
            const float h = x * x + y * y;
            const float s = h + z * z;
            // Returns a plain 0 for a zero vector, and when z is zero or its square is too small
            // to change the sum.
            if (!(s > 0.0f) || !(h < s)) return 0.0f;
            const float a = std::acos(std::clamp(std::sqrt(h / s), -1.0f, 1.0f));
            return z > 0.0f ? a : -a;
        }
        default:
            return 0.0f;
    }
}

}  // namespace SubOperators::ConvertConversions
