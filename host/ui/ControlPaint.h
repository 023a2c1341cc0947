// Internal: the drawing and classification helpers every built-in control
// source shares (solid fills and frames, painting through Begin/EndPaint with
// the window's font, the class test, the dialog-code bits a control answers
// to WM_GETDLGCODE). Not for modules.
#pragma once

#include <strings.h>

#include "host/ui/WindowImpl.h"

namespace ui::detail {

inline constexpr LRESULT DLGC_WANTARROWS = 0x1;
inline constexpr LRESULT DLGC_WANTTAB = 0x2;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x4;
inline constexpr LRESULT DLGC_HASSETSEL = 0x8;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x10;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x20;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x40;
inline constexpr LRESULT DLGC_WANTCHARS = 0x80;
inline constexpr LRESULT DLGC_STATIC = 0x100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

inline void FillColor(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

inline void FrameColor(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// Paints through Begin/EndPaint with the window's font selected and a
// transparent text background; `draw(dc, clientRect)` does the rest.
template <typename F>
void Paint(HWND hwnd, F draw)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, hwnd->font ? hwnd->font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        RECT r;
        GetClientRect(hwnd, &r);
        draw(dc, r);
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

// Whether w is a live window of the named class (case-insensitive, as class
// names are).
inline bool IsClass(HWND w, const char* name)
{
    char buf[64];
    return IsWindow(w) && GetClassName(w, buf, sizeof buf) && strcasecmp(buf, name) == 0;
}

} // namespace ui::detail
