// Boxes of real sub-operators in a graph window, for the box tests.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "dataoperator/dataview/items/DMHook.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

// An operator with its graph window. Boxes made here belong to the scene,
// not to the window's table (tests wire them freely); the scene deletes
// everything they reach, once each, before the window goes.
struct BoxScene {
    OperatorPtr op = MakeDataOperator();
    std::unique_ptr<MapWindow> window = std::make_unique<MapWindow>(op.get());
    DataMap* map() const { return window->map(); }
    CountingDataMap* counting() const { return static_cast<CountingDataMap*>(window->map()); }
    // A box wrapping a new sub-operator of the class, at a location.
    DMSubop* Box(Class_ID cid, int x = 100, int y = 50) {
        ReferenceTarget* sub = AddSub(op.get(), cid, x, y);
        return Wrap(sub);
    }
    DMSubop* Wrap(ReferenceTarget* sub) {
        auto* box = new DMSubop(sub, map());
        owned.push_back(box);
        return box;
    }
    // Items the scene deletes besides what its boxes reach (loose wires).
    void Own(DMItem* item) { owned.push_back(item); }
    ~BoxScene() {
        std::vector<DMItem*> all;
        for (size_t i = 0; i < owned.size(); ++i)
            if (std::find(all.begin(), all.end(), owned[i]) == all.end()) all.push_back(owned[i]);
        for (size_t i = 0; i < all.size(); ++i)
            for (int k = 0; k < all[i]->NumLinks(); ++k) {
                DMItem* next = all[i]->GetLink(k);
                if (next && std::find(all.begin(), all.end(), next) == all.end()) all.push_back(next);
            }
        for (DMItem* item : all) delete item;
        window.reset();
    }
    std::vector<DMItem*> owned;
};

// The window point of a layout point of a box.
inline POINT WindowPointOf(DMSubop* box, POINT layout) {
    POINT o = box->GetLayoutOrigin();
    POINT view = box->GetDataMap()->GetViewOrigin();
    return POINT{o.x + layout.x - view.x, o.y + layout.y - view.y};
}

}  // namespace dataview_test
