// The width drag: steps inside the width range, wires, group previews and
// the stored width.
#include "dataoperator/dataview/modes/SizeMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PreSizeMode.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"

namespace RADudeda {

namespace {

// Carries out the width drag of one box. SetPoint keeps the last two pointer positions and Do
// widens the box by their horizontal difference, so each point must be set before its move is
// applied. The dragged width stays provisional until NextMode stores it through CommitWidth.
constexpr int kSizeWireMargin = 3;

DMOperator* SizedBox(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMOperator)) ? static_cast<DMOperator*>(item) : nullptr;
}

}  // namespace

SizeMode::SizeMode(DMItem* box) : OperatorMouseMode(kSizeMode, box, SystemCursor(IDC_SIZEWE), false) {
    SetMouseCallback(kEventLButtonUp, new OperatorLButtonUpCallback(kSizeMode));
    if (box) {
        m_wires = new WireUpdateCallback(box);
        SetActionCallback(1, m_wires);
    }
    CaptureMouse();
}

void SizeMode::SetPoint(POINT point) {
    // A pending start makes both points equal, so the first step is zero. Pointer x values 100,
    // 104, 101 give the steps 0, +4 and -3.
    if (m_startPending) {
        m_start = point;
        m_startPending = false;
    } else {
        m_start = m_current;
    }
    m_current = point;
}

unsigned SizeMode::HandleEvent(int event, bool, UINT) {
    const unsigned wires = m_wires ? unsigned(kModeAction1) : 0u;
    if (event == kEventLButtonUp) return kModeScrollRanges | wires | kModeNext | kModeRepaint | kModeDo | kModeHandled;
    if (event == kEventRButtonUp) return wires | kModeRebuild | kModeNext | kModeRepaint | kModeDo | kModeHandled;
    return wires | kModeRepaint | kModeDo | kModeHandled;
}

void SizeMode::Do(int event, bool) {
    DMOperator* box = SizedBox(m_target);
    if (!box) return;
    if (event == kEventMove) {
        box->ResizeBy(m_current.x - m_start.x);
        if (m_wires) {
            // Emptied on each move, so that wires gathered for the previous width do not linger in
            // the list.
            m_wires->m_wires.clear();
            m_wires->UpdateTrackRect(kSizeWireMargin);
        }
        // The innermost group's preview fit climbs through the others.
        if (DMGroup* g = box->NumGroups() > 0 ? box->GetGroup(0, true) : nullptr) g->PreviewFitToMembers();
    } else if (event == kEventLButtonDown || event == kEventLButtonUp) {
        box->ClearHighlight();
        // The next point then starts a new stretch instead of adding its distance from the last
        // one to the width.
        m_startPending = true;
    }
}

void SizeMode::CommitWidth() {
    DMOperator* box = SizedBox(m_target);
    if (!box) return;
    DataMap* map = box->GetDataMap();
    ICVNDataOperator* op = map ? map->GetDataOperator() : nullptr;
    // Inside a hold that is already open, the changes join it and its owner accepts them.
    const bool opened = !theHold.Holding();
    if (opened) {
        theHold.Begin();
        theHold.Put(new RedrawDataMapOnUndoRestoreObj(op));
    }
    // Read before EndResize closes the drag, so that SetWidth receives the dragged value.
    const int width = box->GetWidth();
    box->EndResize();
    // Only a width inside the box's range is stored.
    box->SetWidth(width);
    for (int i = 0; i < box->NumGroups(); ++i)
        if (DMGroup* g = box->GetGroup(i, true)) g->EndResize();
    // The innermost group's fit climbs through the others.
    if (DMGroup* g = box->NumGroups() > 0 ? box->GetGroup(0, true) : nullptr) g->FitToMembers();
    if (opened) {
        // Put last so that on redo, which replays in recording order, the redraw follows the width
        // change. Undo runs backwards, which is why its counterpart was put first.
        theHold.Put(new RedrawDataMapOnRedoRestoreObj(op));
        theHold.Accept(GetString(IDS_DV_RESIZE));
    }
}

DMMouseMode* SizeMode::NextMode(int event, bool hit) {
    // The commit comes before the test of hit, so a left release that hits nothing still stores
    // the width.
    if (event != kEventRButtonUp) CommitWidth();
    if (!hit) return new NormalMode();
    if (event == kEventLButtonUp)
        if (DMItem* over = m_mouse[kEventLButtonUp]->m_hitItem; over && over->IsKindOf(RUNTIME_CLASS(DMOperator)))
            return new PreSizeMode(over);
    return new NormalMode();
}

}  // namespace RADudeda
