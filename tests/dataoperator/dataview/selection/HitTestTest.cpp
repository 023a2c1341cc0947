// Mouse hit tests over boxes, hooks and wires: which item a message finds,
// what a press brings to the front, and what a miss leaves alone.
#include <gtest/gtest.h>

#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using HitTests = DataViewTest;

// Both boxes are 30 pixels apart horizontally, so their bodies overlap. B is added second and gets
// the later entry, which is why the first move finds it. The press then has to change the order of
// the entries for the second move to give another answer.
TEST_F(HitTests, OverlappingBoxesTheLaterEntryWinsUntilAPressBringsTheLowerOneUp) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    ReferenceTarget* b = s.Add(kValue, 130, 100);
    DataMap* map = s.Open();
    ASSERT_EQ(map->NumItemGraphs(), 2);
    DMOperator* boxA = s.Box(a);
    DMOperator* boxB = s.Box(b);
    ASSERT_LT(s.EntryOf(boxA), s.EntryOf(boxB));
    // A window point on both bodies, and one on A's alone.
    POINT both = s.At(b, kOnLabel);
    // Layout (25, 20) of A is the window point (125, 120), five pixels left of B's edge at x 130.
    // The point on both, (190, 120), is layout (60, 20) of B and (90, 20) of A.
    POINT onlyA = s.At(a, POINT{25, 20});
    RECT onlyABody{100, 107, 130, 132};
    ASSERT_TRUE(PtInRect(&onlyABody, onlyA));

    OnMouseMoveCallback move(0);
    ASSERT_TRUE(SendMouse(map, move, 0, both));
    EXPECT_EQ(move.m_hitItem, boxB);
    EXPECT_EQ(move.m_hit.code, 0);

    // Emptied here so that the dirty rectangle read after the press holds only what the press
    // itself invalidated.
    map->EmptyDirtyRect();
    OnLButtonDownCallback press(0);
    ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, onlyA));
    EXPECT_EQ(press.m_hitItem, boxA);
    EXPECT_EQ(press.m_hit.code, 9) << "a press on a box body starts the pre-move mode";
    EXPECT_EQ(s.EntryOf(boxA), map->NumItemGraphs() - 1) << "the pressed box's entry is last";
    RECT dirty = map->GetDirtyRect(), visible = map->GetVisibleRect();
    EXPECT_TRUE(EqualRect(&dirty, &visible)) << "the whole view is repainted";

    // The visitor still holds boxB from the first move, and a miss would leave it there, so the
    // assertion on the return value has to come before the item is compared.
    ASSERT_TRUE(SendMouse(map, move, 0, both));
    EXPECT_EQ(move.m_hitItem, boxA) << "the box brought up is found first where the two overlap";
}

// Follows one wired pair through two kinds of press. The pair shares a single entry, so three
// sub-operators give two entries, and the lone box serves as the marker for whether the entries
// changed places.
TEST_F(HitTests, APressInsideAGraphMakesThePressedBoxItsRoot) {
    Scene s;
    ReferenceTarget* v = s.Add(kValue, 100, 20);
    ReferenceTarget* c = s.Add(kConvert, 100, 120);
    ReferenceTarget* lone = s.Add(kValue, 300, 20);
    Wire(v, c, 0);
    DataMap* map = s.Open();
    ASSERT_EQ(map->NumItemGraphs(), 2);
    DMOperator* boxV = s.Box(v);
    DMOperator* boxC = s.Box(c);
    // EntryOf compares roots only: it gives an index for a box that roots its entry and -1 for any
    // other box of the same graph. At this point it would give -1 for boxV.
    int entryOfChain = s.EntryOf(boxC);
    ASSERT_EQ(entryOfChain, 0) << "the consumer roots the chain's entry, which stands first";

    // The operator modes' press: the box becomes its graph's root, the entry
    // keeps its place.
    OperatorLButtonDownCallback operatorPress(5);
    ASSERT_TRUE(SendMouse(map, operatorPress, MK_LBUTTON, s.At(v, kOnLabel)));
    EXPECT_EQ(operatorPress.m_hitItem, boxV);
    // Read by index, because EntryOf(boxC) no longer finds the chain once V is its root.
    EXPECT_EQ(map->GetItemGraph(0)->m_root, boxV);
    EXPECT_EQ(s.EntryOf(s.Box(lone)), 1);

    // The plain press also moves the entry to the end.
    OnLButtonDownCallback press(0);
    ASSERT_TRUE(SendMouse(map, press, MK_LBUTTON, s.At(c, kOnLabel)));
    EXPECT_EQ(press.m_hitItem, boxC);
    // The chain went from entry 0 to entry 1 with C as its root again, so the lone box slid down
    // to 0.
    EXPECT_EQ(map->GetItemGraph(1)->m_root, boxC);
    EXPECT_EQ(s.EntryOf(s.Box(lone)), 0);
}

TEST_F(HitTests, AMissLeavesHitCodeSubIndexAndHitItemAsTheyWere) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    DataMap* map = s.Open();
    OnMouseMoveCallback move(0);
    ASSERT_TRUE(SendMouse(map, move, 0, s.At(a, POINT{10, 20})));
    ASSERT_EQ(move.m_hit.code, 11) << "over the icon";
    // No search put this 3 here. It is a marker value: if a miss reset the sub index, the check
    // below would no longer find it.
    move.m_hit.sub = 3;
    EXPECT_FALSE(SendMouse(map, move, 0, POINT{380, 280}));
    EXPECT_EQ(move.m_hit.code, 11);
    EXPECT_EQ(move.m_hit.sub, 3);
    EXPECT_EQ(move.m_hitItem, s.Box(a));

    // A window without items reports no hit.
    Scene empty;
    // A fresh visitor, so the null item and the code 0 checked below are its starting values,
    // untouched by the miss.
    OnLButtonDownCallback press(0);
    EXPECT_FALSE(SendMouse(empty.Open(), press, MK_LBUTTON, POINT{10, 10}));
    EXPECT_EQ(press.m_hitItem, nullptr);
    EXPECT_EQ(press.m_hit.code, 0);
}

TEST_F(HitTests, RightButtonsFindWiresButNoBoxesAndTheFiltersNarrowTheSearch) {
    Scene s;
    ReferenceTarget* v = s.Add(kValue, 100, 20);
    ReferenceTarget* c = s.Add(kConvert, 100, 150);
    Wire(v, c, 0);
    DataMap* map = s.Open();
    DMWire* wire = s.WireFrom(v);
    ASSERT_NE(wire, nullptr);
    const auto& p = wire->Points();
    ASSERT_GE(p.size(), 2u);
    // The middle of the wire's longest segment, in window coordinates.
    size_t longest = 0;
    // Length is measured as |dx| + |dy|. The comparison is strict, so the first of several equally
    // long segments is kept, and the assertion of at least two points above makes the read of
    // longest + 1 valid. The middle of the longest segment lies farthest from the boxes' sockets
    // at the wire's ends.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if (std::abs(p[i + 1].x - p[i].x) + std::abs(p[i + 1].y - p[i].y) >
            std::abs(p[longest + 1].x - p[longest].x) + std::abs(p[longest + 1].y - p[longest].y))
            longest = i;
    POINT onWire{(p[longest].x + p[longest + 1].x) / 2, (p[longest].y + p[longest + 1].y) / 2};
    POINT onBox = s.At(v, kOnLabel);

    OnRButtonDownCallback rightPress(0);
    EXPECT_FALSE(SendMouse(map, rightPress, MK_RBUTTON, onBox)) << "boxes answer no right press";
    ASSERT_TRUE(SendMouse(map, rightPress, MK_RBUTTON, onWire));
    EXPECT_EQ(rightPress.m_hitItem, wire);
    EXPECT_EQ(rightPress.m_hit.code, 18) << "a right press on a wire starts cutting";

    // Built with 18, the same code the right press has just reported. Like the press, it passes
    // over the box and answers only on the wire.
    WireRButtonUpCallback cutRelease(18);
    EXPECT_FALSE(SendMouse(map, cutRelease, 0, onBox));
    ASSERT_TRUE(SendMouse(map, cutRelease, 0, onWire));
    EXPECT_EQ(cutRelease.m_hitItem, wire);

    struct Row {
        const char* visitor;
        GraphMouseCallback* callback;
        POINT at;
        bool hit;
    };
    OperatorMouseMoveCallback operatorMove(0);
    HookMouseMoveCallback hookMove(0);
    OnLButtonUpCallback release(0);
    OnRButtonUpCallback rightRelease(0);
    // The rows hold pointers to the visitors above, so those must outlive the table. Only the
    // returned hit is compared; an item left in operatorMove by an earlier row has no influence.
    const Row rows[] = {
        {"operator move on a wire", &operatorMove, onWire, false},
        {"operator move on a box", &operatorMove, onBox, true},
        {"hook move on a box", &hookMove, onBox, false},
        {"release on the wire", &release, onWire, true},
        {"right release on the box", &rightRelease, onBox, true},
    };
    for (const Row& r : rows) EXPECT_EQ(SendMouse(map, *r.callback, 0, r.at), r.hit) << r.visitor;
}

TEST_F(HitTests, AHiddenFilterHookIsSkippedAndTheBoxBelowItFound) {
    Scene s;
    // B lies above A, so that B's body covers the place of A's filter marker;
    // A's entry comes later and is asked first.
    ReferenceTarget* b = s.Add(kValue, 150, 60);
    // Added after B on purpose: the order of adding decides the order of the entries, which the
    // assertion on EntryOf below confirms.
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    DataMap* map = s.Open();
    DMOperator* boxA = s.Box(a);
    DMOperator* boxB = s.Box(b);
    DMHook* filter = boxA->GetFilterHook();
    ASSERT_NE(filter, nullptr);
    ASSERT_FALSE(filter->IsShown()) << "an unwired filter socket shows no hook";
    ASSERT_GT(s.EntryOf(boxA), s.EntryOf(boxB));

    // A point on the filter marker as it would be shown.
    filter->SetShown(true);
    // A negative x means "not found yet" and ends both loops as soon as a point is taken. The hook
    // is asked directly, point by point, because its marker may fill only part of its rectangle.
    POINT marker{-1, -1};
    RECT r = filter->GetRect();
    for (int y = r.top; y < r.bottom && marker.x < 0; ++y)
        for (int x = r.left; x < r.right && marker.x < 0; ++x) {
            // A new record for each point keeps an answer from one probe out of the next.
            HitRecord probe{0, -1};
            if (filter->OnMouseMove(0, POINT{x, y}, probe)) marker = POINT{x, y};
        }
    ASSERT_GE(marker.x, 0);
    RECT bodyB = boxB->GetRect();
    ASSERT_TRUE(PtInRect(&bodyB, marker)) << "the marker lies over B";

    OnMouseMoveCallback move(0);
    // The marker was found in the coordinates of GetRect and is sent as a window point unchanged.
    // That holds only while the view is not scrolled; otherwise the view origin would have to be
    // subtracted, as ToClient does.
    ASSERT_TRUE(SendMouse(map, move, 0, marker));
    EXPECT_EQ(move.m_hitItem, filter) << "a shown hook is found first";
    EXPECT_EQ(move.m_hit.code, 14);

    filter->SetShown(false);
    // A new visitor, so the filter found by the first move cannot be mistaken for this move's
    // result.
    OnMouseMoveCallback again(0);
    ASSERT_TRUE(SendMouse(map, again, 0, marker));
    EXPECT_EQ(again.m_hitItem, boxB);
}

}  // namespace
}  // namespace dataview_test
