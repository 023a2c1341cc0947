// Blocks of real, locked sub-operators in a graph window, for the block tests.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/BlockChains.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// Every item of a kind in the window, in the window's walk order.
template <class T>
std::vector<T*> ItemsOf(DataMap* map) {
    struct Collect : GraphCallback {
        Collect() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
        BYTE Visit(DMItem* item) override {
            if (auto* t = dynamic_cast<T*>(item)) found.push_back(t);
            return 0;
        }
        std::vector<T*> found;
    } collect;
    map->ApplyCallback(&collect);
    return collect.found;
}

inline std::vector<DMBlock*> Blocks(DataMap* map) { return ItemsOf<DMBlock>(map); }

// Wires each sub-operator into input 0 of the next and locks all but the
// first: a chain that the window shows as one block.
inline void Stack(const std::vector<ReferenceTarget*>& subs) {
    for (size_t i = 1; i < subs.size(); ++i) Wire(subs[i - 1], subs[i], 0);
    HoldSuspendGuard guard;
    for (size_t i = 1; i < subs.size(); ++i) Item(subs[i])->SetLocked(true);
}

inline void SetBlockName(const std::vector<ReferenceTarget*>& subs, const char* name) {
    HoldSuspendGuard guard;
    for (ReferenceTarget* s : subs) Item(s)->SetBlockName(CStr(name));
}

// The window point of a layout point of a box.
inline POINT WindowPoint(DMOperator* box, POINT layout) {
    POINT o = box->GetLayoutOrigin();
    POINT view = box->GetDataMap()->GetViewOrigin();
    return POINT{o.x + layout.x - view.x, o.y + layout.y - view.y};
}

// A layout point inside a rectangle given in layout coordinates.
inline POINT Inside(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace dataview_test
