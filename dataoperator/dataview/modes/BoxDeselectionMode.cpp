// The deselecting rubber band.
#include "dataoperator/dataview/modes/BoxDeselectionMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

namespace {

RECT ToMapRect(DataMap* window, RECT r) {
    POINT o = window->GetViewOrigin();
    OffsetRect(&r, o.x, o.y);
    return r;
}

}  // namespace

BoxDeselectionMode::BoxDeselectionMode()
    : DMMouseMode(kBoxDeselectionMode, nullptr, ModuleCursor(kCursorDeselect)) {
    SetActionCallback(1, new BoxDeselectionCallback(RECT{0, 0, 0, 0}));
    CaptureMouse();
}

RECT BoxDeselectionMode::GetBand() const { return BandRect(m_start, m_current); }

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
    InflateRect(&all, 4, 4);
    window->InvalidateMapRect(ToMapRect(window, all));
    m_lastFeedback = band;
}

void BoxDeselectionMode::DrawFeedback(CDC* dc) { DrawBand(dc, GetBand()); }

DMMouseMode* BoxDeselectionMode::NextMode(int, bool) {
    if (m_window && !IsRectEmpty(&m_lastFeedback)) {
        RECT r = m_lastFeedback;
        InflateRect(&r, 3, 3);
        m_window->InvalidateMapRect(ToMapRect(m_window, r));
    }
    return new NormalMode();
}

}  // namespace RADudeda
