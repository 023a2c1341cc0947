// The Shift and Ctrl mode: toggling clicks, adding bands and the start of a
// clone drag (the items go into the operator's clone buffer first).
#include "dataoperator/dataview/modes/MultySelectionMode.h"

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/modes/CloneMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "host/base/Assert.h"

namespace RADudeda {

// Lets the two button callbacks handle clicks and decides on the first move with the left button
// held what the drag becomes. The press callback remembers the item hit, and NextMode reads it to
// choose between a CloneMode and an adding BoxSelectionMode. Do clears that record on the release,
// so a drag depends only on its own press. SetPoint has to run before HandleEvent, which copies
// m_last as the press point.
MultySelectionMode::MultySelectionMode(bool shift)
    : DMMouseMode(kMultySelectionMode, nullptr, ModuleCursor(shift ? kCursorShiftSelect : kCursorCtrlSelect)),
      m_shift(shift) {
    SetMouseCallback(kEventLButtonUp, new MultySelectionUpdateCallback());
    SetMouseCallback(kEventLButtonDown, new MultySelectionLBottonDownCallback());
    SetActionCallback(1, new ResetStateCallback());
}

unsigned MultySelectionMode::HandleEvent(int event, bool hit, UINT keyFlags) {
    unsigned flags = 0;
    if (event == kEventLButtonDown) {
        m_press = m_last;
        m_pressed = true;
    }
    if (hit && (event == kEventLButtonDown || event == kEventLButtonUp)) flags |= kModeRepaint;
    // Leaving for a drag also asks for action 1, the ResetStateCallback.
    if (event == kEventMove && (keyFlags & MK_LBUTTON)) flags |= kModeAction1 | kModeNext;
    if (event == kEventLButtonUp) flags |= kModeDo;
    return flags;
}

void MultySelectionMode::Do(int event, bool) {
    if (event != kEventLButtonUp) return;
    // Every click starts afresh.
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    press->m_hit = HitRecord{kMultySelectionMode, -1};
    press->m_hitItem = nullptr;
    GraphMouseCallback* release = m_mouse[kEventLButtonUp].get();
    release->m_hit = HitRecord{kMultySelectionMode, -1};
}

DMMouseMode* MultySelectionMode::OnKey(int keyEvent, UINT key) {
    // Either key ends the mode, whichever one opened it.
    if (keyEvent == kEventKeyUp && (key == VK_SHIFT || key == VK_CONTROL)) return new NormalMode();
    return this;
}

// The clone drag is measured from the press: the move that starts it may lie
// far from the press when the pointer is quick.
DMMouseMode* MultySelectionMode::StartedAtPress(DMMouseMode* clone) const {
    // When the press happened before this mode began, the last point seen has to serve as the
    // origin.
    clone->SetPoint(m_pressed ? m_press : m_last);
    return clone;
}

DMMouseMode* MultySelectionMode::NextMode(int event, bool) {
    if (event != kEventMove) return this;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    DMItem* item = press->m_hitItem;
    // With Ctrl, or with no item under the press, the drag is a band that adds to the selection.
    if (!item || !m_shift) return (new BoxSelectionMode(true))->StartAt(m_pressed ? m_press : m_last, m_last);
    DataMap* map = item->GetDataMap();
    // Set ahead of both MakeCloneCopy calls below, and null when the item has no map.
    ICVNDataOperator::m_cloneDataOp = map ? map->GetDataOperator() : nullptr;
    // An item outside the selection is cloned alone, and the selected items stay out of it.
    if (!item->IsSelected()) {
        ReferenceTarget* source = nullptr;
        // A box is represented by its first sub-operator, a group by its group object.
        if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
            source = static_cast<DMOperator*>(item)->GetSubOperator(0);
        else if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
            source = static_cast<DMGroup*>(item)->GetGroupObject();
        if (!source) {
            HostAssert(__FILE__, __LINE__, "a pressed item without a sub-operator or group object");
            return (new BoxSelectionMode(true))->StartAt(m_pressed ? m_press : m_last, m_last);
        }
        // On a block, a hit without a member index means the block as a whole; with sub at 0 or
        // above this is false.
        const bool wholeBlock = item->IsKindOf(RUNTIME_CLASS(DMBlock)) && press->m_hit.sub < 0;
        ICVNDataOperator::MakeCloneCopy(source, wholeBlock);
        return StartedAtPress(new CloneMode(item));
    }
    // The selection: boxes, blocks with a selected member, selected groups.
    SelectedMultySearchCallback search(RUNTIME_CLASS(DMItem), false, true, false);
    if (map) map->ApplyCallback(&search);
    // With nothing found there is nothing to clone, so the drag falls back to a band.
    if (search.m_found.empty()) return (new BoxSelectionMode(true))->StartAt(m_pressed ? m_press : m_last, m_last);
    // The null source stands for the selection, in contrast to the single source passed above.
    ICVNDataOperator::MakeCloneCopy(nullptr, false);
    return StartedAtPress(new CloneMode(search.m_found));
}

}  // namespace RADudeda
