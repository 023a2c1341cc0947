// The armed pan tool.
#include "dataoperator/dataview/modes/PrePanToolMode.h"

#include "dataoperator/dataview/modes/PanToolMode.h"

namespace RADudeda {

// Keeps the pan tool ready until a left press, or a move with the middle button held, hands the
// window to a PanToolMode.
PrePanToolMode::PrePanToolMode(DataMap* window)
    : DMMouseMode(kPrePanToolMode, nullptr, ModuleCursor(kCursorPanArmed)), ToolModeTemplate(window) {}

unsigned PrePanToolMode::HandleEvent(int event, bool, UINT keyFlags) {
    if (event == kEventLButtonDown) return kModeNext;
    // The middle button starts panning on its first move, not on its press.
    if (event == kEventMove && (keyFlags & MK_MBUTTON)) return kModeNext;
    return 0;
}

DMMouseMode* PrePanToolMode::NextMode(int, bool) { return new PanToolMode(m_window); }

}  // namespace RADudeda
