// Hovering a socket marker.
#include "dataoperator/dataview/modes/PreLinkHookMode.h"

#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/LinkHookMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Waits over a socket marker for a left press, which starts a LinkHookMode from the hook that was
// hit. HandleEvent decides whether the FilterHideCallback, registered as action 1, is asked for.
// NextMode keeps this mode only while a move still hits m_target.
PreLinkHookMode::PreLinkHookMode(DMItem* target)
    : HookMouseMode(kPreLinkHookMode, target, ModuleCursor(kCursorPreLinkHook)) {
    SetMouseCallback(kEventMove, new HookMouseMoveCallback(kPreLinkHookMode));
    SetMouseCallback(kEventLButtonUp, new HookLButtonUpCallback(kPreLinkHookMode));
    SetMouseCallback(kEventLButtonDown, new HookLButtonDownCallback(kPreLinkHookMode));
    SetActionCallback(1, new FilterHideCallback());
}

unsigned PreLinkHookMode::HandleEvent(int event, bool hit, UINT) {
    if (event != kEventMove) return kModeHandled | kModeNext;
    if (!hit) return kModeHandled | kModeRepaint | kModeNext | kModeAction1;
    DMItem* item = m_mouse[kEventMove]->m_hitItem;
    // Over an output hook the hide action is left out, so filter sockets already shown stay
    // visible.
    if (item && item->IsKindOf(RUNTIME_CLASS(DMOutputHook))) return kModeHandled | kModeNext;
    return kModeHandled | kModeNext | kModeRepaint | kModeAction1;
}

DMMouseMode* PreLinkHookMode::NextMode(int event, bool hit) {
    // Another hook, even an output, ends this mode; the normal mode then judges it afresh.
    if (event == kEventMove && hit && m_mouse[kEventMove]->m_hitItem == m_target) return this;
    if (event == kEventLButtonDown && hit) {
        DMItem* item = m_mouse[kEventLButtonDown]->m_hitItem;
        // The press point goes along with the hook as the second argument of the new mode.
        if (item && item->IsKindOf(RUNTIME_CLASS(DMHook))) return new LinkHookMode(static_cast<DMHook*>(item), m_current);
    }
    return new NormalMode();
}

}  // namespace RADudeda
