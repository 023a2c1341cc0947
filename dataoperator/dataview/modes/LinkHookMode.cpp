// Dragging a new wire.
#include "dataoperator/dataview/modes/LinkHookMode.h"

#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/LinkHookVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/DoLinkHookMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/RubberLine.h"

namespace RADudeda {

// Stretches a line from a fixed start to the pointer until a move is reported as a hit, then hands
// the start hook and both points to DoLinkHookMode. Every other event leads back to NormalMode.
// Both constructors end in the one with three arguments, which registers the callbacks and
// captures the mouse.
LinkHookMode::LinkHookMode(DMHook* start, POINT startPoint) : LinkHookMode(start, startPoint, startPoint) {}

LinkHookMode::LinkHookMode(DMHook* start, POINT startPoint, POINT current)
    : HookMouseMode(kLinkHookMode, start, ModuleCursor(kCursorLinkHook)) {
    m_start = startPoint;
    m_current = current;
    // The start is already known here, so no first point has to seed it; SetPoint changes
    // m_current alone.
    m_startPending = false;
    m_window = start ? start->GetDataMap() : nullptr;
    SetMouseCallback(kEventMove, new OnMoveLinkHookCallback(start));
    SetActionCallback(1, new FilterHideCallback());
    CaptureMouse();
}

unsigned LinkHookMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventMove) return hit ? kModeHandled | kModeRepaint | kModeNext : kModeHandled | kModeRepaint;
    return kModeHandled | kModeDo | kModeRepaint | kModeNext | kModeAction1;
}

DMMouseMode* LinkHookMode::NextMode(int event, bool) {
    if (event == kEventMove) {
        auto* snapped = new DoLinkHookMode(static_cast<DMHook*>(m_target), m_start, m_current);
        // The new mode must know the rectangle of the line this one drew last, or that line would
        // stay on the screen.
        snapped->InheritFeedback(m_lastFeedback);
        return snapped;
    }
    InvalidateFeedback(m_window);
    return new NormalMode();
}

void LinkHookMode::DrawFeedback(CDC* dc) { DrawRubberLine(dc, m_start, m_current); }

void LinkHookMode::InvalidateFeedback(DataMap* window) {
    InvalidateRubberLine(window, m_start, m_current, m_lastFeedback);
}

}  // namespace RADudeda
