// A mouse move passes over the graph entries whose kept hit bounds do not hold
// the pointer. These tests compare that walk with the full walk (a visitor of
// a derived class, which the window never lets pass anything by) on seeded
// random scenes of boxes, wires, a block, nested, closed and empty groups,
// over a grid of points and the edges of every hit area, before and after the
// changes the bounds must follow: places written behind the items' backs,
// group frames moved in their group objects, drags, edits and their undo,
// the group caches switched off for a walk, a press reordering the table.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/IPDViewGroup.h"
#include "dataoperator/dataview/DataViewState.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using HitBounds = DataViewTest;

// The same visit, never passing an entry by.
class FullMoveWalk : public OnMouseMoveCallback {
public:
    FullMoveWalk() : OnMouseMoveCallback(0) {}
};

struct BoundsScene {
    Scene s;
    std::vector<ReferenceTarget*> subs;
    std::vector<ReferenceTarget*> groups;
};

// Boxes of three kinds at random places (overlaps included), wires from
// earlier to later boxes, a block of three with its reader, two groups of
// boxes (one closed) nested in a third, an empty group inside that one, and
// a closed group holding the block's top member's neighbour box.
void BuildBoundsScene(BoundsScene& b, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const Class_ID kinds[] = {kValue, kConvert, kOutputStandard};
    std::vector<int> kind;
    for (int i = 0; i < 12; ++i) {
        kind.push_back(pick(0, 2));
        b.subs.push_back(b.s.Add(kinds[kind.back()], pick(0, 50) * 10, pick(0, 36) * 10));
    }
    std::vector<bool> fed(b.subs.size(), false);
    for (size_t i = 0; i < b.subs.size(); ++i)
        for (size_t j = i + 1; j < b.subs.size(); ++j)
            if (kind[i] != 2 && kind[j] != 0 && !fed[j] && pick(0, 3) == 0) {
                Wire(b.subs[i], b.subs[j], 0);
                fed[j] = true;
            }
    std::vector<ReferenceTarget*> block = AddBlockOfThree(b.s, 560, 60);
    b.subs.insert(b.subs.end(), block.begin(), block.end());
    PFDataOperator* op = b.s.op.get();
    ReferenceTarget* first = AddGroup(op, {b.subs[0], b.subs[1]}, true);
    ReferenceTarget* second = AddGroup(op, {b.subs[2], b.subs[3], b.subs[4]}, false);
    ReferenceTarget* empty = AddGroup(op, {}, true);
    {
        HoldSuspendGuard guard;
        Group(empty)->SetLocation(pick(0, 40) * 10, pick(0, 30) * 10);
    }
    ReferenceTarget* outer = AddGroup(op, {first, second, empty, b.subs[5]}, true);
    ReferenceTarget* lone = AddGroup(op, {b.subs[6]}, false);
    b.groups = {first, second, empty, outer, lone};
}

// The map rectangles of every hit area in the window: boxes, sockets, wires
// and every group frame (an empty group's among them).
std::vector<RECT> BoundsHitAreas(DataMap* map) {
    struct Areas : GraphCallback {
        Areas() : GraphCallback(RUNTIME_CLASS(DMItem)) {}
        BYTE Visit(DMItem* item) override {
            if (auto* box = dynamic_cast<DMOperator*>(item)) rects.push_back(box->PlacedOutlineBounds());
            if (auto* hook = dynamic_cast<DMHook*>(item)) rects.push_back(hook->MarkerHitBounds());
            if (dynamic_cast<DMWire*>(item)) rects.push_back(item->GetRect());
            for (int i = 0; i < item->NumGroups(); ++i)
                if (DMGroup* g = item->GetGroup(i, false)) rects.push_back(g->FrameHitRect());
            if (auto* g = dynamic_cast<DMGroup*>(item)) rects.push_back(g->FrameHitRect());
            return 0;
        }
        std::vector<RECT> rects;
    } areas;
    map->ApplyCallback(&areas);
    std::vector<RECT> distinct;
    for (const RECT& r : areas.rects) {
        bool seen = false;
        for (const RECT& d : distinct) seen = seen || EqualRect(&d, &r);
        if (!seen) distinct.push_back(r);
    }
    return distinct;
}

// Window points: a grid over the scene and, for every hit area, points on
// and just beyond its edges.
std::vector<POINT> BoundsProbePoints(DataMap* map) {
    std::vector<POINT> points;
    const POINT view = map->GetViewOrigin();
    for (int y = -30; y <= 560; y += 13)
        for (int x = -30; x <= 760; x += 13) points.push_back(POINT{x - view.x, y - view.y});
    for (const RECT& r : BoundsHitAreas(map)) {
        const LONG xs[] = {r.left - 1, r.left, r.left + 1, (r.left + r.right) / 2, r.right - 2, r.right - 1, r.right};
        const LONG ys[] = {r.top - 1, r.top, r.top + 1, (r.top + r.bottom) / 2, r.bottom - 2, r.bottom - 1, r.bottom};
        for (LONG y : ys)
            for (LONG x : xs) points.push_back(POINT{x - view.x, y - view.y});
    }
    return points;
}

// Every probe point asked of both walks, plain and with the left button held
// after a press (whose code the items rewrite); both must find the same item
// with the same record. The walk that passes entries by runs twice first, so
// that its bounds are in use.
void ExpectSameHitsAsFullWalk(DataMap* map, const std::string& step) {
    SCOPED_TRACE(step);
    OnMouseMoveCallback warm(0);
    SendMouse(map, warm, 0, POINT{-5000, -5000});
    SendMouse(map, warm, 0, POINT{-5000, -5000});
    int mismatches = 0, hits = 0;
    const std::vector<POINT> points = BoundsProbePoints(map);
    for (size_t k = 0; k < points.size(); ++k) {
        const POINT p = points[k];
        const UINT flags = k % 3 == 0 ? MK_LBUTTON : 0;
        const int code = flags ? 9 : 0;
        OnMouseMoveCallback fast(code);
        FullMoveWalk full;
        full.m_hit.code = code;
        const bool a = SendMouse(map, fast, flags, p);
        const bool b = SendMouse(map, full, flags, p);
        hits += b ? 1 : 0;
        if (a != b || fast.m_hitItem != full.m_hitItem || fast.m_hit.code != full.m_hit.code ||
            fast.m_hit.sub != full.m_hit.sub) {
            if (++mismatches <= 5)
                ADD_FAILURE() << "at (" << p.x << ", " << p.y << ") flags " << flags << ": passing by finds " << a
                              << " code " << fast.m_hit.code << ", the full walk " << b << " code "
                              << full.m_hit.code;
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << points.size() << " points";
    EXPECT_GT(hits, int(points.size()) / 10) << "the points reach the items";
    // The walks above went over kept bounds: every entry has them, and every
    // item of these scenes is of the window's own classes.
    for (int i = 0; i < map->NumItemGraphs(); ++i) {
        const DMItemGraph::HitBounds& kept = map->GetItemGraph(i)->m_hitBounds;
        EXPECT_NE(kept.stamp, 0u) << "entry " << i;
        EXPECT_TRUE(kept.bounded) << "entry " << i;
    }
}

DMGroup* BoundsGroupItem(DataMap* map, ReferenceTarget* object) { return GroupItemOf(map, object); }

TEST_F(HitBounds, PassingEntriesByFindsWhatTheFullWalkFindsThroughChangesAndUndo) {
    for (unsigned seed : {11u, 29u, 4242u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        BoundsScene b;
        BuildBoundsScene(b, seed);
        DataMap* map = b.s.Open();
        ExpectSameHitsAsFullWalk(map, "as built");

        // Places written in the stored state, as a script would.
        {
            HoldSuspendGuard guard;
            Item(b.subs[7])->SetLocation(300, 250);
            Item(b.subs[1])->SetLocation(120, 330);
        }
        ExpectSameHitsAsFullWalk(map, "boxes moved in their stored state");

        // A group frame moved and resized in its group object alone: no count
        // of the items changes, the frames are read again.
        {
            HoldSuspendGuard guard;
            int x = 0, y = 0;
            Group(b.groups[3])->GetLocation(x, y);
            Group(b.groups[3])->SetLocation(x - 40, y + 25);
            Group(b.groups[2])->SetLocation(640, 420);
        }
        ExpectSameHitsAsFullWalk(map, "group frames moved in their group objects");

        // Drags: the drag places are hit until the drags end.
        DMOperator* dragged = b.s.Box(b.subs[8]);
        DMGroup* draggedGroup = BoundsGroupItem(map, b.groups[0]);
        ASSERT_TRUE(dragged && draggedGroup);
        dragged->MoveBy(POINT{70, -45});
        ExpectSameHitsAsFullWalk(map, "while dragging a box");
        draggedGroup->MoveBy(POINT{-30, 50});
        ExpectSameHitsAsFullWalk(map, "while dragging a box and a group");
        dragged->EndMove();
        ExpectSameHitsAsFullWalk(map, "after the box's drag");
        draggedGroup->EndMove();
        ExpectSameHitsAsFullWalk(map, "after the group's drag");

        // Edits in undo steps, then undone (the window rebuilds).
        b.s.Box(b.subs[9])->SetLocation(POINT{40, 440}, true);
        b.s.Box(b.subs[10])->Flip(true);
        ASSERT_TRUE(BoundsGroupItem(map, b.groups[1])->Open(true));
        ExpectSameHitsAsFullWalk(map, "after edits");
        while (theHold.Undo()) {
        }
        ExpectSameHitsAsFullWalk(map, "after undoing them");

        // The outer nest's bottom box sent to the front while its stored
        // answer stays; with the group caches off for a walk (as modes do
        // while they drag) the answer is found anew, and the bounds follow it
        // once they are on again.
        DMGroup* outerItem = BoundsGroupItem(map, b.groups[3]);
        ASSERT_NE(outerItem, nullptr);
        DMOperator* bottom = outerItem->GetBottomOperator();
        ASSERT_NE(bottom, nullptr);
        for (int i = 0; i < map->NumItemGraphs(); ++i) {
            GraphByItemSearchCallback search(bottom, RUNTIME_CLASS(DMOperator));
            if (map->GetItemGraph(i)->Apply(search)) {
                map->BringGraphToFront(map->GetItemGraph(i));
                break;
            }
        }
        SetGroupCacheEnabled(false);
        OnMouseMoveCallback off(0);
        SendMouse(map, off, 0, POINT{-5000, -5000});
        SetGroupCacheEnabled(true);
        EXPECT_NE(outerItem->GetBottomOperator(), bottom) << "another box of the nest lies lowest now";
        ExpectSameHitsAsFullWalk(map, "after a walk with the group caches off");

        // A press brings a grouped box to the front, reordering the table.
        OnLButtonDownCallback press(0);
        ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, b.s.At(b.subs[5], kOnLabel)));
        ExpectSameHitsAsFullWalk(map, "after bringing a box to the front");
    }
}

}  // namespace
}  // namespace dataview_test
