// The selection visitors: clicks with and without modifier keys, rubber
// bands, filter sockets shown during a link, and what a drag moves.
#include "dataoperator/dataview/items/SelectionVisitors.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "host/base/Assert.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

// IntersectRect leaves out the right and bottom edges and finds no overlap with an empty
// rectangle. Rectangles spanning x 0 to 10 and 10 to 20 therefore do not meet, and one of zero
// width meets nothing.
bool Meets(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

// One pixel on each side gives a flat rectangle an area, which Meets needs: a straight vertical
// wire at x 5 spans 5 to 5 and would never be hit, but grown it spans 4 to 6.
RECT Grown(RECT r) {
    InflateRect(&r, 1, 1);
    return r;
}

// The window box moved into map coordinates.
RECT ToMap(RECT box, DataMap* map) {
    // Item rectangles are in map coordinates, so the scroll position is added: with the view
    // origin at x 100, a band edge at window x 20 lies at map x 120. Without a map the box stays
    // as it is.
    if (map) {
        POINT o = map->GetViewOrigin();
        OffsetRect(&box, o.x, o.y);
    }
    return box;
}

// True only when the item was really appended; null and duplicates give false. The walk reaches
// the same group through each of its members, so the lists would otherwise hold it several times.
template <class T>
bool AddOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

// The index of the item in the list, appending it when missing.
int IndexOf(std::vector<DMItem*>& list, DMItem* item) {
    // Unlike AddOnce this does not reject null, so callers pass an item they have already checked.
    // The index stays right as long as the list is only appended to.
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) return int(it - list.begin());
    list.push_back(item);
    return int(list.size()) - 1;
}

DMBlock* AsBlock(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMBlock)) ? static_cast<DMBlock*>(item) : nullptr;
}

// These two tests dereference the item at once; the visits call them only after Accept has ruled
// out null.
bool IsWire(DMItem* item) { return item->IsKindOf(RUNTIME_CLASS(DMWire)); }
bool IsSubop(DMItem* item) { return item->IsKindOf(RUNTIME_CLASS(DMSubop)); }

void ClearHighlightOf(DMItem* item) {
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
        static_cast<DMOperator*>(item)->ClearHighlight();
    else if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
        static_cast<DMGroup*>(item)->ClearHighlight();
}

void DeselectAllMembers(DMBlock* block) {
    for (int i = 0; i < block->NumViewItems(); ++i) block->DeselectMember(i);
}

bool HasSelectedGroup(DMItem* item) {
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (g && g->IsSelected()) return true;
    }
    return false;
}

}  // namespace

// ---- clicks with Shift or Ctrl ----

MultySelectionLBottonDownCallback::MultySelectionLBottonDownCallback() : OnLButtonDownCallback(1) {}

BYTE MultySelectionLBottonDownCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        auto* box = static_cast<DMOperator*>(item);
        // A box that is visible in its own right is asked first. One hidden in a closed group, or
        // one the point missed, can still lead to a hit on the frame of its group below.
        if (!item->IsInClosedGroup() && Ask(item)) {
            m_hitItem = item;
            return 1;
        }
        // Every box of a group leads to the same outermost group, so only the group's bottom box
        // runs the frame test. The group is thus tested once per walk, at the turn of that box.
        DMGroup* g = OutermostGroup(item);
        if (g && g->GetBottomOperator() == box) return FramesTest(g, true);
        return 0;
    }
    // An empty group has no bottom box through which its frame could be tested, so it is asked
    // when the walk reaches the group itself.
    if (item->IsKindOf(RUNTIME_CLASS(DMGroup)) && static_cast<DMGroup*>(item)->NumMembers() == 0) {
        auto* group = static_cast<DMGroup*>(item);
        if (!group->IsInClosedGroup() && Ask(group)) {
            m_hitItem = group;
            return 1;
        }
        // When the point misses the empty group, the groups around it are tried in turn. The first
        // one that is hit and not inside a closed group wins.
        for (int i = 0; i < group->NumGroups(); ++i) {
            DMGroup* parent = group->GetGroup(i, true);
            if (!parent || parent->IsInClosedGroup() || !Ask(parent)) continue;
            m_hitItem = parent;
            return 1;
        }
    }
    return 0;
}

MultySelectionUpdateCallback::MultySelectionUpdateCallback() : OnLButtonUpCallback(1) {}

BYTE MultySelectionUpdateCallback::Visit(DMItem* item) {
    if (!GraphMouseCallback::Visit(item)) return 0;
    DMItem* h = m_hitItem;
    if (!h || !h->IsSelectable()) return 0;
    // Read before anything changes: it decides the direction of the toggle and, at the end, the
    // name of the undo step.
    bool was = h->IsSelected();
    DataViewUndoStep step(h->GetDataMap(), true);
    ClearHighlightOf(h);
    DMBlock* block = AsBlock(h);
    // A hit index of -1 means the item as a whole; any other value is a member row, which only a
    // block has. A row hit on anything else changes no selection.
    if (m_hit.sub == -1) {
        if (was) {
            h->Deselect(false);
        } else {
            h->Select(true, false);
            m_clicked.push_back(h);
        }
    } else if (block) {
        int m = m_hit.sub;
        if (block->IsMemberSelected(m))
            block->DeselectMember(m);
        else
            block->SelectMember(m);
        // Appended without a duplicate check, so a block clicked several times can stand in the
        // list several times.
        if (block->IsMemberSelected(-1)) m_clicked.push_back(block);
    }
    step.Accept(was ? IDS_DV_DESELECT_SUBOP : IDS_DV_SELECT_SUBOP);
    return 1;
}

// ---- clicks with Alt ----

MultyDeselectionUpdateCallback::MultyDeselectionUpdateCallback() : OnLButtonUpCallback(2) { m_stopMask = 0; }

BYTE MultyDeselectionUpdateCallback::Visit(DMItem* item) {
    if (!GraphMouseCallback::Visit(item)) return 0;
    DMItem* h = m_hitItem;
    if (!h || !h->IsSelectable()) return 0;
    bool was = h->IsSelected();
    DataViewUndoStep step(h->GetDataMap(), true);
    ClearHighlightOf(h);
    BYTE result = 0;
    DMBlock* block = AsBlock(h);
    // A hit on a whole item that is not selected enters neither branch and leaves the result at 0.
    // A row hit gives 1 whether or not the row was selected before.
    if (m_hit.sub == -1 && was) {
        h->Deselect(false);
        result = 1;
    } else if (block && m_hit.sub != -1) {
        block->DeselectMember(m_hit.sub);
        // With rows 0, 1 and 2 selected, a click on row 1 leaves 0 and 2, so the block is appended
        // twice.
        for (int i = 0; i < block->NumViewItems(); ++i)
            if (block->IsMemberSelected(i)) m_deselectedBlocks.push_back(block);
        result = 1;
    }
    // The step is recorded even when nothing changed, as every Alt-click is.
    step.Accept(IDS_DV_DESELECT_SUBOP);
    return result;
}

// ---- the rubber band ----

BoxSelectionCallback::BoxSelectionCallback(bool additive, const RECT& box)
    : ItemUpdateCallback(RUNTIME_CLASS(DMItem)), m_additive(additive), m_box(box) {}

// Only null and unselectable items are turned away here; the kind of item is sorted out in Visit,
// which has a list for each kind.
bool BoxSelectionCallback::Accept(DMItem* item) { return item && item->IsSelectable(); }

BYTE BoxSelectionCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    m_window = item->GetDataMap();
    RECT box = ToMap(m_box, m_window);
    bool added = false;
    bool inClosed = false;
    // Groups are judged through the items they hold. A group inside a closed one is skipped, since
    // the closed one stands for it, and AddOnce absorbs the repeats from the other members.
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (!g || g->IsInClosedGroup()) continue;
        if (g->IsClosed()) inClosed = true;
        bool meets = Meets(Grown(g->GetRect()), box);
        bool selected = g->IsSelected();
        if (!selected && meets) added |= AddOnce<DMItem>(m_groupsToSelect, g);
        if (selected && !meets) added |= AddOnce<DMItem>(m_groupsToDeselect, g);
    }
    // A closed group stands for what it holds.
    if (inClosed) return added;
    // The bounding rectangle is the quick first test and IntersectsRect has the last word. A bent
    // wire shows why: its rectangle can cover a band that its line never touches.
    bool meets = Meets(Grown(item->GetRect()), box) && item->IntersectsRect(box);
    bool selected = item->IsSelected();
    if (IsWire(item)) {
        // Only differences from the present state are collected: a wire that is touched and
        // already selected goes into neither list. The deselect lists are filled for an additive
        // band too, and Update then passes over them.
        if (meets && !selected) added |= AddOnce(m_wiresToSelect, item);
        if (selected && !meets) added |= AddOnce(m_wiresToDeselect, item);
    } else if (IsSubop(item)) {
        if (meets && !selected) added |= AddOnce(m_subopsToSelect, item);
        if (selected && !meets) added |= AddOnce(m_subopsToDeselect, item);
    } else if (DMBlock* block = AsBlock(item)) {
        if (meets) {
            // A block that is already selected still has work to do if the band touches an
            // unselected row. With the block and row 1 selected, a band over rows 1 and 2 collects
            // it because of row 2.
            bool take = !selected;
            for (int i = 0; i < block->NumViewItems() && !take; ++i)
                take = Meets(block->GetMemberRect(i), box) && !block->IsMemberSelected(i);
            if (take) added |= AddOnce(m_blocksMeeting, item);
        } else if (selected || block->IsMemberSelected(-1)) {
            added |= AddOnce(m_blocksToDeselect, item);
        }
    }
    return added;
}

void BoxSelectionCallback::Update(DataMap* map) {
    bool empty = m_subopsToSelect.empty() && m_subopsToDeselect.empty() && m_blocksMeeting.empty() &&
                 m_blocksToDeselect.empty() && m_wiresToSelect.empty() && m_wiresToDeselect.empty() &&
                 m_groupsToSelect.empty() && m_groupsToDeselect.empty();
    if (!map) return;
    if (empty) {
        // The rebuild replaces the window's mouse mode, which owns this
        // visitor: nothing of the visitor may be touched after it.
        map->Rebuild();
        return;
    }
    DataViewUndoStep step(map, true);
    for (DMItem* s : m_subopsToSelect) static_cast<DMOperator*>(s)->SetBoxSelected(true, false);
    for (DMItem* w : m_wiresToSelect) w->Select(true, false);
    for (DMItem* g : m_groupsToSelect) g->Select(true, false);
    // An additive band stops at selecting. A replacing one also drops what it did not touch, and a
    // block needs both calls because its own flag and the flags of its rows are separate.
    if (!m_additive) {
        for (auto* list : {&m_subopsToDeselect, &m_wiresToDeselect, &m_groupsToDeselect})
            for (DMItem* item : *list) item->Deselect(false);
        for (DMItem* item : m_blocksToDeselect) {
            item->Deselect(false);
            DeselectAllMembers(static_cast<DMBlock*>(item));
        }
    }
    // Visit used a converted copy and left m_box in window coordinates, so the band is converted
    // again before the rows are compared with it.
    RECT box = ToMap(m_box, map);
    for (DMItem* item : m_blocksMeeting) {
        auto* block = static_cast<DMBlock*>(item);
        block->SetBoxSelected(true, false);
        // Touched rows are marked whether or not they were before. Untouched rows lose their mark
        // only when the band replaces the selection: a band over row 1 of a block with row 0
        // selected leaves both marked if additive, else row 1 alone.
        for (int i = 0; i < block->NumViewItems(); ++i) {
            if (Meets(block->GetMemberRect(i), box)) {
                if (IPDViewItem* member = block->GetViewItem(i)) member->SetBoxSelected(true);
                map->InvalidateMapRect(block->GetRect());
            } else if (!m_additive) {
                block->DeselectMember(i);
            }
        }
    }
    step.Accept(IDS_DV_BOX_SELECTION);
    // Emptied so that a second Update cannot apply the same changes again.
    Clear();
}

void BoxSelectionCallback::Clear() {
    // The lists hold plain pointers to items owned elsewhere, so clearing them deletes nothing.
    for (auto* list : {&m_subopsToSelect, &m_subopsToDeselect, &m_blocksMeeting, &m_blocksToDeselect,
                       &m_wiresToSelect, &m_wiresToDeselect, &m_groupsToSelect, &m_groupsToDeselect})
        list->clear();
}

BoxDeselectionCallback::BoxDeselectionCallback(const RECT& box)
    : ItemUpdateCallback(RUNTIME_CLASS(DMItem)), m_box(box) {}

bool BoxDeselectionCallback::Accept(DMItem* item) { return item && item->IsSelectable(); }

BYTE BoxDeselectionCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    m_window = item->GetDataMap();
    RECT box = ToMap(m_box, m_window);
    bool added = false;
    bool inClosed = false;
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (!g || g->IsInClosedGroup()) continue;
        if (g->IsClosed()) inClosed = true;
        // Only what is selected now can be deselected, so unselected groups and items are never
        // collected and a band over them leaves the lists empty.
        if (g->IsSelected() && Meets(Grown(g->GetRect()), box)) added |= AddOnce<DMItem>(m_groups, g);
    }
    if (inClosed) return added;
    bool meets = Meets(Grown(item->GetRect()), box) && item->IntersectsRect(box);
    if (!meets) return added;
    bool selected = item->IsSelected();
    if (IsWire(item)) {
        if (selected) added |= AddOnce(m_wires, item);
    } else if (IsSubop(item)) {
        if (selected) added |= AddOnce(m_subops, item);
    } else if (DMBlock* block = AsBlock(item)) {
        // A block counts when it is selected as a whole or when the band touches one of its
        // selected rows. A selected row outside the band is not enough.
        bool take = selected;
        for (int i = 0; i < block->NumViewItems() && !take; ++i)
            take = block->IsMemberSelected(i) && Meets(block->GetMemberRect(i), box);
        if (take) added |= AddOnce(m_blocks, item);
    }
    return added;
}

void BoxDeselectionCallback::Update(DataMap* map) {
    // With nothing to deselect no undo step is opened, and unlike the selecting band this one does
    // not rebuild the window.
    if (!map || (m_subops.empty() && m_blocks.empty() && m_wires.empty() && m_groups.empty())) return;
    DataViewUndoStep step(map, true);
    for (auto* list : {&m_subops, &m_wires, &m_groups})
        for (DMItem* item : *list) item->Deselect(false);
    RECT box = ToMap(m_box, map);
    for (DMItem* item : m_blocks) {
        auto* block = static_cast<DMBlock*>(item);
        // The block loses its own flag, but rows outside the band keep theirs: with rows 0 to 3
        // selected and a band over 1 and 2, rows 0 and 3 stay selected.
        block->Deselect(false);
        for (int i = 0; i < block->NumViewItems(); ++i)
            if (Meets(block->GetMemberRect(i), box)) block->DeselectMember(i);
    }
    step.Accept(IDS_DV_BOX_DESELECTION);
    Clear();
}

void BoxDeselectionCallback::Clear() {
    for (auto* list : {&m_subops, &m_blocks, &m_wires, &m_groups}) list->clear();
}

// ---- filter sockets while linking ----

FilterShowCallback::FilterShowCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMFilterHook)) {}

BYTE FilterShowCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    auto* hook = static_cast<DMHook*>(item);
    DMOperator* owner = hook->GetOperator();
    // The first view item is the head of the box, and its open state decides. A socket without an
    // owner, or whose box has no head or is not open, stays as it was.
    IPDViewItem* head = owner ? owner->GetViewItem(0) : nullptr;
    if (!head || !head->GetOpen()) return 0;
    hook->SetShown(true);
    if (DataMap* map = hook->GetDataMap()) map->InvalidateMapRect(hook->GetRect());
    return 1;
}

FilterHideCallback::FilterHideCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMFilterHook)) {}

BYTE FilterHideCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    auto* hook = static_cast<DMHook*>(item);
    // A linked socket must stay visible, as its wire ends there.
    if (hook->IsLinked()) return 0;
    // The area is marked for repainting while the socket is still shown, so the place it occupied
    // is covered.
    if (DataMap* map = hook->GetDataMap()) map->InvalidateMapRect(hook->GetRect());
    hook->SetShown(false);
    return 1;
}

// ---- what a drag moves ----

SelectedMovableSearchCallback::SelectedMovableSearchCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMItem)) {}

bool SelectedMovableSearchCallback::Accept(DMItem* item) {
    return item && GraphCallback::Accept(item) && item->IsSelectable() && item->IsMovable();
}

BYTE SelectedMovableSearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    bool added = false;
    // An item in a selected group is left out because the group already carries it; listed on its
    // own as well, it would be moved twice.
    if (item->IsSelected() && !item->IsInClosedGroup() && !HasSelectedGroup(item)) added |= AddOnce(m_items, item);
    // A selected group moves with everything in it, so only the outermost
    // selected group is collected.
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        // If selected group A holds selected group B, B is rejected here because A is among its
        // groups, and A alone is collected.
        if (!g || !g->IsSelected() || g->IsInClosedGroup() || HasSelectedGroup(g)) continue;
        added |= AddOnce<DMItem>(m_items, g);
    }
    return added;
}

// ---- a plain click ----

SelectionUpdateCallback::SelectionUpdateCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMItem)) {}

BYTE SelectionUpdateCallback::Visit(DMItem* item) {
    if (!item || !m_item || !item->IsSelectable()) return 0;
    bool groupTarget = m_item->IsKindOf(RUNTIME_CLASS(DMGroup));
    BYTE found = 0;
    bool appendedTarget = false;
    // A group can be met directly or through an item it holds. Either way IndexOf gives the same
    // entry, so the order of the walk does not matter.
    if (groupTarget) {
        if (item == m_item) {
            m_targetGroupIndex = IndexOf(m_groups, item);
            found = 1;
        } else {
            for (int i = 0; i < item->NumGroups(); ++i)
                if (item->GetGroup(i, false) == m_item) {
                    m_targetGroupIndex = IndexOf(m_groups, m_item);
                    found = 1;
                    break;
                }
        }
    } else if (item == m_item) {
        // The target is recorded even when it is not selected yet. Update takes an index still at
        // -1 to mean that the walk never met it.
        m_targetIndex = IndexOf(m_items, item);
        appendedTarget = true;
    }
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (g && g->IsSelected()) AddOnce<DMItem>(m_groups, g);
    }
    // The target is already in the list, so the collecting of selected items below is skipped. For
    // other items the result tells only whether a target group was met, not whether something was
    // collected.
    if (appendedTarget) return 1;
    DMBlock* block = AsBlock(item);
    if (item->IsSelected() || (block && block->IsMemberSelected(-1))) AddOnce(m_items, item);
    return found;
}

DMItem** SelectionUpdateCallback::GetSelectedItem(int i) {
    if (i < 0 || i >= int(m_items.size())) {
        HostAssert("SelectionVisitors", __LINE__, "selected item index outside the list");
        return nullptr;
    }
    // This points into the vector itself, so it is valid only until the next append or Clear.
    return &m_items[size_t(i)];
}

void SelectionUpdateCallback::Update(DataMap* map) {
    if (m_items.empty() && m_groups.empty()) return;
    DMItem* target = m_item;
    bool groupTarget = target && target->IsKindOf(RUNTIME_CLASS(DMGroup));
    int index = groupTarget ? m_targetGroupIndex : m_targetIndex;
    // If the walk did not meet the target, the collected items are dropped and the selection stays
    // as it was, with no undo step.
    if (!target || index == -1 || !map) {
        Clear();
        return;
    }
    DataViewUndoStep step(map, true);
    DMBlock* block = AsBlock(target);
    bool newlySelected = true;
    if (groupTarget) {
        newlySelected = !target->IsSelected();
        if (newlySelected)
            target->Select(true, false);
        else
            target->Deselect(false);
    } else if (m_member == -1) {
        newlySelected = !target->IsSelected();
        if (newlySelected) {
            target->Select(true, false);
            // A plain click leaves a block selected either as a whole or by one row. Selecting the
            // whole clears the rows here, and selecting a row below clears the block's flag and
            // the other rows.
            if (block) DeselectAllMembers(block);
        } else {
            target->Deselect(false);
        }
    } else if (block) {
        newlySelected = !block->IsMemberSelected(m_member);
        if (newlySelected) {
            block->SelectMember(m_member);
            block->Deselect(false);
            for (int i = 0; i < block->NumViewItems(); ++i)
                if (i != m_member) block->DeselectMember(i);
        } else {
            block->DeselectMember(m_member);
        }
    }
    // The rest is deselected only when the target became selected. With A and B selected, a click
    // on C leaves C alone, while a click on A removes A and keeps B.
    if (newlySelected) {
        for (DMItem* item : m_items) {
            if (item == target) continue;
            item->Deselect(false);
            if (DMBlock* b = AsBlock(item)) DeselectAllMembers(b);
        }
        for (DMItem* g : m_groups)
            if (!(groupTarget && g == target)) g->Deselect(false);
    }
    step.Accept(newlySelected ? IDS_DV_SELECT_SUBOP : IDS_DV_DESELECT_SUBOP);
    Clear();
}

void SelectionUpdateCallback::Clear() {
    // m_item and m_member are not reset, so both must be set anew before the walk for the next
    // click; a stale m_member would toggle a row instead of the whole item.
    m_items.clear();
    m_groups.clear();
    m_targetIndex = -1;
    m_targetGroupIndex = -1;
}

}  // namespace RADudeda
