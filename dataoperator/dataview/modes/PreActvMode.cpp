// The hover over a box's activity button.
#include "dataoperator/dataview/modes/PreActvMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PreMoveMode.h"

namespace RADudeda {

// Watches the pointer over a box's activity button and stays in place only while a move still hits
// that button on the same box. HandleEvent compares the hit with m_target, and NextMode repeats
// the comparison to choose the mode. A left press brings the item's graph to the front in Do and
// goes on as a PreMoveMode.
PreActvMode::PreActvMode(DMItem* box) : OperatorMouseMode(kPreActvMode, box, SystemCursor(IDC_HAND), true) {}

unsigned PreActvMode::HandleEvent(int event, bool hit, UINT) {
    if (event == kEventLButtonDown && hit) return kModeNext | kModeRepaint | kModeDo;
    if (event != kEventMove || !hit) return kModeNext | kModeRepaint;
    GraphMouseCallback* move = m_mouse[kEventMove].get();
    // Both the item and the hit code must match, since another part of the same box reports
    // another code.
    return move->m_hitItem != m_target || move->m_hit.code != kPreActvMode ? unsigned(kModeNext) : 0u;
}

void PreActvMode::Do(int event, bool hit) {
    if (event != kEventLButtonDown || !hit) return;
    GraphMouseCallback* press = m_mouse[kEventLButtonDown].get();
    if (press->m_hitItem)
        if (DataMap* map = press->m_hitItem->GetDataMap()) map->BringGraphToFront(press->m_graph);
}

DMMouseMode* PreActvMode::NextMode(int event, bool hit) {
    DMItem* item = nullptr;
    if (event == kEventMove && hit) {
        GraphMouseCallback* move = m_mouse[kEventMove].get();
        if (move->m_hitItem == m_target && move->m_hit.code == kPreActvMode) return this;
        if (move->m_hitItem == m_target && move->m_hit.code == kPreMoveMode) item = m_target;
    } else if (event == kEventLButtonDown && hit) {
        item = m_mouse[kEventLButtonDown]->m_hitItem;
        // A press that hits without naming an item falls back to the box this mode was made for.
        if (!item) item = m_target;
    }
    if (!item) return new NormalMode();
    auto* press = new PreMoveMode(item);
    // Hands over the stored pointer position as the new mode's first point.
    press->SetPoint(m_last);
    return press;
}

}  // namespace RADudeda
