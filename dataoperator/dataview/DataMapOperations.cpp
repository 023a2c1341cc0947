// The graph window's edit operations: what the frame's menu bar, the context
// menus and the Delete key run on the selection.
//
// Most operations first ask which items are selected (the selection search),
// leaving out items inside closed groups, then change the operator's
// sub-operators and group objects through their interfaces inside one undo
// step with its label; undo and redo rebuild every item. An operation that
// finds nothing records no step, except Flip and DeleteSelected, which always
// rebuild and repaint, and Open Group, which records its step whether or not
// a group qualified. A new sub-operator whose class makes no usable object
// cancels its step, shows "Can not create object" and adds nothing.
#include <algorithm>
#include <vector>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/DeleteSelection.h"
#include "dataoperator/dataview/items/GroupQueryVisitors.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/ReferenceTarget.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"

namespace RADudeda {

namespace {

// The selected items (items inside closed groups left out).
std::vector<DMItem*> SearchSelection(DataMap* map, const CRuntimeClass* filter, bool blocksWithSelectedMember,
                                     bool itemsOnly) {
    SelectedMultySearchCallback search(filter, true, blocksWithSelectedMember, itemsOnly);
    map->ApplyCallback(&search);
    return search.m_found;
}

std::vector<DMGroup*> GroupsOf(const std::vector<DMItem*>& items) {
    std::vector<DMGroup*> groups;
    for (DMItem* item : items)
        if (item && item->IsKindOf(RUNTIME_CLASS(DMGroup))) groups.push_back(static_cast<DMGroup*>(item));
    return groups;
}

bool CanOpen(DMGroup* g) { return g->IsClosed() && !g->IsInClosedParent(); }
bool CanClose(DMGroup* g) { return !g->IsClosed() && !g->IsInClosedParent(); }

void RepaintNow(DataMap* map) {
    if (map->m_hWnd) map->SendMessage(WM_PAINT);
}

}  // namespace

// Gives a sub-operator a parameter block of its own: its reference 0 (shared
// with its instances) is replaced by a copy.
//
// A wired E socket shares parameters with its source through the block (the
// block holds the source's controller, or a Parameter's modifier wire reading
// it), and a copy of the block would hold copies that follow nothing. So each
// wired socket is cut first (the block the instances keep goes on sharing
// while one of them still wires the socket, and stops sharing otherwise) and
// wired again to the same source once the copy is in place, through the item's
// own wiring, in the caller's undo step.
//
// The same holds from the other end: an item whose socket reads this one
// shares this item's values through the old block, which its instances keep;
// it is cut and wired again too, so that it follows the block the wire is
// drawn to. A value of the block that a wire made in the wiring dialog drives
// from outside the item keeps its wire: the copy reads the same source.
void MakeParametersUnique(ReferenceTarget* subOperator) {
    ReferenceTarget* block = subOperator ? subOperator->GetReference(0) : nullptr;
    if (!block) return;
    auto* item = static_cast<IPDViewItem*>(subOperator->GetInterface(PDVIEWITEM_INTERFACE));
    struct Socket {
        IPDViewItem* reader;
        int i;
        ReferenceTarget* source;
        bool selected;
    };
    std::vector<Socket> wired;
    for (int i = 0; item && i < item->MaxInputs(); ++i)
        if (ReferenceTarget* source = item->GetInputNode(i))
            wired.push_back({item, i, source, item->GetInputWireSelected(i)});
    const size_t ownSockets = wired.size();
    // The items reading this one (each socket once; an item may read it
    // twice), which hold it themselves or through a block of theirs.
    std::vector<ReferenceTarget*> readers;
    for (int d = 0; d < subOperator->NumDependents(); ++d) {
        ReferenceMaker* m = subOperator->GetDependent(d);
        if (auto* pb = dynamic_cast<IParamBlock2*>(m)) m = pb->GetOwner();
        auto* r = dynamic_cast<ReferenceTarget*>(m);
        if (r && r != subOperator && std::find(readers.begin(), readers.end(), r) == readers.end()) readers.push_back(r);
    }
    for (ReferenceTarget* r : readers) {
        auto* reader = static_cast<IPDViewItem*>(r->GetInterface(PDVIEWITEM_INTERFACE));
        for (int i = 0; reader && i < reader->MaxInputs(); ++i)
            if (reader->GetInputNode(i) == subOperator)
                wired.push_back({reader, i, subOperator, reader->GetInputWireSelected(i)});
    }
    for (const Socket& w : wired) w.reader->SetInputNode(w.i, nullptr);
    DefaultRemapDir remap;
    // Wires the block holds whose source lies outside the item and its
    // sockets' sources (a wire made in the wiring dialog) go on reading it.
    if (auto* pb = dynamic_cast<IParamBlock2*>(block)) {
        std::vector<ReferenceMaker*> inside{pb};
        for (size_t k = 0; k < ownSockets; ++k)
            for (int r = 0; r < wired[k].source->NumRefs(); ++r)
                if (ReferenceMaker* m = wired[k].source->GetReference(r)) inside.push_back(m);
        for (int k = 0; k < pb->NumParams(); ++k) {
            const ParamID id = pb->IndextoID(k);
            for (int tab = 0, n = pb->Count(id); tab < n; ++tab) {
                auto* wire = dynamic_cast<ParamWireControl*>(pb->GetController(id, tab));
                Control* source = wire ? wire->Source() : nullptr;
                if (!source) continue;
                // A wire another item's block holds too is that item's value,
                // shared through a socket of an instance: not this block's own.
                bool sharedWithItem = false;
                for (int d = 0; d < wire->NumDependents() && !sharedWithItem; ++d) {
                    auto* holder = dynamic_cast<IParamBlock2*>(wire->GetDependent(d));
                    auto* owner = holder && holder != pb ? dynamic_cast<ReferenceTarget*>(holder->GetOwner()) : nullptr;
                    sharedWithItem = owner && owner->GetInterface(PDVIEWITEM_INTERFACE);
                }
                if (sharedWithItem) continue;
                bool heldInside = false;
                for (int d = 0; d < source->NumDependents() && !heldInside; ++d)
                    heldInside = std::find(inside.begin(), inside.end(), source->GetDependent(d)) != inside.end();
                if (!heldInside && !remap.FindMapping(source)) remap.AddEntry(source, source);
            }
        }
    }
    ReferenceTarget* copy = block->Clone(remap);
    remap.Backpatch();
    if (copy) subOperator->ReplaceReference(0, copy);
    for (const Socket& w : wired) {
        w.reader->SetInputNode(w.i, w.source);
        if (w.selected && w.reader->GetInputNode(w.i) == w.source) w.reader->SetInputWireSelected(w.i, true);
    }
}

void DataMap::CreateSubopFromMenu(UINT command, bool atFreeLocation) {
    POINT at{0, 0};
    if (atFreeLocation) {
        at = FindVacantLocation();
    } else {
        POINT client{0, 0};
        if (m_menuOpen) {
            client = m_menuPoint;
        } else {
            GraphMouseCallback* release = m_mode ? m_mode->GetMouseCallback(kEventRButtonUp) : nullptr;
            if (!release) return;
            client = release->m_point;
        }
        POINT o = GetViewOrigin();
        at = POINT{client.x + o.x, client.y + o.y};
    }
    const int index = int(command) - int(kMenuNewFirst);
    if (!m_operator || index < 0 || index >= m_operator->NumSubOperatorClasses()) return;
    ClassDesc* cd = m_operator->SubOperatorClass(index);
    if (!cd) return;

    // The point alone decides the group the new box joins.
    if (!CreateSubopAt(cd, at, SIZE{2, 2})) return;
    InvalidateView();
    if (m_hWnd) Invalidate(FALSE);
    if (m_hWnd) SendMessage(kDataMapUpdateScrollRanges);
}

void DataMap::Flip() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false);
    if (!found.empty()) {
        DataViewUndoStep step(this, true);
        for (DMItem* item : found) {
            if (!item->CanFlip()) continue;
            if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
                static_cast<DMOperator*>(item)->Flip(false);
            else if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
                static_cast<DMGroup*>(item)->Flip();
        }
        step.Accept(IDS_DV_FLIP);
    }
    Rebuild();
    RepaintNow(this);
}

void DataMap::MakeUnique() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMOperator), true, false);
    if (found.empty()) return;
    DataViewUndoStep step(this, true);
    for (DMItem* item : found) {
        if (!item->IsKindOf(RUNTIME_CLASS(DMOperator))) continue;
        auto* box = static_cast<DMOperator*>(item);
        for (int i = 0; i < box->NumViewItems(); ++i) {
            IPDViewItem* state = box->GetViewItem(i);
            if (state && state->IsInstanced()) MakeParametersUnique(box->GetSubOperator(i));
        }
    }
    step.Accept(IDS_DV_MAKE_UNIQUE);
    if (m_shown) InvalidateView();
}

bool DataMap::CanRename() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMItem), true, false);
    if (found.size() != 1) return false;
    DMItem* item = found[0];
    return item->IsKindOf(RUNTIME_CLASS(DMSubop)) || item->IsKindOf(RUNTIME_CLASS(DMBlock)) ||
           item->IsKindOf(RUNTIME_CLASS(DMGroup));
}

bool DataMap::RenameSelected() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMItem), true, false);
    if (found.size() != 1) return false;
    DMItem* item = found[0];
    DMNameEdit* edit = nullptr;
    if (item->IsKindOf(RUNTIME_CLASS(DMSubop))) {
        auto* box = static_cast<DMSubop*>(item);
        // The edit shows the custom name.
        if (IPDViewItem* state = box->GetViewItem(0)) state->UseDynamicName(false, true);
        edit = box->BeginRename(-1);
    } else if (item->IsKindOf(RUNTIME_CLASS(DMBlock))) {
        auto* block = static_cast<DMBlock*>(item);
        if (block->IsSelected()) {
            edit = block->BeginRename(-1);
        } else {
            for (int i = 0; i < block->NumViewItems(); ++i) {
                if (!block->IsMemberSelected(i)) continue;
                if (IPDViewItem* state = block->GetViewItem(i)) state->UseDynamicName(false, true);
                edit = block->BeginRename(i);
                break;
            }
        }
    } else if (item->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        edit = static_cast<DMGroup*>(item)->BeginRename();
    } else {
        return false;
    }
    if (!edit) return false;
    edit->SetFocus();
    BeginNameEdit(edit);
    return true;
}

bool DataMap::HasSelectedItems() { return !SearchSelection(this, RUNTIME_CLASS(DMItem), true, false).empty(); }

bool DataMap::IsGroupSelected() {
    return !GroupsOf(SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false)).empty();
}

bool DataMap::CanOpenSelectedGroups() {
    std::vector<DMGroup*> groups = GroupsOf(SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false));
    return std::any_of(groups.begin(), groups.end(), CanOpen);
}

bool DataMap::CanCloseSelectedGroups() {
    std::vector<DMGroup*> groups = GroupsOf(SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false));
    return std::any_of(groups.begin(), groups.end(), CanClose);
}

void DataMap::GroupSelected() {
    GroupCandidatesSearchCallback search(true);
    ApplyCallback(&search);
    std::vector<DMItem*> candidates;
    if (!search.GetCandidates(candidates, 2)) return;
    DataViewUndoStep step(this, true);
    auto* group = new DMGroup(candidates, this);
    if (!group->GetViewGroup()) {
        step.Cancel();
        delete group;
        return;
    }
    group->GetViewGroup()->SetName(search.MakeNewGroupName());
    step.Accept(IDS_DV_GROUP);
    RepaintNow(this);
    RefreshNavigator();
}

void DataMap::UngroupSelected() {
    std::vector<DMGroup*> groups = GroupsOf(SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false));
    if (groups.empty()) return;
    DataViewUndoStep step(this, true);
    // Each group item goes with its dissolving; the list holds no other.
    for (DMGroup* g : groups) g->Ungroup(false);
    step.Accept(IDS_DV_UNGROUP);
}

void DataMap::AttachSelected() {
    GroupCandidatesSearchCallback candidates(false);
    ApplyCallback(&candidates);
    std::vector<DMItem*> set;
    if (!candidates.GetCandidates(set, 1)) return;
    OpenGroupSearchCallback targets(set);
    ApplyCallback(&targets);
    if (targets.m_found.size() != 1) return;
    DMGroup* target = targets.m_found[0];
    DataViewUndoStep step(this, true);
    for (DMItem* item : set)
        if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) static_cast<DMOperator*>(item)->AttachToGroup(target, false);
    step.Accept(IDS_DV_ATTACH);
    RepaintNow(this);
    RefreshNavigator();
}

void DataMap::DetachSelected() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false);
    if (found.empty()) return;
    DataViewUndoStep step(this, true);
    for (DMItem* item : found) {
        if (item->IsKindOf(RUNTIME_CLASS(DMOperator)))
            static_cast<DMOperator*>(item)->Detach(false);
        else if (item->IsKindOf(RUNTIME_CLASS(DMGroup)))
            static_cast<DMGroup*>(item)->Detach(false);
    }
    step.Accept(IDS_DV_DETACH_ITEMS);
    RepaintNow(this);
    RefreshNavigator();
}

void DataMap::OpenSelectedGroups() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false);
    if (found.empty()) return;
    // Decided before anything opens, so that opening an outer group does not
    // open the groups inside it in the same step.
    std::vector<DMGroup*> groups = GroupsOf(found);
    std::vector<DMGroup*> closed;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(closed), CanOpen);
    DataViewUndoStep step(this, true);
    for (DMGroup* g : closed)
        if (g->Open(false)) InvalidateMapRect(g->GetRect());
    step.Accept(IDS_DV_OPEN_GROUP);
    RepaintNow(this);
    RefreshNavigator();
}

void DataMap::CloseSelectedGroups() {
    std::vector<DMItem*> found = SearchSelection(this, RUNTIME_CLASS(DMOperator), false, false);
    if (found.empty()) return;
    std::vector<DMGroup*> groups = GroupsOf(found);
    std::vector<DMGroup*> open;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(open), CanClose);
    DataViewUndoStep step(this, true);
    for (DMGroup* g : open)
        if (g->Close(false)) InvalidateMapRect(g->GetRect());
    step.Accept(IDS_DV_CLOSE_GROUP);
}

bool DataMap::DeleteSelected() {
    DeleteSelectedCallback collect(m_operator);
    ApplyCallback(&collect);
    if (collect.HasCollected()) {
        bool suppressed = m_rebuildSuppressed;
        m_rebuildSuppressed = true;
        collect.Update(this);
        m_rebuildSuppressed = suppressed;
    }
    Rebuild();
    RepaintNow(this);
    return false;
}

}  // namespace RADudeda
