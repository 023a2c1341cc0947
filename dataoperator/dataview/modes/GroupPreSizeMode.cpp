// The hover over a group frame's side or corner.
#include "dataoperator/dataview/modes/GroupPreSizeMode.h"

#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/GroupSizeMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Shows the resize cursor while the pointer is over a group's frame and starts the sizing on a
// press. The side number picks the cursor, forms the mode id and is passed on to GroupSizeMode, so
// it must keep the order of the ids.
HCURSOR GroupSideCursor(int side) {
    switch (side) {
        case kGroupNorth:
        case kGroupSouth:
            return SystemCursor(IDC_SIZENS);
        case kGroupWest:
        case kGroupEast:
            return SystemCursor(IDC_SIZEWE);
        case kGroupNorthWest:
        case kGroupSouthEast:
            return SystemCursor(IDC_SIZENWSE);
        // North-east and south-west land here, as would an unknown side.
        default:
            return SystemCursor(IDC_SIZENESW);
    }
}

// Sides count from 0: side 7, south-east, gives id 30.
GroupPreSizeMode::GroupPreSizeMode(int side, DMItem* group)
    : GroupMouseMode(kGroupPreNorthSizeMode + side, group, GroupSideCursor(side)), m_side(side) {
    SetMouseCallback(kEventMove, new OnMouseMoveCallback(m_id));
    SetMouseCallback(kEventLButtonUp, new OnLButtonUpCallback(m_id));
    SetMouseCallback(kEventLButtonDown, new OnLButtonDownCallback(m_id));
}

unsigned GroupPreSizeMode::HandleEvent(int event, bool hit, UINT) {
    unsigned flags = event == kEventLButtonUp || event == kEventLButtonDown ? unsigned(kModeRepaint) : 0u;
    if (event != kEventMove || !hit) flags |= kModeNext;
    // Moving onto another side changes the code and ends this mode, so the cursor doesn't go
    // stale.
    if (event == kEventMove && hit && m_mouse[kEventMove]->m_hit.code != m_id) flags |= kModeNext;
    return flags;
}

DMMouseMode* GroupPreSizeMode::NextMode(int event, bool hit) {
    // Sizing takes the group found by the press, not the one hovered before; anything but a group
    // falls back to the normal mode.
    if (event == kEventLButtonDown && hit)
        if (DMItem* pressed = m_mouse[kEventLButtonDown]->m_hitItem; pressed && pressed->IsKindOf(RUNTIME_CLASS(DMGroup)))
            return new GroupSizeMode(m_side, pressed);
    return new NormalMode();
}

}  // namespace RADudeda
