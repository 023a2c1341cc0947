// The Alt mode: deselecting clicks and removing bands.
#include "dataoperator/dataview/modes/MultyDeselectionMode.h"

#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/BoxDeselectionMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Handles clicks through the callback set for the left release and turns a move with the button
// held into a BoxDeselectionMode. SetPoint must see each point before HandleEvent does, because
// the press point is copied from m_last. Releasing Alt returns to NormalMode.
MultyDeselectionMode::MultyDeselectionMode()
    : DMMouseMode(kMultyDeselectionMode, nullptr, ModuleCursor(kCursorDeselect)) {
    SetMouseCallback(kEventLButtonUp, new MultyDeselectionUpdateCallback());
}

unsigned MultyDeselectionMode::HandleEvent(int event, bool hit, UINT keyFlags) {
    unsigned flags = 0;
    if (event == kEventLButtonDown) {
        m_press = m_last;
        m_pressed = true;
    }
    if (event == kEventMove && (keyFlags & MK_LBUTTON)) flags |= kModeNext;
    if (event == kEventLButtonUp && hit) flags |= kModeDo | kModeRepaint;
    return flags;
}

void MultyDeselectionMode::Do(int event, bool hit) {
    if (event != kEventLButtonUp || !hit) return;
    // Clears the hit of this click so that the next one does not start from it.
    m_mouse[kEventLButtonUp]->m_hit = HitRecord{kMultyDeselectionMode, -1};
}

DMMouseMode* MultyDeselectionMode::OnKey(int keyEvent, UINT key) {
    if (keyEvent == kEventKeyUp && key == VK_MENU) return new NormalMode();
    return this;
}

DMMouseMode* MultyDeselectionMode::NextMode(int event, bool) {
    // If the button went down before this mode began, there is no press point and the band starts
    // at the last point.
    if (event == kEventMove) return (new BoxDeselectionMode())->StartAt(m_pressed ? m_press : m_last, m_last);
    return this;
}

}  // namespace RADudeda
