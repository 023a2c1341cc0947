// Cutting a wire with the right button.
#include "dataoperator/dataview/modes/CutWireMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"

namespace RADudeda {

// Cuts a wire on the release of the right button. The visitor installed here leaves the hit item
// and its graph entry for Do, which passes them to DataMap::CutWire through the shared link state.
// A release that hits nothing, or a left press, only leads back to the normal mode.
CutWireMode::CutWireMode(DMItem* target) : DMMouseMode(kCutWireMode, target, ModuleCursor(kCursorCutWire)) {
    SetMouseCallback(kEventRButtonUp, new WireRButtonUpCallback(kCutWireMode));
}

unsigned CutWireMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventRButtonUp) return hit ? kModeDo | kModeRepaint | kModeNext | kModeScrollRanges : kModeNext;
    if (event == kEventLButtonDown) return kModeNext;
    return 0;
}

void CutWireMode::Do(int, bool) {
    GraphMouseCallback* release = m_mouse[kEventRButtonUp].get();
    DMItem* item = release ? release->m_hitItem : nullptr;
    if (!item || !item->IsKindOf(RUNTIME_CLASS(DMWire))) return;
    DataMap* map = item->GetDataMap();
    if (!map) return;
    LinkState& link = GetDataViewState().link;
    link.cutWire = static_cast<DMWire*>(item);
    link.cutEntry = release->m_graph;
    map->CutWire();
    // The link state outlives this call, so both pointers are cleared to keep later code from
    // finding a wire that was cut.
    link.cutWire = nullptr;
    link.cutEntry = nullptr;
}

DMMouseMode* CutWireMode::NextMode(int event, bool) {
    if (event == kEventLButtonDown || event == kEventRButtonUp) return new NormalMode();
    return this;
}

}  // namespace RADudeda
