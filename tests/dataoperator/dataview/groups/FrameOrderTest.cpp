// Where group frames stand among the items: painted just before the item
// that is painted first of their outermost group, outermost first; counted
// once in a repaint rectangle; group entries kept before box entries; and the
// stored answers forgotten when a wire goes.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"

namespace dataview_test {
namespace {

using FrameOrder = DataViewTest;

RECT OrderAt(int x, int y, int w = 20, int h = 20) { return RECT{x, y, x + w, y + h}; }

// A box inside an inner group inside an outer group, and a second box in the
// outer group only; both groups store which item they paint first.
struct Nest {
    explicit Nest(DataMap* map)
        : first(new TestBox(map, OrderAt(0, 0))),
          second(new TestBox(map, OrderAt(40, 0))),
          inner(new TestGroup(map, OrderAt(-5, -5, 30, 30))),
          outer(new TestGroup(map, OrderAt(-10, -10, 80, 40))) {
        first->groups = {inner, outer};  // innermost first
        second->groups = {outer};
        inner->parents = {outer};
        outer->AddNestedGroup(inner);
        outer->SetBottomItem(first);
        inner->SetBottomItem(first);
        map->AppendItemGraph(first);
        map->AppendItemGraph(second);
    }
    TestBox* first;
    TestBox* second;
    TestGroup* inner;
    TestGroup* outer;
};

TEST_F(FrameOrder, FramesArePaintedOutermostFirstBeforeTheBottomItem) {
    DataMap map(nullptr);
    Nest n(&map);
    map.InvalidateMapRect(RECT{-20, -20, 100, 100});
    OffscreenDC dc(40, 40);
    OnPaintCallback paint(dc.dc());
    map.ApplyCallback(&paint);
    // Entries first to last: the first box with its frames, then the second
    // box, which is not its outer group's bottom item and paints no frame.
    EXPECT_EQ(DrawLog(), (std::vector<int>{n.outer->GetIndex(), n.inner->GetIndex(), n.first->GetIndex(),
                                           n.second->GetIndex()}));
}

TEST_F(FrameOrder, AnEmptyGroupPaintsItsParentsOutermostFirst) {
    DataMap map(nullptr);
    auto* outer = new TestGroup(&map, OrderAt(0, 0, 100, 100));
    auto* middle = new TestGroup(&map, OrderAt(5, 5, 80, 80));
    auto* empty = new TestGroup(&map, OrderAt(10, 10, 40, 36));
    empty->parents = {middle, outer};  // nesting order: innermost first
    map.AddGroupGraph(empty);
    map.InvalidateMapRect(RECT{0, 0, 100, 100});
    OffscreenDC dc(40, 40);
    OnPaintCallback paint(dc.dc());
    map.ApplyCallback(&paint);
    EXPECT_EQ(DrawLog(), (std::vector<int>{outer->GetIndex(), middle->GetIndex(), empty->GetIndex()}));
}

TEST_F(FrameOrder, ARepaintRectangleTakesAFrameOnceThroughItsTopBox) {
    DataMap map(nullptr);
    Nest n(&map);
    n.outer->SetFrontMember(n.second);  // the member hit first
    RECT clip{60, 25, 80, 35};          // on the outer frame only
    BoundingBoxExtentionCallback withGroups(clip, clip, true);
    EXPECT_EQ(map.ApplyCallback(&withGroups), 1);
    EXPECT_TRUE(SameRect(withGroups.m_extent, RECT{-10, -10, 80, 35}));
    BoundingBoxExtentionCallback withoutGroups(clip, clip, false);
    EXPECT_EQ(map.ApplyCallback(&withoutGroups), 0);
    EXPECT_TRUE(SameRect(withoutGroups.m_extent, clip));
    // Through a box that is not the top one the frame does not count.
    n.outer->SetFrontMember(n.first);
    n.inner->SetFrontMember(n.second);
    BoundingBoxExtentionCallback other(clip, clip, true);
    map.ApplyCallback(&other);
    EXPECT_EQ(other.m_extent.left, -10);  // through the first box
    n.outer->SetFrontMember(nullptr);
    n.inner->SetFrontMember(nullptr);
    BoundingBoxExtentionCallback none(clip, clip, true);
    EXPECT_EQ(map.ApplyCallback(&none), 0);
}

TEST_F(FrameOrder, GroupEntriesStayBeforeBoxEntries) {
    Fixture f = NestedGroupsFixture();  // Outer {Value, Inner {Convert}}, Empty
    ReferenceTarget* loose = AddSub(f.op.get(), kValue, 300, 300);
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* inner = GroupItem(map, f.groups[1]);
    DMOperator* convert = Box(map, f.subs[1]);
    DMOperator* free = Box(map, loose);
    auto rootedAtGroups = [map]() {
        int n = 0;
        while (n < map->NumItemGraphs() && map->GetItemGraph(n)->m_root->IsKindOf(RUNTIME_CLASS(DMGroup))) ++n;
        for (int i = n; i < map->NumItemGraphs(); ++i)
            EXPECT_FALSE(map->GetItemGraph(i)->m_root->IsKindOf(RUNTIME_CLASS(DMGroup))) << "entry " << i;
        return n;
    };
    EXPECT_EQ(rootedAtGroups(), 1);
    // Inner loses its only box: its entry goes before the first box entry.
    EXPECT_TRUE(convert->Detach(false));
    EXPECT_EQ(rootedAtGroups(), 2);
    map->BringToFront(free);
    EXPECT_EQ(map->GetItemGraph(map->NumItemGraphs() - 1)->m_root, free);
    DMItem* firstGroupEntry = map->GetItemGraph(0)->m_root;
    map->BringGraphToFront(map->GetItemGraph(0));  // last among the group entries
    EXPECT_EQ(rootedAtGroups(), 2);
    EXPECT_EQ(map->GetItemGraph(1)->m_root, firstGroupEntry);
    // Back in: the entry goes again.
    EXPECT_TRUE(convert->AttachToGroup(inner, false));
    EXPECT_EQ(rootedAtGroups(), 1);
}

TEST_F(FrameOrder, DeletingAWireForgetsTheStoredAnswers) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue, 0, 0);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard, 0, 120);
    Wire(v, out, 0);
    ReferenceTarget* object = AddGroup(op.get(), {out});
    MapWindow window(op.get());
    DataMap* map = window.map();
    DMGroup* group = GroupItem(map, object);
    ASSERT_NE(group->GetBottomItem(), nullptr);
    ASSERT_FALSE(group->MemberCachesCleared());
    DMHook* input = Box(map, out)->GetInputHook(0);
    ASSERT_TRUE(input && input->NumLinkedItems() == 1);
    // The window repaints after the edit and the paint asks the group again:
    // held back here, the forgotten answers stay visible.
    map->SuppressPaint(true);
    theHold.Begin();
    input->GetLinkedItem(0)->Delete(true);
    theHold.Accept("Delete Wire");
    map->SuppressPaint(false);
    EXPECT_TRUE(group->MemberCachesCleared());
    DMItem* bottom = group->GetBottomItem();
    EXPECT_FALSE(bottom && bottom->IsKindOf(RUNTIME_CLASS(DMWire)));
}

}  // namespace
}  // namespace dataview_test
