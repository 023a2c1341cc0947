// The graph window's side of a depot drag: the translucent outline of the box
// that a drop would create, following the pointer, and the creation of the
// new sub-operator at the drop point.
//
// The outline is drawn straight into the window: the area of the old and the
// new outline is painted afresh off screen (background and items), the
// class's picture and the label "New <name>" go into the buffer's
// transparent layer, and the layer is blended over the items. The window
// keeps the rectangle of the outline last drawn, so the next move, the drag
// leaving or the drop paints it away. The picture is 406 and the label is
// cut with "..." to the box width less 34 (FitDropLabel).
//
// The drop creates the box at the drop point plus the scroll position, in the
// outermost open group under the 102 x 41 box, in one "Create Sub-Opereator"
// step (the text as the module's string table has it); a class the host
// cannot create leaves no step.
#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/depot/COleListDropTarget.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ClassDesc.h"
#include "host/object/ReferenceTarget.h"

namespace RADudeda {

namespace {

constexpr COLORREF kDropBackground = 0xC5C5C5;
constexpr char kEllipsis[] = "...";

// The start of the last whole UTF-8 character of a text.
size_t LastCharacterStart(const std::string& text) {
    size_t i = text.size();
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

std::string FitDropLabel(const std::string& label, int boxWidth,
                         const std::function<int(const std::string&)>& textWidth) {
    const int room = boxWidth - kDropLabelMargin;
    if (textWidth(label) <= room) return label;
    std::string kept = label;
    while (!kept.empty() && textWidth(kept + kEllipsis) > room) kept.erase(LastCharacterStart(kept));
    return kept + kEllipsis;
}

void DataMap::TrackDrop(const char* name, HBITMAP bitmap, const RECT& rect) {
    if (!m_hWnd) return;
    RECT area = rect;
    if (!IsRectEmpty(&m_dropOutline)) UnionRect(&area, &area, &m_dropOutline);
    InflateRect(&area, 1, 1);
    const POINT o = GetViewOrigin();
    RECT mapArea = area;
    OffsetRect(&mapArea, o.x, o.y);
    InvalidateMapRect(mapArea);
    if (IsRectEmpty(&m_dirty)) m_dirty = mapArea;  // redraw switched off: the outline still follows

    RECT client = m_dirty;
    OffsetRect(&client, -o.x, -o.y);
    {
        DMBufferedDC dc(this, client);
        CBrush background(kDropBackground);
        CBrush* oldBrush = dc.SelectObject(&background);
        CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
        dc.Rectangle(client.left, client.top, client.right + 1, client.bottom + 1);
        dc.SelectObject(oldBrush);
        if (oldPen) dc.SelectObject(oldPen->m_hObject);
        OnPaintCallback paint(&dc);
        ApplyCallback(&paint);

        CDC* layer = dc.BeginTransparentLayer();
        if (layer) {
            CBrush key(DMBufferedDC::kKeyColor);
            CBrush* oldLayerBrush = layer->SelectObject(&key);
            CGdiObject* oldLayerPen = layer->SelectStockObject(NULL_PEN);
            layer->Rectangle(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
            layer->SelectObject(oldLayerBrush);
            if (oldLayerPen) layer->SelectObject(oldLayerPen->m_hObject);
            if (bitmap) {
                CDC picture;
                picture.CreateCompatibleDC(layer);
                HGDIOBJ previous = ::SelectObject(picture.m_hDC, bitmap);
                BITMAP info{};
                ::GetObject(bitmap, sizeof info, &info);
                const int w = std::min<int>(info.bmWidth, rect.right - rect.left);
                const int h = std::min<int>(info.bmHeight, rect.bottom - rect.top);
                if (w > 0 && h > 0) layer->BitBlt(rect.left, rect.top, w, h, &picture, 0, 0, SRCCOPY);
                ::SelectObject(picture.m_hDC, previous);
            }
            CFont* oldFont = layer->SelectObject(&m_font);
            layer->SetBkMode(TRANSPARENT);
            layer->SetTextColor(RGB(0, 0, 0));
            const std::string label =
                FitDropLabel(std::string("New ") + (name ? name : ""), rect.right - rect.left,
                             [layer](const std::string& text) { return int(layer->GetTextExtent(text).cx); });
            layer->TextOut(rect.left + kDropLabelOffset.x, rect.top + kDropLabelOffset.y, label);
            if (oldFont) layer->SelectObject(oldFont);
            dc.BlendTransparentLayer(rect);
        }
    }
    EmptyDirtyRect();
    m_dropOutline = rect;
}

void DataMap::ClearDropOutline() {
    if (IsRectEmpty(&m_dropOutline)) return;
    RECT area = m_dropOutline;
    InflateRect(&area, 1, 1);
    m_dropOutline = RECT{0, 0, 0, 0};
    if (!m_hWnd) return;
    const POINT o = GetViewOrigin();
    OffsetRect(&area, o.x, o.y);
    InvalidateMapRect(area);
    SendMessage(WM_PAINT);
}

bool DataMap::CreateSubopAt(ClassDesc* classDesc, POINT mapPoint, SIZE groupProbe) {
    if (!classDesc || !m_operator) return false;
    GroupsOverBoxSearchCallback over(
        RECT{mapPoint.x, mapPoint.y, mapPoint.x + groupProbe.cx, mapPoint.y + groupProbe.cy}, true);
    ApplyCallback(&over);
    DMGroup* target = over.GetOutermostGroup();

    DataViewUndoStep step(this, true);
    auto* item = new DMSubop(classDesc->ClassID(), this);
    if (!item->HasState()) {
        // The host made nothing usable: no step and nothing added. A class
        // that made no object has told the user already; an object without
        // the editor's state is released and reported here.
        step.Cancel();
        if (ReferenceTarget* made = item->GetSubOperator(0)) {
            made->DeleteThis();
            ShowErrorMessage(IDS_DV_CANNOT_CREATE_OBJECT);
        }
        delete item;
        return false;
    }
    item->GetViewItem(0)->SetLocation(mapPoint.x, mapPoint.y);
    AddSubop(item, true);
    if (target) item->AttachToGroup(target, false);
    step.Accept(IDS_DV_CREATE_SUBOP);
    return true;
}

}  // namespace RADudeda
