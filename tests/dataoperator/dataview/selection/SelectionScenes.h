// Scenes of the selection tests: a real Data Operator with its graph window,
// built from sub-operators and group objects, and the points to click.
#pragma once

#include <memory>
#include <vector>

#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// Layout point on the label of an open box (not on its icon, marks, grip or
// sockets): body from y 7 to 32 when a socket row lies above it.
constexpr POINT kOnLabel{60, 20};
// Layout point on the same body, 30 pixels further right.
constexpr POINT kOnLabelRight{90, 20};

struct Scene {
    OperatorPtr op = MakeDataOperator();
    std::unique_ptr<MapWindow> window;
    // Builds the window from what the operator holds now.
    DataMap* Open() {
        window = std::make_unique<MapWindow>(op.get());
        return window->map();
    }
    DataMap* map() const { return window->map(); }
    CountingDataMap* counting() const { return static_cast<CountingDataMap*>(window->map()); }
    ReferenceTarget* Add(Class_ID cid, int x, int y) { return AddSub(op.get(), cid, x, y); }
    DMOperator* Box(ReferenceTarget* sub) const { return BoxOf(map(), sub); }
    // The window point of a layout point of the box showing a sub-operator.
    POINT At(ReferenceTarget* sub, POINT layout) const {
        DMOperator* box = Box(sub);
        return box ? AtLayout(box, layout) : POINT{-1000, -1000};
    }
    bool InOperator(ReferenceTarget* sub) const {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == sub) return true;
        return false;
    }
    // The first wire out of the box showing a sub-operator.
    DMWire* WireFrom(ReferenceTarget* sub) const {
        DMOperator* box = Box(sub);
        DMHook* out = box ? box->GetOutputHook() : nullptr;
        return out && out->NumLinkedItems() > 0 ? out->GetLinkedItem(0) : nullptr;
    }
    int EntryOf(DMItem* root) const {
        for (int i = 0; i < map()->NumItemGraphs(); ++i)
            if (map()->GetItemGraph(i)->m_root == root) return i;
        return -1;
    }
};

inline bool Selected(ReferenceTarget* sub) {
    IPDViewItem* v = Item(sub);
    return v && (v->GetSelected() || v->GetBoxSelected());
}

inline void SetSelected(ReferenceTarget* sub, bool on) {
    HoldSuspendGuard guard;
    Item(sub)->SetSelected(on);
}

}  // namespace dataview_test

namespace dataview_test {

// Three sub-operators stacked into one block named "01_AB12" at (x, y) (a
// Value over two Converts), and an Output Standard reading the block, wired
// from the last member: subs top, middle, bottom, output.
inline std::vector<ReferenceTarget*> AddBlockOfThree(Scene& s, int x, int y) {
    ReferenceTarget* top = s.Add(kValue, x, y);
    ReferenceTarget* mid = s.Add(kConvert, x, y + 40);
    ReferenceTarget* bottom = s.Add(kConvert, x, y + 80);
    ReferenceTarget* out = s.Add(kOutputStandard, x, y + 200);
    Wire(top, mid, 0);
    Wire(mid, bottom, 0);
    Wire(bottom, out, 0);
    HoldSuspendGuard guard;
    for (ReferenceTarget* m : {top, mid, bottom}) Item(m)->SetBlockName(CStr("01_AB12"));
    Item(mid)->SetLocked(true);
    Item(bottom)->SetLocked(true);
    return {top, mid, bottom, out};
}

}  // namespace dataview_test

namespace dataview_test {

// The group item of a group object: found among the groups of the window's
// items and their parents.
inline DMGroup* GroupItemOf(DataMap* map, ReferenceTarget* object) {
    struct Find : GraphCallback {
        explicit Find(ReferenceTarget* o) : GraphCallback(RUNTIME_CLASS(DMItem)), object(o) {}
        void Take(DMGroup* g) {
            for (; g && !found; g = nullptr) {
                if (g->GetGroupObject() == object) found = g;
                for (int i = 0; i < g->NumGroups() && !found; ++i) Take(g->GetGroup(i, false));
            }
        }
        BYTE Visit(DMItem* item) override {
            if (item->IsKindOf(RUNTIME_CLASS(DMGroup))) Take(static_cast<DMGroup*>(item));
            for (int i = 0; i < item->NumGroups() && !found; ++i) Take(item->GetGroup(i, false));
            return 0;
        }
        ReferenceTarget* object;
        DMGroup* found = nullptr;
    } find(object);
    map->ApplyCallback(&find);
    return find.found;
}

// A point inside a rectangle, dx and dy in from its top-left corner.
inline POINT InsideFrom(const RECT& r, int dx, int dy) { return POINT{r.left + dx, r.top + dy}; }

inline void SetGroupSelected(ReferenceTarget* group, bool on) {
    HoldSuspendGuard guard;
    Group(group)->SetSelected(on, false);
}

}  // namespace dataview_test
