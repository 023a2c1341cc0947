// Routing test items: boxes with a plain rectangle that may be flipped, and
// hooks whose tip is a given point, so that a wire's routed path can be
// written out by hand from the boxes' coordinates.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/WireVisitors.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

class RouteBox : public TestBox {
public:
    RouteBox(DataMap* owner, RECT r, bool flip) : TestBox(owner, r), flipped(flip) {}
    bool IsFlipped() override { return flipped; }
    bool flipped;
};

// A hook at a tip point: its rectangle is the tip grown by 2 and a wire ends
// exactly on the tip.
template <class Base>
class RouteHook : public Base {
public:
    RouteHook(DataMap* owner, DMOperator* op, POINT tip) : Base(owner, op), tip(tip) {}
    POINT GetTipPoint() override { return tip; }
    POINT GetWirePoint(const POINT*, int, bool) override { return tip; }
    RECT GetRect() override { return RECT{tip.x - 2, tip.y - 2, tip.x + 3, tip.y + 3}; }
    bool IsShown() override { return true; }
    CStr GetLabel() override { return CStr("hook"); }
    POINT tip;
};
using RouteOutput = RouteHook<DMOutputHook>;
using RouteInput = RouteHook<DMInputHook>;

// A window without an operator holding the routing items.
struct RouteScene {
    DataMap map{nullptr};

    // A box; with an entry of its own when asked (obstacles need one before
    // a wire is made, the ends of a wire are excluded anyway).
    RouteBox* Box(RECT r, bool flipped = false, bool entry = true) {
        auto* box = new RouteBox(&map, r, flipped);
        if (entry) map.AppendItemGraph(box);
        return box;
    }
    RouteOutput* Output(RouteBox* box, POINT tip) {
        auto* hook = new RouteOutput(&map, box, tip);
        box->links.push_back(hook);
        return hook;
    }
    RouteInput* Input(RouteBox* box, POINT tip) {
        auto* hook = new RouteInput(&map, box, tip);
        box->links.push_back(hook);
        return hook;
    }
    // A group frame without members: an entry of its own.
    TestGroup* EmptyGroup(RECT r) {
        auto* group = new TestGroup(&map, r);
        map.AddGroupGraph(group);
        return group;
    }
    // A routed wire from an output hook to an input hook. The end boxes are
    // made without entries and rooted afterwards (Root), so that the window
    // deletes what they reach.
    DMWire* Wire(DMHook* from, DMHook* to) { return new DMWire(&map, from, to); }
    void Root(DMItem* item) { map.AppendItemGraph(item); }
};

inline bool Orthogonal(POINT a, POINT b) { return a.x == b.x || a.y == b.y; }

}  // namespace dataview_test
