// The press on a block member.
#include "dataoperator/dataview/modes/PreExtractMode.h"

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "dataoperator/dataview/modes/ExtractMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PreMoveMode.h"

namespace RADudeda {

namespace {

// A press becomes an extraction beyond this distance.
constexpr float kExtractThreshold = 6.0f;

}  // namespace

PreExtractMode::PreExtractMode(DMItem* block, int member)
    : OperatorMouseMode(kPreExtractMode, block, ModuleCursor(kCursorPreExtract), true), m_members{member} {
    auto* selection = new SelectionUpdateCallback();
    selection->m_member = member;
    SetActionCallback(1, selection);
}

unsigned PreExtractMode::HandleEvent(int event, bool hit, UINT) {
    unsigned flags = kModeRepaint;
    if (event == kEventMove) {
        if (!m_target || m_target->IsInClosedGroup()) return flags;
        if (DragDistance(m_start, m_current) > kExtractThreshold) flags = kModeDo | kModeRepaint | kModeNext;
        return flags;
    }
    if (event != kEventLButtonUp) return flags;
    GraphMouseCallback* up = m_mouse[kEventLButtonUp].get();
    if (hit && up->m_hit.code == kHitClick && m_target) {
        // The click acts on the pressed member as a click acts on an item.
        auto* selection = static_cast<SelectionUpdateCallback*>(m_actions[0].get());
        selection->m_item = m_target;
        selection->m_member = m_members.size() == 1 ? m_members.front() : -1;
        flags |= kModeAction1;
    }
    return flags | kModeDo | kModeNext;
}

void PreExtractMode::Do(int, bool) {
    if (m_target && m_target->IsKindOf(RUNTIME_CLASS(DMOperator))) static_cast<DMOperator*>(m_target)->ClearHighlight();
}

DMMouseMode* PreExtractMode::NextMode(int event, bool) {
    if (event != kEventMove || !m_target || !m_target->IsKindOf(RUNTIME_CLASS(DMBlock))) return new NormalMode();
    auto* extract = new ExtractMode(static_cast<DMBlock*>(m_target), m_members);
    // The pieces follow the pointer from the press on.
    extract->SetPoint(m_start);
    return extract;
}

}  // namespace RADudeda
