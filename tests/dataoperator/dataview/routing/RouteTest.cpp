// Wire routing: the path of a wire for each kind of position of its two ends,
// worked out by hand from the boxes' coordinates; the shape every routing
// keeps over random layouts; extreme stored box locations.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>

#include "dataoperator/dataview/items/SearchVisitors.h"
#include "dataoperator/dataview/items/WireRouting.h"
#include "host/ui/Gdi.h"
#include "tests/dataoperator/dataview/routing/RoutingTestSupport.h"

namespace dataview_test {
namespace {

using namespace RADudeda::wire_routing;

std::string DescribeRoute(const std::vector<POINT>& points) {
    std::ostringstream s;
    for (POINT p : points) s << "(" << p.x << "," << p.y << ")";
    return s.str();
}

struct ObstacleBox {
    RECT rect;
    std::vector<POINT> inputTips;  // hooks of the box
};

struct Row {
    const char* name;
    RECT source;
    POINT out;
    bool sourceFlipped;
    RECT target;
    POINT in;
    bool targetFlipped;
    std::vector<ObstacleBox> boxes;
    std::vector<POINT> sourceStrayHooks;  // further hooks of the source box
    std::vector<RECT> emptyGroups;
    std::vector<POINT> expected;
};

// Obstacles are boxes grown by 8 (merged with their hooks grown by 5); the end
// boxes A and B are grown by 2 and stretched to their tips.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"vertical, nothing between", {100, 0, 160, 30}, {130, 40}, false, {100, 200, 160, 230}, {130, 190}, false,
         {}, {}, {},
         {{130, 40}, {130, 190}}},
        // The box grown by 8 is (102, 92, 158, 138); x0 = 130 lies 28 from
        // either side: the right side.
        {"a box between, tie to the right", {100, 0, 160, 30}, {130, 40}, false, {100, 200, 160, 230}, {130, 190},
         false, {{{110, 100, 150, 130}, {}}}, {}, {},
         {{130, 40}, {130, 92}, {158, 92}, {158, 138}, {130, 138}, {130, 190}}},
        // Box (120, 100, 170, 130) grown by 8: (112, 92, 178, 138); its hook
        // at (130, 90) is (128, 88, 133, 93), grown by 5 (123, 83, 138, 98),
        // which overlaps it: R = (112, 83, 178, 138). Left is 18 away, right 48.
        {"a box with a hook between, nearer side", {100, 0, 160, 30}, {130, 40}, false, {100, 200, 160, 230},
         {130, 190}, false, {{{120, 100, 170, 130}, {{130, 90}}}}, {}, {},
         {{130, 40}, {130, 83}, {112, 83}, {112, 138}, {130, 138}, {130, 190}}},
        // A hook of the source box lies across the line: the end boxes' own
        // hooks are never obstacles.
        {"horizontal, own hook across", {0, 100, 60, 130}, {70, 115}, false, {200, 100, 260, 130}, {190, 115}, false,
         {}, {{85, 115}}, {},
         {{70, 115}, {190, 115}}},
        {"near: an L", {100, 0, 160, 30}, {130, 40}, false, {200, 60, 260, 90}, {230, 50}, false, {}, {}, {},
         {{130, 40}, {130, 50}, {230, 50}}},
        // ym = (-141 + -50) / 2 - 4 = -95 - 4, the division truncating.
        {"forward: the Z at the mean minus 4", {100, -181, 160, -151}, {130, -141}, false, {300, -40, 360, -10},
         {330, -50}, false, {}, {}, {},
         {{130, -141}, {130, -99}, {330, -99}, {330, -50}}},
        // The Z's middle at y = 81 runs through (192, 62, 268, 103); the lower
        // end lies below it, so the middle moves to 103 + 1.
        {"forward: the middle moves below a box", {100, 0, 160, 30}, {130, 40}, false, {300, 140, 360, 170},
         {330, 130}, false, {{{200, 70, 260, 95}, {}}}, {}, {},
         {{130, 40}, {130, 104}, {330, 104}, {330, 130}}},
        // A = (-2, 198, 62, 240), B = (198, -10, 262, 32): xm = (62 + 198) / 2.
        {"backward: midway between the boxes", {0, 200, 60, 230}, {30, 240}, false, {200, 0, 260, 30}, {230, -10},
         false, {}, {}, {},
         {{30, 240}, {130, 240}, {130, -10}, {230, -10}}},
        // A = (98, -2, 162, 40), B = (108, 10, 172, 52) overlap; their union
        // grown by 9 in x spans 89 to 181; the tips' mean x 125 is nearer 89.
        {"overlapping boxes: the nearer outer side", {100, 0, 160, 30}, {110, 40}, false, {110, 20, 170, 50},
         {140, 10}, false, {}, {}, {},
         {{110, 40}, {89, 40}, {89, 10}, {140, 10}}},
        // The frame holds P0: the first probe's R contains it, the Z stands.
        {"an empty group frame over the source tip", {100, 0, 160, 30}, {130, 40}, false, {300, 140, 360, 170},
         {330, 130}, false, {}, {}, {{50, -20, 400, 60}},
         {{130, 40}, {130, 81}, {330, 81}, {330, 130}}},
        {"source flipped: across, then down", {100, 100, 160, 130}, {130, 90}, true, {300, 200, 360, 230},
         {330, 190}, false, {}, {}, {},
         {{130, 90}, {330, 90}, {330, 190}}},
    };
    return rows;
}

// One panel per row: boxes as rectangles, empty groups in blue, the path red.
void DrawPanel(CDC* dc, const Row& row, const std::vector<POINT>& path, int px, int py, int pw, int ph) {
    RECT extent{0, 0, 0, 0};
    auto add = [&](const RECT& r) { extent = Unite(extent, r); };
    add(row.source);
    add(row.target);
    for (const ObstacleBox& b : row.boxes) add(b.rect);
    for (const RECT& g : row.emptyGroups) add(g);
    for (POINT p : path) add(RECT{p.x, p.y, p.x + 1, p.y + 1});
    extent = Grow(extent, 15, 15);
    double scale = std::min(double(pw) / (extent.right - extent.left), double(ph) / (extent.bottom - extent.top));
    auto at = [&](POINT p) {
        return POINT{px + int((p.x - extent.left) * scale), py + int((p.y - extent.top) * scale)};
    };
    auto outline = [&](POINT a, POINT b, COLORREF color) {
        HGDIOBJ pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ old = dc->SelectObject(pen);
        POINT c[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
        dc->Polyline(c, 5);
        dc->SelectObject(old);
        DeleteObject(pen);
    };
    auto frame = [&](const RECT& r, COLORREF color) { outline(at({r.left, r.top}), at({r.right, r.bottom}), color); };
    outline(POINT{px, py}, POINT{px + pw, py + ph}, 0xFFFFFF);
    for (const RECT& g : row.emptyGroups) frame(g, 0xC00000);
    frame(row.source, 0x000000);
    frame(row.target, 0x000000);
    for (const ObstacleBox& b : row.boxes) frame(b.rect, 0x404040);
    HGDIOBJ pen = CreatePen(PS_SOLID, 2, 0x0000E0);
    HGDIOBJ old = dc->SelectObject(pen);
    std::vector<POINT> scaled;
    for (POINT p : path) scaled.push_back(at(p));
    dc->Polyline(scaled.data(), int(scaled.size()));
    dc->SelectObject(old);
    DeleteObject(pen);
}

using Routing = DataViewTest;

TEST_F(Routing, EachPositionOfTheEndsGivesItsPath) {
    const int pw = 240, ph = 180, columns = 4;
    const int rows = int(Rows().size());
    OffscreenDC picture(columns * (pw + 10) + 10, ((rows + columns - 1) / columns) * (ph + 10) + 10);
    int index = 0;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        RouteScene scene;
        for (const RECT& g : row.emptyGroups) scene.EmptyGroup(g);
        for (const ObstacleBox& b : row.boxes) {
            RouteBox* box = scene.Box(b.rect);
            for (POINT tip : b.inputTips) scene.Input(box, tip);
        }
        RouteBox* source = scene.Box(row.source, row.sourceFlipped, false);
        RouteBox* target = scene.Box(row.target, row.targetFlipped, false);
        for (POINT tip : row.sourceStrayHooks) scene.Input(source, tip);
        DMWire* wire = scene.Wire(scene.Output(source, row.out), scene.Input(target, row.in));
        scene.Root(source);
        EXPECT_EQ(DescribeRoute(wire->Points()), DescribeRoute(row.expected));
        DrawPanel(picture.dc(), row, wire->Points(), 10 + (index % columns) * (pw + 10),
                  10 + (index / columns) * (ph + 10), pw, ph);
        ++index;
    }
    EXPECT_TRUE(picture.WritePng("dataview-routing.png"));
}

// Counts the probes of a routing over plain rectangles.
class CountingProbe : public ObstacleProbe {
public:
    explicit CountingProbe(const std::vector<RECT>& obstacles) : m_rects(obstacles) {}
    ProbeResult Probe(const POINT* path, int count) override {
        ++probes;
        return m_rects.Probe(path, count);
    }
    int probes = 0;

private:
    RectProbe m_rects;
};

TEST_F(Routing, EveryLayoutGetsAnOrthogonalPathFromTipToTip) {
    std::mt19937 random(20261214);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto box = [&]() {
        int x = uniform(-300, 300), y = uniform(-300, 300);
        return RECT{x, y, x + uniform(40, 120), y + uniform(25, 45)};
    };
    int cases[8] = {};
    for (int n = 0; n < 3000; ++n) {
        RECT a = box(), b = box();
        WireEnds ends;
        ends.fromFlipped = uniform(0, 3) == 0;
        ends.toFlipped = uniform(0, 3) == 0;
        // Output below the source box (above when flipped), input above the
        // target box (below when flipped).
        ends.p0 = POINT{uniform(a.left, a.right - 1), ends.fromFlipped ? a.top - 4 : a.bottom + 4};
        ends.p1 = POINT{uniform(b.left, b.right - 1), ends.toFlipped ? b.bottom + 4 : b.top - 4};
        // Aligned ends now and then.
        if (uniform(0, 5) == 0) ends.p1.x = ends.p0.x;
        if (uniform(0, 9) == 0) ends.p1.y = ends.p0.y;
        ends.a = EndRect(a, ends.p0);
        ends.b = EndRect(b, ends.p1);
        std::vector<RECT> obstacles;
        for (int k = uniform(0, 6); k > 0; --k) obstacles.push_back(Grow(box(), 8, 8));
        CountingProbe probe(obstacles);
        std::vector<POINT> path = Route(ends, probe);
        SCOPED_TRACE(::testing::Message() << "layout " << n << ": " << DescribeRoute(path));
        ASSERT_GE(path.size(), 2u);
        ASSERT_LE(path.size(), 8u);
        EXPECT_EQ(path.front().x, ends.p0.x);
        EXPECT_EQ(path.front().y, ends.p0.y);
        EXPECT_EQ(path.back().x, ends.p1.x);
        EXPECT_EQ(path.back().y, ends.p1.y);
        for (size_t i = 0; i + 1 < path.size(); ++i) EXPECT_TRUE(Orthogonal(path[i], path[i + 1])) << "segment " << i;
        EXPECT_LE(probe.probes, 3);
        ++cases[path.size() - 1];
    }
    // The layouts reach short and long paths alike.
    EXPECT_GT(cases[1], 0);
    EXPECT_GT(cases[3], 0);
    EXPECT_GT(cases[5], 0);
}

TEST_F(Routing, BoxesAtExtremeStoredLocationsStillGetAPathNearThem) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* value = AddSub(op.get(), kValue, INT_MAX, INT_MAX);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard, INT_MIN, INT_MIN);
    Wire(value, out, 0);
    MapWindow window(op.get());
    DataMap* map = window.map();
    OperatorByNodeSearchCallback findValue(value), findOut(out);
    map->ApplyCallback(&findValue);
    map->ApplyCallback(&findOut);
    ASSERT_NE(findValue.m_found, nullptr);
    ASSERT_NE(findOut.m_found, nullptr);
    DMHook* hook = findValue.m_found->GetOutputHook();
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook->NumLinkedItems(), 1);
    DMWire* wire = hook->GetLinkedItem(0);
    // Without other boxes every detour stays within 2 + 9 + 1 pixels of the
    // two end boxes.
    RECT around = Grow(Unite(findValue.m_found->GetRect(), findOut.m_found->GetRect()), 20, 20);
    EXPECT_LE(around.right, kMaxMapCoordinate + 1000);
    EXPECT_GE(around.left, -kMaxMapCoordinate - 1000);
    ASSERT_GE(wire->Points().size(), 2u);
    for (POINT p : wire->Points()) {
        EXPECT_TRUE(Contains(around, p)) << p.x << "," << p.y;
    }
    for (size_t i = 1; i + 2 < wire->Points().size(); ++i)
        EXPECT_TRUE(Orthogonal(wire->Points()[i], wire->Points()[i + 1]));
}

}  // namespace
}  // namespace dataview_test
