// Selecting blocks and their members: rubber bands over part of a block,
// plain and Shift-clicks on member rows, and deleting members, which splits
// the block.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/SelectionVisitors.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using BlockSelection = DataViewTest;

// The class check comes before the static_cast, so a member drawn as a plain box gives null, as
// does a member without a box.
DMBlock* BlockOf(Scene& s, ReferenceTarget* member) {
    DMOperator* box = s.Box(member);
    return box && box->IsKindOf(RUNTIME_CLASS(DMBlock)) ? static_cast<DMBlock*>(box) : nullptr;
}

TEST_F(BlockSelection, ABandOverHalfABlockSelectsTheBlockAndMarksOnlyTheRowsItTouches) {
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive ? "additive" : "replacing");
        // theHold outlives the loop body: without this reset the second pass would still see the
        // first pass's steps and the one-label check below would fail.
        theHold.Reset();
        Scene s;
        auto m = AddBlockOfThree(s, 60, 30);
        // Row 2 lies outside the band, so its earlier selection is what tells the modes apart:
        // kept when additive, cleared when replacing.
        SetSelected(m[2], true);
        s.Open();
        DMBlock* block = BlockOf(s, m[0]);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->NumViewItems(), 3);
        // From empty space above and left of the block to the middle of row 1.
        RECT row1 = block->GetMemberRect(1), row2 = block->GetMemberRect(2), outer = block->GetRect();
        RECT band{outer.left - 5, outer.top - 5, row1.right - 20, (row1.top + row1.bottom) / 2};
        // If the band reached row 2, the expectations on m[2] below would prove nothing.
        ASSERT_LE(band.bottom, row2.top);
        BoxSelectionCallback select(additive, band);
        RunAction(s.map(), select);
        // The flag for the whole block is set on and read from its top member, m[0].
        EXPECT_TRUE(Item(m[0])->GetBlockSelected()) << "the block is selected as a whole";
        EXPECT_TRUE(Item(m[0])->GetBoxSelected());
        EXPECT_TRUE(Item(m[1])->GetBoxSelected());
        EXPECT_FALSE(Item(m[2])->GetBoxSelected());
        EXPECT_EQ(Item(m[2])->GetSelected(), additive) << "a replacing band deselects the other rows";
        // This compares the whole list, so it has to run before the deselection band adds to the
        // undo history.
        EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Box Selection"});

        // A deselection band over row 1 clears that row and the block.
        BoxDeselectionCallback deselect(RECT{row1.left + 30, row1.top + 2, row1.left + 40, row1.top + 8});
        RunAction(s.map(), deselect);
        EXPECT_FALSE(Item(m[1])->GetBoxSelected());
        EXPECT_TRUE(Item(m[0])->GetBoxSelected()) << "rows outside the band keep their marks";
        EXPECT_FALSE(Item(m[0])->GetBlockSelected());
    }
}

TEST_F(BlockSelection, APlainClickOnAMemberSelectsItAloneAndClearsTheWholeBlockSelection) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    ReferenceTarget* other = s.Add(kValue, 250, 30);
    SetSelected(other, true);
    SetSelected(m[0], true);
    {
        // The guard keeps this setup out of the undo list and ends before the click, whose step
        // must be the only one recorded.
        HoldSuspendGuard guard;
        Item(m[0])->SetBlockSelected(true);
    }
    s.Open();
    SelectionUpdateCallback click;
    click.m_item = BlockOf(s, m[0]);
    // The click is described by item and row index directly, with no mouse position; row 1 is
    // m[1].
    click.m_member = 1;
    RunAction(s.map(), click);
    EXPECT_TRUE(Item(m[1])->GetSelected());
    EXPECT_FALSE(Item(m[0])->GetSelected());
    EXPECT_FALSE(Item(m[0])->GetBlockSelected());
    EXPECT_FALSE(Selected(other));
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Select Sub-Operator"});

    // Clicking the selected member again deselects only it.
    click.m_item = BlockOf(s, m[0]);
    // m_member is not set again, so this run relies on it still naming row 1 after the first
    // click.
    RunAction(s.map(), click);
    EXPECT_FALSE(Item(m[1])->GetSelected());
    EXPECT_EQ(UndoLabels().back(), "Deselect Sub-Operator");
}

TEST_F(BlockSelection, AShiftClickOnAMemberRowTogglesThatMember) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    s.Open();
    DMBlock* block = BlockOf(s, m[0]);
    ASSERT_NE(block, nullptr);
    // The point lies 5 pixels inside the left edge of the label and halfway down it, so the hit
    // test has to find row 2 by itself.
    POINT label = AtLayout(block, POINT{block->GetLabelRect(2).left + 5, (block->GetLabelRect(2).top + block->GetLabelRect(2).bottom) / 2});
    MultySelectionUpdateCallback click;
    ASSERT_TRUE(SendMouse(s.map(), click, MK_SHIFT, label));
    EXPECT_EQ(click.m_hit.sub, 2);
    EXPECT_TRUE(Item(m[2])->GetSelected());
    EXPECT_FALSE(Item(m[0])->GetBlockSelected());
    // The clicked list holds the block item, not the member; the row is known only from m_hit.sub.
    ASSERT_EQ(click.m_clicked.size(), 1u);
    EXPECT_EQ(click.m_clicked[0], block);
}

}  // namespace
}  // namespace dataview_test
