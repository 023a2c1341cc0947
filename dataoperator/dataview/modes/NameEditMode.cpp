// The rename mode.
#include "dataoperator/dataview/modes/NameEditMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PreExtractMode.h"
#include "dataoperator/dataview/modes/PreMoveMode.h"

namespace RADudeda {

namespace {

// Takes mouse events while a name editor is open and turns a left press into two things: the end
// of the edit and, on an item, the start of a new gesture. HandleEvent only picks the flags for
// the event. Do brings the pressed graph to the front, fills the wire and selection callbacks with
// the pressed item, then commits and deletes the editor. NextMode reads the same stored press hit
// to choose the mode that follows. m_edit is null once the editor is gone, whichever side closed
// it.
constexpr int kWireMargin = 30;

}  // namespace

NameEditMode::NameEditMode(DMNameEdit* edit, DataMap* window)
    : DMMouseMode(kNameEditMode, nullptr, SystemCursor(IDC_ARROW)), m_edit(edit) {
    SetMouseCallback(kEventMove, new OnMouseMoveCallback(kNameEditMode));
    SetMouseCallback(kEventLButtonUp, new OnLButtonUpCallback(kNameEditMode));
    SetMouseCallback(kEventLButtonDown, new OnLButtonDownCallback(kNameEditMode));
    SetActionCallback(1, new WireUpdateCallback());
    SetActionCallback(3, new SelectionUpdateCallback());
    // An editor that closes itself clears m_edit through this listener, so neither Do nor the
    // destructor deletes it a second time.
    if (m_edit) m_edit->SetCloseListener([this] { m_edit = nullptr; });
    CaptureMouse(window ? window->m_hWnd : nullptr);
}

NameEditMode::~NameEditMode() {
    if (!m_edit) return;
    // The listener captures this mode, so it is detached before the delete and cannot run during
    // it.
    m_edit->SetCloseListener(nullptr);
    delete m_edit;
}

unsigned NameEditMode::HandleEvent(int event, bool hit, UINT keyFlags) {
    if (event == kEventMove && (keyFlags & MK_LBUTTON) && !hit) return kModeNext;
    unsigned flags = 0;
    if (hit) {
        DMItem* item = m_mouse[kEventLButtonDown]->m_hitItem;
        const bool wirePress = event == kEventLButtonDown && item && item->IsKindOf(RUNTIME_CLASS(DMWire));
        // A press on a wire asks for the selection action in place of a mode change; a hit on
        // another item asks for NextMode.
        flags = wirePress ? kModeAction3 : kModeNext;
        if (event == kEventLButtonDown) flags |= kModeAction1 | kModeRepaint;
    }
    // Set with or without a hit, so a press on empty space also ends the edit.
    if (event == kEventLButtonDown) flags |= kModeDo;
    if (event == kEventLButtonUp) flags |= kModeNext;
    return flags;
}

void NameEditMode::Do(int event, bool hit) {
    if (event != kEventLButtonDown) return;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    if (hit && press->m_hitItem) {
        DMItem* item = press->m_hitItem;
        if (DataMap* map = item->GetDataMap()) map->BringGraphToFront(press->m_graph);
        // Action callbacks are registered from 1 but stored from 0: the one set as 1 is
        // m_actions[0], the one set as 3 is m_actions[2]. The casts rely on that pairing.
        auto* wires = static_cast<WireUpdateCallback*>(m_actions[0].get());
        wires->m_item = item;
        wires->m_wires.clear();
        RECT r = wires->GetItemWireRect(item);
        // Grows the rectangle by 30 on each side, so a left and right of 100 and 200 become 70 and
        // 230.
        InflateRect(&r, kWireMargin, kWireMargin);
        wires->m_affected = r;
        wires->m_limited = true;
        static_cast<SelectionUpdateCallback*>(m_actions[2].get())->m_item = item;
    }
    if (m_edit) {
        // Losing the focus commits the name; then the editor goes.
        DMNameEdit* edit = m_edit;
        // m_edit is cleared and the listener dropped before the message goes out. SendMessage
        // returns only after the editor has handled it, so the delete comes after the commit.
        m_edit = nullptr;
        edit->SetCloseListener(nullptr);
        edit->SendMessage(WM_KILLFOCUS);
        delete edit;
    }
}

DMMouseMode* NameEditMode::NextMode(int event, bool hit) {
    if (!hit) {
        if (event == kEventMove || event == kEventLButtonUp) return new NormalMode();
        return this;
    }
    // A press on an item goes on as a press in the normal mode: a move (or a
    // click) or an extraction from the press point; anything else stays here.
    if (event != kEventLButtonDown) return this;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    if (!press->m_hitItem) return this;
    if (press->m_hit.code == kPreMoveMode) {
        auto* next = new PreMoveMode(press->m_hitItem);
        next->SetPoint(m_last);
        return next;
    }
    if (press->m_hit.code == kPreExtractMode && press->m_hitItem->IsKindOf(RUNTIME_CLASS(DMBlock))) {
        auto* next = new PreExtractMode(press->m_hitItem, press->m_hit.sub);
        next->SetPoint(m_last);
        return next;
    }
    return this;
}

}  // namespace RADudeda
