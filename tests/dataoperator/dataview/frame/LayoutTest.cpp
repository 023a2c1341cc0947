// The frame's geometry and where it opens, as pure computations.
#include <gtest/gtest.h>

#include "dataoperator/dataview/frame/FrameLayout.h"
#include "dataoperator/dataview/frame/FramePlacement.h"

namespace {

using namespace RADudeda;

// Checks two sets of pure calculations without opening a window. ComputeFrameLayout and
// DividerForPointer turn a client rectangle, the settings and the pointer into panel rectangles
// and a divider height. ComputeFramePlacement and AvoidCoveringWhole choose where a frame opens on
// its monitor. The tests share no state beyond the constants, so they can run in any order.
// Expected values are written out as numbers, so a change to a margin in the layout code shows up
// here as several failing rectangles at once.
constexpr RECT kClient{0, 0, 800, 600};
constexpr int kK = 181;

// Compares the whole rectangle in one check and prints the actual one on failure. A failure is
// reported at the line inside this helper, so the name passed in is what tells the panels apart.
void ExpectRect(const PanelRect& r, int x, int y, int w, int h, const char* what) {
    EXPECT_EQ(r, (PanelRect{x, y, w, h})) << what << ": (" << r.x << ", " << r.y << ", " << r.width << ", "
                                          << r.height << ")";
}

TEST(FrameLayout, TheEightHundredBySixHundredFrameWithDescription) {
    // The settings are, in order, the divider height, depot shown, the bottom-right panel kind (0
    // for none, 1 description, 2 output order, 3 navigation) and parameters shown.
    FrameSettings s{110, true, 1, true};
    FrameLayoutResult r = ComputeFrameLayout(kClient, kK, s);
    // The rows are fixed from the bottom up: 600 - 22 = 578 for the status row, 578 - 4 = 574 for
    // the end of the upper area, 574 - 110 = 464 for the divider. The columns come from the right:
    // 800 - 196 = 604, and the panels start 3 further on at 607.
    EXPECT_EQ(r.columnWidth, 196);
    EXPECT_EQ(r.statusTop, 578);
    EXPECT_EQ(r.upperEnd, 574);
    EXPECT_EQ(r.dividerTop, 464);
    EXPECT_EQ(r.columnLeft, 604);
    EXPECT_EQ(r.panelLeft, 607);
    // The graph window ends at x 604 and y 465, one pixel below the divider top. The depot starts
    // at 468 and ends at 574.
    ExpectRect(r.graph, 1, 0, 603, 465, "graph");
    ASSERT_TRUE(r.depotShown);
    ExpectRect(r.depot, 1, 468, 603, 106, "depot");
    ASSERT_EQ(r.bottom, BottomPanel::Description);
    // The description is one pixel wider and taller than the lists of kinds 2 and 3 get in the
    // same place. Its text and box rectangles are relative to the panel, not to the frame.
    ExpectRect(r.bottomPanel, 607, 468, 193, 107, "description");
    ExpectRect(r.descriptionText, 6, 16, 182, 82, "description text");
    ExpectRect(r.descriptionBox, 0, 0, 192, 106, "description box");
    ASSERT_TRUE(r.parametersShown);
    ExpectRect(r.parameters, 607, 0, 193, 465, "parameters");
    // The strip that can be grabbed is five pixels high, 464 up to 469, and spans both columns
    // because the band has a panel in each.
    EXPECT_EQ(r.grab.left, 1);
    EXPECT_EQ(r.grab.top, 464);
    EXPECT_EQ(r.grab.right, 799);
    EXPECT_EQ(r.grab.bottom, 469);
    // Status strip and toolbar share the bottom row.
    ExpectRect(r.status, 1, 578, 707, 22, "status");
    ExpectRect(r.toolbar, 708, 579, 92, 21, "toolbar");
    ExpectRect(r.toolbarControl, 2, 0, 87, 20, "toolbar control");
}

TEST(FrameLayout, VisibilityVariants) {
    // Neither depot nor a bottom-right panel: the divider cannot be grabbed
    // and the graph window reaches down to E + 1.
    {
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, FrameSettings{110, false, 0, true});
        EXPECT_EQ(r.graph.y + r.graph.height, r.upperEnd + 1);
        // An empty grab rectangle contains no point, so even its own top-left corner must be
        // refused.
        EXPECT_EQ(r.grab.left, r.grab.right);
        EXPECT_FALSE(CanGrabDivider(r, FrameSettings{110, false, 0, true}, POINT{r.grab.left, r.grab.top}));
        ExpectRect(r.parameters, 607, 0, 193, 575, "parameters down to E");
    }
    // Parameters off, depot on, description: the graph window takes the full
    // width above the band, the band stays split at Cl and X.
    {
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, FrameSettings{110, true, 1, false});
        ExpectRect(r.graph, 1, 0, 798, 465, "graph");
        ExpectRect(r.depot, 1, 468, 603, 106, "depot");
        ExpectRect(r.bottomPanel, 607, 468, 193, 107, "description");
        EXPECT_FALSE(r.parametersShown);
    }
    // Depot alone in the band: the grab rectangle ends at the depot's right.
    {
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, FrameSettings{110, true, 0, true});
        // Nothing in the right column can be resized here, so the strip stops at 1 + 603 = 604
        // instead of running on to 799.
        EXPECT_EQ(r.grab.right, r.depot.x + r.depot.width);
        EXPECT_EQ(r.grab.right, 604);
    }
    // With the depot and the parameter panel hidden no bottom-right panel
    // shows, whatever the description type.
    for (int type : {1, 2, 3}) {
        FrameSettings s{110, false, type, false};
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, s);
        EXPECT_EQ(r.bottom, BottomPanel::None) << type;
        ExpectRect(r.graph, 1, 0, 798, 575, "graph alone");
    }
    // Output order and navigation sit where the description would, without
    // the dialog's extra pixel.
    for (int type : {2, 3}) {
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, FrameSettings{110, true, type, true});
        ExpectRect(r.bottomPanel, 607, 468, 192, 106, "bottom-right list");
    }
    // Only a bottom-right panel under the parameters: grabbed from X.
    {
        FrameSettings s{110, false, 2, true};
        FrameLayoutResult r = ComputeFrameLayout(kClient, kK, s);
        EXPECT_EQ(r.grab.left, 607);
        // The strip covers x 607 to 799 and y 464 to 469. Both points have a fitting y of 466, so
        // x alone decides between them.
        EXPECT_TRUE(CanGrabDivider(r, s, POINT{700, 466}));
        EXPECT_FALSE(CanGrabDivider(r, s, POINT{300, 466}));
    }
}

TEST(FrameLayout, ATinyFrameHasNoNegativeSizes) {
    // The sizes include a frame of full width that is only 5 high, less than the 22 pixels of the
    // status row, so plain subtraction would go below zero.
    for (RECT client : {RECT{0, 0, 0, 0}, RECT{0, 0, 3, 2}, RECT{0, 0, 30, 10}, RECT{0, 0, 800, 5}}) {
        for (int type = 0; type <= 3; ++type) {
            FrameLayoutResult r = ComputeFrameLayout(client, kK, FrameSettings{110, true, type, true});
            for (const PanelRect* p : {&r.status, &r.statusControl, &r.toolbar, &r.toolbarControl, &r.depot,
                                       &r.bottomPanel, &r.descriptionBox, &r.descriptionText, &r.parameters,
                                       &r.rollupControl, &r.graph}) {
                EXPECT_GE(p->width, 0) << client.right << "x" << client.bottom << " type " << type;
                EXPECT_GE(p->height, 0) << client.right << "x" << client.bottom << " type " << type;
            }
        }
    }
}

TEST(FrameLayout, DividerFollowsThePointerWithinTheClientArea) {
    // The divider is the bottom minus the pointer's y minus 25, so 464 gives 111. The layout puts
    // the divider top at bottom - 26 - divider, here 463, one pixel above the pointer.
    EXPECT_EQ(DividerForPointer(kClient, 464), 600 - 464 - 25);
    // Above the top: B - T - 25.
    EXPECT_EQ(DividerForPointer(kClient, -40), 575);
    // The pointer is held at the client's top, which is 10 here and not 0, giving 565.
    EXPECT_EQ(DividerForPointer(RECT{0, 10, 800, 600}, 0), 600 - 10 - 25);
    // Below B - 26: held there.
    EXPECT_EQ(DividerForPointer(kClient, 700), 1);
}

// ---- where the frame opens ----

TEST(FramePlacement, KeptOnTheMonitor) {
    // The input lists, in order, whether to open at the cursor, the cursor, the host window, the
    // stored offset from that window, the width and height, and the monitor. The expected
    // rectangle is inclusive: left 460 with width 751 ends at 1210.
    struct Case {
        const char* what;
        FramePlacementInput in;
        RECT expected;
    };
    const RECT monitor{0, 0, 1920, 1080};
    // At the cursor the frame starts 40 left of it and 10 above, but at least 50 pixels inside the
    // right and bottom edges: 1915 - 40 = 1875 is held at 1920 - 50 = 1870, and the rest may hang
    // over. A stored place is pulled in until the frame fits whole: 570 with width 751 on a 1024
    // monitor becomes 1024 - 751 = 273.
    const Case cases[] = {
        {"at the cursor", {true, {500, 300}, {0, 0, 1920, 1080}, 0, 0, 751, 620, monitor}, {460, 290, 1210, 909}},
        {"cursor near the right edge", {true, {1915, 300}, {}, 0, 0, 751, 620, monitor}, {1870, 290, 2620, 909}},
        {"cursor near the bottom", {true, {500, 1075}, {}, 0, 0, 751, 620, monitor}, {460, 1030, 1210, 1649}},
        {"stored, host window offset", {false, {}, {100, 50, 900, 650}, 30, 40, 751, 620, monitor},
         {130, 90, 880, 709}},
        {"stored wholly left of the monitor", {false, {}, {0, 0, 1920, 1080}, -2000, 10, 751, 620, monitor},
         {0, 10, 750, 629}},
        {"stored past the right of a smaller monitor",
         {false, {}, {0, 0, 1024, 768}, 570, 48, 751, 620, RECT{0, 0, 1024, 768}}, {273, 48, 1023, 667}},
        {"stored below a smaller monitor", {false, {}, {0, 0, 1280, 800}, 100, 400, 751, 620, RECT{0, 0, 1280, 800}},
         {100, 180, 850, 799}},
        {"stored larger than a smaller monitor",
         {false, {}, {0, 0, 1024, 768}, 300, 200, 1500, 900, RECT{0, 0, 1024, 768}}, {0, 0, 1023, 767}},
        {"caption above the monitor", {false, {}, {0, 0, 1920, 1080}, 40, -300, 751, 620, monitor},
         {40, 0, 790, 619}},
        {"second monitor", {true, {2500, 100}, {}, 0, 0, 751, 620, RECT{1920, 0, 3840, 1080}},
         {2460, 90, 3210, 709}},
    };
    for (const Case& c : cases) {
        RECT r = ComputeFramePlacement(c.in);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

TEST(FramePlacement, ANewFrameCoversNoWindowWhole) {
    const RECT monitor{0, 0, 1280, 800};
    // The frame's right and bottom are inclusive while the other windows use exclusive ones, so
    // equal places differ by one in those two numbers. Mixing the two forms up would break the
    // test for a window covered whole.
    const RECT frame{270, 48, 1020, 667};  // inclusive
    const RECT same{270, 48, 1021, 668};   // the same place as a window rectangle
    struct Case {
        const char* what;
        RECT target;
        std::vector<RECT> others;
        RECT expected;
    };
    // Only a window that lies wholly under the frame makes it move. The direction turns to up-left
    // when the frame already touches the monitor's bottom-right corner, and the target comes back
    // unchanged when it fills the monitor.
    const Case cases[] = {
        {"nothing beneath", frame, {}, frame},
        {"a window partly beneath stays shown", frame, {RECT{200, 40, 600, 400}}, frame},
        {"a view at the same place: one step down-right", frame, {same},
         {270 + kCascadeStep, 48 + kCascadeStep, 1020 + kCascadeStep, 667 + kCascadeStep}},
        {"a smaller window inside: steps until it is no longer covered", frame, {RECT{300, 100, 400, 200}},
         {270 + 2 * kCascadeStep, 48 + 2 * kCascadeStep, 1020 + 2 * kCascadeStep, 667 + 2 * kCascadeStep}},
        {"no room down-right: up-left", RECT{529, 180, 1279, 799}, {RECT{529, 180, 1280, 800}},
         {529 - kCascadeStep, 180 - kCascadeStep, 1279 - kCascadeStep, 799 - kCascadeStep}},
        {"as large as the monitor: no place avoids it", RECT{0, 0, 1279, 799}, {RECT{100, 100, 200, 200}},
         RECT{0, 0, 1279, 799}},
    };
    for (const Case& c : cases) {
        const RECT r = AvoidCoveringWhole(c.target, c.others, monitor);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

TEST(FramePlacement, StoredSizesOutsideTheRangeAreClamped) {
    // The width is 3 and the height -7, both below the smallest size of 50.
    FramePlacementInput in{false, {}, {0, 0, 1920, 1080}, 10, 10, 3, -7, RECT{0, 0, 1920, 1080}};
    RECT r = ComputeFramePlacement(in);
    EXPECT_EQ(r.right - r.left + 1, 50);
    EXPECT_EQ(r.bottom - r.top + 1, 50);
    // Two limits apply in turn: the stored range ends at 100000, then the monitor cuts the result
    // to 1920 by 1080.
    in.width = 5000000;
    in.height = 100001;
    r = ComputeFramePlacement(in);
    EXPECT_EQ(r.right - r.left + 1, 1920) << "no larger than the monitor";
    EXPECT_EQ(r.bottom - r.top + 1, 1080);
    // An empty monitor rectangle switches the second limit off, which lets the upper end of the
    // stored range show.
    in.monitor = RECT{0, 0, 0, 0};
    r = ComputeFramePlacement(in);
    EXPECT_EQ(r.right - r.left + 1, 100000) << "without a monitor the stored range holds";
    EXPECT_EQ(r.bottom - r.top + 1, 100000);
}

}  // namespace
