// The deselecting rubber band.
#include "dataoperator/dataview/modes/BoxDeselectionMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"

namespace RADudeda {

namespace {

// Deselects by rubber band: the release hands the band's rectangle to a visitor that was installed
// with an empty box. Do writes the current band into that visitor, so it has to run before the
// action does. Until then feedback repaints the old and new band together, adding the view origin
// to turn view coordinates into map coordinates.
RECT ToMapRect(DataMap* window, RECT r) {
    POINT o = window->GetViewOrigin();
    OffsetRect(&r, o.x, o.y);
    return r;
}

}  // namespace

BoxDeselectionMode::BoxDeselectionMode()
    : BandMode(kBoxDeselectionMode, ModuleCursor(kCursorDeselect)) {
    SetActionCallback(1, new BoxDeselectionCallback(RECT{0, 0, 0, 0}));
    CaptureMouse();
}

unsigned BoxDeselectionMode::HandleEvent(int event, bool, UINT) {
    if (event == kEventLButtonUp) return kModeAction1 | kModeNext | kModeRepaint | kModeDo | kModeHandled;
    return kModeRepaint | kModeHandled;
}

void BoxDeselectionMode::Do(int, bool) {
    static_cast<BoxDeselectionCallback*>(m_actions[0].get())->m_box = GetBand();
}

void BoxDeselectionMode::InvalidateFeedback(DataMap* window) {
    if (!window) return;
    m_window = window;
    RECT band = GetBand();
    RECT all = band;
    if (!IsRectEmpty(&m_lastFeedback)) UnionRect(&all, &band, &m_lastFeedback);
    // The remembered band is stored without a margin, so growing the union here covers the old
    // outline as well as the new one.
    InflateRect(&all, 4, 4);
    window->InvalidateMapRect(ToMapRect(window, all));
    m_lastFeedback = band;
}

void BoxDeselectionMode::DrawFeedback(CDC* dc) { DrawBand(dc, GetBand()); }

}  // namespace RADudeda
