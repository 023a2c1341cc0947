// The graph window's wiring edits: making a wire (or a converter box between
// two different but convertible types), replacing the wire of an input, and
// cutting a wire. The hook and wire modes name the hooks, the wire and the
// table entries holding them in the module's pending link (LinkState); the
// edits read it.
//
// Every edit keeps the table one entry per connected component: a wire that
// joins two components leaves only the target's entry; a wire whose removal
// splits a component drops the entry and gives each end box (a sub-operator
// box or a block) an entry of its own, so that no item is left reachable from
// no entry (neither painted nor hit-tested). A removal on a cycle keeps the
// component whole and changes no entry.
//
// The walk from an entry's root decides which of two overlapping items
// paints on top (a wire over the bridge of another, a box over a wire), and
// a box's look follows its links (the stub into a wired filter socket, its
// validity). A link made or cut changes that walk, and the order between
// entries when one is dropped or added, anywhere the components reach: each
// edit repaints all of the entries it touched, not only the wire.
//
// Each edit is one undo step bracketed by the records that rebuild the view
// on undo and redo; a refused edit leaves no step open. The labels are "Wire
// Sub-Operators", "Create Converter" and "Delete Wire". A converter comes from
// the core's CreateConverterInstance, is added to the operator, wired on both
// sides and placed by ConverterRectSearchCallback.
#include <algorithm>

#include "core/CVNRawDataType.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/Interface.h"

namespace RADudeda {

namespace {

// One undo step of an edit that may be refused half-way. The record that
// rebuilds on undo comes first (at once, or once the edit knows it goes
// ahead: cancelling a step plays its records back, and a rebuild then would
// pull the items from under the gesture); Accept puts the one that rebuilds
// on redo and the label; a step neither accepted nor cancelled is cancelled
// at the end.
class LinkStep {
public:
    LinkStep(ICVNDataOperator* op, bool open, bool recordNow = true) : m_operator(op), m_open(open) {
        if (!m_open) return;
        theHold.Begin();
        if (recordNow) Record();
    }
    void Record() {
        if (m_open) theHold.Put(new RedrawDataMapOnUndoRestoreObj(m_operator));
    }
    ~LinkStep() { Cancel(); }
    LinkStep(const LinkStep&) = delete;
    LinkStep& operator=(const LinkStep&) = delete;
    void Accept(int labelId) {
        if (!m_open) return;
        m_open = false;
        theHold.Put(new RedrawDataMapOnRedoRestoreObj(m_operator));
        theHold.Accept(GetString(labelId));
    }
    void Cancel() {
        if (!m_open) return;
        m_open = false;
        theHold.Cancel();
    }

private:
    ICVNDataOperator* m_operator;
    bool m_open;
};

RECT Grown(RECT r, int by) {
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

RECT Joined(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Where an entry's items lie, with the few pixels by which the wires'
// bridges rise beside their runs; empty for no entry.
RECT EntryExtent(DMItemGraph* entry) {
    DataMapExtentCallback extent;
    if (entry) entry->Apply(extent);
    return IsRectEmpty(&extent.m_extent) ? RECT{0, 0, 0, 0} : Grown(extent.m_extent, 8);
}

RECT EntriesExtent(DMItemGraph* a, DMItemGraph* b) {
    const RECT ra = EntryExtent(a);
    const RECT rb = a == b ? RECT{0, 0, 0, 0} : EntryExtent(b);
    if (IsRectEmpty(&ra)) return rb;
    return IsRectEmpty(&rb) ? ra : Joined(ra, rb);
}

// Whether the core holds the link a new wire into an input stands for. A
// socket may refuse its source and stay as it was (an E socket whose value
// a controller cannot hold, refused with words): no wire is drawn then.
bool CoreHoldsWire(const DMWire* wire) {
    DMHook* in = wire ? wire->GetTargetHook() : nullptr;
    DMHook* out = wire ? wire->GetSourceHook() : nullptr;
    if (!in || !out || !in->IsKindOf(RUNTIME_CLASS(DMInputHook))) return true;
    DMOperator* to = in->GetOperator();
    DMOperator* from = out->GetOperator();
    IPDViewItem* item = to && to->NumViewItems() > 0 ? to->GetViewItem(0) : nullptr;
    ReferenceTarget* source = from && from->NumViewItems() > 0 ? from->GetSubOperator(from->NumViewItems() - 1) : nullptr;
    return !item || !source || item->GetInputNode(in->GetHookIndex()) == source;
}

// The entry holding an item, searched from the front-most entry back.
DMItemGraph* EntryHolding(DataMap* map, DMItem* item) {
    if (!item) return nullptr;
    for (int i = map->NumItemGraphs() - 1; i >= 0; --i) {
        DMItemGraph* graph = map->GetItemGraph(i);
        GraphByItemSearchCallback search(item, RUNTIME_CLASS(DMItem));
        if (graph && graph->Apply(search)) return graph;
    }
    return nullptr;
}

}  // namespace

bool DataMap::HasItemGraph(const DMItemGraph* graph) const {
    return graph && std::find(m_graphs.begin(), m_graphs.end(), graph) != m_graphs.end();
}

bool DataMap::DropItemGraph(DMItemGraph* graph) {
    auto it = std::find(m_graphs.begin(), m_graphs.end(), graph);
    if (!graph || it == m_graphs.end()) return false;
    m_graphs.erase(it);
    delete graph;
    RecordEntryOrder();
    return true;
}

DMItem* DataMap::CreateLinkOrConverter(bool ownStep) {
    LinkState& link = GetDataViewState().link;
    DMHook* source = link.sourceHook;
    DMHook* target = link.targetHook;
    if (!source || !target || !link.sourceEntry || !link.targetEntry) return nullptr;
    if (!HasItemGraph(link.sourceEntry) || !HasItemGraph(link.targetEntry)) return nullptr;
    // Notifications of the core links may ask for a rebuild: it waits for
    // the end of the edit, which holds items.
    HandlerScope scope(this);
    const RECT touched = EntriesExtent(link.sourceEntry, link.targetEntry);

    DMItem* result = nullptr;
    const bool wasModified = GetCOREInterface()->IsSceneModified() != FALSE;
    if (source->CanLinkExact(target)) {
        LinkStep step(m_operator, ownStep);
        auto* wire = new DMWire(this, source, target);
        if (!CoreHoldsWire(wire)) {
            // The socket refused the source and nothing changed: the wire
            // leaves the view (the core never held it), the step is played
            // back (the scene's modified mark with it) and the view built
            // again from the core once the gesture's handler ends. A
            // caller's step is the caller's to cancel.
            wire->Delete(false);
            step.Cancel();
            link.ClearLink();
            if (ownStep) {
                if (!wasModified) GetCOREInterface()->SetSceneModified(false);
                SendMessage(kDataMapRebuild);
            }
            return nullptr;
        }
        result = wire;
        step.Accept(IDS_DV_WIRE_SUBOPS);
    } else if (source->CanLinkConverted(target)) {
        LinkStep step(m_operator, ownStep, false);
        auto* made = static_cast<ReferenceTarget*>(CreateConverterInstance(source->GetDataType(), target->GetDataType()));
        if (!made) {
            ShowErrorMessage(IDS_DV_CANNOT_CREATE_OBJECT);
            link.errorShown = true;
            return nullptr;  // the empty step cancels itself
        }
        step.Record();
        if (!m_operator || !m_operator->AddSubOperator(made)) {
            made->DeleteThis();
            ShowErrorMessage(IDS_DV_CANNOT_CREATE_OBJECT);
            link.errorShown = true;
            return nullptr;
        }
        const bool redraw = m_redraw;
        m_redraw = false;
        auto* converter = new DMSubop(made, this);
        DMHook* in = converter->NumInputHooks() > 0 ? converter->GetInputHook(0) : nullptr;
        DMHook* out = converter->GetOutputHook();
        DMWire* first = in ? new DMWire(this, source, in) : nullptr;
        DMWire* second = out ? new DMWire(this, out, target) : nullptr;
        m_redraw = redraw;

        // Where the converter and its wires lie before the converter is
        // placed: a paint made meanwhile (the operator's notifications may
        // ask for one) showed them there, and that area is painted again.
        RECT before = converter->GetRect();
        for (DMWire* wire : {first, second})
            if (wire) before = Joined(before, wire->GetRect());

        ConverterRectSearchCallback place(converter);
        ApplyCallback(&place);
        POINT at = place.GetConverterLocation();
        if (IPDViewItem* state = converter->GetViewItem(0))
            state->SetLocation(ClampMapCoordinate(at.x), ClampMapCoordinate(at.y));
        converter->UpdateLayout();
        converter->UpdateHookLayouts();
        for (DMWire* wire : {first, second})
            if (wire) wire->UpdateEndPoints();
        step.Accept(IDS_DV_CREATE_CONVERTER);

        RECT area = Joined(before, Joined(converter->GetRect(), Joined(source->GetRect(), target->GetRect())));
        for (DMWire* wire : {first, second})
            if (wire) area = Joined(area, wire->GetRect());
        // The wires' bridges rise a few pixels beside their runs.
        InvalidateMapRect(Grown(area, 8));
        // Wires already under the placed converter go round it, as a build
        // of the same boxes routes them.
        WireUpdateCallback under(static_cast<DMItem*>(converter));
        ApplyCallback(&under);
        under.Update(this);
        result = converter;
    } else {
        link.ClearLink();
        return nullptr;
    }

    // The new wire joined the source's component to the target's.
    DMItemGraph* sourceEntry = link.sourceEntry;
    DMItemGraph* targetEntry = link.targetEntry;
    link.ClearLink();
    if (sourceEntry != targetEntry) DropItemGraph(sourceEntry);
    if (!IsRectEmpty(&touched)) InvalidateMapRect(touched);
    // The new wires cross wires met before them in the walk, and the walk
    // order changed with the entries: every wire's jumps are found again.
    UpdateAllCrossings(this);
    return result;
}

DMItem* DataMap::LinkHooks() {
    LinkState& link = GetDataViewState().link;
    DMHook* target = link.targetHook;
    if (!link.sourceHook || !target || !link.sourceEntry || !link.targetEntry) return nullptr;
    if (!HasItemGraph(link.sourceEntry) || !HasItemGraph(link.targetEntry)) return nullptr;

    HandlerScope scope(this);
    // Before the old wire's removal may split the target's entry.
    const RECT touched = EntriesExtent(link.sourceEntry, link.targetEntry);
    const bool wasModified = GetCOREInterface()->IsSceneModified() != FALSE;
    LinkStep step(m_operator, true);
    DMWire* old = target->GetLinkedItem(0);
    if (old) {
        DMItemGraph* entry = link.targetEntry;
        if (entry->IsOnCycle(old)) {
            old->Delete(true);
        } else {
            // The old wire is the only link between its two parts, also when
            // the new source lies in the same component: each part gets an
            // entry before the new link is made, so none is left unreachable.
            DMHook* oldSourceHook = old->GetSourceHook();
            DMOperator* oldSource = oldSourceHook ? oldSourceHook->GetOperator() : nullptr;
            DMOperator* targetBox = target->GetOperator();
            DropItemGraph(entry);
            old->Delete(true);
            if (oldSource) AddOperatorEntry(oldSource);
            if (targetBox) AddOperatorEntry(targetBox);
            link.targetEntry = GetItemGraph(NumItemGraphs() - 1);
            if (link.sourceEntry == entry) link.sourceEntry = EntryHolding(this, link.sourceHook);
        }
    }
    DMItem* result = CreateLinkOrConverter(false);
    if (!result) {
        // Neither a wire nor a converter could be made, or the socket
        // refused the new source: the old wire stays.
        // Cancelling plays its removal back; the entries split for it are
        // built again once the gesture's handler ends.
        step.Cancel();
        if (!wasModified) GetCOREInterface()->SetSceneModified(false);
        SendMessage(kDataMapRebuild);
        return nullptr;
    }
    step.Accept(IDS_DV_WIRE_SUBOPS);
    if (!IsRectEmpty(&touched)) InvalidateMapRect(touched);
    UpdateAllCrossings(this);
    return result;
}

bool DataMap::CutWire() {
    LinkState& link = GetDataViewState().link;
    DMWire* wire = link.cutWire;
    DMItemGraph* entry = link.cutEntry;
    if (!wire || !entry || !HasItemGraph(entry)) return false;

    HandlerScope scope(this);
    const RECT touched = EntryExtent(entry);
    const bool whole = entry->HasCycleThroughLink(wire, 0) || entry->HasCycleThroughLink(wire, 1);
    DMOperator* sourceBox = nullptr;
    DMOperator* targetBox = nullptr;
    if (!whole) {
        sourceBox = wire->GetSourceHook() ? wire->GetSourceHook()->GetOperator() : nullptr;
        targetBox = wire->GetTargetHook() ? wire->GetTargetHook()->GetOperator() : nullptr;
        DropItemGraph(entry);
    }
    {
        LinkStep step(m_operator, true);
        InvalidateMapRect(wire->GetRect());
        wire->Delete(true);
        step.Accept(IDS_DV_DELETE_WIRE);
    }
    if (sourceBox) AddOperatorEntry(sourceBox);
    if (targetBox) AddOperatorEntry(targetBox);
    if (!IsRectEmpty(&touched)) InvalidateMapRect(touched);
    // The jumps the cut wire made on others go with it.
    UpdateAllCrossings(this);
    return true;
}

}  // namespace RADudeda
