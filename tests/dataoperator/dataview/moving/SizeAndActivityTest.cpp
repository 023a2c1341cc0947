// The width drag by a box's size grip and the click on its activity button,
// driven through the graph window.
#include <gtest/gtest.h>

#include <string>

#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using SizeAndActivity = DataViewTest;

constexpr int kWestEastCursor = 32644;
constexpr int kHandCursor = 32649;
// The widest a box may be.
constexpr int kWidestBox = 2000;

ReferenceTarget* OpenValue(Scene& s, int x, int y, int width) {
    ReferenceTarget* v = s.Add(kValue, x, y);
    // Setting up the box must leave no undo step, since the tests compare the whole list of
    // labels.
    HoldSuspendGuard guard;
    Item(v)->SetOpen(true);
    Item(v)->SetWidth(width);
    return v;
}

// A point on the size grip: the 4 pixels at the body's right edge, above the
// open/close mark.
POINT OnGrip(Scene& s, ReferenceTarget* sub) {
    // Two pixels in from the right edge, the middle of the four. For a width of 1980 that is 1978.
    return s.At(sub, POINT{s.Box(sub)->GetSize().cx - 2, 12});
}

TEST_F(SizeAndActivity, TheGripWidensTheBoxUpToTheLastWidthBelowTheMaximumInOneStep) {
    Scene s;
    // The grip stands at map x -1700 + 1978: inside the window.
    ReferenceTarget* v = OpenValue(s, -1700, 40, 1980);
    DataMap* map = s.Open();
    const POINT grip = OnGrip(s, v);
    ASSERT_GT(grip.x, 0);
    // Hovering over the grip is enough for the pre-size mode; the press then turns it into the
    // size mode.
    MoveTo(map, grip);
    ASSERT_EQ(ModeId(map), kPreSizeMode);
    EXPECT_EQ(ModeCursorId(map), kWestEastCursor);
    Press(map, grip);
    ASSERT_EQ(ModeId(map), kSizeMode);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    // Steps of 3 pixels; the first event of the drag only sets its origin.
    POINT p = grip;
    for (int i = 0; i < 12; ++i) {
        p.x += 3;
        MoveTo(map, p, MK_LBUTTON);
        // Checked after every move, so a width that reaches the maximum for a moment would show
        // too.
        EXPECT_LT(s.Box(v)->GetWidth(), kWidestBox);
    }
    // The first of the twelve moves sets the origin, the next six bring 18 pixels, and the last
    // five are refused. The width is not cut to fit: it stays at 1998 and does not become 1999.
    EXPECT_EQ(s.Box(v)->GetWidth(), 1998) << "1980 + 6 steps of 3; the next step would reach 2001";
    Release(map, p);
    // The release hands the width of the box over to the item, and all the moves together make one
    // step.
    EXPECT_EQ(Item(v)->GetWidth(), 1998);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Resize"});
    // The pointer ran on past the edge that stopped growing. The check is that the sizing has
    // ended, not which mode follows.
    EXPECT_NE(ModeId(map), kSizeMode);
    EXPECT_EQ(CaptureOwner(), HWND(nullptr));
}

TEST_F(SizeAndActivity, TheRightReleaseDiscardsTheDraggedWidth) {
    Scene s;
    ReferenceTarget* v = OpenValue(s, 40, 40, 120);
    DataMap* map = s.Open();
    const POINT grip = OnGrip(s, v);
    MoveTo(map, grip);
    Press(map, grip);
    MoveTo(map, POINT{grip.x + 2, grip.y}, MK_LBUTTON);
    MoveTo(map, POINT{grip.x + 40, grip.y}, MK_LBUTTON);
    // The move to +2 set the origin, so the move to +40 adds 38: 120 + 38 = 158.
    EXPECT_EQ(s.Box(v)->GetWidth(), 158);
    RightPress(map, POINT{grip.x + 40, grip.y}, MK_LBUTTON);
    RightRelease(map, POINT{grip.x + 40, grip.y}, MK_LBUTTON);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(Item(v)->GetWidth(), 120);
    // Both widths count: the item's, which a drop would have changed, and the box's, which had
    // already grown on screen.
    EXPECT_EQ(s.Box(v)->GetWidth(), 120);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(SizeAndActivity, TheActivityButtonTogglesTheActivityAndLeavesTheSelection) {
    Scene s;
    ReferenceTarget* v = s.Add(kValue, 40, 40);
    ReferenceTarget* other = s.Add(kValue, 240, 40);
    SetSelected(other, true);
    DataMap* map = s.Open();
    // A point inside the activity button, measured from the box's corner.
    const POINT button = s.At(v, POINT{12, 20});
    MoveTo(map, button);
    ASSERT_EQ(ModeId(map), kPreActvMode);
    EXPECT_EQ(ModeCursorId(map), kHandCursor);
    MoveTo(map, s.At(v, kOnLabel));
    EXPECT_EQ(ModeId(map), kNormalMode) << "leaving the button ends the mode";
    MoveTo(map, button);
    ASSERT_EQ(ModeId(map), kPreActvMode);
    // The state at the start is read, not assumed; the checks and the expected labels follow from
    // it.
    const bool active = Item(v)->IsActive();
    Click(map, button);
    EXPECT_NE(Item(v)->IsActive(), active);
    Click(map, button);
    EXPECT_EQ(Item(v)->IsActive(), active);
    // A click on the button must not act as a click on the box, which would select v and clear
    // other.
    EXPECT_TRUE(Selected(other));
    EXPECT_FALSE(Selected(v));
    // The first click reverses the starting state and the second restores it, so an active box
    // records the deactivation first.
    const std::string first = active ? "Dectivate Sub-Operator" : "Activate Sub-Operator";
    const std::string second = active ? "Activate Sub-Operator" : "Dectivate Sub-Operator";
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{first, second}));
}

}  // namespace
}  // namespace dataview_test
