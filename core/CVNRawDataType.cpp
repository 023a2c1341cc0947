// Letters, colours and the conversion rule of the data types.
#include "core/CVNRawDataType.h"

namespace {

struct TypeLook {
    char symbol;
    COLORREF line;
    COLORREF fill;
};

// Indexed by type code; colours are stored 0x00BBGGRR.
constexpr TypeLook kTypeLooks[16] = {
    {'U', 0x646464, 0xAFAFAF},  // Undef
    {'B', 0xC80000, 0xFFB1B1},  // Bool
    {'I', 0x930053, 0xFF90C9},  // Int
    {'R', 0x0000DA, 0x8C8CFF},  // Real
    {'T', 0x777700, 0xC3C336},  // Time
    {'V', 0xA237A2, 0xF6B8F6},  // Vector
    {'Q', 0x229EB1, 0x67DFF0},  // Quat
    {'M', 0x000090, 0x9C9CCE},  // Matrix
    {'P', 0x604BC0, 0xCBC0FF},  // Pair
    {'C', 0xB37E00, 0xEFE800},  // Complex
    {'O', 0x1083E5, 0x67B1F0},  // Object
    {'E', 0x10863F, 0x71DDB4},  // EqualReal
    {'E', 0x10863F, 0x71DD9D},  // EqualInt
    {'E', 0x10863F, 0x71DD8B},  // EqualSeed
    {'E', 0x10863F, 0x71DD78},  // EqualSync
    {'E', 0x10863F, 0x80DD71},  // EqualTime
};

const TypeLook& LookOf(int code) { return kTypeLooks[(code >= 0 && code < 16) ? code : 0]; }

// Bit t of row f is set when type f converts to type t.
constexpr unsigned Bit(int code) { return 1u << code; }
constexpr unsigned kConvertsTo[16] = {
    0,                                                                  // Undef
    Bit(2) | Bit(3),                                                    // Bool -> Int, Real
    Bit(1) | Bit(3) | Bit(4),                                           // Int -> Bool, Real, Time
    Bit(1) | Bit(2) | Bit(4) | Bit(5) | Bit(6),                         // Real -> Bool, Int, Time, Vector, Quat
    Bit(1) | Bit(2) | Bit(3),                                           // Time -> Bool, Int, Real
    Bit(3) | Bit(6) | Bit(7) | Bit(8) | Bit(9),                         // Vector -> Real, Quat, Matrix, Pair, Complex
    Bit(3) | Bit(5) | Bit(7),                                           // Quat -> Real, Vector, Matrix
    Bit(5) | Bit(6),                                                    // Matrix -> Vector, Quat
    Bit(2) | Bit(5) | Bit(9),                                           // Pair -> Int, Vector, Complex
    Bit(2) | Bit(4) | Bit(5) | Bit(8),                                  // Complex -> Int, Time, Vector, Pair
    0, 0, 0, 0, 0, 0,                                                   // Object and the adaptive types
};

bool g_trackNeedToImplement = false;
bool g_trackNeedToImplementLater = false;

}  // namespace

char CVNRawDataType::Symbol() const { return LookOf(m_type).symbol; }
COLORREF CVNRawDataType::LineColor() const { return LookOf(m_type).line; }
COLORREF CVNRawDataType::FillColor() const { return LookOf(m_type).fill; }

bool CanConvertDataType(const CVNRawDataType& from, const CVNRawDataType& to) {
    const int f = from.Type();
    const int t = to.Type();
    if (f >= 16 || t >= 16) return false;
    return (kConvertsTo[f] & Bit(t)) != 0;
}

void SetTrackNeedToImplement(bool value) { g_trackNeedToImplement = value; }
bool GetTrackNeedToImplement() { return g_trackNeedToImplement; }
void SetTrackNeedToImplementLater(bool value) { g_trackNeedToImplementLater = value; }
bool GetTrackNeedToImplementLater() { return g_trackNeedToImplementLater; }
