// The mouse visitors: the shared visit with its group-frame rules, the press
// that brings a box to the front, and the variants of the operator and hook
// modes.
#include "dataoperator/dataview/items/MouseVisitors.h"

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

namespace {

// A null filter becomes DMItem, so a visitor built without a filter still hands GraphCallback a
// class to test items against.
const CRuntimeClass* OrItem(const CRuntimeClass* filter) { return filter ? filter : RUNTIME_CLASS(DMItem); }

// The kinds of item the shared visit tells apart, found in one pass over the
// item's class chain.
enum class Kind { kOperator, kHook, kGroup, kOther };

// Climbs from the item's own class towards the base, so a class derived from DMOperator still
// counts as kOperator. A chain that meets none of the three gives kOther. The static casts in the
// shared visit rest on this answer.
Kind KindOf(const DMItem* item) {
    for (const CRuntimeClass* c = item->GetRuntimeClass(); c; c = c->m_pBaseClass) {
        if (c == RUNTIME_CLASS(DMOperator)) return Kind::kOperator;
        if (c == RUNTIME_CLASS(DMHook)) return Kind::kHook;
        if (c == RUNTIME_CLASS(DMGroup)) return Kind::kGroup;
    }
    return Kind::kOther;
}

// ---- hit bounds of an entry ----

// Collects an entry's items in walk order.
class EntryItemsCallback : public GraphCallback {
public:
    // The items go into the caller's vector, held by reference, so that vector must outlive the
    // visitor.
    explicit EntryItemsCallback(std::vector<DMItem*>& items) : GraphCallback(RUNTIME_CLASS(DMItem)), m_items(items) {}
    BYTE Visit(DMItem* item) override {
        m_items.push_back(item);
        return 0;
    }
    std::vector<DMItem*>& m_items;
};

// The flag any tells whether bounds holds a rectangle yet. The first one is copied, because
// uniting it with the zero start value would stretch the result to the origin: {50,60,80,90} stays
// as it is instead of becoming {0,0,80,90}. Empty or inverted rectangles are passed over for the
// same reason.
void UniteBounds(RECT& bounds, bool& any, const RECT& r) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (!any) {
        bounds = r;
        any = true;
        return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
}

// An exact match on the class, not IsKindOf: a class derived from DMGroup could answer hit tests
// in its own way, and FrameHitRect could not be relied on to cover them.
bool OwnGroupClass(DMGroup* g) { return g && typeid(*g) == typeid(DMGroup); }

// Compares pointers with the root of each entry. A box that is merely linked somewhere inside a
// graph gives false.
bool RootsEntry(DataMap* map, DMItem* item) {
    for (int i = 0; i < map->NumItemGraphs(); ++i) {
        DMItemGraph* g = map->GetItemGraph(i);
        if (g && g->m_root == item) return true;
    }
    return false;
}

}  // namespace

// ---- the shared record and visit ----

GraphMouseCallback::GraphMouseCallback(const CRuntimeClass* filter, MouseEvent event, int code)
    : GraphCallback(OrItem(filter), 0, 0, 1), m_event(event) {
    // Until an item rewrites the record, the hit code is the id passed in by the mode, and the
    // sub-index is -1.
    m_hit.code = code;
    m_hit.sub = -1;
}

// Items receive m_hit by reference and may rewrite it while they answer. An event outside the
// enumeration counts as a miss.
bool GraphMouseCallback::Ask(DMItem* item) {
    switch (m_event) {
        case MouseEvent::kMove:
            return item->OnMouseMove(m_flags, m_point, m_hit);
        case MouseEvent::kLButtonDown:
            return item->OnLButtonDown(m_flags, m_point, m_hit);
        case MouseEvent::kLButtonUp:
            return item->OnLButtonUp(m_flags, m_point, m_hit);
        case MouseEvent::kRButtonDown:
            return item->OnRButtonDown(m_flags, m_point, m_hit);
        case MouseEvent::kRButtonUp:
            return item->OnRButtonUp(m_flags, m_point, m_hit);
    }
    return false;
}

// An item's groups are numbered from the innermost outwards, so the last index is the outermost
// one.
DMGroup* GraphMouseCallback::OutermostGroup(DMItem* item) {
    int n = item->NumGroups();
    return n > 0 ? item->GetGroup(n - 1, true) : nullptr;
}

void GraphMouseCallback::OnPressHit(DMOperator*) {}

// Boxes are handled apart from the rest because their frame test hangs on the group's bottom
// operator, while hooks and wires use its bottom item. The item itself is asked before any frame,
// so an item lying on a frame wins over it.
BYTE GraphMouseCallback::Visit(DMItem* item) {
    if (!item || !Accept(item)) return 0;
    const Kind kind = KindOf(item);
    if (kind == Kind::kOperator) {
        auto* box = static_cast<DMOperator*>(item);
        if (Ask(item)) {
            m_hitItem = item;
            OnPressHit(box);
            return 1;
        }
        DMGroup* g = OutermostGroup(item);
        if (g && g->GetBottomOperator() == box) return FramesTest(g, false);
        return 0;
    }
    // A hidden hook leaves here, before it is asked and before the frame test further down.
    if (kind == Kind::kHook && !static_cast<DMHook*>(item)->IsShown()) return 0;
    // No member will ever trigger the frames around an empty group, so it takes a path of its own.
    if (kind == Kind::kGroup && static_cast<DMGroup*>(item)->NumMembers() == 0)
        return VisitEmptyGroup(static_cast<DMGroup*>(item));
    if (Ask(item)) {
        m_hitItem = item;
        return 1;
    }
    DMGroup* g = OutermostGroup(item);
    if (g && g->GetBottomItem() == item) return FramesTest(g, false);
    return 0;
}

BYTE GraphMouseCallback::FramesTest(DMGroup* g, bool skipClosedParents) {
    // The nested groups, ordered by the groups nested in each, fewest first,
    // then g: the innermost frames are asked before the frames around them.
    // The visitor walks its own copy; a hit ends the test.
    m_frames = g->GetFramesOrder();
    for (DMGroup* group : m_frames) {
        if (!group) continue;
        // Passing over a nested group does not end the test; the frames after it in the order are
        // still asked.
        if (skipClosedParents && group->IsInClosedGroup()) continue;
        if (!Ask(group)) continue;
        m_hitItem = group;
        // A press on a frame acts through the group's top box. OnLButtonDownCallback then raises
        // the other boxes first and this one last, so it stays the top one. A group without boxes
        // skips the step but still counts as hit.
        if (DMOperator* top = group->GetTopOperator()) OnPressHit(top);
        return 1;
    }
    return 0;
}

BYTE GraphMouseCallback::VisitEmptyGroup(DMGroup* group) {
    bool left = m_event == MouseEvent::kLButtonDown || m_event == MouseEvent::kLButtonUp;
    int n = group->NumGroups();
    DMItem* found = nullptr;
    if (Ask(group)) {
        found = group;
    } else {
        for (int i = 0; i < n; ++i) {
            DMGroup* parent = group->GetGroup(i, true);
            if (!parent || !Ask(parent)) continue;
            found = parent;
            // With three parents under the point, a move stops at index 0, the innermost. A
            // left-button event runs on and keeps overwriting found, ending with index 2, the
            // outermost.
            if (!left) break;
        }
    }
    if (!found) return 0;
    m_hitItem = found;
    DataMap* map = group->GetDataMap();
    if (map) {
        // Only the press changes the order of the entries. The release leaves the order alone and
        // just repaints the area of the outermost group, or of the group itself when nothing
        // surrounds it.
        if (m_event == MouseEvent::kLButtonDown) map->BringGraphToFront(m_graph);
        if (left) {
            DMGroup* last = n > 0 ? group->GetGroup(n - 1, false) : nullptr;
            map->InvalidateMapRect(last ? last->GetRect() : group->GetRect());
        }
    }
    return 1;
}

// ---- passing entries by ----

bool GraphMouseCallback::SkipsEntriesAt(POINT& windowPoint) {
    // The types are compared exactly, so a derived class such as OnMoveLinkHookCallback, whose
    // visit has rules of its own, gets false and walks every entry. The point is written only when
    // the answer is true.
    if (m_event != MouseEvent::kMove) return false;
    const std::type_info& t = typeid(*this);
    if (t != typeid(OnMouseMoveCallback) && t != typeid(OperatorMouseMoveCallback) &&
        t != typeid(HookMouseMoveCallback))
        return false;
    windowPoint = m_point;
    return true;
}

// On false, bounds is left untouched and must not be used to pass the entry by. This function has
// to follow the shared visit: a new place where Visit can find something must be added here too,
// or moves over it would be missed.
bool EntryHitBounds(DMItemGraph& graph, RECT& bounds) {
    // The same rules as the shared visit, every item taken as if asked: a
    // superset of what any walk over the entry can hit.
    std::vector<DMItem*> items;
    EntryItemsCallback collect(items);
    graph.Apply(collect);
    RECT r{0, 0, 0, 0};
    bool any = false;
    // Adds all frames of a nest. False means that a group of another class was met, which makes
    // the whole entry unusable for passing by.
    auto frames = [&](DMGroup* g) {
        if (!OwnGroupClass(g)) return false;
        for (DMGroup* f : g->GetFramesOrder()) {
            if (!f) continue;
            if (!OwnGroupClass(f)) return false;
            UniteBounds(r, any, f->FrameHitRect());
        }
        return true;
    };
    auto outermost = [](DMItem* item) {
        int n = item->NumGroups();
        return n > 0 ? item->GetGroup(n - 1, true) : nullptr;
    };
    for (DMItem* item : items) {
        if (!item) continue;
        const std::type_info& t = typeid(*item);
        // Again exact classes: a derived box could have an outline that PlacedOutlineBounds does
        // not describe.
        if (t == typeid(DMSubop) || t == typeid(DMBlock)) {
            auto* box = static_cast<DMOperator*>(item);
            UniteBounds(r, any, box->PlacedOutlineBounds());
            DMGroup* g = outermost(item);
            if (g && g->GetBottomOperator() == box && !frames(g)) return false;
            // A box is done here, as in Visit, where boxes never reach the bottom item test.
            continue;
        }
        if (t == typeid(DMInputHook) || t == typeid(DMOutputHook) || t == typeid(DMFilterHook)) {
            // Hidden hooks are added as well. That can only enlarge the rectangle, which costs an
            // extra walk at most but never loses a hit.
            UniteBounds(r, any, static_cast<DMHook*>(item)->MarkerHitBounds());
        } else if (t == typeid(DMWire)) {
            RECT w = item->GetRect();
            InflateRect(&w, 3, 3);  // the widest hit test of a wire
            UniteBounds(r, any, w);
        } else if (t == typeid(DMGroup)) {
            auto* group = static_cast<DMGroup*>(item);
            UniteBounds(r, any, group->FrameHitRect());
            // Which parent is found depends on the event, so the frames of all of them are added.
            // The visit of an empty group asks no other frames, hence the continue.
            if (group->NumMembers() == 0) {
                for (int i = 0; i < group->NumGroups(); ++i) {
                    DMGroup* parent = group->GetGroup(i, true);
                    if (!parent) continue;
                    if (!OwnGroupClass(parent)) return false;
                    UniteBounds(r, any, parent->FrameHitRect());
                }
                continue;
            }
        } else {
            return false;
        }
        DMGroup* g = outermost(item);
        if (g && g->GetBottomItem() == item && !frames(g)) return false;
    }
    // One pixel more on every side: no edge convention of a region or a
    // rectangle test can reach past it.
    if (any) InflateRect(&r, 1, 1);
    // An entry with nothing to hit yields the zero rectangle, still with true. Inflating it as
    // well would have made a small rectangle around the origin.
    bounds = r;
    return true;
}

// ---- moves ----

OnMouseMoveCallback::OnMouseMoveCallback(int code, const CRuntimeClass* filter)
    : GraphMouseCallback(filter, MouseEvent::kMove, code) {}

// The filter admits boxes only, yet a group frame can still be found, through the visit of the
// group's bottom operator.
OperatorMouseMoveCallback::OperatorMouseMoveCallback(int code) : OnMouseMoveCallback(code, RUNTIME_CLASS(DMOperator)) {}

HookMouseMoveCallback::HookMouseMoveCallback(int code) : OnMouseMoveCallback(code, RUNTIME_CLASS(DMHook)) {}

// ---- left button down and bringing to the front ----

OnLButtonDownCallback::OnLButtonDownCallback(int code, const CRuntimeClass* filter)
    : GraphMouseCallback(filter, MouseEvent::kLButtonDown, code) {}

void OnLButtonDownCallback::OnPressHit(DMOperator* item) { BringToFront(*this, item); }

// Static and handed the visitor, because it needs the graph being walked, whose root it may
// change.
void OnLButtonDownCallback::BringToFront(GraphCallback& visitor, DMOperator* a) {
    if (!a) return;
    DataMap* map = a->GetDataMap();
    if (!map) return;
    // The other boxes of the outermost group first, at any depth, so that
    // the whole group comes up and the clicked box ends on top of it. The
    // walk runs over the collected list with that list's own length.
    if (DMGroup* g = OutermostGroup(a)) {
        std::vector<DMItem*> members;
        g->CollectMembers(members);
        for (DMItem* m : members) {
            if (m == a || !m || !m->IsKindOf(RUNTIME_CLASS(DMOperator))) continue;
            // Only a box that roots an entry can be raised by itself; the others are left alone.
            if (RootsEntry(map, m)) map->BringToFront(static_cast<DMOperator*>(m));
        }
    }
    // After a hit on a frame, a is the group's top box and may belong to another graph than the
    // one walked. The check keeps it from becoming the root of a graph that does not hold it.
    if (visitor.m_graph) {
        VerifyOperatorPresenceCallback verify(a);
        if (visitor.m_graph->Apply(verify)) visitor.m_graph->m_root = a;
    }
    map->BringGraphToFront(visitor.m_graph);
    map->InvalidateView();
}

OnLButtonDownCallback::VerifyOperatorPresenceCallback::VerifyOperatorPresenceCallback(DMOperator* sought)
    : GraphCallback(RUNTIME_CLASS(DMOperator), 0, 0, 1), m_sought(sought) {}

BYTE OnLButtonDownCallback::VerifyOperatorPresenceCallback::Visit(DMItem* item) {
    return item && Accept(item) && item == m_sought ? 1 : 0;
}

HookLButtonDownCallback::HookLButtonDownCallback(int code) : OnLButtonDownCallback(code, RUNTIME_CLASS(DMHook)) {}

OperatorLButtonDownCallback::OperatorLButtonDownCallback(int code)
    : OnLButtonDownCallback(code, RUNTIME_CLASS(DMOperator)) {}

// Replaces the shared visit altogether, so neither the frame tests nor OnPressHit run for this
// press.
BYTE OperatorLButtonDownCallback::Visit(DMItem* item) {
    if (!item || !Accept(item) || !Ask(item)) return 0;
    m_hitItem = item;
    // Walks start at the root, so the pressed box will be the first one asked in its graph. The
    // result 1 ends the present walk right after the change.
    if (m_graph) m_graph->m_root = item;
    if (DataMap* map = item->GetDataMap()) map->InvalidateView();
    return 1;
}

// ---- the other buttons ----

OnLButtonUpCallback::OnLButtonUpCallback(int code, const CRuntimeClass* filter)
    : GraphMouseCallback(filter, MouseEvent::kLButtonUp, code) {}

OperatorLButtonUpCallback::OperatorLButtonUpCallback(int code) : OnLButtonUpCallback(code, RUNTIME_CLASS(DMOperator)) {}

HookLButtonUpCallback::HookLButtonUpCallback(int code) : OnLButtonUpCallback(code, RUNTIME_CLASS(DMHook)) {}

OnRButtonDownCallback::OnRButtonDownCallback(int code, const CRuntimeClass* filter)
    : GraphMouseCallback(filter, MouseEvent::kRButtonDown, code) {}

WireRButtonUpCallback::WireRButtonUpCallback(int code) : OnRButtonDownCallback(code, RUNTIME_CLASS(DMWire)) {}

OnRButtonUpCallback::OnRButtonUpCallback(int code, const CRuntimeClass* filter)
    : GraphMouseCallback(filter, MouseEvent::kRButtonUp, code) {}

}  // namespace RADudeda
