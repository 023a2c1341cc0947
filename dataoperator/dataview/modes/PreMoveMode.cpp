// The press before a click or a move drag.
#include "dataoperator/dataview/modes/PreMoveMode.h"

#include <cmath>

#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/MoveMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

namespace {

// A press becomes a drag beyond this distance.
constexpr float kPreMoveThreshold = 6.0f;

}  // namespace

// Straight-line distance: (0, 0) to (3, 4) gives 5. The result does not depend on the order of the
// points.
float DragDistance(POINT a, POINT b) {
    const float dx = float(b.x - a.x), dy = float(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

PreMoveMode::PreMoveMode(DMItem* item) : OperatorMouseMode(kPreMoveMode, item, ModuleCursor(kCursorPreMove), false) {
    SetMouseCallback(kEventMove, new OnMouseMoveCallback(kPreMoveMode));
    SetMouseCallback(kEventLButtonUp, new OnLButtonUpCallback(kPreMoveMode));
    SetMouseCallback(kEventLButtonDown, new OnLButtonDownCallback(kPreMoveMode));
    SetActionCallback(1, new SelectionUpdateCallback());
    // Collects the selected items for a group drag; HandleEvent asks for it as action 2, and
    // NextMode reads its m_items from slot 1.
    SetActionCallback(2, new SelectedMovableSearchCallback());
}

unsigned PreMoveMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventMove) {
        // An item inside a closed group stays where it is.
        if (!m_target || m_target->IsInClosedGroup()) return kModeRepaint;
        // The comparison is strict: 6 pixels straight to the right is still a click, while 5
        // across and 4 down, about 6.4, starts the drag.
        if (DragDistance(m_start, m_current) > kPreMoveThreshold) {
            unsigned flags = kModeRepaint | kModeNext;
            // The search is needed only when the pressed item is selected, as NextMode otherwise
            // moves that item alone.
            if (m_target->IsSelected()) flags |= kModeAction2;
            return flags;
        }
        return kModeRepaint;
    }
    if (event == kEventLButtonUp) {
        unsigned flags = kModeRepaint | kModeNext;
        GraphMouseCallback* up = m_mouse[kEventLButtonUp].get();
        // Only a release reported as a click changes the selection; other hit codes still end the
        // press but leave the selection alone.
        if (hit && up->m_hit.code == kHitClick && up->m_hitItem) {
            auto* selection = static_cast<SelectionUpdateCallback*>(m_actions[0].get());
            selection->m_item = up->m_hitItem;
            // -1 stands for no member row, so the click concerns the item itself.
            selection->m_member = -1;
            flags |= kModeAction1;
        }
        // Runs on each release, click or not, so an operator does not keep its highlight after the
        // press ends.
        if (m_target && m_target->IsKindOf(RUNTIME_CLASS(DMOperator))) static_cast<DMOperator*>(m_target)->ClearHighlight();
        return flags;
    }
    return kModeRepaint | kModeNext;
}

DMMouseMode* PreMoveMode::NextMode(int event, bool) {
    // Only a move leads to a drag; a release or another event returns to the normal mode.
    if (event != kEventMove || !m_target) return new NormalMode();
    MoveMode* move = nullptr;
    const auto& selected = static_cast<SelectedMovableSearchCallback*>(m_actions[1].get())->m_items;
    // An empty search result falls back to dragging the pressed item alone.
    if (m_target->IsSelected() && !selected.empty())
        move = new MoveMode(selected);
    else
        move = new MoveMode(m_target);
    // The drag is measured from the press.
    move->SetPoint(m_start);
    return move;
}

}  // namespace RADudeda
