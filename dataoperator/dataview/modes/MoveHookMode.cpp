// Sliding a socket along its box.
#include "dataoperator/dataview/modes/MoveHookMode.h"

#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/RubberLine.h"

namespace RADudeda {

// Drags a line and leaves the box alone until the left release. Moves only change m_current and
// repaint; on the release Do asks the box which socket was pressed, sets that hook to m_current
// and updates the wires' rectangle. SetPoint never touches m_start, so ResetPoints has to supply
// the press point where the line begins.
MoveHookMode::MoveHookMode(DMItem* target) : HookMouseMode(kMoveHookMode, target, ModuleCursor(kCursorMoveHook)) {
    m_window = target ? target->GetDataMap() : nullptr;
    SetMouseCallback(kEventLButtonUp, new HookLButtonUpCallback(kMoveHookMode));
    SetActionCallback(1, new WireUpdateCallback(target));
    CaptureMouse();
}

unsigned MoveHookMode::HandleEvent(int event, bool, UINT) {
    if (event == kEventLButtonUp)
        return kModeHandled | kModeDo | kModeRepaint | kModeNext | kModeAction1 | kModeScrollRanges;
    // Without kModeDo the hook's location is never set, so the rebuild shows the socket where it
    // was.
    if (event == kEventRButtonUp) return kModeHandled | kModeRepaint | kModeNext | kModeRebuild;
    return kModeHandled | kModeRepaint;
}

void MoveHookMode::SetPoint(POINT point) {
    m_startPending = false;
    m_current = point;
}

void MoveHookMode::ResetPoints(POINT point) { m_start = m_current = point; }

void MoveHookMode::Do(int, bool) {
    m_startPending = true;
    auto* box = m_target && m_target->IsKindOf(RUNTIME_CLASS(DMOperator)) ? static_cast<DMOperator*>(m_target) : nullptr;
    if (box) {
        // The box records the socket pressed: i an input, -1 the output, -2
        // the filter, -3 none; an index the box no longer has moves nothing.
        const int index = box->GetPressedSocket();
        // Stays null when nothing is to move. For a box with two inputs, 0 and 1 choose a hook,
        // while 2 and -3 leave it null.
        DMHook* hook = nullptr;
        if (index == -1)
            hook = box->GetOutputHook();
        else if (index == -2)
            hook = box->GetFilterHook();
        else if (index >= 0 && index < box->NumInputHooks())
            hook = box->GetInputHook(index);
        if (hook) {
            hook->SetLocation(m_current, false);
            // Action 1 of the constructor sits at index 0, and the cast relies on its being the
            // WireUpdateCallback. The call follows SetLocation so that it works from the socket's
            // new place.
            static_cast<WireUpdateCallback*>(m_actions[0].get())->UpdateTrackRect(1);
        }
    }
    // Shrinks the line to a point at the start once the drag is done.
    m_current = m_start;
}

DMMouseMode* MoveHookMode::NextMode(int event, bool) {
    if (event == kEventMove || event == kEventLButtonDown) return this;
    // The line goes with the mode.
    InvalidateFeedback(m_window);
    return new NormalMode();
}

void MoveHookMode::DrawFeedback(CDC* dc) { DrawRubberLine(dc, m_start, m_current); }

void MoveHookMode::InvalidateFeedback(DataMap* window) {
    InvalidateRubberLine(window, m_start, m_current, m_lastFeedback);
}

}  // namespace RADudeda
