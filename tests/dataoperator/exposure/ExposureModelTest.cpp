// The exposure model of a Data Operator: entries made, inserted, updated,
// moved and removed on real sub-operators' parameters, the limits of the
// slots and the rollout's pools, the leading spacer, controller sharing and
// the re-linking of slots, undo and redo of every edit, and the one refresh
// at the end of a multi-table edit.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include <functional>

#include "core/CVNMessages.h"
#include "host/params/IParamMap2.h"
#include "tests/support/SceneFixtures.h"

namespace exposure_test {

namespace {

// The controller of a sub-operator's exposed parameter (the Scalar's value, the Switch's active input).
Control* SourceController(ReferenceTarget* sub, ParamID id) { return sub->GetParamBlockByID(0)->GetController(id); }
constexpr ParamID kScalarFloatValue = 4, kScalarIntegerValue = 6, kSwitchActiveInput = 2;

}  // namespace

TEST_F(ExposureTest, FirstEntryComesWithALeadingSpacer) {
    struct Case {
        const char* what;
        std::function<int(ExposureTest&, PFDataOperator*)> tree;  // the tree index to expose
        int width;
        int kind;
        int spacer;  // the leading spacer's height
    };
    const Case cases[] = {
        {"float", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), kScalarValue); }, 50,
         kExposeFloat, 5},
        {"group box", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), 0); }, 100,
         kExposeGroupBox, 3},
        {"text label", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), 0); }, 95,
         kExposeLabel, 5},
        {"node list", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddSelect(op, kNodeList), 1); }, 50,
         kExposeNodeList, 3},
        {"wide list", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddSwitch(op, 3), 1); }, 100,
         kExposeList, 3},
        {"narrow list", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddSwitch(op, 3), 1); }, 95,
         kExposeList, 5},
        {"wide node", [](ExposureTest&, PFDataOperator* op) { return Tree(op, AddSelect(op, kNode), 1); }, 100,
         kExposeNode, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PFDataOperator* op = NewOperator();
        const int tree = c.tree(*this, op);
        Options o;
        o.width = c.width;
        o.extra = 6;
        o.offset = 10;
        ASSERT_TRUE(op->CanExposeParameter(tree, o.label, o.width, false));
        ASSERT_TRUE(Expose(op, tree, o));
        IParamBlock2* p = op->ParametersBlock();
        ASSERT_EQ(Entries(op), 2);
        EXPECT_EQ(Kind(op, 0), kExposeSpacer);
        EXPECT_EQ(p->GetInt(kExpHeight, 0, 0), c.spacer);
        EXPECT_STREQ(p->GetStr(kExpLabel, 0, 0), "---");
        EXPECT_EQ(p->GetInt(kExpWidth, 0, 0), c.width);
        EXPECT_EQ(p->GetInt(kExpOffset, 0, 0), 10);
        EXPECT_EQ(p->GetReferenceTarget(kExpSource, 0, 0), nullptr);
        EXPECT_EQ(Kind(op, 1), c.kind);
        const int height = 6 + ExposureBaseHeight(c.kind, c.width);
        EXPECT_EQ(p->GetInt(kExpHeight, 0, 1), height);
        EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_HasExposureHeader), 1);
        // The word is exact: the spacer counts, a group box counts its caption row only.
        const int counted = c.kind == kExposeGroupBox ? 16 : height;
        EXPECT_EQ(p->GetInt(kExpLayoutWord), ((c.spacer + height) << 16) | (c.spacer + counted));
        EXPECT_EQ(theHold.LastUndoLabel(), "Expose Data Parameter");
    }
}

TEST_F(ExposureTest, AnEmptyGraphTakesNoEntry) {
    PFDataOperator* op = NewOperator();
    Options o;
    o.width = 100;
    EXPECT_FALSE(op->CanExposeParameter(0, "Group", 100, false));
    EXPECT_FALSE(Expose(op, 0, o));
    o.label = "---";
    EXPECT_FALSE(Expose(op, 0, o));
    EXPECT_EQ(Entries(op), 0);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
}

// One more entry than the slots or the rollout's control pools hold is
// refused by the check and by the edit, and records nothing.
TEST_F(ExposureTest, LimitsOfSlotsAndPools) {
    struct Case {
        const char* what;
        int allowed;
        std::function<int(PFDataOperator*)> source;  // a tree index
        Options options;
    };
    Options narrow;
    Options wide;
    wide.width = 100;
    Options label;
    label.label = "Label";
    Options check;
    check.checkBox = true;
    const Case cases[] = {
        {"int", 16, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kInteger), kScalarValue); }, narrow},
        {"time", 11, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kTime), kScalarValue); }, narrow},
        {"float", 16, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), kScalarValue); }, narrow},
        {"percent", 11, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kPercent), kScalarValue); }, narrow},
        {"list", 8, [](PFDataOperator* op) { return Tree(op, AddSwitch(op, 3), 1); }, narrow},
        {"check box", 16, [](PFDataOperator* op) { return Tree(op, AddSwitch(op, 2), 1); }, check},
        {"node", 6, [](PFDataOperator* op) { return Tree(op, AddSelect(op, kNode), 1); }, narrow},
        {"string", 2, [](PFDataOperator* op) { return Tree(op, AddSelect(op, kSystemName), 1); }, narrow},
        {"string list", 2, [](PFDataOperator* op) { return Tree(op, AddSelect(op, kSystemNames), 1); }, narrow},
        {"node list", 2, [](PFDataOperator* op) { return Tree(op, AddSelect(op, kNodeList), 1); }, narrow},
        {"label row", 30, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), 0); }, label},
        {"frame", 8, [](PFDataOperator* op) { return Tree(op, AddScalar(op, kFloat), 0); }, wide},
        // Lists and nodes take label rows while narrow: 30 rows are full after 22 floats and 8 lists.
        {"wide lists as frames", 8, [](PFDataOperator* op) { return Tree(op, AddSwitch(op, 3), 1); }, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PFDataOperator* op = NewOperator();
        const int tree = c.source(op);
        for (int i = 0; i < c.allowed; ++i) {
            ASSERT_TRUE(op->CanExposeParameter(tree, c.options.label, c.options.width, c.options.checkBox)) << i;
            ASSERT_TRUE(Expose(op, tree, c.options)) << i;
        }
        const int steps = theHold.NumUndoSteps();
        const ExposureState before = Capture(op);
        EXPECT_FALSE(op->CanExposeParameter(tree, c.options.label, c.options.width, c.options.checkBox));
        EXPECT_FALSE(Expose(op, tree, c.options));
        EXPECT_EQ(theHold.NumUndoSteps(), steps);
        EXPECT_TRUE(Capture(op) == before);
        EXPECT_EQ(Entries(op), c.allowed + 1);  // with the leading spacer
    }
    // Narrow lists share the 30 label rows with the spinners.
    PFDataOperator* op = NewOperator();
    const int floats = Tree(op, AddScalar(op, kFloat), kScalarValue);
    const int lists = Tree(op, AddSwitch(op, 3), 1);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(Expose(op, floats));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(Expose(op, Tree(op, AddScalar(op, kWorld), kScalarValue)));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Expose(op, lists));
    EXPECT_FALSE(Expose(op, Tree(op, AddScalar(op, kAngle), kScalarValue)));
    EXPECT_FALSE(op->CanExposeParameter(0, "Label", 50, false));
    EXPECT_TRUE(op->CanExposeParameter(0, "---", 50, false));  // a spacer takes no row
}

// A two-choice parameter exposed without "Show As Check Box" is a list: the
// ninth is refused, and no slot from 117 up (node and name slots) ever holds
// the list's controller.
TEST_F(ExposureTest, NinthTwoChoiceListIsRefused) {
    PFDataOperator* op = NewOperator();
    std::vector<ReferenceTarget*> switches;
    for (int i = 0; i < 9; ++i) switches.push_back(AddSwitch(op, 2));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(op->CanExposeParameter(Tree(op, switches[size_t(i)], 1), "List", 50, false)) << i;
        ASSERT_TRUE(Expose(op, Tree(op, switches[size_t(i)], 1))) << i;
        EXPECT_EQ(Kind(op, i + 1), kExposeList);
    }
    const int ninth = Tree(op, switches[8], 1);
    EXPECT_FALSE(op->CanExposeParameter(ninth, "List", 50, false));
    EXPECT_FALSE(Expose(op, ninth));
    EXPECT_EQ(op->GetFreeSlotID(kExposeList), -1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SlotController(op, 109 + i), SourceController(switches[size_t(i)], kSwitchActiveInput));
    for (int slot = 117; slot <= 128; ++slot) EXPECT_EQ(SlotController(op, slot), nullptr) << slot;
    // As a check box the ninth still fits.
    Options check;
    check.checkBox = true;
    EXPECT_TRUE(op->CanExposeParameter(ninth, "Check", 50, true));
    ASSERT_TRUE(Expose(op, ninth, check));
    EXPECT_EQ(Kind(op, 9), kExposeCheckBox);
    EXPECT_EQ(SlotController(op, 93), SourceController(switches[8], kSwitchActiveInput));
}

// The rollout height: no new entry from 764 on; a change may bring it to 780, not 781.
TEST_F(ExposureTest, HeightLimits) {
    PFDataOperator* op = NewOperator();
    const int floats = Tree(op, AddScalar(op, kFloat), kScalarValue);
    for (int h : {195, 200, 200, 140}) ASSERT_TRUE(Spacer(op, h));  // with the leading spacer: 740
    ASSERT_EQ(op->GetExposureRolloutHeight(), 740);
    const int steps = theHold.NumUndoSteps();
    ASSERT_TRUE(Spacer(op, 21));  // 761
    EXPECT_FALSE(op->CanExposeParameter(floats, "F", 50, false));  // would be 781
    EXPECT_FALSE(Expose(op, floats));
    ASSERT_TRUE(op->RemoveExposedParameter(Entries(op) - 1));
    ASSERT_TRUE(Spacer(op, 20));  // 760
    EXPECT_TRUE(op->CanExposeParameter(floats, "F", 50, false));  // 780
    ASSERT_TRUE(Expose(op, floats));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 780);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 4);
    // Above 764 nothing new passes, not even a spacer; an update may grow to 780, not 781.
    const int f = Entries(op) - 1;
    ASSERT_TRUE(op->UpdateExposedParameter(f, "F", 50, 0, -1, false, 0, 0.0f, 0.0f));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 779);
    EXPECT_FALSE(op->CanExposeParameter(floats, "---", 50, false));
    EXPECT_FALSE(op->UpdateExposedParameter(f, "F", 50, 0, 1, false, 0, 0.0f, 0.0f));  // 781
    EXPECT_TRUE(op->UpdateExposedParameter(f, "F", 50, 0, 0, false, 0, 0.0f, 0.0f));   // 780
    // 764 takes no new entry, 763 takes a spacer.
    ASSERT_TRUE(op->RemoveExposedParameter(f));
    ASSERT_TRUE(Spacer(op, 4));  // 764
    EXPECT_FALSE(op->CanExposeParameter(floats, "---", 50, false));
    EXPECT_FALSE(op->CanExposeParameter(floats & ~0xff, "---", 50, false));
    ASSERT_TRUE(op->RemoveExposedParameter(Entries(op) - 1));
    ASSERT_TRUE(Spacer(op, 3));  // 763
    EXPECT_TRUE(op->CanExposeParameter(floats & ~0xff, "---", 50, false));
    ASSERT_TRUE(Spacer(op, 17));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 780);
}

TEST_F(ExposureTest, InsertAtTheSelectedEntryMovesTheSelectionAndTheSlots) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* a = AddScalar(op, kFloat);
    ReferenceTarget* b = AddScalar(op, kFloat);
    ReferenceTarget* c = AddScalar(op, kFloat);
    ReferenceTarget* d = AddScalar(op, kFloat);
    for (auto* s : {a, b, c}) ASSERT_TRUE(Expose(op, Tree(op, s, kScalarValue)));
    op->SetSelectedExposedEntry(2);
    Options o;
    o.label = "Inserted";
    o.insertAt = 2;
    ASSERT_TRUE(Expose(op, Tree(op, d, kScalarValue), o));
    IParamBlock2* p = op->ParametersBlock();
    ASSERT_EQ(Entries(op), 5);
    EXPECT_STREQ(p->GetStr(kExpLabel, 0, 2), "Inserted");
    EXPECT_EQ(op->GetSelectedExposedEntry(), 3);
    EXPECT_EQ(p->GetReferenceTarget(kExpSource, 0, 3), b);
    // Slots follow the table order: a, d, b, c.
    const ReferenceTarget* order[] = {a, d, b, c};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(SlotController(op, 28 + k), SourceController(const_cast<ReferenceTarget*>(order[k]), kScalarFloatValue)) << k;
}

TEST_F(ExposureTest, RemovingTheFirstIntEntryHandsItsSlotToTheNext) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* a = AddScalar(op, kInteger);
    ReferenceTarget* b = AddScalar(op, kInteger);
    ASSERT_TRUE(Expose(op, Tree(op, a, kScalarValue)));
    ASSERT_TRUE(Expose(op, Tree(op, b, kScalarValue)));
    ASSERT_NE(SourceController(b, kScalarIntegerValue), nullptr);
    EXPECT_EQ(SlotController(op, 12), SourceController(a, kScalarIntegerValue));
    EXPECT_EQ(SlotController(op, 13), SourceController(b, kScalarIntegerValue));
    ASSERT_TRUE(op->RemoveExposedParameter(1));
    EXPECT_EQ(SlotController(op, 12), SourceController(b, kScalarIntegerValue));
    EXPECT_EQ(SlotController(op, 13), nullptr);
    EXPECT_EQ(op->GetSelectedExposedEntry(), -1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Remove Exposed Parameter");
    // The slot edits the source: one controller.
    {
        HoldSuspendGuard quiet;
        op->ParametersBlock()->SetValue(12, 0, 7);
    }
    EXPECT_EQ(b->GetParamBlockByID(0)->GetInt(kScalarIntegerValue), 7);
    // Removing the last real entry leaves the spacer and the rollout; removing the spacer ends both.
    ASSERT_TRUE(op->RemoveExposedParameter(1));
    EXPECT_EQ(Entries(op), 1);
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_HasExposureHeader), 1);
    EXPECT_EQ(SlotController(op, 12), nullptr);
    ASSERT_TRUE(op->RemoveExposedParameter(0));
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_HasExposureHeader), 0);
    EXPECT_FALSE(op->RemoveExposedParameter(0));
    EXPECT_FALSE(op->RemoveAllExposedParameters());
}

TEST_F(ExposureTest, MovesOutOfTheTablesAreRefused) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* a = AddScalar(op, kWorld);
    ReferenceTarget* b = AddScalar(op, kWorld);
    ASSERT_TRUE(Expose(op, Tree(op, a, kScalarValue)));
    ASSERT_TRUE(Expose(op, Tree(op, b, kScalarValue)));
    const int steps = theHold.NumUndoSteps();
    EXPECT_FALSE(op->MoveExposedParameter(0, true));
    EXPECT_FALSE(op->MoveExposedParameter(2, false));
    EXPECT_FALSE(op->MoveExposedParameter(3, true));
    EXPECT_FALSE(op->MoveExposedParameter(-1, false));
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    ASSERT_TRUE(op->MoveExposedParameter(2, true));
    EXPECT_EQ(op->GetSelectedExposedEntry(), 1);
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpSource, 0, 1), b);
    EXPECT_EQ(SlotController(op, 55), SourceController(b, 12));
    EXPECT_EQ(SlotController(op, 56), SourceController(a, 12));
    EXPECT_EQ(theHold.LastUndoLabel(), "Move Exposed Parameter");
}

TEST_F(ExposureTest, UnchangedUpdatesAndPullsOutsideAHoldRecordNothing) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* f = AddScalar(op, kFloat);
    ReferenceTarget* select = AddSelect(op, kNode);
    ASSERT_TRUE(Expose(op, Tree(op, f, kScalarValue)));
    Options node;
    node.label = "Target";
    ASSERT_TRUE(Expose(op, Tree(op, select, 1), node));
    const int steps = theHold.NumUndoSteps();
    EXPECT_TRUE(op->UpdateExposedParameter(1, "Entry", 50, 0, 0, false, 0, 0.0f, 0.0f));
    EXPECT_TRUE(op->UpdateExposedParameter(0, "another label", 50, 0, 5, false, 0, 0.0f, 0.0f));  // a spacer's label
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_EQ(op->GetSelectedExposedEntry(), 0);
    EXPECT_TRUE(op->UpdateExposedParameter(1, "Renamed", 50, 0, 0, false, 0, 0.0f, 0.0f));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Update Data Parameter");
    EXPECT_FALSE(op->UpdateExposedParameter(3, "Out", 50, 0, 0, false, 0, 0.0f, 0.0f));

    // The node entry's copy: a pull outside a hold changes nothing.
    INode* target = ip->CreateObjectNode(nullptr, "Target Node");
    {
        HoldSuspendGuard quiet;
        Tab<INode*> nodes;
        nodes.Append(1, &target);
        ASSERT_TRUE(Exposure(select)->SetNodeList(nodes));
    }
    EXPECT_TRUE(op->PullExposedValues(false));
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(117), nullptr);
    theHold.Begin();
    EXPECT_FALSE(op->PullExposedValues(false));
    EXPECT_TRUE(op->PullExposedValues(false));
    theHold.Accept("Pull");
    EXPECT_EQ(op->ParametersBlock()->GetReferenceTarget(117), target);
}

// Every edit is one step; undo puts back the tables, the layout word, the
// slots' controllers and copies exactly, and redo brings the edit back.
TEST_F(ExposureTest, UndoAndRedoOfEveryEdit) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* i1 = AddScalar(op, kInteger);
    ReferenceTarget* f1 = AddScalar(op, kFloat);
    ReferenceTarget* sw = AddSwitch(op, 3);
    ReferenceTarget* select = AddSelect(op, kNodeList);
    INode* n1 = ip->CreateObjectNode(nullptr, "N1");
    {
        HoldSuspendGuard quiet;
        Tab<INode*> nodes;
        nodes.Append(1, &n1);
        Exposure(select)->SetNodeList(nodes);
    }
    struct Edit {
        const char* label;
        std::function<bool()> run;
    };
    Options wide;
    wide.width = 100;
    wide.label = "Group";
    Options inserted;
    inserted.insertAt = 1;
    const Edit edits[] = {
        {"Expose Data Parameter", [&] { return Expose(op, Tree(op, i1, kScalarValue)); }},
        {"Expose Data Parameter", [&] { return Expose(op, Tree(op, sw, 1)); }},
        {"Expose Data Parameter", [&] { return Expose(op, Tree(op, select, 1)); }},
        {"Expose Data Parameter", [&] { return Expose(op, Tree(op, f1, 0), wide); }},
        {"Expose Data Parameter", [&] { return Expose(op, Tree(op, f1, kScalarValue), inserted); }},
        {"Update Data Parameter",
         [&] { return op->UpdateExposedParameter(2, "Wider", 100, 5, 10, false, 2, -1.0f, 1.0f); }},
        {"Move Exposed Parameter", [&] { return op->MoveExposedParameter(1, false); }},
        {"Remove Exposed Parameter", [&] { return op->RemoveExposedParameter(1); }},
        {"Remove All Parameters", [&] { return op->RemoveAllExposedParameters(); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.label);
        const ExposureState before = Capture(op);
        const int steps = theHold.NumUndoSteps();
        ASSERT_TRUE(e.run());
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        EXPECT_EQ(theHold.LastUndoLabel(), e.label);
        // The records come in the stated order around the block's own.
        const int step = theHold.NumUndoSteps() - 1;
        const int records = theHold.UndoStepRecordCount(step);
        ASSERT_GE(records, 4);
        EXPECT_EQ(theHold.UndoStepRecordDescription(step, 0), "SuspendCloseExposeRemoveRest");
        EXPECT_EQ(theHold.UndoStepRecordDescription(step, 1), "ClearRollupInPViewRest");
        EXPECT_EQ(theHold.UndoStepRecordDescription(step, records - 2), "UpdateRollupInPViewRest");
        EXPECT_EQ(theHold.UndoStepRecordDescription(step, records - 1), "SuspendCloseExposeRemoveRest");
        EXPECT_FALSE(op->IsExposureSuspendClose());
        const ExposureState after = Capture(op);
        EXPECT_FALSE(after == before);
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(Capture(op) == before);
        EXPECT_FALSE(op->IsExposureSuspendClose());
        ASSERT_TRUE(theHold.Redo());
        EXPECT_TRUE(Capture(op) == after);
        EXPECT_FALSE(op->IsExposureSuspendClose());
    }
}

// An edit of several tables lets only its last change notification refresh:
// counted where the refresh arrives, as commands 101 (rebuild) and 102
// (refresh) at the operator's open "Parameters" rollout, and as refills of
// the open Expose window's entry list. The rollouts are open outside the
// command panel (modeless, as the host makes them while the panel is
// closed), so the rollup records leave them standing through the edit.
TEST_F(ExposureTest, AMultiTableEditRefreshesOnce) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* a = AddScalar(op, kFloat);
    ReferenceTarget* b = AddScalar(op, kAngle);
    ASSERT_TRUE(Expose(op, Tree(op, a, kScalarValue)));
    ip->CloseCommandPanel();
    op->BeginEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
    IParamMap2* map = op->ParametersBlock()->GetMap();
    ASSERT_NE(map, nullptr);
    const HWND rollout = map->GetHWnd();
    ASSERT_NE(rollout, nullptr);
    op->OpenExposeDialog(nullptr);
    ASSERT_NE(op->GetExposeWindow(1), nullptr);
    const HWND entries = GetDlgItem(op->GetExposeWindow(1), 1427);
    ASSERT_NE(entries, nullptr);
    int rebuilds = 0, refreshes = 0, refills = 0;
    ui::SetMessageSpy([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
        if (hwnd == rollout && message == WM_COMMAND && wParam == 101) ++rebuilds;
        if (hwnd == rollout && message == WM_COMMAND && wParam == 102) ++refreshes;
        if (hwnd == entries && message == LB_RESETCONTENT) ++refills;
    });
    struct Edit {
        const char* what;
        std::function<bool()> run;
    };
    const Edit edits[] = {
        {"append", [&] { return Expose(op, Tree(op, b, kScalarValue)); }},
        {"update", [&] { return op->UpdateExposedParameter(2, "New", 60, 4, 3, false, 2, 0.0f, 9.0f); }},
        {"move", [&] { return op->MoveExposedParameter(1, false); }},
        {"remove", [&] { return op->RemoveExposedParameter(1); }},
        {"undo", [&] { return theHold.Undo(); }},
        {"redo", [&] { return theHold.Redo(); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        rebuilds = refreshes = refills = 0;
        ASSERT_TRUE(e.run());
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(refills, 1);
        EXPECT_EQ(op->ParametersBlock()->GetMap(), map);  // the same rollout throughout
    }
    ui::SetMessageSpy(nullptr);
    op->EndEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
}

// "Control" 13 follows whether some active sub-operator has parameters to expose.
TEST_F(ExposureTest, HasExposableParametersFollowsTheGraphInsideHolds) {
    PFDataOperator* op = NewOperator();
    EXPECT_FALSE(op->HasExposableParameters());
    ReferenceTarget* sw = AddSwitch(op, 1);  // one input: nothing to expose
    EXPECT_FALSE(op->HasExposableParameters());
    theHold.Begin();
    Block(sw)->ZeroCount(1);
    const char* names[] = {"A", "B"};
    Block(sw)->Append(1, 2, names);
    theHold.Accept("Inputs");
    EXPECT_TRUE(op->HasExposableParameters());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_HasExposableParameters), 1);
    theHold.Begin();
    Item(sw)->Activate(false, nullptr, false);
    theHold.Accept("Off");
    EXPECT_FALSE(op->HasExposableParameters());
    EXPECT_EQ(op->ControlBlock()->GetInt(kCtl_HasExposableParameters), 0);
}

}  // namespace exposure_test

namespace exposure_test {

// A node picked into an exposed node slot: the slot's validator asks the
// entry's source (recorded by the pick message), and inside a hold the
// picked node goes on to the source.
TEST_F(ExposureTest, PickedNodesAreJudgedBySourceAndPushedToIt) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* select = AddSelect(op, kNode);
    {
        HoldSuspendGuard quiet;
        Block(select)->SetValue(0, 0, 1);  // geometry only
    }
    ASSERT_TRUE(Expose(op, Tree(op, select, 1)));
    INode* dummy = SceneFixtures::Dummy("Helper");
    INode* box = SceneFixtures::Box("Box");
    IParamBlock2* p = op->ParametersBlock();
    // A pick recorded for a slot no entry owns (80826: slot 118) lets no node pass.
    theHold.Begin();
    PartID part = 0;
    op->NotifyRefChanged(FOREVER, p, part, kMsgDataOperatorRolloutBase + 11);
    EXPECT_FALSE(p->SetValue(117, 0, box));
    op->NotifyRefChanged(FOREVER, p, part, kMsgDataOperatorRolloutBase + 10);  // 80825: slot 117
    EXPECT_FALSE(p->SetValue(117, 0, dummy));
    EXPECT_TRUE(p->SetValue(117, 0, box));
    theHold.Accept("Pick");
    EXPECT_EQ(p->GetReferenceTarget(117), box);
    Tab<INode*> nodes;
    ASSERT_TRUE(Exposure(select)->GetNodeList(nodes, 0));
    ASSERT_EQ(nodes.Count(), 1);
    EXPECT_EQ(nodes[0], box);
    EXPECT_TRUE(p->SetValue(117, 0, nullptr));  // empty is always accepted
}

}  // namespace exposure_test
