// Painting of group frames, in the graph window and in the navigator.
//
// A frame is a rectangle in the group's colour, outlined grey (0x787878 open,
// 0xA0A0A0 closed, white while selected), with a title bar (0x787878 with a
// white title, or white with a black one while selected) carrying the
// padlock of the open state, a round mark in the group's colour and, with
// comments, a red triangle. When the window's buffered DC paints, a
// transparent group's fill is blended over what lies under it and the
// padlock is drawn through its mask, so only the lock itself covers the bar;
// any other DC (a plain memory DC, a drag layer) gets the opaque fill and the
// padlock picture as it stands. A highlighted group (pressed, dragged) is
// outlined once more.
#include "common/PluginCommon.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/ItemPainting.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

using namespace painting;

namespace {

constexpr COLORREF kTitleBar = 0x787878;
constexpr COLORREF kClosedOutline = 0xA0A0A0;
constexpr COLORREF kDraggedOutline = 0xAA140F;
constexpr int kLockWidth = 16;
constexpr int kLockHeight = 12;

// The padlock images (closed, open) and their masks (closed, open), shared
// per module.
constexpr int kLockIds[4] = {478, 480, 481, 482};

HBITMAP GroupLockPicture(HBITMAP* lockImages, int index) {
    if (!lockImages[index])
        lockImages[index] = static_cast<HBITMAP>(LoadImage(CorvaneShared::PluginModuleHandle(),
                                                           MAKEINTRESOURCE(kLockIds[index]), IMAGE_BITMAP,
                                                           kLockWidth, kLockHeight, LR_SHARED));
    return lockImages[index];
}

}  // namespace

// Paints the frame with its top-left corner at a map point. blendAlways: the
// drag image blends the fill whatever the group's transparency flag says.
static void PaintGroup(DMGroup* group, CDC* cdc, POINT mapPoint, HBITMAP* lockImages, bool blendAlways) {
    HDC dc = cdc ? cdc->GetSafeHdc() : nullptr;
    IPDViewGroup* state = group->GetViewGroup();
    if (!state || !dc) return;
    // Only the window's buffered DC composes over what it already holds.
    DMBufferedDC* buffered =
        cdc->IsKindOf(RUNTIME_CLASS(DMBufferedDC)) ? static_cast<DMBufferedDC*>(cdc) : nullptr;
    POINT view = group->GetDataMap() ? group->GetDataMap()->GetViewOrigin() : POINT{0, 0};
    POINT p{mapPoint.x - view.x, mapPoint.y - view.y};
    const DMGroup::Layout& layout = group->GetLayout();
    RECT frame = layout.frame, title = layout.title;
    OffsetRect(&frame, p.x, p.y);
    OffsetRect(&title, p.x, p.y);
    bool selected = group->IsSelected();
    bool closed = group->IsClosed();
    COLORREF color = COLORREF(state->GetColor()) & 0xFFFFFF;
    COLORREF outlineColor = selected ? kHighlightFill : (closed ? kClosedOutline : kTitleBar);

    KeepSelection keep(dc);
    HPEN outline = CreatePen(PS_SOLID, 1, outlineColor);
    HBRUSH fill = CreateSolidBrush(color);
    SelectObject(dc, outline);
    SelectObject(dc, fill);
    if (buffered && (blendAlways || state->IsTransparent())) {
        buffered->FillRectAlpha(frame, color, state->GetTransparency());
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
        SelectObject(dc, fill);
    } else {
        Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    }

    HBRUSH bar = CreateSolidBrush(selected ? kHighlightFill : kTitleBar);
    FillRect(dc, &title, bar);
    DeleteObject(bar);

    const int lock = closed ? 0 : 1;
    const POINT lockAt{title.right - 33, title.top + 2};
    HBITMAP lockImage = GroupLockPicture(lockImages, lock);
    HBITMAP lockMask = buffered ? GroupLockPicture(lockImages, lock + 2) : nullptr;
    if (buffered && lockImage && lockMask)
        buffered->BlendMasked(lockAt, lockImage, lockMask);
    else
        DrawBitmap(dc, lockImage, lockAt.x, lockAt.y, kLockWidth, kLockHeight);

    int c = (title.top + title.bottom) / 2;
    HPEN markPen = CreatePen(PS_SOLID, 1, color);
    SelectObject(dc, markPen);
    Ellipse(dc, title.right - 13, c - 5, title.right - 3, c + 5);

    if (state->HasComments()) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(region, HRGN(group->GetCommentsRegion().m_hObject), nullptr, RGN_COPY);
        OffsetRgn(region, p.x, p.y);
        HBRUSH red = CreateSolidBrush(kCommentsMark);
        FillRgn(dc, region, red);
        DeleteObject(red);
        DeleteObject(region);
    }

    {
        KeepSelection keepFont(dc);
        SelectObject(dc, group->GetTitleFont());
        FittedText text = FitText(dc, group->GetLabel().str(), int(title.right - title.left) - 49);
        WriteFitted(dc, text, p.x + 8, c, selected ? 0x000000 : 0xFFFFFF);
    }

    int highlight = group->GetHighlight();
    HPEN highlightPen = nullptr;
    if (highlight != 0) {
        COLORREF h = highlight == 1 ? kHighlightFill : (highlight == 2 ? kDraggedOutline : outlineColor);
        highlightPen = CreatePen(PS_SOLID, 1, h);
        SelectObject(dc, highlightPen);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
    }

    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (highlightPen) DeleteObject(highlightPen);
    DeleteObject(markPen);
    DeleteObject(fill);
    DeleteObject(outline);
}

void DMGroup::Draw(CDC* dc) { PaintGroup(this, dc, GetLocation(), m_lockImages, false); }

void DMGroup::DrawAt(CDC* dc, POINT position) { PaintGroup(this, dc, position, m_lockImages, true); }

void DMGroup::DrawSketch(CDC* dc, float scale, POINT offset) {
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    if (!hdc || !m_group) return;
    RECT r = GetRect();
    int left = int(float(r.left) * scale + float(offset.x));
    int top = int(float(r.top) * scale + float(offset.y));
    int width = int(float(r.right - r.left) * scale + 1.0f);
    int height = int(float(r.bottom - r.top) * scale + 1.0f);
    RECT sketch{left, top, left + width, top + height};
    HBRUSH brush = CreateSolidBrush(COLORREF(m_group->GetColor()) & 0xFFFFFF);
    FillRect(hdc, &sketch, brush);
    DeleteObject(brush);
}

}  // namespace RADudeda
