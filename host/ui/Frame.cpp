// Non-client drawing: the frame, caption and close box of top-level windows,
// borders and client edges of child windows, the menu bar and the windows'
// own scroll bars. Drawn through a window DC before the client paints, so the
// frame sizes here and the metrics in Window.cpp always agree.
#include <algorithm>

#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// The brush lives only for this call. FillRect takes it as an argument and never selects it into
// the DC, so the DeleteObject below is not refused. The fill leaves out r.right and r.bottom.
void Fill(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws a ring one pixel wide just inside r and leaves the interior as it was, so it can go over
// areas that are already filled.
void Frame(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// The triangle is placed around the middle of the box: a 17 by 17 box at (0, 0) has its centre at
// (8, 8), and direction 1 gives the points (4, 6), (12, 6) and (8, 10). Every value other than 0,
// 1 and 2 points right.
void Arrow(HDC dc, RECT box, int direction)
{
    // A small solid triangle pointing up (0), down (1), left (2) or right (3).
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    POINT p[3];
    switch (direction) {
    case 0: p[0] = {cx - 4, cy + 2}; p[1] = {cx + 4, cy + 2}; p[2] = {cx, cy - 2}; break;
    case 1: p[0] = {cx - 4, cy - 2}; p[1] = {cx + 4, cy - 2}; p[2] = {cx, cy + 2}; break;
    case 2: p[0] = {cx + 2, cy - 4}; p[1] = {cx + 2, cy + 4}; p[2] = {cx - 2, cy}; break;
    default: p[0] = {cx - 2, cy - 4}; p[1] = {cx - 2, cy + 4}; p[2] = {cx + 2, cy}; break;
    }
    HBRUSH b = CreateSolidBrush(0x606060);
    HGDIOBJ ob = SelectObject(dc, b);
    // Without the null pen Polygon would also trace the outline with the DC's current pen and make
    // the triangle larger and two-coloured.
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, 3);
    // The brush has to leave the DC before DeleteObject, which refuses an object that is still
    // selected.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
}

// Repeats the thumb arithmetic of ScrollThumb in FrameInput.cpp. Change both together, or a press
// will miss the thumb that is drawn here.
void ScrollBar(HDC dc, HWND hwnd, int bar, RECT r)
{
    Fill(dc, r, 0xF0F0F0);
    const SCROLLINFO& s = hwnd->scroll[bar].info;
    bool vertical = bar == SB_VERT;
    int len = vertical ? r.bottom - r.top : r.right - r.left;
    RECT a = r, b = r;
    if (vertical) {
        a.bottom = a.top + 17;
        b.top = b.bottom - 17;
    } else {
        a.right = a.left + 17;
        b.left = b.right - 17;
    }
    Arrow(dc, a, vertical ? 0 : 2);
    Arrow(dc, b, vertical ? 1 : 3);
    int range = s.nMax - s.nMin + 1;
    int track = len - 34;
    // The arrows are already drawn at this point; an empty range or a track of 8 pixels or less
    // just gets no thumb.
    if (range <= 0 || track <= 8)
        return;
    // With range 100, a page of 10 and a track of 166 pixels the thumb is 166 * 10 / 100 = 16
    // pixels long. It never goes below 8, and the product is taken in 64 bits because ranges can
    // be large.
    int thumb = s.nPage ? std::max(8, int(int64_t(track) * int(s.nPage) / range)) : 8;
    thumb = std::min(thumb, track);
    // The divisor is the number of steps the position can take. In the same example it is 100 - 10
    // = 90, so position 45 puts the thumb at 150 * 45 / 90 = 75, and position 90 at 150, the end
    // of the track.
    int pos = int(int64_t(track - thumb) * (s.nPos - s.nMin) / std::max(1, range - int(std::max(1u, s.nPage))));
    pos = std::clamp(pos, 0, track - thumb);
    RECT t = r;
    if (vertical) {
        t.top = r.top + 17 + pos;
        t.bottom = t.top + thumb;
        InflateRect(&t, -2, 0);
    } else {
        t.left = r.left + 17 + pos;
        t.right = t.left + thumb;
        InflateRect(&t, 0, -2);
    }
    Fill(dc, t, 0xCDCDCD);
}

} // namespace

namespace ui::detail {

void PaintNonClient(HWND hwnd)
{
    FrameMetrics m = Metrics(hwnd);
    if (m.left == 0 && m.top == 0 && m.right == 0 && m.bottom == 0)
        return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    // Draw in client-relative coordinates: the frame lies at negative offsets.
    SetViewportOrgEx(dc, m.left, m.top, nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    // The whole window in client coordinates, so its left and top are negative. Everything below
    // is placed from this rectangle and from the client size.
    RECT win{-m.left, -m.top, client.right + m.right, client.bottom + m.bottom};
    HFONT font = GetStockObject(DEFAULT_GUI_FONT);
    HGDIOBJ oldFont = SelectObject(dc, font);
    if (m.border) {
        RECT outer = win;
        bool top = hwnd->parent == nullptr;
        // Four strips cover the caption and menu band and the three other borders. The client area
        // is not touched, and the outline goes on last because the strips would cover it.
        Fill(dc, RECT{win.left, win.top, win.right, win.top + m.border + m.captionHeight + m.menuHeight}, 0xF0F0F0);
        Fill(dc, RECT{win.left, win.top, win.left + m.border, win.bottom}, 0xF0F0F0);
        Fill(dc, RECT{win.right - m.border, win.top, win.right, win.bottom}, 0xF0F0F0);
        Fill(dc, RECT{win.left, win.bottom - m.border, win.right, win.bottom}, 0xF0F0F0);
        Frame(dc, outer, top ? 0x646464 : 0x828790);
    }
    if (m.captionHeight) {
        bool active = GetActiveWindow() == hwnd;
        RECT cap{win.left + m.border, win.top + m.border, win.right - m.border, win.top + m.border + m.captionHeight};
        Fill(dc, cap, active ? RGB(153, 180, 209) : RGB(191, 205, 219));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0x000000);
        RECT text = cap;
        text.left += 6;
        // The class's small icon (or its large one scaled) before the title.
        HICON icon = hwnd->cls ? (hwnd->cls->iconSmall ? hwnd->cls->iconSmall : hwnd->cls->icon) : nullptr;
        // The title moves right only when an icon was really drawn. The icon takes 16 pixels from
        // offset 3, and the text then starts at 6 + 19 = 25.
        if (icon && (hwnd->style & WS_SYSMENU) &&
            DrawIconEx(dc, cap.left + 3, cap.top + (cap.bottom - cap.top - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL))
            text.left += 19;
        int buttons = CaptionButtonCount(hwnd);
        // Three buttons reserve 20 * 3 + 4 = 64 pixels, so a long title ends in an ellipsis before
        // it reaches them.
        text.right -= buttons ? 20 * buttons + 4 : 4;
        DrawText(dc, hwnd->text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        HPEN pen = CreatePen(PS_SOLID, 1, 0x202020);
        HGDIOBJ op = SelectObject(dc, pen);
        HGDIOBJ ob = SelectObject(dc, GetStockObject(NULL_BRUSH));
        // Grey where nothing can iconify the window: a minimise box, and a
        // close box that minimises, do nothing there.
        HPEN grey = ui::IconifyAvailable() ? nullptr : CreatePen(PS_SOLID, 1, 0xA0A0A0);
        for (int slot = 0; slot < buttons; ++slot) {
            // NonClientHit asks the same function for its boxes, which keeps the drawn buttons and
            // the places that react to the mouse identical.
            RECT b = CaptionButtonBox(cap, slot);
            const int kind = CaptionButtonKind(hwnd, slot);
            const bool greyed = grey && (kind == HTMINBUTTON || (kind == HTCLOSE && hwnd->closeMinimises));
            HGDIOBJ previous = greyed ? SelectObject(dc, grey) : nullptr;
            switch (kind) {
            case HTCLOSE:
                // LineTo leaves out its end pixel, so each end lies one step further than the
                // stroke. In a box 18 pixels wide both diagonals cover the offsets 5 to 13.
                MoveToEx(dc, b.left + 5, b.top + 4, nullptr);
                LineTo(dc, b.right - 4, b.bottom - 3);
                MoveToEx(dc, b.right - 5, b.top + 4, nullptr);
                LineTo(dc, b.left + 4, b.bottom - 3);
                break;
            case HTMAXBUTTON:
                if (hwnd->maximized) { // restore: two overlapping frames
                    Rectangle(dc, b.left + 4, b.top + 6, b.right - 6, b.bottom - 3);
                    MoveToEx(dc, b.left + 6, b.top + 6, nullptr);
                    LineTo(dc, b.left + 6, b.top + 4);
                    LineTo(dc, b.right - 4, b.top + 4);
                    LineTo(dc, b.right - 4, b.bottom - 5);
                    LineTo(dc, b.right - 6, b.bottom - 5);
                } else
                    Rectangle(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 3);
                break;
            default:
                MoveToEx(dc, b.left + 4, b.bottom - 4, nullptr);
                LineTo(dc, b.right - 4, b.bottom - 4);
                break;
            }
            if (greyed)
                SelectObject(dc, previous);
        }
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(pen);
        if (grey)
            DeleteObject(grey);
    }
    if (m.menuHeight) {
        RECT bar{win.left + m.border, win.top + m.border + m.captionHeight, win.right - m.border,
                 win.top + m.border + m.captionHeight + m.menuHeight};
        Fill(dc, bar, 0xFFFFFF);
        PaintMenuBar(hwnd, dc, bar);
    }
    if (m.edge) {
        // The edge runs around the client area and the scroll bars together, hence the extra 17
        // pixels on a side that has a bar.
        RECT e{-m.edge, -m.edge, client.right + m.edge + ((hwnd->style & WS_VSCROLL) ? 17 : 0),
               client.bottom + m.edge + ((hwnd->style & WS_HSCROLL) ? 17 : 0)};
        DrawEdge(dc, &e, m.edge == 2 ? EDGE_SUNKEN : 0x2 /* BDR_SUNKENOUTER */, BF_RECT);
    }
    if (hwnd->style & WS_VSCROLL)
        ScrollBar(dc, hwnd, SB_VERT, RECT{client.right, 0, client.right + 17, client.bottom});
    if (hwnd->style & WS_HSCROLL)
        ScrollBar(dc, hwnd, SB_HORZ, RECT{0, client.bottom, client.right, client.bottom + 17});
    // With both bars present the square where they meet belongs to neither of them and has to be
    // filled separately.
    if ((hwnd->style & WS_VSCROLL) && (hwnd->style & WS_HSCROLL))
        Fill(dc, RECT{client.right, client.bottom, client.right + 17, client.bottom + 17}, 0xF0F0F0);
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd, dc);
}

} // namespace ui::detail
