// Wires: linking sockets (plain, converted, refused), connecting and
// disconnecting in the core, geometry, hit tests, selection, colours and the
// pieces that draw jumps.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMWire.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {
namespace {

// The Value sub-operator's output type parameter (0) and its choices.
enum ValueType { kBool = 0, kInt = 1, kReal = 2, kTime = 3 };

// The type goes in with the hold suspended, so this write records no undo step of its own. The
// guard is released on return. Callers finish this before they wrap the sub-operator or draw a
// wire from it.
ReferenceTarget* ValueOf(PFDataOperator* op, int type, int x = 100, int y = 0) {
    ReferenceTarget* v = AddSub(op, kValue, x, y);
    HoldSuspendGuard guard;
    v->GetParamBlock(0)->SetValue(0, 0, type);
    return v;
}

using Wires = DataViewTest;

// One filter hook is held against five sources that differ in output type. Bool passes the exact
// test; Int, Real and Time pass the converted test; Vector passes neither.
TEST_F(Wires, LinkTestsFollowKindsTypesOwnersAndLoops) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    DMSubop* real = scene.Wrap(ValueOf(op, kReal));
    DMSubop* boolean = scene.Wrap(ValueOf(op, kBool));
    DMSubop* integer = scene.Wrap(ValueOf(op, kInt));
    DMSubop* time = scene.Wrap(ValueOf(op, kTime));
    DMSubop* vector = scene.Box(Class_ID(0x43ca070c, 0x21083d00));
    DMSubop* out = scene.Box(kOutputStandard, 100, 200);
    DMHook* filter = out->GetFilterHook();
    ASSERT_NE(filter, nullptr);

    // The two flags exclude one another: a Bool source can link exactly and therefore answers
    // false to the converted test. Two false flags mean the link is refused outright.
    struct Row {
        const char* source;
        DMSubop* box;
        bool exact, converted;
    };
    const Row rows[] = {
        {"Bool", boolean, true, false},
        {"Int", integer, false, true},
        {"Real", real, false, true},
        {"Time", time, false, true},
        {"Vector", vector, false, false},
    };
    // The exact test must give the same answer from either end, so it is asked of the filter hook
    // and of the output hook. The converted test is asked from the filter side.
    for (const Row& r : rows) {
        EXPECT_EQ(filter->CanLinkExact(r.box->GetOutputHook()), r.exact) << r.source;
        EXPECT_EQ(r.box->GetOutputHook()->CanLinkExact(filter), r.exact) << r.source << " from the output side";
        EXPECT_EQ(filter->CanLinkConverted(r.box->GetOutputHook()), r.converted) << r.source;
    }
    // Kinds: an output never links to an output, an input never to an input.
    EXPECT_FALSE(real->GetOutputHook()->CanLinkExact(boolean->GetOutputHook()));
    // Same owner refused.
    DMSubop* convert = scene.Box(kConvert, 300, 100);
    ASSERT_GT(convert->NumInputHooks(), 0);
    EXPECT_FALSE(convert->GetFilterHook()->CanLinkExact(convert->GetOutputHook()));
}

// a feeds b and b feeds c, so a link from the output of c to the input of a would close the ring
// a, b, c, a. The two hooks tested are not wired to each other directly; the loop shows only when
// the chain through b is followed.
TEST_F(Wires, ALinkClosingAReferenceLoopIsRefused) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    ReferenceTarget* a = AddSub(op, kConvert);
    ReferenceTarget* b = AddSub(op, kConvert);
    ReferenceTarget* c = AddSub(op, kConvert);
    Wire(a, b, 0);
    Wire(b, c, 0);
    DMSubop* boxA = scene.Wrap(a);
    DMSubop* boxC = scene.Wrap(c);
    DMHook* out = boxC->GetOutputHook();
    DMHook* in = boxA->GetInputHook(0);
    CVNRawDataType from = out->GetDataType(), to = in->GetDataType();
    bool typesFit = from == to || CanConvertDataType(from, to);
    // The types are checked first so that the two refusals below can be put down to the loop. If
    // the types did not fit, both link tests would answer false even without a loop.
    ASSERT_TRUE(typesFit) << "the convert chain's ends fit each other";
    EXPECT_FALSE(in->CanLinkExact(out));
    EXPECT_FALSE(in->CanLinkConverted(out));
}

// Building a DMWire between two hooks is what makes the connection: the test does not write the
// core input itself. The caller opens and accepts the hold around the constructor, so the write
// belongs to that step, and one Undo clears the input and one Redo restores it.
TEST_F(Wires, ConnectingWritesTheCoreInputInsideTheCallersStep) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    DMSubop* source = scene.Wrap(ValueOf(op, kReal));
    DMSubop* target = scene.Box(kOutputStandard, 100, 200);
    theHold.Begin();
    // The output hook comes first and the input hook second. The constructor attaches the wire to
    // both and stores the source's node as input 0 of the target.
    auto* wire = new DMWire(scene.map(), source->GetOutputHook(), target->GetInputHook(0));
    theHold.Accept("Wire Sub-Operators");
    EXPECT_EQ(Item(target->GetSubOperator(0))->GetInputNode(0), source->GetSubOperator(0));
    EXPECT_EQ(wire->GetLink(0), source->GetOutputHook());
    // A single wire is attached here, yet the count is 2, so NumLinks must not be read as the
    // number of wires.
    EXPECT_EQ(source->GetOutputHook()->NumLinks(), 2);
    EXPECT_EQ(target->GetInputHook(0)->GetLinkedItem(0), wire);
    EXPECT_EQ(target->GetInputHook(0)->GetLinkedSubOperator(0), source->GetSubOperator(0));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Item(target->GetSubOperator(0))->GetInputNode(0), nullptr);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(Item(target->GetSubOperator(0))->GetInputNode(0), source->GetSubOperator(0));
}

// The core links are made first and the DMWire objects are then laid over them. Deleting a wire
// has to clear the core input as well as detach the hooks, and what stays on show afterwards
// depends on whether the box is open.
TEST_F(Wires, DeletingAWireHidesWhatAnUnwiredSocketHides) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        BoxScene scene;
        PFDataOperator* op = scene.op.get();
        ReferenceTarget* v = ValueOf(op, kReal);
        ReferenceTarget* cond = AddSub(op, kCondition, 300, 0);
        ReferenceTarget* out = AddSub(op, kOutputStandard, 100, 200);
        Wire(v, out, 0);
        WireFilter(cond, out);
        {
            // The open state is set before the box is wrapped, and with the hold suspended so that
            // it adds no undo step.
            HoldSuspendGuard guard;
            Item(out)->SetOpen(open);
        }
        DMSubop* source = scene.Wrap(v);
        DMSubop* condition = scene.Wrap(cond);
        DMSubop* target = scene.Wrap(out);
        auto* wire = new DMWire(scene.map(), source->GetOutputHook(), target->GetInputHook(0));
        auto* filterWire = new DMWire(scene.map(), condition->GetOutputHook(), target->GetFilterHook());
        EXPECT_TRUE(target->GetFilterHook()->IsShown());
        wire->Delete(true);
        EXPECT_EQ(Item(out)->GetInputNode(0), nullptr);
        EXPECT_EQ(target->GetInputHook(0)->GetShownFlag(), open) << "a closed box shows only wired inputs";
        EXPECT_EQ(source->GetOutputHook()->NumLinkedItems(), 0);
        // Deleting the filter wire hides its hook whether the box is open or closed, whereas the
        // data input above stays shown in an open box.
        filterWire->Delete(true);
        EXPECT_EQ(Item(out)->GetFilterNode(), nullptr);
        EXPECT_FALSE(target->GetFilterHook()->IsShown()) << "an unwired filter hook is hidden";
        // Both wires are gone by now, so the closed box has no input left to show and must have
        // shrunk to a height of 27. Measuring before the second deletion would test a different
        // layout.
        if (!open) {
            EXPECT_FALSE(target->HasInputs());
            EXPECT_EQ(target->GetRect().bottom - target->GetRect().top, 27) << "the closed layout was rebuilt";
        }
    }
}

// The hook alone is moved, 40 to the right at the same height, and the wire is not touched. Its
// last point must still follow, which shows that the hook passes its move on to the wire.
TEST_F(Wires, MovingAHookMovesTheEndsOfItsWires) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    DMSubop* source = scene.Wrap(ValueOf(op, kReal, 100, 0));
    DMSubop* target = scene.Box(kOutputStandard, 100, 200);
    auto* wire = new DMWire(scene.map(), source->GetOutputHook(), target->GetInputHook(0));
    POINT before = wire->Points().back();
    DMHook* in = target->GetInputHook(0);
    POINT tip = in->GetTipPoint();
    in->SetLocation(POINT{tip.x + 40, tip.y}, false);
    POINT after = wire->Points().back();
    EXPECT_NE(after.x, before.x);
    // The end sits where the routed path's last segment meets the marker.
    const std::vector<POINT>& points = wire->Points();
    // The next line reads the last point but one. With fewer than two points, size() - 2 would
    // wrap round to a huge index.
    ASSERT_GE(points.size(), 2u);
    POINT path[2] = {points[points.size() - 2], in->GetTipPoint()};
    POINT expected = in->GetWirePoint(path, 2, true);
    EXPECT_EQ(after.x, expected.x);
    EXPECT_EQ(after.y, expected.y);
}

// The wire has no hooks and gets its points by hand, so the numbers below do not depend on
// routing. Like the other wire without hooks in these tests, it is passed to scene.Own.
TEST_F(Wires, GeometryHitTestsAndSegmentClasses) {
    BoxScene scene;
    auto* wire = new DMWire(scene.map(), nullptr, nullptr);
    scene.Own(wire);
    wire->SetPoints({POINT{10, 10}, POINT{10, 50}, POINT{60, 50}});
    // The points span x 10 to 60 and y 10 to 50. The rectangle is that span grown by 5 on each
    // side, which gives 5, 5, 65, 55.
    RECT r = wire->GetRect();
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 65);
    EXPECT_EQ(r.bottom, 55);
    struct Hit {
        POINT p;
        bool hit;
    };
    // The line is hit up to 2 pixels away: x 12 and x 8 hit the vertical segment at x 10, x 13
    // misses, and y 52 hits the horizontal one at y 50. The corner (10, 50) is a miss although it
    // lies on the wire.
    const Hit hits[] = {{{12, 30}, true}, {{13, 30}, false}, {{8, 30}, true}, {{10, 50}, false}, {{30, 52}, true}};
    for (const Hit& h : hits) EXPECT_EQ(wire->HitTestPolyline(h.p), h.hit) << h.p.x << "," << h.p.y;

    const RECT box{20, 20, 40, 40};
    struct Segment {
        POINT s, e;
        int hit;
    };
    // Results by where the ends lie: 0 for no contact, 1 for both ends inside, 2 for a segment
    // passing through with both ends outside, 4 for one that starts inside and leaves, 8 for one
    // that enters and ends inside. Swapping the ends of a segment can thus turn 4 into 8.
    const Segment segments[] = {
        {{0, 0}, {0, 10}, 0}, {{25, 25}, {35, 25}, 1}, {{30, 0}, {30, 60}, 2}, {{25, 30}, {60, 30}, 4}, {{0, 30}, {25, 30}, 8},
    };
    for (const Segment& s : segments) EXPECT_EQ(ClassifySegment(box, s.s, s.e), s.hit);
    // The location stays at the origin although the first point is (10, 10), so it cannot be used
    // to find where a wire is drawn.
    EXPECT_EQ(wire->GetLocation().x, 0);
    EXPECT_EQ(wire->GetLocation().y, 0);

    HitRecord code{0, -1};
    POINT view = scene.map()->GetViewOrigin();
    // Mouse points are in window coordinates and wire points in map coordinates, so the view
    // origin is subtracted. The result stands for (10, 30), on the vertical segment, and the hit
    // code changes from 0 to 18.
    EXPECT_TRUE(wire->OnRButtonDown(0, POINT{10 - view.x, 30 - view.y}, code));
    EXPECT_EQ(code.code, 18);
}

TEST_F(Wires, SelectionColoursAndLabels) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    DMSubop* real = scene.Wrap(ValueOf(op, kReal));
    DMSubop* boolean = scene.Wrap(ValueOf(op, kBool));
    DMSubop* target = scene.Box(kOutputStandard, 100, 200);
    DMSubop* other = scene.Box(kOutputStandard, 300, 200);
    auto* plain = new DMWire(scene.map(), real->GetOutputHook(), target->GetInputHook(0));
    auto* filter = new DMWire(scene.map(), boolean->GetOutputHook(), target->GetFilterHook());
    auto* realFilter = new DMWire(scene.map(), real->GetOutputHook(), other->GetFilterHook());
    CVNRawDataType in = target->GetInputHook(0)->GetDataType();
    // A wire whose types match takes the colour of the type; one that needs a conversion is drawn
    // in 0x0000FF, which is red in a COLORREF. The expected value follows the type the input
    // reports, while the Real wire into a Bool filter below is the sure case of a conversion.
    EXPECT_EQ(plain->GetColor(), in == CVNRawDataType::Real ? CVNRawDataType::Real.LineColor() : COLORREF(0x0000FF));
    EXPECT_EQ(filter->GetColor(), CVNRawDataType::Bool.LineColor());
    EXPECT_EQ(realFilter->GetColor(), COLORREF(0x0000FF));

    {
        // The hold is suspended because the test later expects zero undo steps; renaming the boxes
        // must not add any.
        HoldSuspendGuard guard;
        for (DMSubop* box : {real, target}) {
            Item(box->GetSubOperator(0))->UseDynamicName(false, false);
            Item(box->GetSubOperator(0))->SetName(CStr(box == real ? "A" : "B"));
        }
    }
    EXPECT_STREQ(plain->GetLabel().data(), " wire from output ofA to input ofB");

    // The order matters: this call comes while the wire is unselected and must record nothing. The
    // final list of exactly two labels then accounts for the select and the second deselect alone.
    plain->Deselect(true);
    EXPECT_EQ(theHold.NumUndoSteps(), 0) << "deselecting an unselected wire records nothing";
    plain->Select(true, true);
    EXPECT_TRUE(plain->IsSelected());
    EXPECT_EQ(plain->GetColor(), COLORREF(0x52EBF7));
    plain->Deselect(true);
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));
}

TEST_F(Wires, CrossingsSplitSegmentsIntoStraightPiecesAndJumps) {
    BoxScene scene;
    auto* wire = new DMWire(scene.map(), nullptr, nullptr);
    scene.Own(wire);
    wire->SetPoints({POINT{0, 0}, POINT{100, 0}, POINT{100, 50}});
    // In the expected pieces kind 1 is a straight run and 2 a jump, and orientation 1 is
    // horizontal and 0 vertical. The size check guards the indexing below it; its failure leaves
    // the lambda, not the whole test.
    auto expectPieces = [&](std::vector<WirePiece> expected) {
        std::vector<WirePiece> got = wire->GetPieces();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start.x, expected[i].start.x) << i;
            EXPECT_EQ(got[i].start.y, expected[i].start.y) << i;
            EXPECT_EQ(got[i].end.x, expected[i].end.x) << i;
            EXPECT_EQ(got[i].end.y, expected[i].end.y) << i;
            EXPECT_EQ(got[i].kind, expected[i].kind) << i;
            EXPECT_EQ(got[i].orientation, expected[i].orientation) << i;
        }
    };
    // A jump reaches 5 pixels to either side of its crossing: 40 gives 35 to 45, with straight
    // pieces from 0 to 35 and from 45 to 100. The vertical segment has no crossing and stays
    // whole.
    EXPECT_TRUE(wire->SetCrossings({POINT{40, 0}}));
    expectPieces({{{0, 0}, {35, 0}, 1, 1}, {{35, 0}, {45, 0}, 2, 1}, {{45, 0}, {100, 0}, 1, 1}, {{100, 0}, {100, 50}, 1, 0}});
    // Two crossings 3 pixels apart: the second falls into the first's jump.
    EXPECT_TRUE(wire->SetCrossings({POINT{40, 0}, POINT{43, 0}}));
    // 43 lies inside 35 to 45, so the pieces are the same as for one crossing; the jump is not
    // stretched to 48.
    expectPieces({{{0, 0}, {35, 0}, 1, 1}, {{35, 0}, {45, 0}, 2, 1}, {{45, 0}, {100, 0}, 1, 1}, {{100, 0}, {100, 50}, 1, 0}});
    // Two pixels after the corner: the jump starts at the corner itself.
    EXPECT_TRUE(wire->SetCrossings({POINT{100, 2}}));
    // A crossing at y 2 would start its jump at -3, which is cut to 0, while the far end stays at
    // 2 + 5 = 7. No empty straight piece is put before the jump.
    expectPieces({{{0, 0}, {100, 0}, 1, 1}, {{100, 0}, {100, 7}, 2, 0}, {{100, 7}, {100, 50}, 1, 0}});
    // The return value tells whether there is a jump to draw. With none, the piece list is left
    // empty and does not hold the plain segments, so a caller has to draw those from the points.
    EXPECT_FALSE(wire->SetCrossings({}));
    EXPECT_TRUE(wire->GetPieces().empty());
    EXPECT_FALSE(wire->SetCrossings({POINT{100, 0}})) << "a crossing on a corner gets no jump";
}

}  // namespace
}  // namespace dataview_test
