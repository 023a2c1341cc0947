// Fitting nested group frames: a member's move refits the frames around it
// from the innermost out, once each, whatever the depth of the nest.
#include <gtest/gtest.h>

#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

RECT StoredFrameOf(ReferenceTarget* object) {
    int x = 0, y = 0;
    Group(object)->GetLocation(x, y);
    return RECT{x, y, x + Group(object)->GetWidth(), y + Group(object)->GetHeight()};
}

// What a tight group around one unflipped box holds: the box and its sockets
// above it, 6 pixels out on the left, right and bottom, 22 on the title side.
RECT FittedAroundBox(DMOperator* box) {
    RECT r = box->GetRect();
    for (int i = 0; i < box->NumLinks(); ++i) {
        DMItem* link = box->GetLink(i);
        if (!link || link->IsKindOf(RUNTIME_CLASS(DMOutputHook))) continue;
        RECT h = link->GetRect();
        UnionRect(&r, &r, &h);
    }
    return RECT{r.left - 6, r.top - 22, r.right + 6, r.bottom + 6};
}

// A tight group around a group: the inner frame (grown by one as items
// report it) with the same margins.
RECT FittedAroundFrame(const RECT& inner) {
    return RECT{inner.left - 1 - 6, inner.top - 1 - 22, inner.right + 1 + 6, inner.bottom + 1 + 6};
}

struct Nest {
    Scene s;
    ReferenceTarget* sub = nullptr;
    std::vector<ReferenceTarget*> groups; // innermost first
    Nest(Class_ID cid, POINT at, int depth) {
        sub = s.Add(cid, at.x, at.y);
        ReferenceTarget* inner = sub;
        for (int k = 0; k < depth; ++k) {
            inner = AddGroup(s.op.get(), {inner});
            HoldSuspendGuard guard;
            Group(inner)->SetTighten(true);
            groups.push_back(inner);
        }
    }
    // Every stored frame is the tight fit around what it holds.
    void ExpectFitted(const std::string& what) {
        RECT expected = FittedAroundBox(s.Box(sub));
        for (size_t k = 0; k < groups.size(); ++k) {
            const RECT got = StoredFrameOf(groups[k]);
            EXPECT_EQ(got.left, expected.left) << what << ", level " << k;
            EXPECT_EQ(got.top, expected.top) << what << ", level " << k;
            EXPECT_EQ(got.right, expected.right) << what << ", level " << k;
            EXPECT_EQ(got.bottom, expected.bottom) << what << ", level " << k;
            expected = FittedAroundFrame(got);
        }
    }
};

using NestedFits = DataViewTest;

TEST_F(NestedFits, EveryLevelOfANestIsFittedAroundTheOneInsideItAfterOpeningAndAfterAMove) {
    struct Row {
        const char* what;
        Class_ID cid;
        POINT at;
        int depth;
        POINT drag;
    };
    const Row rows[] = {
        {"one Value", kValue, {200, 120}, 1, {30, 20}},
        {"Value two deep", kValue, {200, 140}, 2, {-25, 10}},
        {"Convert three deep", kConvert, {220, 120}, 3, {15, -20}},
        {"Value four deep", kValue, {180, 150}, 4, {40, 0}},
        {"Convert five deep", kConvert, {200, 130}, 5, {0, 35}},
        {"Value six deep", kValue, {160, 140}, 6, {-30, -15}},
    };
    for (const Row& row : rows) {
        Nest nest(row.cid, row.at, row.depth);
        DataMap* map = nest.s.Open();
        nest.ExpectFitted(std::string(row.what) + " opened");
        // Drag the box by its label.
        DMOperator* box = nest.s.Box(nest.sub);
        const POINT from = AtLayout(box, kOnLabel);
        RECT client;
        GetClientRect(map->m_hWnd, &client);
        ASSERT_TRUE(from.x > 0 && from.y > 0 && from.x < client.right && from.y < client.bottom) << row.what;
        Drag(map, from, POINT{from.x + row.drag.x, from.y + row.drag.y});
        ASSERT_EQ(UndoLabels().size(), 1u) << row.what << ": the drag is one step";
        nest.ExpectFitted(std::string(row.what) + " moved");
        theHold.Undo();
        nest.ExpectFitted(std::string(row.what) + " undone");
        theHold.ClearHistory();
        if (HasFailure()) return;
    }
}

TEST_F(NestedFits, OneStepOfAMemberDragSixteenGroupsDeepFitsEachFrameOnce) {
    constexpr unsigned long kDepth = 16;
    Nest nest(kValue, POINT{180, 150}, int(kDepth));
    DataMap* map = nest.s.Open();
    DMOperator* box = nest.s.Box(nest.sub);
    const POINT from = AtLayout(box, kOnLabel);
    Press(map, from);
    MoveTo(map, POINT{from.x + 10, from.y + 10}, MK_LBUTTON);
    MoveTo(map, POINT{from.x + 20, from.y + 10}, MK_LBUTTON);
    ASSERT_EQ(ModeId(map), kMoveMode);
    const unsigned long before = DMGroup::FitsMade();
    MoveTo(map, POINT{from.x + 25, from.y + 15}, MK_LBUTTON);
    const unsigned long step = DMGroup::FitsMade() - before;
    EXPECT_GE(step, kDepth) << "every frame follows the member";
    EXPECT_LE(step, kDepth) << "and each only once";
    Release(map, POINT{from.x + 25, from.y + 15});
    const unsigned long release = DMGroup::FitsMade();
    nest.ExpectFitted("dropped");
    theHold.Undo();
    EXPECT_LE(DMGroup::FitsMade() - release, kDepth * (kDepth + 1)) << "the rebuild fits each group's chain";
}

}  // namespace
}  // namespace dataview_test
