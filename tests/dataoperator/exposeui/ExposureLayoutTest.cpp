// Where the exposed-parameters rollout puts its controls, on fixed measures:
// a reference box of 162 by 49 pixels gives M = 3, W = 156, G = 1 and
// U(v) = 49 v / 50. Expected rectangles are worked out from the layout
// rules by hand.
#include <gtest/gtest.h>

#include <vector>

#include "dataoperator/operator/ExposureRolloutLayout.h"
#include "dataoperator/operator/ExposureRules.h"

namespace {

using namespace RADudeda;

ExposureMeasures Fixed() {
    ExposureMeasures m;
    m.Wref = 162, m.Href = 49;
    m.Eh = 15, m.Sw = 11, m.Sh = 15;
    m.Gw = 156, m.Gh = 42;
    m.Ch = 12;
    m.Cw = 81, m.Ci = 17;
    m.Bw = 81, m.Bh = 17;
    m.Lx = 9, m.Lw = 144;
    m.Ax = 9, m.Ah = 17, m.Aw = 42;
    m.Yx = 54, m.Yw = 54;
    m.Rx = 111, m.Rw = 42;
    m.Dw = 75;
    return m;
}

struct Expected {
    int pool, index, part;
    PixelRect rect;
    int entry;
};

struct LayoutCase {
    const char* what;
    std::vector<ExposureLayoutEntry> entries;  // kind, width, offset, height, choices
    std::vector<Expected> controls;
};

TEST(ExposureLayout, ControlsFollowTheRules) {
    const LayoutCase cases[] = {
        {"a spacer of 5 moves the next entry down U(5) = 4 pixels",
         {{kExposeSpacer, 50, 0, 5, 0}, {kExposeFloat, 50, 0, 20, 0}},
         // R = 3 + 156 - 78 = 81, D = 78, F = 78; edit 78 - 11 - 1 = 66 wide.
         {{kPoolFloat, 0, 0, {81, 4, 66, 15}, 1},
          {kPoolFloat, 0, 1, {148, 4, 11, 15}, 1},
          {kPoolLabel, 0, 0, {3, 4, 77, 12}, 1}}},
        {"a group box of 56 frames U(56) = 54 pixels and moves on 16 units",
         {{kExposeGroupBox, 100, 0, 56, 0}, {kExposeLabel, 50, 10, 16, 0}},
         // The label: R = 3 + 156 - 60 * 156 / 100 = 66, D = 78, top U(16) = 15.
         {{kPoolGroupBox, 0, 0, {3, 0, 156, 54}, 0}, {kPoolLabel, 0, 0, {66, 15, 78, 12}, 1}}},
        {"a narrow list: the drop-down at the right, the label 4 units lower",
         {{kExposeList, 50, 0, 25, 2}},
         {{kPoolList, 0, 0, {81, 0, 78, 51}, 0}, {kPoolLabel, 0, 0, {3, 3, 77, 12}, 0}}},
        {"a full-width list: the drop-down at 3 M, 17 units down, in a group box",
         {{kExposeList, 100, 0, 50, 3}},
         {{kPoolList, 0, 0, {9, 16, 81, 68}, 0}, {kPoolGroupBox, 0, 0, {3, 0, 156, 42}, 0}}},
        {"an offset check box",
         {{kExposeCheckBox, 60, 20, 16, 0}},
         // x = M + 20 * 156 / 100 = 34, width D = 93.
         {{kPoolCheckBox, 0, 0, {34, 0, 93, 12}, 0}}},
        {"a narrow node button and a full-width string button",
         {{kExposeNode, 40, 0, 25, 0}, {kExposeString, 100, 0, 50, 0}},
         // R = 3 + 156 - 62 = 97, D = 62, F = 94; the string at y = 25: U(42) = 41.
         {{kPoolNodeButton, 0, 0, {97, 0, 62, 17}, 0},
          {kPoolLabel, 0, 0, {3, 3, 93, 12}, 0},
          {kPoolStringButton, 0, 0, {9, 41, 81, 17}, 1},
          {kPoolGroupBox, 0, 0, {3, 24, 156, 42}, 1}}},
        {"a string list after a node list takes its own controls",
         {{kExposeNodeList, 100, 0, 93, 0}, {kExposeStringList, 100, 0, 93, 0}},
         // Node list: frame U(88) = 86; L = U(16) = 15; K = U(93 - 17 - 29) = 46; T = 15 + 46 + U(3) = 63.
         // String list at y = 93: top U(93) = 91, L = U(109) = 106, T = 106 + 46 + 2 = 154.
         {{kPoolGroupBox, 0, 0, {3, 0, 156, 86}, 0},
          {kPoolNodeList, 0, 0, {9, 15, 144, 46}, 0},
          {kPoolNodeList, 0, 1, {9, 63, 42, 17}, 0},
          {kPoolNodeList, 0, 2, {54, 63, 54, 17}, 0},
          {kPoolNodeList, 0, 3, {111, 63, 42, 17}, 0},
          {kPoolGroupBox, 1, 0, {3, 91, 156, 86}, 1},
          {kPoolStringList, 0, 0, {9, 106, 144, 46}, 1},
          {kPoolStringList, 0, 1, {9, 154, 75, 17}, 1},
          {kPoolStringList, 0, 2, {111, 154, 42, 17}, 1}}},
        {"a low node list's box is never negative",
         {{kExposeNodeList, 100, 0, 40, 0}},
         // Frame U(35) = 34; K = U(40 - 17 - 29) = U(-6) would be -5; T = 15 + 0 + 2.
         {{kPoolGroupBox, 0, 0, {3, 0, 156, 34}, 0},
          {kPoolNodeList, 0, 0, {9, 15, 144, 0}, 0},
          {kPoolNodeList, 0, 1, {9, 17, 42, 17}, 0},
          {kPoolNodeList, 0, 2, {54, 17, 54, 17}, 0},
          {kPoolNodeList, 0, 3, {111, 17, 42, 17}, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PlacedControl> got = ComputeExposureRolloutLayout(Fixed(), c.entries);
        ASSERT_EQ(got.size(), c.controls.size());
        for (const Expected& e : c.controls) {
            bool found = false;
            for (const PlacedControl& p : got) {
                if (p.pool != e.pool || p.index != e.index || p.part != e.part) continue;
                found = true;
                EXPECT_EQ(p.rect, e.rect) << "pool " << e.pool << " part " << e.part << " at " << p.rect.x << ","
                                          << p.rect.y << " " << p.rect.w << "x" << p.rect.h;
                EXPECT_EQ(p.entry, e.entry);
            }
            EXPECT_TRUE(found) << "pool " << e.pool << " index " << e.index << " part " << e.part;
        }
    }
}

// Nine group boxes: the ninth has no control left and is skipped, its
// caption row still counted; a 31st label row is skipped the same way.
TEST(ExposureLayout, EntriesBeyondAPoolAreSkipped) {
    std::vector<ExposureLayoutEntry> entries(9, ExposureLayoutEntry{kExposeGroupBox, 100, 0, 30, 0});
    entries.push_back({kExposeLabel, 50, 0, 16, 0});
    std::vector<PlacedControl> got = ComputeExposureRolloutLayout(Fixed(), entries);
    int frames = 0;
    for (const PlacedControl& p : got) {
        if (p.pool == kPoolGroupBox) {
            EXPECT_LT(p.entry, 8);
            ++frames;
        }
        if (p.pool == kPoolLabel) {
            EXPECT_EQ(p.rect.y, 49 * 144 / 50);  // below nine caption rows
        }
    }
    EXPECT_EQ(frames, 8);

    entries.assign(31, ExposureLayoutEntry{kExposeInt, 50, 0, 20, 0});
    got = ComputeExposureRolloutLayout(Fixed(), entries);
    for (const PlacedControl& p : got) {
        EXPECT_LT(p.index, ExposurePoolSize(p.pool));
        EXPECT_LT(p.entry, 16);  // 16 int controls
    }
    EXPECT_EQ(got.size(), 16u * 3u);
}

}  // namespace
