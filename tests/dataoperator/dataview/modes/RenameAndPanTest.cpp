// Closing an in-place rename with the mouse or Enter, and the pan tool driven
// by the frame's switch (emulated by the test parent) and the middle button.
#include <gtest/gtest.h>

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/modes/NameEditMode.h"
#include "host/scene/Interface.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using RenameGestures = DataViewTest;
using PanTool = DataViewTest;

// The id of the standard Win32 arrow cursor, IDC_ARROW.
constexpr int kArrow = 32512;

// GW_CHILD gives the first child window or null, so null tells the tests that the editor's window
// is gone.
HWND EditorWindow(DataMap* map) { return ::GetWindow(map->m_hWnd, GW_CHILD); }

DMNameEdit* StartRename(Scene& s, ReferenceTarget* sub) {
    DMNameEdit* edit = s.Box(sub)->BeginRename(0);
    // The box makes the editor and the window then takes it over, which starts the name edit mode.
    // When the box gives no editor the window is left alone and the caller gets null.
    if (edit) s.map()->BeginNameEdit(edit);
    return edit;
}

TEST_F(RenameGestures, APressOnEmptySpaceCommitsAndKeepsTheModeUntilTheRelease) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    DMNameEdit* edit = StartRename(s, a);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(ModeId(map), kNameEditMode);
    EXPECT_EQ(ModeCursorId(map), kArrow);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    // Typed keys go to the window with the focus, so the editor needs it before the text is sent.
    edit->SetFocus();
    ui::TypeText("Speed");
    Press(map, POINT{300, 250});
    EXPECT_STREQ(Item(a)->GetName().data(), "Speed");
    EXPECT_EQ(ModeId(map), kNameEditMode);
    // The mode outlives its editor here, from the press to the release, so it must have let go of
    // the pointer by now.
    EXPECT_EQ(static_cast<NameEditMode*>(map->GetMouseMode())->GetEdit(), nullptr);
    EXPECT_EQ(EditorWindow(map), nullptr) << "the editor is closed";
    Release(map, POINT{300, 250});
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
}

TEST_F(RenameGestures, EnterCommitsOnceAndReturnsToTheNormalMode) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    int changes = 0;
    DMNameEdit* edit = StartRename(s, a);
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    ui::TypeText("Speed");
    // A change of the name after the window took over shows whether the
    // editor stores again as it goes.
    s.counting()->onEndEdit = [&] {
        ++changes;
        HoldSuspendGuard guard;
        Item(a)->SetName(CStr("Changed"));
    };
    ui::KeyPress(VK_RETURN);
    EXPECT_EQ(changes, 1);
    EXPECT_STREQ(Item(a)->GetName().data(), "Changed") << "the name is stored once, before the window took over";
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(EditorWindow(map), nullptr);
    EXPECT_EQ(CaptureOwner(), nullptr);
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
}

TEST_F(RenameGestures, CancellingTheModeDestroysTheOpenEditorWithoutStoring) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    {
        HoldSuspendGuard guard;
        Item(a)->SetName(CStr("Old"));
    }
    DataMap* map = s.Open();
    ASSERT_NE(StartRename(s, a), nullptr);
    ASSERT_NE(EditorWindow(map), nullptr);
    // The editor was never given the focus in this test, so no loss of focus can store its text
    // when the window is destroyed.
    map->SendMessage(kDataMapCancelMode);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(EditorWindow(map), nullptr);
    EXPECT_STREQ(Item(a)->GetName().data(), "Old") << "an editor without focus never stored";
}

TEST_F(PanTool, MiddlePressAndReleaseToggleTheTool) {
    Scene s;
    s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    // The middle button works through the parent's switch, so the switch must be installed before
    // the press.
    InstallPanToggle(s.window->parent(), map);
    MiddlePress(map, POINT{100, 100});
    EXPECT_TRUE(PanToolSwitchedOn(s.window->parent()));
    ASSERT_EQ(ModeId(map), kPrePanToolMode);
    EXPECT_EQ(ModeCursorId(map), kCursorPanArmed);
    EXPECT_EQ(ShownCursorId(), kCursorPanArmed);
    MiddleRelease(map, POINT{100, 100});
    EXPECT_FALSE(PanToolSwitchedOn(s.window->parent()));
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(ShownCursorId(), kArrow);
}

TEST_F(PanTool, ADragScrollsByThePointersMovementAndTheToolStaysArmed) {
    Scene s;
    s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    // Arms the tool by message, without the parent's switch, so a left drag can be tested by
    // itself.
    map->SendMessage(kDataMapPanTool);
    ASSERT_EQ(ModeId(map), kPrePanToolMode);
    // Press and release in place: no scrolling.
    Click(map, POINT{100, 100});
    EXPECT_EQ(ModeId(map), kPrePanToolMode);
    EXPECT_EQ(map->GetViewOrigin().x, 0);
    EXPECT_EQ(map->GetViewOrigin().y, 0);

    Press(map, POINT{100, 100});
    ASSERT_EQ(ModeId(map), kPanToolMode);
    EXPECT_EQ(ModeCursorId(map), kCursorPanDragging);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    // This move only sets the reference point, and the distance from the press to here is not
    // scrolled.
    MoveTo(map, POINT{110, 105}, MK_LBUTTON);  // the mode's first point
    MoveTo(map, POINT{140, 125}, MK_LBUTTON);
    // From (110, 105) to (140, 125) the pointer moves by (30, 20), and the origin goes the
    // opposite way so that the content follows. Measured from the press it would be (-40, -25).
    EXPECT_EQ(map->GetViewOrigin().x, -30);
    EXPECT_EQ(map->GetViewOrigin().y, -20);
    MoveTo(map, POINT{130, 145}, MK_LBUTTON);
    Release(map, POINT{130, 145});
    // The distance is still taken from (110, 105): (130, 145) is (20, 40) away, which gives (-20,
    // -40) whatever the pointer did in between.
    EXPECT_EQ(map->GetViewOrigin().x, -20);
    EXPECT_EQ(map->GetViewOrigin().y, -40);
    EXPECT_EQ(ModeId(map), kPrePanToolMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
}

TEST_F(PanTool, AMiddleButtonDragPansAndItsReleaseReturnsToTheNormalMode) {
    Scene s;
    s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    InstallPanToggle(s.window->parent(), map);
    MiddlePress(map, POINT{100, 100});
    // The first move turns the armed tool into a drag even without any distance; the next one then
    // sets the reference point.
    MoveTo(map, POINT{100, 100}, MK_MBUTTON);
    ASSERT_EQ(ModeId(map), kPanToolMode);
    MoveTo(map, POINT{100, 100}, MK_MBUTTON);
    MoveTo(map, POINT{80, 60}, MK_MBUTTON);
    // From (100, 100) to (80, 60) is (-20, -40), so the origin moves by (20, 40).
    EXPECT_EQ(map->GetViewOrigin().x, 20);
    EXPECT_EQ(map->GetViewOrigin().y, 40);
    MiddleRelease(map, POINT{80, 60});
    // Unlike a left drag, which leaves the tool armed, letting go of the middle button also
    // switches it off.
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_FALSE(PanToolSwitchedOn(s.window->parent()));
    EXPECT_EQ(CaptureOwner(), nullptr);
}

TEST_F(PanTool, ARightReleaseWhileArmedOpensTheBackgroundMenuButNotDuringADrag) {
    Scene s;
    s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    map->SendMessage(kDataMapPanTool);
    RightPress(map, POINT{300, 250});
    RightRelease(map, POINT{300, 250});
    ASSERT_EQ(Recorded().menus.size(), 1u);
    // A command found under "Paste" identifies the background menu.
    EXPECT_NE(MenuCommandByPath(Recorded().menus[0].items, {"Paste"}), 0u);
    Press(map, POINT{300, 250});
    RightPress(map, POINT{300, 250}, MK_LBUTTON);
    RightRelease(map, POINT{300, 250}, MK_LBUTTON);
    // The record keeps growing over the test, so a count of 1 means that the second right click
    // added no menu.
    EXPECT_EQ(Recorded().menus.size(), 1u);
    Release(map, POINT{300, 250});
    EXPECT_EQ(ModeId(map), kPrePanToolMode);
}

TEST_F(PanTool, AMiddlePressDuringADragIsIgnored) {
    Scene s;
    s.Add(kValue, 40, 40);
    DataMap* map = s.Open();
    InstallPanToggle(s.window->parent(), map);
    Press(map, POINT{300, 250});
    MoveTo(map, POINT{305, 255}, MK_LBUTTON);
    ASSERT_EQ(ModeId(map), kBoxSelectionMode);
    // Kept to compare the object itself: a band that was dropped and started again would have the
    // same id.
    DMMouseMode* band = map->GetMouseMode();
    MiddlePress(map, POINT{305, 255}, MK_LBUTTON);
    MiddleRelease(map, POINT{305, 255}, MK_LBUTTON);
    EXPECT_EQ(map->GetMouseMode(), band);
    EXPECT_FALSE(PanToolSwitchedOn(s.window->parent()));
    // Losing the capture here would cut the band off from the mouse outside the window, though its
    // mode is still current.
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    Release(map, POINT{320, 270});
    EXPECT_EQ(ModeId(map), kNormalMode);
}

}  // namespace
}  // namespace dataview_test
