// What the painting tests share: painting an item with the check that the
// device context comes back as it was and nothing leaks, colour constants of
// the boxes, and pixel searches over areas.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/base/ColorRef.h"
#include "host/ui/AfxWin.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {

constexpr COLORREF kBackground = RGB(197, 197, 197);
constexpr COLORREF kBody = RGB(210, 210, 210);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey117 = RGB(117, 117, 117);
constexpr COLORREF kDragged = RGB(15, 20, 170);
constexpr COLORREF kPartner = RGB(247, 235, 82);
constexpr COLORREF kCommentsRed = RGB(255, 100, 100);

// The selected pen, brush and font, the clip box and the live GDI objects.
struct DcState {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    RECT clip{0, 0, 0, 0};
    int clipKind = 0;
    int live = 0;
};
inline DcState CaptureState(CDC* dc) {
    DcState s;
    s.pen = GetCurrentObject(dc->m_hDC, OBJ_PEN);
    s.brush = GetCurrentObject(dc->m_hDC, OBJ_BRUSH);
    s.font = GetCurrentObject(dc->m_hDC, OBJ_FONT);
    s.clipKind = GetClipBox(dc->m_hDC, &s.clip);
    s.live = ui::LiveGdiObjectCount();
    return s;
}

// Runs a paint and checks that the DC's selection and clip are those from
// before and that no GDI object was left alive. The item paints once into a
// scratch DC first, so that the pictures its owners load once on first use
// (kept for the process) are not counted as a leak.
inline void Checked(CDC* dc, const std::function<void(CDC*)>& paint, const std::string& what) {
    {
        OffscreenDC scratch(8, 8);
        paint(scratch.dc());
    }
    DcState before = CaptureState(dc);
    paint(dc);
    DcState after = CaptureState(dc);
    EXPECT_EQ(after.pen, before.pen) << what << ": the pen from before is selected again";
    EXPECT_EQ(after.brush, before.brush) << what << ": the brush from before is selected again";
    EXPECT_EQ(after.font, before.font) << what << ": the font from before is selected again";
    EXPECT_EQ(after.clipKind, before.clipKind) << what << ": the clip is kept";
    EXPECT_TRUE(EqualRect(&after.clip, &before.clip)) << what << ": the clip box is kept";
    EXPECT_EQ(after.live, before.live) << what << ": every GDI object made for the paint is deleted";
}
inline void PaintItem(DMItem* item, CDC* dc, const std::string& what = "Draw") {
    Checked(dc, [item](CDC* d) { item->Draw(d); }, what);
}

// How many pixels of a rectangle (right and bottom exclusive) have a colour.
inline int CountColor(OffscreenDC& dc, const RECT& r, COLORREF color) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (dc.Pixel(x, y) == color) ++n;
    return n;
}
// How many pixels of a rectangle are not one colour.
inline int CountOther(OffscreenDC& dc, const RECT& r, COLORREF color) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (dc.Pixel(x, y) != color) ++n;
    return n;
}
// How many pixels of a rectangle show ink of a colour written on paper of
// another: text is antialiased, so its pixels lie between the two colours;
// a pixel counts when every channel lies on that blend (within 3) at least
// 60 % of the way from the paper to the ink.
inline bool IsInk(COLORREF p, COLORREF ink, COLORREF paper) {
    const int pc[3] = {GetRValue(p), GetGValue(p), GetBValue(p)};
    const int ic[3] = {GetRValue(ink), GetGValue(ink), GetBValue(ink)};
    const int bc[3] = {GetRValue(paper), GetGValue(paper), GetBValue(paper)};
    int k = 0;
    for (int c = 1; c < 3; ++c)
        if (std::abs(ic[c] - bc[c]) > std::abs(ic[k] - bc[k])) k = c;
    if (ic[k] == bc[k]) return false;
    double f = double(pc[k] - bc[k]) / double(ic[k] - bc[k]);
    if (f < 0.6 || f > 1.02) return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(pc[c] - (bc[c] + f * (ic[c] - bc[c]))) > 3.0) return false;
    return true;
}
inline int CountInk(OffscreenDC& dc, const RECT& r, COLORREF ink, COLORREF paper) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (IsInk(dc.Pixel(x, y), ink, paper)) ++n;
    return n;
}

// The rightmost column of a rectangle holding a pixel of a colour (-1: none).
inline int RightmostOf(OffscreenDC& dc, const RECT& r, COLORREF color) {
    for (int x = r.right - 1; x >= r.left; --x)
        for (int y = r.top; y < r.bottom; ++y)
            if (dc.Pixel(x, y) == color) return x;
    return -1;
}

// A pixel of a bitmap (the pictures the items draw unchanged).
inline COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bitmap);
    COLORREF c = GetPixel(mem, x, y);
    SelectObject(mem, old);
    DeleteDC(mem);
    return c;
}

inline std::string Hex(COLORREF c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06X", unsigned(c));
    return buffer;
}

}  // namespace dataview_test
