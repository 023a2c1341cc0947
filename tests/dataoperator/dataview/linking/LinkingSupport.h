// Support of the wiring tests: sub-operators of chosen types, the pending
// link filled as the hook modes fill it, points on socket markers, and the
// entries of the graph table.
#pragma once

#include <vector>

#include "core/CVNRawDataType.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {

using T = CVNRawDataType;

// The Value sub-operator's type parameter (0) and its choices.
enum ValueKind { kValueBool = 0, kValueInt = 1, kValueReal = 2, kValueTime = 3 };

inline ReferenceTarget* ValueOfKind(Scene& s, int kind, int x, int y) {
    ReferenceTarget* v = s.Add(kValue, x, y);
    HoldSuspendGuard guard;
    v->GetParamBlock(0)->SetValue(0, 0, kind);
    return v;
}

// A Convert with the given input type and (unless Undef) output type.
inline ReferenceTarget* ConvertOf(Scene& s, T in, T out, int x, int y) {
    ReferenceTarget* c = s.Add(kConvert, x, y);
    HoldSuspendGuard guard;
    EXPECT_TRUE(Item(c)->SetInputType(0, in));
    if (out != T::Undef) {
        EXPECT_TRUE(Item(c)->SetOutputType(out));
    }
    return c;
}

// The entry holding an item, front-most first; none when no entry does.
inline DMItemGraph* EntryHolding(DataMap* map, DMItem* item) {
    for (int i = map->NumItemGraphs() - 1; i >= 0; --i) {
        GraphByItemSearchCallback search(item, RUNTIME_CLASS(DMItem));
        if (map->GetItemGraph(i)->Apply(search)) return map->GetItemGraph(i);
    }
    return nullptr;
}

// The link as the hook modes leave it before calling the edits.
inline void SetLink(DataMap* map, DMHook* source, DMHook* target) {
    LinkState& link = GetDataViewState().link;
    link.sourceHook = source;
    link.sourceEntry = EntryHolding(map, source);
    link.targetHook = target;
    link.targetEntry = EntryHolding(map, target);
}

// A client point on the shown marker of a hook; (-1000, -1000) when none.
inline POINT OnMarker(DataMap* map, DMHook* hook) {
    RECT r = hook->GetRect();
    POINT view = map->GetViewOrigin();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            POINT p{x - view.x, y - view.y};
            if (hook->HitMarker(p)) return p;
        }
    return POINT{-1000, -1000};
}

// The roots of the table's entries, first to last.
inline std::vector<DMItem*> Roots(DataMap* map) {
    std::vector<DMItem*> roots;
    for (int i = 0; i < map->NumItemGraphs(); ++i) roots.push_back(map->GetItemGraph(i)->m_root);
    return roots;
}

// Every box of the scene's sub-operators is reachable from some entry (so it
// is painted and hit-tested), and by exactly one entry.
inline void ExpectEveryBoxInOneEntry(Scene& s, const std::vector<ReferenceTarget*>& subs) {
    for (ReferenceTarget* sub : subs) {
        DMOperator* box = s.Box(sub);
        ASSERT_NE(box, nullptr) << "a box is reachable from no entry";
        int holding = 0;
        for (int i = 0; i < s.map()->NumItemGraphs(); ++i) {
            GraphByItemSearchCallback search(box, RUNTIME_CLASS(DMItem));
            if (s.map()->GetItemGraph(i)->Apply(search)) ++holding;
        }
        EXPECT_EQ(holding, 1) << "entries holding one box";
    }
}

}  // namespace dataview_test
