// Painting of wires: colours, jumps over crossing wires, the stepped
// arrowhead, selected wires painted again over the boxes, and the sketch.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"

namespace dataview_test {
namespace {

using WirePaint = DataViewTest;

// COLORREF keeps red in its lowest byte, so this is red 247, green 235, blue 82, the same colour
// as kPartner.
constexpr COLORREF kSelectedWire = 0x52EBF7;
// Pure red, since the low byte of a COLORREF is the red channel.
constexpr COLORREF kMismatch = 0x0000FF;

// The Value's output type parameter: 1 Int, 2 Real.
ReferenceTarget* ValueOf(PFDataOperator* op, int type) {
    ReferenceTarget* v = AddSub(op, kValue, 900, 900);
    HoldSuspendGuard guard;
    v->GetParamBlock(0)->SetValue(0, 0, type);
    return v;
}

// A wire from a Value of a type into a Switch's first input (Real), laid
// along a path of our own (the boxes lie far outside the picture).
struct WireScene {
    // Declared first, so the graph and its map exist before the constructor body adds and wraps
    // the two boxes.
    BoxScene scene;
    DMSubop* source;
    DMSubop* target;
    DMWire* wire;
    // The wire gets real hooks at both ends, so its colour comes from their types, while its
    // course comes from the path alone.
    explicit WireScene(int valueType, std::vector<POINT> path) {
        source = scene.Wrap(ValueOf(scene.op.get(), valueType));
        ReferenceTarget* sw = AddSub(scene.op.get(), kSwitch, 900, 1000);
        {
            // The guard has its own block and ends before the Switch is wrapped and the wire is
            // built.
            HoldSuspendGuard guard;
            sw->GetParamBlock(0)->SetCount(1, 2);
        }
        target = scene.Wrap(sw);
        wire = new DMWire(scene.map(), source->GetOutputHook(), target->GetInputHook(0));
        // Set after construction, so the tests know each pixel of the route whatever the positions
        // of the two boxes.
        wire->SetPoints(path);
    }
};

// Down 40, right 80, down 40: both segment directions and two corners. The last segment points
// down, so the arrowhead lies in rows 91 to 99 of column 110.
const std::vector<POINT> kPath = {POINT{30, 20}, POINT{30, 60}, POINT{110, 60}, POINT{110, 100}};

TEST_F(WirePaint, ColourFollowsTheTypesAndTheSelection) {
    struct Row {
        const char* name;
        int valueType;
        bool selected;
        COLORREF expected;
    };
    // The Switch input is Real: type 2 matches it and gives the Real line colour, type 1 (Int)
    // does not and gives red. The selected row has matching types, so only the selection can
    // change its colour.
    const Row rows[] = {
        {"same types", 2, false, CVNRawDataType::Real.LineColor()},
        {"different types", 1, false, kMismatch},
        {"selected", 2, true, kSelectedWire},
    };
    for (const Row& r : rows) {
        WireScene s(r.valueType, kPath);
        if (r.selected) {
            HoldSuspendGuard guard;
            s.wire->Select(true, false);
        }
        OffscreenDC dc(160, 120);
        PaintItem(s.wire, dc.dc(), r.name);
        EXPECT_EQ(Hex(dc.Pixel(30, 20)), Hex(r.expected)) << r.name << ": first point";
        EXPECT_EQ(Hex(dc.Pixel(30, 45)), Hex(r.expected)) << r.name << ": vertical segment";
        EXPECT_EQ(Hex(dc.Pixel(70, 60)), Hex(r.expected)) << r.name << ": horizontal segment";
        // 20 pixels above the end, well clear of the arrowhead, so this reads the plain line.
        EXPECT_EQ(Hex(dc.Pixel(110, 80)), Hex(r.expected)) << r.name << ": last segment";
        EXPECT_EQ(Hex(dc.Pixel(31, 45)), Hex(kBackground)) << r.name << ": one pixel wide";
    }
}

TEST_F(WirePaint, JumpsHopAboveHorizontalAndLeftOfVerticalSegments) {
    WireScene s(2, kPath);
    // One crossing in the middle of the horizontal segment and one in the middle of the last
    // vertical one, so each hop has straight line on both sides.
    ASSERT_TRUE(s.wire->SetCrossings({POINT{70, 60}, POINT{110, 80}}));
    OffscreenDC dc(160, 120);
    PaintItem(s.wire, dc.dc(), "jumps");
    COLORREF c = CVNRawDataType::Real.LineColor();
    // Horizontal crossing at (70, 60): the line breaks, the hop is the upper half.
    EXPECT_EQ(Hex(dc.Pixel(70, 60)), Hex(kBackground)) << "gap under the hop";
    EXPECT_EQ(Hex(dc.Pixel(70, 55)), Hex(c)) << "top of the hop, 5 above";
    EXPECT_EQ(Hex(dc.Pixel(70, 64)), Hex(kBackground)) << "no lower half";
    // 8 pixels from the crossing, beyond the hop's reach of 5, so the plain line must have resumed
    // here and at 78.
    EXPECT_EQ(Hex(dc.Pixel(62, 60)), Hex(c)) << "line before the jump";
    EXPECT_EQ(Hex(dc.Pixel(78, 60)), Hex(c)) << "line after the jump";
    // Vertical crossing at (110, 80): the hop is the left half.
    EXPECT_EQ(Hex(dc.Pixel(110, 80)), Hex(kBackground)) << "gap beside the hop";
    EXPECT_EQ(Hex(dc.Pixel(105, 80)), Hex(c)) << "left of the hop, 5 left";
    EXPECT_EQ(Hex(dc.Pixel(114, 80)), Hex(kBackground)) << "no right half";
    EXPECT_EQ(Hex(dc.Pixel(110, 70)), Hex(c)) << "line before the jump";
    // 10 above the end, one pixel before the arrowhead begins.
    EXPECT_EQ(Hex(dc.Pixel(110, 90)), Hex(c)) << "line after the jump";
}

// The arrowhead at the last point E: 1 pixel wide for the last 2 pixels
// before E, 3 wide from 3 to 6 before it and 5 wide from 7 to 9 before it.
TEST_F(WirePaint, ArrowheadStepsFromFiveToThreeToOnePixel) {
    struct Row {
        const char* direction;
        POINT before;
        POINT along;   // unit step toward E
        POINT across;  // unit step across the segment
    };
    const POINT e{40, 40};
    const Row rows[] = {
        {"down", POINT{40, 10}, POINT{0, 1}, POINT{1, 0}},
        {"up", POINT{40, 70}, POINT{0, -1}, POINT{1, 0}},
        {"right", POINT{10, 40}, POINT{1, 0}, POINT{0, 1}},
        {"left", POINT{70, 40}, POINT{-1, 0}, POINT{0, 1}},
    };
    // Indexed by the distance from E. The 0 at index 0 means E itself stays unpainted, and the 0
    // at index 10 means the head has ended, as no line is drawn here to continue it.
    const int widths[11] = {0, 1, 1, 3, 3, 3, 3, 5, 5, 5, 0};
    for (const Row& r : rows) {
        OffscreenDC dc(80, 80);
        // DrawEndMarker is given no colour and draws with the pen selected in the DC. The old pen
        // goes back before DeleteObject, because a pen must not be deleted while it is selected.
        HPEN pen = CreatePen(PS_SOLID, 1, kBlack);
        HGDIOBJ old = SelectObject(dc.dc()->m_hDC, pen);
        DMWire::DrawEndMarker(dc.dc(), e, r.before);
        SelectObject(dc.dc()->m_hDC, old);
        DeleteObject(pen);
        int total = 0;
        for (int d = 0; d <= 10; ++d) {
            int width = 0;
            // Scans 4 pixels to each side although the widest step reaches only 2, so a head that
            // is too wide is counted too.
            for (int k = -4; k <= 4; ++k) {
                // Steps back from E by d and sideways by k. For "down" with d = 7 and k = -2 this
                // is (38, 33), the left edge of the 5 wide part.
                int x = e.x - d * r.along.x + k * r.across.x, y = e.y - d * r.along.y + k * r.across.y;
                if (dc.Pixel(x, y) == kBlack) {
                    ++width;
                    // Keeps each row centred on the segment: widths 5, 3 and 1 allow offsets of up
                    // to 2, 1 and 0.
                    EXPECT_LE(std::abs(k), widths[d] / 2) << r.direction << " at " << d;
                }
            }
            EXPECT_EQ(width, widths[d]) << r.direction << ", " << d << " pixels before the end";
            total += width;
        }
        // The scan sees only a band around the segment. Comparing its total, 2 x 1 + 4 x 3 + 3 x 5
        // = 29, with the whole picture finds stray pixels elsewhere.
        EXPECT_EQ(CountColor(dc, RECT{0, 0, 80, 80}, kBlack), total) << r.direction << ": nothing else";
    }
    // A painted wire carries it at its last point.
    WireScene s(2, kPath);
    OffscreenDC dc(160, 120);
    PaintItem(s.wire, dc.dc(), "wire");
    COLORREF c = CVNRawDataType::Real.LineColor();
    // The end is (110, 100), so row 91 is 9 before it and column 108 is the left edge of the 5
    // wide part.
    EXPECT_EQ(Hex(dc.Pixel(108, 91)), Hex(c)) << "5 wide 9 above the end";
    EXPECT_EQ(Hex(dc.Pixel(112, 93)), Hex(c));
    EXPECT_EQ(Hex(dc.Pixel(108, 94)), Hex(kBackground)) << "3 wide from 6 above";
    EXPECT_EQ(Hex(dc.Pixel(109, 94)), Hex(c));
    EXPECT_EQ(Hex(dc.Pixel(109, 98)), Hex(kBackground)) << "1 wide for the last 2";
    EXPECT_EQ(Hex(dc.Pixel(110, 99)), Hex(c));
}

TEST_F(WirePaint, SketchEndsAtTheTargetTipWithoutJumpsOrArrowhead) {
    WireScene s(2, kPath);
    // Without a crossing, the unbroken line checked below would prove nothing about jumps.
    s.wire->SetCrossings({POINT{70, 60}});
    POINT tip = s.target->GetInputHook(0)->GetTipPoint();
    // Scaled so that the target's tip (far away) lands inside the picture.
    const float scale = 0.1f;
    const POINT offset{20, 10};
    OffscreenDC dc(200, 200);
    Checked(dc.dc(), [&](CDC* d) { s.wire->DrawSketch(d, scale, offset); }, "DrawSketch");
    COLORREF c = CVNRawDataType::Real.LineColor();
    // The expected mapping: scale, then offset, then truncate. The path's points become (23, 12),
    // (23, 16), (31, 16) and (31, 20).
    auto at = [&](POINT p) {
        return POINT{int(float(p.x) * scale + float(offset.x)), int(float(p.y) * scale + float(offset.y))};
    };
    POINT first = at(kPath[0]), second = at(kPath[1]), third = at(kPath[2]), last = at(kPath[3]);
    EXPECT_EQ(Hex(dc.Pixel(first.x, first.y)), Hex(c));
    // This is (27, 16), exactly where the crossing (70, 60) lands, so a jump would leave a gap
    // here.
    EXPECT_EQ(Hex(dc.Pixel((second.x + third.x) / 2, third.y)), Hex(c)) << "the horizontal piece, unbroken";
    EXPECT_EQ(Hex(dc.Pixel(third.x, third.y)), Hex(c)) << "the third point";
    EXPECT_EQ(Hex(dc.Pixel(last.x, last.y)), Hex(kBackground)) << "the last routed point is replaced";
    POINT end = at(tip);
    EXPECT_GT(end.y, last.y + 10) << "the sketch runs on to the target's tip";
    EXPECT_EQ(Hex(dc.Pixel(end.x, end.y)), Hex(kBackground)) << "whose pixel is left out";
    // The last piece runs straight from the third point to the tip, so its midpoint must carry the
    // line colour.
    EXPECT_EQ(Hex(dc.Pixel(third.x + (end.x - third.x) / 2, third.y + (end.y - third.y) / 2)), Hex(c))
        << "halfway from the third point to the tip";
}

// The window paints every item, then the selected wires once more: a
// selected wire lies over the boxes it passes; the second pass paints
// nothing else.
TEST_F(WirePaint, SelectedWiresArePaintedAgainOverTheBoxes) {
    // The unselected run shows that the second pass paints nothing by itself, the selected run
    // that it paints only the wire.
    for (bool selected : {false, true}) {
        Fixture f = ChainFixture();
        MapWindow window(f.op.get());
        DataMap* map = window.map();
        // The wire from the Value into the Convert, laid across the Output's body.
        DMSubop* output = nullptr;
        DMWire* wire = nullptr;
        // Visits items of every kind, since it looks for a box and a wire in one walk, and hands
        // both back through the pointers it was given.
        struct Find : GraphCallback {
            ReferenceTarget* outputSub;
            DMSubop** output;
            DMWire** wire;
            ReferenceTarget* convert;
            Find(ReferenceTarget* o, ReferenceTarget* c, DMSubop** out, DMWire** w)
                : GraphCallback(RUNTIME_CLASS(DMItem)), outputSub(o), output(out), wire(w), convert(c) {}
            BYTE Visit(DMItem* item) override {
                if (auto* box = dynamic_cast<DMSubop*>(item))
                    if (box->GetSubOperator(0) == outputSub) *output = box;
                // Matching the Convert alone is not enough: the hook must also be a DMInputHook,
                // which rules out wires ending at another kind of hook on that box.
                if (auto* w = dynamic_cast<DMWire*>(item))
                    if (w->GetTargetHook()->GetOperator()->GetSubOperator(0) == convert &&
                        w->GetTargetHook()->IsKindOf(RUNTIME_CLASS(DMInputHook)))
                        *wire = w;
                return 0;
            }
        } find(f.subs[3], f.subs[1], &output, &wire);
        map->ApplyCallback(&find);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(wire, nullptr);
        POINT o = output->GetLocation();
        int y = o.y + 7 + 12;
        // Enters from 20 left of the box, runs 60 into it and then turns down, so the point read
        // later, 50 in, lies on the horizontal piece.
        wire->SetPoints({POINT{o.x - 20, y}, POINT{o.x + 60, y}, POINT{o.x + 60, y + 40}});
        if (selected) {
            HoldSuspendGuard guard;
            wire->Select(true, false);
        }
        map->InvalidateMapRect(RECT{-500, -500, 1000, 1000});
        OffscreenDC dc(400, 300);
        OnPaintCallback paint(dc.dc());
        map->ApplyCallback(&paint);
        // A copy of the first pass, taken before the selected wires are painted, to compare with
        // pixel by pixel.
        OffscreenDC before(400, 300);
        BitBlt(before.dc()->m_hDC, 0, 0, 400, 300, dc.dc()->m_hDC, 0, 0, SRCCOPY);
        OnPaintSelectedWiresCallback again(dc.dc());
        // The visitor is bound to this DC, so Checked's scratch run paints here as well and the
        // pass runs twice. The copy above predates both runs, so the comparison covers them.
        Checked(dc.dc(), [&](CDC*) { map->ApplyCallback(&again); }, "selected wires");
        POINT inBody{o.x + 50, y};
        if (selected) {
            EXPECT_EQ(Hex(dc.Pixel(inBody.x, inBody.y)), Hex(kSelectedWire)) << "over the Output's body";
        }
        // Counts only pixels whose colour differs. Where the first pass already showed the
        // selected wire, painting it again changes nothing.
        int changed = 0;
        for (int yy = 0; yy < 300; ++yy)
            for (int xx = 0; xx < 400; ++xx)
                if (dc.Pixel(xx, yy) != before.Pixel(xx, yy)) {
                    ++changed;
                    EXPECT_TRUE(selected) << "an unselected scene is not painted again";
                    EXPECT_EQ(Hex(dc.Pixel(xx, yy)), Hex(kSelectedWire)) << xx << "," << yy;
                }
        if (!selected) {
            EXPECT_EQ(changed, 0);
        }
    }
}

}  // namespace
}  // namespace dataview_test
