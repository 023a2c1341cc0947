// Painting of sub-operator boxes, and of every box in the navigator.
//
// A box paints, in this order: its socket plates, its body (grey 210,
// outlined in the frame colour, which tells activity and highlight), the
// white title highlight when selected, its icon, its open/close mark (not in
// a closed group), the stubs from the sockets to the body with the bus along
// the title area, its title fitted into the room right of the icon (italic
// when the sub-operator is instanced) and the red comments mark. The hooks
// outside the box paint themselves.
#include <string>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemPainting.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

using namespace painting;

namespace {

void PaintSubop(DMSubop* box, HDC dc, POINT location, bool selected) {
    IPDViewItem* state = box->GetViewItem(0);
    if (!state || !dc) return;
    BoxFrame f = BoxFrameAt(box, location);
    POINT title = box->GetTitleOrigin(0);
    const int ix = title.x, iy = title.y;

    KeepSelection keep(dc);
    HBRUSH body = CreateSolidBrush(kBodyFill);
    HBRUSH highlight = CreateSolidBrush(kHighlightFill);
    HPEN outline = CreatePen(PS_SOLID, 1, box->GetFrameColor());
    HPEN stub = CreatePen(PS_SOLID, 1, box->GetLabelColor());
    SelectObject(dc, outline);
    SelectObject(dc, body);

    PaintSocketPlates(dc, box, f, state, state->GetOutputType(), box->GetTextColor(0));
    SelectObject(dc, body);
    Rectangle(dc, f.item.x, f.bodyTop, f.item.x + f.width, f.bodyTop + f.height);

    if (selected) {
        RECT r{ix + 21, f.flipped ? iy + 2 : iy + 1, f.width - 2, f.flipped ? iy + 21 : iy + 19};
        OffsetRect(&r, f.layout.x, f.layout.y);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, highlight);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    DrawBitmap(dc, box->GetIconBitmap(0), f.layout.x + ix, f.layout.y + iy, 21, 21);
    PaintOpenCloseMark(dc, box, f);

    SelectObject(dc, stub);
    StubRows rows;
    RECT out = box->GetOutputSocket();
    rows.outputFrom = f.flipped ? int(out.top) : iy + 21;
    rows.outputTo = f.flipped ? iy : int(out.bottom);
    rows.busY = f.flipped ? iy + 21 : iy - 1;
    rows.busLeft = ix + 10;
    PaintStubs(dc, box, f, state, rows);
    SelectObject(dc, body);

    // The title: right of the icon when the sub-operator supplies icons.
    int tx = state->HasIcon() ? ix + 21 + 6 : 6;
    SelectObject(dc, state->IsInstanced() ? box->GetItalicFont() : box->GetTitleFont());
    FittedText text = FitText(dc, box->GetLabel().str(), f.width - tx - 3);
    WriteFitted(dc, text, f.layout.x + tx, f.bodyTop + (f.flipped ? 10 : 12), box->GetTextColor(0));

    if (state->HasComments() && ix + 21 + 9 < f.width) {
        POINT mark[3] = {POINT{ix + 21, iy + 1}, POINT{ix + 27, iy + 1}, POINT{ix + 21, iy + 7}};
        HRGN region = PolygonRegion(mark, 3, f.layout);
        HBRUSH red = CreateSolidBrush(kCommentsMark);
        FillRgn(dc, region, red);
        DeleteObject(red);
        DeleteObject(region);
    }

    // Everything created here is deselected before it is deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(stub);
    DeleteObject(outline);
    DeleteObject(highlight);
    DeleteObject(body);
}

}  // namespace

void DMSubop::Draw(CDC* dc) { PaintSubop(this, dc ? dc->GetSafeHdc() : nullptr, GetLocation(), IsSelected()); }

void DMSubop::DrawAt(CDC* dc, POINT position) {
    PaintSubop(this, dc ? dc->GetSafeHdc() : nullptr, position, IsSelected());
}

void DMOperator::DrawSketch(CDC* dc, float scale, POINT offset) {
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    if (!hdc) return;
    KeepSelection keep(hdc);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x000000);
    HBRUSH brush = CreateSolidBrush(kSketchFill);
    SelectObject(hdc, pen);
    SelectObject(hdc, brush);
    SIZE size = GetSize();
    POINT loc = GetLocation();
    // Each product is truncated before the offset is added.
    int left = int(float(loc.x) * scale) + offset.x;
    int top = int(float(loc.y + kHookRow) * scale) + offset.y;
    Rectangle(hdc, left, top, left + int(float(size.cx) * scale), top + int(float(size.cy) * scale));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

}  // namespace RADudeda
