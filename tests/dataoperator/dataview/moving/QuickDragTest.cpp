// Drags of a quick hand: the window gets few moves, or none, between the
// press and the release. Whatever the moves, what the drag places lands
// where the button was let go: a moved box, a clone, a member pulled out of a
// block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using QuickDrags = DataViewTest;

// The answer given to the dialog that a clone raises.
constexpr int kConfirm = 1;

POINT PlacedAt(ReferenceTarget* sub) {
    int x = 0, y = 0;
    Item(sub)->GetLocation(x, y);
    return POINT{x, y};
}

POINT Shifted(POINT p, POINT d) { return POINT{p.x + d.x, p.y + d.y}; }

// The moves a hand sent between press and release, relative to the press,
// and where it let go.
struct Hand {
    // Names the row in the trace of a failing check.
    const char* what;
    std::vector<POINT> moves;
    POINT release;
};

// All offsets count from the press. (4, 4) is about 5.7 pixels away and still under the drag
// threshold of six; (9, 9) is about 12.7 and beyond it. Every row lets go at (140, -60), so the
// result has to be the same whatever the moves before it were.
const Hand kHands[] = {
    {"no move at all", {}, {140, -60}},
    {"one far move, released there", {{140, -60}}, {140, -60}},
    {"one far move, released elsewhere", {{30, 115}}, {140, -60}},
    {"moves, the last one far from the release", {{4, 4}, {9, 9}, {60, 120}}, {140, -60}},
};

void Gesture(DataMap* map, POINT from, const Hand& hand, UINT keys) {
    Press(map, from, keys);
    // The left button is held during the moves but already up in the release, so the release
    // passes the modifier keys alone.
    for (POINT m : hand.moves) MoveTo(map, Shifted(from, m), keys | MK_LBUTTON);
    Release(map, Shifted(from, hand.release), keys);
}

TEST_F(QuickDrags, AMovedBoxLandsAtTheReleasePoint) {
    for (const Hand& hand : kHands) {
        SCOPED_TRACE(hand.what);
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 40, 200);
        ReferenceTarget* b = s.Add(kValue, 300, 40);
        DataMap* map = s.Open();
        // Counted after the scene is open, so that the difference is the gesture's own doing.
        const size_t steps = UndoLabels().size();
        Gesture(map, s.At(a, kOnLabel), hand, 0);
        // 40 + 140 = 180 and 200 - 60 = 140, also for the row without a move, where the release
        // alone has to carry the box there.
        EXPECT_EQ(PlacedAt(a).x, 40 + hand.release.x);
        EXPECT_EQ(PlacedAt(a).y, 200 + hand.release.y);
        EXPECT_EQ(PlacedAt(b).x, 300) << "the other box stays";
        EXPECT_EQ(UndoLabels().size(), steps + 1);
        // A failed EXPECT does not stop the test, and back() on an empty list is undefined, so the
        // label is read only if a step was added.
        if (UndoLabels().size() > steps) {
            EXPECT_EQ(UndoLabels().back(), "Move");
        }
        EXPECT_EQ(ModeId(map), kNormalMode);
        EXPECT_EQ(CaptureOwner(), HWND(nullptr));
    }
}

TEST_F(QuickDrags, AShiftDragClonesAtTheReleasePoint) {
    for (const Hand& hand : kHands) {
        SCOPED_TRACE(hand.what);
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 40, 200);
        DataMap* map = s.Open();
        // The answer must be waiting before the gesture, because the clone is completed within it.
        AnswerDialogs({kConfirm});
        const size_t steps = UndoLabels().size();
        // Shift reaches the window in two ways, as a key press and as MK_SHIFT in each mouse
        // event, just as with a real keyboard.
        KeyDown(map, VK_SHIFT);
        Gesture(map, s.At(a, kOnLabel), hand, MK_SHIFT);
        KeyUp(map, VK_SHIFT);
        EXPECT_EQ(s.op->NumSubOperators(), 2) << "one copy pasted";
        // With any other number there is no copy to look at, and the index 1 below might not
        // exist.
        if (s.op->NumSubOperators() != 2) continue;
        // The copy is whichever of the two is not the original, so the test does not depend on
        // their order.
        ReferenceTarget* copy = s.op->GetSubOperator(0) == a ? s.op->GetSubOperator(1) : s.op->GetSubOperator(0);
        EXPECT_EQ(PlacedAt(copy).x, 40 + hand.release.x);
        EXPECT_EQ(PlacedAt(copy).y, 200 + hand.release.y);
        EXPECT_EQ(PlacedAt(a).x, 40) << "the original stays";
        EXPECT_EQ(UndoLabels().size(), steps + 1);
        if (UndoLabels().size() > steps) {
            EXPECT_EQ(UndoLabels().back(), "Clone");
        }
    }
}

TEST_F(QuickDrags, AMemberPulledOutOfABlockLandsAtTheReleasePoint) {
    for (const Hand& hand : kHands) {
        SCOPED_TRACE(hand.what);
        Scene s;
        std::vector<ReferenceTarget*> m = AddBlockOfThree(s, 40, 200);
        DataMap* map = s.Open();
        auto* block = static_cast<DMBlock*>(s.Box(m[0]));
        // Confirms the cast above before the block is used as one.
        ASSERT_TRUE(block->IsKindOf(RUNTIME_CLASS(DMBlock)));
        RECT label = block->GetLabelRect(2);
        // The middle of the label of the third member, taken from the block's layout and turned
        // into a point in the window.
        const POINT from = AtLayout(block, POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2});
        const size_t steps = UndoLabels().size();
        Gesture(map, from, hand, 0);
        EXPECT_EQ(PlacedAt(m[2]).x, 40 + hand.release.x);
        // The third member sits 44 pixels below the block's top, so it starts at 244 and lands at
        // 244 - 60 = 184. It keeps the offset from its own place, not from the block's.
        EXPECT_EQ(PlacedAt(m[2]).y, 200 + 44 + hand.release.y);
        // Members below the top of a block are locked; pulling one out has to undo that.
        EXPECT_FALSE(Item(m[2])->GetLocked()) << "the member is free";
        EXPECT_EQ(UndoLabels().size(), steps + 1);
        if (UndoLabels().size() > steps) {
            EXPECT_EQ(UndoLabels().back(), "Extract Sub-Operator");
        }
    }
}

}  // namespace
}  // namespace dataview_test
