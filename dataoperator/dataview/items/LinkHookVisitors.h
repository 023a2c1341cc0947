// The visitors of drawing a new wire: while the user drags from a hook, and
// when the button goes up, the hook under the pointer counts only when the
// hook the drag started from can be linked to it, plainly or through a
// converter. The start hook stays the reference for every message of the
// drag; the hook found becomes the hit item.
#pragma once

#include "dataoperator/dataview/items/MouseVisitors.h"

namespace RADudeda {

class DMHook;

// The drag from a hook (mode 15): asks the hooks' move hit test.
class OnMoveLinkHookCallback : public HookMouseMoveCallback {
public:
    explicit OnMoveLinkHookCallback(DMHook* start);
    BYTE Visit(DMItem* item) override;
    DMHook* m_start;
};

// The release that completes the link (mode 16): asks the hooks' left-button
// release hit test.
class OnLUpLinkHookCallback : public HookLButtonUpCallback {
public:
    explicit OnLUpLinkHookCallback(DMHook* start);
    BYTE Visit(DMItem* item) override;
    DMHook* m_start;
};

}  // namespace RADudeda
