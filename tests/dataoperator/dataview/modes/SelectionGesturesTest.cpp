// Clicks, modifier keys and rubber bands driven through the graph window as
// a user gives them: the modes the window passes through, their cursors and
// mouse capture, what is selected and which undo steps are recorded.
#include <gtest/gtest.h>

#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/object/Hold.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"
#include "tests/dataoperator/dataview/support/Gestures.h"

namespace dataview_test {
namespace {

using SelectionGestures = DataViewTest;

constexpr int kArrowCursor = 32512;

// A point on a wire: the middle of its longest segment, in client coordinates.
POINT OnWire(DataMap* map, DMWire* wire) {
    // The wire needs at least two points, since the result reads p[best + 1] even when the loop
    // never ran. The loop tests i + 1 against the size, so an empty list cannot wrap the unsigned
    // count.
    const auto& p = wire->Points();
    size_t best = 0;
    long longest = -1;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        // Length is the sum of both distances, which is exact for horizontal and vertical
        // segments. For points (0,0), (0,30), (50,30) the lengths are 30 and 50, so best ends as 1
        // and the middle is (25,30).
        long len = std::labs(p[i + 1].x - p[i].x) + std::labs(p[i + 1].y - p[i].y);
        if (len > longest) longest = len, best = i;
    }
    return ClientOf(map, POINT{(p[best].x + p[best + 1].x) / 2, (p[best].y + p[best + 1].y) / 2});
}

TEST_F(SelectionGestures, AClickOnAWireSelectsItAndASecondClickDeselectsIt) {
    Scene s;
    ReferenceTarget* v = s.Add(kValue, 40, 20);
    ReferenceTarget* c = s.Add(kConvert, 40, 160);
    Wire(v, c, 0);
    DataMap* map = s.Open();
    DMWire* wire = s.WireFrom(v);
    ASSERT_NE(wire, nullptr);
    const POINT at = OnWire(map, wire);
    Click(map, at);
    // The wire is looked up again after each click, so the check does not depend on the item from
    // before the click still existing.
    EXPECT_TRUE(s.WireFrom(v)->IsSelected());
    EXPECT_EQ(ModeId(map), kNormalMode) << "a press on a wire keeps the normal mode";
    Click(map, at);
    EXPECT_FALSE(s.WireFrom(v)->IsSelected());
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));
}

TEST_F(SelectionGestures, ShiftClicksToggleOneItemInTwoSteps) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 220, 40);
    SetSelected(b, true);
    DataMap* map = s.Open();
    KeyDown(map, VK_SHIFT);
    ASSERT_EQ(ModeId(map), kMultySelectionMode);
    EXPECT_EQ(ModeCursorId(map), kCursorShiftSelect);
    EXPECT_EQ(ShownCursorId(), kCursorShiftSelect) << "the window shows the new mode's cursor at once";
    Click(map, s.At(a, kOnLabel), MK_SHIFT);
    EXPECT_TRUE(Selected(a));
    EXPECT_TRUE(Selected(b)) << "the rest of the selection stays";
    Click(map, s.At(a, kOnLabel), MK_SHIFT);
    EXPECT_FALSE(Selected(a));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Select Sub-Operator", "Deselect Sub-Operator"}));
    EXPECT_EQ(ModeId(map), kMultySelectionMode);
    KeyUp(map, VK_SHIFT);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(ShownCursorId(), kArrowCursor);
}

// A modifier key pressed or let go while another window had the keyboard
// never reaches the graph's key handling; the press itself says what is
// held. Shift and Ctrl come in the press's flags, Alt in the keyboard state.
TEST_F(SelectionGestures, AClickFollowsTheKeysHeldEvenWhenTheGraphMissedTheirPressOrRelease) {
    // Each case separates what the graph was told (graphSawDown), what the click itself says
    // (flags) and what the keyboard state holds (heldElsewhere). b starts out selected, so a
    // result of both a and b means the click added, a alone means it replaced, and neither means b
    // was deselected.
    struct Case {
        const char* what;
        UINT graphSawDown;  // the key whose press reached the graph (0: none)
        UINT flags;         // what the click carries
        int heldElsewhere;  // a key held in the keyboard state only (0: none)
        bool aSelected, bSelected;
        const char* undo;
    } cases[] = {
        {"Shift held, its press went elsewhere: the click adds", 0, MK_SHIFT, 0, true, true, "Select Sub-Operator"},
        {"Ctrl held, its press went elsewhere: the click adds", 0, MK_CONTROL, 0, true, true, "Select Sub-Operator"},
        {"Alt held, its press went elsewhere: the click on b deselects it", 0, 0, VK_MENU, false, false,
         "Deselect Sub-Operator"},
        {"Shift let go elsewhere: a plain click replaces the selection", VK_SHIFT, 0, 0, true, false,
         "Select Sub-Operator"},
        {"Shift seen and held: the click adds", VK_SHIFT, MK_SHIFT, 0, true, true, "Select Sub-Operator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        ReferenceTarget* a = s.Add(kValue, 40, 40);
        ReferenceTarget* b = s.Add(kValue, 220, 40);
        SetSelected(b, true);
        DataMap* map = s.Open();
        theHold.ClearHistory();
        // In the case with Shift let go elsewhere, this puts the graph into its Shift mode while
        // the click carries no flag; the click must then still replace b by a.
        if (c.graphSawDown) KeyDown(map, int(c.graphSawDown));
        // Without a focus window the key changes the keyboard state but does not reach the graph,
        // which is the situation of a press that went elsewhere.
        if (c.heldElsewhere) {
            ::SetFocus(nullptr);
            ui::KeyDown(c.heldElsewhere);
        }
        // Alt clicks the selected b; the others click a.
        Click(map, s.At(c.heldElsewhere == VK_MENU ? b : a, kOnLabel), c.flags);
        if (c.heldElsewhere) ui::KeyUp(c.heldElsewhere);
        EXPECT_EQ(Selected(a), c.aSelected);
        EXPECT_EQ(Selected(b), c.bSelected);
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{c.undo});
        // A key is released here if the graph saw it go down and the click still carried a flag.
        // For Shift let go elsewhere the flags are 0, so the graph is left without the release on
        // purpose.
        if (c.graphSawDown && (c.flags & (MK_SHIFT | MK_CONTROL))) KeyUp(map, int(c.graphSawDown));
    }
}

TEST_F(SelectionGestures, AnAltClickDeselectsEveryItemUnderThePointerEachInItsOwnStep) {
    Scene s;
    // The boxes start only 30 apart and overlap, so the point on b's label lies over a as well.
    ReferenceTarget* a = s.Add(kValue, 100, 100);
    ReferenceTarget* b = s.Add(kValue, 130, 100);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    KeyDown(map, VK_MENU);
    ASSERT_EQ(ModeId(map), kMultyDeselectionMode);
    EXPECT_EQ(ModeCursorId(map), kCursorDeselect);
    Click(map, s.At(b, kOnLabel), MK_LBUTTON);
    EXPECT_FALSE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Deselect Sub-Operator", "Deselect Sub-Operator"}));
    KeyUp(map, VK_MENU);
    EXPECT_EQ(ModeId(map), kNormalMode);
}

TEST_F(SelectionGestures, CtrlDragOnAnItemAndShiftDragOnEmptySpaceDrawAddingBands) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 40, 40);
    ReferenceTarget* b = s.Add(kValue, 240, 40);
    SetSelected(b, true);
    DataMap* map = s.Open();
    // Both cases run in one scene and one window, so each has to leave the normal mode and a
    // released key behind for the next. The start points are fixed before the first band.
    struct Case {
        const char* what;
        int key;
        UINT flag;
        POINT from;
    } cases[] = {
        {"Ctrl on an item", VK_CONTROL, MK_CONTROL, s.At(a, kOnLabel)},
        {"Shift on empty space", VK_SHIFT, MK_SHIFT, POINT{20, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDown(map, c.key);
        Press(map, c.from, c.flag);
        MoveTo(map, POINT{c.from.x + 5, c.from.y + 5}, c.flag | MK_LBUTTON);
        ASSERT_EQ(ModeId(map), kBoxSelectionMode);
        // The band starts at the first event after the move that made it.
        MoveTo(map, POINT{c.from.x + 6, c.from.y + 6}, c.flag | MK_LBUTTON);
        EXPECT_TRUE(static_cast<BoxSelectionMode*>(map->GetMouseMode())->IsAdding());
        EXPECT_EQ(ModeCursorId(map), kCursorCtrlSelect);
        EXPECT_EQ(CaptureOwner(), map->m_hWnd);
        MoveTo(map, POINT{c.from.x + 40, c.from.y + 8}, c.flag | MK_LBUTTON);
        Release(map, POINT{c.from.x + 40, c.from.y + 8}, c.flag);
        EXPECT_EQ(ModeId(map), kNormalMode) << "the band ends in the normal mode with the key still held";
        EXPECT_EQ(CaptureOwner(), nullptr);
        KeyUp(map, c.key);
    }
    // The Shift band covered (20,250) to (60,258), on empty space, so a can only have been
    // selected by the Ctrl band. That both are still selected also shows that the second band
    // cleared nothing.
    EXPECT_TRUE(Selected(a)) << "the Ctrl band met the box it started on";
    EXPECT_TRUE(Selected(b)) << "adding bands keep the selection";
}

TEST_F(SelectionGestures, ABandAcrossABoxReplacesTheSelection) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 60, 60);
    ReferenceTarget* b = s.Add(kValue, 260, 60);
    SetSelected(b, true);
    DataMap* map = s.Open();
    POINT on = s.At(a, kOnLabel);
    // The three moves have different jobs: the first turns the press into the band mode, the
    // second starts the band, the third stretches it to a's label. Ending inside the box is
    // enough, the band need not enclose it.
    Press(map, POINT{20, 20});
    MoveTo(map, POINT{25, 25}, MK_LBUTTON);
    ASSERT_EQ(ModeId(map), kBoxSelectionMode);
    EXPECT_FALSE(static_cast<BoxSelectionMode*>(map->GetMouseMode())->IsAdding());
    EXPECT_EQ(ModeCursorId(map), kArrowCursor);
    MoveTo(map, POINT{26, 26}, MK_LBUTTON);
    MoveTo(map, on, MK_LBUTTON);
    Release(map, on);
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Box Selection"});
}

TEST_F(SelectionGestures, ABandWithoutWidthRecordsNothingAndARightReleaseCancelsWithARebuild) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 60, 60);
    DataMap* map = s.Open();
    const POINT on = s.At(a, kOnLabel);
    // The band starts at the first event after the drag move that made it.
    Press(map, POINT{on.x, 10});
    // x stays the same through all the moves, so the band is a line from y 10 down to the label.
    // It runs into the box and still selects nothing, because its width is 0.
    MoveTo(map, POINT{on.x, 12}, MK_LBUTTON);
    MoveTo(map, POINT{on.x, 14}, MK_LBUTTON);
    MoveTo(map, on, MK_LBUTTON);
    Release(map, on);
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(UndoLabels().empty());
    EXPECT_EQ(ModeId(map), kNormalMode);

    const int rebuilds = s.counting()->rebuilds;
    Press(map, POINT{10, 10});
    MoveTo(map, POINT{12, 12}, MK_LBUTTON);
    MoveTo(map, POINT{14, 14}, MK_LBUTTON);
    MoveTo(map, on, MK_LBUTTON);
    RightPress(map, on, MK_LBUTTON);
    RightRelease(map, on, MK_LBUTTON);
    EXPECT_EQ(s.counting()->rebuilds, rebuilds + 1);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Recorded().menus.empty()) << "the cancelling release opens no menu";
    // The left button comes up only after the mode has gone back to normal; this late release must
    // not count as the end of a band or as a click.
    Release(map, on);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(SelectionGestures, AnEmptyBandRebuildsUnderItsOwnModeSafely) {
    Scene s;
    s.Add(kValue, 200, 200);
    DataMap* map = s.Open();
    const int rebuilds = s.counting()->rebuilds;
    // Nothing met and nothing selected: the band's update rebuilds the window,
    // which replaces the mode whose visitor is still running.
    Drag(map, POINT{10, 10}, POINT{60, 60});
    EXPECT_EQ(s.counting()->rebuilds, rebuilds + 1);
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(SelectionGestures, AnAltBandDeselectsWhatItMeets) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 60, 60);
    ReferenceTarget* b = s.Add(kValue, 260, 60);
    SetSelected(a, true);
    SetSelected(b, true);
    DataMap* map = s.Open();
    const POINT on = s.At(a, kOnLabel);
    KeyDown(map, VK_MENU);
    // The band runs from 20 left of the label's middle at y 10 down to the label, so it meets a
    // and stays short of b. Alt has no mouse flag, so the moves carry MK_LBUTTON alone and the
    // mode follows from the key press before.
    Press(map, POINT{on.x - 20, 10});
    MoveTo(map, POINT{on.x - 19, 11}, MK_LBUTTON);
    ASSERT_EQ(ModeId(map), kBoxDeselectionMode);
    EXPECT_EQ(ModeCursorId(map), kCursorDeselect);
    EXPECT_EQ(CaptureOwner(), map->m_hWnd);
    MoveTo(map, POINT{on.x - 18, 12}, MK_LBUTTON);
    MoveTo(map, on, MK_LBUTTON);
    Release(map, on);
    EXPECT_FALSE(Selected(a));
    EXPECT_TRUE(Selected(b));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Box Deselection"});
    EXPECT_EQ(ModeId(map), kNormalMode);
    EXPECT_EQ(CaptureOwner(), nullptr);
    KeyUp(map, VK_MENU);
}

TEST_F(SelectionGestures, APointerOutsideTheCapturedWindowStillDrivesTheBand) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 10, 10);
    DataMap* map = s.Open();
    Press(map, POINT{150, 120});
    MoveTo(map, POINT{148, 118}, MK_LBUTTON);
    MoveTo(map, POINT{146, 116}, MK_LBUTTON);
    MoveTo(map, POINT{-30, -40}, MK_LBUTTON);
    ASSERT_EQ(ModeId(map), kBoxSelectionMode);
    // The drag goes up and to the left, so the corners have to be put in order: the press at
    // (150,120) and the pointer at (-30,-40) give left -30, top -40, right 150 and bottom 120.
    // Negative values must not be cut off at 0.
    RECT band = static_cast<BoxSelectionMode*>(map->GetMouseMode())->GetBand();
    EXPECT_EQ(band.left, -30);
    EXPECT_EQ(band.top, -40);
    EXPECT_EQ(band.right, 150) << "the band spans from the press";
    EXPECT_EQ(band.bottom, 120);
    Release(map, POINT{-30, -40});
    EXPECT_TRUE(Selected(a));
    EXPECT_EQ(ModeId(map), kNormalMode);
}

TEST_F(SelectionGestures, ARightReleaseOnEmptySpaceOpensTheBackgroundMenuAndOverAnItemDoesNot) {
    Scene s;
    ReferenceTarget* a = s.Add(kValue, 60, 60);
    DataMap* map = s.Open();
    bool openDuringMenu = false;
    POINT pointDuringMenu{0, 0};
    // The responder runs while the menu is open, so it is the place to read the map's open flag,
    // which is false again afterwards. It also records the request itself, as the checks below
    // read the recorded list.
    ui::SetMenuResponder([&](const ui::PopupMenuRequest& request) {
        Recorded().menus.push_back(request);
        openDuringMenu = map->IsBackgroundMenuOpen();
        pointDuringMenu = map->GetBackgroundMenuPoint();
        return UINT(0);
    });
    RightPress(map, POINT{300, 250});
    RightRelease(map, POINT{300, 250});
    ASSERT_EQ(Recorded().menus.size(), 1u);
    // This refers into the recorded list, which the responder extends. It must not be used once
    // another menu may have opened, so the second half indexes the list anew.
    const auto& items = Recorded().menus[0].items;
    ASSERT_GE(items.size(), 4u);
    EXPECT_EQ(items[0].text, "Paste");
    EXPECT_TRUE(items[0].grayed) << "nothing copied";
    EXPECT_EQ(items[1].text, "Paste Instanced");
    EXPECT_TRUE(items[1].grayed);
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, "New");
    EXPECT_EQ(int(items[3].submenu.size()), s.op->NumSubOperatorClasses());
    // The first class under New has command 100; a path that does not exist gives 0, which the
    // loop further down relies on.
    EXPECT_EQ(MenuCommandByPath(items, {"New", s.op->SubOperatorName(0)}), 100u);
    EXPECT_TRUE(openDuringMenu);
    EXPECT_EQ(pointDuringMenu.x, 300);
    EXPECT_EQ(pointDuringMenu.y, 250);
    EXPECT_FALSE(map->IsBackgroundMenuOpen());

    RightPress(map, s.At(a, kOnLabel));
    RightRelease(map, s.At(a, kOnLabel));
    // Entry 0 is the background menu from above. A menu opened over the item may hold other
    // entries, and no menu at all is fine too, as the loop then does not run.
    for (size_t i = 1; i < Recorded().menus.size(); ++i) {
        EXPECT_EQ(MenuCommandByPath(Recorded().menus[i].items, {"Paste"}), 0u) << "no background menu over an item";
    }
    EXPECT_EQ(ModeId(map), kNormalMode);
}

TEST_F(SelectionGestures, AMoveWithoutTheButtonKeepsTheNormalModeAndOtherKeysPassThrough) {
    Scene s;
    s.Add(kValue, 60, 60);
    DataMap* map = s.Open();
    // The object itself is compared and not its id, so that swapping in a fresh normal mode would
    // also be noticed.
    DMMouseMode* normal = map->GetMouseMode();
    MoveTo(map, POINT{10, 10});
    MoveTo(map, POINT{30, 30});
    KeyDown(map, 'A');
    KeyUp(map, VK_SHIFT);
    EXPECT_EQ(map->GetMouseMode(), normal) << "neither a plain move nor another key replaces the mode";
}

}  // namespace
}  // namespace dataview_test
