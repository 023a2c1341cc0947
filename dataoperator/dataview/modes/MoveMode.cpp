// The move drag: drag positions, group previews, wires, block candidates and
// the drop.
#include "dataoperator/dataview/modes/MoveMode.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/BlockChains.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PreMoveMode.h"

namespace RADudeda {

namespace {

// A drop closer than this to where the drag began moves nothing.
constexpr float kMoveMinimum = 4.0f;
// Margin of the wires' affected rectangle around the dragged boxes.
constexpr int kMoveWireMargin = 4;

// Gives null for null and for items of other classes, so a caller can test and cast in one step.
// Blocks pass as well, since IsKindOf accepts derived classes.
DMOperator* AsBox(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMOperator)) ? static_cast<DMOperator*>(item) : nullptr;
}

DMGroup* AsFrame(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMGroup)) ? static_cast<DMGroup*>(item) : nullptr;
}

// The item and, for a group, everything inside it at every depth.
std::vector<DMItem*> WithMembers(DMItem* item) {
    // The item itself heads the list. A null item would come back as a list holding null, so
    // callers pass entries of m_dragged, which both constructors keep free of nulls.
    std::vector<DMItem*> out{item};
    if (DMGroup* g = AsFrame(item)) g->CollectMembers(out);
    return out;
}

// Ends an item's drag: its drag state and highlight go.
void EndItemDrag(DMItem* item) {
    if (DMOperator* box = AsBox(item)) {
        box->EndMove();
        box->ClearHighlight();
    } else if (DMGroup* g = AsFrame(item)) {
        g->EndMove();
        g->ClearHighlight();
    }
}

}  // namespace

MoveMode::MoveMode(DMItem* item) : OperatorMouseMode(kMoveMode, item, SystemCursor(IDC_SIZEALL), false) {
    if (item) m_dragged.push_back(item);
    Init();
}

MoveMode::MoveMode(const std::vector<DMItem*>& items)
    : OperatorMouseMode(kMoveMode, nullptr, SystemCursor(IDC_SIZEALL), false), m_list(items) {
    // The list A, null, B, A becomes A, B. The later loops use the entries without a null test and
    // rely on this; m_list keeps the list as it was given.
    for (DMItem* item : items)
        if (item && std::find(m_dragged.begin(), m_dragged.end(), item) == m_dragged.end()) m_dragged.push_back(item);
    Init();
}

// Sets up the callbacks for the drag. m_wires and m_overlap stay null when there is no box to
// serve, so their users test them first; m_counter always exists. The base class holds the
// callbacks, and the members here are plain pointers to the same objects.
void MoveMode::Init() {
    SetMouseCallback(kEventLButtonUp, new OperatorLButtonUpCallback(kMoveMode));
    // The wires to re-route are those of every box that moves, the boxes
    // inside dragged groups included.
    std::vector<DMItem*> boxes;
    bool anyBox = false;
    for (DMItem* item : m_dragged) {
        anyBox |= AsBox(item) != nullptr;
        // A box may be selected together with the group that contains it; the search lists it
        // once.
        for (DMItem* moved : WithMembers(item))
            if (AsBox(moved) && std::find(boxes.begin(), boxes.end(), moved) == boxes.end()) boxes.push_back(moved);
    }
    // A single dragged group is a target but not a box, so it takes the second branch with the
    // boxes found inside it.
    if (m_target && AsBox(m_target))
        m_wires = new WireUpdateCallback(m_target);
    else if (!boxes.empty())
        m_wires = new WireUpdateCallback(boxes);
    // Only boxes can form blocks: a dragged group looks for none.
    if (m_target && AsBox(m_target))
        m_overlap = new OverlapBlockOperatorCallback(m_target);
    else if (!m_target && anyBox)
        m_overlap = new OverlapBlockOperatorCallback(m_list);
    m_counter = new BlockCounterCallback();
    SetActionCallback(1, m_wires);
    SetActionCallback(2, m_overlap);
    SetActionCallback(3, m_counter);
    CaptureMouse();
}

void MoveMode::SetPoint(POINT point) {
    if (m_startPending) {
        // m_first keeps the origin of the drag while m_start moves on with each point. With x at
        // 10, 14 and 20 the steps are 4 and 6, but the release measures the full 10 from m_first.
        m_start = m_current = m_first = point;
        m_startPending = false;
        return;
    }
    m_start = m_current;
    m_current = point;
}

unsigned MoveMode::HandleEvent(int event, bool, UINT) {
    // The pairs are those left by the latest overlap search. They decide whether a release builds
    // blocks and so needs a rebuild in place of the wire update.
    const bool pairs = m_overlap && !m_overlap->m_pairs.empty();
    switch (event) {
        case kEventMove: {
            unsigned flags = kModeHandled | kModeDo | kModeRepaint;
            if (m_wires) flags |= kModeAction1;
            if (m_overlap) flags |= kModeAction2;
            if (pairs) flags |= kModeAction3;
            return flags;
        }
        case kEventLButtonUp:
            if (m_wires && pairs) return kModeScrollRanges | kModeRebuild | kModeNext | kModeDo;
            return kModeScrollRanges | (m_wires ? unsigned(kModeAction1) : 0u) | kModeNext | kModeRepaint | kModeDo;
        case kEventRButtonUp:
            return kModeRebuild | kModeNext | kModeRepaint | kModeDo;
        default:
            return kModeRepaint | kModeDo;
    }
}

void MoveMode::Do(int event, bool) {
    switch (event) {
        case kEventMove:
            MoveItems(POINT{m_current.x - m_start.x, m_current.y - m_start.y});
            if (m_wires) {
                // The wires listed belong to the previous position; the list is emptied before the
                // rectangle is worked out for the new one.
                m_wires->m_wires.clear();
                m_wires->UpdateTrackRect(kMoveWireMargin);
            }
            if (m_overlap) m_overlap->UpdateTrackRect();
            m_counter->m_count = 0;
            break;
        case kEventLButtonUp:
            // Tested before the pairs, so a slight shake during a click never builds a block. The
            // distance runs straight from origin to release: a long drag that returns to its
            // origin is put back too, while exactly 4 counts as a move.
            if (DragDistance(m_first, m_current) < kMoveMinimum)
                PutBack();
            else if (m_overlap && !m_overlap->m_pairs.empty())
                BuildBlocks();
            else
                StorePlaces();
            m_startPending = true;
            break;
        case kEventLButtonDown:
            m_startPending = true;
            break;
        default:
            // The right release cancels: this mode opened no hold, and the
            // rebuild that follows shows the stored places again.
            break;
    }
}

DMMouseMode* MoveMode::NextMode(int, bool) { return new NormalMode(); }

std::vector<DMGroup*> MoveMode::GroupsAround() const {
    std::vector<DMGroup*> out;
    for (DMItem* item : m_dragged)
        for (int i = 0; i < item->NumGroups(); ++i)
            if (DMGroup* g = item->GetGroup(i, true); g && std::find(out.begin(), out.end(), g) == out.end())
                out.push_back(g);
    return out;
}

void MoveMode::MoveItems(POINT delta) {
    std::vector<DMItem*> moved;
    // Each item is listed once before anything moves. A box dragged along with its own group would
    // otherwise be shifted by 10 for a step of 5.
    for (DMItem* item : m_dragged)
        for (DMItem* m : WithMembers(item))
            if (std::find(moved.begin(), moved.end(), m) == moved.end()) moved.push_back(m);
    for (DMItem* m : moved) m->MoveBy(delta);
    // The frames around follow: each dragged item's innermost group, whose
    // preview fit climbs through the groups outside it.
    std::vector<DMGroup*> innermost;
    for (DMItem* item : m_dragged) {
        // When no innermost group is given, the first of the item's groups stands in, so a grouped
        // item still has a frame that follows it.
        DMGroup* g = item->NumGroups() > 0 ? item->GetInnermostGroup() : nullptr;
        if (!g && item->NumGroups() > 0) g = item->GetGroup(0, true);
        if (g && std::find(innermost.begin(), innermost.end(), g) == innermost.end()) innermost.push_back(g);
    }
    // Runs after all items have moved, so each frame is fitted to the final positions of this
    // step, and only once however many of its members are dragged.
    for (DMGroup* g : innermost) g->PreviewFitToMembers();
}

void MoveMode::PutBack() {
    // The items leave their drag state first, so the group layouts that follow are worked out from
    // the stored places.
    for (DMItem* item : m_dragged)
        for (DMItem* m : WithMembers(item)) EndItemDrag(m);
    for (DMGroup* g : GroupsAround()) {
        DataMap* map = g->GetDataMap();
        // The area is invalidated before EndResize, while GetRect still gives the previewed frame
        // that has to be erased.
        if (map) map->InvalidateMapRect(g->GetRect());
        g->EndResize();
        g->UpdateLayout();
    }
    if (m_wires) {
        m_wires->m_wires.clear();
        m_wires->UpdateTrackRect(kMoveWireMargin);
    }
}

void MoveMode::StorePlaces() {
    // The undo step takes its map from the first dragged item, so an empty list must leave here.
    if (m_dragged.empty()) return;
    std::vector<DMGroup*> groups = GroupsAround();
    DataViewUndoStep step(m_dragged.front()->GetDataMap(), true);
    for (DMItem* item : m_dragged)
        for (DMItem* m : WithMembers(item)) {
            // Writes the drag position back as the stored one. It has to come before EndItemDrag,
            // which ends the state that holds the drag position.
            m->SetLocation(m->GetLocation(), false);
            EndItemDrag(m);
        }
    // Each frame around keeps what its preview showed.
    std::vector<RECT> frames;
    // Reading, ending and storing are three separate passes: each rectangle is read while all
    // previews still stand, and no frame is stored until all previews have ended. The inset takes
    // one pixel from each side.
    for (DMGroup* g : groups) {
        RECT f = g->GetRect();
        InflateRect(&f, -1, -1);
        frames.push_back(f);
    }
    for (DMGroup* g : groups) g->EndResize();
    for (size_t i = 0; i < groups.size(); ++i) groups[i]->SetFrameRect(frames[i]);
    step.Accept(IDS_DV_MOVE);
}

void MoveMode::BuildBlocks() {
    // A copy, so the loop does not depend on the callback's list while items change. Do calls this
    // method only when there is a pair, which makes front() valid.
    const std::vector<StackPair> pairs = m_overlap->m_pairs;
    DataMap* map = pairs.front().upper->GetDataMap();
    // The blocks are counted now: the count the drag kept may be one that the
    // last move reset.
    m_counter->m_count = 0;
    if (map) map->ApplyCallback(m_counter);
    const int blocks = m_counter->m_count;
    m_counter->m_count = 0;
    DataViewUndoStep step(map, true);
    for (size_t i = 0; i < pairs.size(); ++i) {
        DMOperator* upper = pairs[i].upper;
        DMOperator* lower = pairs[i].lower;
        const bool upperBlock = upper->IsKindOf(RUNTIME_CLASS(DMBlock));
        const bool lowerBlock = lower->IsKindOf(RUNTIME_CLASS(DMBlock));
        CStr name;
        // Joining an existing block keeps its name, the upper one winning when both are blocks.
        // For new names the pair index counts all pairs: with 4 blocks in the map the third pair
        // gets 4 + 2 + 1 = 7.
        if (upperBlock)
            name = upper->GetLabel();
        else if (lowerBlock)
            name = lower->GetLabel();
        else
            name = FormatTwoDigitNumber(blocks + int(i) + 1) + MakeRandomName();
        // An upper block already carries the name, so only a plain box is changed. The top item is
        // unlocked and those below it are locked.
        if (!upperBlock)
            if (IPDViewItem* s = upper->GetViewItem(0)) {
                s->SetLocked(false);
                s->SetBlockName(name);
            }
        // A lower block brings all its members under the new name; a plain box has only item 0 to
        // change.
        for (int m = 0; m < (lowerBlock ? lower->NumViewItems() : 1); ++m)
            if (IPDViewItem* s = lower->GetViewItem(m)) {
                s->SetBlockName(name);
                s->SetLocked(true);
            }
        // The dragged upper box takes the lower box's place.
        if (pairs[i].draggedIsLower == 0)
            if (IPDViewItem* s = upper->GetViewItem(0)) {
                // When the lower box was the dragged one, the upper box stays where it is and this
                // is skipped.
                POINT at = lower->GetLocation();
                s->SetLocation(at.x, at.y);
            }
    }
    step.Accept(IDS_DV_CREATE_BLOCK);
}

}  // namespace RADudeda
