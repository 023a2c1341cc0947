// The normal mode: hit codes to modes, wire clicks, and the filter sockets
// shown while an output that could feed a filter is under the pointer.
#include "dataoperator/dataview/modes/NormalMode.h"

#include "core/CVNRawDataType.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/modes/CutWireMode.h"
#include "dataoperator/dataview/modes/GroupButtonMode.h"
#include "dataoperator/dataview/modes/GroupPreSizeMode.h"
#include "dataoperator/dataview/modes/MultyDeselectionMode.h"
#include "dataoperator/dataview/modes/MultySelectionMode.h"
#include "dataoperator/dataview/modes/PreActvMode.h"
#include "dataoperator/dataview/modes/PreExtractMode.h"
#include "dataoperator/dataview/modes/PreLinkHookMode.h"
#include "dataoperator/dataview/modes/PreMoveHookMode.h"
#include "dataoperator/dataview/modes/PreMoveMode.h"
#include "dataoperator/dataview/modes/PreSizeMode.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

// Rests between gestures and maps what lies under the pointer to the mode that handles it.
// SetPoint stores the pointer position, which HandleEvent copies as the press point, so it has to
// run before HandleEvent. HandleEvent then chooses flags from the hit stored in the mouse
// callbacks, Do prepares the wire and selection callbacks for a pressed item, and NextMode passes
// the hit code and item to ModeForHitCode. Returning this from NextMode, OnKey or ModeForHitCode
// means the mode does not change.
constexpr int kWireMargin = 30;

bool IsWire(DMItem* item) { return item && item->IsKindOf(RUNTIME_CLASS(DMWire)); }

}  // namespace

NormalMode::NormalMode() : DMMouseMode(kNormalMode, nullptr, SystemCursor(IDC_ARROW)) {
    SetMouseCallback(kEventMove, new OnMouseMoveCallback(kNormalMode));
    SetMouseCallback(kEventLButtonUp, new OnLButtonUpCallback(kNormalMode));
    SetMouseCallback(kEventLButtonDown, new OnLButtonDownCallback(kNormalMode));
    SetMouseCallback(kEventRButtonUp, new OnRButtonUpCallback(kNormalMode));
    SetMouseCallback(kEventRButtonDown, new OnRButtonDownCallback(kNormalMode));
    SetActionCallback(1, new WireUpdateCallback());
    SetActionCallback(2, new FilterShowCallback());
    SetActionCallback(3, new SelectionUpdateCallback());
}

unsigned NormalMode::HandleEvent(int event, bool hit, UINT keyFlags) {
    if (event == kEventLButtonDown) {
        // Kept apart from m_last, which moves on with the pointer, so a rubber band can start
        // where the button went down.
        m_press = m_last;
        m_pressed = true;
    }
    // A drag over empty space asks only for the next mode, which NextMode answers with a
    // BoxSelectionMode.
    if (event == kEventMove && (keyFlags & MK_LBUTTON) && !hit) return kModeNext;
    if (!hit) return 0;
    unsigned flags = kModeNext;
    if (event == kEventLButtonDown) {
        DMItem* item = m_mouse[kEventLButtonDown]->m_hitItem;
        // The assignment drops kModeNext, so pressing a wire selects it without entering another
        // mode. A wire in a closed group keeps kModeNext and is treated like other items.
        if (IsWire(item) && !item->IsInClosedGroup()) flags = kModeAction3;
    }
    if (event == kEventMove) {
        GraphMouseCallback* move = m_mouse[kEventMove].get();
        DMItem* item = move->m_hitItem;
        // Only an output hook whose hit code announces a link gets here; hovering other items adds
        // no repaint.
        if (move->m_hit.code == kPreLinkHookMode && item && item->IsKindOf(RUNTIME_CLASS(DMOutputHook))) {
            flags |= kModeRepaint;
            CVNRawDataType type = static_cast<DMHook*>(item)->GetDataType();
            // Filter sockets are shown only for an output that is Bool or converts to Bool. Other
            // outputs still get the repaint but not the show action.
            if (type == CVNRawDataType::Bool || CanConvertDataType(type, CVNRawDataType::Bool))
                flags |= kModeAction2;
        }
    }
    // Added after the wire test above, so a wire press also gets the wire update, the repaint and
    // Do.
    if (event == kEventLButtonDown) flags |= kModeScrollRanges | kModeAction1 | kModeRepaint | kModeDo;
    return flags;
}

void NormalMode::Do(int event, bool hit) {
    if (event != kEventLButtonDown || !hit) return;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    DMItem* item = press->m_hitItem;
    if (!item) return;
    if (DataMap* map = item->GetDataMap()) map->BringGraphToFront(press->m_graph);
    // Slot 0 holds the callback registered as action 1 and slot 2 the one registered as action 3;
    // the constructor's order of registration must match these casts.
    auto* wires = static_cast<WireUpdateCallback*>(m_actions[0].get());
    wires->m_item = item;
    // Wires gathered for an earlier press are dropped before the callback is set up for this item.
    wires->m_wires.clear();
    RECT r = wires->GetItemWireRect(item);
    // Widens the area by 30 on each side, so a top and bottom of 50 and 80 become 20 and 110.
    InflateRect(&r, kWireMargin, kWireMargin);
    wires->m_affected = r;
    wires->m_limited = true;
    static_cast<SelectionUpdateCallback*>(m_actions[2].get())->m_item = item;
}

DMMouseMode* NormalMode::OnKey(int keyEvent, UINT key) {
    if (keyEvent != kEventKeyDown) return this;
    // Shift and Ctrl enter the same mode and differ only in the flag passed; Alt enters the
    // deselection mode.
    if (key == VK_SHIFT) return new MultySelectionMode(true);
    if (key == VK_CONTROL) return new MultySelectionMode(false);
    if (key == VK_MENU) return new MultyDeselectionMode();
    return this;
}

DMMouseMode* NormalMode::NextMode(int event, bool hit) {
    if (!hit) {
        // With a press at (10, 10) and the pointer now at (40, 30), the band runs between those
        // two points. Without a recorded press both points are m_last.
        if (event == kEventMove) return (new BoxSelectionMode(false))->StartAt(m_pressed ? m_press : m_last, m_last);
        return this;
    }
    int code = 0, sub = -1;
    DMItem* item = nullptr;
    // A right release leaves item null, so ModeForHitCode keeps this mode. The member row is taken
    // from a left press only; for other events sub stays -1.
    if (event != kEventRButtonUp) {
        if (GraphMouseCallback* cb = m_mouse[event].get()) {
            code = cb->m_hit.code;
            item = cb->m_hitItem;
            if (event == kEventLButtonDown) sub = cb->m_hit.sub;
        }
    }
    return ModeForHitCode(code, item, sub);
}

DMMouseMode* NormalMode::ModeForHitCode(int code, DMItem* item, int sub) {
    if (!item) return this;
    const bool box = item->IsKindOf(RUNTIME_CLASS(DMOperator));
    const bool group = item->IsKindOf(RUNTIME_CLASS(DMGroup));
    // The group sizing codes form one unbroken range, and the offset from its first code is passed
    // on as the direction: kGroupPreNorthSizeMode itself gives 0. Reordering those codes would
    // change the direction passed.
    if (code >= kGroupPreNorthSizeMode && code <= kGroupPreSouthEastSizeMode) {
        if (!group) return this;
        return new GroupPreSizeMode(code - kGroupPreNorthSizeMode, item);
    }
    switch (code) {
        case kPreMoveMode: {
            // The press point starts the drag.
            auto* press = new PreMoveMode(item);
            press->SetPoint(m_last);
            return press;
        }
        case kPreSizeMode:
            if (!box) return this;
            return new PreSizeMode(item);
        case kPreActvMode:
            if (!box) return this;
            return new PreActvMode(item);
        case kPreExtractMode: {
            // Only a block has members to pull out; the press point starts
            // the drag.
            if (!item->IsKindOf(RUNTIME_CLASS(DMBlock))) return this;
            auto* press = new PreExtractMode(item, sub);
            press->SetPoint(m_last);
            return press;
        }
        case kGroupPreColorPickMode:
        case kGroupPreLockMode:
            if (!group) return this;
            // Both group buttons share one mode, so the code goes along to tell them apart.
            return new GroupButtonMode(code, item);
        case kPreMoveHookMode:
            if (!box) return this;
            return new PreMoveHookMode(item);
        case kPreLinkHookMode:
            if (item->IsKindOf(RUNTIME_CLASS(DMHook))) return new PreLinkHookMode(item);
            return this;
        case kCutWireMode:
            if (IsWire(item)) return new CutWireMode(item);
            return this;
        default:
            return this;
    }
}

}  // namespace RADudeda
