// Block chains: locked sub-operators become blocks at each rebuild with their
// outer wires moved onto the block, chains that cannot become blocks report
// it (to the log while undo or redo rebuilds), unnamed blocks get numbered
// names, and a drag finds the boxes it would stack with.
#include <gtest/gtest.h>

#include <regex>

#include "host/base/Log.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "tests/dataoperator/dataview/blocks/BlockTestSupport.h"
#include "tests/dataoperator/dataview/boxes/BoxTestSupport.h"

namespace dataview_test {
namespace {

using BlockChains = DataViewTest;

// Compares the whole text. The recorded boxes pile up over a test, so callers either clear them or
// expect running totals.
int CountMessages(const char* text) {
    int n = 0;
    for (const auto& box : Recorded().messageBoxes) n += box.text == text ? 1 : 0;
    return n;
}

// The box (not a block) showing a sub-operator.
DMSubop* BoxOf(DataMap* map, ReferenceTarget* sub) {
    // A sub-operator that has gone into a block has no box of its own, so null is an expected
    // answer that tests use to prove the box is gone.
    for (DMSubop* box : ItemsOf<DMSubop>(map))
        if (box->GetSubOperator(0) == sub) return box;
    return nullptr;
}

// The box at the other end of a hook's wire i.
DMOperator* FarEnd(DMHook* hook, int i = 0) {
    // Accepts a null hook and a missing wire, so a broken connection shows as a failed comparison
    // and not a crash. Works from either end, because it takes whichever of the wire's two hooks
    // is not the one given.
    DMWire* wire = hook ? hook->GetLinkedItem(i) : nullptr;
    if (!wire) return nullptr;
    DMHook* other = wire->GetSourceHook() == hook ? wire->GetTargetHook() : wire->GetSourceHook();
    return other ? other->GetOperator() : nullptr;
}

// A Switch with two inputs.
ReferenceTarget* TwoInputSwitch(PFDataOperator* op) {
    ReferenceTarget* s = AddSub(op, kSwitch);
    // Undo recording is suspended while the input count changes, so building the scene leaves no
    // step that a later undo would take back.
    HoldSuspendGuard guard;
    s->GetParamBlock(0)->SetCount(1, 2);
    return s;
}

// The chain is v, a, b, out with only a and b stacked, so the block has one outer wire on each
// side and one wire inside.
TEST_F(BlockChains, TwoLockedBoxesBecomeOneBlockWithTheOuterWiresMovedOntoIt) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* v = AddSub(op.get(), kValue);
    ReferenceTarget* a = AddSub(op.get(), kConvert);
    ReferenceTarget* b = AddSub(op.get(), kConvert);
    ReferenceTarget* out = AddSub(op.get(), kOutputStandard);
    Wire(v, a, 0);
    Stack({a, b});
    Wire(b, out, 0);
    MapWindow window(op.get());
    DataMap* map = window.map();

    std::vector<DMBlock*> blocks = Blocks(map);
    ASSERT_EQ(blocks.size(), 1u);
    DMBlock* block = blocks[0];
    ASSERT_EQ(block->NumViewItems(), 2);
    EXPECT_EQ(block->GetSubOperator(0), a);
    EXPECT_EQ(block->GetSubOperator(1), b);
    EXPECT_EQ(BoxOf(map, a), nullptr) << "the members' boxes are gone";
    EXPECT_EQ(BoxOf(map, b), nullptr);
    EXPECT_EQ(ItemsOf<DMSubop>(map).size(), 2u);
    // Three connections exist in the scene. The one from a to b runs inside the block, which
    // leaves v to block and block to out.
    EXPECT_EQ(ItemsOf<DMWire>(map).size(), 2u) << "the wire between the members is not shown";
    EXPECT_EQ(map->NumItemGraphs(), 1);

    // The block's input stands for its head's input and its output for its last member's output.
    // Both directions are checked, since a wire moved at one end only would still look right from
    // the block.
    EXPECT_EQ(FarEnd(block->GetInputHook(0)), BoxOf(map, v));
    ASSERT_NE(block->GetOutputHook(), nullptr);
    ASSERT_EQ(block->GetOutputHook()->NumLinkedItems(), 1);
    EXPECT_EQ(FarEnd(block->GetOutputHook()), BoxOf(map, out));
    EXPECT_EQ(FarEnd(BoxOf(map, out)->GetInputHook(0)), block);
    // The scene's wiring is untouched.
    EXPECT_EQ(Item(a)->GetInputNode(0), v);
    EXPECT_EQ(Item(b)->GetInputNode(0), a);
    EXPECT_EQ(Item(out)->GetInputNode(0), b);
    EXPECT_TRUE(Recorded().messageBoxes.empty());

    // A rebuild makes the same block again.
    map->Rebuild();
    // Blocks and wires are collected again here because a rebuild makes new ones, so the pointers
    // taken before it must not be used.
    EXPECT_EQ(Blocks(map).size(), 1u);
    EXPECT_EQ(ItemsOf<DMWire>(map).size(), 2u);
}

// Nothing feeds the stack, so its topmost member is the root of the entry. The root has to move to
// the block, or it would still name a box that the block replaced.
TEST_F(BlockChains, ABlockTakesTheRootOfItsEntryWhenAMemberHeldIt) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* a = AddSub(op.get(), kValue);
    ReferenceTarget* b = AddSub(op.get(), kConvert);
    ReferenceTarget* c = AddSub(op.get(), kConvert);
    Stack({a, b, c});
    MapWindow window(op.get());
    ASSERT_EQ(window.map()->NumItemGraphs(), 1);
    std::vector<DMBlock*> blocks = Blocks(window.map());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(window.map()->GetItemGraph(0)->m_root, blocks[0]);
    // Walked from the bottom up, the members still come out head first.
    ASSERT_EQ(blocks[0]->NumViewItems(), 3);
    EXPECT_EQ(blocks[0]->GetSubOperator(0), a);
    EXPECT_EQ(blocks[0]->GetSubOperator(1), b);
    EXPECT_EQ(blocks[0]->GetSubOperator(2), c);
    EXPECT_TRUE(ItemsOf<DMSubop>(window.map()).empty());
    // Both wires of this stack run between members, so none is left to show.
    EXPECT_TRUE(ItemsOf<DMWire>(window.map()).empty());
}

TEST_F(BlockChains, AGroupHoldingTheMembersHoldsTheBlock) {
    OperatorPtr op = MakeDataOperator();
    std::vector<ReferenceTarget*> subs = {AddSub(op.get(), kValue, 40, 40), AddSub(op.get(), kConvert, 40, 80)};
    Stack(subs);
    ReferenceTarget* group = AddGroup(op.get(), subs, true);
    MapWindow window(op.get());
    std::vector<DMBlock*> blocks = Blocks(window.map());
    ASSERT_EQ(blocks.size(), 1u);
    // Both members are in the group, yet the block must list it once and not once per member.
    ASSERT_EQ(blocks[0]->NumGroups(), 1);
    ASSERT_NE(blocks[0]->GetGroup(0, false), nullptr);
    EXPECT_EQ(blocks[0]->GetGroup(0, false)->GetViewGroup(), Group(group));
}

// Each row builds a scene with locks that cannot form a block, opens a window on it, and counts
// the reports at the first build and again after a rebuild.
TEST_F(BlockChains, ChainsThatCannotBeBlocksReportEachAndStayBoxes) {
    struct Row {
        const char* name;
        std::function<void(PFDataOperator*)> build;
        int boxes;  // "Can not create block" boxes
    };
    const Row rows[] = {
        {"an operator feeding two locked boxes",
         [](PFDataOperator* op) {
             ReferenceTarget* head = AddSub(op, kValue);
             ReferenceTarget* b = AddSub(op, kConvert);
             ReferenceTarget* c = AddSub(op, kConvert);
             // Both stacks share the same head, so a single output has two locked readers and no
             // one order of members exists. All three boxes are reported.
             Stack({head, b});
             Stack({head, c});
         },
         3},
        {"a locked box with a second wired input",
         [](PFDataOperator* op) {
             ReferenceTarget* other = AddSub(op, kValue);
             ReferenceTarget* reader = AddSub(op, kOutputStandard);  // other's first user, not locked
             ReferenceTarget* head = AddSub(op, kValue);
             ReferenceTarget* s = TwoInputSwitch(op);
             // The wiring order matters: this connection must come first so that the unlocked
             // reader is the first user of the value, before the Switch reads it too.
             Wire(other, reader, 0);
             Stack({head, s});
             // The Switch now has input 0 from its stack and input 1 from elsewhere. Of the four
             // boxes in the scene, two are reported.
             Wire(other, s, 1);
         },
         2},
        {"a locked box with nothing wired",
         [](PFDataOperator* op) {
             ReferenceTarget* lone = AddSub(op, kConvert);
             HoldSuspendGuard guard;
             Item(lone)->SetLocked(true);
         },
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The recorded boxes are shared by all rows, so the previous row's reports have to go
        // before this one is counted.
        Recorded().messageBoxes.clear();
        OperatorPtr op = MakeDataOperator();
        r.build(op.get());
        MapWindow window(op.get());
        EXPECT_TRUE(Blocks(window.map()).empty());
        // Each sub-operator still has its own box, so a failed block costs nothing in the view.
        EXPECT_EQ(int(ItemsOf<DMSubop>(window.map()).size()), op->NumSubOperators());
        EXPECT_EQ(CountMessages("Can not create block"), r.boxes);
        // Together with the count by text, this shows that no other message appeared.
        EXPECT_EQ(int(Recorded().messageBoxes.size()), r.boxes);
        for (const auto& box : Recorded().messageBoxes) EXPECT_TRUE(box.style & MB_ICONERROR);
        // Every rebuild reports them again.
        window.map()->Rebuild();
        // The record is not cleared before the rebuild, so the total is twice the row's number.
        EXPECT_EQ(CountMessages("Can not create block"), 2 * r.boxes);
    }
}

TEST_F(BlockChains, UndoAndRedoRebuildingAFailingSceneLogInsteadOfShowingBoxes) {
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* first = AddSub(op.get(), kConvert);
    ReferenceTarget* second = AddSub(op.get(), kConvert);
    {
        // The locks are set with undo suspended. Otherwise they could be recorded too, and the
        // undo below must take back the selection alone.
        HoldSuspendGuard guard;
        Item(first)->SetLocked(true);
        Item(second)->SetLocked(true);
    }
    MapWindow window(op.get());
    ASSERT_EQ(CountMessages("Can not create block"), 2) << "outside undo the boxes show";
    // Cleared after the window's first build, so the log counts below start at zero and hold just
    // what undo and redo add.
    GetHostLog().Clear();

    DMSubop* box = BoxOf(window.map(), first);
    ASSERT_NE(box, nullptr);
    // The selection is the step to undo. It causes no report by itself, as the unchanged count
    // shows, so the later ones come from the restore.
    box->Select(true, true);
    EXPECT_EQ(CountMessages("Can not create block"), 2);
    // Counts only entries marked as errors for which no dialog was shown, so a report that went to
    // both places would not pass.
    auto logged = [] {
        int n = 0;
        for (const LogRecord& e : GetHostLog().Entries())
            n += e.text == "Can not create block" && (e.type & SYSLOG_ERROR) && !e.dialogShown ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FALSE(Item(first)->GetSelected());
    EXPECT_EQ(CountMessages("Can not create block"), 2) << "no box inside the restore";
    EXPECT_EQ(logged(), 2) << "one line per failing chain";
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(CountMessages("Can not create block"), 2);
    // The log is not cleared in between: two lines from the undo and two from the redo.
    EXPECT_EQ(logged(), 4);
}

// The boxes are wrapped and wired by hand, without a window, so that chains can be grown and
// joined in orders a rebuild would not use.
TEST_F(BlockChains, ChainsOrderTheirBoxesHeadFirstWhateverOrderTheyMeetThem) {
    BoxScene scene;
    std::vector<ReferenceTarget*> subs = {AddSub(scene.op.get(), kValue), AddSub(scene.op.get(), kConvert),
                                          AddSub(scene.op.get(), kConvert), AddSub(scene.op.get(), kConvert)};
    Stack(subs);
    std::vector<DMSubop*> boxes;
    for (ReferenceTarget* s : subs) boxes.push_back(scene.Wrap(s));
    // Four boxes need three wires, each from the output of the upper box to input 0 of the one
    // below. Adjacency between boxes is read from these wires.
    for (size_t i = 1; i < boxes.size(); ++i)
        new DMWire(scene.map(), boxes[i - 1]->GetOutputHook(), boxes[i]->GetInputHook(0));
    // Turns a chain into the indexes of its boxes, top being 0, so a wrong order is readable in
    // the failure output.
    auto order = [&](const BlockChain& chain) {
        std::vector<int> at;
        for (DMOperator* m : chain.m_members)
            at.push_back(int(std::find(boxes.begin(), boxes.end(), m) - boxes.begin()));
        return at;
    };
    // The answer is 1 when the first box lies directly above the second, 2 when it lies directly
    // below, and 0 when they cannot stack.
    EXPECT_EQ(GetChainOrder(boxes[0], boxes[1]), 1);
    EXPECT_EQ(GetChainOrder(boxes[2], boxes[1]), 2);
    EXPECT_EQ(GetChainOrder(boxes[0], boxes[2]), 0) << "not adjacent";

    // Met bottom, top, then the middle ones: two chains that join.
    BlockChain lower(boxes[3], nullptr), upper(boxes[0], nullptr);
    // A refused box leaves the chain as it was; the order checked below holds only 2 and 3.
    EXPECT_FALSE(lower.AddOperator(boxes[0])) << "not adjacent to the bottom";
    EXPECT_TRUE(lower.AddOperator(boxes[2]));
    EXPECT_TRUE(upper.AddOperator(boxes[1]));
    EXPECT_EQ(order(lower), (std::vector<int>{2, 3}));
    EXPECT_EQ(order(upper), (std::vector<int>{0, 1}));
    // The chain given first takes the members and the second is emptied. Box 1 feeds box 2, so the
    // members of the second chain go in front: {2, 3} and {0, 1} become {0, 1, 2, 3}.
    EXPECT_TRUE(JoinBlockChains(lower, upper)) << "the second chain goes on top";
    EXPECT_EQ(order(lower), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(upper.m_members.empty());
    // Joining a chain with itself must be refused, since moving its members into itself would lose
    // or double them.
    EXPECT_FALSE(JoinBlockChains(lower, lower));

    // The same boxes serve in new chains, this time with the upper half given first.
    BlockChain top(boxes[0], nullptr), bottom(boxes[2], nullptr);
    EXPECT_TRUE(top.AddOperator(boxes[1]));
    EXPECT_TRUE(bottom.AddOperator(boxes[3]));
    EXPECT_TRUE(JoinBlockChains(top, bottom)) << "the second chain goes below";
    EXPECT_EQ(order(top), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Recorded().messageBoxes.empty());


    // A chain whose top lies right above the other's bottom is the wrong way
    // round for a join: reported, and both chains stay.
    BlockChain single(boxes[0], nullptr), next(boxes[1], nullptr);
    // With one box in each chain, top and bottom are the same box, so box 0 right above box 1
    // counts as the wrong way round. Swapping the arguments below makes the join succeed.
    EXPECT_FALSE(JoinBlockChains(single, next));
    EXPECT_EQ(order(single), (std::vector<int>{0}));
    EXPECT_EQ(order(next), (std::vector<int>{1}));
    ASSERT_EQ(Recorded().messageBoxes.size(), 1u);
    EXPECT_EQ(Recorded().messageBoxes[0].text, "Can not join groups");
    EXPECT_TRUE(JoinBlockChains(next, single));
    EXPECT_EQ(order(next), (std::vector<int>{0, 1}));

    // Boxes flipped differently never stack.
    {
        HoldSuspendGuard guard;
        // The wires stay as they are and only one box of the pair is flipped, so the changed
        // answer can come only from the flip.
        Item(subs[1])->Flip(true);
    }
    EXPECT_EQ(GetChainOrder(boxes[0], boxes[1]), 0);
}

// Compares two ways of finding a block's head, the cache used by the rebuild and the
// sub-operator's own method, over scenes that include failing chains. A null head is a valid
// answer and must agree too.
TEST_F(BlockChains, TheRebuildsHeadCacheAgreesWithTheSubOperatorsOwnAnswer) {
    BoxScene scene;
    PFDataOperator* op = scene.op.get();
    // A Value whose first reader is unlocked, though a locked Switch reads it
    // too; the Switch locked to its only wired input (1).
    ReferenceTarget* shared = AddSub(op, kValue);
    ReferenceTarget* plain = AddSub(op, kConvert);
    ReferenceTarget* sw = TwoInputSwitch(op);
    // The unlocked Convert is wired first and so becomes the first reader. The order of these two
    // calls is what makes the case.
    Wire(shared, plain, 0);
    Wire(shared, sw, 1);
    // A Condition with a Convert locked to it through its filter, and one
    // below that.
    ReferenceTarget* cond = AddSub(op, kCondition);
    ReferenceTarget* filtered = AddSub(op, kConvert);
    ReferenceTarget* under = AddSub(op, kConvert);
    WireFilter(cond, filtered);
    Wire(filtered, under, 0);
    // A locked Convert with nothing wired, and an ordinary three-high stack.
    ReferenceTarget* lone = AddSub(op, kConvert);
    std::vector<ReferenceTarget*> stack = {AddSub(op, kValue), AddSub(op, kConvert), AddSub(op, kConvert)};
    Stack(stack);
    {
        HoldSuspendGuard guard;
        // Stack has taken care of the ordinary stack, so only these four are locked by hand. The
        // Condition stays unlocked, as it is the top of its chain.
        for (ReferenceTarget* s : {sw, filtered, under, lone}) Item(s)->SetLocked(true);
    }
    // The indexes used below follow this order: 5 is the lower Convert of the filter chain and 9
    // the bottom of the three-high stack.
    std::vector<ReferenceTarget*> all = {shared, plain, sw, cond, filtered, under, lone, stack[0], stack[1], stack[2]};
    std::vector<DMSubop*> boxes;
    for (ReferenceTarget* s : all) boxes.push_back(scene.Wrap(s));
    // One cache serves all the boxes in turn, so answers kept from earlier boxes are put to the
    // test by later ones.
    BlockHeads heads;
    int withHead = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        IPDViewItem* expected = Item(all[i])->GetBlockHead();
        withHead += expected ? 1 : 0;
        EXPECT_EQ(heads.Of(boxes[i]), expected) << "sub-operator " << i;
    }
    // Ten sub-operators less the four without a head: the shared Value, its unlocked reader, the
    // Switch and the lone Convert. The top of a chain counts as its own head.
    EXPECT_EQ(withHead, 6) << "the filter chain and the stack have heads";
    // Two steps up, the second of them through the filter and not through a numbered input.
    EXPECT_EQ(heads.Of(boxes[5]), Item(cond));
    EXPECT_EQ(heads.Of(boxes[9]), Item(stack[0]));
}

TEST_F(BlockChains, UnnamedBlocksAreNumberedAfterTheNamedOnesEachMemberWithItsOwnSuffix) {
    OperatorPtr op = MakeDataOperator();
    // Both the empty name and "--" count as unnamed. Numbers 01 and 02 are taken, so the three
    // unnamed blocks must start at 03.
    const char* names[] = {"--", "01_XY12", "", "02_QR34", ""};
    std::vector<std::vector<ReferenceTarget*>> blocks;
    for (const char* name : names) {
        std::vector<ReferenceTarget*> subs = {AddSub(op.get(), kValue), AddSub(op.get(), kConvert),
                                              AddSub(op.get(), kConvert)};
        Stack(subs);
        SetBlockName(subs, name);
        blocks.push_back(subs);
    }
    MapWindow window(op.get());
    ASSERT_EQ(Blocks(window.map()).size(), 5u);
    EXPECT_STREQ(Item(blocks[1][0])->GetBlockName().data(), "01_XY12");
    EXPECT_STREQ(Item(blocks[3][2])->GetBlockName().data(), "02_QR34");
    // The window visits its entries last to first: the last unnamed block first.
    const std::regex pattern("0[345]_[A-Z]{2}[0-9]{2}");
    // Blocks 4, 2 and 0 are the unnamed ones, listed in the order they are visited, so the last
    // one built gets the lowest free number.
    const struct {
        size_t block;
        const char* number;
    } expected[] = {{4, "03"}, {2, "04"}, {0, "05"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.block);
        std::vector<std::string> suffixes;
        for (ReferenceTarget* s : blocks[e.block]) {
            std::string name = Item(s)->GetBlockName().data();
            EXPECT_TRUE(std::regex_match(name, pattern)) << name;
            // The number is common to all members of a block, and the rest of the name belongs to
            // the single member.
            EXPECT_EQ(name.substr(0, 2), e.number);
            suffixes.push_back(name.substr(2));
        }
        // Neighbours in the stack must differ in their suffixes.
        EXPECT_NE(suffixes[0], suffixes[1]);
        EXPECT_NE(suffixes[1], suffixes[2]);
    }
    // Named now, they keep their names at the next rebuild.
    std::string kept = Item(blocks[4][1])->GetBlockName().data();
    window.map()->Rebuild();
    // Compared with a string copied before the rebuild, so a name that was generated anew would be
    // noticed.
    EXPECT_EQ(Item(blocks[4][1])->GetBlockName().data(), kept);

    BlockCounterCallback counter;
    window.map()->ApplyCallback(&counter);
    EXPECT_EQ(counter.m_count, 5);
}

// X feeds D feeds Y, one under the other; D is dragged.
struct DragScene {
    // Members are initialised in the order they are declared, so the operator has to stand before
    // the sub-operators that are added to it.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* x = AddSub(op.get(), kValue, 100, 50);
    ReferenceTarget* d = AddSub(op.get(), kConvert, 100, 150);
    ReferenceTarget* y = AddSub(op.get(), kConvert, 100, 250);
    // Held by pointer because the window is made in the constructor's body, after the wires, so
    // that its first build already shows them.
    std::unique_ptr<MapWindow> window;
    DragScene() {
        Wire(x, d, 0);
        Wire(d, y, 0);
        window = std::make_unique<MapWindow>(op.get());
    }
    DataMap* map() const { return window->map(); }
    DMSubop* box(ReferenceTarget* s) const { return BoxOf(map(), s); }
    // One mouse move of the drag.
    void Pass(OverlapBlockOperatorCallback& overlap) {
        // The order counts: the tracked rectangle is brought up to the box's new place first, then
        // the map's items are visited against it, and Update comes last to settle pairs and
        // highlights.
        overlap.UpdateTrackRect();
        map()->ApplyCallback(&overlap);
        overlap.Update(map());
    }
};

// A single callback follows the box through several moves, so it also has to drop the pair and the
// highlight of the previous position.
TEST_F(BlockChains, ADraggedBoxPairsWithTheBoxItWouldStackWith) {
    DragScene s;
    DMSubop *x = s.box(s.x), *d = s.box(s.d), *y = s.box(s.y);
    ASSERT_TRUE(x && d && y);
    OverlapBlockOperatorCallback overlap(d);

    // D goes from y = 150 to y = 60, just below the top of X at 50.
    d->MoveBy(POINT{0, -90});  // onto X, which feeds it
    s.Pass(overlap);
    ASSERT_EQ(overlap.m_pairs.size(), 1u);
    EXPECT_EQ(overlap.m_pairs[0].upper, x);
    EXPECT_EQ(overlap.m_pairs[0].lower, d);
    EXPECT_EQ(overlap.m_pairs[0].draggedIsLower, 1);
    // The highlight values seen here are 3 for a box in a pair, 2 for one that is only dragged,
    // and 0 for the rest.
    EXPECT_EQ(x->GetHighlight(), 3);
    EXPECT_EQ(d->GetHighlight(), 3);
    EXPECT_EQ(y->GetHighlight(), 0);

    // From y = 60 down to 250, exactly where Y stands. D is now the upper one of the pair, so
    // draggedIsLower turns to 0.
    d->MoveBy(POINT{0, 190});  // onto Y, which it feeds
    s.Pass(overlap);
    ASSERT_EQ(overlap.m_pairs.size(), 1u);
    EXPECT_EQ(overlap.m_pairs[0].upper, d);
    EXPECT_EQ(overlap.m_pairs[0].lower, y);
    EXPECT_EQ(overlap.m_pairs[0].draggedIsLower, 0);
    EXPECT_EQ(x->GetHighlight(), 0) << "the previous partner is cleared";
    EXPECT_EQ(y->GetHighlight(), 3);

    d->MoveBy(POINT{400, 0});  // away from everything
    s.Pass(overlap);
    EXPECT_TRUE(overlap.m_pairs.empty());
    EXPECT_EQ(y->GetHighlight(), 0);
    EXPECT_EQ(d->GetHighlight(), 2) << "still dragged";

    // The same drag as one of several dragged items.
    OverlapBlockOperatorCallback several(std::vector<DMItem*>{d, d->GetInputHook(0)});
    // Back to x = 100 and y = 60, over X again. The list also holds D's input hook, which is no
    // box and must not add a second pair.
    d->MoveBy(POINT{-400, -190});
    s.Pass(several);
    ASSERT_EQ(several.m_pairs.size(), 1u);
    EXPECT_EQ(several.m_pairs[0].upper, x);
    EXPECT_EQ(several.m_pairs[0].lower, d);
    EXPECT_EQ(several.m_pairs[0].draggedIsLower, 1);
}

// Each part first sets up a position or wiring that comes close to stacking and then changes the
// one condition that forbids it.
TEST_F(BlockChains, NoPairForATypedSecondInputOutlinesThatDoNotMeetOrAGroup) {
    DragScene s;
    DMSubop *x = s.box(s.x), *d = s.box(s.d);
    ASSERT_TRUE(x && d);

    // Side by side: the rectangles (grown by 1) meet, the outlines do not.
    d->MoveBy(POINT{x->GetSize().cx + 1, -100});
    RECT meet;
    RECT rx = x->GetRect(), rd = d->GetRect();
    // Proves that the rectangles do meet, so the missing pair is due to the outlines and not to
    // the distance.
    ASSERT_TRUE(IntersectRect(&meet, &rx, &rd));
    OverlapBlockOperatorCallback beside(d);
    s.Pass(beside);
    EXPECT_TRUE(beside.m_pairs.empty());
    EXPECT_EQ(x->GetHighlight(), 0);

    // Boxes in different groups do not stack.
    d->MoveBy(POINT{-(x->GetSize().cx + 1), 10});
    // D is below X and would stack here, which makes the group added next the only reason for the
    // answer to change to 0.
    ASSERT_EQ(OverlapBlockOperatorCallback::GetStackOrder(d, x), 2);
    auto* holder = new TestGroup(s.map(), x->GetRect());
    // Only X is put in the group. One box inside and one outside is enough to keep them apart.
    x->GroupList().push_back(holder);
    EXPECT_EQ(OverlapBlockOperatorCallback::GetStackOrder(d, x), 0);
    OverlapBlockOperatorCallback grouped(d);
    s.Pass(grouped);
    EXPECT_TRUE(grouped.m_pairs.empty());
    // The list is emptied before the group is deleted, so X does not keep a pointer to it for the
    // next part.
    x->GroupList().clear();
    delete holder;

    // A group dragged over X.
    auto* group = new TestGroup(s.map(), x->GetRect());
    // The group covers exactly the rectangle of X, so the overlap is complete and still gives no
    // pair.
    OverlapBlockOperatorCallback groupDrag(group);
    s.Pass(groupDrag);
    EXPECT_TRUE(groupDrag.m_pairs.empty());
    EXPECT_EQ(x->GetHighlight(), 0);
    delete group;

    // A lower box whose other input has a defined type.
    OperatorPtr op = MakeDataOperator();
    ReferenceTarget* top = AddSub(op.get(), kValue, 100, 50);
    ReferenceTarget* lower = AddSub(op.get(), kFunction, 100, 150);
    // Makes sure that input 1 exists before its type is asked for.
    ASSERT_GE(Item(lower)->NumInputs(), 2);
    ASSERT_NE(Item(lower)->GetInputType(1), CVNRawDataType::Undef);
    // Only input 0 is wired. The typed input 1 stays unwired and still keeps the two boxes from
    // sharing a block head.
    Wire(top, lower, 0);
    MapWindow window(op.get());
    DMSubop* t = BoxOf(window.map(), top);
    DMSubop* l = BoxOf(window.map(), lower);
    ASSERT_TRUE(t && l);
    EXPECT_EQ(GetChainOrder(t, l), 0) << "no common block head";
    EXPECT_EQ(OverlapBlockOperatorCallback::GetStackOrder(t, l), 0);
    // Moves the lower box from y = 150 to 60, the same overlap that made a pair in the drag onto
    // X.
    l->MoveBy(POINT{0, -90});
    OverlapBlockOperatorCallback typed(l);
    // The steps of Pass are written out because this map belongs to a second window and not to the
    // DragScene.
    typed.UpdateTrackRect();
    window.map()->ApplyCallback(&typed);
    typed.Update(window.map());
    EXPECT_TRUE(typed.m_pairs.empty());
    EXPECT_EQ(t->GetHighlight(), 0);
}

}  // namespace
}  // namespace dataview_test
