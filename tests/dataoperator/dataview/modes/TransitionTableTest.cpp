// The modes' answers to single events: the flag word HandleEvent gives and
// the mode NextMode (or OnKey) leads to, for hit codes and key states set up
// in the mode's own visitors as a hit test leaves them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/BoxDeselectionMode.h"
#include "dataoperator/dataview/modes/BoxSelectionMode.h"
#include "dataoperator/dataview/modes/CloneMode.h"
#include "dataoperator/dataview/modes/MultyDeselectionMode.h"
#include "dataoperator/dataview/modes/MultySelectionMode.h"
#include "dataoperator/dataview/modes/NameEditMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PanToolMode.h"
#include "dataoperator/dataview/modes/PrePanToolMode.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using ModeTransitions = DataViewTest;

enum class Hit { kNothing, kBox, kWire };
// Stands in next wherever bit 8 is missing from the flags: 0x2F has it and its row names a mode,
// 0x2A6 lacks it and its row says kNotAsked. A new row has to keep the two in step.
constexpr int kNotAsked = -1;  // NextMode is not asked (flag 8 clear)
// Lies outside the codes the rows use (0, 9 and 12), so it cannot be taken for one of them.
constexpr int kNoCode = -100;  // leave the visitor's code as the mode set it

// One event sent to one fresh mode. What is expected is the exact flag word and, if that contains
// 8, the id of the mode that follows.
struct Row {
    const char* what;
    // A function and not a mode, since each row needs its own mode and the table can then be
    // copied without owning any.
    std::function<DMMouseMode*()> start;
    int event;
    Hit hit;
    int code;
    UINT keys;
    unsigned flags;
    int next;
    // Points handed to the mode before the event (band and clone modes).
    std::vector<POINT> points = {};
};

// Each of these hands out a new mode that the caller owns; the tests put it into a unique_ptr at
// once.
DMMouseMode* Normal() { return new NormalMode(); }
// The argument tells the two keys apart: true for Shift, false for Ctrl, read back later through
// IsShift.
DMMouseMode* Shift() { return new MultySelectionMode(true); }
DMMouseMode* Ctrl() { return new MultySelectionMode(false); }
DMMouseMode* Alt() { return new MultyDeselectionMode(); }
DMMouseMode* Band() { return new BoxSelectionMode(false); }
DMMouseMode* Unband() { return new BoxDeselectionMode(); }
DMMouseMode* Clone() { return new CloneMode(std::vector<DMItem*>{}); }
DMMouseMode* Armed() { return new PrePanToolMode(nullptr); }
DMMouseMode* Panning() { return new PanToolMode(nullptr); }
DMMouseMode* Renaming() { return new NameEditMode(nullptr); }

TEST_F(ModeTransitions, EachModeAnswersItsFlagsAndNextMode) {
    // A clone mode without items reports its error; answered here.
    Recorded().messageBoxAnswer = IDOK;
    MapWindow window(nullptr);
    DataMap* map = window.map();
    // The box and the wire are declared after the window, so they are destroyed before it and the
    // map they were built on.
    TestBox box(map, RECT{10, 10, 60, 40});
    TestWire wire(map, RECT{60, 20, 90, 24});
    // Rows are grouped by starting mode. The released selection bands differ by their points
    // alone: (10,10) to (40,30) has a size and gives 0x2F, while (10,10) to (10,30) has width 0
    // and gives 0xD. The deselection band makes no such distinction: the same vertical line gives
    // 0x2F there.
    const std::vector<Row> rows = {
        // mode 0
        {"drag on empty space", Normal, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x8, kBoxSelectionMode},
        {"move on empty space", Normal, kEventMove, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        {"move over an item", Normal, kEventMove, Hit::kBox, 0, 0, 0x8, kNormalMode},
        {"press on a box", Normal, kEventLButtonDown, Hit::kBox, 0, MK_LBUTTON, 0x22E, kNormalMode},
        {"press on a wire", Normal, kEventLButtonDown, Hit::kWire, 0, MK_LBUTTON, 0x2A6, kNotAsked},
        {"right release over an item", Normal, kEventRButtonUp, Hit::kBox, 9, 0, 0x8, kNormalMode},
        {"right release on empty space", Normal, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        {"release on empty space", Normal, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        {"code 12 on a box that is no block", Normal, kEventLButtonDown, Hit::kBox, 12, MK_LBUTTON, 0x22E,
         kNormalMode},
        // mode 1
        {"Ctrl drag on an item", Ctrl, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x28, kBoxSelectionMode},
        {"Shift drag, nothing pressed", Shift, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x28,
         kBoxSelectionMode},
        {"Shift press on an item", Shift, kEventLButtonDown, Hit::kBox, kNoCode, MK_LBUTTON, 0x4, kNotAsked},
        {"Shift release on an item", Shift, kEventLButtonUp, Hit::kBox, kNoCode, 0, 0x6, kNotAsked},
        {"Shift release on empty space", Shift, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x2, kNotAsked},
        {"Shift move without button", Shift, kEventMove, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        // mode 2
        {"Alt drag", Alt, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x8, kBoxDeselectionMode},
        {"Alt release on an item", Alt, kEventLButtonUp, Hit::kBox, kNoCode, 0, 0x6, kNotAsked},
        {"Alt release on empty space", Alt, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        // mode 3
        {"band released with a size", Band, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x2F, kNormalMode,
         {{10, 10}, {40, 30}}},
        {"band released as a vertical line", Band, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0xD, kNormalMode,
         {{10, 10}, {10, 30}}},
        {"band released as a horizontal line", Band, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0xD, kNormalMode,
         {{10, 10}, {40, 10}}},
        {"band cancelled by the right button", Band, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x1D, kNormalMode,
         {{10, 10}, {40, 30}}},
        {"band follows the pointer", Band, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x5, kNotAsked},
        // mode 4
        {"deselection band released", Unband, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x2F, kNormalMode,
         {{10, 10}, {10, 30}}},
        {"deselection band, right release", Unband, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x5, kNotAsked},
        // mode 7
        {"clone follows the pointer", Clone, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x7, kNotAsked},
        {"clone cancelled by the right button", Clone, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x1D,
         kNormalMode},
        {"clone, right press", Clone, kEventRButtonDown, Hit::kNothing, kNoCode, 0, 0x5, kNotAsked},
        // mode 19
        {"armed tool, left press", Armed, kEventLButtonDown, Hit::kNothing, kNoCode, MK_LBUTTON, 0x8,
         kPanToolMode},
        {"armed tool, middle drag", Armed, kEventMove, Hit::kNothing, kNoCode, MK_MBUTTON, 0x8, kPanToolMode},
        {"armed tool, plain move", Armed, kEventMove, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        {"armed tool, right release", Armed, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x0, kNotAsked},
        // mode 20
        {"pan drag released", Panning, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0xE, kPrePanToolMode},
        {"pan drag moves", Panning, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x6, kNotAsked},
        {"pan drag, right release", Panning, kEventRButtonUp, Hit::kNothing, kNoCode, 0, 0x6, kNotAsked},
        // mode 39
        {"renaming, drag on empty space", Renaming, kEventMove, Hit::kNothing, kNoCode, MK_LBUTTON, 0x8,
         kNormalMode},
        {"renaming, press on empty space", Renaming, kEventLButtonDown, Hit::kNothing, kNoCode, MK_LBUTTON, 0x2,
         kNotAsked},
        {"renaming, release on empty space", Renaming, kEventLButtonUp, Hit::kNothing, kNoCode, 0, 0x8,
         kNormalMode},
        {"renaming, press on a box", Renaming, kEventLButtonDown, Hit::kBox, 0, MK_LBUTTON, 0x2E, kNameEditMode},
        {"renaming, press on a wire", Renaming, kEventLButtonDown, Hit::kWire, 0, MK_LBUTTON, 0xA6, kNotAsked},
        {"renaming, move over an item", Renaming, kEventMove, Hit::kBox, 0, 0, 0x8, kNameEditMode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<DMMouseMode> mode(row.start());
        // The two points set the band's start and its current end, as the moves of a drag would;
        // rows without points skip this.
        for (POINT p : row.points) mode->SetPoint(p);
        const bool hit = row.hit != Hit::kNothing;
        if (GraphMouseCallback* cb = mode->GetMouseCallback(row.event)) {
            // Null is written as well when nothing is hit, so the visitor holds what the row says,
            // whatever the mode left in it. The code is replaced only where the row gives one.
            cb->m_hitItem = row.hit == Hit::kWire ? static_cast<DMItem*>(&wire)
                                                  : (hit ? static_cast<DMItem*>(&box) : nullptr);
            if (row.code != kNoCode) cb->m_hit.code = row.code;
        }
        // HandleEvent comes before NextMode, because bit 8 of its answer decides whether NextMode
        // is asked at all, and NextMode then sees the state the event left behind.
        EXPECT_EQ(mode->HandleEvent(row.event, hit, row.keys), row.flags);
        if (row.next == kNotAsked) continue;
        DMMouseMode* next = mode->NextMode(row.event, hit);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetId(), row.next);
        // NextMode may answer the same mode, which the unique_ptr already owns; deleting it here
        // would free it twice. A different one belongs to the caller.
        if (next != mode.get()) delete next;
    }
}

TEST_F(ModeTransitions, ModifierKeysEnterAndLeaveTheSelectionModes) {
    struct KeyRow {
        const char* what;
        std::function<DMMouseMode*()> start;
        int keyEvent;
        UINT key;
        int next;  // kNotAsked: the mode itself
        // Compared only in rows that lead to kMultySelectionMode; the other rows leave it at
        // false.
        bool shift = false;
    };
    // Shift and Ctrl share one mode, and releasing either ends it: Ctrl up also leaves the mode
    // that Shift entered. Alt going down there is ignored, as is Shift going up in the Alt mode.
    // During a band or a pan drag these releases change nothing, so a drag outlasts its key.
    const std::vector<KeyRow> rows = {
        {"Shift down", Normal, kEventKeyDown, VK_SHIFT, kMultySelectionMode, true},
        {"Ctrl down", Normal, kEventKeyDown, VK_CONTROL, kMultySelectionMode, false},
        {"Alt down", Normal, kEventKeyDown, VK_MENU, kMultyDeselectionMode},
        {"Shift up in the normal mode", Normal, kEventKeyUp, VK_SHIFT, kNotAsked},
        {"another key", Normal, kEventKeyDown, 'A', kNotAsked},
        {"Shift up", Shift, kEventKeyUp, VK_SHIFT, kNormalMode},
        {"Ctrl up after Shift", Shift, kEventKeyUp, VK_CONTROL, kNormalMode},
        {"Alt down while Shift", Shift, kEventKeyDown, VK_MENU, kNotAsked},
        {"Alt up", Alt, kEventKeyUp, VK_MENU, kNormalMode},
        {"Shift up while Alt", Alt, kEventKeyUp, VK_SHIFT, kNotAsked},
        {"Shift up during a band", Band, kEventKeyUp, VK_SHIFT, kNotAsked},
        {"Alt up while panning", Panning, kEventKeyUp, VK_MENU, kNotAsked},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<DMMouseMode> mode(row.start());
        DMMouseMode* next = mode->OnKey(row.keyEvent, row.key);
        if (row.next == kNotAsked) {
            EXPECT_EQ(next, mode.get());
            continue;
        }
        // This has to stop the test before the next line: if OnKey had answered the same mode, two
        // unique_ptrs would own it and both would delete it.
        ASSERT_NE(next, mode.get());
        std::unique_ptr<DMMouseMode> owned(next);
        EXPECT_EQ(next->GetId(), row.next);
        // The cast is valid for this id alone. Without the look at IsShift the Shift and Ctrl rows
        // could not be told apart, as both give the same id.
        if (row.next == kMultySelectionMode) {
            EXPECT_EQ(static_cast<MultySelectionMode*>(next)->IsShift(), row.shift);
        }
    }
}

TEST_F(ModeTransitions, EveryModeCursorIsAModulePictureWithAHotSpot) {
    const int ids[] = {kCursorPreExtract, kCursorMoveHook,    kCursorPreLinkHook, kCursorLinkHook,
                       kCursorDoLinkHook, kCursorPreMove,     kCursorCutWire,     kCursorCtrlSelect,
                       kCursorShiftSelect, kCursorPanArmed,   kCursorPanDragging, kCursorDeselect};
    for (int id : ids) {
        SCOPED_TRACE(id);
        // The cursor is loaded by id and then asked for its id, so one that came back with another
        // picture would be noticed.
        HCURSOR cursor = ModuleCursor(id);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(ui::CursorId(cursor), id);
        // -1 lies outside the accepted range, so a point that CursorHotspot leaves unwritten fails
        // the check below. The range 0 to 31 is that of a 32 by 32 picture.
        POINT hot{-1, -1};
        EXPECT_TRUE(ui::CursorHotspot(cursor, &hot)) << "a readable picture";
        EXPECT_TRUE(hot.x >= 0 && hot.x < 32 && hot.y >= 0 && hot.y < 32);
    }
}

}  // namespace
}  // namespace dataview_test
