// Deleting the selection: what goes, which sockets lose their sources, how
// blocks split, and the one undo step that brings everything back.
#include <gtest/gtest.h>

#include "dataoperator/dataview/items/DeleteSelection.h"
#include "tests/dataoperator/dataview/selection/SelectionScenes.h"

namespace dataview_test {
namespace {

using Deleting = DataViewTest;

TEST_F(Deleting, ASelectedSubOperatorGoesAndEverySocketItFedLosesItInOneStep) {
    Fixture f = TwoOutputsOneInputFixture();
    ReferenceTarget* value = f.subs[0];
    // The selection is set on the sub-operator before the window exists, so the deletion has to
    // find it through the items built from the operator.
    SetSelected(value, true);
    MapWindow w(f.op.get());
    DataMap* map = w.map();
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_EQ(f.op->NumSubOperators(), 2);
    for (int i : {1, 2}) EXPECT_EQ(Item(f.subs[i])->GetInputNode(0), nullptr) << "output " << i;
    // The box is looked up anew at each check rather than kept in a variable, because a rebuild
    // may replace the view's items.
    EXPECT_EQ(BoxOf(map, value), nullptr) << "the rebuilt view no longer shows it";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});

    // A single undo has to restore the sub-operator, both links and the view, which is why all
    // three are checked after it.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(f.op->NumSubOperators(), 3);
    for (int i : {1, 2}) EXPECT_EQ(Item(f.subs[i])->GetInputNode(0), value) << "output " << i;
    ASSERT_NE(BoxOf(map, value), nullptr) << "the view is rebuilt with it";
    EXPECT_NE(BoxOf(map, f.subs[1])->GetInputHook(0)->GetLinkedItem(0), nullptr);

    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(f.op->NumSubOperators(), 2);
    EXPECT_EQ(BoxOf(map, value), nullptr);
}

TEST_F(Deleting, ASelectedWireIsUnlinkedAndItsBoxesStay) {
    Fixture f = ChainFixture();
    MapWindow w(f.op.get());
    DataMap* map = w.map();
    DMWire* wire = BoxOf(map, f.subs[0])->GetOutputHook()->GetLinkedItem(0);
    ASSERT_NE(wire, nullptr);
    // Unlike a sub-operator, the wire is selected on its view item, so the window must be open
    // first. The pointer is not used again once the deletion has run.
    wire->Select(true, false);
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_EQ(Item(f.subs[1])->GetInputNode(0), nullptr);
    EXPECT_EQ(Item(f.subs[1])->GetFilterNode(), f.subs[2]) << "the other link stays";
    EXPECT_EQ(f.op->NumSubOperators(), 4);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Item(f.subs[1])->GetInputNode(0), f.subs[0]);
}

TEST_F(Deleting, NothingSelectedRecordsNothingAndDoesNotRebuild) {
    Fixture f = ChainFixture();
    MapWindow w(f.op.get());
    // The cast relies on MapWindow creating a CountingDataMap. The count is read after opening, so
    // only rebuilds caused by DeleteSelection could change it.
    auto* map = static_cast<CountingDataMap*>(w.map());
    int rebuilds = map->rebuilds;
    EXPECT_FALSE(DeleteSelection(map));
    EXPECT_EQ(map->rebuilds, rebuilds);
    EXPECT_TRUE(UndoLabels().empty());
    EXPECT_EQ(f.op->NumSubOperators(), 4);
}

TEST_F(Deleting, InsideAnotherEditsHoldTheDeletionJoinsThatStep) {
    Fixture f = ChainFixture();
    SetSelected(f.subs[2], true);
    MapWindow w(f.op.get());
    // With a hold already open, DeleteSelection must leave accepting to the caller: the list then
    // shows only "Cut", with no "Delete" step, and one undo brings back both the link and the
    // sub-operator.
    theHold.Begin();
    ASSERT_TRUE(DeleteSelection(w.map()));
    theHold.Accept("Cut");
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Cut"});
    EXPECT_EQ(Item(f.subs[1])->GetFilterNode(), nullptr);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Item(f.subs[1])->GetFilterNode(), f.subs[2]);
    EXPECT_EQ(f.op->NumSubOperators(), 4);
}

// The block items of the window after a rebuild, by their member count.
std::vector<int> BlockSizes(DataMap* map) {
    // The class given to the constructor makes Accept pass only block items, which is what allows
    // the static_cast in Visit. An empty result means that every member is drawn on its own.
    struct Collect : GraphCallback {
        Collect() : GraphCallback(RUNTIME_CLASS(DMBlock)) {}
        BYTE Visit(DMItem* item) override {
            if (Accept(item)) sizes.push_back(static_cast<DMBlock*>(item)->NumViewItems());
            return 0;
        }
        std::vector<int> sizes;
    } collect;
    map->ApplyCallback(&collect);
    return collect.sizes;
}

POINT LocationOf(ReferenceTarget* sub) {
    // GetLocation fills both values by reference; the zeros remain only if it writes nothing.
    int x = 0, y = 0;
    Item(sub)->GetLocation(x, y);
    return POINT{x, y};
}

TEST_F(Deleting, TheMiddleMemberOfThreeLeavesTwoPlainSubOperatorsTheLowerMoved70Down) {
    Scene s;
    // m[0] to m[2] are the members from top to bottom, with the block at (60, 30); m[3] is an
    // output that reads the bottom member.
    auto m = AddBlockOfThree(s, 60, 30);
    SetSelected(m[1], true);
    DataMap* map = s.Open();
    ASSERT_EQ(BlockSizes(map), std::vector<int>{3});
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_FALSE(s.InOperator(m[1]));
    EXPECT_TRUE(BlockSizes(map).empty());
    // Locked marks a member that hangs below another one in a block. With m[1] gone, m[2] has
    // nothing to hang on, so it must be unlocked and stand alone.
    EXPECT_FALSE(Item(m[2])->GetLocked());
    EXPECT_EQ(LocationOf(m[2]).x, 60);
    // The new y is 30 + 70 = 100, counted from the block's top and not from the member's own
    // stored y, which was 110.
    EXPECT_EQ(LocationOf(m[2]).y, 30 + 70);
    EXPECT_EQ(LocationOf(m[0]).y, 30) << "the top stays where the block was";
    EXPECT_EQ(Item(m[2])->GetInputNode(0), nullptr) << "its input from the deleted member is gone";
    EXPECT_STREQ(Item(m[2])->GetBlockName().data(), "") << "a later piece loses the block name";
    EXPECT_EQ(Item(m[3])->GetInputNode(0), m[2]) << "the output still reads the bottom member";
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Delete"});

    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(s.InOperator(m[1]));
    EXPECT_TRUE(Item(m[2])->GetLocked());
    // Undo restores the stored y of 30 + 80 = 110, not the 100 given by the split.
    EXPECT_EQ(LocationOf(m[2]).y, 30 + 80);
    EXPECT_EQ(Item(m[2])->GetInputNode(0), m[1]);
    EXPECT_STREQ(Item(m[2])->GetBlockName().data(), "01_AB12") << "undo brings the block name back";
    // The same map pointer serves through deletion, undo and redo: the window keeps its map and
    // only the contents are rebuilt.
    EXPECT_EQ(BlockSizes(map), std::vector<int>{3}) << "the view shows the block again";

    ASSERT_TRUE(theHold.Redo());
    EXPECT_STREQ(Item(m[2])->GetBlockName().data(), "");
    EXPECT_TRUE(BlockSizes(map).empty());
}

TEST_F(Deleting, TheTopMemberLeavesTheOthersAsABlockAtTheBlocksPlace) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    SetSelected(m[0], true);
    DataMap* map = s.Open();
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_FALSE(s.InOperator(m[0]));
    // m[1] is now the top piece, so it loses its lock and takes over the block's location, while
    // m[2] stays locked to it. That pair is the block of two expected below.
    EXPECT_FALSE(Item(m[1])->GetLocked());
    EXPECT_TRUE(Item(m[2])->GetLocked());
    EXPECT_EQ(LocationOf(m[1]).x, 60);
    EXPECT_EQ(LocationOf(m[1]).y, 30);
    EXPECT_EQ(Item(m[1])->GetInputNode(0), nullptr);
    EXPECT_STREQ(Item(m[1])->GetBlockName().data(), "01_AB12") << "the first piece keeps the name";
    EXPECT_EQ(BlockSizes(map), std::vector<int>{2});
}

TEST_F(Deleting, TheBottomMemberTakesTheBlocksOutputLinksWithIt) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    ReferenceTarget* second = s.Add(kOutputStandard, 250, 230);
    // A second reader of the bottom member shows that each link leaving the block is cleared, not
    // just the first.
    Wire(m[2], second, 0);
    SetSelected(m[2], true);
    DataMap* map = s.Open();
    ASSERT_TRUE(DeleteSelection(map));
    EXPECT_EQ(Item(m[3])->GetInputNode(0), nullptr);
    EXPECT_EQ(Item(second)->GetInputNode(0), nullptr);
    // The two upper members still hang together, so they remain a block.
    EXPECT_EQ(BlockSizes(map), std::vector<int>{2});
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Item(m[3])->GetInputNode(0), m[2]);
    EXPECT_EQ(Item(second)->GetInputNode(0), m[2]);
}

TEST_F(Deleting, ABlockSelectedAsAWholeGoesEntirely) {
    Scene s;
    auto m = AddBlockOfThree(s, 60, 30);
    {
        HoldSuspendGuard guard;
        // Only the flag on the top member is set and no row is selected by itself, so the deletion
        // has to extend it to all three members.
        Item(m[0])->SetBlockSelected(true);
    }
    DataMap* map = s.Open();
    ASSERT_TRUE(DeleteSelection(map));
    for (int i : {0, 1, 2}) EXPECT_FALSE(s.InOperator(m[i])) << "member " << i;
    EXPECT_EQ(Item(m[3])->GetInputNode(0), nullptr);
    // Of the four sub-operators in the scene, only the output m[3] is left.
    EXPECT_EQ(s.op->NumSubOperators(), 1);
}

}  // namespace
}  // namespace dataview_test
