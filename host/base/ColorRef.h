// COLORREF: a 32-bit colour 0x00BBGGRR, red in the low byte. Drawing back ends
// that take RGBA must swap channels when converting.
#pragma once

#include "host/base/WinTypes.h"

typedef DWORD COLORREF;

constexpr COLORREF RGB(int r, int g, int b) {
    return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
