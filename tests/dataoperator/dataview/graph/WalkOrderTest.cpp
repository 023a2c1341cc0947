// Every entry of the graph window keeps the order of its root-first walk and
// walks over it while nothing changed. These tests change links every way
// the window does (wires made and deleted, a new root, a rebuild, a change
// made by a visit in the middle of a walk, an entry deleted while its walk
// runs) and compare each walk with a walk that reads every link as it goes.
// Run them under the sanitizer build: an order kept past a change would
// visit a deleted item.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using WalkOrder = DataViewTest;

// Collects the items it visits; may act on each visit first.
class WalkOrderCollect : public GraphCallback {
public:
    WalkOrderCollect() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
    BYTE Visit(DMItem* item) override {
        seen.push_back(item);
        if (onVisit) onVisit(item);
        return 0;
    }
    std::vector<DMItem*> seen;
    std::function<void(DMItem*)> onVisit;
};

// The walk the window runs (over the kept order when there is one).
std::vector<DMItem*> WalkOrderWindowWalk(DMItemGraph* g) {
    WalkOrderCollect c;
    g->Apply(c);
    return c.seen;
}

// The same walk reading every link as it goes.
std::vector<DMItem*> WalkOrderLinkByLink(DMItemGraph* g) {
    WalkOrderCollect c;
    c.m_graph = g;
    g->Traverse(c, g->m_root);
    return c.seen;
}

// Every entry walked twice the window's way (the first walk may find the
// order, the second uses it) gives the link-by-link walk.
void WalkOrderExpectEveryEntry(DataMap* map) {
    for (int i = 0; i < map->NumItemGraphs(); ++i) {
        DMItemGraph* g = map->GetItemGraph(i);
        const std::vector<DMItem*> expected = WalkOrderLinkByLink(g);
        EXPECT_EQ(WalkOrderWindowWalk(g), expected) << "entry " << i;
        EXPECT_TRUE(g->HasKeptVisitOrder()) << "entry " << i;
        EXPECT_EQ(WalkOrderWindowWalk(g), expected) << "entry " << i << ", kept order";
    }
}

bool WalkOrderHolds(const std::vector<DMItem*>& items, DMItem* item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

DMItemGraph* WalkOrderEntry(DataMap* map, DMItem* root) {
    for (int i = 0; i < map->NumItemGraphs(); ++i)
        if (map->GetItemGraph(i)->m_root == root) return map->GetItemGraph(i);
    return nullptr;
}

// A Value wired into a Convert, a lone Value and a lone Convert with a free
// input: three entries.
struct WalkOrderScene {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* c = s.Add(kConvert, 40, 160);
    ReferenceTarget* b = s.Add(kValue, 260, 40);
    ReferenceTarget* d = s.Add(kConvert, 260, 160);
    DataMap* map = nullptr;
    WalkOrderScene() {
        Wire(a, c, 0);
        map = s.Open();
    }
};

TEST_F(WalkOrder, KeptOrdersFollowEveryChangeOfLinksAndRoots) {
    WalkOrderScene w;
    DataMap* map = w.map;
    ASSERT_EQ(map->NumItemGraphs(), 3);
    WalkOrderExpectEveryEntry(map);

    DMWire* made = nullptr;
    struct Change {
        const char* name;
        std::function<void()> apply;
        std::function<void()> check;
    };
    const std::vector<Change> changes = {
        {"a wire made from the lone Value into the lone Convert",
         [&] { made = new DMWire(map, w.s.Box(w.b)->GetOutputHook(), w.s.Box(w.d)->GetInputHook(0)); },
         [&] {
             const std::vector<DMItem*> seen = WalkOrderWindowWalk(WalkOrderEntry(map, w.s.Box(w.d)));
             EXPECT_TRUE(WalkOrderHolds(seen, made));
             EXPECT_TRUE(WalkOrderHolds(seen, w.s.Box(w.b)));
         }},
        {"the wire deleted with its link",
         [&] { made->Delete(true); },
         [&] { EXPECT_FALSE(WalkOrderHolds(WalkOrderWindowWalk(WalkOrderEntry(map, w.s.Box(w.d))), w.s.Box(w.b))); }},
        {"an entry's root moved to the box it holds upstream",
         [&] { WalkOrderEntry(map, w.s.Box(w.c))->m_root = w.s.Box(w.a); },
         [&] { EXPECT_EQ(WalkOrderWindowWalk(WalkOrderEntry(map, w.s.Box(w.a))).front(), w.s.Box(w.a)); }},
        {"the window rebuilt", [&] { map->Rebuild(); }, [&] { EXPECT_EQ(map->NumItemGraphs(), 3); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        WalkOrderExpectEveryEntry(map);
        change.check();
    }
}

// A stable name of an item across two scenes built alike: its box's place
// and the socket or wire.
std::string WalkOrderNameOf(DMItem* item) {
    auto boxName = [](DMOperator* box) {
        if (!box) return std::string("none");
        POINT at = box->GetLocation();
        return std::to_string(at.x) + "," + std::to_string(at.y);
    };
    if (auto* wire = dynamic_cast<DMWire*>(item)) {
        DMHook* from = wire->GetSourceHook();
        DMHook* to = wire->GetTargetHook();
        return "wire " + boxName(from ? from->GetOperator() : nullptr) + " > " +
               boxName(to ? to->GetOperator() : nullptr);
    }
    if (auto* hook = dynamic_cast<DMHook*>(item))
        return "hook " + std::to_string(hook->GetHookIndex()) + " of " + boxName(hook->GetOperator());
    if (auto* box = dynamic_cast<DMOperator*>(item)) return "box " + boxName(box);
    return "other";
}

TEST_F(WalkOrder, AVisitThatChangesLinksMidWalkMeetsWhatALinkByLinkWalkMeets) {
    // The visit of one item wires the lone Value into the lone Convert (or
    // cuts that wire); the walk goes on over the new links from there.
    constexpr int kLastVisit = -1, kVisitOfTheValue = -2;
    struct Case {
        const char* name;
        bool wiredBefore;   // the wire exists when the walk starts
        int changeAt;       // the visit (0 the root) that makes the change
    };
    const Case cases[] = {
        {"wired at the root's visit", false, 0},
        {"wired at the second visit", false, 1},
        {"wired at the last visit, after the socket's links were read", false, kLastVisit},
        {"cut at the root's visit", true, 0},
        {"cut at the visit of the Value, reached through the wire", true, kVisitOfTheValue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> walks[2];
        for (int kept = 0; kept < 2; ++kept) {
            WalkOrderScene w;
            DataMap* map = w.map;
            DMHook* out = w.s.Box(w.b)->GetOutputHook();
            DMHook* in = w.s.Box(w.d)->GetInputHook(0);
            DMWire* wire = k.wiredBefore ? new DMWire(map, out, in) : nullptr;
            DMItemGraph* g = WalkOrderEntry(map, w.s.Box(w.d));
            ASSERT_NE(g, nullptr);
            const int last = int(WalkOrderLinkByLink(g).size()) - 1;
            if (kept) {
                WalkOrderWindowWalk(g);
                ASSERT_TRUE(g->HasKeptVisitOrder());
            }
            WalkOrderCollect c;
            int visits = 0;
            bool changed = false;
            c.onVisit = [&](DMItem* item) {
                // Named when met: a wire cut later is gone by the end.
                walks[kept].push_back(WalkOrderNameOf(item));
                const int visit = visits++;
                const bool now = k.changeAt == kVisitOfTheValue ? item == w.s.Box(w.b)
                                 : k.changeAt == kLastVisit    ? visit == last
                                                               : visit == k.changeAt;
                if (!now || changed) return;
                changed = true;
                if (wire) {
                    wire->Delete(false);
                    wire = nullptr;
                } else {
                    wire = new DMWire(map, out, in);
                }
            };
            if (kept) {
                g->Apply(c);
            } else {
                c.m_graph = g;
                g->Traverse(c, g->m_root);
            }
            EXPECT_TRUE(changed);
            // The wire joins two entries of the table: it goes before the
            // window deletes them, entry by entry.
            if (wire) wire->Delete(false);
        }
        EXPECT_EQ(walks[1], walks[0]);
    }
}

TEST_F(WalkOrder, AnEntryDeletedWhileItsKeptOrderIsWalkedLeavesTheWalkWhole) {
    // A group without members roots an entry of its own; its visit takes
    // the entry out of the table and deletes it.
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* empty = AddGroup(s.op.get(), {});
    DataMap* map = s.Open();
    DMGroup* group = GroupItemOf(map, empty);
    ASSERT_NE(group, nullptr);
    DMItemGraph* g = WalkOrderEntry(map, group);
    ASSERT_NE(g, nullptr);
    WalkOrderWindowWalk(g);
    ASSERT_TRUE(g->HasKeptVisitOrder());

    WalkOrderCollect c;
    c.onVisit = [&](DMItem* item) {
        if (item == group) map->RemoveGroupGraph(group);
    };
    map->ApplyCallback(&c);
    EXPECT_EQ(WalkOrderEntry(map, group), nullptr);
    EXPECT_TRUE(WalkOrderHolds(c.seen, group));
    EXPECT_TRUE(WalkOrderHolds(c.seen, s.Box(a))) << "the other entries are walked on";
}

TEST_F(WalkOrder, StandInItemsAreWalkedLinkByLinkEveryTime) {
    // Stand-ins answer their links from a plain list that changes behind
    // the walks' backs: nothing is kept for them.
    MapWindow window(nullptr);
    DataMap* map = window.map();
    auto* x = new TestBox(map, RECT{0, 0, 10, 10});
    auto* y = new TestBox(map, RECT{20, 0, 30, 10});
    map->AppendItemGraph(x);
    DMItemGraph* g = map->GetItemGraph(0);
    EXPECT_EQ(WalkOrderWindowWalk(g), (std::vector<DMItem*>{x}));
    EXPECT_FALSE(g->HasKeptVisitOrder());
    x->links.push_back(y);
    y->links.push_back(x);
    EXPECT_EQ(WalkOrderWindowWalk(g), (std::vector<DMItem*>{x, y}));
}

TEST_F(WalkOrder, ABoxsGroupsStayOrderedInnermostFirstThroughNestingEdits) {
    // Three nested groups around a box, then the edits that change who holds
    // whom: the k-th group in sorted order has one parent fewer than the
    // one before it, the last none.
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 140);
    ReferenceTarget* b = s.Add(kValue, 300, 140);
    ReferenceTarget* c = s.Add(kValue, 100, 400);
    ReferenceTarget* inner = AddGroup(s.op.get(), {a, b});
    ReferenceTarget* middle = AddGroup(s.op.get(), {inner});
    ReferenceTarget* other = AddGroup(s.op.get(), {c});
    ReferenceTarget* outer = AddGroup(s.op.get(), {middle, other});
    DataMap* map = s.Open();
    auto expectChain = [&](DMOperator* box, int groups) {
        ASSERT_EQ(box->NumGroups(), groups);
        for (int k = 0; k < groups; ++k) {
            DMGroup* g = box->GetGroup(k, true);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->NumGroups(), groups - 1 - k) << "sorted group " << k;
        }
    };
    expectChain(s.Box(a), 3);
    EXPECT_EQ(s.Box(a)->GetGroup(2, true), GroupItemOf(map, outer));

    ASSERT_TRUE(s.Box(a)->Detach(false));
    expectChain(s.Box(a), 2);
    EXPECT_EQ(s.Box(a)->GetGroup(0, true), GroupItemOf(map, middle));

    ASSERT_TRUE(s.Box(a)->AttachToGroup(GroupItemOf(map, inner), false));
    expectChain(s.Box(a), 3);

    ASSERT_TRUE(GroupItemOf(map, middle)->Ungroup(false));
    expectChain(s.Box(a), 2);
    expectChain(s.Box(b), 2);
    EXPECT_EQ(s.Box(b)->GetGroup(1, true), GroupItemOf(map, outer));

    // Into the other group of the outer one: as many groups as before,
    // another innermost.
    ASSERT_TRUE(s.Box(a)->AttachToGroup(GroupItemOf(map, other), false));
    expectChain(s.Box(a), 2);
    EXPECT_EQ(s.Box(a)->GetGroup(0, true), GroupItemOf(map, other));
    EXPECT_EQ(s.Box(a)->GetGroup(1, true), GroupItemOf(map, outer));
}

}  // namespace
}  // namespace dataview_test
