// Painting of group frames: colours by state, the padlock, the colour and
// comments marks, highlight outlines, the title, the opaque fill on a plain
// DC, the sketch, and the frames the paint visitor puts behind their members.
#include <gtest/gtest.h>

#include "common/PluginCommon.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/object/Hold.h"
#include "tests/dataoperator/dataview/groups/GroupTestSupport.h"
#include "tests/dataoperator/dataview/itemdraw/ItemDrawSupport.h"

namespace dataview_test {
namespace {

using GroupPaint = DataViewTest;

// The three channels differ, so a paint that swapped red and blue would miss this colour. The two
// greys below have equal bytes and read the same in either order.
constexpr COLORREF kGroupColour = RGB(60, 150, 90);
constexpr COLORREF kTitleBar = 0x787878;
constexpr COLORREF kClosedOutline = 0xA0A0A0;

// One group around a Value box, in a graph window.
struct GroupScene {
    // Members are destroyed in reverse order, so the window and its map go before the operator
    // they were built on. Keep `op` declared ahead of `window`.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* value;
    ReferenceTarget* object;
    std::unique_ptr<MapWindow> window;
    DMGroup* group = nullptr;
    // `prepare` runs after the default colour and name are set, so a test can override either, as
    // the long name test does. It also runs before the window exists, so the map is built from the
    // finished state.
    GroupScene(bool open, const std::function<void(IPDViewGroup*)>& prepare = nullptr) {
        value = AddSub(op.get(), kValue, 60, 70);
        object = AddGroup(op.get(), {value}, open);
        {
            // The inner block ends the guard's life before the window is created.
            HoldSuspendGuard guard;
            Group(object)->SetColor(int(kGroupColour));
            Group(object)->SetName(CStr("Gr"));
            if (prepare) prepare(Group(object));
        }
        window = std::make_unique<MapWindow>(op.get());
        group = GroupItem(window->map(), object);
    }
    // A layout rectangle of the group in window pixels.
    RECT Window(RECT r) {
        // Layout rectangles are relative to the item's location: adding it gives map coordinates,
        // and subtracting the view origin gives window pixels. With a location of (50, 60) and a
        // view origin of (10, 20), a layout corner at (0, 0) lands on (40, 40).
        POINT loc = group->GetLocation();
        POINT view = group->GetDataMap()->GetViewOrigin();
        OffsetRect(&r, loc.x - view.x, loc.y - view.y);
        return r;
    }
};

// LR_SHARED leaves the bitmap with the system, so callers must not delete the handle. A failed
// load gives null, which the padlock check asserts against before reading pixels.
HBITMAP Picture(int id) {
    return static_cast<HBITMAP>(
        LoadImage(CorvaneShared::PluginModuleHandle(), MAKEINTRESOURCE(id), IMAGE_BITMAP, 16, 12, LR_SHARED));
}

TEST_F(GroupPaint, FrameTitleBarAndMarksFollowTheGroupState) {
    struct Row {
        const char* name;
        bool open, selected, comments;
        COLORREF outline, bar, text;
        int padlock;
    };
    // Selection changes outline, bar and text together, while the open state picks the padlock.
    // The first row has no comments, so its mark pixel must show the plain bar.
    const Row rows[] = {
        {"open", true, false, false, kTitleBar, kTitleBar, kWhite, 480},
        {"closed", false, false, true, kClosedOutline, kTitleBar, kWhite, 478},
        {"selected", true, true, true, kWhite, kWhite, kBlack, 480},
    };
    for (const Row& r : rows) {
        GroupScene s(r.open, [&](IPDViewGroup* g) {
            if (r.selected) g->SetSelected(true, false);
            if (r.comments) g->SetComments(CStr("note"));
        });
        ASSERT_NE(s.group, nullptr) << r.name;
        OffscreenDC dc(300, 200);
        PaintItem(s.group, dc.dc(), r.name);
        RECT frame = s.Window(s.group->GetLayout().frame);
        RECT title = s.Window(s.group->GetLayout().title);
        int c = (title.top + title.bottom) / 2;
        // Three rows up from the bottom keeps the probe clear of the bottom outline. RECT's right
        // and bottom are exclusive, so the last painted column is right - 1 and the pixel at right
        // must still be background.
        EXPECT_EQ(Hex(dc.Pixel(frame.left, frame.bottom - 3)), Hex(r.outline)) << r.name << ": left outline";
        EXPECT_EQ(Hex(dc.Pixel(frame.right - 1, frame.bottom - 3)), Hex(r.outline)) << r.name << ": right outline";
        EXPECT_EQ(Hex(dc.Pixel(frame.left + 3, frame.bottom - 1)), Hex(r.outline)) << r.name << ": bottom outline";
        EXPECT_EQ(Hex(dc.Pixel(frame.right, frame.bottom - 3)), Hex(kBackground)) << r.name;
        EXPECT_EQ(Hex(dc.Pixel(frame.left + 2, frame.bottom - 3)), Hex(kGroupColour)) << r.name << ": fill";
        EXPECT_EQ(Hex(dc.Pixel(title.left + 4, title.bottom - 2)), Hex(r.bar)) << r.name << ": title bar";
        EXPECT_EQ(Hex(dc.Pixel(title.left, c)), Hex(r.bar)) << r.name << ": the bar has no outline";
        EXPECT_EQ(Hex(dc.Pixel(title.right - 8, c)), Hex(kGroupColour)) << r.name << ": colour mark";
        EXPECT_EQ(Hex(dc.Pixel(title.right - 3, c)), Hex(r.bar)) << r.name << ": colour mark ends";
        EXPECT_EQ(Hex(dc.Pixel(title.left + 3, title.top + 3)), Hex(r.comments ? kCommentsRed : r.bar))
            << r.name << ": comments mark";
        // The strip starts at left + 8, past the comments mark probed at left + 3. Only a small
        // amount of ink is required, so the check does not depend on exact glyph shapes.
        EXPECT_GT(CountInk(dc, RECT{title.left + 8, title.top, title.left + 40, title.bottom}, r.text, r.bar), 3)
            << r.name << ": the title";
        // The padlock as its picture stands (a plain DC draws no mask).
        HBITMAP padlock = Picture(r.padlock);
        ASSERT_NE(padlock, nullptr);
        // Counting the mismatches gives one failure per row instead of up to 192, one for each
        // pixel of the 16 by 12 picture.
        int differing = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                if (dc.Pixel(title.right - 33 + x, title.top + 2 + y) != BitmapPixel(padlock, x, y)) ++differing;
        EXPECT_EQ(differing, 0) << r.name << ": padlock " << r.padlock;
    }
}

TEST_F(GroupPaint, TransparentGroupIsFilledOpaquelyOnAPlainDC) {
    GroupScene s(true, [](IPDViewGroup* g) { g->SetTransparency(0.5f); });
    ASSERT_NE(s.group, nullptr);
    // Without this precondition the test would also pass for a group that had stayed opaque.
    ASSERT_TRUE(s.group->GetViewGroup()->IsTransparent());
    OffscreenDC dc(300, 200);
    PaintItem(s.group, dc.dc(), "transparent");
    RECT frame = s.Window(s.group->GetLayout().frame);
    // A half blend with the background would give another colour here.
    EXPECT_EQ(Hex(dc.Pixel(frame.left + 2, frame.bottom - 3)), Hex(kGroupColour));
}

TEST_F(GroupPaint, HighlightOutlinesTheFrameAgain) {
    struct Row {
        int highlight;
        COLORREF outline;
    };
    // Values 0 and 3 both keep the ordinary outline of an open group; only 1 and 2 change it.
    const Row rows[] = {{0, kTitleBar}, {1, kWhite}, {2, RGB(15, 20, 170)}, {3, kTitleBar}};
    for (const Row& r : rows) {
        GroupScene s(true);
        ASSERT_NE(s.group, nullptr);
        s.group->SetHighlight(r.highlight);
        OffscreenDC dc(300, 200);
        PaintItem(s.group, dc.dc(), "highlight " + std::to_string(r.highlight));
        RECT frame = s.Window(s.group->GetLayout().frame);
        EXPECT_EQ(Hex(dc.Pixel(frame.left, frame.bottom - 3)), Hex(r.outline)) << r.highlight;
        // The title bar has no outline of its own, so a highlight colour in the top row shows that
        // the outline went on after the bar.
        EXPECT_EQ(Hex(dc.Pixel(frame.left + 5, frame.top)), Hex(r.outline)) << r.highlight << ": over the title bar";
    }
}

TEST_F(GroupPaint, LongNamesEndInDotsWithinTheTitleRoom) {
    GroupScene s(true, [](IPDViewGroup* g) { g->SetName(CStr("A group name far longer than its frame is wide")); });
    ASSERT_NE(s.group, nullptr);
    OffscreenDC dc(300, 200);
    PaintItem(s.group, dc.dc(), "long name");
    RECT title = s.Window(s.group->GetLayout().title);
    // The text starts 8 pixels in and must end 41 before the right edge. For a title 120 wide the
    // room is 71, so the text lies between left + 8 and left + 79, short of the padlock at left +
    // 87.
    int room = int(title.right - title.left) - 49;
    RECT area{title.left, title.top, title.right, title.bottom};
    int right = -1;
    // Columns are scanned from the right, and the first one with ink ends both loops. The limit of
    // right - 36 keeps the padlock's own pixels from counting as text. With no ink, `right` stays
    // -1 and the first expectation fails.
    for (int x = area.right - 1; x >= area.left && right < 0; --x)
        for (int y = area.top; y < area.bottom; ++y)
            if (IsInk(dc.Pixel(x, y), kWhite, kTitleBar) && x < title.right - 36) {
                right = x;
                break;
            }
    EXPECT_GT(right, title.left + 8 + room / 2) << "the shortened name fills its room";
    EXPECT_LT(right, title.left + 8 + room) << "and stays inside it";
}

TEST_F(GroupPaint, DrawAtPaintsTheFrameAtTheGivenPoint) {
    GroupScene s(false);
    ASSERT_NE(s.group, nullptr);
    OffscreenDC drawn(300, 300), moved(300, 300);
    PaintItem(s.group, drawn.dc(), "Draw");
    POINT loc = s.group->GetLocation();
    // The point replaces the item's location, so the shift of (30, 40) must reappear unchanged in
    // every frame pixel compared below.
    Checked(moved.dc(), [&](CDC* d) { s.group->DrawAt(d, POINT{loc.x + 30, loc.y + 40}); }, "DrawAt");
    RECT frame = s.Window(s.group->GetLayout().frame);
    int differing = 0;
    for (int y = frame.top; y < frame.bottom; ++y)
        for (int x = frame.left; x < frame.right; ++x)
            if (drawn.Pixel(x, y) != moved.Pixel(x + 30, y + 40)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(GroupPaint, SketchIsTheGrownFrameScaled) {
    GroupScene s(true);
    ASSERT_NE(s.group, nullptr);
    OffscreenDC dc(300, 200);
    const float scale = 0.5f;
    const POINT offset{7, 3};
    Checked(dc.dc(), [&](CDC* d) { s.group->DrawSketch(d, scale, offset); }, "DrawSketch");
    RECT r = s.group->GetRect();
    // Position and size are scaled and truncated separately, so the far edge is not the scaled
    // right edge. At 0.5, a left of 41 gives 27.5, hence 27, and a width of 61 gives 31.5, hence
    // 31.
    int left = int(float(r.left) * scale + 7.0f), top = int(float(r.top) * scale + 3.0f);
    int width = int(float(r.right - r.left) * scale + 1.0f), height = int(float(r.bottom - r.top) * scale + 1.0f);
    EXPECT_EQ(Hex(dc.Pixel(left, top)), Hex(kGroupColour));
    EXPECT_EQ(Hex(dc.Pixel(left + width - 1, top + height - 1)), Hex(kGroupColour));
    EXPECT_EQ(Hex(dc.Pixel(left + width, top + height - 1)), Hex(kBackground));
    EXPECT_EQ(Hex(dc.Pixel(left + width - 1, top + height)), Hex(kBackground));
    EXPECT_EQ(Hex(dc.Pixel(left - 1, top)), Hex(kBackground));
    // The exact area rules out both gaps inside the rectangle and stray group colour elsewhere.
    EXPECT_EQ(CountColor(dc, RECT{0, 0, 300, 200}, kGroupColour), width * height) << "no outline";
}

// The paint visitor puts the outer frame first, the inner one over it and
// the boxes over both, once per paint.
TEST_F(GroupPaint, PaintVisitorPutsFramesBehindTheirMembersOuterFirst) {
    Fixture f = NestedGroupsFixture();
    const COLORREF outerColour = RGB(200, 120, 40), innerColour = RGB(40, 90, 200);
    {
        HoldSuspendGuard guard;
        Group(f.groups[0])->SetColor(int(outerColour));
        Group(f.groups[1])->SetColor(int(innerColour));
    }
    MapWindow window(f.op.get());
    DataMap* map = window.map();
    DMGroup* outer = GroupItem(map, f.groups[0]);
    DMGroup* inner = GroupItem(map, f.groups[1]);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    map->InvalidateMapRect(RECT{-500, -500, 1000, 1000});
    OffscreenDC dc(400, 300);
    OnPaintCallback paint(dc.dc());
    Checked(dc.dc(), [&](CDC*) { map->ApplyCallback(&paint); }, "paint");
    // These rectangles are already in map coordinates, so only the view origin comes off, unlike
    // the layout rectangles handled by `GroupScene::Window`.
    RECT o = outer->GetRect(), in = inner->GetRect();
    POINT view = map->GetViewOrigin();
    OffsetRect(&o, -view.x, -view.y);
    OffsetRect(&in, -view.x, -view.y);
    // Inside the outer frame, outside the inner one and its members: outer colour.
    EXPECT_EQ(Hex(dc.Pixel(o.right - 4, o.bottom - 4)), Hex(outerColour)) << "outer frame";
    // This point lies within both frames, so painting them in the reverse order would leave the
    // outer colour here.
    EXPECT_EQ(Hex(dc.Pixel(in.left + 4, in.bottom - 5)), Hex(innerColour)) << "inner frame over the outer one";
    DMOperator* value = Box(map, f.subs[0]);
    ASSERT_NE(value, nullptr);
    POINT body = value->GetLocation();
    // The probe sits 3 pixels in from the box's right edge and 9 below its top; a frame painted
    // after the box would cover it.
    EXPECT_EQ(Hex(dc.Pixel(body.x - view.x + value->GetSize().cx - 3, body.y - view.y + 9)), Hex(kBody))
        << "the box over its group's frame";
}

}  // namespace
}  // namespace dataview_test
