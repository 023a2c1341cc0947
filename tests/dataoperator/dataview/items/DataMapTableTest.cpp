// The graph window's item table: visitors over the entries, the placement of
// group entries, bringing entries to the front, the repaint bookkeeping, the
// extent and the paint visitor.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/base/Assert.h"
#include "host/base/DebugPrint.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

// Builds small item tables by hand and checks how the map orders, walks, moves, repaints and
// deletes them. A table entry has one root item; group entries stand first, box entries behind
// them, and the end of the table is the front of the picture. Visitors go through ApplyCallback,
// which walks the table in the visitor's order and hands back an answer, while Table reads the
// roots by index to show the order itself. The tests about invalidation, the view and rebuilding
// open a MapWindow; the others use a map without an operator. Items made with new are left to the
// map to delete.
RECT At(int x, int y, int w = 10, int h = 10) { return RECT{x, y, x + w, y + h}; }

// Records the roots of the entries it visits; answers 1 on `hit`.
class Roots : public GraphCallback {
public:
    // stop is the answer that ends the walk. Visit answers 1 on the hit item, so a stop of 1 halts
    // there; a null hit matches no item and the walk runs to its end.
    Roots(int order, BYTE stop, DMItem* hit = nullptr)
        : GraphCallback(RUNTIME_CLASS(DMItem), order, 0, stop), m_hit(hit) {}
    BYTE Visit(DMItem* item) override {
        roots.push_back(item);
        return item == m_hit ? 1 : 0;
    }
    std::vector<DMItem*> roots;

private:
    DMItem* m_hit;
};

std::vector<DMItem*> Table(DataMap& map) {
    std::vector<DMItem*> roots;
    for (int i = 0; i < map.NumItemGraphs(); ++i) roots.push_back(map.GetItemGraph(i)->m_root);
    return roots;
}

using DataMapTable = DataViewTest;

TEST_F(DataMapTable, ApplyCallbackWalksLastToFirstOrFirstToLastForOrderOneAndStops) {
    DataMap map(nullptr);
    Roots none(0, 1);
    EXPECT_EQ(map.ApplyCallback(&none), 0);
    EXPECT_TRUE(none.roots.empty());
    EXPECT_EQ(map.ApplyCallback(nullptr), 0);

    DMItem* a = new TestBox(&map, At(0, 0));
    DMItem* b = new TestBox(&map, At(20, 0));
    DMItem* c = new TestBox(&map, At(40, 0));
    for (DMItem* root : {a, b, c}) map.AppendItemGraph(root);

    Roots hitTest(0, 1);
    EXPECT_EQ(map.ApplyCallback(&hitTest), 0);
    EXPECT_EQ(hitTest.roots, (std::vector<DMItem*>{c, b, a}));
    Roots paint(1, 1);
    map.ApplyCallback(&paint);
    EXPECT_EQ(paint.roots, (std::vector<DMItem*>{a, b, c}));
    Roots stop(0, 1, b);
    EXPECT_EQ(map.ApplyCallback(&stop), 1);
    EXPECT_EQ(stop.roots, (std::vector<DMItem*>{c, b})) << "the front-most hit ends the walk";
    EXPECT_EQ(stop.m_graph, map.GetItemGraph(1)) << "the visitor names the entry it stopped in";
}

// Takes the group entry out of the table when it visits the box, as a group
// that gains its first member does.
class DropGroupEntry : public GraphCallback {
public:
    // Order and stop are left at their defaults, with which the walk starts at the end of the
    // table, at the box.
    DropGroupEntry(DataMap& map, DMGroup* group) : GraphCallback(RUNTIME_CLASS(DMItem)), m_map(map), m_group(group) {}
    BYTE Visit(DMItem* item) override {
        visited.push_back(item);
        if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) m_map.RemoveGroupGraph(m_group);
        return 0;
    }
    std::vector<DMItem*> visited;

private:
    DataMap& m_map;
    DMGroup* m_group;
};

TEST_F(DataMapTable, EntriesTakenOutDuringAWalkAreNotVisited) {
    DataMap map(nullptr);
    auto* group = new TestGroup(&map, At(0, 0, 50, 50));
    map.AddGroupGraph(group);
    // The box's entry stands behind the group's, so the walk reaches the box first and the group
    // entry is gone before its turn.
    DMItem* box = new TestBox(&map, At(100, 0));
    map.AppendItemGraph(box);
    DropGroupEntry visitor(map, group);
    map.ApplyCallback(&visitor);
    EXPECT_EQ(visitor.visited, std::vector<DMItem*>{box});
    EXPECT_EQ(map.NumItemGraphs(), 1);
}

TEST_F(DataMapTable, GroupEntriesStandBeforeBoxEntriesAndReportTheirCount) {
    DataMap map(nullptr);
    auto* g1 = new TestGroup(&map, At(0, 0));
    auto* g2 = new TestGroup(&map, At(0, 0));
    auto* g3 = new TestGroup(&map, At(0, 0));
    StartDebugCapture();
    map.AddGroupGraph(g1);  // empty table: appended
    map.AddGroupGraph(g2);  // only group entries: appended after them
    DMItem* box = new TestBox(&map, At(0, 0));
    map.AppendItemGraph(box);
    map.AddGroupGraph(g3);  // before the first box entry
    EXPECT_EQ(Table(map), (std::vector<DMItem*>{g1, g2, g3, box}));
    map.RemoveGroupGraph(g2);
    map.RemoveGroupGraph(g2);  // no entry left for it: the count is still reported
    // The total jumps from 2 to 4 because the box's entry is counted but AppendItemGraph prints no
    // line. The second removal of g2 takes nothing out, so 3 is printed twice.
    EXPECT_EQ(StopDebugCapture(),
              "add entry, total: 1\nadd entry, total: 2\nadd entry, total: 4\n"
              "remove entry, total: 3\nremove entry, total: 3\n");
    EXPECT_EQ(Table(map), (std::vector<DMItem*>{g1, g3, box}));
    EXPECT_EQ(LiveTestItems(), 4) << "removing an entry keeps its group item, which the window deletes later";
}

TEST_F(DataMapTable, BringGraphToFrontPutsAnEntryLastAmongItsKind) {
    DataMap map(nullptr);
    auto* g1 = new TestGroup(&map, At(0, 0));
    auto* g2 = new TestGroup(&map, At(0, 0));
    DMItem* a = new TestBox(&map, At(0, 0));
    DMItem* b = new TestBox(&map, At(0, 0));
    map.AddGroupGraph(g1);
    map.AddGroupGraph(g2);
    map.AppendItemGraph(a);
    map.AppendItemGraph(b);
    map.BringGraphToFront(nullptr);
    // An entry made outside the table for a root that is inside it: the map must look for the
    // entry itself, not for its root.
    DMItemGraph stranger(a);
    map.BringGraphToFront(&stranger);
    EXPECT_EQ(Table(map), (std::vector<DMItem*>{g1, g2, a, b})) << "none and an entry outside the table change nothing";
    map.BringGraphToFront(map.GetItemGraph(2));
    EXPECT_EQ(Table(map), (std::vector<DMItem*>{g1, g2, b, a}));
    // Entry 0 is g1; it stops at index 1, behind g2 and ahead of b.
    map.BringGraphToFront(map.GetItemGraph(0));
    EXPECT_EQ(Table(map), (std::vector<DMItem*>{g2, g1, b, a})) << "a group entry stays before every box entry";

    DataMap single(nullptr);
    DMItemGraph* only = single.AppendItemGraph(new TestBox(&single, At(0, 0)));
    single.BringGraphToFront(only);
    EXPECT_EQ(single.GetItemGraph(0), only);

    DataMap groupsOnly(nullptr);
    auto* h1 = new TestGroup(&groupsOnly, At(0, 0));
    auto* h2 = new TestGroup(&groupsOnly, At(0, 0));
    groupsOnly.AddGroupGraph(h1);
    groupsOnly.AddGroupGraph(h2);
    groupsOnly.BringGraphToFront(groupsOnly.GetItemGraph(0));
    EXPECT_EQ(Table(groupsOnly), (std::vector<DMItem*>{h2, h1}));
}

TEST_F(DataMapTable, BringToFrontRootsTheEntryAtTheBoxAndClearsItsGroupsCaches) {
    DataMap map(nullptr);
    auto* front = new TestBox(&map, At(0, 0));
    map.AppendItemGraph(front);
    auto* a = new TestBox(&map, At(0, 0));
    auto* hook = new TestHook(&map, At(0, 0));
    auto* b = new TestBox(&map, At(0, 0));
    // The chain a, hook, b is one connected structure and gets one entry, rooted at a. The map can
    // find b's entry only by way of these links.
    Link(a, hook);
    Link(hook, b);
    DMItemGraph* entry = map.AppendItemGraph(a);
    map.BringGraphToFront(map.GetItemGraph(0));  // front box's entry last
    auto* group = new TestGroup(&map, At(0, 0));
    group->SetFrontMember(a);
    // The group is listed by b alone, the box brought to the front, so its cleared caches show
    // that the call goes through that box's groups.
    b->groups.push_back(group);

    map.BringToFront(b);
    EXPECT_EQ(entry->m_root, b);
    EXPECT_EQ(map.GetItemGraph(1), entry);
    EXPECT_TRUE(group->CachesCleared());

    DataMap other(nullptr);
    auto* stranger = new TestBox(&other, At(0, 0));
    other.AppendItemGraph(stranger);
    map.BringToFront(stranger);
    EXPECT_EQ(map.GetItemGraph(1), entry) << "an item of no entry brings nothing to the front";
    b->groups.clear();
}

TEST_F(DataMapTable, GetItemGraphOutsideTheTableIsABrokenInvariant) {
    DataMap map(nullptr);
    map.AppendItemGraph(new TestBox(&map, At(0, 0)));
    EXPECT_NE(map.GetItemGraph(0), nullptr);
    // The indexes just below and just past the single entry. Resetting the count each time ties
    // the one assertion to its own call.
    for (int index : {-1, 1}) {
        ResetAssertions();
        EXPECT_EQ(map.GetItemGraph(index), nullptr);
        EXPECT_EQ(AssertionCount(), 1);
        EXPECT_EQ(LastAssertion().file, "DataMap");
    }
}

TEST_F(DataMapTable, InvalidateMapRectCollectsAndInvalidatesOnlyWhenShown) {
    OperatorPtr op = MakeDataOperator();
    op->SetPDViewScroll(100, 50);
    MapWindow window(op.get());
    DataMap* map = window.map();
    // Opening the window can leave painting to do. It is done first, so that an update region
    // found later comes from the calls under test.
    ui::PaintAll();
    map->EmptyDirtyRect();
    map->SetShown(false);

    // Hidden: the rectangle is only collected.
    map->InvalidateMapRect(RECT{110, 60, 130, 70});
    // The dirty rectangle grows to hold both pieces: left is the smaller of 110 and 140, bottom
    // the larger of 70 and 90.
    map->InvalidateMapRect(RECT{140, 60, 150, 90});
    RECT dirty = map->GetDirtyRect();
    EXPECT_EQ(dirty.left, 110);
    EXPECT_EQ(dirty.top, 60);
    EXPECT_EQ(dirty.right, 150);
    EXPECT_EQ(dirty.bottom, 90);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(map->m_hWnd, &update, FALSE));

    // Shown: the window is invalidated at the rectangle less the view origin.
    map->EmptyDirtyRect();
    map->SetShown(true);
    // With the view origin at (100, 50), 110 becomes 10, 60 becomes 10, 130 becomes 30 and 70
    // becomes 20.
    map->InvalidateMapRect(RECT{110, 60, 130, 70});
    ASSERT_TRUE(GetUpdateRect(map->m_hWnd, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 10);
    EXPECT_EQ(update.right, 30);
    EXPECT_EQ(update.bottom, 20);

    // Redraw off: nothing at all.
    ui::PaintAll();
    map->EmptyDirtyRect();
    map->EnableRedraw(false);
    map->InvalidateMapRect(RECT{110, 60, 130, 70});
    RECT after = map->GetDirtyRect();
    EXPECT_TRUE(IsRectEmpty(&after));
    EXPECT_FALSE(GetUpdateRect(map->m_hWnd, &update, FALSE));
}

TEST_F(DataMapTable, InvalidateViewMakesTheVisibleAreaDirty) {
    OperatorPtr op = MakeDataOperator();
    op->SetPDViewScroll(-20, 30);
    MapWindow window(op.get());
    window.map()->InvalidateView();
    RECT dirty = window.map()->GetDirtyRect();
    // The view measures 400 by 300, so from the origin (-20, 30) it reaches -20 + 400 = 380 and 30
    // + 300 = 330.
    EXPECT_EQ(dirty.left, -20);
    EXPECT_EQ(dirty.top, 30);
    EXPECT_EQ(dirty.right, 380);
    EXPECT_EQ(dirty.bottom, 330);
}

TEST_F(DataMapTable, ExtentOfAnEmptyMapIsEmptyAndOtherwiseCoversItemsAndTheirGroups) {
    DataMap empty(nullptr);
    DataMapExtentCallback none;
    empty.ApplyCallback(&none);
    EXPECT_TRUE(IsRectEmpty(&none.m_extent));

    DataMap map(nullptr);
    auto* a = new TestBox(&map, RECT{10, 20, 40, 50});
    auto* b = new TestBox(&map, RECT{-30, 100, 0, 130});
    auto* group = new TestGroup(&map, RECT{0, 0, 200, 60});
    a->groups.push_back(group);
    map.AppendItemGraph(a);
    map.AppendItemGraph(b);
    DataMapExtentCallback extent;
    // An answer of 1 does not end this walk: left and bottom come from b, top and right from the
    // group listed by a, so both entries were visited.
    EXPECT_EQ(map.ApplyCallback(&extent), 1);
    EXPECT_EQ(extent.m_extent.left, -30);
    EXPECT_EQ(extent.m_extent.top, 0);
    EXPECT_EQ(extent.m_extent.right, 200);
    EXPECT_EQ(extent.m_extent.bottom, 130);
    a->groups.clear();
}

TEST_F(DataMapTable, PaintDrawsItemsMeetingTheDirtyRectangleGrownByThreeBackToFront) {
    DataMap map(nullptr);
    auto* inside = new TestBox(&map, RECT{0, 0, 10, 10});
    auto* near = new TestBox(&map, RECT{12, 0, 20, 10});  // within 3 pixels of the dirty rectangle
    auto* far = new TestBox(&map, RECT{13, 0, 20, 10});   // just beyond
    for (DMItem* box : {inside, near, far}) map.AppendItemGraph(box);
    // Grown by 3, the dirty rectangle reaches x = 13. near starts at 12 and overlaps it; far
    // starts at 13, and as right edges are exclusive the two share no pixel.
    map.InvalidateMapRect(RECT{0, 0, 10, 10});
    OffscreenDC dc(40, 40);
    OnPaintCallback paint(dc.dc());
    map.ApplyCallback(&paint);
    EXPECT_EQ(DrawLog(), (std::vector<int>{inside->GetIndex(), near->GetIndex()}));

    // The log is shared by both walks; with the first two draws left in, the count below would be
    // 5.
    DrawLog().clear();
    OnPaintSketchCallback sketch(dc.dc(), 0.5f, POINT{0, 0});
    map.ApplyCallback(&sketch);
    EXPECT_EQ(DrawLog().size(), 3u) << "the navigator sketch draws every item";
}

TEST_F(DataMapTable, BoundingBoxExtensionGrowsByEveryItemOverlappingTheClip) {
    DataMap map(nullptr);
    map.AppendItemGraph(new TestBox(&map, RECT{0, 0, 30, 30}));
    map.AppendItemGraph(new TestBox(&map, RECT{100, 100, 130, 130}));
    // The box at 0 to 30 overlaps 20 to 40, so left falls to 0 and right stays 40. The box at 100
    // lies outside and must not stretch the extent.
    BoundingBoxExtentionCallback grow(RECT{20, 20, 40, 40}, RECT{20, 20, 40, 40}, false);
    EXPECT_EQ(map.ApplyCallback(&grow), 1);
    EXPECT_EQ(grow.m_extent.left, 0);
    EXPECT_EQ(grow.m_extent.right, 40);
    // 50 to 60 meets neither box, and the answer is 0 instead of 1.
    BoundingBoxExtentionCallback miss(RECT{50, 50, 60, 60}, RECT{50, 50, 60, 60}, false);
    EXPECT_EQ(map.ApplyCallback(&miss), 0);
}

TEST_F(DataMapTable, RebuildIsHeldOffWhileSuppressedAndOtherwiseStartsTheCounterAgain) {
    OperatorPtr op = MakeDataOperator();
    MapWindow window(op.get());
    auto* map = static_cast<CountingDataMap*>(window.map());
    // A box put in by hand marks whether the table was touched: it survives the suppressed call
    // and is gone after the real one.
    map->AppendItemGraph(new TestBox(map, At(0, 0)));
    map->SuppressRebuild(true);
    map->Rebuild();
    EXPECT_EQ(map->rebuilds, 0);
    EXPECT_EQ(map->NumItemGraphs(), 1);
    map->SuppressRebuild(false);
    // Shown, and with an empty dirty rectangle, so the 400 pixels checked at the end come from
    // Rebuild.
    map->SetShown(true);
    map->EmptyDirtyRect();
    map->Rebuild();
    EXPECT_EQ(map->rebuilds, 1);
    EXPECT_EQ(map->NumItemGraphs(), 0) << "an operator without sub-operators or groups builds nothing";
    EXPECT_EQ(map->GetItemCounter(), 0);
    EXPECT_EQ(LiveTestItems(), 0);
    RECT dirty = map->GetDirtyRect();
    EXPECT_EQ(dirty.right - dirty.left, 400) << "the whole view is repainted";
}

TEST_F(DataMapTable, DestroyItemsDeletesGroupsReachedOnlyThroughOtherGroups) {
    DataMap map(nullptr);
    auto* box = new TestBox(&map, At(0, 0));
    auto* held = new TestGroup(&map, At(0, 0));
    auto* outer = new TestGroup(&map, At(0, 0));  // holds only a group: no entry, no box lists it
    auto* emptyGroup = new TestGroup(&map, At(0, 0));
    box->groups.push_back(held);
    map.AppendItemGraph(box);
    map.AddGroupGraph(emptyGroup);
    (void)outer;
    // box, held, outer and emptyGroup. box and emptyGroup have entries and held is listed by box,
    // but outer hangs on none of them, so walking the table alone would leave one item alive.
    EXPECT_EQ(LiveTestItems(), 4);
    map.DestroyItems();
    EXPECT_EQ(LiveTestItems(), 0);
    EXPECT_EQ(map.NumItemGraphs(), 0);
}

}  // namespace
}  // namespace dataview_test
