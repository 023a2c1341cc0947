// Adding and removing items and groups, default names, output orders and
// their collision cascade, the selection list and commands with their undo
// steps, the group state queries and commands, and the nudge.
#include "tests/dataoperator/editing/EditingTestSupport.h"

#include "dataoperator/operator/OutputOrders.h"
#include "host/ui/Window.h"

namespace edit_test {

// The result is the lowest order from 1 upward that the list lacks, whatever the sequence of its
// entries: {2, 1, -1} gives 3. An entry of -1 takes no order, so {-1, 2, -1} gives 1, and an empty
// list gives 1 as well.
TEST(OutputOrders, SmallestFreeOrder) {
    struct Case {
        std::vector<int> taken;
        int expected;
    };
    // A gap is filled before the end is extended: {1, 2, 4} gives 3, while {1, 2, 3} has no gap
    // and gives 4. Duplicates at 1000 leave the low orders free, so the answer there is 1 and not
    // a number past the largest entry.
    const Case cases[] = {
        {{}, 1}, {{1, 2, 4}, 3}, {{-1, 2, -1}, 1}, {{1, 2, 3}, 4}, {{1000, 1000}, 1}, {{2, 1, -1}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(RADudeda::SmallestFreeOrder(c.taken), c.expected);
}

TEST_F(Editing, AddAndRemoveSubOperatorWithUndoAndRedo) {
    auto op = MakeOperator();
    ReferenceTarget* value = Make(kValue);
    // Both adds share this one step, so the single Undo below must empty the graph again; the
    // repeated add may not leave a second entry behind.
    theHold.Begin();
    EXPECT_TRUE(op->AddSubOperator(value));
    EXPECT_TRUE(op->AddSubOperator(value)) << "adding twice succeeds without a change";
    theHold.Accept("Add");
    EXPECT_EQ(op->NumSubOperators(), 1);
    EXPECT_FALSE(op->AddSubOperator(nullptr));

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(op->NumSubOperators(), 0);
    ASSERT_TRUE(theHold.Redo());
    ASSERT_EQ(op->NumSubOperators(), 1);
    EXPECT_EQ(op->GetSubOperator(0), value);

    // Select suspends the hold, so this change is no undo step. The Undo at the end of the test
    // therefore meets the "Delete" step first.
    Select(value);
    EXPECT_EQ(op->NumSelectedSubOperators(), 1) << "the selection list follows the item's flag";
    // Created after the add, so the count covers just the messages from the removal on.
    Watcher watcher(value);
    theHold.Begin();
    EXPECT_TRUE(op->RemoveSubOperator(value));
    theHold.Accept("Delete");
    EXPECT_EQ(op->NumSubOperators(), 0);
    EXPECT_EQ(op->NumSelectedSubOperators(), 0);
    EXPECT_EQ(watcher.Count(kMsgItemDeleted), 1);
    // The item is already out of the graph but still alive through the accepted "Delete" step,
    // which is why the pointer may be used here and after the Undo.
    EXPECT_TRUE(op->RemoveSubOperator(value)) << "removing an item not in the graph succeeds";
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(op->HasSubOperator(value));
}

// Outside an undo step the graph's list holds an item's last reference:
// removing an output deletes it, and the removal must not ask the deleted
// item whether it was an output (the sanitizer build sees such a read).
TEST_F(Editing, RemovingAnOutputOutsideAnUndoStepDeletesItOnce) {
    auto op = MakeOperator();
    ReferenceTarget* output = Make(kOutputStandard);
    {
        // With the hold suspended the add leaves no undo record, which would otherwise keep a
        // reference to the output and keep it alive past its removal.
        HoldSuspendGuard guard;
        ASSERT_TRUE(op->AddSubOperator(output));
    }
    // Marked valid by hand, so the invalid state found at the end can come only from the removal.
    op->SetOutputOrderListValid();
    // Within an open step the removed output would survive in the undo records, and the case under
    // test would not arise.
    ASSERT_FALSE(theHold.Holding());
    // From here on the output pointer dangles; the checks that follow read the operator alone.
    EXPECT_TRUE(op->RemoveSubOperator(output));
    EXPECT_EQ(op->NumSubOperators(), 0);
    EXPECT_FALSE(op->IsOutputOrderListValid()) << "the output list is built again";
}

TEST_F(Editing, AddAndRemoveGroupWithUndo) {
    auto op = MakeOperator();
    ReferenceTarget* group = Make(kGroup);
    theHold.Begin();
    EXPECT_TRUE(op->AddGroup(group));
    theHold.Accept("Group");
    EXPECT_EQ(std::string(Group(group)->GetName().data()), "Group");
    {
        HoldSuspendGuard guard;
        // Closed outside any step, so the undo list holds just "Group" and "Ungroup", and the two
        // Undo calls at the end take them back in reverse order.
        Group(group)->Close();
    }
    theHold.Begin();
    EXPECT_TRUE(op->RemoveGroup(group));
    theHold.Accept("Ungroup");
    EXPECT_EQ(op->NumGroups(), 0);
    // The group is still readable after its removal because the "Ungroup" step keeps it alive.
    EXPECT_FALSE(Group(group)->IsClosed()) << "a closed group is opened before it leaves";
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(op->HasGroup(group));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(op->NumGroups(), 0);
}

TEST_F(Editing, DefaultNamesAreMadeUnique) {
    auto op = MakeOperator();
    ReferenceTarget* a = Add(op.get(), kValue);
    ReferenceTarget* b = Add(op.get(), kValue);
    EXPECT_FALSE(Item(a)->GetName().Length() == 0);
    // Wrapped in std::string so that the texts are compared and not the addresses of the two
    // buffers.
    EXPECT_NE(std::string(Item(a)->GetName().data()), std::string(Item(b)->GetName().data()));
    ReferenceTarget* named = Make(kValue);
    {
        HoldSuspendGuard guard;
        // The name has to be set before the item is added, since the add gives a default name only
        // to an item that has none. The Add helper makes and adds in one go and so cannot be used
        // here.
        Item(named)->SetName(Item(a)->GetName());
    }
    op->AddSubOperator(named);
    EXPECT_EQ(std::string(Item(named)->GetName().data()), std::string(Item(a)->GetName().data()))
        << "a given name is kept even when another item has it";
    ReferenceTarget* g1 = Make(kGroup);
    ReferenceTarget* g2 = Make(kGroup);
    op->AddGroup(g1);
    op->AddGroup(g2);
    EXPECT_NE(std::string(Group(g1)->GetName().data()), std::string(Group(g2)->GetName().data()));
}

// A plain output may share an execution order with other plain outputs and is then told apart by
// priority; an amount-changing output needs an execution order of its own. The test builds up
// orders 1, 2 and 4 and then adds one output of each sort.
TEST_F(Editing, NewOutputsGetFreeOrders) {
    auto op = MakeOperator();
    ReferenceTarget* o1 = Add(op.get(), kOutputStandard);
    ReferenceTarget* o2 = Add(op.get(), kOutputStandard);
    EXPECT_EQ(Output(o1)->GetExecutionOrder(), 1);
    EXPECT_EQ(Output(o2)->GetExecutionOrder(), 1);
    EXPECT_EQ(Output(o1)->GetPriorityOrder(), 1);
    EXPECT_EQ(Output(o2)->GetPriorityOrder(), 2) << "two outputs of one order never share a priority";
    {
        HoldSuspendGuard guard;
        // Moving o2 to 2 and o4 to 4 leaves o1 alone at order 1 and a gap at 3 for the
        // amount-changing output.
        Output(o2)->SetExecutionOrder(2);
        ReferenceTarget* o4 = Add(op.get(), kOutputStandard);
        Output(o4)->SetExecutionOrder(4);
    }
    ReferenceTarget* amount = Add(op.get(), kAmountChange);
    EXPECT_EQ(Output(amount)->GetExecutionOrder(), 3) << "orders 1, 2 and 4 taken";
    // A plain output at the order of an amount-changing output moves away from it.
    ReferenceTarget* plain = Make(kOutputStandard);
    {
        HoldSuspendGuard guard;
        Output(plain)->SetExecutionOrder(3);
    }
    op->AddSubOperator(plain);
    // Only the amount-changing output's order 3 is barred, so the search ends at 1 although o1 is
    // there. o1 has priority 1 at that order, hence priority 2 for the new output.
    EXPECT_EQ(Output(plain)->GetExecutionOrder(), 1) << "smallest order no amount-changing output holds";
    EXPECT_EQ(Output(plain)->GetPriorityOrder(), 2);
    EXPECT_FALSE(op->IsOutputOrderListValid());
}

TEST_F(Editing, OrderCollisionsCascadeAndStopAtTheTopOfTheRange) {
    auto op = MakeOperator();
    ReferenceTarget* amount = Add(op.get(), kAmountChange);
    ReferenceTarget* a = Add(op.get(), kOutputStandard);
    ReferenceTarget* b = Add(op.get(), kOutputStandard);
    {
        HoldSuspendGuard guard;
        // Replaces the orders given on adding: a stands at order 5 and b at order 6, both with
        // priority 1. They do not clash yet, but will as soon as a moves up by one.
        Output(a)->SetExecutionOrder(5);
        Output(b)->SetExecutionOrder(6);
        Output(b)->SetPriorityOrder(1);
        Output(a)->SetPriorityOrder(1);
    }
    // The user types order 5 into the Amount Change's rollout: a goes to 6,
    // where it meets b (same priority), so b's priority is pushed.
    theHold.Begin();
    // No resolve call follows: the cascade has to start from the parameter change itself, as it
    // does when the value is edited in the rollout.
    Item(amount)->GetPDViewParamBlock(0)->SetValue(5, 0, 5);  // Execution_Order of Amount Change
    theHold.Accept("Parameter Change");
    EXPECT_EQ(Output(amount)->GetExecutionOrder(), 5);
    EXPECT_EQ(Output(a)->GetExecutionOrder(), 6);
    EXPECT_EQ(Output(b)->GetExecutionOrder(), 6);
    // Which of the two keeps priority 1 is left open; what counts is that outputs sharing order 6
    // differ in priority.
    EXPECT_NE(Output(a)->GetPriorityOrder(), Output(b)->GetPriorityOrder());

    // At the top of the range there is nowhere to push: the call ends.
    {
        HoldSuspendGuard guard;
        // The three outputs now share order 1000, and a and b also share priority 1000, so both
        // kinds of collision meet their upper limit.
        Output(a)->SetExecutionOrder(1000);
        Output(b)->SetExecutionOrder(1000);
        Output(amount)->SetExecutionOrder(1000);
        Output(a)->SetPriorityOrder(1000);
        Output(b)->SetPriorityOrder(1000);
    }
    op->ResolveOutputOrderCollision(amount);
    op->ResolveOutputOrderCollision(a);
    // The collision may remain at the limit, so distinct values are not asked for. The check is
    // that both calls return and that no order or priority passes 1000.
    for (ReferenceTarget* t : {amount, a, b}) {
        EXPECT_LE(Output(t)->GetExecutionOrder(), 1000);
        EXPECT_LE(Output(t)->GetPriorityOrder(), 1000);
    }
}

TEST_F(Editing, SelectionCommandsOpenAStepOnlyWhenNoneIsOpen) {
    auto op = MakeOperator();
    ReferenceTarget* value = Add(op.get(), kValue);
    ReferenceTarget* out = Add(op.get(), kOutputStandard);
    // The wire starts unselected, so its selection after Select All is the command's doing.
    Wire(value, out, 0, false);
    Select(value);
    // Holds a pointer to member function, so the three commands run through the same checks, each
    // with the label its undo step must carry.
    struct Command {
        bool (PFDataOperator::*run)();
        const char* label;
    };
    const Command commands[] = {{&PFDataOperator::SelectAll, "Select All"},
                                {&PFDataOperator::SelectOutputs, "Select Outputs"},
                                {&PFDataOperator::SelectNone, "Select None"}};
    for (const Command& c : commands) {
        // Counted afresh for each command: its own run brings the count to steps + 1, and the
        // outer step brings it to steps + 2. A nested command that opened a step itself would
        // upset the count or the label.
        int steps = theHold.NumUndoSteps();
        EXPECT_TRUE((op.get()->*c.run)());
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 1) << c.label;
        EXPECT_EQ(theHold.LastUndoLabel(), c.label);
        // Inside an open step the command's records join that step.
        theHold.Begin();
        (op.get()->*c.run)();
        // The same command has just run, so the selection may have nothing left to change; the
        // lower bound counts only on the redraw records.
        EXPECT_GE(theHold.NumPendingRecords(), 2) << c.label << ": the two redraw records at least";
        theHold.Accept("Outer");
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
        EXPECT_EQ(theHold.LastUndoLabel(), "Outer") << c.label;
    }
    // Select All leaves the selected item selected and box-selects the rest.
    op->SelectNone();
    // The item is selected directly first, so the checks below can tell plain selection from box
    // selection.
    Select(value);
    op->SelectAll();
    EXPECT_TRUE(Item(value)->GetSelected());
    EXPECT_FALSE(Item(value)->GetBoxSelected());
    EXPECT_TRUE(Item(out)->GetBoxSelected());
    EXPECT_TRUE(Item(out)->GetInputWireSelected(0));
    EXPECT_TRUE(op->HasSelection());
    // This replaces the earlier selection rather than adding to it: the value item and the
    // selected wire are both dropped.
    op->SelectOutputs();
    EXPECT_FALSE(Item(value)->GetSelected());
    EXPECT_TRUE(Item(out)->GetBoxSelected());
    EXPECT_FALSE(Item(out)->GetInputWireSelected(0));
    op->SelectNone();
    EXPECT_FALSE(op->HasSelection());
    // Undo of Select None brings the output's box selection back.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Item(out)->GetBoxSelected());
}

// "Mostly" is reported when at least half of the groups that count have the state. Transparency
// counts every selected group, tightening only the open ones, so one group is closed to tell the
// two rules apart.
TEST_F(Editing, TightenAndTransparentStates) {
    auto op = MakeOperator();
    ReferenceTarget* g1 = AddGroupOf(op.get(), {});
    ReferenceTarget* g2 = AddGroupOf(op.get(), {});
    bool mostly = false;
    EXPECT_FALSE(op->GetTransparentState(mostly)) << "no selected group";
    {
        HoldSuspendGuard guard;
        Group(g1)->SetSelected(true, false);
        Group(g2)->SetSelected(true, false);
        // Only g1 is made transparent, which puts the share at exactly one half, the smallest that
        // still counts as mostly.
        Group(g1)->SetTransparency(IPDViewGroup::kTransparency);
        Group(g1)->SetTighten(false);
        Group(g2)->SetTighten(false);
        Group(g2)->Close();
    }
    ASSERT_FALSE(Group(g1)->IsClosed());
    ASSERT_TRUE(Group(g1)->GetSelected());
    EXPECT_TRUE(op->GetTransparentState(mostly));
    EXPECT_TRUE(mostly) << "2 x 1 >= 2";
    EXPECT_TRUE(op->GetTightenState(mostly)) << "the open selected group counts";
    op->SetTransparent(true);
    EXPECT_EQ(theHold.LastUndoLabel(), "Transparent");
    // g2 is closed and still changes, in contrast to SetTighten below.
    EXPECT_FLOAT_EQ(Group(g2)->GetTransparency(), IPDViewGroup::kTransparency);
    op->SetTighten(true);
    EXPECT_EQ(theHold.LastUndoLabel(), "Tighten");
    EXPECT_TRUE(Group(g1)->GetTighten());
    EXPECT_FALSE(Group(g2)->GetTighten()) << "a closed group is skipped";
    {
        HoldSuspendGuard guard;
        // With g1 closed too, no selected group is left that tightening could apply to, though
        // both stay selected.
        Group(g1)->Close();
    }
    EXPECT_FALSE(op->GetTightenState(mostly)) << "only closed selected groups";
    EXPECT_TRUE(op->GetTransparentState(mostly)) << "closed groups count for transparency";
}

// Attaching needs a single target group: the selected one, or the open one when there is no other.
// Grouping instead needs selected items and no selected group.
TEST_F(Editing, AttachNeedsOneOpenOrOneSelectedGroup) {
    auto op = MakeOperator();
    ReferenceTarget* free = Add(op.get(), kValue);
    Select(free);
    EXPECT_FALSE(op->CanAttach()) << "no group";
    EXPECT_TRUE(op->CanGroup());
    ReferenceTarget* g1 = AddGroupOf(op.get(), {});
    EXPECT_TRUE(op->CanAttach()) << "one open group, unselected";
    // The helper opens the group it makes, so there are now two possible targets and no selection
    // to decide between them.
    AddGroupOf(op.get(), {});
    EXPECT_FALSE(op->CanAttach()) << "two open groups, none selected";
    {
        HoldSuspendGuard guard;
        // Selecting g1 settles the target even though both groups are open.
        Group(g1)->SetSelected(true, false);
    }
    EXPECT_TRUE(op->CanAttach());
    // The free item is still selected; the selected group alone is what rules grouping out.
    EXPECT_FALSE(op->CanGroup()) << "a group is selected";
}

TEST_F(Editing, NudgeMovesTopLevelGroupsOnce) {
    auto op = MakeOperator();
    ReferenceTarget* member = Add(op.get(), kValue, 100, 100);
    ReferenceTarget* loose = Add(op.get(), kValue, 300, 300);
    // AddGroupOf also marks the member as being in a group, which separates it from the loose item
    // at top level.
    ReferenceTarget* group = AddGroupOf(op.get(), {member});
    {
        HoldSuspendGuard guard;
        // Moves the group's own corner while the member stays at 100, 100, so the nudge must take
        // the group from 90 to 80 and the member from 100 to 90.
        Group(group)->SetLocation(90, 90);
        Group(group)->SetSelected(true, true);
        Item(loose)->SetSelected(true);
    }
    int steps = theHold.NumUndoSteps();
    EXPECT_TRUE(op->ExecuteAction(40014));  // left by 10
    int x, y;
    Item(member)->GetLocation(x, y);
    // Moved once with its group and once more for itself, the member would end at 80.
    EXPECT_EQ(x, 90) << "the member moved with its group, not twice";
    Item(loose)->GetLocation(x, y);
    EXPECT_EQ(x, 290);
    Group(group)->GetLocation(x, y);
    EXPECT_EQ(x, 80);
    EXPECT_EQ(theHold.NumUndoSteps(), steps) << "a nudge is not an undo step of its own";
    // An action id that the operator does not handle is refused by returning false.
    EXPECT_FALSE(op->ExecuteAction(12345));
}

TEST_F(Editing, NewItemLocationAvoidsStoredItems) {
    auto op = MakeOperator();
    // Starting at -1 shows that the call really wrote both coordinates.
    int x = -1, y = -1;
    ASSERT_TRUE(op->GetNewItemLocation(x, y));
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 16);
    Add(op.get(), kValue, 0, 0);
    ASSERT_TRUE(op->GetNewItemLocation(x, y));
    // The item at 0, 0 covers the first choice of 16, 16. The new place has to clear it on one
    // axis at least, to the right by its default width or below by 40; the exact spot is left
    // open.
    EXPECT_TRUE(x >= IPDViewItem::kDefaultWidth || y >= 40) << x << "," << y;
}

// The comments window holds a pointer to its owner: an item or group that
// leaves the graph takes its window with it, and a window of an item that
// stays is left open.
TEST_F(Editing, RemovingAnItemOrAGroupClosesItsCommentsWindow) {
    auto op = MakeOperator();
    ReferenceTarget* removed = Add(op.get(), kValue);
    ReferenceTarget* kept = Add(op.get(), kValue, 200, 0);
    ReferenceTarget* group = AddGroupOf(op.get(), {});
    Item(removed)->EditComments(ui::HostMainWindow(), 10, 10);
    Item(kept)->EditComments(ui::HostMainWindow(), 20, 20);
    Group(group)->EditComments(ui::HostMainWindow(), 30, 30);
    // The handles are saved before the removal, because the owners return null afterwards and
    // IsWindow needs the old handle to show that the window itself is gone.
    HWND itemWindow = Item(removed)->GetCommentsWindow();
    HWND groupWindow = Group(group)->GetCommentsWindow();
    ASSERT_TRUE(IsWindow(itemWindow));
    ASSERT_TRUE(IsWindow(groupWindow));

    // The accepted step keeps both owners alive, so their windows must be closed by the removal
    // and not merely by the owners' destruction.
    theHold.Begin();
    EXPECT_TRUE(op->RemoveSubOperator(removed));
    EXPECT_TRUE(op->RemoveGroup(group));
    theHold.Accept("Delete");
    EXPECT_EQ(Item(removed)->GetCommentsWindow(), nullptr);
    EXPECT_FALSE(IsWindow(itemWindow));
    EXPECT_EQ(Group(group)->GetCommentsWindow(), nullptr);
    EXPECT_FALSE(IsWindow(groupWindow));
    EXPECT_TRUE(IsWindow(Item(kept)->GetCommentsWindow())) << "only the removed owners lose their windows";

    // Item and group were removed in one step, so one Undo restores both.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(op->HasSubOperator(removed));
    EXPECT_EQ(Item(removed)->GetCommentsWindow(), nullptr) << "undo brings the item back without a window";
    // The kept item's comments window is still open at this point; the reset runs while the
    // operator and its items still exist.
    ui::ResetForTests();
}

}  // namespace edit_test
