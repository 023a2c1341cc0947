// What the painting of the Data View's items shares: keeping the DC's
// selection, fitting titles, bitmaps drawn whole or through a clip, and the
// parts of the box recipe that sub-operator boxes and block boxes share.
#include "dataoperator/dataview/items/ItemPainting.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda::painting {

// GetCurrentObject only looks the handles up, so making this object changes nothing in the DC. The
// handles are borrowed: they are selected again at the end and not deleted. A painter that deletes
// its own pen or brush must do so after this object has gone, or after selecting another, because
// GDI does not delete a pen or brush that is still selected.
KeepSelection::KeepSelection(HDC dc)
    : m_dc(dc),
      m_pen(GetCurrentObject(dc, OBJ_PEN)),
      m_brush(GetCurrentObject(dc, OBJ_BRUSH)),
      m_font(GetCurrentObject(dc, OBJ_FONT)) {}

KeepSelection::~KeepSelection() {
    if (m_pen) SelectObject(m_dc, m_pen);
    if (m_brush) SelectObject(m_dc, m_brush);
    if (m_font) SelectObject(m_dc, m_font);
}

namespace {

// Measures with the font selected in dc, so the title's font must be selected before FitText runs.
SIZE Extent(HDC dc, const std::string& s) {
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
    return size;
}

// Removes the last whole (UTF-8) character.
void DropLastCharacter(std::string& s) {
    if (s.empty()) return;
    // Continuation bytes have the form 10xxxxxx, so the walk goes back to the byte that starts the
    // character. For a text ending in C3 A9 it steps from A9 to C3, and the resize drops both,
    // leaving no half character for the text output.
    size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

}  // namespace

FittedText FitText(HDC dc, const std::string& text, int room) {
    FittedText out;
    SIZE size = Extent(dc, text);
    out.height = size.cy;
    // An empty text is 0 wide, so it counts as shown in a room of 0 or more; a negative room shows
    // nothing.
    if (size.cx <= room) {
        out.text = text;
        out.shown = true;
        return out;
    }
    std::string shortened = text;
    // A character is dropped before each try, so "Data" is tried as "Dat...", "Da...", "D..." and
    // at last "..." alone, after which the loop ends. Each candidate is measured anew because
    // character widths differ, and the first that fits is the longest.
    while (!shortened.empty()) {
        DropLastCharacter(shortened);
        std::string candidate = shortened + "...";
        size = Extent(dc, candidate);
        out.height = size.cy;
        if (size.cx <= room) {
            out.text = candidate;
            out.shown = true;
            return out;
        }
    }
    return out;
}

void WriteFitted(HDC dc, const FittedText& fitted, int x, int middleY, COLORREF color) {
    if (!fitted.shown) return;
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    // With a height of 13 and a middleY of 20 the top is 20 - 6 = 14.
    TextOut(dc, x, middleY - fitted.height / 2, fitted.text.c_str(), int(fitted.text.size()));
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
    if (!bitmap) return;
    DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, x, y, width, height, DST_BITMAP);
}

void DrawBitmapClipped(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, HRGN clip) {
    if (!bitmap || !clip) return;
    // Clip regions are in device coordinates; the region is given in logical
    // ones. Saving the DC keeps whatever clip it had, so that it comes back.
    POINT viewport{0, 0};
    GetViewportOrgEx(dc, &viewport);
    // CombineRgn needs an existing region to write into, hence the empty one. Working on a copy
    // leaves the caller's region unmoved: with a viewport origin of (10, 20), a left edge of 5
    // becomes 15 in the copy alone.
    HRGN device = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(device, clip, nullptr, RGN_COPY);
    OffsetRgn(device, viewport.x, viewport.y);
    int saved = SaveDC(dc);
    // RGN_AND narrows the clip already set, so the bitmap cannot spill outside the area being
    // repainted.
    ExtSelectClipRgn(dc, device, RGN_AND);
    DrawBitmap(dc, bitmap, x, y, width, height);
    RestoreDC(dc, saved);
    DeleteObject(device);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    // Polyline neither uses nor moves the DC's current position, so calls do not depend on each
    // other.
    POINT p[2] = {POINT{x0, y0}, POINT{x1, y1}};
    Polyline(dc, p, 2);
}

HRGN PolygonRegion(const POINT* points, int count, POINT offset) {
    HRGN r = CreatePolygonRgn(points, count, ALTERNATE);
    OffsetRgn(r, offset.x, offset.y);
    return r;
}

// ---- the box recipe ----

BoxFrame BoxFrameAt(DMOperator* box, POINT mapLocation) {
    BoxFrame f;
    POINT view = box->GetDataMap() ? box->GetDataMap()->GetViewOrigin() : POINT{0, 0};
    f.item = POINT{mapLocation.x - view.x, mapLocation.y - view.y};
    // A row height of 7 means the hook row lies above the body. For an item at y 100 the layout
    // origin is then 100 and the body starts at layout row 7; otherwise the layout origin is 107,
    // the body's own top. The body starts at 107 in both cases.
    f.upperRow = box->GetRowHeight() == kHookRow;
    f.layout = POINT{f.item.x, f.item.y + (f.upperRow ? 0 : kHookRow)};
    f.bodyTop = f.item.y + kHookRow;
    SIZE size = box->GetSize();
    f.width = size.cx;
    f.height = size.cy;
    f.flipped = box->IsFlipped();
    return f;
}

namespace {

// A plate: the socket rectangle reaching 1 pixel into the body, outlined with
// the selected pen and filled with a colour.
void Plate(HDC dc, RECT r, bool towardBottom, const BoxFrame& f, COLORREF fill) {
    // The edge that grows is the one facing the body, which joins the plate to it. The rectangle
    // is still in layout coordinates here and is moved to window pixels afterwards.
    if (towardBottom)
        r.bottom += 1;
    else
        r.top -= 1;
    OffsetRect(&r, f.layout.x, f.layout.y);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old);
    DeleteObject(brush);
}

}  // namespace

// The small font is still selected on return when inputs were numbered, so the caller has to
// select its own font again before writing a title.
void PaintSocketPlates(HDC dc, DMOperator* box, const BoxFrame& f, IPDViewItem* inputs, CVNRawDataType outputType,
                       COLORREF numberColor) {
    if (box->HasInputs()) {
        int n = box->NumInputHooks();
        // The count includes hidden sockets, and the numbers follow the input index: if only
        // inputs 0 and 2 of three are visible, they are labelled 1 and 3.
        bool numbered = n >= 2;
        if (numbered) {
            SelectObject(dc, box->GetSmallFont());
            SetTextColor(dc, numberColor);
            SetBkMode(dc, TRANSPARENT);
        }
        for (int i = 0; i < n; ++i) {
            if (!box->IsInputVisible(i)) continue;
            RECT socket = box->GetInputSocket(i);
            RECT plate = socket;
            // A socket from 10 to 20 gets a plate from 10 to 16, and its number starts at 15 + 3 =
            // 18, just right of the plate.
            if (numbered) plate.right = (plate.left + plate.right) / 2 + 1;
            CVNRawDataType type = inputs ? inputs->GetInputType(i) : CVNRawDataType::Undef;
            Plate(dc, plate, !f.flipped, f, type.FillColor());
            if (numbered) {
                std::string number = std::to_string(i + 1);
                int x = f.layout.x + (socket.left + socket.right) / 2 + 3;
                int y = f.flipped ? f.layout.y + socket.top - 1 - 1 : f.layout.y - 5;
                TextOut(dc, x, y, number.c_str(), int(number.size()));
            }
        }
    }
    if (box->HasFilter()) Plate(dc, box->GetFilterSocket(), !f.flipped, f, CVNRawDataType::Bool.FillColor());
    // The direction is the reverse of the inputs' and the filter's, because the output lies on the
    // opposite side of the body.
    if (box->HasOutput()) Plate(dc, box->GetOutputSocket(), f.flipped, f, outputType.FillColor());
}

void PaintOpenCloseMark(HDC dc, DMOperator* box, const BoxFrame& f) {
    if (box->InClosedGroup()) return;
    POINT c = box->GetActivityButtonOrigin();
    // The right angle is at the bottom right, and the corners lie just outside the 10 by 10
    // bitmap, so its last row and column are not cut off.
    POINT triangle[3] = {POINT{c.x - 1, c.y + 11}, POINT{c.x + 11, c.y + 11}, POINT{c.x + 11, c.y - 1}};
    HRGN clip = PolygonRegion(triangle, 3, f.layout);
    DrawBitmapClipped(dc, box->GetActivityBitmap(), f.layout.x + c.x, f.layout.y + c.y, 10, 10, clip);
    DeleteObject(clip);
}

void PaintStubs(HDC dc, DMOperator* box, const BoxFrame& f, IPDViewItem* head, const StubRows& rows) {
    auto line = [&](int x, int y0, int y1) { Line(dc, f.layout.x + x, f.layout.y + y0, f.layout.x + x, f.layout.y + y1); };
    auto middle = [](const RECT& r) { return int(r.left + r.right) / 2; };
    if (box->HasOutput()) line(middle(box->GetOutputSocket()), rows.outputFrom, rows.outputTo);
    int right = 0;
    if (box->HasInputs()) {
        // Without a head no input stub is drawn.
        int n = std::min(head ? head->NumInputs() : 0, box->NumInputHooks());
        for (int i = 0; i < n; ++i) {
            if (!box->IsInputVisible(i)) continue;
            RECT r = box->GetInputSocket(i);
            // Unflipped stubs run from row 0 to 7 + 2 = 9, where the end pixel is left out, so row
            // 8 is the last one painted.
            if (f.flipped)
                line(middle(r), r.top - 3, r.bottom);
            else
                line(middle(r), 0, kHookRow + 2);
        }
        // The bus is measured over all visible sockets, not just those with a stub. With 2 inputs
        // on the head and 4 visible sockets, two stubs are drawn but the bus still reaches the
        // fourth socket.
        for (int i = 0; i < box->NumInputHooks(); ++i)
            if (box->IsInputVisible(i)) right = std::max(right, middle(box->GetInputSocket(i)));
    }
    if (box->HasFilter()) {
        RECT r = box->GetFilterSocket();
        // For an unflipped socket from row 0 to 7, a wired filter's stub starts at 0 and an
        // unwired one's at 3; both run to row 9.
        bool wired = head && head->GetFilterNode() != nullptr;
        int centre = int(r.top + r.bottom) / 2;
        if (f.flipped)
            line(middle(r), wired ? r.bottom : centre, r.top - 3);
        else
            line(middle(r), wired ? 0 : centre, r.bottom + 2);
        right = std::max(right, middle(r));
    }
    if (box->HasFilter() || box->HasInputs())
        Line(dc, f.layout.x + rows.busLeft, f.layout.y + rows.busY, f.layout.x + right + 1, f.layout.y + rows.busY);
}

}  // namespace RADudeda::painting
