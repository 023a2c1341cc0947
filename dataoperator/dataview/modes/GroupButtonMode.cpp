// The hover over a group's colour or lock button.
#include "dataoperator/dataview/modes/GroupButtonMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Keeps a hand cursor over a group's button and decides when the hover ends. HandleEvent only says
// whether to ask for a successor; NextMode then judges by the hit code and may answer this same
// object, which keeps the mode.
GroupButtonMode::GroupButtonMode(int id, DMItem* group) : GroupMouseMode(id, group, SystemCursor(IDC_HAND)) {
    SetMouseCallback(kEventMove, new OnMouseMoveCallback(id));
    SetMouseCallback(kEventLButtonUp, new OnLButtonUpCallback(id));
    SetMouseCallback(kEventLButtonDown, new OnLButtonDownCallback(id));
}

unsigned GroupButtonMode::HandleEvent(int event, bool hit, UINT) {
    unsigned flags = event == kEventLButtonDown && hit ? unsigned(kModeDo) : 0u;
    if (!hit || event == kEventLButtonUp || event == kEventLButtonDown) flags |= kModeRepaint | kModeNext;
    // A hit may be on something else, so a changed code also asks NextMode.
    if (event == kEventMove && hit && m_mouse[kEventMove]->m_hit.code != m_id) flags |= kModeNext;
    return flags;
}

void GroupButtonMode::Do(int event, bool hit) {
    if (event != kEventLButtonDown || !hit) return;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    // The pressed item is preferred; the hovered group only stands in when the press recorded
    // none.
    DMItem* item = press->m_hitItem ? press->m_hitItem : m_target;
    if (DataMap* map = item ? item->GetDataMap() : nullptr) map->BringGraphToFront(press->m_graph);
}

DMMouseMode* GroupButtonMode::NextMode(int event, bool hit) {
    int code;
    if (event == kEventMove)
        code = m_mouse[kEventMove]->m_hit.code;
    else if (event == kEventLButtonDown)
        code = hit ? kPreMoveMode : kNormalMode;
    else
        return new NormalMode();
    // Code 9 keeps the mode as well as its own id. A press with a hit is given code 9 above, so
    // the mode lives on until the release.
    if (code == kPreMoveMode || code == m_id) return this;
    return new NormalMode();
}

}  // namespace RADudeda
