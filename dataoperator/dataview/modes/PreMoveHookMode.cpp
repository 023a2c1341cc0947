// Hovering a socket place of a box.
#include "dataoperator/dataview/modes/PreMoveHookMode.h"

#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/MoveHookMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Waits over a socket place of a box until a left press starts a MoveHookMode or another event
// leads back to the normal mode. SetPoint stores the point that NextMode passes on as the start of
// the slide, so it must run first.
PreMoveHookMode::PreMoveHookMode(DMItem* target)
    : OperatorMouseMode(kPreMoveHookMode, target, ModuleCursor(kCursorMoveHook), true) {}

unsigned PreMoveHookMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventMove && hit) {
        GraphMouseCallback* move = m_mouse[kEventMove].get();
        // A hit without an item still counts as this box; only a different item or another hit
        // code ends the hover.
        if ((!move->m_hitItem || move->m_hitItem == m_target) && move->m_hit.code == kPreMoveHookMode) return 0;
    }
    return kModeNext;
}

DMMouseMode* PreMoveHookMode::NextMode(int event, bool hit) {
    if (event == kEventLButtonDown && hit) {
        DMItem* item = m_mouse[kEventLButtonDown]->m_hitItem;
        if (item && item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
            auto* mode = new MoveHookMode(item);
            // The press point is where the slide starts.
            mode->ResetPoints(m_current);
            return mode;
        }
    }
    return new NormalMode();
}

}  // namespace RADudeda
