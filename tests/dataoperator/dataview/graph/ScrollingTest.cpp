// Scrolling the graph window: the scroll requests on both bars, the bars
// following the items, the wheel, and the navigator's overview with its
// clicks and drags.
#include <gtest/gtest.h>

#include <cmath>

#include "dataoperator/dataview/DMNavigator.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

// One bar's state as the tests compare it. The limit is the last position the bar can reach, which
// lies below the bar's maximum by the page less one.
struct Bar {
    int min, limit, page, pos;
};

// Reads the bar afresh on each call. Range and page change with the view's position and the other
// bar, so a value kept across a scroll can be stale.
Bar ReadBar(DataMap* map, int bar) {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    map->GetScrollInfo(bar, &info);
    return Bar{info.nMin, map->GetScrollLimit(bar), int(info.nPage), info.nPos};
}

// A window whose items reach well beyond the view on every side, so that
// both bars are shown.
struct ScrolledMap {
    // The order of these members matters: the window is built from the operator and the map
    // pointer is read from the window, and on destruction the window goes before the operator it
    // shows.
    OperatorPtr op = MakeDataOperator();
    MapWindow window{op.get()};
    DataMap* map = window.map();
    // Bare pointers, so that tests can move the boxes. The struct never deletes them, because they
    // are handed to the map as entries.
    PaintedBox* farTopLeft;
    PaintedBox* farBottomRight;
    PaintedBox* inView;
    ScrolledMap() {
        farTopLeft = new PaintedBox(map, RECT{-300, -200, -280, -180}, RGB(0, 0, 255));
        farBottomRight = new PaintedBox(map, RECT{700, 500, 720, 520}, RGB(0, 0, 255));
        inView = new PaintedBox(map, RECT{150, 100, 190, 140}, RGB(0, 0, 255));
        for (DMItem* item : {(DMItem*)farTopLeft, (DMItem*)farBottomRight, (DMItem*)inView})
            map->AppendItemGraph(item);
        // The ranges are computed only after all boxes are in, and the first paint then empties
        // the dirty rectangle, so later checks see only what the test itself invalidates.
        map->UpdateScrollRanges();
        ui::PaintAll();
    }
    // Sets the origin on the operator first, then has the map recompute its ranges, so that the
    // bars agree with the new origin before a test reads them.
    void ScrollTo(int x, int y) {
        op->SetPDViewScroll(x, y);
        map->UpdateScrollRanges();
    }
};

using GraphScrolling = DataViewTest;

// With the origin at (0, 0) the view lies inside the items' extent, so the range is the extent
// alone: -300 to 720 across and -200 to 520 down.
TEST_F(GraphScrolling, BarsSpanTheItemsAndTheView) {
    ScrolledMap s;
    ASSERT_TRUE(s.map->IsHorizontalBarShown());
    ASSERT_TRUE(s.map->IsVerticalBarShown());
    RECT client;
    s.map->GetClientRect(&client);
    SCROLLINFO h;
    h.fMask = SIF_ALL;
    s.map->GetScrollInfo(SB_HORZ, &h);
    EXPECT_EQ(h.nMin, -300);
    EXPECT_EQ(h.nMax, 720);
    // The page is the client width after the vertical bar has taken its share, so the client
    // rectangle has to be read while both bars are shown.
    EXPECT_EQ(int(h.nPage), client.right);
    EXPECT_EQ(h.nPos, 0);
    SCROLLINFO v;
    v.fMask = SIF_ALL;
    s.map->GetScrollInfo(SB_VERT, &v);
    EXPECT_EQ(v.nMin, -200);
    EXPECT_EQ(v.nMax, 520);
    EXPECT_EQ(int(v.nPage), client.bottom);
}

TEST_F(GraphScrolling, ScrollRequestsMoveByLinesPagesThumbAndEndsWithinTheBar) {
    ScrolledMap s;
    // One scroll request. The expected position is a function because limit and page differ
    // between the two bars, so one table serves both.
    struct Row {
        UINT code;
        UINT pos;
        int start;
        // The expected position from the bar's minimum, limit and page.
        int (*expected)(int start, const Bar& bar, UINT pos);
    };
    // Starts near the ends test the clamping. Across, with a client 380 wide, the limit is 720 -
    // 380 + 1 = 341: a line down from 336 just reaches it, and a page down from 0 stops there
    // instead of at 380. A line up from -298 would give -303 and is held at -300.
    const Row rows[] = {
        {SB_LINEUP, 0, 100, [](int st, const Bar&, UINT) { return st - 5; }},
        {SB_LINEUP, 0, -298, [](int, const Bar& b, UINT) { return b.min; }},
        {SB_LINEDOWN, 0, 100, [](int st, const Bar&, UINT) { return st + 5; }},
        {SB_LINEDOWN, 0, 336, [](int, const Bar& b, UINT) { return b.limit; }},
        {SB_PAGEUP, 0, 100, [](int st, const Bar& b, UINT) { return std::max(st - b.page, b.min); }},
        {SB_PAGEDOWN, 0, 0, [](int st, const Bar& b, UINT) { return std::min(st + b.page, b.limit); }},
        {SB_PAGEDOWN, 0, 300, [](int, const Bar& b, UINT) { return b.limit; }},
        {SB_THUMBPOSITION, 42, 100, [](int, const Bar&, UINT p) { return int(p); }},
        {SB_THUMBTRACK, 7, 100, [](int, const Bar&, UINT p) { return int(p); }},
        {SB_TOP, 0, 100, [](int, const Bar& b, UINT) { return b.min; }},
        {SB_BOTTOM, 0, 100, [](int, const Bar& b, UINT) { return b.limit; }},
        {SB_ENDSCROLL, 0, 100, [](int st, const Bar&, UINT) { return st; }},
    };
    // The horizontal codes have the same values as the vertical ones (SB_LINELEFT is SB_LINEUP),
    // so the same rows are sent to either bar.
    for (int bar : {SB_HORZ, SB_VERT}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << (bar == SB_HORZ ? "horizontal" : "vertical") << " code " << row.code
                                            << " from " << row.start);
            if (bar == SB_HORZ)
                s.ScrollTo(row.start, 0);
            else
                s.ScrollTo(0, row.start);
            // Read after the scroll and before the request, because the range also covers the
            // view: starts such as -298 or 336 widen the vertical bar beyond its items.
            Bar before = ReadBar(s.map, bar);
            ASSERT_EQ(before.pos, row.start);
            s.map->EmptyDirtyRect();
            // Held back, the paint shows what it was asked to draw.
            s.map->SuppressPaint(true);
            // The low word carries the request and the high word the thumb position, which matters
            // only to the two thumb rows.
            s.map->SendMessage(bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(row.code, row.pos), 0);
            s.map->SuppressPaint(false);
            const int expected = row.expected(row.start, before, row.pos);
            EXPECT_EQ(ReadBar(s.map, bar).pos, expected);
            EXPECT_EQ(bar == SB_HORZ ? s.op->GetPDViewScrollX() : s.op->GetPDViewScrollY(), expected);
            // Every request, the end of scrolling too, repaints the whole view.
            RECT dirty = s.map->GetDirtyRect(), visible = s.map->GetVisibleRect();
            EXPECT_TRUE(EqualRect(&dirty, &visible));
        }
    }
}

TEST_F(GraphScrolling, BarsHideWhenEverythingFitsAndTheirStripsAreRepainted) {
    ScrolledMap s;
    // An origin other than zero tells map coordinates from client coordinates in the strip checks
    // below.
    s.ScrollTo(10, 20);
    ASSERT_TRUE(s.map->IsHorizontalBarShown());
    // Writing the rectangle directly tells the map nothing, so the bars stay as they are until
    // UpdateScrollRanges is called.
    s.farTopLeft->rect = RECT{20, 30, 40, 50};
    // Still too low for the view: only the horizontal bar goes.
    s.farBottomRight->rect = RECT{100, 600, 120, 620};
    s.map->EmptyDirtyRect();
    s.map->UpdateScrollRanges();
    EXPECT_FALSE(s.map->IsHorizontalBarShown());
    EXPECT_TRUE(s.map->IsVerticalBarShown());
    RECT client;
    s.map->GetClientRect(&client);
    RECT dirty = s.map->GetDirtyRect();
    EXPECT_EQ(dirty.left, 10);
    EXPECT_EQ(dirty.right, 10 + client.right);
    // The strip is where the horizontal bar was, 20 high and in map coordinates: with a client
    // height of 300 it runs from 300 to 320.
    EXPECT_EQ(dirty.top, 20 + client.bottom - 20);
    EXPECT_EQ(dirty.bottom, 20 + client.bottom);

    // Now the lowest edge, 220, lies within the view's 20 to 320, so the vertical bar goes too and
    // the client gets its full width of 400.
    s.farBottomRight->rect = RECT{100, 200, 120, 220};
    s.map->EmptyDirtyRect();
    s.map->UpdateScrollRanges();
    EXPECT_FALSE(s.map->IsVerticalBarShown());
    s.map->GetClientRect(&client);
    EXPECT_EQ(client.right, 400);
    dirty = s.map->GetDirtyRect();
    EXPECT_EQ(dirty.left, 10 + 400 - 20);
    EXPECT_EQ(dirty.right, 10 + 400);
    EXPECT_EQ(dirty.top, 20);
    EXPECT_EQ(dirty.bottom, 20 + 300);
}

TEST_F(GraphScrolling, WheelScrollsThreeLinesVerticallyOrWithShiftHorizontally) {
    ScrolledMap s;
    s.ScrollTo(100, 100);
    // Makes sure the graph window is what lies under the pointer, so the wheel turns below are
    // meant for it.
    ASSERT_EQ(WindowFromPoint(POINT{200, 150}), s.map->m_hWnd);
    ui::MouseWheel(POINT{200, 150}, WHEEL_DELTA);
    // A notch is three lines of 5, so 100 becomes 85. Two notches the other way add 30 and give
    // 115.
    EXPECT_EQ(s.op->GetPDViewScrollY(), 85);
    EXPECT_EQ(s.op->GetPDViewScrollX(), 100);
    ui::MouseWheel(POINT{200, 150}, -2 * WHEEL_DELTA);
    EXPECT_EQ(s.op->GetPDViewScrollY(), 115);
    ui::MouseWheel(POINT{200, 150}, WHEEL_DELTA, MK_SHIFT);
    EXPECT_EQ(s.op->GetPDViewScrollX(), 85);
    EXPECT_EQ(s.op->GetPDViewScrollY(), 115);

    // Nothing to scroll when everything fits.
    s.farTopLeft->rect = RECT{120, 120, 130, 130};
    s.farBottomRight->rect = RECT{140, 140, 150, 150};
    s.inView->rect = RECT{200, 200, 210, 210};
    s.map->UpdateScrollRanges();
    ASSERT_FALSE(s.map->IsVerticalBarShown());
    ui::MouseWheel(POINT{200, 150}, WHEEL_DELTA);
    EXPECT_EQ(s.op->GetPDViewScrollY(), 115);
}

TEST_F(GraphScrolling, ScrollByMovesTheViewAndHoldsTheOriginInRange) {
    ScrolledMap s;
    s.map->ScrollBy(25, -40);
    EXPECT_EQ(s.op->GetPDViewScrollX(), 25);
    EXPECT_EQ(s.op->GetPDViewScrollY(), -40);
    EXPECT_EQ(ReadBar(s.map, SB_HORZ).pos, 25);
    RECT dirty = s.map->GetDirtyRect();
    EXPECT_EQ(dirty.left, 25);
    EXPECT_EQ(dirty.top, -40);
    // The sums still fit an int, so this tests the clamp and not an overflow. The origin is held
    // at a million either way, far outside the bar's own range.
    s.map->ScrollBy(2000000000, -2000000000);
    EXPECT_EQ(s.op->GetPDViewScrollX(), 1000000);
    EXPECT_EQ(s.op->GetPDViewScrollY(), -1000000);
}

// ---- the navigator ----

struct NavigatedMap : ScrolledMap {
    DMNavigator* nav = map->GetNavigator();
    NavigatedMap() { ShowNavigator(map); }
    // MouseEvent takes screen coordinates, while the navigator's view rectangle is in its client
    // coordinates.
    POINT Screen(POINT client) const {
        nav->ClientToScreen(&client);
        return client;
    }
};

// Scale, offset and view rectangle from the navigator's rules.
struct Expected {
    float scale;
    // Where map point (0, 0) lands in the navigator: a map point times the scale, plus this
    // offset, gives its client position.
    POINT offset;
    RECT view;
};
// Recomputes the figures independently. The smaller of the two ratios is taken so that the union
// of items and view fits both ways. At a scale of 0.2 with the union's left at -300, the offset is
// 60 and a view starting at 40 is drawn from 68.
Expected FromRules(DataMap* map, DMNavigator* nav, RECT extent) {
    RECT v = map->GetVisibleRect(), u;
    UnionRect(&u, &v, &extent);
    RECT c;
    nav->GetClientRect(&c);
    float scale = std::min(float(c.right - c.left) / float(u.right - u.left),
                           float(c.bottom - c.top) / float(u.bottom - u.top));
    Expected e{scale, POINT{LONG(-float(u.left) * scale), LONG(-float(u.top) * scale)}, {}};
    e.view.left = LONG(float(v.left) * scale - float(u.left) * scale);
    e.view.top = LONG(float(v.top) * scale - float(u.top) * scale);
    // The size is truncated on its own and added to the truncated corner, so the right edge can
    // differ by a pixel from a directly scaled one: a left of 10.6 and a width of 5.6 give 15, not
    // 16.
    e.view.right = e.view.left + LONG(float(v.right - v.left) * scale);
    e.view.bottom = e.view.top + LONG(float(v.bottom - v.top) * scale);
    return e;
}

TEST_F(GraphScrolling, NavigatorScalesTheItemsAndTheViewIntoItsClientArea) {
    NavigatedMap s;
    s.ScrollTo(40, 30);
    s.map->RefreshNavigator();
    // The extent runs from the far top left box to the far bottom right one, and the view at (40,
    // 30) lies within it.
    Expected e = FromRules(s.map, s.nav, RECT{-300, -200, 720, 520});
    EXPECT_FLOAT_EQ(s.nav->GetScale(), e.scale);
    EXPECT_EQ(s.nav->GetOffset().x, e.offset.x);
    EXPECT_EQ(s.nav->GetOffset().y, e.offset.y);
    RECT view = s.nav->GetViewRect();
    EXPECT_EQ(view.left, e.view.left);
    EXPECT_EQ(view.top, e.view.top);
    EXPECT_EQ(view.right, e.view.right);
    EXPECT_EQ(view.bottom, e.view.bottom);
    EXPECT_LT(s.nav->GetScale(), DMNavigator::kScaleThreshold);
    // The frame is red, the background grey.
    ui::PaintAll();
    EXPECT_EQ(ui::WindowPixel(s.nav->m_hWnd, view.left, (view.top + view.bottom) / 2), RGB(255, 0, 0));
    RECT c;
    s.nav->GetClientRect(&c);
    EXPECT_EQ(ui::WindowPixel(s.nav->m_hWnd, c.right - 1, 0), RGB(197, 197, 197));
}

TEST_F(GraphScrolling, NavigatorClickCentresTheViewAndDragScrollsByDeltaOverScale) {
    NavigatedMap s;
    s.map->RefreshNavigator();
    const float scale = s.nav->GetScale();
    RECT view = s.nav->GetViewRect();
    POINT centre{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    // Beyond the frame's corner, so the press centres the view and does not grab the frame.
    POINT click{view.right + 12, view.bottom + 9};
    ui::Click(s.nav->m_hWnd, click);
    // The origin was (0, 0), so the distance from the frame's centre, divided by the scale, is the
    // new origin itself.
    EXPECT_EQ(s.op->GetPDViewScrollX(), int(float(click.x - centre.x) / scale));
    EXPECT_EQ(s.op->GetPDViewScrollY(), int(float(click.y - centre.y) / scale));
    EXPECT_FALSE(s.nav->IsDragging());

    // Drag the frame by (10, 4) in two moves, truncated per move.
    view = s.nav->GetViewRect();
    const int x0 = s.op->GetPDViewScrollX(), y0 = s.op->GetPDViewScrollY();
    POINT press{view.left + 3, view.top + 3};
    ui::MouseEvent(WM_LBUTTONDOWN, s.Screen(press), MK_LBUTTON);
    EXPECT_TRUE(s.nav->IsDragging());
    EXPECT_EQ(ui::CursorId(ui::CurrentCursor()), 1617);
    ui::MouseEvent(WM_MOUSEMOVE, s.Screen(POINT{press.x + 6, press.y + 1}), MK_LBUTTON);
    ui::MouseEvent(WM_MOUSEMOVE, s.Screen(POINT{press.x + 10, press.y + 4}), MK_LBUTTON);
    // Released at the point of the last move, so no further distance is added.
    ui::MouseEvent(WM_LBUTTONUP, s.Screen(POINT{press.x + 10, press.y + 4}), 0);
    EXPECT_FALSE(s.nav->IsDragging());
    // Each move is truncated before it is added. At a scale of 0.35, vertical moves of 1 and 3
    // give 2 + 8 = 10, where a single move of 4 would give 11.
    EXPECT_EQ(s.op->GetPDViewScrollX(), x0 + int(6.0f / scale) + int(4.0f / scale));
    EXPECT_EQ(s.op->GetPDViewScrollY(), y0 + int(1.0f / scale) + int(3.0f / scale));
}

TEST_F(GraphScrolling, NavigatorLeavesTheMouseAloneWhenEverythingFitsAndKeepsItsScaleWithoutArea) {
    NavigatedMap s;
    // Before any refresh the scale is -1: clicks do nothing.
    s.nav->ShowWindow(SW_HIDE);
    DMNavigator fresh(s.map);
    EXPECT_EQ(fresh.GetScale(), -1.0f);

    // A navigator larger than items and view: scale of 0.98 or more.
    s.farTopLeft->rect = RECT{10, 10, 20, 20};
    s.farBottomRight->rect = RECT{30, 30, 40, 40};
    s.map->UpdateScrollRanges();
    // The items now lie inside the 400 x 300 view, so the union is the view. The width would allow
    // 560 / 400 = 1.4, which leaves the height to decide the scale.
    ShowNavigator(s.map, RECT{0, 0, 560, 300});
    EXPECT_GE(s.nav->GetScale(), DMNavigator::kScaleThreshold);
    // Far from the frame's centre, so the origin would move if the click were acted on.
    ui::Click(s.nav->m_hWnd, POINT{500, 250});
    EXPECT_EQ(s.op->GetPDViewScrollX(), 0);
    EXPECT_EQ(s.op->GetPDViewScrollY(), 0);
    EXPECT_FALSE(s.nav->IsDragging());

    // No width: the last scale stays.
    const float last = s.nav->GetScale();
    // A width of 0 would make the ratio 0, and mouse distances are divided by the scale, so the
    // refresh must keep the earlier value.
    s.nav->MoveWindow(0, 0, 0, 40);
    s.map->RefreshNavigator();
    EXPECT_EQ(s.nav->GetScale(), last);
    ui::PaintAll();
}

}  // namespace
}  // namespace dataview_test
