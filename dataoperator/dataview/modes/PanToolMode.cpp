// The pan drag.
#include "dataoperator/dataview/modes/PanToolMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/modes/PrePanToolMode.h"

namespace RADudeda {

// Scrolls the window by the pointer's step between two events; SetPoint must run before Do, which
// uses the two points it stores.
PanToolMode::PanToolMode(DataMap* window)
    : DMMouseMode(kPanToolMode, nullptr, ModuleCursor(kCursorPanDragging)), ToolModeTemplate(window) {
    CaptureMouse(window ? window->m_hWnd : nullptr);
}

unsigned PanToolMode::HandleEvent(int event, bool, UINT) {
    if (event == kEventLButtonUp) return kModeNext | kModeRepaint | kModeDo;
    return kModeRepaint | kModeDo;
}

void PanToolMode::SetPoint(POINT point) {
    // The first point fills both positions, so the first step is 0 and the view does not jump.
    if (m_startPending) {
        m_startPending = false;
        m_previous = m_current = point;
        return;
    }
    m_previous = m_current;
    m_current = point;
}

void PanToolMode::Do(int, bool) {
    // A pointer going from x 100 to 110 scrolls by -10.
    if (m_window) m_window->ScrollBy(m_previous.x - m_current.x, m_previous.y - m_current.y);
}

DMMouseMode* PanToolMode::NextMode(int, bool) { return new PrePanToolMode(m_window); }

}  // namespace RADudeda
