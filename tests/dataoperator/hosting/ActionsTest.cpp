// The Data View's keyboard actions: the table the global utility's descriptor
// hands out, its default keys, and the keys reaching the operator whose table
// is active.
#include "tests/dataoperator/hosting/HostingTestSupport.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/operator/CVNActionTable.h"
#include "dataoperator/operator/PFDataGlobalUtility.h"
#include "host/scene/ModuleActions.h"
#include "host/ui/Window.h"

namespace hosting_test {

using namespace RADudeda;

// Checks the Data View's action table on its own, then drives real operators with simulated key
// presses and direct action calls. The first test reads the table straight from the descriptor,
// with no module services started. The others share a fixture that starts the services and the
// host keyboard, so a key passes through the action manager to the operator that activated its
// table. Results are read back from selection flags, item locations, undo steps and sub-operator
// counts.
TEST(ActionTable, FourteenActionsWithTheirTextsAndDefaultKeys) {
    struct Case {
        int id;
        const char* description;
        const char* shortName;
        int key, modifiers;  // shift 1, control 2
    };
    // Rows stand in table order, which is not id order: 40012 comes before 40010. Letters repeat
    // and only the modifiers tell them apart, so 'A' is Select All with 2, Move Left with 0 and
    // Move Left x10 with 1.
    const Case cases[] = {
        {40004, "Select All In Data View", "Select All", 'A', 2},
        {40005, "Select None In Data View", "Select None", 'D', 2},
        {40006, "Copy Selected In Data View", "Copy", 'C', 2},
        {40007, "Cut Selected In Data View", "Cut", 'X', 2},
        {40008, "Paste In Data View", "Paste", 'V', 2},
        {40012, "Move Selected Down In Data View", "Move Down", 'S', 0},
        {40010, "Move Selected Left In Data View", "Move Left", 'A', 0},
        {40009, "Move Selected Right In Data View", "Move Right", 'D', 0},
        {40011, "Move Selected Up In Data View", "Move Up", 'W', 0},
        {40016, "Move Selected Down x10 In Data View", "Move Down x10", 'S', 1},
        {40014, "Move Selected Left x10 In Data View", "Move Left x10", 'A', 1},
        {40013, "Move Selected Right x10 In Data View", "Move Right x10", 'D', 1},
        {40015, "Move Selected Up x10 In Data View", "Move Up x10", 'W', 1},
        {40021, "Rename Suboperator In Data View", "Rename", VK_F2, 0},
    };
    // The caller owns the returned table, so the test deletes it.
    std::unique_ptr<ActionTable> table(GetPFDataGlobalUtilityDesc()->GetActionTable(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetPFDataGlobalUtilityDesc()->NumActionTables(), 1);
    EXPECT_EQ(GetPFDataGlobalUtilityDesc()->GetActionTable(1), nullptr);
    EXPECT_EQ(table->GetId(), ActionTableId(0x30b96b0f));
    EXPECT_EQ(table->GetContextId(), ActionContextId(0x40a27298));
    EXPECT_EQ(table->GetName(), "Corvane");
    // Must stop the test on a mismatch, because the loop indexes 14 rows.
    ASSERT_EQ(table->Count(), 14);
    EXPECT_EQ(LoadDefaultShortcuts(table.get()), 14) << "resource 179 binds every action";
    for (int i = 0; i < 14; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        EXPECT_EQ((*table)[i].mCmdID, c.id) << "table order";
        TSTR text;
        ASSERT_TRUE(table->GetDescriptionText(c.id, text));
        EXPECT_STREQ(text.data(), c.description);
        ASSERT_TRUE(table->GetButtonText(c.id, text));
        EXPECT_STREQ(text.data(), c.shortName);
        ASSERT_TRUE(table->GetCategoryText(c.id, text));
        EXPECT_STREQ(text.data(), "Corvane");
        // Looks up from key to command, so two actions bound to the same key and modifiers would
        // fail for one of them.
        EXPECT_EQ(table->CommandForShortcut(ActionShortcut{c.key, c.modifiers}), c.id);
    }
}

class Actions : public Editing {
protected:
    void SetUp() override {
        Editing::SetUp();
        ui::ResetForTests();
        RegisterHostingClasses();
        StartModuleServices();
        InstallHostKeyboard();
    }
    // The translator goes first, so no key can reach stopped services. Accelerators are a
    // host-wide switch and are turned back on for the next test.
    void TearDown() override {
        ui::SetKeyTranslator(nullptr);
        StopModuleServices();
        GetCOREInterface()->EnableAccelerators();
        ui::ResetForTests();
        Editing::TearDown();
    }
    // Modifiers go down before the key and up after it, so they are in effect when the key arrives
    // and none stays held for the next call.
    static void Keys(std::initializer_list<int> held, int key) {
        for (int k : held) ui::KeyDown(k);
        ui::KeyDown(key);
        ui::KeyUp(key);
        for (int k : held) ui::KeyUp(k);
    }
    struct Point {
        int x = 0, y = 0;
    };
    static Point Location(ReferenceTarget* t) {
        Point p;
        Item(t)->GetLocation(p.x, p.y);
        return p;
    }
};

TEST_F(Actions, TheGlobalUtilityRegistersTheContextAndTheHostTheTable) {
    IActionManager* manager = GetCOREInterface()->GetActionManager();
    EXPECT_STREQ(manager->GetActionContextName(kDataViewActionContextId), "Corvane");
    ActionTable* table = manager->FindTable(kDataViewActionTableId);
    ASSERT_NE(table, nullptr);
    // The test loads no shortcuts itself, so this binding has to come from the registration in
    // SetUp.
    EXPECT_EQ(table->CommandForShortcut({'X', 2}), kActionCut);
}

TEST_F(Actions, KeysReachTheOperatorOnlyWhileItsTableIsActiveAndAcceleratorsAreOn) {
    auto op = MakeOperator();
    ReferenceTarget* a = Add(op.get(), kValue, 10, 20);
    ReferenceTarget* b = Add(op.get(), kValue, 200, 20);
    // An item counts once whether it is selected, box selected or both, so the result runs from 0
    // to 2.
    auto selected = [&] {
        int n = 0;
        for (ReferenceTarget* t : {a, b}) n += Item(t)->GetSelected() || Item(t)->GetBoxSelected() ? 1 : 0;
        return n;
    };

    Keys({VK_CONTROL}, 'A');
    EXPECT_EQ(selected(), 0) << "the table is not active";

    op->ActivateActionTable();
    op->ActivateActionTable();  // activates once
    EXPECT_TRUE(op->IsActionTableActive());
    Keys({VK_CONTROL}, 'A');
    EXPECT_EQ(selected(), 2);
    // Moves act on the selection made by Control+A above: x goes from 10 to 11 and from 200 to
    // 201.
    Keys({}, 'D');  // right by 1
    Keys({VK_SHIFT}, 'S');  // down by 10
    EXPECT_EQ(Location(a).x, 11);
    EXPECT_EQ(Location(a).y, 30);
    EXPECT_EQ(Location(b).x, 201);

    GetCOREInterface()->DisableAccelerators();
    Keys({VK_CONTROL}, 'D');
    EXPECT_EQ(selected(), 2) << "accelerators are off";
    GetCOREInterface()->EnableAccelerators();
    // The same keys as before now clear the selection, which shows that the switch alone held them
    // back and the table stayed active meanwhile.
    Keys({VK_CONTROL}, 'D');
    EXPECT_EQ(selected(), 0);

    // One call is enough after two activations, as they are not counted.
    op->DeactivateActionTable();
    EXPECT_FALSE(op->IsActionTableActive());
    EXPECT_EQ(GetCOREInterface()->GetActionManager()->GetActiveCallback(kDataViewActionTableId), nullptr);
    Keys({VK_CONTROL}, 'A');
    EXPECT_EQ(selected(), 0) << "deactivated";
}

// The operator is destroyed while its table is active; a callback left registered would send the
// next key to a dead object.
TEST_F(Actions, AnOperatorGoingAwayLeavesNoActiveCallback) {
    auto op = MakeOperator();
    op->ActivateActionTable();
    op.reset();
    EXPECT_EQ(GetCOREInterface()->GetActionManager()->GetActiveCallback(kDataViewActionTableId), nullptr);
    Keys({VK_CONTROL}, 'A');  // reaches nobody
}

TEST_F(Actions, CutIsOneStepThatCopiesAndDeletesInTheOpenDataView) {
    auto op = MakeOperator();
    ReferenceTarget* a = Add(op.get(), kValue, 10, 20);
    Add(op.get(), kValue, 200, 20);

    // Nothing selected: no step.
    const int steps = theHold.NumUndoSteps();
    // True means the id belongs to the table, even when there was nothing to cut.
    EXPECT_TRUE(op->ExecuteAction(kActionCut));
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    EXPECT_FALSE(op->ExecuteAction(40001)) << "not an action of the table";

    // Without an open Data View (a script call) only the copy is made.
    Select(a);
    EXPECT_TRUE(op->ExecuteAction(kActionCut));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Cut");
    EXPECT_EQ(op->NumSubOperators(), 2);
    EXPECT_TRUE(op->CanPaste());

    // With the graph window open the selected item goes in the same step.
    HWND parent = CreateWindowEx(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                                 nullptr, nullptr);
    {
        // The inner scope destroys the map before its parent window.
        DataMap map(op.get());
        RECT r{0, 0, 400, 300};
        ASSERT_TRUE(map.Create(CWnd::FromHandle(parent), r, 100));
        // The earlier cut left the item selected, so this one copies and deletes it, taking the
        // count from 2 to 1.
        EXPECT_TRUE(op->ExecuteAction(kActionCut));
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
        EXPECT_EQ(theHold.LastUndoLabel(), "Cut");
        EXPECT_EQ(op->NumSubOperators(), 1);
        theHold.Undo();
        EXPECT_EQ(op->NumSubOperators(), 2) << "one undo brings it back";
    }
    DestroyWindow(parent);
}

}  // namespace hosting_test
