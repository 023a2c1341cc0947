// The selecting rubber band: its rectangle, feedback and hand-over to the
// band visitor.
#include "dataoperator/dataview/modes/BoxSelectionMode.h"

#include <cstdlib>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

namespace {

// Tracks a dotted band between two points and, on release, passes its rectangle to the selecting
// visitor. The visitor starts with an empty box, so Do must store the band before action 1 runs.
// BandMode::NextMode ends the selecting and the deselecting band alike, using the feedback area
// each of them last recorded.
constexpr COLORREF kBandColor = 0x5A5A5A;

RECT ToMapRect(DataMap* window, RECT r) {
    POINT o = window->GetViewOrigin();
    OffsetRect(&r, o.x, o.y);
    return r;
}

}  // namespace

// The points may come in either order: (30,10) and (10,40) give left 10, top 10, right 30, bottom
// 40, so a drag up or left still yields an ordered rectangle.
RECT BandRect(POINT a, POINT b) {
    RECT r;
    r.left = a.x < b.x ? a.x : b.x;
    r.top = a.y < b.y ? a.y : b.y;
    r.right = r.left + std::abs(b.x - a.x);
    r.bottom = r.top + std::abs(b.y - a.y);
    return r;
}

void DrawBand(CDC* dc, const RECT& band) {
    if (!dc) return;
    CPen pen(PS_DOT, 0, kBandColor);
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    dc->Rectangle(band.left, band.top, band.right, band.bottom);
    if (oldBrush) dc->SelectObject(oldBrush->m_hObject);
    // The dotted pen is a local object, so the old pen must be selected again before it is
    // destroyed.
    dc->SelectObject(oldPen);
}

BoxSelectionMode::BoxSelectionMode(bool add)
    : BandMode(kBoxSelectionMode, add ? ModuleCursor(kCursorCtrlSelect) : SystemCursor(IDC_ARROW)),
      m_add(add) {
    SetActionCallback(1, new BoxSelectionCallback(add, RECT{0, 0, 0, 0}));
    CaptureMouse();
}

unsigned BoxSelectionMode::HandleEvent(int event, bool, UINT) {
    if (event == kEventLButtonUp) {
        if (m_current.x == m_start.x || m_current.y == m_start.y) return kModeRepaint | kModeNext | kModeHandled;
        return kModeAction1 | kModeNext | kModeRepaint | kModeDo | kModeHandled;
    }
    if (event == kEventRButtonUp) return kModeRebuild | kModeNext | kModeRepaint | kModeHandled;
    return kModeRepaint | kModeHandled;
}

void BoxSelectionMode::Do(int, bool) {
    static_cast<BoxSelectionCallback*>(m_actions[0].get())->m_box = GetBand();
}

void BoxSelectionMode::InvalidateFeedback(DataMap* window) {
    if (!window) return;
    m_window = window;
    RECT band = GetBand();
    // Growing before storing keeps a band without width or height from counting as empty, so its
    // old area still joins the next union.
    RECT grown{band.left - 2, band.top - 2, band.right + 2, band.bottom + 2};
    RECT all = grown;
    if (!IsRectEmpty(&m_lastFeedback)) UnionRect(&all, &grown, &m_lastFeedback);
    window->InvalidateMapRect(ToMapRect(window, all));
    m_lastFeedback = grown;
}

void BoxSelectionMode::DrawFeedback(CDC* dc) { DrawBand(dc, GetBand()); }

DMMouseMode* BandMode::NextMode(int, bool) {
    if (m_window && !IsRectEmpty(&m_lastFeedback)) {
        RECT r = m_lastFeedback;
        InflateRect(&r, 3, 3);
        m_window->InvalidateMapRect(ToMapRect(m_window, r));
    }
    return new NormalMode();
}

}  // namespace RADudeda
