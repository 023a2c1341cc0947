// Group frames dragged by their sides and corners, and the colour and lock
// buttons of the title, through the graph window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/Hold.h"
#include "host/scene/ColorDialog.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using GroupFrameDrags = DataViewTest;

// What no edge may reach: the member's box and its sockets above it, 6
// pixels wider on the left, the right and below, 22 higher on the title side.
RECT MemberLimit(DMOperator* box) {
    RECT r = box->GetRect();
    for (int i = 0; i < box->NumLinks(); ++i) {
        DMItem* link = box->GetLink(i);
        if (!link || link->IsKindOf(RUNTIME_CLASS(DMOutputHook))) continue;
        if (auto* hook = dynamic_cast<DMHook*>(link); hook && !hook->IsShown()) continue;
        RECT h = link->GetRect();
        UnionRect(&r, &r, &h);
    }
    return RECT{r.left - 6, r.top - 22, r.right + 6, r.bottom + 6};
}

RECT StoredFrame(ReferenceTarget* object) {
    int x = 0, y = 0;
    Group(object)->GetLocation(x, y);
    return RECT{x, y, x + Group(object)->GetWidth(), y + Group(object)->GetHeight()};
}

void SetFrame(ReferenceTarget* object, const RECT& r, bool tight) {
    HoldSuspendGuard guard;
    Group(object)->SetTighten(tight);
    Group(object)->SetLocation(r.left, r.top);
    Group(object)->SetSize(r.right - r.left, r.bottom - r.top);
}

// Hovers a frame point and presses it: the hover names the side's pre-size
// mode and the press its size mode.
void Grab(DataMap* map, POINT at, int side) {
    MoveTo(map, at);
    ASSERT_EQ(ModeId(map), kGroupPreNorthSizeMode + side);
    Press(map, at);
    ASSERT_EQ(ModeId(map), kGroupNorthSizeMode + side);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
}

// Moves the pointer by (dx, dy) one pixel per event along both axes at once,
// the button held; answers where it ends.
POINT Walk(DataMap* map, POINT p, int dx, int dy) {
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < n; ++i) {
        if (i < std::abs(dx)) p.x += dx > 0 ? 1 : -1;
        if (i < std::abs(dy)) p.y += dy > 0 ? 1 : -1;
        MoveTo(map, p, MK_LBUTTON);
    }
    return p;
}

// A Value in an open group; the frame is set from the limit the member gives
// (with slack on each side) and the window rebuilt.
struct FramedValue {
    Scene s;
    ReferenceTarget* value = s.Add(kValue, 120, 120);
    ReferenceTarget* object = AddGroup(s.op.get(), {value});
    DataMap* map = s.Open();
    RECT limit = MemberLimit(s.Box(value));
    RECT Framed(int west, int north, int east, int south, bool tight) {
        SetFrame(object, RECT{limit.left - west, limit.top - north, limit.right + east, limit.bottom + south}, tight);
        map->Rebuild();
        limit = MemberLimit(s.Box(value));
        return StoredFrame(object);
    }
};

TEST_F(GroupFrameDrags, TheEastStripStopsOutsideTheMembersMovesBackOutAndLoosensATightGroup) {
    FramedValue f;
    // A tight group's frame is its limit.
    const RECT frame = f.Framed(0, 0, 0, 0, true);
    ASSERT_EQ(frame.right, f.limit.right);
    ASSERT_EQ(frame.left, f.limit.left);
    const POINT east = ClientOf(f.map, POINT{frame.right - 1, (frame.top + frame.bottom) / 2});
    Grab(f.map, east, 3);
    POINT p = Walk(f.map, east, 30, 0);
    DMGroup* group = GroupItemOf(f.map, f.object);
    EXPECT_EQ(group->GetRect().right - 1, f.limit.right + 29) << "the first event only starts the drag";
    p = Walk(f.map, p, -60, 0);
    EXPECT_EQ(group->GetRect().right - 1, f.limit.right + 1) << "the edge stays outside the limit";
    p = Walk(f.map, p, 15, 0);
    EXPECT_EQ(group->GetRect().right - 1, f.limit.right + 16) << "dragged back out, the edge follows at once";
    Release(f.map, p);
    EXPECT_EQ(ModeId(f.map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), HWND(nullptr));
    const RECT stored = StoredFrame(f.object);
    EXPECT_EQ(stored.right, f.limit.right + 16);
    EXPECT_EQ(stored.left, frame.left);
    EXPECT_FALSE(Group(f.object)->GetTighten()) << "a resized group is loose";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Resize Group"});
}

TEST_F(GroupFrameDrags, TheNorthWestCornerMovesOnlyTheEdgeThatIsStillFree) {
    FramedValue f;
    const RECT frame = f.Framed(40, 10, 10, 10, false);
    const POINT corner = ClientOf(f.map, POINT{frame.left + 1, frame.top + 1});
    Grab(f.map, corner, 4);
    // 30 events down and right; the first only starts the drag.
    Release(f.map, Walk(f.map, corner, 30, 30));
    const RECT stored = StoredFrame(f.object);
    EXPECT_EQ(stored.top, f.limit.top - 1) << "the top stops outside the limit";
    EXPECT_EQ(stored.left, frame.left + 29) << "the left edge follows the pointer";
    EXPECT_EQ(stored.right, frame.right);
    EXPECT_EQ(stored.bottom, frame.bottom);
}

TEST_F(GroupFrameDrags, AnEmptyGroupGrowsButDoesNotShrinkBelowItsPlaceAnd36Pixels) {
    Scene s;
    ReferenceTarget* object = AddGroup(s.op.get(), {});
    SetFrame(object, RECT{100, 100, 220, 160}, false);
    DataMap* map = s.Open();
    const int middle = 160;
    // North strip up 20: grows by 19 (the first event starts the drag).
    POINT north = ClientOf(map, POINT{middle, 101});
    Grab(map, north, 0);
    Release(map, Walk(map, north, 0, -20));
    EXPECT_EQ(StoredFrame(object).top, 81);
    // North strip down: the top is the group's place, it does not move.
    north = ClientOf(map, POINT{middle, 82});
    Grab(map, north, 0);
    Release(map, Walk(map, north, 0, 30));
    EXPECT_EQ(StoredFrame(object).top, 81);
    // South strip up: the height stays above 36.
    POINT south = ClientOf(map, POINT{middle, 158});
    Grab(map, south, 1);
    Release(map, Walk(map, south, 0, -100));
    const RECT stored = StoredFrame(object);
    EXPECT_EQ(stored.bottom - stored.top, 37);
    EXPECT_EQ(stored.right - stored.left, 120);
    EXPECT_EQ(UndoLabels().size(), 3u);
}

TEST_F(GroupFrameDrags, TheLockButtonClosesTheGroupClearsItsMembersMarksAndOpensItAgain) {
    FramedValue f;
    const RECT frame = f.Framed(10, 10, 10, 10, false);
    {
        HoldSuspendGuard guard;
        Item(f.value)->SetBoxSelected(true);
    }
    const POINT lock = ClientOf(f.map, POINT{frame.right - 22, frame.top + 10});
    MoveTo(f.map, lock);
    ASSERT_EQ(ModeId(f.map), kGroupPreLockMode);
    EXPECT_EQ(ModeCursorId(f.map), 32649);
    Click(f.map, lock);
    EXPECT_TRUE(Group(f.object)->IsClosed());
    EXPECT_FALSE(Item(f.value)->GetBoxSelected());
    EXPECT_EQ(ModeId(f.map), kNormalMode);
    MoveTo(f.map, lock);
    ASSERT_EQ(ModeId(f.map), kGroupPreLockMode);
    Click(f.map, lock);
    EXPECT_FALSE(Group(f.object)->IsClosed());
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Close Group", "Open Group"}));
}

TEST_F(GroupFrameDrags, TheColourButtonRecordsAStepOnOkAndNoneOnCancel) {
    FramedValue f;
    const RECT frame = f.Framed(10, 10, 10, 10, false);
    const int before = Group(f.object)->GetColor();
    const POINT button = ClientOf(f.map, POINT{frame.right - 8, frame.top + 8});
    ASSERT_NE(before, 0x2080C0);
    int asked = 0;
    bool ok = true;
    SetColorDialogResponder([&](const ColorDialogRequest&, std::vector<COLORREF>& picked) {
        ++asked;
        picked = {ok ? COLORREF(0x2080C0) : COLORREF(0x0000FF)};
        return ok;
    });
    MoveTo(f.map, button);
    ASSERT_EQ(ModeId(f.map), kGroupPreColorPickMode);
    Click(f.map, button);
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(Group(f.object)->GetColor(), 0x2080C0);
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Color Change"});
    ok = false;
    MoveTo(f.map, button);
    ASSERT_EQ(ModeId(f.map), kGroupPreColorPickMode);
    Click(f.map, button);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Group(f.object)->GetColor(), 0x2080C0) << "Cancel keeps the colour";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Color Change"});
    SetColorDialogResponder(nullptr);
}

}  // namespace
}  // namespace dataview_test
