// Graph editing of the Data Operator: adding and removing sub-operators and
// groups, default names made unique, execution and priority orders kept
// apart, the selection list kept in step with the items' flags, the
// selection commands with their undo steps, the group commands (Tighten,
// Transparent) and their queries, and the keyboard nudge.
//
// Every change goes through the "Control" block's lists and the items' own
// setters, so each puts its own restore record; the operator only brackets
// the Data View edits with its two redraw records.
#include <algorithm>
#include <functional>
#include <vector>

#include "core/CVNMessages.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/operator/OutputOrders.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

// The top of the outputs' order range: nothing is pushed beyond it.
constexpr int kMaxOutputOrder = 1000;
// The height a closed item box takes in the graph (items store no height).
constexpr int kItemBoxHeight = 40;

IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
IPDViewGroup* GroupOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}
ICVNDataOutput* OutputOf(ReferenceTarget* t) {
    return t ? static_cast<ICVNDataOutput*>(t->GetInterface(CVNDATAOUTPUT_INTERFACE)) : nullptr;
}

// The rule the enabling queries use: a block head counts by its block
// selection, any other item by its selection or box selection.
bool CountsAsSelected(IPDViewItem* item) {
    if (item->GetBlockHead() == item) return item->GetBlockSelected();
    return item->GetSelected() || item->GetBoxSelected();
}

// Walks groups depth first. openOnly skips a closed group with everything in
// it; visit answers whether to descend into a group's member groups.
void WalkGroups(ReferenceTarget* group, bool openOnly, const std::function<void(IPDViewGroup*)>& visit) {
    IPDViewGroup* g = GroupOf(group);
    if (!g || (openOnly && g->IsClosed())) return;
    visit(g);
    for (int i = 0; i < g->NumItems(); ++i)
        if (GroupOf(g->GetItem(i))) WalkGroups(g->GetItem(i), openOnly, visit);
}

// Undoing an added item closes its Show Data windows.
class RemoveShowDataDlgsOnUndoRest : public RestoreObj {
public:
    explicit RemoveShowDataDlgsOnUndoRest(IPDViewItem* item) : m_item(item) {}
    void Restore(int) override {
        if (m_item) m_item->RemoveShowDataDlgs();
    }
    void Redo() override {}
    int Size() override { return 32; }
    TSTR Description() override { return TSTR("RemoveShowDataDlgsOnUndoRest"); }

private:
    IPDViewItem* m_item;
};

}  // namespace

// ---- names and locations ----

void PFDataOperator::MakeUniqueSubOperatorName(CStr& name) {
    if (!m_control) return;
    NameMaker maker;
    for (int i = 0; i < NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(GetSubOperator(i))) maker.AddName(item->GetName());
    maker.MakeUniqueName(name);
}

void PFDataOperator::MakeUniqueGroupName(CStr& name) {
    if (!m_control) return;
    NameMaker maker;
    for (int i = 0; i < NumGroups(); ++i)
        if (IPDViewGroup* group = GroupOf(GetGroup(i))) maker.AddName(group->GetName());
    maker.MakeUniqueName(name);
}

// With the editor open its window knows where the items are; without it the
// stored locations of the items and groups tell where the graph is occupied,
// so graphs can be built from code.
bool PFDataOperator::GetNewItemLocation(int& x, int& y) {
    if (!m_control) return false;
    if (DataMap* map = FindDataMap(this); map && map->m_hWnd) {
        POINT p = map->FindVacantLocation();
        x = p.x, y = p.y;
        return true;
    }
    FreeLocationFinder finder;
    finder.SetOrigin(GetPDViewScrollX(), GetPDViewScrollY());
    for (int i = 0; i < NumSubOperators(); ++i) {
        if (IPDViewItem* item = ItemOf(GetSubOperator(i))) {
            int left, top;
            item->GetLocation(left, top);
            finder.AddItemRect(left, top, left + item->GetWidth(), top + kItemBoxHeight);
        }
    }
    for (int i = 0; i < NumGroups(); ++i) {
        if (IPDViewGroup* group = GroupOf(GetGroup(i))) {
            int left, top;
            group->GetLocation(left, top);
            finder.AddItemRect(left, top, left + group->GetWidth(), top + group->GetHeight());
        }
    }
    finder.FindLocation(x, y);
    return true;
}

void PFDataOperator::HoldRedrawOnUndo() {
    if (theHold.Holding()) theHold.Put(new RedrawDataMapOnUndoRestoreObj(this));
}

void PFDataOperator::HoldRedrawOnRedo() {
    if (theHold.Holding()) theHold.Put(new RedrawDataMapOnRedoRestoreObj(this));
}

// ---- the sub-operator list ----

int PFDataOperator::NextFreeExecutionOrder() {
    std::vector<int> taken;
    for (int i = 0; i < NumSubOperators(); ++i) {
        ICVNDataOutput* out = OutputOf(GetSubOperator(i));
        taken.push_back(out ? out->GetExecutionOrder() : -1);
    }
    return SmallestFreeOrder(taken);
}

int PFDataOperator::NextFreeAmountExecutionOrder() {
    std::vector<int> taken;
    for (int i = 0; i < NumSubOperators(); ++i) {
        ICVNDataOutput* out = OutputOf(GetSubOperator(i));
        taken.push_back(out && out->ChangesAmount() ? out->GetExecutionOrder() : -1);
    }
    return SmallestFreeOrder(taken);
}

int PFDataOperator::NextFreePriorityOrder(int executionOrder) {
    std::vector<int> taken;
    for (int i = 0; i < NumSubOperators(); ++i) {
        ICVNDataOutput* out = OutputOf(GetSubOperator(i));
        taken.push_back(out && out->GetExecutionOrder() == executionOrder ? out->GetPriorityOrder() : -1);
    }
    return SmallestFreeOrder(taken);
}

void PFDataOperator::OutputListChanged() {
    m_outputOrderListValid = false;
    RefreshOutputOrderList();
}

bool PFDataOperator::AddSubOperator(ReferenceTarget* object) {
    if (!object || !m_control) return false;
    if (HasSubOperator(object)) return true;
    IPDViewItem* item = ItemOf(object);
    if (item && item->GetName().Length() == 0) {
        CStr name(item->GetDefaultName() ? item->GetDefaultName() : "");
        MakeUniqueSubOperatorName(name);
        item->SetName(name);
    }
    ICVNDataOutput* output = OutputOf(object);
    if (output) {
        if (output->ChangesAmount()) {
            output->SetExecutionOrder(NextFreeExecutionOrder());
        } else {
            for (int i = 0; i < NumSubOperators(); ++i) {
                ICVNDataOutput* other = OutputOf(GetSubOperator(i));
                if (other && other->ChangesAmount() && other->GetExecutionOrder() == output->GetExecutionOrder()) {
                    output->SetExecutionOrder(NextFreeAmountExecutionOrder());
                    break;
                }
            }
            output->SetPriorityOrder(NextFreePriorityOrder(output->GetExecutionOrder()));
        }
    }
    m_control->Append(kCtl_SubOperators, 1, &object);
    if (output) OutputListChanged();
    if (theHold.Holding() && item) theHold.Put(new RemoveShowDataDlgsOnUndoRest(item));
    // An item can arrive selected without telling anyone (a copy keeps its
    // original's flags): the selected list and the rollout pane take it as
    // they would its selection message.
    if (item && item->GetSelected()) SyncSelectedSubOperator(item->GetSelfNode());
    return true;
}

bool PFDataOperator::RemoveSubOperator(ReferenceTarget* object) {
    if (!object || !m_control) return false;
    IPDViewItem* item = ItemOf(object);
    if (item) item->RemoveShowDataDlgs();
    // An open view shows the item's box: it is built again without it, and
    // with it when the step is undone. The view's own deletions hold their
    // rebuild back, record their own redraws and rebuild once at the end;
    // anyone else's removal (through the exported interface) would otherwise
    // leave a box over an item the history may delete.
    DataMap* view = FindDataMap(this);
    const bool rebuildView = view && view->m_hWnd && !view->IsRebuildSuppressed();
    if (rebuildView && theHold.Holding()) theHold.Put(new RedrawDataMapOnUndoRestoreObj(this));
    // A removed item is no longer selected: its rollout goes with the
    // selection's (the bracket is recorded, so undo shows it again), and no
    // box of an open view may keep showing it as chosen. The pane is built
    // again only once the item is off the selected list, so that no rollout
    // of it stays to take an edit.
    bool listed = false;
    for (int i = 0; i < NumSelectedSubOperators() && !listed; ++i) listed = GetSelectedSubOperator(i) == object;
    if (listed || (item && (item->GetSelected() || item->GetBoxSelected()))) {
        SuspendRolloutUpdate();
        RemoveParameterRollouts();
        if (item && item->GetSelected()) item->SetSelected(false);
        if (item && item->GetBoxSelected()) item->SetBoxSelected(false);
        for (int i = NumSelectedSubOperators() - 1; i >= 0; --i)
            if (GetSelectedSubOperator(i) == object) m_control->Delete(kCtl_SelectedSubOperators, i, 1);
        ResumeRolloutUpdate();
    }
    for (int i = 0; i < NumSubOperators(); ++i) {
        if (GetSubOperator(i) != object) continue;
        // The comments window points at its item; the item outlives its
        // removal (undo brings it back), but nothing may edit the comments of
        // an item that is not in the graph.
        if (item) item->CloseCommentsWindow();
        // An instance shares its parameter block with the items that stay,
        // and with it the values its E sockets share with their sources. Its
        // wires are cut while it is still in the graph, so that a value no
        // remaining holder wires stops following its former source (a value
        // that follows with no wire drawn would ignore every edit); undo
        // brings them back with the item.
        if (item && item->IsInstanced())
            for (int k = 0; k < item->MaxInputs(); ++k)
                if (item->GetInputNode(k)) item->SetInputNode(k, nullptr);
        object->NotifyDependents(FOREVER, reinterpret_cast<PartID>(object), kMsgItemDeleted);
        // A wire made in the wiring dialog that reads one of the item's
        // values would read a value nothing can change any more: it is
        // disconnected in the same step (undo gives it back, following again).
        // Instances share their block (reference 0), which names the item
        // that made it as its owner: it goes with the last of them, whichever
        // that is, and an instance that stays keeps its values read. An
        // instance may have been pasted into another operator: it keeps the
        // block as long as that operator's graph holds it.
        std::vector<IParamBlock2*> blocks;
        auto inGraph = [this](ReferenceMaker* m) {
            for (int k = 0; k < NumSubOperators(); ++k)
                if (GetSubOperator(k) == m) return true;
            return false;
        };
        // In the scene, an operator whose node was deleted (kept only for
        // undo) holds nothing: its graph keeps no block alive.
        const bool thisInScene = ReachedFromScene(this);
        auto inSomeGraph = [&](ReferenceTarget* t) {
            if (inGraph(t)) return true;
            for (int d = 0; d < t->NumDependents(); ++d) {
                auto* list = dynamic_cast<IParamBlock2*>(t->GetDependent(d));
                auto* owner = list ? dynamic_cast<ReferenceTarget*>(list->GetOwner()) : nullptr;
                auto* holder =
                    owner ? static_cast<ICVNDataOperator*>(owner->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
                if (holder && thisInScene && !ReachedFromScene(owner)) continue;
                for (int k = 0; holder && k < holder->NumSubOperators(); ++k)
                    if (holder->GetSubOperator(k) == t) return true;
            }
            return false;
        };
        for (int r = 0; r < object->NumRefs(); ++r) {
            auto* pb = dynamic_cast<IParamBlock2*>(object->GetReference(r));
            if (!pb) continue;
            const bool own = pb->GetOwner() == object || (r == 0 && ItemOf(dynamic_cast<ReferenceTarget*>(pb->GetOwner())) &&
                                                          !inGraph(pb->GetOwner()));
            if (!own) continue;
            bool kept = false;
            for (int d = 0; d < pb->NumDependents() && !kept; ++d) {
                auto* other = dynamic_cast<ReferenceTarget*>(pb->GetDependent(d));
                if (other && other != object && ItemOf(other) && other->FindRef(pb) >= 0) kept = inSomeGraph(other);
            }
            if (!kept) blocks.push_back(pb);
        }
        DisconnectWiresOfGoneBlocks(blocks);
        // Asked before the entry goes: outside an undo step the list holds
        // the item's last reference, and the item is deleted with the entry.
        const bool wasOutput = OutputOf(object) != nullptr;
        // The message may have changed the list; find the entry again.
        for (int k = 0; k < NumSubOperators(); ++k) {
            if (GetSubOperator(k) == object) {
                m_control->Delete(kCtl_SubOperators, k, 1);
                break;
            }
        }
        if (wasOutput) OutputListChanged();
        break;
    }
    if (rebuildView) {
        if (theHold.Holding()) theHold.Put(new RedrawDataMapOnRedoRestoreObj(this));
        view->RequestRebuild();
    }
    return true;
}

bool PFDataOperator::SetSubOperatorSelected(ReferenceTarget* object, bool selected) {
    IPDViewItem* item = ItemOf(object);
    if (!item) return false;
    item->SetSelected(selected);
    return true;
}

void PFDataOperator::SyncSelectedSubOperator(ReferenceTarget* selfNode) {
    if (!m_control || !selfNode) return;
    ReferenceTarget* object = nullptr;
    IPDViewItem* item = nullptr;
    for (int i = 0; i < NumSubOperators() && !object; ++i) {
        IPDViewItem* candidate = ItemOf(GetSubOperator(i));
        if (candidate && candidate->GetSelfNode() == selfNode) object = GetSubOperator(i), item = candidate;
    }
    if (!object) return;
    int listed = -1;
    for (int i = 0; i < NumSelectedSubOperators(); ++i)
        if (GetSelectedSubOperator(i) == object) listed = i;
    bool selected = item->GetSelected();
    if (selected != (listed >= 0)) {
        // The rollouts shown are those of the selection as it was: they go
        // before the list changes and come back for the new one.
        SuspendRolloutUpdate();
        RemoveParameterRollouts();
        if (selected)
            m_control->Append(kCtl_SelectedSubOperators, 1, &object);
        else
            m_control->Delete(kCtl_SelectedSubOperators, listed, 1);
        ResumeRolloutUpdate();
    }
    RefreshOutputOrderList();
}

// An order pushed to o + 1 recurses for the pushed output, so equal orders
// cascade upward. At the top of the range there is no higher order to push
// to: the collision stays, rather than two outputs pushing each other back
// and forth for ever.
void PFDataOperator::ResolveOutputOrderCollision(ReferenceTarget* object) {
    ICVNDataOutput* output = OutputOf(object);
    if (!output || !m_control) return;
    int o = output->GetExecutionOrder();
    int p = output->GetPriorityOrder();
    if (o < 1 || p < 1) return;
    bool changes = output->ChangesAmount();
    for (int i = 0; i < NumSubOperators(); ++i) {
        ReferenceTarget* other = GetSubOperator(i);
        ICVNDataOutput* x = OutputOf(other);
        if (!x || other == object) continue;
        if ((changes || x->ChangesAmount()) && x->GetExecutionOrder() == o && o < kMaxOutputOrder) {
            if (x->SetExecutionOrder(o + 1)) ResolveOutputOrderCollision(other);
        }
        if (x->GetExecutionOrder() == o && x->GetPriorityOrder() == p && p < kMaxOutputOrder) {
            if (x->SetPriorityOrder(p + 1)) ResolveOutputOrderCollision(other);
        }
    }
}

// ---- the group list ----

bool PFDataOperator::AddGroup(ReferenceTarget* object) {
    if (!object || !m_control) return false;
    if (HasGroup(object)) return true;
    if (IPDViewGroup* group = GroupOf(object); group && group->GetName().Length() == 0) {
        CStr name(GetStringOrEmpty(IDS_GROUP));
        MakeUniqueGroupName(name);
        group->SetName(name);
    }
    m_control->Append(kCtl_Groups, 1, &object);
    return true;
}

bool PFDataOperator::RemoveGroup(ReferenceTarget* object) {
    if (!object || !m_control) return false;
    for (int i = 0; i < NumGroups(); ++i) {
        if (GetGroup(i) != object) continue;
        if (IPDViewGroup* group = GroupOf(object)) {
            group->CloseCommentsWindow();
            if (group->IsClosed()) group->Open();
        }
        object->NotifyDependents(FOREVER, reinterpret_cast<PartID>(object), kMsgGroupDeleted);
        for (int k = 0; k < NumGroups(); ++k) {
            if (GetGroup(k) == object) {
                m_control->Delete(kCtl_Groups, k, 1);
                break;
            }
        }
        break;
    }
    return true;
}

void PFDataOperator::TakeOutOfTopLevel(ReferenceTarget* object) {
    for (int k = 0; k < NumGroups(); ++k) {
        if (GetGroup(k) == object) {
            m_control->Delete(kCtl_Groups, k, 1);
            return;
        }
    }
}

bool PFDataOperator::InGraph(ReferenceTarget* object) {
    if (!object) return false;
    if (HasSubOperator(object) || HasGroup(object)) return true;
    for (int i = 0; i < NumGroups(); ++i)
        if (IPDViewGroup* group = GroupOf(GetGroup(i)); group && group->Contains(object, true)) return true;
    return false;
}

// ---- selection queries and commands ----

bool PFDataOperator::HasSelection() {
    for (int i = 0; i < NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(GetSubOperator(i));
        if (!item) continue;
        if (item->GetSelected() || item->GetBoxSelected()) return true;
        if (item->GetLocked()) {
            IPDViewItem* head = item->GetBlockHead();
            if (head && head->GetBlockSelected()) return true;
        }
    }
    for (int i = 0; i < NumGroups(); ++i)
        if (IPDViewGroup* group = GroupOf(GetGroup(i)); group && group->GetSelected()) return true;
    return false;
}

bool PFDataOperator::IsSelectionInstanced() {
    for (int i = 0; i < NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(GetSubOperator(i));
        if (item && (item->GetSelected() || item->GetBoxSelected()) && item->IsInstanced()) return true;
    }
    return false;
}

void PFDataOperator::SelectionStep(const char* label, void (*change)(PFDataOperator&)) {
    bool begun = !theHold.Holding();
    if (begun) theHold.Begin();
    HoldRedrawOnUndo();
    change(*this);
    HoldRedrawOnRedo();
    if (begun) theHold.Accept(label);
    // The open Data View shows the new selection at once: its whole visible
    // area is painted again.
    if (DataMap* map = FindDataMap(this); map && map->m_hWnd) {
        if (map->IsWindowVisible()) map->InvalidateView();
        map->SendMessage(WM_PAINT);
    }
}

bool PFDataOperator::SelectAll() {
    SelectionStep(GetStringOrEmpty(IDS_SELECT_ALL), [](PFDataOperator& op) {
        for (int i = 0; i < op.NumSubOperators(); ++i) {
            IPDViewItem* item = ItemOf(op.GetSubOperator(i));
            if (!item) continue;
            if (!item->GetSelected()) item->SetBoxSelected(true);
            if (item->GetBlockHead() == item) item->SetBlockSelected(true);
            if (!item->GetLocked()) {
                for (int j = 0; j < item->NumInputs(); ++j) item->SetInputWireSelected(j, true);
                item->SetFilterWireSelected(true);
            }
        }
        for (int i = 0; i < op.NumGroups(); ++i)
            if (IPDViewGroup* group = GroupOf(op.GetGroup(i))) group->SetSelected(true, true);
    });
    return true;
}

bool PFDataOperator::SelectOutputs() {
    SelectionStep(GetStringOrEmpty(IDS_SELECT_OUTPUTS), [](PFDataOperator& op) {
        for (int i = 0; i < op.NumGroups(); ++i)
            if (IPDViewGroup* group = GroupOf(op.GetGroup(i))) group->SetSelected(false, true);
        for (int i = 0; i < op.NumSubOperators(); ++i) {
            ReferenceTarget* object = op.GetSubOperator(i);
            IPDViewItem* item = ItemOf(object);
            if (!item) continue;
            if (!OutputOf(object)) {
                item->ClearSelection();
                continue;
            }
            if (!item->GetSelected()) item->SetBoxSelected(true);
            if (!item->GetLocked()) {
                for (int j = 0; j < item->NumInputs(); ++j) item->SetInputWireSelected(j, false);
                item->SetFilterWireSelected(false);
            }
        }
    });
    return true;
}

void PFDataOperator::ClearAllSelection() {
    for (int i = 0; i < NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(GetSubOperator(i))) item->ClearSelection();
    for (int i = 0; i < NumGroups(); ++i)
        if (IPDViewGroup* group = GroupOf(GetGroup(i))) group->SetSelected(false, true);
}

bool PFDataOperator::SelectNone() {
    SelectionStep(GetStringOrEmpty(IDS_SELECT_NONE), [](PFDataOperator& op) { op.ClearAllSelection(); });
    return true;
}

// ---- group queries and commands ----

bool PFDataOperator::CanGroup() {
    bool groupSelected = false;
    for (int i = 0; i < NumGroups() && !groupSelected; ++i)
        WalkGroups(GetGroup(i), false, [&](IPDViewGroup* g) { groupSelected = groupSelected || g->GetSelected(); });
    if (groupSelected) return false;
    for (int i = 0; i < NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(GetSubOperator(i));
        if (item && !item->GetInGroup() && !item->GetLocked() && CountsAsSelected(item)) return true;
    }
    return false;
}

bool PFDataOperator::GetTightenState(bool& mostly) {
    int n = 0, t = 0;
    for (int i = 0; i < NumGroups(); ++i)
        WalkGroups(GetGroup(i), true, [&](IPDViewGroup* g) {
            if (!g->GetSelected()) return;
            ++n;
            t += g->GetTighten() ? 1 : 0;
        });
    mostly = 2 * t >= n;
    return n > 0;
}

bool PFDataOperator::GetTransparentState(bool& mostly) {
    int n = 0, t = 0;
    for (int i = 0; i < NumGroups(); ++i)
        WalkGroups(GetGroup(i), false, [&](IPDViewGroup* g) {
            if (!g->GetSelected()) return;
            ++n;
            t += g->IsTransparent() ? 1 : 0;
        });
    mostly = 2 * t >= n;
    return n > 0;
}

bool PFDataOperator::CanAttach() {
    int g = 0, s = 0;
    for (int i = 0; i < NumGroups(); ++i)
        WalkGroups(GetGroup(i), true, [&](IPDViewGroup* group) {
            ++g;
            s += group->GetSelected() ? 1 : 0;
        });
    if (g != 1 && s != 1) return false;
    for (int i = 0; i < NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(GetSubOperator(i));
        if (item && !item->GetInGroup() && !item->GetLocked() && CountsAsSelected(item)) return true;
    }
    return false;
}

bool PFDataOperator::CanDetach() {
    bool found = false;
    for (int i = 0; i < NumGroups() && !found; ++i)
        WalkGroups(GetGroup(i), true, [&](IPDViewGroup* group) {
            for (int k = 0; k < group->NumItems() && !found; ++k) {
                IPDViewItem* item = ItemOf(group->GetItem(k));
                found = item && item->GetInGroup() && !item->GetLocked() && CountsAsSelected(item);
            }
        });
    return found;
}

void PFDataOperator::SetTighten(bool on) {
    theHold.Begin();
    for (int i = 0; i < NumGroups(); ++i)
        WalkGroups(GetGroup(i), true, [&](IPDViewGroup* g) {
            if (g->GetSelected()) g->SetTighten(on);
        });
    theHold.Accept(GetStringOrEmpty(IDS_TIGHTEN));
}

void PFDataOperator::SetTransparent(bool on) {
    theHold.Begin();
    for (int i = 0; i < NumGroups(); ++i)
        WalkGroups(GetGroup(i), false, [&](IPDViewGroup* g) {
            if (g->GetSelected()) g->SetTransparency(on ? IPDViewGroup::kTransparency : 1.0f);
        });
    theHold.Accept(GetStringOrEmpty(IDS_TRANSPARENT));
}

// ---- moving the selection ----

void PFDataOperator::NudgeSelection(int axis, int amount) {
    for (int i = 0; i < NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(GetSubOperator(i))) item->m_moveFlag = true;
    int dx = axis == 1 ? -amount : 0;
    int dy = axis == 0 ? amount : 0;
    for (int i = 0; i < NumGroups(); ++i)
        if (IPDViewGroup* group = GroupOf(GetGroup(i))) group->MoveSelected(dx, dy);
    for (int i = 0; i < NumSubOperators(); ++i) {
        IPDViewItem* item = ItemOf(GetSubOperator(i));
        if (!item) continue;
        bool selected =
            item->GetSelected() || item->GetBoxSelected() || (item->GetBlockHead() == item && item->GetBlockSelected());
        if (selected) item->Move(dx, dy);
    }
}

bool PFDataOperator::AdoptSelectedOutputType(ReferenceTarget* object) {
    IPDViewItem* item = ItemOf(object);
    if (!item || !object->GetInterface(CVNDATACREATOR_INTERFACE)) return false;
    if (NumSelectedSubOperators() != 1) return false;
    IPDViewItem* selected = ItemOf(GetSelectedSubOperator(0));
    if (!selected || !selected->HasOutput() || selected->GetOutputType() == CVNRawDataType::Undef) return false;
    return item->SetInputType(0, selected->GetOutputType());
}

// The wiring dialog shows one parameter of each of two items; which two is
// the user's selection, read in list order, else the first two items of the
// graph. A single item is shown against itself: the dialog names the
// parameter on both sides and refuses to wire it to itself.
void PFDataOperator::OpenParamWireEditor() {
    auto firstTwo = [](int count, const std::function<ReferenceTarget*(int)>& at) {
        std::vector<ReferenceTarget*> chosen;
        for (int i = 0; i < count && chosen.size() < 2; ++i) {
            ReferenceTarget* t = at(i);
            if (t && std::find(chosen.begin(), chosen.end(), t) == chosen.end()) chosen.push_back(t);
        }
        return chosen;
    };
    std::vector<ReferenceTarget*> pair =
        firstTwo(NumSelectedSubOperators(), [this](int i) { return GetSelectedSubOperator(i); });
    if (pair.empty()) pair = firstTwo(NumSubOperators(), [this](int i) { return GetSubOperator(i); });
    if (pair.empty()) return;
    if (pair.size() == 1) pair.push_back(pair[0]);
    auto* wires = dynamic_cast<IParamWireMgr*>(GetCOREInterface(PARAMWIRE_MGR_INTERFACE));
    if (!wires) return;
    // The manager refuses (and opens nothing) when a block or its sub-animatable is missing.
    wires->EditParams(pair[0]->GetParamBlock(0), 2, pair[1]->GetParamBlock(0), 2);
}

}  // namespace RADudeda
