// The hit codes of boxes, blocks and groups that lead out of the normal and
// the rename mode, and the group size mode given something that is no group.
#include <gtest/gtest.h>

#include <memory>

#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/modes/GroupSizeMode.h"
#include "dataoperator/dataview/modes/NameEditMode.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {
namespace {

using DragModeRows = DataViewTest;

TEST_F(DragModeRows, HitCodesLeadToTheirModesOnlyForTheItemsThatServeThem) {
    MapWindow window(nullptr);
    DataMap* map = window.map();
    TestBox box(map, RECT{10, 10, 60, 40});
    TestGroup group(map, RECT{100, 100, 200, 200});
    struct Row {
        int code;
        DMItem* item;
        int next;
    };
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
        std::unique_ptr<DMMouseMode> next(normal.NextMode(kEventMove, true));
        EXPECT_EQ(next->GetId(), row.next);
        if (next.get() == &normal) next.release();
    }
    // A press while renaming goes on as a press in the normal mode.
    for (int code : {9, 12, 10}) {
        SCOPED_TRACE(code);
        NameEditMode renaming(nullptr);
        GraphMouseCallback* press = renaming.GetMouseCallback(kEventLButtonDown);
        press->m_hit.code = code;
        press->m_hitItem = &box;
        std::unique_ptr<DMMouseMode> next(renaming.NextMode(kEventLButtonDown, true));
        EXPECT_EQ(next->GetId(), code == 9 ? kPreMoveMode : kNameEditMode) << "12 needs a block";
        if (next.get() == &renaming) next.release();
    }
}

TEST_F(DragModeRows, AGroupSizeModeOnSomethingElseDoesNothingAndEndsAtTheRelease) {
    MapWindow window(nullptr);
    TestBox box(window.map(), RECT{10, 10, 60, 40});
    GroupSizeMode mode(3, &box);
    mode.SetPoint(POINT{60, 20});
    mode.SetPoint(POINT{90, 20});
    EXPECT_EQ(mode.HandleEvent(kEventMove, false, MK_LBUTTON), 7u);
    mode.Do(kEventMove, false);
    EXPECT_EQ(box.GetRect().right, 60);
    const unsigned flags = mode.HandleEvent(kEventLButtonUp, false, 0);
    EXPECT_EQ(flags, 0x20Fu);
    mode.Do(kEventLButtonUp, false);
    std::unique_ptr<DMMouseMode> next(mode.NextMode(kEventLButtonUp, false));
    EXPECT_EQ(next->GetId(), kNormalMode);
    EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace dataview_test
