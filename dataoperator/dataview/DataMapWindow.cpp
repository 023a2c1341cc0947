// The graph window as a window: creation, painting through the off-screen
// buffer, scroll bars and the wheel, the navigator's upkeep, free places for
// new boxes and the private messages other parts of the editor send.
//
// Painting draws only the dirty rectangle (map coordinates), which items and
// edits grow through InvalidateMapRect. A repaint the window did not ask for
// (uncovering, activation) starts from the update region instead, grown by 10
// pixels and to every item it touches, so that partly uncovered items are
// painted whole. The background is 0xC5C5C5; the copy to the screen is one
// pixel short of the dirty rectangle, which carries that extra pixel.
//
// Creation makes the navigator as a hidden sibling (the frame places and
// shows it) and registers the drag format of the depot; a failure shows
// ShowErrorCodeMessage and fails the creation. Scrolling moves the operator's
// scroll position (lines of 5, pages, thumb, ends; held to +-1,000,000) and
// repaints the whole view; hiding a bar repaints its 20-pixel strip.
//
// Who sends the private messages (DataMap.h): the operator sends 0x466
// (rebuild) when types change (71811), 0x46C when a box or its validity
// changes (71825, 71832), and 0x468 after paste, clone, redo and keyboard
// moves (SendToDataMap); new items are placed through FindVacantLocation
// while the window is open.
#include <algorithm>
#include <cstdlib>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/depot/COleListDropTarget.h"
#include "dataoperator/dataview/items/DMItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/DragDrop.h"

namespace RADudeda {

namespace {

constexpr COLORREF kBackground = 0xC5C5C5;
constexpr int kLineStep = 5;
constexpr int kBarStrip = 20;
constexpr int kWheelLines = 3;
constexpr int kUncoveredMargin = 10;

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

BEGIN_MESSAGE_MAP(DataMap, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
ON_MESSAGE(kDataMapRebuild, OnRebuildMessage)
ON_MESSAGE(kDataMapUpdateScrollRanges, OnUpdateScrollRangesMessage)
ON_MESSAGE(kDataMapAddUpdateRegion, OnAddUpdateRegion)
ON_MESSAGE(kDataMapRepaintSubOperator, OnRepaintSubOperator)
ON_MESSAGE(kDataMapRefreshDynamicNames, OnRefreshDynamicNames)
ON_MESSAGE(kDataMapNormalMode, OnNormalModeMessage)
ON_MESSAGE(kDataMapCancelMode, OnCancelModeMessage)
ON_MESSAGE(kDataMapPanTool, OnPanToolMessage)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
// The window's class takes double clicks, yet no gesture of the graph is
// one: the second press of a quick pair at one point (a second wire dragged
// at once from the same socket, a second right click) works as a press.
AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDown)
AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDown)
AFX_MOUSE(WM_MBUTTONDBLCLK, OnMButtonDown)
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_SYSKEYDOWN()
ON_WM_SYSKEYUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

// ---- handlers and deferred rebuilds ----

DataMap::HandlerScope::HandlerScope(DataMap* map) : m_map(map), m_alive(map ? map->m_alive : nullptr) {
    if (m_map) ++m_map->m_handlerDepth;
}

DataMap::HandlerScope::~HandlerScope() {
    if (m_map && m_alive && *m_alive) m_map->EndHandler();
}

void DataMap::EndHandler() {
    if (--m_handlerDepth > 0 || !m_rebuildPending) return;
    m_rebuildPending = false;
    HandlerScope scope(this);  // a rebuild request made by the rebuild itself waits again
    Rebuild();
    if (m_hWnd) SendMessage(WM_PAINT);
}

LRESULT DataMap::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HandlerScope scope(this);
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- creation ----

int DataMap::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) {
        ShowErrorCodeMessage(int(GetLastError()), IDS_DV_DATAMAP_CREATION_FAILED);
        return -1;
    }
    // The navigator is a sibling: the frame places and shows it.
    if (CWnd* parent = GetParent()) {
        const char* cls = AfxRegisterWndClass(0);
        if (m_navigator->CreateEx(0, cls, "Navigator", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 20, 20), parent,
                                  UINT(-1)))
            m_navigator->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    }
    // Sub-operator classes dragged in from the depot land here.
    m_dropTarget = std::make_unique<COleListDropTarget>();
    if (!m_dropTarget->Register(this)) {
        ShowErrorCodeMessage(int(GetLastError()), IDS_DV_DROP_TARGET_FAILED);
        return -1;
    }
    m_clipboardFormat = RegisterClipboardFormat(kDepotDragFormatName);
    if (m_clipboardFormat == 0) {
        ShowErrorCodeMessage(int(GetLastError()), IDS_DV_CLIPBOARD_FORMAT_FAILED);
        return -1;
    }
    return 0;
}

void DataMap::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    UpdateScrollRanges();
    RefreshNavigator();
}

// ---- painting ----

RECT DataMap::UpdateRegionWithItems(const RECT& update, bool includeGroups) {
    RECT grown = update;
    POINT o = GetViewOrigin();
    OffsetRect(&grown, o.x, o.y);
    InflateRect(&grown, kUncoveredMargin, kUncoveredMargin);
    BoundingBoxExtentionCallback touched(grown, grown, includeGroups);
    return ApplyCallback(&touched) ? touched.m_extent : grown;
}

void DataMap::OnPaint() {
    if (m_paintSuppressed) return;
    // A rebuild asked for outside any handler comes before the items paint.
    if (m_rebuildPending && m_handlerDepth <= 1 && !m_rebuildSuppressed && !(m_mode && m_mode->IsBusy())) {
        m_rebuildPending = false;
        Rebuild();
    }
    if (m_mode) m_mode->InvalidateFeedback(this);
    RECT update{0, 0, 0, 0};
    GetUpdateRect(&update, FALSE);
    POINT o = GetViewOrigin();
    if (!m_shown) {
        m_shown = true;
        RECT first = update;
        OffsetRect(&first, o.x, o.y);
        first.right += 1;
        first.bottom += 1;
        InvalidateMapRect(first);
    } else if (!IsRectEmpty(&update) && IsRectEmpty(&m_dirty)) {
        InvalidateMapRect(UpdateRegionWithItems(update, true));
    } else if (!IsRectEmpty(&update)) {
        // The paint validates the whole update area: a part of it the dirty
        // rectangle leaves out (a parent that paints over this window while
        // a repaint of a few items waits) is painted as an uncovered area is.
        RECT mapUpdate = update, both;
        OffsetRect(&mapUpdate, o.x, o.y);
        UnionRect(&both, &m_dirty, &mapUpdate);
        if (!EqualRect(&both, &m_dirty)) InvalidateMapRect(UpdateRegionWithItems(update, true));
    }
    if (!IsRectEmpty(&m_dirty)) {
        // The copy stops one pixel short of the dirty rectangle, whose
        // rectangles carry that pixel; one that reaches the client area's
        // right or bottom edge (the whole view, after a scroll, an undo or a
        // rebuild) takes it there too, or the last column and row would keep
        // what an earlier paint, or the parent's, left.
        const RECT visible = GetVisibleRect();
        if (m_dirty.right >= visible.right) m_dirty.right = std::max(m_dirty.right, visible.right + 1);
        if (m_dirty.bottom >= visible.bottom) m_dirty.bottom = std::max(m_dirty.bottom, visible.bottom + 1);
    }
    if (!IsRectEmpty(&m_dirty)) {
        RECT client = m_dirty;
        OffsetRect(&client, -o.x, -o.y);
        DMBufferedDC dc(this, client);
        CBrush background(kBackground);
        CBrush* oldBrush = dc.SelectObject(&background);
        CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
        // The fill reaches right - 1 and bottom - 1; beyond the client area
        // there is nothing to fill.
        RECT area;
        GetClientRect(&area);
        area.right += 1;
        area.bottom += 1;
        RECT fill;
        if (IntersectRect(&fill, &client, &area)) dc.Rectangle(fill.left, fill.top, fill.right, fill.bottom);
        dc.SelectObject(oldBrush);
        if (oldPen) dc.SelectObject(oldPen->m_hObject);
        if (m_mode && m_mode->GetId() == kMoveHookMode && m_mode->IsStartPending()) SetGroupCacheEnabled(false);
        OnPaintCallback paint(&dc);
        ApplyCallback(&paint);
        // Selected wires once more, over the boxes they pass under.
        OnPaintSelectedWiresCallback selectedWires(&dc);
        ApplyCallback(&selectedWires);
        if (m_mode) m_mode->DrawFeedback(&dc);
        SetGroupCacheEnabled(true);
        EmptyDirtyRect();
    }
    Default();
}

// ---- scrolling ----

void DataMap::Scroll(int bar, UINT code, UINT pos) {
    if (!m_hWnd) return;
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(bar, &info);
    const int minimum = info.nMin;
    const int limit = GetScrollLimit(bar);
    int position = info.nPos;
    switch (code) {
        case SB_LINEUP: position = std::max(position - kLineStep, minimum); break;
        case SB_LINEDOWN: position = std::min(position + kLineStep, limit); break;
        case SB_PAGEUP: position = std::max(position - int(info.nPage), minimum); break;
        case SB_PAGEDOWN: position = std::min(position + int(info.nPage), limit); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The message carries 16 bits of the position; the bar's track
            // position holds all of it while the thumb is dragged.
            position = (info.nTrackPos & 0xFFFF) == int(pos & 0xFFFF) ? info.nTrackPos : int(short(WORD(pos)));
            break;
        case SB_TOP: position = minimum; break;
        case SB_BOTTOM: position = limit; break;
        default: break;  // end of scrolling: the position stays
    }
    position = ClampMapCoordinate(position);
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(bar, &info, TRUE);
    if (m_operator) {
        if (bar == SB_HORZ)
            m_operator->SetPDViewScrollX(position);
        else
            m_operator->SetPDViewScrollY(position);
    }
    if (m_navigator && m_navigator->m_hWnd && m_navigator->IsWindowVisible()) {
        m_navigator->Refresh();
        m_navigator->Invalidate(FALSE);
        m_navigator->SendMessage(WM_PAINT);
    }
    if (m_shown) InvalidateView();
    SendMessage(WM_PAINT);
}

void DataMap::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    Scroll(SB_HORZ, code, pos);
    CWnd::OnHScroll(code, pos, bar);
}

void DataMap::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    Scroll(SB_VERT, code, pos);
    CWnd::OnVScroll(code, pos, bar);
}

// The wheel scrolls three lines a notch through the scroll handling,
// vertically, or horizontally with Shift; a bar that is not shown has nothing
// to scroll.
BOOL DataMap::OnMouseWheel(UINT keys, short delta, CPoint) {
    const int bar = (keys & MK_SHIFT) ? SB_HORZ : SB_VERT;
    if (!(bar == SB_HORZ ? m_hBarShown : m_vBarShown) || delta == 0) return TRUE;
    int notches = delta / WHEEL_DELTA;
    if (notches == 0) notches = delta > 0 ? 1 : -1;
    const UINT code = notches > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) Scroll(bar, code, 0);
    return TRUE;
}

void DataMap::UpdateScrollRanges() {
    if (!m_hWnd) return;
    // Showing or hiding a bar resizes the client area, and the resize asks for
    // the ranges again: that request is answered by the passes below.
    if (m_scrollRangesDepth > 0) {
        ++m_scrollRangesDepth;
        return;
    }
    for (int pass = 0; pass < 3; ++pass) {
        m_scrollRangesDepth = 1;
        ScrollRangesPass();
        if (m_scrollRangesDepth == 1) break;
    }
    m_scrollRangesDepth = 0;
}

void DataMap::ScrollRangesPass() {
    DataMapExtentCallback extent;
    const bool any = ApplyCallback(&extent) != 0;
    const RECT visible = GetVisibleRect();
    bool horizontal = false, vertical = false;
    RECT all = visible;
    if (any && !IsRectEmpty(&extent.m_extent) && !Contains(visible, extent.m_extent)) {
        UnionRect(&all, &visible, &extent.m_extent);
        horizontal = all.right - all.left > visible.right - visible.left;
        vertical = all.bottom - all.top > visible.bottom - visible.top;
    }
    auto place = [this](int bar, bool show, bool& shown, int minimum, int maximum, int page, int position) {
        if (show) {
            ShowScrollBar(UINT(bar), TRUE);
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
            info.nMin = minimum;
            info.nMax = maximum;
            info.nPage = UINT(std::max(page, 0));
            info.nPos = position;
            info.nTrackPos = position;
            SetScrollInfo(bar, &info, TRUE);
            shown = true;
            return;
        }
        const bool wasShown = shown;
        shown = false;
        ShowScrollBar(UINT(bar), FALSE);
        if (!wasShown) return;
        // The strip the bar took is part of the client area again.
        RECT client;
        GetClientRect(&client);
        RECT strip = client;
        if (bar == SB_HORZ)
            strip.top = std::max(client.top, client.bottom - kBarStrip);
        else
            strip.left = std::max(client.left, client.right - kBarStrip);
        POINT o = GetViewOrigin();
        OffsetRect(&strip, o.x, o.y);
        InvalidateMapRect(strip);
    };
    place(SB_HORZ, horizontal, m_hBarShown, all.left, all.right, visible.right - visible.left, visible.left);
    place(SB_VERT, vertical, m_vBarShown, all.top, all.bottom, visible.bottom - visible.top, visible.top);
}

void DataMap::ScrollBy(int dx, int dy) {
    if (m_operator) {
        POINT o = GetViewOrigin();
        auto moved = [](LONG from, int by) {
            const long long v = (long long)from + by;
            return ClampMapCoordinate(int(std::clamp<long long>(v, -kMaxMapCoordinate, kMaxMapCoordinate)));
        };
        m_operator->SetPDViewScroll(moved(o.x, dx), moved(o.y, dy));
    }
    UpdateScrollRanges();
    RefreshNavigator();
    if (m_shown) InvalidateView();
}

void DataMap::RefreshNavigator() {
    if (!m_navigator || !m_navigator->m_hWnd || !m_navigator->IsWindowVisible()) return;
    m_navigator->Refresh();
    m_navigator->Invalidate(FALSE);
    m_navigator->SendMessage(WM_PAINT);
}

// ---- free places ----

POINT DataMap::FindVacantLocation() {
    FreeLocationFinder finder;
    POINT o = GetViewOrigin();
    finder.SetOrigin(o.x, o.y);
    VacantSpaceTrackCallback track(&finder);
    ApplyCallback(&track);
    POINT p{0, 0};
    int x = 0, y = 0;
    finder.FindLocation(x, y);
    p.x = x;
    p.y = y;
    return p;
}

// ---- private messages ----

void DataMap::RequestRebuild() {
    m_rebuildPending = true;
    if (m_handlerDepth == 0 && m_hWnd) PostMessage(kDataMapRebuild, kRebuildIfPending);
}

LRESULT DataMap::OnRebuildMessage(WPARAM wParam, LPARAM) {
    // A posted request already served by a paint or a handler's end.
    if (wParam == kRebuildIfPending && !m_rebuildPending) return 0;
    // Sent from inside another handler (a sub-operator announcing a type
    // change in the middle of an edit), or while the mode runs a dialog: the
    // items are still in use there.
    if (m_handlerDepth > 1 || (m_mode && m_mode->IsBusy())) {
        m_rebuildPending = true;
        return 0;
    }
    Rebuild();
    return 0;
}

LRESULT DataMap::OnUpdateScrollRangesMessage(WPARAM, LPARAM) {
    UpdateScrollRanges();
    RefreshNavigator();
    return 0;
}

LRESULT DataMap::OnAddUpdateRegion(WPARAM, LPARAM) {
    if (!m_shown) return 0;
    RECT update{0, 0, 0, 0};
    GetUpdateRect(&update, FALSE);
    if (!IsRectEmpty(&update)) InvalidateMapRect(UpdateRegionWithItems(update, false));
    return 0;
}

LRESULT DataMap::OnRepaintSubOperator(WPARAM wParam, LPARAM) {
    if (!wParam) return -1;
    OperatorByNodeSearchCallback search(reinterpret_cast<ReferenceTarget*>(wParam));
    ApplyCallback(&search);
    if (search.m_found) {
        InvalidateMapRect(search.m_found->GetRect());
        SendMessage(WM_PAINT);
    }
    return -1;
}

LRESULT DataMap::OnRefreshDynamicNames(WPARAM, LPARAM) {
    if (!m_shown || !IsWindowVisible()) return 0;
    DynamicNamesSearchCallback search(true);
    ApplyCallback(&search);
    if (!search.m_items.empty()) {
        for (DMOperator* item : search.m_items) InvalidateMapRect(item->GetRect());
        SendMessage(WM_PAINT);
    }
    return 1;
}

}  // namespace RADudeda
