// Completing a new wire.
#include "dataoperator/dataview/modes/DoLinkHookMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/LinkHookVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/LinkHookMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/RubberLine.h"

namespace RADudeda {

// Handles the moment a dragged wire rests on a socket. A move with a hit only repaints, and one
// without a hit returns to LinkHookMode. A left release with a hit runs Do, which reads the socket
// from the release visitor, fills the shared link state, lets the map make the link and hands a
// wire to action visitor 1. That order matters, because the visitor has no wire to search with
// until Do has set it. The link state is cleared once the attempt is over.
DoLinkHookMode::DoLinkHookMode(DMHook* start, POINT startPoint, POINT current)
    : DMMouseMode(kDoLinkHookMode, start, ModuleCursor(kCursorDoLinkHook)) {
    // The start is handed over by the dragging mode, so no later point may be taken for it.
    m_start = startPoint;
    m_current = current;
    m_startPending = false;
    m_window = start ? start->GetDataMap() : nullptr;
    SetMouseCallback(kEventMove, new HookMouseMoveCallback(kDoLinkHookMode));
    SetMouseCallback(kEventLButtonUp, new OnLUpLinkHookCallback(start));
    SetActionCallback(1, new WireCrossSearchCallback());
    SetActionCallback(2, new FilterHideCallback());
}

unsigned DoLinkHookMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventLButtonUp && hit)
        return kModeHandled | kModeDo | kModeRepaint | kModeNext | kModeAction1 | kModeAction2 | kModeScrollRanges;
    if (event == kEventMove && hit) return kModeHandled | kModeRepaint;
    // Reached by a move off the socket, a release without a hit and the other buttons; NextMode
    // tells the move from the rest.
    return kModeHandled | kModeRepaint | kModeNext;
}

void DoLinkHookMode::Do(int, bool) {
    // Shrinks the rubber line to a point, so the repaint after the drop no longer shows it.
    m_current = m_start;
    auto* start = static_cast<DMHook*>(m_target);
    GraphMouseCallback* release = m_mouse[kEventLButtonUp].get();
    // The hit test of this same release left the item and its entry here. Without both, or with
    // the start hook itself, no link is tried.
    DMItem* hitItem = release ? release->m_hitItem : nullptr;
    DMItemGraph* hitEntry = release ? release->m_graph : nullptr;
    DataMap* map = m_window;
    if (!start || !map || !hitItem || hitItem == start || !hitEntry || !hitItem->IsKindOf(RUNTIME_CLASS(DMHook)))
        return;
    auto* hit = static_cast<DMHook*>(hitItem);

    // The entry holding the start hook, front-most first.
    DMItemGraph* startEntry = nullptr;
    for (int i = map->NumItemGraphs() - 1; i >= 0 && !startEntry; --i) {
        DMItemGraph* graph = map->GetItemGraph(i);
        // The search needs a fresh visitor for each entry and matches the start hook by object and
        // runtime class.
        GraphByItemSearchCallback search(start, start->GetRuntimeClass());
        if (graph && graph->Apply(search)) startEntry = graph;
    }
    if (!startEntry) return;

    LinkState& link = GetDataViewState().link;
    // A wire may be dragged from either end. The output hook becomes the source: dragging from an
    // input onto an output swaps the two, entries included.
    const bool fromOutput = start->IsKindOf(RUNTIME_CLASS(DMOutputHook));
    link.sourceHook = fromOutput ? start : hit;
    link.sourceEntry = fromOutput ? startEntry : hitEntry;
    link.targetHook = fromOutput ? hit : start;
    link.targetEntry = fromOutput ? hitEntry : startEntry;

    // Cleared before the attempt, so that if it is set afterwards an error was already shown and
    // the general message is left out.
    link.errorShown = false;
    // A target that already has a wire goes through LinkHooks; a free one gets a new wire or a
    // converter.
    DMItem* made = link.targetHook->IsLinked() ? map->LinkHooks() : map->CreateLinkOrConverter(true);
    auto* cross = static_cast<WireCrossSearchCallback*>(m_actions[0].get());
    if (!made) {
        if (!link.errorShown) ShowErrorMessage(IDS_DV_CANNOT_CREATE_LINK);
        link.errorShown = false;
    } else if (made->IsKindOf(RUNTIME_CLASS(DMWire))) {
        cross->SetWire(static_cast<DMWire*>(made));
    } else if (made->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        // A converter brings two wires, one into its first input and one out of its output, but
        // the action visitor holds only one. The first is therefore searched and updated on the
        // spot.
        auto* converter = static_cast<DMOperator*>(made);
        DMHook* in = converter->NumInputHooks() > 0 ? converter->GetInputHook(0) : nullptr;
        DMHook* out = converter->GetOutputHook();
        DMWire* first = in ? in->GetLinkedItem(0) : nullptr;
        DMWire* second = out && out->NumLinkedItems() > 0 ? out->GetLinkedItem(0) : nullptr;
        if (first) {
            // The first wire's crossings here, the second's in the window's action.
            first->UpdateEndPoints();
            WireCrossSearchCallback firstCross(first);
            map->ApplyCallback(&firstCross);
            firstCross.Update(map);
        }
        if (second) {
            second->UpdateEndPoints();
            cross->SetWire(second);
        }
    }
    // The converter's wires were routed again above: every wire's jumps
    // follow the wires as they now lie.
    if (made) UpdateAllCrossings(map);
    link.Clear();
}

DMMouseMode* DoLinkHookMode::NextMode(int event, bool hit) {
    if (event == kEventMove && !hit) {
        // The dragging mode inherits the last drawn area; otherwise its first invalidation would
        // miss the line drawn here and leave it on screen.
        auto* dragging = new LinkHookMode(static_cast<DMHook*>(m_target), m_start, m_current);
        dragging->InheritFeedback(m_lastFeedback);
        return dragging;
    }
    // Uses the window kept since construction, since the start hook may no longer exist after Do.
    InvalidateFeedback(m_window);
    return new NormalMode();
}

void DoLinkHookMode::DrawFeedback(CDC* dc) { DrawRubberLine(dc, m_start, m_current); }

void DoLinkHookMode::InvalidateFeedback(DataMap* window) {
    InvalidateRubberLine(window, m_start, m_current, m_lastFeedback);
}

}  // namespace RADudeda
