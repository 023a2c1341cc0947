// Removing a selected sub-operator through the operator's own interface while
// its view is open: the item is deselected (its rollout goes), the view is
// built again without it, and nothing reads the item once the history lets
// it go.
#include <gtest/gtest.h>

#include "host/object/Hold.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using RemovingThroughTheOperator = DataViewTest;

TEST_F(RemovingThroughTheOperator, ASelectedItemIsDeselectedAndItsBoxLeavesTheOpenView) {
    Fixture f = ChainFixture();
    ReferenceTarget* condition = f.subs[2];
    SetSelected(condition, true);
    ASSERT_EQ(f.op->NumSelectedSubOperators(), 1);
    MapWindow w(f.op.get());
    DataMap* map = w.map();
    ASSERT_NE(BoxOf(map, condition), nullptr);

    theHold.Begin();
    ASSERT_TRUE(f.op->RemoveSubOperator(condition));
    theHold.Accept("Remove");
    EXPECT_FALSE(Item(condition)->GetSelected());
    EXPECT_EQ(f.op->NumSelectedSubOperators(), 0);
    ui::PumpMessages();
    EXPECT_EQ(BoxOf(map, condition), nullptr) << "the open view is built again";

    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Item(condition)->GetSelected()) << "undo brings the selection back";
    EXPECT_EQ(f.op->NumSelectedSubOperators(), 1);
    EXPECT_NE(BoxOf(map, condition), nullptr);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(BoxOf(map, condition), nullptr);

    // Removed again in a step of its own, the history lets the item go at
    // once: the next paint (before any message is handled) reads only live
    // items.
    ASSERT_TRUE(theHold.Undo());
    theHold.Begin();
    ASSERT_TRUE(f.op->RemoveSubOperator(condition));
    theHold.Accept("Remove");
    theHold.ClearHistory();
    InvalidateRect(map->m_hWnd, nullptr, TRUE);
    UpdateWindow(map->m_hWnd);
    EXPECT_EQ(BoxOf(map, condition), nullptr);
    ui::PumpMessages();
    EXPECT_EQ(f.op->NumSubOperators(), 3);
}

}  // namespace
}  // namespace dataview_test
