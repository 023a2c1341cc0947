// Visitors about groups.
#include "dataoperator/dataview/items/GroupVisitors.h"

#include <algorithm>

#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

namespace {

// Compares bare addresses: p arrives as const void*, so no cast adjusts it, and a DMItem pointer
// matches a DMOperator entry only while both views of the object share one address. A null p
// matches only a null entry.
template <class T>
bool Holds(const std::vector<T*>& list, const void* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

}  // namespace

TopOperatorFromSetCallback::TopOperatorFromSetCallback(const std::vector<DMOperator*>& set, int order)
    : GraphCallback(RUNTIME_CLASS(DMOperator), order, 0, 1), m_set(set) {}

BYTE TopOperatorFromSetCallback::Visit(DMItem* item) {
    // The class filter runs before the lookup, and a rejected item returns 0 and leaves m_found as
    // it was.
    if (!item || !Accept(item) || !Holds(m_set, item)) return 0;
    m_found = item;
    return 1;
}

BottomItemByOperatorsSetCallback::BottomItemByOperatorsSetCallback(const std::vector<DMOperator*>& set)
    : GraphCallback(RUNTIME_CLASS(DMItem), 1, 0, 1), m_set(set) {}

// Accept is not called here; the class tests below pick the rule, and an item of any other class
// stays untied.
BYTE BottomItemByOperatorsSetCallback::Visit(DMItem* item) {
    if (!item) return 0;
    bool tied = false;
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        tied = Holds(m_set, item);
    } else if (item->IsKindOf(RUNTIME_CLASS(DMHook))) {
        tied = Holds(m_set, static_cast<DMHook*>(item)->GetOperator());
    } else if (item->IsKindOf(RUNTIME_CLASS(DMWire))) {
        auto* wire = static_cast<DMWire*>(item);
        DMHook* s = wire->GetSourceHook();
        DMHook* t = wire->GetTargetHook();
        // One end on a box of the set is enough. Each hook is tested for null first, so a wire
        // with a loose end is judged by its other end.
        tied = (s && Holds(m_set, s->GetOperator())) || (t && Holds(m_set, t->GetOperator()));
    }
    if (!tied) return 0;
    m_found = item;
    return 1;
}

ItemsByNodesSearchCallback::ItemsByNodesSearchCallback(const std::vector<ReferenceTarget*>& nodes)
    : GraphCallback(RUNTIME_CLASS(DMOperator)), m_nodes(nodes) {}

bool ItemsByNodesSearchCallback::Accept(DMItem* item) { return item && GraphCallback::Accept(item); }

BYTE ItemsByNodesSearchCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    if (item->IsKindOf(RUNTIME_CLASS(DMSubop))) {
        if (!Holds(m_nodes, op->GetSubOperator(0))) return 0;
        m_found.push_back(op);
        return 1;
    }
    // A block: any of its members.
    for (int i = 0; i < op->NumViewItems(); ++i) {
        // The first member in the set settles the block: with members 1 and 3 in the set, the loop
        // ends at 1 and the block is listed once.
        if (!Holds(m_nodes, op->GetSubOperator(i))) continue;
        if (!Holds(m_found, op)) m_found.push_back(op);
        return 1;
    }
    return 0;
}

GroupNamingCallback::GroupNamingCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMItem)) {}

bool GroupNamingCallback::Accept(DMItem* item) {
    return item && (item->IsKindOf(RUNTIME_CLASS(DMOperator)) || item->IsKindOf(RUNTIME_CLASS(DMGroup)));
}

BYTE GroupNamingCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    BYTE added = 0;
    auto take = [&](DMGroup* g) {
        // A group is reached again through each of its members, so one already sorted into either
        // list is passed over; a second entry would use up a second number.
        if (!g || Holds(m_named, g) || Holds(m_unnamed, g)) return;
        CStr label = g->GetLabel();
        if (label.Length() == 0 || label == CStr("--")) {
            m_unnamed.push_back(g);
            added = 1;
        } else {
            m_named.push_back(g);
        }
    };
    // The groups around the item are taken before the item itself, which fixes the order of the
    // numbers.
    for (int i = 0; i < item->NumGroups(); ++i) take(item->GetGroup(i, false));
    if (item->IsKindOf(RUNTIME_CLASS(DMGroup))) take(static_cast<DMGroup*>(item));
    return added;
}

void GroupNamingCallback::Update(DataMap*) {
    int named = int(m_named.size());
    for (size_t i = 0; i < m_unnamed.size(); ++i) {
        IPDViewGroup* group = m_unnamed[i]->GetViewGroup();
        // A skipped entry still uses up its number, because the number comes from the position i.
        // With two named groups and three unnamed, the names are Group 03, 04 and 05; if the
        // second has no view group, 04 is left out.
        if (!group) continue;
        CStr name("Group ");
        name += FormatTwoDigitNumber(named + int(i) + 1);
        group->SetName(name);
    }
}

}  // namespace RADudeda
