// Helpers of the group tests: finding the group items a window built and the
// boxes that show given sub-operators.
#pragma once

#include <algorithm>
#include <vector>

#include "dataoperator/dataview/items/SearchVisitors.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// Every group item the window's items reach: groups of the visited items,
// visited groups, and the parents of both.
class GroupCollector : public GraphCallback {
public:
    GroupCollector() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
    BYTE Visit(DMItem* item) override {
        if (auto* g = dynamic_cast<DMGroup*>(item)) Take(g);
        for (int i = 0; i < item->NumGroups(); ++i) Take(item->GetGroup(i, false));
        return 0;
    }
    void Take(DMGroup* g) {
        if (!g || std::find(groups.begin(), groups.end(), g) != groups.end()) return;
        groups.push_back(g);
        for (int i = 0; i < g->NumGroups(); ++i) Take(g->GetGroup(i, false));
    }
    std::vector<DMGroup*> groups;
};

inline std::vector<DMGroup*> GroupItems(DataMap* map) {
    GroupCollector c;
    map->ApplyCallback(&c);
    return c.groups;
}

// The item of a group object, or none.
inline DMGroup* GroupItem(DataMap* map, ReferenceTarget* object) {
    for (DMGroup* g : GroupItems(map))
        if (g->GetGroupObject() == object) return g;
    return nullptr;
}

// The box showing a sub-operator, or none.
inline DMOperator* Box(DataMap* map, ReferenceTarget* sub) {
    OperatorByNodeSearchCallback search(sub);
    map->ApplyCallback(&search);
    return search.m_found;
}

inline bool Contains(const std::vector<DMGroup*>& list, DMGroup* g) {
    return std::find(list.begin(), list.end(), g) != list.end();
}

// The parents of an item in list order (unsorted) or nesting order.
inline std::vector<DMGroup*> GroupsOf(DMItem* item, bool sorted = false) {
    std::vector<DMGroup*> out;
    for (int i = 0; i < item->NumGroups(); ++i) out.push_back(item->GetGroup(i, sorted));
    return out;
}

// A rectangle widened by a group's margins: 6 left, right and away from the
// title, 22 on the title side.
inline RECT Framed(RECT r, bool flipped = false) {
    r.left -= 6;
    r.right += 6;
    r.top -= flipped ? 6 : 22;
    r.bottom += flipped ? 22 : 6;
    return r;
}

inline RECT StoredFrame(IPDViewGroup* g) {
    int x = 0, y = 0;
    g->GetLocation(x, y);
    return RECT{x, y, x + g->GetWidth(), y + g->GetHeight()};
}

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline RECT Grown(RECT r, int d) {
    r.left -= d;
    r.top -= d;
    r.right += d;
    r.bottom += d;
    return r;
}

}  // namespace dataview_test
