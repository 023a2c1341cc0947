// The hover over a box's size grip.
#include "dataoperator/dataview/modes/PreSizeMode.h"

#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/SizeMode.h"

namespace RADudeda {

// Stays active while mouse moves keep landing on the grip. For other events HandleEvent raises
// kModeNext, and NextMode chooses between this same object, a SizeMode drag and NormalMode.
PreSizeMode::PreSizeMode(DMItem* box) : OperatorMouseMode(kPreSizeMode, box, SystemCursor(IDC_SIZEWE), true) {}

unsigned PreSizeMode::HandleEvent(int event, bool hit, UINT) {
    unsigned flags = event == kEventLButtonDown || event == kEventLButtonUp ? unsigned(kModeRepaint) : 0u;
    GraphMouseCallback* move = m_mouse[kEventMove].get();
    const bool resting = event == kEventMove && hit && (move->m_hitItem || !m_target) && move->m_hit.code == kPreSizeMode;
    if (!resting) flags |= kModeNext;
    return flags;
}

DMMouseMode* PreSizeMode::NextMode(int event, bool hit) {
    if (event == kEventMove && hit) {
        GraphMouseCallback* move = m_mouse[kEventMove].get();
        if (move->m_hitItem == m_target && move->m_hit.code == kPreSizeMode) return this;
    }
    // The box comes from the press's own hit test, not from m_target, so the drag sizes the
    // operator that lies under the pointer at the press. A press on something else ends in
    // NormalMode.
    if (event == kEventLButtonDown && hit)
        if (DMItem* pressed = m_mouse[kEventLButtonDown]->m_hitItem; pressed && pressed->IsKindOf(RUNTIME_CLASS(DMOperator)))
            return new SizeMode(pressed);
    return new NormalMode();
}

}  // namespace RADudeda
