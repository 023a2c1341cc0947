// The "Control" rollout of a Data Operator opened headless in the host's
// command panel: the enable and label states UpdateRolloutUI gives (activity
// type x master x lock x Auto_Update, and the icon rows by Icon_Type), the
// Data View lock through the password dialog, the activity master attached
// and detached with undo, and the master pick offering only what the
// validator accepts. Writes dataop-rollout-control.png and dataop-rollout-icon.png.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dataoperator/operator/DataViewPassword.h"
#include "host/object/Control.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/DataOpTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

using namespace RADudeda;

PFDataOperator* NewOperator(ClassDesc* cd) { return dataop_test::Make(cd); }

// Each test opens the real rollout in the command panel, changes the parameter block or clicks a
// control, then reads the child windows back by their dialog ids. The block and the windows are
// checked separately, so a value stored without a refresh of the rollout still fails.
class ControlRollout : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetForTests();
        ip->ResetScene();
        theHold.ClearHistory();
    }
    void TearDown() override {
        // The panel closes before the scene is reset, so the rollout is gone before the node and
        // operator it shows.
        ip->CloseCommandPanel();
        ip->ResetScene();
        ui::ResetForTests();
    }
    // A node holding a new operator of the descriptor's variant.
    INode* AddOperator(ClassDesc* cd, const char* name) { return ip->CreateObjectNode(NewOperator(cd), name); }
    // Gives null when the node's object is not itself a PFDataOperator. The callers use the result
    // unchecked, so pass only nodes made by AddOperator.
    static PFDataOperator* Op(INode* node) { return dynamic_cast<PFDataOperator*>(node->GetObjectRef()); }
    // Edits the node in the command panel and answers its "Control" rollout.
    HWND Edit(INode* node) {
        ip->OpenCommandPanel();
        ip->EditObject(node);
        IParamMap2* map = Op(node)->ControlBlock()->GetMap();
        // The block has a map only while its rollout is open; null tells the caller that no
        // "Control" rollout came up, which each test asserts before using the handle.
        return map ? map->GetHWnd() : nullptr;
    }
    static bool Enabled(HWND rollout, int id) { return IsWindowEnabled(GetDlgItem(rollout, id)) != FALSE; }
    static bool Shown(HWND rollout, int id) { return IsWindowVisible(GetDlgItem(rollout, id)) != FALSE; }
    static bool Pressed(HWND rollout, int id) {
        // The button interface is borrowed: each GetICustButton is paired with a
        // ReleaseICustButton, and the state is read in between. A control that gives no interface
        // counts as not pressed.
        ICustButton* b = GetICustButton(GetDlgItem(rollout, id));
        const bool on = b && b->IsChecked();
        ReleaseICustButton(b);
        return on;
    }
    static std::string Tooltip(HWND rollout, int id) {
        ICustButton* b = GetICustButton(GetDlgItem(rollout, id));
        // The text is copied into a string before the release, so the answer does not depend on
        // the button interface afterwards.
        std::string t = b ? b->GetTooltip() : "";
        ReleaseICustButton(b);
        return t;
    }
    static void ClickControl(HWND rollout, int id) {
        HWND c = GetDlgItem(rollout, id);
        RECT r;
        GetClientRect(c, &r);
        // A client rectangle starts at 0,0, so half of right and bottom is the centre: a control
        // of 40 by 20 is clicked at 20,10.
        ui::Click(c, POINT{r.right / 2, r.bottom / 2});
    }
    Interface* ip = GetCOREInterface();
};

// Runs all 24 combinations (3 types, with and without master, locked or not, automatic or not) on
// one open rollout, so each pass also has to undo the states the pass before it left.
TEST_F(ControlRollout, EnableStatesFollowActivityMasterLockAndAutoUpdate) {
    INode* master = AddOperator(GetPFDataOperatorDesc(), "Master");
    INode* node = AddOperator(GetPFDataOperatorDesc(), "Operator");
    HWND rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    IParamBlock2* pb = Op(node)->ControlBlock();
    // Keeps the direct parameter writes out of the undo history; it stays in force to the end of
    // the test, the append of the sub-operator included.
    HoldSuspendGuard quiet;
    for (int type = 0; type < 3; ++type)
        for (bool hasMaster : {false, true})
            for (bool locked : {false, true})
                for (bool autoUpdate : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " master " << hasMaster << " locked "
                                                    << locked << " auto " << autoUpdate);
                    pb->SetValue(kCtl_ActivityType, 0, type);
                    // The cast selects the SetValue overload for references. The master is written
                    // straight into the block here, without the pick dialog; the picking has its
                    // own test below.
                    pb->SetValue(kCtl_ActivityMaster, 0, static_cast<ReferenceTarget*>(hasMaster ? master : nullptr));
                    pb->SetValue(kCtl_DataViewLocked, 0, locked ? 1 : 0);
                    pb->SetValue(kCtl_AutoUpdate, 0, autoUpdate ? 1 : 0);
                    Op(node)->RefreshControlRollout();
                    // The Time On and Time Off rows depend on type 1 alone: master, lock and
                    // Auto_Update must not touch them.
                    for (int id : {1286, 1288, 1287, 1289, 1291, 1290}) EXPECT_EQ(Enabled(rollout, id), type == 1) << id;
                    // 1283 and 1284 take turns: type 2 shows 1283, the other types show 1284,
                    // which is never enabled. With type 2 and a master, 1283 stays visible but
                    // disabled.
                    EXPECT_EQ(Enabled(rollout, 1283), type == 2 && !hasMaster);
                    EXPECT_EQ(Shown(rollout, 1283), type == 2);
                    EXPECT_FALSE(Enabled(rollout, 1284));
                    EXPECT_EQ(Shown(rollout, 1284), type != 2);
                    EXPECT_EQ(Enabled(rollout, 1301), type == 2);
                    // The pressed state and the tooltip follow the master whatever the type is:
                    // with type 0 and a master the button is disabled, yet still pressed and named
                    // "Master".
                    EXPECT_EQ(Pressed(rollout, 1301), hasMaster);
                    EXPECT_EQ(Tooltip(rollout, 1301), hasMaster ? "Master" : "Select Activity Master Data Operator");
                    EXPECT_EQ(Pressed(rollout, 1285), locked);
                    for (int id : {1281, 1348, 1082, 1084}) EXPECT_EQ(Enabled(rollout, id), !locked) << id;
                    // Needs both conditions: of the four lock and Auto_Update pairs only unlocked
                    // with Auto_Update off enables it.
                    EXPECT_EQ(Enabled(rollout, 1282), !autoUpdate && !locked);
                    EXPECT_FALSE(Enabled(rollout, 1605));  // no sub-operators to save
                }
    // Save Preset follows a graph with a sub-operator.
    ReferenceTarget* item = new dataop_test::PlainItem();
    // The loop's last pass left type 2, a master, the lock and Auto_Update all set, so this also
    // shows that a locked Data View does not hold back Save Preset.
    pb->Append(kCtl_SubOperators, 1, &item);
    Op(node)->RefreshControlRollout();
    EXPECT_TRUE(Enabled(rollout, 1605));
    // The block is still locked at this point: the tooltip keeps the same words in the locked
    // state.
    EXPECT_EQ(Tooltip(rollout, 1285), "Lock Data View");
    ASSERT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("dataop-rollout-control.png")));
}

// Time On and Time Off hold ticks; their spinners show and take frames at
// whatever frame rate the scene has, and their arrows step 80 ticks.
TEST_F(ControlRollout, TimeOnAndTimeOffShowAndTakeFrames) {
    INode* node = AddOperator(GetPFDataOperatorDesc(), "Operator");
    IParamBlock2* pb = Op(node)->ControlBlock();
    {
        // Type 1 enables the time controls before the rollout opens. The guard ends with this
        // scope because the edits below must be recorded for the Undo to work.
        HoldSuspendGuard quiet;
        pb->SetValue(kCtl_ActivityType, 0, 1);
    }
    HWND rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    // Captures the handle by reference: rollout is assigned again after the frame rate changes,
    // and the lambda must then read the new window.
    auto text = [&rollout](int id) { return GetWindowTextString(GetDlgItem(rollout, id)); };
    ASSERT_EQ(pb->GetInt(kCtl_TimeOff), 4800);
    EXPECT_EQ(text(1287), "0");
    EXPECT_EQ(text(1290), "30") << "Time Off is 4800 ticks: frame 30 at 30 frames a second";

    // Typed frames are stored as ticks; a fraction of a frame too.
    SetWindowText(GetDlgItem(rollout, 1287), "12.5");
    // Character 13 is Enter, which commits the typed text. At 30 frames a second a frame is 160
    // ticks, so 12.5 frames become 2000.
    SendMessage(GetDlgItem(rollout, 1287), WM_CHAR, 13, 0);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOn), 2000);
    EXPECT_EQ(text(1287), "12.5");
    // The up arrow adds 80 ticks: half a frame.
    HWND spinner = GetDlgItem(rollout, 1291);
    RECT r{};
    GetClientRect(spinner, &r);
    // One pixel below the top edge hits the upper half of the spinner, the up arrow; the centre
    // would lie on the border between the arrows.
    ui::Click(spinner, POINT{r.right / 2, 1});
    EXPECT_EQ(pb->GetInt(kCtl_TimeOff), 4880);
    // 4880 / 160 = 30.5, so the edit field has to show the half frame and not round it.
    EXPECT_EQ(text(1290), "30.5");
    // Takes back only the arrow click; the field must follow without an explicit refresh.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->GetInt(kCtl_TimeOff), 4800);
    EXPECT_EQ(text(1290), "30");

    // At 25 frames a second a frame is 192 ticks.
    ip->SetFrameRate(25);
    // Ending the edit first makes Edit build a new rollout, whose fields are filled at the new
    // frame rate.
    ip->EditObject(nullptr);
    rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    // The stored 4800 ticks are unchanged: 4800 / 192 = 25 frames. Typing 40 then stores 7680.
    EXPECT_EQ(text(1290), "25");
    SetWindowText(GetDlgItem(rollout, 1290), "40");
    SendMessage(GetDlgItem(rollout, 1290), WM_CHAR, 13, 0);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOff), 40 * 192);
    // The rate is set on the shared host interface, so it goes back to the 30 that the numbers
    // above rely on.
    ip->SetFrameRate(30);
}

TEST_F(ControlRollout, IconRowsAreLabelledAndEnabledByIconType) {
    INode* node = AddOperator(GetPFDataOperIconDesc(), "Icon");
    HWND rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    ASSERT_NE(GetDlgItem(rollout, 1111), nullptr);
    IParamBlock2* pb = Op(node)->ControlBlock();
    struct Row {
        const char* label;
        bool on;
    };
    struct Case {
        int type;
        Row rows[3];
    };
    const Row undefined{"Undefined:", false};
    // The cases run in order on the same rollout, so each one must also clear what the last left:
    // going from 10 to 0 turns "Length:" into a disabled "Undefined:" and brings back "Height:".
    // Reordering them changes what the final case expects.
    const Case cases[] = {
        {1, {{"Width:", true}, {"Length:", true}, {"Height:", true}}},
        {2, {{"Diameter:", true}, undefined, undefined}},
        {11, {{"Diameter:", true}, undefined, undefined}},
        {8, {{"Size:", true}, undefined, undefined}},
        {9, {{"Size:", true}, undefined, undefined}},
        {10, {{"Width:", true}, {"Length:", true}, undefined}},
        {0, {{"Diameter:", true}, undefined, {"Height:", true}}},
        {3, {{"Diameter:", true}, undefined, {"Height:", true}}},
        {7, {{"Diameter:", true}, undefined, {"Height:", true}}},
        // An unknown shape keeps the labels (Rectangle's, from the case before the last) and enables every row.
        {10, {{"Width:", true}, {"Length:", true}, undefined}},
        {42, {{"Width:", true}, {"Length:", true}, {"Undefined:", true}}},
    };
    // Each row is a label, an edit field and a spinner with consecutive ids, such as 1292, 1293
    // and 1294; the next row starts three higher.
    const int labels[3] = {1292, 1295, 1298}, spinners[3] = {1294, 1297, 1300}, edits[3] = {1293, 1296, 1299};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        pb->SetValue(kCtl_IconType, 0, c.type);  // the operator refreshes the rollout itself
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, labels[r])), c.rows[r].label) << r;
            EXPECT_EQ(Enabled(rollout, labels[r]), c.rows[r].on) << r;
            EXPECT_EQ(Enabled(rollout, spinners[r]), c.rows[r].on) << r;
            EXPECT_EQ(Enabled(rollout, edits[r]), c.rows[r].on) << r;
        }
    }
    // Leaves the unknown shape, so the picture shows three properly labelled rows.
    pb->SetValue(kCtl_IconType, 0, 1);
    ASSERT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("dataop-rollout-icon.png")));
}

TEST_F(ControlRollout, TheLockAsksTwiceStoresADigestAndUnlocksOnlyWithThePassword) {
    INode* node = AddOperator(GetPFDataOperatorDesc(), "Locked");
    HWND rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    IParamBlock2* pb = Op(node)->ControlBlock();
    // One entry for each prompt expected from a click. The responder takes them from the front, so
    // an additional prompt finds the queue empty and fails, while a missing one leaves an entry
    // behind.
    std::deque<std::string> typed;
    std::vector<std::string> shownAtStart, messages;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        // A failed ASSERT in here leaves only the lambda, not the test.
        ASSERT_EQ(request.templateId, 101);
        EXPECT_EQ(request.caption, "Enter Password");
        HWND edit = GetDlgItem(request.dialog, 1000);
        EXPECT_TRUE(GetWindowLongPtr(edit, GWL_STYLE) & ES_PASSWORD);
        // Read before anything is typed, to show that no earlier password is put back into the
        // field.
        shownAtStart.push_back(GetWindowTextString(edit));
        ASSERT_FALSE(typed.empty());
        // TypeText names no window; the text goes to the control that has the focus.
        SetFocus(edit);
        ui::TypeText(typed.front());
        typed.pop_front();
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        messages.push_back(request.text);
        return IDOK;
    });
    // Copied into a string, because locking replaces the block's value. It also makes the later
    // comparison one of contents, not of pointers.
    const std::string defaultDigest = pb->GetStr(kCtl_DataViewPassword);

    struct Attempt {
        std::vector<std::string> entries;
        bool lockedAfter;
        const char* message;  // nullptr: none
    };
    // The attempts build on each other: two that fail to lock, one that locks, a wrong password
    // that differs only in case, then the right one. Locking prompts twice, unlocking once, hence
    // the number of entries.
    const Attempt attempts[] = {
        {{"alpha", "beta"}, false, "The two passwords differ. The Data View stays unlocked."},
        {{"", ""}, false, "An empty password cannot lock the Data View."},
        {{"alpha", "alpha"}, true, nullptr},
        {{"Alpha"}, true, "Invalid password."},
        {{"alpha"}, false, nullptr},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.entries.front());
        typed.assign(a.entries.begin(), a.entries.end());
        messages.clear();
        shownAtStart.clear();
        const int steps = theHold.NumUndoSteps();
        const bool wasLocked = pb->GetInt(kCtl_DataViewLocked) != 0;
        ClickControl(rollout, 1285);
        EXPECT_TRUE(typed.empty());
        EXPECT_EQ(shownAtStart, std::vector<std::string>(a.entries.size(), ""));  // every prompt starts empty
        EXPECT_EQ(pb->GetInt(kCtl_DataViewLocked) != 0, a.lockedAfter);
        EXPECT_EQ(messages, a.message ? std::vector<std::string>{a.message} : std::vector<std::string>{});
        // Only a change of the lock may add an undo step: the third and fifth attempts add one
        // each, the refused ones none.
        EXPECT_EQ(theHold.NumUndoSteps(), steps + (wasLocked != a.lockedAfter ? 1 : 0));
        EXPECT_EQ(Pressed(rollout, 1285), a.lockedAfter);
        EXPECT_EQ(Enabled(rollout, 1281), !a.lockedAfter);
        if (a.lockedAfter && !wasLocked) {
            const char* stored = pb->GetStr(kCtl_DataViewPassword);
            EXPECT_TRUE(IsPasswordDigest(stored));
            EXPECT_EQ(std::string(stored).find("alpha"), std::string::npos);
            EXPECT_NE(stored, defaultDigest);
            EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
        }
    }
    // Undo brings the lock back, redo takes it off again.
    theHold.Undo();
    // This undoes the fifth attempt, the unlocking. The rollout's controls must follow undo and
    // redo by themselves.
    EXPECT_TRUE(pb->GetInt(kCtl_DataViewLocked));
    EXPECT_FALSE(Enabled(rollout, 1281));
    theHold.Redo();
    EXPECT_FALSE(pb->GetInt(kCtl_DataViewLocked));
    EXPECT_TRUE(Enabled(rollout, 1281));
}

TEST_F(ControlRollout, TheMasterIsPickedAmongAcceptedNodesSharedUndoneAndDetachedKeepingItsValues) {
    INode* master = AddOperator(GetPFDataOperatorDesc(), "Master");
    INode* other = AddOperator(GetPFDataOperatorDesc(), "Always Active");
    INode* node = AddOperator(GetPFDataOperatorDesc(), "Follower");
    IParamBlock2* masterPb = Op(master)->ControlBlock();
    IParamBlock2* pb = Op(node)->ControlBlock();
    {
        // The setup stays out of the undo history, and the guard ends before the pick, which has
        // to be recorded.
        HoldSuspendGuard quiet;
        masterPb->SetValue(kCtl_ActivityType, 0, 2);
        pb->SetValue(kCtl_ActivityType, 0, 2);
        Op(other)->ControlBlock()->SetValue(kCtl_ActivityType, 0, 0);
        // The master is switched off from frame 10 on.
        AnimateOnGuard animate;
        // With animation on, the value is set at time 1600 (10 frames of 160 ticks), which gives
        // the master's parameter a controller that the follower can share.
        masterPb->SetValue(kCtl_AnimatableActive, 1600, 0);
    }
    HWND rollout = Edit(node);
    ASSERT_NE(rollout, nullptr);
    // Starts the count from zero, so that the single step expected below is the pick alone.
    theHold.ClearHistory();

    std::vector<std::string> offered;
    std::string title;
    // Stands in for the pick dialog: it records the title and the nodes that passed the filter,
    // then chooses the master.
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        title = request.title;
        EXPECT_TRUE(request.singleSelect);
        for (INode* n : request.offered) offered.push_back(n->GetName());
        chosen.push_back(master);
        return true;
    });
    int refreshes = 0;
    // Counts the WM_COMMAND 100 messages sent to this rollout, taken here as its refreshes.
    ui::SetMessageSpy([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
        if (hwnd == rollout && msg == WM_COMMAND && wParam == 100) ++refreshes;
    });
    ClickControl(rollout, 1301);
    EXPECT_EQ(title, "Select Master Data Operator");
    EXPECT_EQ(offered, std::vector<std::string>{"Master"});  // not itself, not an operator that is not animatable
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), master);
    Control* shared = masterPb->GetController(kCtl_AnimatableActive);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(pb->GetController(kCtl_AnimatableActive), shared);  // one controller for both
    // 3200 is frame 20, after the master was switched off: the follower reads the master's track.
    EXPECT_EQ(pb->GetInt(kCtl_AnimatableActive, 3200), 0);
    EXPECT_TRUE(Pressed(rollout, 1301));
    EXPECT_FALSE(Enabled(rollout, 1283));
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Select Activity Master");

    refreshes = 0;
    theHold.Undo();
    // Undo restores both the master and the controller, yet the rollout may refresh only once.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), nullptr);
    EXPECT_NE(pb->GetController(kCtl_AnimatableActive), shared);
    EXPECT_FALSE(Pressed(rollout, 1301));
    EXPECT_TRUE(Enabled(rollout, 1283));
    refreshes = 0;
    theHold.Redo();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), master);
    EXPECT_EQ(pb->GetController(kCtl_AnimatableActive), shared);
    EXPECT_TRUE(Pressed(rollout, 1301));

    // Clicked again, the button detaches: a track of its own with the same values.
    offered.clear();
    ClickControl(rollout, 1301);
    EXPECT_TRUE(offered.empty());  // no dialog
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), nullptr);
    Control* own = pb->GetController(kCtl_AnimatableActive);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    // Samples before the switch (0 and 800), exactly on it (1600) and after it (3200), so the
    // detached track must hold the whole animation and not just its current value.
    for (TimeValue t : {0, 800, 1600, 3200}) EXPECT_EQ(pb->GetInt(kCtl_AnimatableActive, t), masterPb->GetInt(kCtl_AnimatableActive, t)) << t;
    EXPECT_FALSE(Pressed(rollout, 1301));
    EXPECT_EQ(theHold.LastUndoLabel(), "Select Activity Master");
    refreshes = 0;
    // Attaches the follower again, which the deletion below needs as its starting point.
    theHold.Undo();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(pb->GetController(kCtl_AnimatableActive), shared);
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), master);

    // Deleting the master's node detaches the follower.
    Op(master)->EnsureDeleteCatcher();
    // Has to be on before the node is deleted. After that the checks read only the follower's
    // block and no longer the master's.
    Op(master)->EnableDeleteCatcher();
    ip->DeleteNode(master);
    EXPECT_EQ(pb->GetINode(kCtl_ActivityMaster), nullptr);
    ASSERT_NE(pb->GetController(kCtl_AnimatableActive), nullptr);
    EXPECT_EQ(pb->GetInt(kCtl_AnimatableActive, 3200), 0);
    // The spy refers to this test's local variables, and TearDown closes the panel after they are
    // gone; it must be removed before the test returns.
    ui::SetMessageSpy(nullptr);
}

}  // namespace
