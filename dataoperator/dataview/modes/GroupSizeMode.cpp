// The frame resize by a side or corner.
#include "dataoperator/dataview/modes/GroupSizeMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/modes/GroupPreSizeMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Follows the pointer step by step and hands each step to the group. SetPoint keeps the last two
// points, Do passes their difference to ResizeSide on a move, and the left release turns the
// previewed frame into a stored one inside an undo step. While m_startPending is set, the next
// point only seeds both ends, so a new drag begins with a step of zero. The only way on is back to
// NormalMode.
GroupSizeMode::GroupSizeMode(int side, DMItem* group)
    : GroupMouseMode(kGroupNorthSizeMode + side, group, GroupSideCursor(side)), m_side(side) {
    CaptureMouse();
}

void GroupSizeMode::SetPoint(POINT point) {
    if (m_startPending) {
        m_start = m_current = point;
        m_startPending = false;
        return;
    }
    // The steps add up to the whole drag: x values 100, 103 and 108 give 3 and then 5, so no
    // distance is applied twice.
    m_start = m_current;
    m_current = point;
}

unsigned GroupSizeMode::HandleEvent(int event, bool, UINT) {
    // Only the left release carries kModeNext; a right release gets the same flags as a move and
    // the resize goes on.
    if (event != kEventLButtonUp) return kModeHandled | kModeDo | kModeRepaint;
    // The south-east corner leaves the scroll ranges and the navigator alone.
    const unsigned base = kModeHandled | kModeDo | kModeRepaint | kModeNext;
    return m_side == kGroupSouthEast ? base : base | kModeScrollRanges;
}

void GroupSizeMode::Do(int event, bool) {
    if (!m_target || !m_target->IsKindOf(RUNTIME_CLASS(DMGroup))) return;
    auto* group = static_cast<DMGroup*>(m_target);
    DataMap* map = group->GetDataMap();
    switch (event) {
        case kEventMove:
            group->ResizeSide(m_side, POINT{m_current.x - m_start.x, m_current.y - m_start.y});
            break;
        case kEventLButtonUp: {
            // Read before EndResize, while the rectangle is still the one the drag showed, and
            // drawn in by one pixel on each side: 10 to 110 is stored as 11 to 109.
            RECT frame = group->GetRect();
            InflateRect(&frame, -1, -1);
            group->EndResize();
            group->ClearHighlight();
            if (map) map->InvalidateMapRect(group->GetRect());
            DataViewUndoStep step(map, true);
            group->SetFrameRect(frame);
            group->Loosen();
            step.Accept(IDS_DV_RESIZE_GROUP);
            m_startPending = true;
            break;
        }
        case kEventLButtonDown:
            group->ClearHighlight();
            m_startPending = true;
            break;
        default:
            break;
    }
}

DMMouseMode* GroupSizeMode::NextMode(int, bool) { return new NormalMode(); }

}  // namespace RADudeda
