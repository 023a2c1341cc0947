// Wire crossings and the wire update: which wire records a crossing, where a
// crossing makes a jump, which wires an update re-routes, and the rebuild of
// a real operator routing every wire and finding its crossings.
#include <gtest/gtest.h>

#include <sstream>

#include "dataoperator/dataview/items/SearchVisitors.h"
#include "tests/dataoperator/dataview/routing/RoutingTestSupport.h"

namespace dataview_test {
namespace {

using namespace RADudeda::wire_routing;

std::string Describe(const std::vector<POINT>& points) {
    std::ostringstream s;
    for (POINT p : points) s << "(" << p.x << "," << p.y << ")";
    return s.str();
}

std::vector<POINT> Search(DataMap& map, DMWire* wire) {
    WireCrossSearchCallback cross(wire);
    map.ApplyCallback(&cross);
    cross.Update(&map);
    return wire->GetCrossings();
}

using Crossings = DataViewTest;

// Two wires in two entries: the later entry is walked first, so its wire W
// records where V crosses it; V, met last, records nothing.
TEST_F(Crossings, TheWireMetFirstRecordsOrthogonalCrossings) {
    struct Case {
        const char* name;
        std::vector<POINT> w, v;
        bool sameOutput;
        std::vector<POINT> expected;  // W's crossings; V never has any
        int jumps;                    // jump pieces W draws
    };
    const Case cases[] = {
        {"plain crossing", {{0, 50}, {200, 50}}, {{100, 0}, {100, 100}}, false, {{100, 50}}, 1},
        {"from one output", {{0, 50}, {200, 50}}, {{100, 0}, {100, 100}}, true, {}, 0},
        // V runs through W's corner: stored, but a jump needs the inside of a
        // segment.
        {"on a corner", {{0, 50}, {100, 50}, {100, 150}}, {{60, 50}, {160, 50}}, false, {{100, 50}}, 0},
        {"T-junction inside a segment", {{0, 50}, {200, 50}}, {{100, 50}, {100, 150}}, false, {{100, 50}}, 1},
        // A slanted end segment is not crossed and crosses nothing, even where
        // the orthogonal formulas would put a point (here (50, 0)).
        {"W's slanted end", {{0, 0}, {100, 100}, {100, 200}}, {{50, -50}, {50, 300}}, false, {}, 0},
        {"V's slanted end", {{50, -50}, {50, 300}}, {{0, 0}, {100, 100}}, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouteScene scene;
        RouteBox* s1 = scene.Box({0, 300, 60, 330}, false, false);
        RouteBox* t1 = scene.Box({0, 500, 60, 530}, false, false);
        RouteBox* s2 = scene.Box({200, 300, 260, 330}, false, false);
        RouteBox* t2 = scene.Box({200, 500, 260, 530}, false, false);
        DMHook* out1 = scene.Output(s1, {30, 340});
        DMWire* v = scene.Wire(out1, scene.Input(t1, {30, 490}));
        DMWire* w = scene.Wire(c.sameOutput ? out1 : scene.Output(s2, {230, 340}), scene.Input(t2, {230, 490}));
        scene.Root(s1);
        scene.Root(s2);  // on its own when both wires leave S1
        w->SetPoints(c.w);
        v->SetPoints(c.v);
        if (c.sameOutput) {
            // One entry: walk order decides which wire is met first.
            Search(scene.map, w);
            Search(scene.map, v);
            EXPECT_TRUE(w->GetCrossings().empty());
            EXPECT_TRUE(v->GetCrossings().empty());
            continue;
        }
        EXPECT_EQ(Describe(Search(scene.map, w)), Describe(c.expected));
        EXPECT_TRUE(Search(scene.map, v).empty());
        int jumps = 0;
        for (const WirePiece& p : w->GetPieces()) jumps += p.kind == 2 ? 1 : 0;
        EXPECT_EQ(jumps, c.jumps);
        if (c.jumps == 1 && c.w.size() == 2) {
            // The jump reaches 5 pixels either side of the crossing.
            ASSERT_EQ(w->GetPieces().size(), 3u);
            EXPECT_EQ(w->GetPieces()[1].start.x, 95);
            EXPECT_EQ(w->GetPieces()[1].end.x, 105);
        }
    }
}

// Two separate wires: S1 -> T1 on the left, S2 -> T2 far to the right.
struct TwoWires {
    RouteScene scene;
    RouteBox* s1 = scene.Box({0, 0, 60, 30}, false, false);
    RouteBox* t1 = scene.Box({200, 200, 260, 230}, false, false);
    RouteBox* s2 = scene.Box({1000, 0, 1060, 30}, false, false);
    RouteBox* t2 = scene.Box({1200, 200, 1260, 230}, false, false);
    RouteInput* in1 = scene.Input(t1, {230, 190});
    DMWire* w1 = scene.Wire(scene.Output(s1, {30, 40}), in1);
    DMWire* w2 = scene.Wire(scene.Output(s2, {1030, 40}), scene.Input(t2, {1230, 190}));
    TwoWires() {
        scene.Root(s1);
        scene.Root(s2);
    }
    // Moves T1 100 pixels to the right without any routing.
    void MoveT1() {
        t1->rect = RECT{300, 200, 360, 230};
        in1->tip = POINT{330, 190};
    }
    // W2 gets a path and crossings no routing would give it.
    void MarkW2() {
        w2->SetPoints({{1030, 40}, {1230, 190}});
        w2->SetCrossings({{1100, 100}});
    }
};

TEST_F(Crossings, ALimitedUpdateReroutesOnlyTheWiresNearTheMovedBox) {
    TwoWires s;
    s.MarkW2();
    s.MoveT1();
    WireUpdateCallback update(static_cast<DMItem*>(s.t1));
    EXPECT_TRUE(update.m_limited);
    s.scene.map.ApplyCallback(&update);
    update.Update(&s.scene.map);
    ASSERT_EQ(update.m_wires.size(), 1u);
    EXPECT_EQ(update.m_wires[0], s.w1);
    // ym = (40 + 190) / 2 - 4.
    EXPECT_EQ(Describe(s.w1->Points()), "(30,40)(30,111)(330,111)(330,190)");
    EXPECT_EQ(Describe(s.w2->Points()), "(1030,40)(1230,190)") << "far from the box: not re-routed";
    // Its crossings are found again from the wires as they lie: the made-up
    // one crosses nothing.
    EXPECT_TRUE(s.w2->GetCrossings().empty());

    // The same through a list of moved items; an empty list touches nothing.
    WireUpdateCallback listed(std::vector<DMItem*>{s.t1});
    s.scene.map.ApplyCallback(&listed);
    EXPECT_EQ(listed.m_wires.size(), 1u);
    WireUpdateCallback none(std::vector<DMItem*>{});
    EXPECT_TRUE(none.m_limited);
    s.scene.map.ApplyCallback(&none);
    EXPECT_TRUE(none.m_wires.empty());
}

TEST_F(Crossings, TheUnlimitedUpdateReroutesAndSearchesEveryWire) {
    TwoWires s;
    s.MarkW2();
    s.MoveT1();
    s.scene.map.RouteAllWires();
    EXPECT_EQ(Describe(s.w1->Points()), "(30,40)(30,111)(330,111)(330,190)");
    EXPECT_EQ(Describe(s.w2->Points()), "(1030,40)(1030,111)(1230,111)(1230,190)");
    EXPECT_TRUE(s.w2->GetCrossings().empty());
    EXPECT_TRUE(s.w2->GetPieces().empty());
}

// A real operator: V1 at (0, 0) feeds O1 at (400, 200), V2 at (300, 0) feeds
// O2 at (0, 300). W1's Z runs across below V2 and crosses W2's first
// vertical; nothing else meets.
TEST_F(Crossings, BuildingTheItemsRoutesEveryWireAndFindsItsCrossings) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v1 = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* o1 = AddSub(op.get(), kOutputStandard, 400, 200);
    ReferenceTarget* v2 = AddSub(op.get(), kValue, 300, 0);
    ReferenceTarget* o2 = AddSub(op.get(), kOutputStandard, 0, 300);
    Wire(v1, o1, 0);
    Wire(v2, o2, 0);
    MapWindow window(op.get());
    DataMap* map = window.map();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "built" : "rebuilt");
        if (pass == 1) map->Rebuild();
        DMWire* wires[2] = {};
        ReferenceTarget* sources[2] = {v1, v2};
        for (int i = 0; i < 2; ++i) {
            OperatorByNodeSearchCallback find(sources[i]);
            map->ApplyCallback(&find);
            ASSERT_NE(find.m_found, nullptr);
            ASSERT_EQ(find.m_found->GetOutputHook()->NumLinkedItems(), 1);
            wires[i] = find.m_found->GetOutputHook()->GetLinkedItem(0);
        }
        for (DMWire* w : wires) {
            const std::vector<POINT>& p = w->Points();
            ASSERT_EQ(p.size(), 4u) << "a Z, not the straight line: " << Describe(p);
            EXPECT_TRUE(Orthogonal(p[1], p[2]));
        }
        // W1's middle (horizontal) against W2's first vertical.
        const std::vector<POINT>& a = wires[0]->Points();
        const std::vector<POINT>& b = wires[1]->Points();
        POINT crossing{b[1].x, a[1].y};
        std::vector<POINT> all = wires[0]->GetCrossings();
        for (POINT c : wires[1]->GetCrossings()) all.push_back(c);
        EXPECT_EQ(Describe(all), Describe({crossing}));
    }
}

}  // namespace
}  // namespace dataview_test
