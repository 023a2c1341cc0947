// Hit tests, selection and deletion in scenes with groups: where frames stand
// among the boxes, nested and empty groups, closed groups standing for their
// members, and blocks inside groups.
#include <gtest/gtest.h>

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DeleteSelection.h"
#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using GroupScenes = DataViewTest;

TEST_F(GroupScenes, AFrameIsFoundOnlyAfterItsMembersAndAboveWhatLiesBelowThem) {
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "group caches on" : "group caches off");
        SetGroupCacheEnabled(cache);
        Scene s;
        // Entries in this order: C (below everything), A, B, D (on top).
        ReferenceTarget* c = s.Add(kValue, 120, 136);
        ReferenceTarget* a = s.Add(kValue, 100, 100);
        ReferenceTarget* b = s.Add(kValue, 100, 160);
        ReferenceTarget* d = s.Add(kValue, 210, 138);
        ReferenceTarget* g = AddGroup(s.op.get(), {a, b});
        DataMap* map = s.Open();
        DMGroup* group = GroupItemOf(map, g);
        ASSERT_NE(group, nullptr);
        RECT frame = group->GetRect();
        struct Row {
            const char* where;
            POINT at;
            DMItem* found;
        };
        POINT onC = s.At(c, kOnLabel);
        POINT onD{220, 150};
        ASSERT_TRUE(PtInRect(&frame, onC) && PtInRect(&frame, onD));
        const Row rows[] = {
            {"frame over a lower box", onC, group},
            {"frame under a higher box", onD, s.Box(d)},
            {"member inside the frame", s.At(a, kOnLabel), s.Box(a)},
            {"other member", s.At(b, kOnLabel), s.Box(b)},
        };
        for (const Row& r : rows) {
            OnMouseMoveCallback move(0);
            ASSERT_TRUE(SendMouse(map, move, 0, r.at)) << r.where;
            EXPECT_EQ(move.m_hitItem, r.found) << r.where;
        }
    }
}

TEST_F(GroupScenes, TheInnermostOfNestedFramesIsFoundFirstAndAPressOnItBringsItsBoxUp) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 120);
    ReferenceTarget* b = s.Add(kValue, 100, 260);
    ReferenceTarget* x = s.Add(kValue, 300, 20);
    // Outer holds Middle and B; Middle holds Inner; Inner holds A. The
    // nested groups are collected outside in, so only their ordering by
    // depth asks Inner before Middle.
    ReferenceTarget* inner = AddGroup(s.op.get(), {a});
    ReferenceTarget* middle = AddGroup(s.op.get(), {inner});
    ReferenceTarget* outer = AddGroup(s.op.get(), {middle, b});
    DataMap* map = s.Open();
    DMGroup* innerItem = GroupItemOf(map, inner);
    DMGroup* middleItem = GroupItemOf(map, middle);
    DMGroup* outerItem = GroupItemOf(map, outer);
    ASSERT_TRUE(innerItem && middleItem && outerItem);
    RECT in = innerItem->GetRect(), mid = middleItem->GetRect(), out = outerItem->GetRect();
    struct Row {
        const char* where;
        POINT at;
        DMGroup* found;
    };
    const Row rows[] = {
        {"title of the inner group", InsideFrom(in, 40, 4), innerItem},
        {"title of the middle group", InsideFrom(mid, 40, 4), middleItem},
        {"title of the outer group", InsideFrom(out, 40, 4), outerItem},
    };
    ASSERT_TRUE(PtInRect(&mid, rows[0].at) && PtInRect(&out, rows[1].at));
    ASSERT_FALSE(PtInRect(&in, rows[1].at) || PtInRect(&mid, rows[2].at));
    for (const Row& r : rows) {
        OnMouseMoveCallback move(0);
        ASSERT_TRUE(SendMouse(map, move, 0, r.at)) << r.where;
        EXPECT_EQ(move.m_hitItem, r.found) << r.where;
    }

    ASSERT_EQ(s.EntryOf(s.Box(x)), map->NumItemGraphs() - 1);
    OnLButtonDownCallback press(0);
    ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, rows[0].at));
    EXPECT_EQ(press.m_hitItem, innerItem);
    EXPECT_EQ(s.EntryOf(s.Box(a)), map->NumItemGraphs() - 1) << "the frame's top box comes to the front";
}

TEST_F(GroupScenes, AnEmptyGroupInTwoParentsGivesTheInnerParentToAMoveAndTheOuterToAClick) {
    Scene s;
    ReferenceTarget* lone = s.Add(kValue, 300, 200);
    ReferenceTarget* empty = AddGroup(s.op.get(), {});
    {
        HoldSuspendGuard guard;
        Group(empty)->SetLocation(100, 100);
        Group(empty)->SetSize(120, 36);
    }
    ReferenceTarget* mid = AddGroup(s.op.get(), {empty});
    ReferenceTarget* top = AddGroup(s.op.get(), {mid});
    DataMap* map = s.Open();
    DMGroup* emptyItem = GroupItemOf(map, empty);
    DMGroup* midItem = GroupItemOf(map, mid);
    DMGroup* topItem = GroupItemOf(map, top);
    ASSERT_TRUE(emptyItem && midItem && topItem);
    ASSERT_EQ(emptyItem->NumMembers(), 0);
    ASSERT_EQ(s.EntryOf(emptyItem), 0) << "an empty group's entry stands before the boxes' entries";
    RECT e = emptyItem->GetRect(), m = midItem->GetRect(), t = topItem->GetRect();
    POINT inParents = InsideFrom(m, 40, 4);
    ASSERT_FALSE(PtInRect(&e, inParents));
    ASSERT_TRUE(PtInRect(&t, inParents));

    OnMouseMoveCallback move(0);
    ASSERT_TRUE(SendMouse(map, move, 0, inParents));
    EXPECT_EQ(move.m_hitItem, midItem);
    OnLButtonDownCallback press(0);
    ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, inParents));
    EXPECT_EQ(press.m_hitItem, topItem);
    OnLButtonUpCallback release(0);
    ASSERT_TRUE(SendMouse(map, release, 0, inParents));
    EXPECT_EQ(release.m_hitItem, topItem);

    POINT inEmpty = InsideFrom(e, 40, 20);
    ASSERT_TRUE(SendMouse(map, move, 0, inEmpty));
    EXPECT_EQ(move.m_hitItem, emptyItem);
    // The lone box's entry is untouched by all of it.
    EXPECT_NE(s.EntryOf(s.Box(lone)), -1);
}

TEST_F(GroupScenes, APressOnABoxInNestedGroupsBringsTheWholeGroupUpWithTheBoxOnTop) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 40, 100);
    ReferenceTarget* c = s.Add(kValue, 40, 200);
    ReferenceTarget* x = s.Add(kValue, 250, 40);
    ReferenceTarget* y = s.Add(kValue, 250, 200);
    ReferenceTarget* inner = AddGroup(s.op.get(), {a, b});
    AddGroup(s.op.get(), {inner, c});
    DataMap* map = s.Open();
    int n = map->NumItemGraphs();
    ASSERT_EQ(n, 5);
    OnLButtonDownCallback press(0);
    ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, s.At(a, kOnLabel)));
    EXPECT_EQ(press.m_hitItem, s.Box(a));
    EXPECT_EQ(s.EntryOf(s.Box(a)), n - 1);
    std::vector<int> others{s.EntryOf(s.Box(b)), s.EntryOf(s.Box(c))};
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<int>{n - 3, n - 2})) << "the other members, at every depth, come up before it";
    EXPECT_LT(s.EntryOf(s.Box(x)), n - 3);
    EXPECT_LT(s.EntryOf(s.Box(y)), n - 3);
}

TEST_F(GroupScenes, DraggingASelectedBoxInASelectedGroupMovesTheGroupOnce) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 40, 100);
    ReferenceTarget* free = s.Add(kValue, 250, 40);
    ReferenceTarget* g = AddGroup(s.op.get(), {a, b});
    for (ReferenceTarget* t : {a, b, free}) SetSelected(t, true);
    SetGroupSelected(g, true);
    DataMap* map = s.Open();
    SelectedMovableSearchCallback drag;
    RunAction(map, drag);
    std::vector<DMItem*> expected{GroupItemOf(map, g), s.Box(free)};
    std::sort(expected.begin(), expected.end());
    std::sort(drag.m_items.begin(), drag.m_items.end());
    EXPECT_EQ(drag.m_items, expected);
}

TEST_F(GroupScenes, AClosedGroupStandsForItsMembersInBandsAndClicks) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 60, 60);
    ReferenceTarget* b = s.Add(kValue, 250, 60);
    ReferenceTarget* k = AddGroup(s.op.get(), {a}, false);
    DataMap* map = s.Open();
    DMGroup* closed = GroupItemOf(map, k);
    ASSERT_NE(closed, nullptr);
    ASSERT_TRUE(closed->IsClosed());
    // A band over the member's label (and so over the frame) and over B.
    POINT onA = s.At(a, kOnLabel), onB = s.At(b, kOnLabel);
    BoxSelectionCallback band(false, RECT{onA.x, onA.y, onB.x + 1, onB.y + 1});
    RunAction(map, band);
    EXPECT_FALSE(Selected(a)) << "a member of a closed group is never band-selected";
    EXPECT_TRUE(Group(k)->GetSelected());
    EXPECT_TRUE(Selected(b));

    // The Shift-press finds the closed group, not the box inside it.
    MultySelectionLBottonDownCallback press;
    ASSERT_TRUE(SendMouse(map, press, MK_SHIFT | MK_LBUTTON, s.At(a, kOnLabel)));
    EXPECT_EQ(press.m_hitItem, GroupItemOf(map, k));

    // Dragging the selection moves the group, not the box in it.
    SetSelected(a, true);
    SelectedMovableSearchCallback drag;
    RunAction(map, drag);
    EXPECT_EQ(std::count(drag.m_items.begin(), drag.m_items.end(), s.Box(a)), 0);
}

// A box and a block member that are selected inside a selected group are
// met twice: through the group and on their own, in either order. Each goes
// once, and the block goes whole instead of being split.
TEST_F(GroupScenes, DeletingASelectedGroupTakesEverythingInsideItOnceAndUndoBringsItBack) {
    for (bool blockFirst : {true, false}) {
        SCOPED_TRACE(blockFirst ? "the block is met before the group's other boxes"
                                : "the group's other boxes are met first");
        theHold.Reset();
        Scene s;
        ReferenceTarget* b = s.Add(kValue, 200, 300);
        ReferenceTarget* a = s.Add(kValue, 40, 300);
        ReferenceTarget* keptOut = nullptr;
        std::vector<ReferenceTarget*> m;
        // The entry walked first is the last one: the block's unless a
        // feeds a box added after it.
        m = AddBlockOfThree(s, 40, 30);
        if (!blockFirst) {
            keptOut = s.Add(kConvert, 200, 30);
            Wire(a, keptOut, 0);
        }
        ReferenceTarget* inner = AddGroup(s.op.get(), {b});
        ReferenceTarget* g = AddGroup(s.op.get(), {a, inner, m[0], m[1], m[2]});
        SetSelected(a, true);
        SetSelected(m[1], true);
        SetGroupSelected(g, true);
        DataMap* map = s.Open();
        int subs = s.op->NumSubOperators(), groups = s.op->NumGroups();
        ASSERT_TRUE(DeleteSelection(map));
        for (ReferenceTarget* t : {a, b, m[0], m[1], m[2]}) EXPECT_FALSE(s.InOperator(t));
        EXPECT_EQ(s.op->NumSubOperators(), subs - 5);
        EXPECT_EQ(s.op->NumGroups(), groups - 2);
        if (keptOut) {
            EXPECT_EQ(Item(keptOut)->GetInputNode(0), nullptr);
        }
        EXPECT_EQ(Item(m[3])->GetInputNode(0), nullptr) << "the block went whole, its output links with it";
        EXPECT_TRUE(Item(m[2])->GetLocked()) << "a block that goes whole is not split";
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});

        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(s.op->NumSubOperators(), subs);
        EXPECT_EQ(s.op->NumGroups(), groups);
        EXPECT_EQ(Item(m[3])->GetInputNode(0), m[2]);
        if (keptOut) {
            EXPECT_EQ(Item(keptOut)->GetInputNode(0), a);
        }
        EXPECT_NE(GroupItemOf(map, g), nullptr) << "the view shows the group again";
    }
}

TEST_F(GroupScenes, SelectedMembersOfAnUnselectedClosedGroupStay) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 250, 40);
    AddGroup(s.op.get(), {a}, false);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_TRUE(s.InOperator(a));
    EXPECT_FALSE(s.InOperator(b));
}

TEST_F(GroupScenes, LockedMembersInDifferentGroupsFormNoBlockTogether) {
    // The block of three with its bottom member in a group of its own: the
    // members outside the group stack into a block of two; the bottom member
    // relates to nothing of its head's block in its group, stays a plain box
    // in the group and is reported as a chain of one.
    Recorded().messageBoxes.clear();
    Scene s;
    auto m = AddBlockOfThree(s, 60, 40);
    ReferenceTarget* k = AddGroup(s.op.get(), {m[2]}, true);
    DataMap* map = s.Open();
    DMOperator* upper = s.Box(m[0]);
    ASSERT_NE(upper, nullptr);
    ASSERT_TRUE(upper->IsKindOf(RUNTIME_CLASS(DMBlock)));
    EXPECT_EQ(upper->NumViewItems(), 2);
    EXPECT_EQ(s.Box(m[1]), upper);
    EXPECT_EQ(upper->NumGroups(), 0);
    DMOperator* lower = s.Box(m[2]);
    ASSERT_NE(lower, nullptr);
    EXPECT_TRUE(lower->IsKindOf(RUNTIME_CLASS(DMSubop)));
    ASSERT_EQ(lower->NumGroups(), 1);
    EXPECT_EQ(lower->GetGroup(0, false), GroupItemOf(map, k));
    int reports = 0;
    for (const auto& box : Recorded().messageBoxes) reports += box.text == "Can not create block" ? 1 : 0;
    EXPECT_EQ(reports, 1);
    // A move over the lower box's label finds that box, not the block.
    OnMouseMoveCallback move(0);
    ASSERT_TRUE(SendMouse(map, move, 0, s.At(m[2], kOnLabel)));
    EXPECT_EQ(move.m_hitItem, lower);
}

TEST_F(GroupScenes, ABlockInAClosedGroupKeepsItsLabelsIconsAndBandButNotItsMarkGripOrSockets) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 40);
    ReferenceTarget* k = AddGroup(s.op.get(), {m[0], m[1], m[2]}, false);
    DataMap* map = s.Open();
    auto* block = static_cast<DMBlock*>(s.Box(m[0]));
    ASSERT_TRUE(block && block->IsKindOf(RUNTIME_CLASS(DMBlock)));
    DMGroup* group = GroupItemOf(map, k);
    ASSERT_NE(group, nullptr);
    // Layout points of an open block of three: socket row T = 7, body 7 to
    // 7 + 67, member i's row from y 7 + 21 i + 3, icon 21 wide from x 1,
    // label from x 22 to W - 16, the name band 17 wide left of the body, the
    // size grip the body's last 4 columns, the open/close mark 10 by 10 at
    // (W - 11, 63).
    int w = block->GetSize().cx;
    RECT out = block->GetOutputSocket();
    const POINT grip{w - 2, 12}, icon{11, 41}, label{40, 41}, bandPoint{-8, 40}, mark{w - 6, 68};
    const POINT socket{(out.left + out.right) / 2, (out.top + out.bottom) / 2};
    struct Row {
        const char* where;
        POINT at;
        bool press;
        DMItem* found;
        int code;  // -99: the group's own answer
        int sub;
    };
    const Row rows[] = {
        {"move over the size grip", grip, false, block, 0, -1},
        {"move over the output socket", socket, false, block, 0, -1},
        {"move over a member icon", icon, false, block, 11, -1},
        {"move over a label", label, false, block, 0, -1},
        {"press on a label", label, true, block, 12, 1},
        {"press on the band", bandPoint, true, block, 9, -1},
        {"press on the open/close mark", mark, true, group, -99, -1},
        {"press on the output socket", socket, true, group, -99, -1},
    };
    for (const Row& r : rows) {
        OnMouseMoveCallback move(0);
        OnLButtonDownCallback press(0);
        GraphMouseCallback& v = r.press ? static_cast<GraphMouseCallback&>(press) : move;
        ASSERT_TRUE(SendMouse(map, v, r.press ? MK_LBUTTON : 0, AtLayout(block, r.at))) << r.where;
        EXPECT_EQ(v.m_hitItem, r.found) << r.where;
        if (r.code != -99) {
            EXPECT_EQ(v.m_hit.code, r.code) << r.where;
        }
        EXPECT_EQ(v.m_hit.sub, r.sub) << r.where;
    }
    EXPECT_TRUE(Item(m[0])->GetOpen()) << "the open/close mark is inert";
    EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace dataview_test
