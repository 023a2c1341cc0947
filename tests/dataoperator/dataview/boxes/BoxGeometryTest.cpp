// Sub-operator boxes: rectangles, widths, socket places, socket snapping and
// the hooks' stems and wire points.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {
namespace {

// A Switch with n inputs (its inputs follow the count of its names table,
// parameter 1 of its first block).
ReferenceTarget* WithInputs(PFDataOperator* op, int n, int x = 100, int y = 50) {
    ReferenceTarget* sub = AddSub(op, kSwitch, x, y);
    {
        HoldSuspendGuard guard;
        sub->GetParamBlock(0)->SetCount(1, n);
    }
    return Item(sub)->NumInputs() == n ? sub : nullptr;
}

void ExpectRect(const RECT& r, int l, int t, int rr, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

using Boxes = DataViewTest;

TEST_F(Boxes, RectanglesCoverTheBodyAndTheRowsTheBoxShows) {
    BoxScene scene;
    // Open, upright, with an output: filter row above, output row below.
    DMSubop* open = scene.Box(kValue, 100, 50);
    ExpectRect(open->GetRect(), 99, 49, 221, 90);
    // Closed, nothing wired, no output: the body alone, 7 below the location.
    DMSubop* closed = scene.Box(kOutputStandard, 100, 50);
    {
        HoldSuspendGuard guard;
        Item(closed->GetSubOperator(0))->SetOpen(false);
    }
    closed->UpdateLayout();
    ExpectRect(closed->GetRect(), 99, 56, 126, 83);
    // Flipped and closed with an output: the output row lies above the body.
    DMSubop* flipped = scene.Box(kValue, 100, 50);
    {
        HoldSuspendGuard guard;
        Item(flipped->GetSubOperator(0))->SetOpen(false);
        Item(flipped->GetSubOperator(0))->Flip(true);
    }
    flipped->UpdateLayout();
    ExpectRect(flipped->GetRect(), 99, 49, 126, 83);
}

TEST_F(Boxes, MinimumAndMaximumWidthsFollowTheSockets) {
    BoxScene scene;
    // Closed: 7 (n - 1) + 9 n + 16, never below 25.
    ReferenceTarget* three = WithInputs(scene.op.get(), 2);
    ASSERT_NE(three, nullptr) << "a sub-operator with two inputs";
    ReferenceTarget* a = AddSub(scene.op.get(), kValue);
    ReferenceTarget* b = AddSub(scene.op.get(), kValue);
    ReferenceTarget* c = AddSub(scene.op.get(), kCondition);
    Wire(a, three, 0);
    Wire(b, three, 1);
    WireFilter(c, three);
    DMSubop* box = scene.Wrap(three);
    EXPECT_EQ(box->GetMinWidth(), 59) << "open, two inputs at 8 and 26: max(26 + 16, 8) + 17";
    {
        HoldSuspendGuard guard;
        Item(three)->SetOpen(false);
    }
    box->UpdateLayout();
    EXPECT_EQ(box->GetMinWidth(), 57) << "closed with three wired sockets";
    EXPECT_EQ(box->GetMaxWidth(), 57);
    DMSubop* none = scene.Box(kValue);
    {
        HoldSuspendGuard guard;
        Item(none->GetSubOperator(0))->SetOpen(false);
    }
    EXPECT_EQ(none->GetMinWidth(), 25);
}

TEST_F(Boxes, AMovedFilterBoundsTheWidthFromBothSides) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    {
        HoldSuspendGuard guard;
        Item(sub)->SetWidth(200);
        Item(sub)->SetInputLocation(1, 150, 0, 150);  // input 1 right of the filter
        Item(sub)->SetFilterLocation(100, 0, 100);    // filter socket 91..100 from the left
    }
    DMSubop* box = scene.Wrap(sub);
    ExpectRect(box->GetFilterSocket(), 91, 0, 100, 7);
    // Inputs left of the filter's right edge: input 0 at 8 -> 8 + 9 + 16 + 100;
    // inputs right of its left edge: input 1 at 150 -> 150 + 17.
    EXPECT_EQ(box->GetMinWidth(), 167);
    EXPECT_EQ(box->GetMaxWidth(), 150 + 9 + 100 - 16);
}

TEST_F(Boxes, SetWidthIgnoresTheBoundsThemselvesAndResizeByStaysInside) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    int min = box->GetMinWidth();
    for (int w : {min, 2000}) {
        box->SetWidth(w);
        EXPECT_EQ(Item(box->GetSubOperator(0))->GetWidth(), 120) << w;
    }
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    box->SetWidth(min + 1);
    EXPECT_EQ(Item(box->GetSubOperator(0))->GetWidth(), min + 1);
    EXPECT_EQ(UndoLabels().back(), "Resize Sub-Operator");

    box->SetWidth(120);
    box->ResizeBy(-200);  // below the minimum: the stored width stays
    EXPECT_TRUE(box->IsResizing());
    EXPECT_EQ(box->GetWidth(), 120);
    box->ResizeBy(30);
    EXPECT_EQ(box->GetWidth(), 150);
    box->ResizeBy(5000);  // beyond the maximum: no change
    EXPECT_EQ(box->GetWidth(), 150);
    EXPECT_EQ(box->GetHighlight(), 2);
    EXPECT_EQ(Item(box->GetSubOperator(0))->GetWidth(), 120) << "a drag stores nothing";
}

TEST_F(Boxes, DefaultSocketsAndTheClosedPacking) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 3);
    ASSERT_NE(sub, nullptr) << "a sub-operator with three inputs";
    DMSubop* box = scene.Wrap(sub);
    int w = box->GetWidth();
    for (int i = 0; i < 3; ++i) ExpectRect(box->GetInputSocket(i), 8 + 18 * i, 0, 17 + 18 * i, 7);
    ExpectRect(box->GetFilterSocket(), w - 17, 0, w - 8, 7);
    ExpectRect(box->GetOutputSocket(), 8, 32, 17, 39);
    for (int i = -2; i < 3; ++i) {
        DMHook* hook = i == -2 ? box->GetFilterHook() : (i == -1 ? box->GetOutputHook() : box->GetInputHook(i));
        POINT rel = box->GetHookLocation(hook);
        EXPECT_EQ(rel.x, 0) << "stems are straight by default, hook " << i;
        EXPECT_EQ(rel.y, 0);
    }

    // Closed with inputs 0 and 2 wired: packed at 8 and 24; the wired filter,
    // at its default place right of both, goes last.
    ReferenceTarget* v0 = AddSub(scene.op.get(), kValue);
    ReferenceTarget* v2 = AddSub(scene.op.get(), kValue);
    ReferenceTarget* cond = AddSub(scene.op.get(), kCondition);
    Wire(v0, sub, 0);
    Wire(v2, sub, 2);
    WireFilter(cond, sub);
    {
        HoldSuspendGuard guard;
        Item(sub)->SetOpen(false);
    }
    box->UpdateLayout();
    ExpectRect(box->GetInputSocket(0), 8, 0, 17, 7);
    ExpectRect(box->GetInputSocket(2), 24, 0, 33, 7);
    ExpectRect(box->GetFilterSocket(), 40, 0, 49, 7);
    // A filter whose open socket stands between inputs 0 and 2 goes between.
    {
        HoldSuspendGuard guard;
        Item(sub)->SetFilterLocation(w - 30, 0, w - 30);  // open left edge 21
    }
    box->UpdateLayout();
    ExpectRect(box->GetInputSocket(0), 8, 0, 17, 7);
    ExpectRect(box->GetFilterSocket(), 24, 0, 33, 7);
    ExpectRect(box->GetInputSocket(2), 40, 0, 49, 7);
    EXPECT_EQ(box->HitTestSockets(POINT{10, 3}), -3) << "a closed box offers no socket";
}

TEST_F(Boxes, SnappingFindsTheNearestFreePlaceBetweenTheMargins) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    DMSubop* box = scene.Wrap(sub);  // width 120: inputs 8 and 26, filter 103
    struct Row {
        int index, desired, result, after;
    };
    // Occupied (input 0 moving): input 1 (26, 39) and the filter (103, 116).
    // Free spans: (8, 19) and (42, 96).
    const Row rows[] = {
        {0, 60, 60, 60},  // inside a free span
        {0, 36, 42, 42},  // nearer the second span: pulled onto it, within 9, written back
        {0, 20, 10, 20},  // nearer the first: its end - 9; 10 away, so the marker stays
        {0, 95, 87, 87},  // past the right end: the span's end - 9, within 9
    };
    for (const Row& r : rows) {
        int d = r.desired;
        EXPECT_EQ(box->SnapSocketPosition(r.index, d), r.result) << r.desired;
        EXPECT_EQ(d, r.after) << r.desired;
    }
    // The filter alone on a box without other sockets keeps the margins.
    DMSubop* lone = scene.Box(kValue);
    int d = 2;
    EXPECT_EQ(lone->SnapSocketPosition(-2, d), 8);
    d = 500;
    EXPECT_EQ(lone->SnapSocketPosition(-2, d), 120 - 8 - 9);
    EXPECT_EQ(d, 500) << "far from the result: the desired value stays";
}

TEST_F(Boxes, ANarrowBoxLeavesTheSocketWhereItIs) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    {
        HoldSuspendGuard guard;
        Item(sub)->SetWidth(59);
        Item(sub)->SetInputLocation(1, 20, 0, 20);
    }
    DMSubop* box = scene.Wrap(sub);  // inputs 8 and 20, filter 42..51: no room anywhere
    int d = 30;
    EXPECT_EQ(box->SnapSocketPosition(0, d), 8) << "no free span: the current place";
}

TEST_F(Boxes, DraggingEachHookStoresItsPlaceAsOneLabelledStep) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    DMSubop* box = scene.Wrap(sub);
    ReferenceTarget* cond = AddSub(scene.op.get(), kCondition);
    WireFilter(cond, sub);
    box->UpdateLayout();
    box->UpdateHookVisibility();
    POINT loc = box->GetLocation();

    box->SetHookLocation(box->GetInputHook(0), POINT{loc.x + 64, loc.y - 10});
    int a, b, c;
    Item(sub)->GetInputLocation(0, a, b, c);
    EXPECT_EQ(a, 64);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 64);
    box->SetHookLocation(box->GetFilterHook(), POINT{loc.x + 90, loc.y});
    int fa, fb, fc;
    Item(sub)->GetFilterLocation(fa, fb, fc);
    EXPECT_EQ(fc, 120 - 9 - 81);
    EXPECT_EQ(fa, fc);
    box->SetHookLocation(box->GetOutputHook(), POINT{loc.x + 3, loc.y + 50});
    int ox, oy;
    Item(sub)->GetOutputLocation(ox, oy);
    EXPECT_EQ(ox, 8) << "1 to 7 become 8";
    EXPECT_EQ(oy, 50 - 39);
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Input Move", "Filter Move", "Output  Move"}));

    // Undo restores the place and rebuilds the window once.
    int before = scene.counting()->rebuilds;
    ASSERT_TRUE(theHold.Undo());
    Item(sub)->GetOutputLocation(ox, oy);
    EXPECT_EQ(ox, 8);
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(scene.counting()->rebuilds, before + 1);
}

TEST_F(Boxes, TheFilterFollowsTheRightEdgeWhenTheBoxIsResized) {
    BoxScene scene;
    DMSubop* box = scene.Box(kValue);
    ExpectRect(box->GetFilterSocket(), 103, 0, 112, 7);
    box->SetWidth(160);
    ExpectRect(box->GetFilterSocket(), 143, 0, 152, 7);
}

TEST_F(Boxes, StemsHaveTwoThreeOrFourPointsByTheMarkersOffset) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    struct Row {
        int a;
        size_t points;
    };
    const Row rows[] = {{8, 2}, {12, 4}, {30, 3}};  // offset 0; 4 (at most 8); 22
    for (const Row& r : rows) {
        {
            HoldSuspendGuard guard;
            Item(sub)->SetInputLocation(0, r.a, 0, 8);
        }
        DMSubop* box = scene.Wrap(sub);
        EXPECT_EQ(box->GetInputHook(0)->StemPoints().size(), r.points) << r.a;
    }
}

TEST_F(Boxes, WirePointsLieOnTheMarkersRimFacingTheWire) {
    BoxScene scene;
    ReferenceTarget* sub = WithInputs(scene.op.get(), 2);
    ASSERT_NE(sub, nullptr);
    DMSubop* box = scene.Wrap(sub);
    DMHook* in = box->GetInputHook(0);
    POINT tip = in->GetTipPoint();
    POINT up[2] = {tip, POINT{tip.x, tip.y - 40}};
    POINT p = in->GetWirePoint(up, 2, false);
    EXPECT_EQ(p.x, tip.x);
    EXPECT_EQ(p.y, tip.y - 7) << "straight up: 7 above the centre";
    POINT diagonal[2] = {tip, POINT{tip.x + 30, tip.y - 40}};
    p = in->GetWirePoint(diagonal, 2, false);
    EXPECT_EQ(p.x, tip.x + 4) << "8 along the diagonal (3, -4) / 5, truncated";
    EXPECT_EQ(p.y, tip.y - 6);
    // The input's stem foot meets its socket's top edge centre.
    POINT anchor = box->GetHookAnchor(in);
    POINT foot = in->StemPoints().back();
    POINT origin = in->ShapeOrigin();
    EXPECT_EQ(origin.x + foot.x, anchor.x);
    EXPECT_LE(std::abs(origin.y + foot.y - anchor.y), 2);
}

}  // namespace
}  // namespace dataview_test
