// Painting of hooks: the three markers with their stems in the activity
// colour, nothing for a hidden hook, and the navigator's stems.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"

namespace dataview_test {
namespace {

using HookPaint = DataViewTest;

POINT Add(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }

// A Convert whose input, filter and output are wired, so that all three of
// its hooks show (the other boxes lie far away and are not painted).
struct HookScene {
    BoxScene scene;
    DMSubop* box;
    explicit HookScene(bool active = true) {
        DMSubop* value = scene.Box(kValue, 900, 900);
        DMSubop* condition = scene.Box(kCondition, 900, 900);
        DMSubop* reader = scene.Box(kConvert, 900, 1000);
        box = scene.Box(kConvert, 40, 50);
        new DMWire(scene.map(), value->GetOutputHook(), box->GetInputHook(0));
        new DMWire(scene.map(), condition->GetOutputHook(), box->GetFilterHook());
        new DMWire(scene.map(), box->GetOutputHook(), reader->GetInputHook(0));
        if (!active) {
            HoldSuspendGuard guard;
            box->GetViewItem(0)->Activate(false, nullptr, true);
        }
        box->UpdateLayout();
        box->UpdateHookLayouts();
        box->UpdateHookVisibility();
    }
};

// The last pixel a hook's stem paints: one step before its foot.
POINT LastStemMiddle(DMHook* hook) {
    const auto& stem = hook->StemPoints();
    POINT a = stem[stem.size() - 2], b = stem.back();
    auto sign = [](int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    POINT o = hook->ShapeOrigin();
    return POINT{o.x + b.x - sign(b.x - a.x), o.y + b.y - sign(b.y - a.y)};
}

TEST_F(HookPaint, MarkersAndStemsInTheirColours) {
    for (bool active : {true, false}) {
        HookScene s(active);
        const char* state = active ? "active" : "inactive";
        COLORREF pen = active ? kBlack : kGrey117;
        DMHook* input = s.box->GetInputHook(0);
        DMHook* output = s.box->GetOutputHook();
        DMHook* filter = s.box->GetFilterHook();
        ASSERT_TRUE(input->IsShown() && output->IsShown() && filter->IsShown()) << state;
        OffscreenDC dc(200, 140);
        for (DMHook* h : {input, output, filter}) PaintItem(h, dc.dc(), state);

        // Input: circle in the type's fill colour with the type's letter.
        CVNRawDataType type = input->GetDataType();
        POINT c = input->GetTipPoint();
        EXPECT_EQ(Hex(dc.Pixel(c.x - 5, c.y)), Hex(type.FillColor())) << state << ": circle fill";
        EXPECT_EQ(Hex(dc.Pixel(c.x - 7, c.y)), Hex(pen)) << state << ": circle outline, left";
        EXPECT_EQ(Hex(dc.Pixel(c.x + 7, c.y)), Hex(pen)) << state << ": circle outline, right";
        EXPECT_EQ(Hex(dc.Pixel(c.x + 8, c.y)), Hex(kBackground)) << state << ": the bounds end at x + 8";
        EXPECT_GT(CountInk(dc, RECT{c.x - 4, c.y - 6, c.x + 6, c.y + 8}, pen, type.FillColor()), 3)
            << state << ": the letter in the pen colour";
        POINT stem = LastStemMiddle(input);
        EXPECT_EQ(Hex(dc.Pixel(stem.x, stem.y)), Hex(pen)) << state << ": input stem";

        // Output: a dot in the type's line colour.
        POINT d = Add(output->GetLocation(), output->StemPoints()[0]);
        COLORREF line = output->GetDataType().LineColor();
        EXPECT_EQ(Hex(dc.Pixel(d.x, d.y)), Hex(line)) << state << ": dot";
        EXPECT_EQ(Hex(dc.Pixel(d.x + 2, d.y)), Hex(line)) << state << ": dot's edge";
        EXPECT_EQ(Hex(dc.Pixel(d.x + 3, d.y)), Hex(kBackground)) << state << ": the dot is 5 wide";
        stem = LastStemMiddle(output);
        EXPECT_EQ(Hex(dc.Pixel(stem.x, stem.y)), Hex(pen)) << state << ": output stem";

        // Filter: a triangle in the fill colour of Bool, outlined.
        auto* f = static_cast<DMFilterHook*>(filter);
        POINT loc = filter->GetLocation();
        const POINT* t = f->MarkerPoints();
        POINT apex = Add(loc, t[0]), left = Add(loc, t[1]), right = Add(loc, t[2]);
        POINT inside{(apex.x + left.x + right.x) / 3, (apex.y + left.y + right.y) / 3};
        EXPECT_EQ(Hex(dc.Pixel(inside.x, inside.y)), Hex(CVNRawDataType::Bool.FillColor())) << state << ": triangle fill";
        EXPECT_EQ(Hex(dc.Pixel(left.x, left.y)), Hex(pen)) << state << ": triangle corner";
        EXPECT_EQ(Hex(dc.Pixel((left.x + right.x) / 2, left.y)), Hex(pen)) << state << ": triangle base";
        stem = LastStemMiddle(filter);
        EXPECT_EQ(Hex(dc.Pixel(stem.x, stem.y)), Hex(pen)) << state << ": filter stem";
    }
}

TEST_F(HookPaint, HiddenHooksPaintNothing) {
    BoxScene scene;
    DMSubop* box = scene.Box(kConvert, 40, 50);  // its filter has no source
    ASSERT_FALSE(box->GetFilterHook()->IsShown());
    OffscreenDC dc(200, 140);
    PaintItem(box->GetFilterHook(), dc.dc(), "unwired filter");
    // A closed box hides its unwired inputs.
    {
        HoldSuspendGuard guard;
        box->GetViewItem(0)->SetOpen(false);
    }
    box->UpdateLayout();
    box->UpdateHookVisibility();
    ASSERT_FALSE(box->GetInputHook(0)->IsShown());
    PaintItem(box->GetInputHook(0), dc.dc(), "hidden input");
    EXPECT_EQ(CountOther(dc, RECT{0, 0, 200, 140}, kBackground), 0);
}

// In the navigator a wired hook is its stem in the type's line colour, each
// point scaled from the location; the foot sits on the edge of the box's
// sketch: its top for inputs and the filter, its bottom for the output.
TEST_F(HookPaint, SketchesAreStemsEndingOnTheBoxSketchEdge) {
    HookScene s;
    const float scale = 0.5f;
    const POINT offset{10, 5};
    DMSubop* box = s.box;
    // The box has a hook row above its body.
    int top = int(float(box->GetLocation().y + 7) * scale + float(offset.y));
    int bottom = int(float(top) + 25.0f * scale - 1.0f);
    struct Row {
        const char* kind;
        DMHook* hook;
        int shiftX, shiftY;  // added to every point but the foot before scaling
        int footY;
    };
    const Row rows[] = {
        {"input", box->GetInputHook(0), 2, 0, top},
        {"filter", box->GetFilterHook(), 0, -14, top},
        {"output", box->GetOutputHook(), 0, 0, bottom},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(r.hook->IsLinked()) << r.kind;
        OffscreenDC dc(200, 140);
        Checked(dc.dc(), [&](CDC* d) { r.hook->DrawSketch(d, scale, offset); }, r.kind);
        const auto& stem = r.hook->StemPoints();
        POINT loc = r.hook->GetLocation();
        COLORREF color = r.hook->GetDataType().LineColor();
        POINT first{int(float(loc.x + stem[0].x + r.shiftX) * scale + float(offset.x)),
                    int(float(loc.y + stem[0].y + r.shiftY) * scale + float(offset.y))};
        EXPECT_EQ(Hex(dc.Pixel(first.x, first.y)), Hex(color)) << r.kind << ": the marker end";
        int footX = int(float(loc.x + stem.back().x + (r.shiftX == 2 ? 2 : 0)) * scale + float(offset.x));
        int step = r.footY == top ? -1 : 1;
        EXPECT_EQ(Hex(dc.Pixel(footX, r.footY + step)), Hex(color)) << r.kind << ": last pixel before the foot";
        EXPECT_EQ(Hex(dc.Pixel(footX, r.footY)), Hex(kBackground)) << r.kind << ": the foot's own pixel is left out";
        EXPECT_EQ(Hex(dc.Pixel(footX, r.footY - step)), Hex(kBackground)) << r.kind << ": nothing inside the box";
    }
    // A hook without a wire has no sketch.
    OffscreenDC dc(200, 140);
    box->GetOutputHook()->GetLinkedItem(0)->Delete(true);
    box->GetOutputHook()->DrawSketch(dc.dc(), scale, offset);
    EXPECT_EQ(CountOther(dc, RECT{0, 0, 200, 140}, kBackground), 0);
}

}  // namespace
}  // namespace dataview_test
