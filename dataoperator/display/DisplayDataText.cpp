// The pure rules of Display Data (see DisplayDataText.h).
#include "dataoperator/display/DisplayDataText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dataoperator/display/DisplayDataStrings.h"
#include "host/particles/ParticleIds.h"

namespace RADudeda {

// Holds the arithmetic and text rules that the operator applies to plain values, without any state
// between calls. The rate factor computed here feeds DisplayShowAsFactor, whose result multiplies
// Real and Vector values; the other functions map a data type to its class, name or sample text,
// build a line and enlarge a rectangle. The data type codes 1 to 9 are shared by the switches and
// the class table, so a new type has to be added to each of them.
float DisplayRateFactor(bool rateValue, int unitsPerType, int ticksPerFrame) {
    if (!rateValue) return 1.0f;
    if (unitsPerType == 1) return static_cast<float>(ticksPerFrame);
    if (unitsPerType == 2) return kDisplayTicksPerSecond;
    return 1.0f;
}

float DisplayShowAsFactor(int showAs, float rate) {
    switch (showAs) {
        case 0:
            return rate * kDisplayDegreesPerRadian;
        case 2:
            return 100.0f;
        case 3:
            return rate;
        default:
            return 1.0f;
    }
}

int ClampDisplayPrecision(int precision) { return std::clamp(precision, 0, kDisplayMaxPrecision); }

// The constructor of the operator picks a row modulo kDisplayPaletteSize; with fewer rows than
// that, the rest would be zero-filled and come out black.
const unsigned char kDisplayPalette[kDisplayPaletteSize][3] = {
    {255, 185, 239}, {238, 255, 185}, {185, 255, 255}, {253, 170, 170}, {249, 96, 96},   {196, 29, 29},
    {150, 7, 7},     {254, 205, 171}, {250, 159, 97},  {197, 98, 30},   {150, 66, 9},    {254, 238, 171},
    {250, 221, 97},  {197, 165, 30},  {150, 123, 9},   {238, 254, 171}, {221, 250, 97},  {165, 197, 30},
    {126, 150, 7},   {205, 254, 171}, {159, 250, 97},  {98, 197, 30},   {68, 150, 7},    {171, 254, 171},
    {97, 250, 97},   {30, 197, 30},   {7, 150, 7},     {171, 254, 205}, {97, 250, 159},  {30, 197, 98},
    {7, 150, 65},    {171, 254, 238}, {97, 250, 221},  {30, 197, 165},  {7, 150, 126},   {172, 239, 255},
    {98, 222, 251},  {32, 166, 197},  {9, 123, 150},   {172, 206, 255}, {98, 160, 251},  {32, 99, 197},
    {9, 68, 154},    {172, 172, 255}, {98, 98, 251},   {32, 32, 197},   {9, 9, 152},     {205, 173, 255},
    {156, 98, 251},  {95, 32, 197},   {64, 9, 152},    {237, 172, 255}, {218, 98, 251},  {162, 32, 197},
    {121, 9, 152},   {255, 172, 239}, {251, 98, 222},  {197, 32, 166},  {154, 9, 123},   {254, 171, 205},
    {250, 97, 159},  {197, 30, 98},   {157, 8, 65},    {96, 96, 96},
};

// Proceed compares this class with that of the source channel before it casts, so the order of the
// words must follow the type codes: type 3 reads entry 2, the float class.
Class_ID DisplaySourceClass(int dataType) {
    static constexpr ULONG kHostClassWords[] = {kBoolChannelClassWord,   kIntChannelClassWord,
                                                kFloatChannelClassWord,  kPTVChannelClassWord,
                                                kPoint3ChannelClassWord, kQuatChannelClassWord,
                                                kMatrix3ChannelClassWord};
    if (dataType >= 1 && dataType <= 7) return ParticleChannelClassID(kHostClassWords[dataType - 1]);
    if (dataType == 8) return Class_ID(0x6bdb0403, kParticleClassWord);
    if (dataType == 9) return Class_ID(0x6bdb0404, kParticleClassWord);
    return Class_ID(0, 0);
}

int DisplayDataTypeNameId(int dataType) {
    switch (dataType) {
        case 1:
            return IDS_DD_BOOLEAN;
        case 2:
            return IDS_DD_INTEGER;
        case 3:
            return IDS_DD_REAL;
        case 4:
            return IDS_DD_TIME;
        case 5:
            return IDS_DD_VECTOR;
        case 6:
            return IDS_DD_QUATERNION;
        case 7:
            return IDS_DD_MATRIX;
        case 8:
            return IDS_DD_PAIR;
        case 9:
            return IDS_DD_COMPLEX;
        default:
            return IDS_DD_UNDEFINED;
    }
}

// An id of 12, the prefix "Data" and the value "3.50" give "12> Data 3.50"; an id of -1 and a null
// prefix give "3.50" alone.
void BuildDisplayLine(std::string& line, long long id, const std::string_view* prefix, std::string_view value) {
    line.clear();
    if (id >= 0) {
        char number[24];
        const int length = std::snprintf(number, sizeof number, "%lld", id);
        // A negative result of snprintf would turn into a huge size, so it is raised to 0 and no
        // digits are added.
        line.append(number, static_cast<std::size_t>(std::max(length, 0)));
        line.append("> ");
    }
    if (prefix) {
        line.append(*prefix);
        line.push_back(' ');
    }
    line.append(value);
}

const char* DisplaySampleValue(int dataType, int quaternionShowAs, int pairShowAs, int complexShowAs) {
    constexpr const char* kTriplet = " [44444.444, 44444.444, 44444.444]";
    constexpr const char* kQuadruplet = " [44444.444, 44444.444, 44444.444, 44444.444]";
    constexpr const char* kSingle = " 44444.444";
    switch (dataType) {
        case 0:
            return nullptr;
        case 5:
        case 7:
            return kTriplet;
        case 6:
            // Euler angles (1) need three numbers; axis with angle and the plain quaternion need
            // four.
            return quaternionShowAs == 1 ? kTriplet : kQuadruplet;
        case 8:
            return pairShowAs == 0 ? kTriplet : kSingle;
        case 9:
            return complexShowAs == 0 ? kTriplet : kSingle;
        default:
            return kSingle;
    }
}

// A rectangle from 100 to 200 on both axes, with w 50, h 20, dx 10 and dy 0, becomes 110 to 250
// across and 80 to 220 down.
void EnlargeRectByText(RECT& rect, int w, int h, int dx, int dy) {
    // In 64 bits: offsets and extents from a scene cannot overflow the sums.
    const long long left = std::min<long long>(rect.left, rect.right) + dx;
    // The distance is measured from the moved left edge, so while that edge is still left of the
    // old right one, the result is the old right plus w.
    const long long right = left + std::llabs(static_cast<long long>(rect.right) - left) + w;
    const long long top = std::min<long long>(rect.top, rect.bottom) - h + dy;
    const long long bottom = top + std::llabs(static_cast<long long>(rect.bottom) - top) + h;
    auto clampLong = [](long long v) {
        // The lower limit leaves out the one 32-bit value whose negation would overflow.
        return static_cast<LONG>(std::clamp<long long>(v, -0x7FFFFFFFLL, 0x7FFFFFFFLL));
    };
    rect.left = clampLong(left);
    rect.right = clampLong(right);
    rect.top = clampLong(top);
    rect.bottom = clampLong(bottom);
}

}  // namespace RADudeda
