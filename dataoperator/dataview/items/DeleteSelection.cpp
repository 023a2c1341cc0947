// Deleting the selection.
#include "dataoperator/dataview/items/DeleteSelection.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/params/ParamWire.h"

namespace RADudeda {

namespace {

// True means the list grew, and Visit passes that on as its own result. Null and items already
// listed are refused, and the order in which items were first met is kept.
template <class T>
bool AddOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    list.push_back(item);
    return true;
}

// Compares pointers only, so it can also be asked about an item that is about to go.
template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A block name records no undo of its own; a split puts this record for
// every name it clears, so that undo brings the names back.
class BlockNameRestore : public RestoreObj {
public:
    // The record keeps a plain item pointer that may outlive the item. The token taken here from
    // the item's node is what Restore and Redo check before they touch that pointer.
    BlockNameRestore(IPDViewItem* item, const CStr& before, const CStr& after)
        : m_item(item), m_before(before), m_after(after) {
        if (ReferenceTarget* self = item ? item->GetSelfNode() : nullptr) m_life = self->GetLifeToken();
    }
    void Restore(int) override {
        if (m_life.Alive()) m_item->SetBlockName(m_before);
    }
    void Redo() override {
        if (m_life.Alive()) m_item->SetBlockName(m_after);
    }
    TSTR Description() override { return TSTR("BlockNameRestore"); }

private:
    IPDViewItem* m_item;
    CStr m_before;
    CStr m_after;
    ObjectLifeToken m_life;
};

// The old name is read before the item changes, because the record must carry it. With no hold
// open the name is cleared without a record.
void ClearBlockName(IPDViewItem* item) {
    if (!item) return;
    CStr before = item->GetBlockName();
    if (theHold.Holding()) theHold.Put(new BlockNameRestore(item, before, CStr("")));
    item->SetBlockName(CStr(""));
}

}  // namespace

DeleteSelectedCallback::DeleteSelectedCallback(ICVNDataOperator* op)
    : ItemUpdateCallback(RUNTIME_CLASS(DMItem)), m_operator(op) {}

// Update returns at once while this is false, so every list it works through has to be counted
// here, including m_members, which Visit does not fill.
bool DeleteSelectedCallback::HasCollected() const {
    return !m_wires.empty() || !m_subops.empty() || !m_selectedBlocks.empty() || !m_members.empty() ||
           !m_wholeBlocks.empty() || !m_groups.empty();
}

// Erasing covers a block that was met as a selected item before its group. The opposite order is
// covered in Visit, which does not list a block as selected once it is in m_wholeBlocks.
void DeleteSelectedCallback::AddWholeBlock(DMBlock* block) {
    auto it = std::find(m_selectedBlocks.begin(), m_selectedBlocks.end(), block);
    if (it != m_selectedBlocks.end()) m_selectedBlocks.erase(it);
    AddOnce(m_wholeBlocks, block);
}

BYTE DeleteSelectedCallback::Visit(DMItem* item) {
    if (!item || !Accept(item) || !item->IsSelectable()) return 0;
    bool added = false;
    auto* block = item->IsKindOf(RUNTIME_CLASS(DMBlock)) ? static_cast<DMBlock*>(item) : nullptr;
    // Index -1 asks about the members in general, so a block that is not selected itself is still
    // collected when one of its members is.
    bool memberSelected = block && block->IsMemberSelected(-1);
    if (!item->IsInClosedGroup() && (item->IsSelected() || memberSelected)) {
        if (item->IsKindOf(RUNTIME_CLASS(DMSubop)))
            added |= AddOnce(m_subops, static_cast<DMSubop*>(item));
        else if (block)
            added |= !Contains(m_wholeBlocks, block) && AddOnce(m_selectedBlocks, block);
        else if (item->IsKindOf(RUNTIME_CLASS(DMWire)))
            added |= AddOnce(m_wires, static_cast<DMWire*>(item));
        else if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
            added |= AddOnce(m_groups, static_cast<DMGroup*>(item));
    }
    // This part also runs for a box that is not selected, since a selected group is found through
    // the boxes and groups that belong to it. Other items, such as wires, stop here.
    if (!item->IsKindOf(RUNTIME_CLASS(DMOperator)) && !item->IsKindOf(RUNTIME_CLASS(DMGroup))) return added;
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        // A group already listed is passed over, so the many boxes of one group do not collect its
        // members again.
        if (!g || g->IsInClosedGroup() || !g->IsSelected() || Contains(m_groups, g)) continue;
        m_groups.push_back(g);
        added = true;
        std::vector<DMItem*> members;
        g->CollectMembers(members);
        for (DMItem* m : members) {
            if (!m) continue;
            if (m->IsKindOf(RUNTIME_CLASS(DMSubop)))
                AddOnce(m_subops, static_cast<DMSubop*>(m));
            else if (m->IsKindOf(RUNTIME_CLASS(DMBlock)))
                AddWholeBlock(static_cast<DMBlock*>(m));
            else if (m->IsKindOf(RUNTIME_CLASS(DMWire)))
                AddOnce(m_wires, static_cast<DMWire*>(m));
            else if (m->IsKindOf(RUNTIME_CLASS(DMGroup)))
                AddOnce(m_groups, static_cast<DMGroup*>(m));
        }
    }
    return added;
}

// The box's output is that of its last view item, so nothing is cleared when that item has none.
// The consumers are reached through the wires on the output hook.
void DeleteSelectedCallback::UnlinkConsumers(DMOperator* box) {
    int n = box->NumViewItems();
    IPDViewItem* last = n > 0 ? box->GetViewItem(n - 1) : nullptr;
    DMHook* output = box->GetOutputHook();
    if (!last || !last->HasOutput() || !output) return;
    for (int i = 0; i < output->NumLinkedItems(); ++i) {
        DMWire* wire = output->GetLinkedItem(i);
        DMHook* target = wire ? wire->GetTargetHook() : nullptr;
        DMOperator* consumer = target ? target->GetOperator() : nullptr;
        // Only the consumer's first member is tested and changed, since the sockets cleared below
        // belong to view item 0.
        if (!consumer || Removed(consumer->GetSubOperator(0))) continue;
        IPDViewItem* head = consumer->GetViewItem(0);
        if (!head) continue;
        // The hook index chooses the socket: -2 is the filter, 0 and up is the input of that
        // number, and other values change nothing.
        int k = consumer->GetHookIndex(target);
        if (k == -2)
            head->SetFilterNode(nullptr);
        else if (k >= 0)
            head->SetInputNode(k, nullptr);
    }
}

// The entry in m_removed is what lets the later passes of Update skip a sub-operator that was
// reached by more than one route. Without an operator the member only leaves its groups.
void DeleteSelectedCallback::RemoveMember(DMOperator* box, int member) {
    ReferenceTarget* s = box->GetSubOperator(member);
    if (!s || Removed(s)) return;
    m_removed.insert(s);
    for (int i = 0; i < box->NumGroups(); ++i) {
        DMGroup* g = box->GetGroup(i, false);
        if (IPDViewGroup* group = g ? g->GetViewGroup() : nullptr) group->RemoveItem(s);
    }
    if (m_operator) m_operator->RemoveSubOperator(s);
}

// The consumers are unlinked first, while the block's last view item and output hook can still be
// read with every member in place.
void DeleteSelectedCallback::DeleteWholeBlock(DMBlock* block) {
    block->Deselect(false);
    UnlinkConsumers(block);
    for (int i = 0; i < block->NumViewItems(); ++i) {
        ReferenceTarget* s = block->GetSubOperator(i);
        if (!s || Removed(s)) continue;
        if (IPDViewItem* member = block->GetViewItem(i)) member->SetSelected(false);
        RemoveMember(block, i);
    }
}

// The indices are gathered in ascending order, which CutBlock relies on when it takes the last
// entry as the lowest deleted member.
void DeleteSelectedCallback::SplitBlock(DMBlock* block) {
    std::vector<int> deleted;
    for (int i = 0; i < block->NumViewItems(); ++i)
        if (block->IsMemberSelected(i)) deleted.push_back(i);
    CutBlock(block, deleted);
}

// Example: five members, deleted {2}, head at y0. The sequence is 0, 1, -1, 3, 4 and the offsets
// before member 3 are 25, 25 and 45, so member 3 moves to y0 + 95. Members 3 and 4 lose the block
// name, and member 3 also loses its sources.
void DeleteSelectedCallback::CutBlock(DMBlock* block, const std::vector<int>& deleted) {
    int n = block->NumViewItems();
    if (n <= 0 || deleted.empty()) return;
    // The members top to bottom; -1 marks a deleted member's place.
    std::vector<int> sequence;
    for (int i = 0; i < n; ++i) {
        if (std::find(deleted.begin(), deleted.end(), i) != deleted.end()) {
            block->DeselectMember(i);
            sequence.push_back(-1);
        } else {
            sequence.push_back(i);
        }
    }
    // Read before any member moves, because every later run is placed relative to the old head,
    // even when the head itself is deleted.
    int x0 = 0, y0 = 0;
    if (IPDViewItem* head = block->GetViewItem(0)) head->GetLocation(x0, y0);
    std::vector<int> offsets;
    bool inRun = false, firstRun = true;
    int runLength = 0;
    for (size_t k = 0; k < sequence.size(); ++k) {
        int e = sequence[k];
        IPDViewItem* member = e >= 0 ? block->GetViewItem(e) : nullptr;
        // firstRun turns false only when a kept run ends. With deleted {0} the members from 1 on
        // are therefore still the first run and keep the name.
        if (!firstRun && member) ClearBlockName(member);
        if (inRun) {
            if (e >= 0) {
                ++runLength;
                offsets.push_back(25);
            } else {
                inRun = false;
                firstRun = false;
                offsets.push_back(45);
                if (runLength == 1 && k != 0)
                    if (IPDViewItem* before = block->GetViewItem(sequence[k - 1])) before->SetLocked(false);
                runLength = 0;
            }
        } else if (e < 0) {
            // A gap at the top or right after another gap adds no distance. With deleted {0}
            // member 1 takes the head's old place; with deleted {1, 2} member 3 lands at y0 + 70,
            // which is 25 + 45 + 0.
            offsets.push_back(0);
        } else {
            int y = y0;
            for (int o : offsets) y += o;
            if (member) {
                member->SetLocked(false);
                member->SetLocation(x0, y);
            }
            offsets.push_back(25);
            runLength = 1;
            inRun = true;
        }
    }
    // A run that reaches the bottom of the block meets no gap in the loop, so its length is tested
    // here. Its only member is then the last entry of the sequence.
    if (inRun && runLength == 1)
        if (IPDViewItem* last = block->GetViewItem(sequence.back())) last->SetLocked(false);
    // While the last member stays, the block's output still has its source and the consumers keep
    // their links.
    if (deleted.back() == n - 1) UnlinkConsumers(block);
    // The member below may be a deleted one too; its sources are cleared all the same. Nothing
    // lies below the last member.
    for (int d : deleted) {
        if (d + 1 >= n) continue;
        IPDViewItem* below = block->GetViewItem(d + 1);
        if (!below) continue;
        for (int j = 0; j < below->NumInputs(); ++j)
            if (below->GetInputNode(j)) below->SetInputNode(j, nullptr);
        if (below->GetFilterNode()) below->SetFilterNode(nullptr);
    }
    // Removal comes last because the steps above look members up by index and use their view
    // items.
    for (int d : deleted) RemoveMember(block, d);
}

void DeleteSelectedCallback::Update(DataMap* map) {
    // Leaving before the hold is opened keeps an empty step out of the undo list.
    if (!HasCollected()) return;
    // One line names every wire the deletion cuts, whichever item it read.
    WireCutScope words("Deleting");
    ICVNDataOperator* op = map ? map->GetDataOperator() : m_operator;
    bool opened = !theHold.Holding();
    if (opened) theHold.Begin();
    // Undo runs the records last to first, so the one put first is reached after the others have
    // restored the scene. The redo counterpart is put last for the same reason.
    theHold.Put(new RedrawDataMapOnUndoRestoreObj(op));

    // Each group object leaves its parent groups before it leaves the operator. The map area is
    // invalidated while the group item can still give its rectangle.
    for (DMGroup* g : m_groups) {
        if (map) map->InvalidateMapRect(g->GetRect());
        ReferenceTarget* object = g->GetGroupObject();
        for (int i = 0; i < g->NumGroups(); ++i) {
            DMGroup* parent = g->GetGroup(i, false);
            if (IPDViewGroup* pg = parent ? parent->GetViewGroup() : nullptr) pg->RemoveItem(object);
        }
        if (m_operator && object) m_operator->RemoveGroup(object);
    }
    // Wire items go at once. A box that only the deleted wire tied to its
    // graph gets an entry of its own, so that the window still reaches (and
    // at the rebuild deletes) every item.
    std::vector<DMOperator*> ends;
    // The boxes must be gathered before the wires are deleted, since they are reached through the
    // wires' hooks. A box shared by several wires is listed once.
    for (DMWire* w : m_wires)
        for (DMHook* hook : {w->GetSourceHook(), w->GetTargetHook()})
            if (DMOperator* box = hook ? hook->GetOperator() : nullptr) AddOnce(ends, box);
    for (DMWire* w : m_wires) w->Delete(true);
    // The items are gone, so their pointers must not stay in the list.
    m_wires.clear();
    if (map)
        for (DMOperator* box : ends) {
            // The search tells whether any graph of the map still leads to the box; only a box
            // that is not found gets its own graph.
            GraphByItemSearchCallback reach(box, RUNTIME_CLASS(DMOperator), 1);
            if (!map->ApplyCallback(&reach)) map->AppendItemGraph(box);
        }

    for (DMSubop* s : m_subops) {
        if (Removed(s->GetSubOperator(0))) continue;
        s->Deselect(false);
        UnlinkConsumers(s);
        RemoveMember(s, 0);
    }
    for (DMBlock* b : m_wholeBlocks) DeleteWholeBlock(b);
    // An index outside the block is skipped, and a block that goes whole is not cut first.
    for (const auto& [b, k] : m_members)
        if (!Contains(m_wholeBlocks, b) && k >= 0 && k < b->NumViewItems()) CutBlock(b, std::vector<int>{k});
    for (DMBlock* b : m_selectedBlocks) {
        if (Contains(m_wholeBlocks, b)) continue;
        // Selection of the block itself outweighs its members: it goes whole even if only some of
        // them are selected.
        if (b->IsSelected())
            DeleteWholeBlock(b);
        else
            SplitBlock(b);
    }

    theHold.Put(new RedrawDataMapOnRedoRestoreObj(op));
    if (opened) theHold.Accept(GetString(IDS_DV_DELETE));
}

}  // namespace RADudeda
