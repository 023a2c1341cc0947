// Hit tests keep what they read of boxes, sockets and group nests between
// messages; these tests change that state behind the items' backs (the stored
// state written directly, a drag, a group dissolved) and check that the next
// message finds the items where they are now, never where they were.
#include <gtest/gtest.h>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataViewState.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using HitTestsFollowChanges = DataViewTest;

// The item a mouse move at a window point finds, or none.
DMItem* MoveFinds(DataMap* map, POINT at) {
    OnMouseMoveCallback move(0);
    return SendMouse(map, move, 0, at) ? move.m_hitItem : nullptr;
}

// A window point on the marker of the box's output socket, found by asking
// the points around the socket's tip.
bool PointOnOutput(DataMap* map, DMOperator* box, POINT& found) {
    DMHook* out = box->GetOutputHook();
    if (!out) return false;
    POINT tip = out->GetTipPoint();
    POINT view = map->GetViewOrigin();
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) {
            POINT p{tip.x - view.x + dx, tip.y - view.y + dy};
            if (MoveFinds(map, p) == out) {
                found = p;
                return true;
            }
        }
    return false;
}

TEST_F(HitTestsFollowChanges, ABoxAndItsSocketFollowTheirStoredPlaceWrittenOutsideTheItems) {
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "group caches on" : "group caches off");
        SetGroupCacheEnabled(cache);
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 100, 100);
        DataMap* map = s.Open();
        DMOperator* box = s.Box(a);
        ASSERT_NE(box, nullptr);
        // An open Value shows its filter row above the body: the label lies
        // at the location plus the layout point.
        const POINT label{100 + kOnLabel.x, 100 + kOnLabel.y};
        ASSERT_EQ(MoveFinds(map, label), box);
        POINT socket;
        ASSERT_TRUE(PointOnOutput(map, box, socket));

        // Moved twice, as a script or another view would: each message reads
        // the new place, the old ones are empty.
        const POINT moves[] = {{240, 60}, {-30, 180}};
        POINT at{100, 100};
        for (POINT to : moves) {
            {
                HoldSuspendGuard guard;
                Item(a)->SetLocation(to.x, to.y);
            }
            const POINT d{to.x - at.x, to.y - at.y};
            EXPECT_EQ(MoveFinds(map, POINT{to.x + kOnLabel.x, to.y + kOnLabel.y}), box);
            EXPECT_EQ(MoveFinds(map, POINT{socket.x + d.x, socket.y + d.y}), box->GetOutputHook());
            EXPECT_EQ(MoveFinds(map, POINT{at.x + kOnLabel.x, at.y + kOnLabel.y}), nullptr);
            EXPECT_EQ(MoveFinds(map, socket), nullptr);
            at = to;
            socket = POINT{socket.x + d.x, socket.y + d.y};
        }
    }
    SetGroupCacheEnabled(true);
}

TEST_F(HitTestsFollowChanges, ADragMovesTheHitAreaAndEndingItPutsItBack) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    DataMap* map = s.Open();
    DMOperator* box = s.Box(a);
    ASSERT_NE(box, nullptr);
    POINT socket;
    ASSERT_TRUE(PointOnOutput(map, box, socket));
    const POINT label{100 + kOnLabel.x, 100 + kOnLabel.y};
    ASSERT_EQ(MoveFinds(map, label), box);

    box->MoveBy(POINT{150, 40});
    EXPECT_EQ(MoveFinds(map, POINT{label.x + 150, label.y + 40}), box);
    EXPECT_EQ(MoveFinds(map, POINT{socket.x + 150, socket.y + 40}), box->GetOutputHook());
    EXPECT_EQ(MoveFinds(map, label), nullptr) << "the stored place is left while dragging";

    box->EndMove();
    EXPECT_EQ(MoveFinds(map, label), box) << "nothing was stored: the box is back";
    EXPECT_EQ(MoveFinds(map, socket), box->GetOutputHook());
    EXPECT_EQ(MoveFinds(map, POINT{label.x + 150, label.y + 40}), nullptr);
}

TEST_F(HitTestsFollowChanges, ScrollingBetweenMessagesShiftsEveryHit) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    DataMap* map = s.Open();
    DMOperator* box = s.Box(a);
    POINT socket;
    ASSERT_TRUE(PointOnOutput(map, box, socket));
    const POINT label{100 + kOnLabel.x, 100 + kOnLabel.y};
    s.op->SetPDViewScroll(30, -20);
    EXPECT_EQ(MoveFinds(map, POINT{label.x - 30, label.y + 20}), box);
    EXPECT_EQ(MoveFinds(map, POINT{socket.x - 30, socket.y + 20}), box->GetOutputHook());
    EXPECT_EQ(MoveFinds(map, label), nullptr);
}

TEST_F(HitTestsFollowChanges, ADissolvedInnerGroupLeavesTheFramesOfItsNest) {
    // Run under the sanitizer build: a frames order kept from before the
    // inner group went would ask a deleted item.
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 140);
    ReferenceTarget* inner = AddGroup(s.op.get(), {a});
    ReferenceTarget* outer = AddGroup(s.op.get(), {inner});
    DataMap* map = s.Open();
    DMGroup* innerItem = GroupItemOf(map, inner);
    DMGroup* outerItem = GroupItemOf(map, outer);
    ASSERT_TRUE(innerItem && outerItem);
    const RECT in = innerItem->GetRect();
    const POINT title = InsideFrom(in, 40, 4);
    ASSERT_EQ(MoveFinds(map, title), innerItem);

    ASSERT_TRUE(innerItem->Ungroup(false));
    const RECT out = outerItem->GetRect();
    ASSERT_TRUE(PtInRect(&out, title));
    EXPECT_EQ(MoveFinds(map, title), outerItem) << "the box now lies directly in the outer group";
}

}  // namespace
}  // namespace dataview_test
