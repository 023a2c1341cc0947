// The visitors of drawing a new wire.
#include "dataoperator/dataview/items/LinkHookVisitors.h"

#include "dataoperator/dataview/items/DMHook.h"

namespace RADudeda {

namespace {

// A null start links to nothing. An exact match is asked for first, a converted one only when that
// fails.
bool Linkable(DMHook* start, DMHook* hook) {
    return start && (start->CanLinkExact(hook) || start->CanLinkConverted(hook));
}

}  // namespace

OnMoveLinkHookCallback::OnMoveLinkHookCallback(DMHook* start) : HookMouseMoveCallback(15), m_start(start) {
    // The starting hook stands as the result until a linkable one is found.
    m_hitItem = start;
}

BYTE OnMoveLinkHookCallback::Visit(DMItem* item) {
    if (!Accept(item) || !Ask(item)) return 0;
    auto* hook = static_cast<DMHook*>(item);
    // A refused hook leaves the earlier result untouched.
    if (!Linkable(m_start, hook)) return 0;
    m_hitItem = hook;
    return 1;
}

OnLUpLinkHookCallback::OnLUpLinkHookCallback(DMHook* start) : HookLButtonUpCallback(16), m_start(start) {
    m_hitItem = start;
}

// Applies the same link test as the mouse move, so both accept the same hooks for a given start.
BYTE OnLUpLinkHookCallback::Visit(DMItem* item) {
    if (!Accept(item) || !Ask(item)) return 0;
    auto* hook = static_cast<DMHook*>(item);
    if (!Linkable(m_start, hook)) return 0;
    m_hitItem = hook;
    return 1;
}

}  // namespace RADudeda
