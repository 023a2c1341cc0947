// The hit codes of boxes, blocks and groups that lead out of the normal and
// the rename mode, and the group size mode given something that is no group.
#include <gtest/gtest.h>

#include <memory>

#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/GroupButtonMode.h"
#include "dataoperator/dataview/modes/GroupSizeMode.h"
#include "dataoperator/dataview/modes/NameEditMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using DragModeRows = DataViewTest;

// Drives the modes without a window event: each row writes a code and an item into the visitor
// that the mode hands out, as a hit test would, and then asks the mode what comes next.
TEST_F(DragModeRows, HitCodesLeadToTheirModesOnlyForTheItemsThatServeThem) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    TestBox box(map, RECT{10, 10, 60, 40});
    TestGroup group(map, RECT{100, 100, 200, 200});
    struct Row {
        int code;
        DMItem* item;
        // Id of the mode that must follow; kNormalMode where the code does not lead on for this
        // item.
        int next;
    };
    // A code counts only together with a fitting item. Code 9 starts a move on a box and on a
    // group, 10 and 11 need the box, and 21, 22, 23, 26 and 30 on the group give a mode whose id
    // is the code itself. Code 21 on the box therefore stays in the normal mode.
    const Row rows[] = {
        {9, &box, kPreMoveMode},        {9, &group, kPreMoveMode},       {10, &box, kPreSizeMode},
        {10, &group, kNormalMode},      {11, &box, kPreActvMode},        {11, &group, kNormalMode},
        {12, &box, kNormalMode},        {21, &group, 21},                {22, &group, 22},
        {21, &box, kNormalMode},        {23, &group, 23},                {26, &group, 26},
        {30, &group, 30},               {27, &box, kNormalMode},         {31, &group, kNormalMode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        NormalMode normal;
        normal.SetPoint(POINT{20, 20});
        GraphMouseCallback* move = normal.GetMouseCallback(kEventMove);
        move->m_hit.code = row.code;
        move->m_hitItem = row.item;
        // NextMode returns either a new mode, which the caller must delete, or the very mode it
        // was called on.
        std::unique_ptr<DMMouseMode> next(normal.NextMode(kEventMove, true));
        EXPECT_EQ(next->GetId(), row.next);
        // When the mode stays, the pointer refers to the object on the stack and has to let go of
        // it, or it would delete a local variable. The id is read before that.
        if (next.get() == &normal) next.release();
    }
    // A press while renaming goes on as a press in the normal mode.
    for (int code : {9, 12, 10}) {
        SCOPED_TRACE(code);
        NameEditMode renaming(nullptr);
        GraphMouseCallback* press = renaming.GetMouseCallback(kEventLButtonDown);
        // As above, the hit is planted in the visitor of the event that NextMode is asked about.
        press->m_hit.code = code;
        press->m_hitItem = &box;
        std::unique_ptr<DMMouseMode> next(renaming.NextMode(kEventLButtonDown, true));
        // Code 9 leaves the renaming for a move. With the plain box, 10 and 12 both keep the
        // renaming going, although 10 on a box does lead on from the normal mode when the mouse
        // moves.
        EXPECT_EQ(next->GetId(), code == 9 ? kPreMoveMode : kNameEditMode) << "12 needs a block";
        if (next.get() == &renaming) next.release();
    }
}

TEST_F(DragModeRows, AGroupSizeModeOnSomethingElseDoesNothingAndEndsAtTheRelease) {
    MapWindow window(nullptr);
    TestBox box(window.map(), RECT{10, 10, 60, 40});
    // The mode gets a box where it expects a group, so it has nothing it can size.
    GroupSizeMode mode(3, &box);
    mode.SetPoint(POINT{60, 20});
    // Thirty pixels of travel to the right. A size that took effect would show in the box's right
    // edge, which has to stay at 60 below.
    mode.SetPoint(POINT{90, 20});
    EXPECT_EQ(mode.HandleEvent(kEventMove, false, MK_LBUTTON), 7u);
    mode.Do(kEventMove, false);
    EXPECT_EQ(box.GetRect().right, 60);
    const unsigned flags = mode.HandleEvent(kEventLButtonUp, false, 0);
    // The same flags as the loop at the end of the next test expects for side 3: the release is
    // reported in full even though nothing was sized.
    EXPECT_EQ(flags, 0x20Fu);
    mode.Do(kEventLButtonUp, false);
    // The release ends the mode, so this is a separate normal mode that the pointer owns and
    // deletes.
    std::unique_ptr<DMMouseMode> next(mode.NextMode(kEventLButtonUp, false));
    EXPECT_EQ(next->GetId(), kNormalMode);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(DragModeRows, AGroupButtonModeStaysOverItsButtonAndOverEmptySpace) {
    MapWindow window(nullptr);
    TestGroup group(window.map(), RECT{100, 100, 200, 200});
    TestBox box(window.map(), RECT{10, 10, 60, 40});
    struct Row {
        const char* what;
        int event;
        bool hit;
        int code;  // left in the event's visitor by the hit test
        unsigned flags;
        int next;  // -1: NextMode not asked
    };
    // The hit flag and the code work together. The mode's own code with a hit gives no flags,
    // while the same code without a hit gives 0xC and the mode stays. Code 0 on a move with a hit
    // gives 0x8 and leads back to the normal mode.
    const Row rows[] = {
        {"over the same button", kEventMove, true, kGroupPreLockMode, 0x0, -1},
        {"onto another code", kEventMove, true, 0, 0x8, kNormalMode},
        {"onto empty space", kEventMove, false, kGroupPreLockMode, 0xC, kGroupPreLockMode},
        {"a press on the group", kEventLButtonDown, true, kPreMoveMode, 0xE, kGroupPreLockMode},
        {"the release", kEventLButtonUp, true, 0, 0xC, kNormalMode},
        {"a right release over the group", kEventRButtonUp, true, 0, 0x0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GroupButtonMode mode(kGroupPreLockMode, &group);
        // A mode need not offer a visitor for an event. The row's code is then dropped and
        // HandleEvent sees just the event and the hit flag.
        if (GraphMouseCallback* cb = mode.GetMouseCallback(row.event)) {
            cb->m_hit.code = row.code;
            cb->m_hitItem = row.hit ? static_cast<DMItem*>(&group) : nullptr;
        }
        EXPECT_EQ(mode.HandleEvent(row.event, row.hit, 0), row.flags);
        if (row.next < 0) continue;
        std::unique_ptr<DMMouseMode> next(mode.NextMode(row.event, row.hit));
        EXPECT_EQ(next->GetId(), row.next);
        // The rows that expect kGroupPreLockMode may get the stack object back, which must not be
        // deleted.
        if (next.get() == &mode) next.release();
    }
    // Only the south-east corner's release leaves the scroll ranges alone.
    for (int side = 0; side < 8; ++side) {
        GroupSizeMode size(side, &box);
        // The ids of the eight size modes follow one another in the order of the sides, so that
        // side 7 has the first id plus 7.
        EXPECT_EQ(size.GetId(), kGroupNorthSizeMode + side);
        EXPECT_EQ(size.HandleEvent(kEventLButtonUp, false, 0), side == 7 ? 0xFu : 0x20Fu) << side;
    }
}

}  // namespace
}  // namespace dataview_test
