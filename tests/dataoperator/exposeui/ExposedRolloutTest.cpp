// The exposed-parameters rollout opened headless in the host's command
// panel: an entry of every kind placed and shown, a list offering its
// source's choice names, an entry greyed out until its master Switch passes
// its source on, the string lists' "Remove" messages, and which items a
// Switch's current input leads to. Writes dataop-exposed-rollout.png.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/operator/ExposureRests.h"
#include "dataoperator/operator/RolloutLayout.h"
#include "dataoperator/operator/PFDataExposureDlgProc.h"
#include "host/params/IParamMap2.h"
#include "host/scene/CommandPanel.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {

namespace EC = ExposureControls;

namespace {

// Depends on a block and records the rollout messages it passes on, with their parts.
class MessageWatcher : public ReferenceMaker {
public:
    explicit MessageWatcher(ReferenceTarget* target) { ReplaceReference(0, target); }
    ~MessageWatcher() override {
        HoldSuspendGuard guard;
        DeleteAllRefsFromMe();
    }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int) override { return target; }
    void SetReference(int, RefTargetHandle t) override { target = t; }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID& part, RefMessage message) override {
        if (message >= 80815 && message <= 80841) received.push_back({message, part});
        return REF_SUCCEED;
    }
    RefTargetHandle target = nullptr;
    std::vector<std::pair<RefMessage, PartID>> received;
};

constexpr ParamID kSwitchActiveInput = 2;

}  // namespace

class ExposedRollout : public ExposureTest {
protected:
    void TearDown() override {
        ip->CloseCommandPanel();
        ExposureTest::TearDown();
    }
    HWND Open(PFDataOperator* op) {
        ip->OpenCommandPanel();
        ip->EditObject(ip->GetINodeByName("Operator"));
        IParamMap2* map = op->ParametersBlock()->GetMap();
        return map ? map->GetHWnd() : nullptr;
    }
    static bool Shown(HWND w, int id) { return IsWindowVisible(GetDlgItem(w, id)) != FALSE; }
    static bool Enabled(HWND w, int id) { return IsWindowEnabled(GetDlgItem(w, id)) != FALSE; }
    static RECT Rect(HWND w, int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(w, id), &r);
        return r;
    }
};

TEST_F(ExposedRollout, EveryKindIsPlacedShownAndBound) {
    PFDataOperator* op = NewOperator();
    Options wide;
    wide.width = 100;
    wide.label = "Settings";
    wide.extra = 200;
    ReferenceTarget* f = AddScalar(op, kFloat);
    ASSERT_TRUE(Expose(op, Tree(op, f, 0), wide));
    const ScalarType types[] = {kInteger, kFloat, kTime, kWorld, kPercent, kAngle};
    const char* names[] = {"Count", "Strength", "Delay", "Distance", "Share", "Turn"};
    for (int k = 0; k < 6; ++k) {
        Options o;
        o.label = names[k];
        o.width = 60;
        ASSERT_TRUE(Expose(op, Tree(op, AddScalar(op, types[k]), kScalarValue), o));
    }
    Options check;
    check.checkBox = true;
    check.label = "Gate open";
    ASSERT_TRUE(Expose(op, Tree(op, AddSwitch(op, 2), 1), check));
    Options list;
    list.label = "Route";
    ReferenceTarget* router = AddSwitch(op, 3);
    ASSERT_TRUE(Expose(op, Tree(op, router, 1), list));
    Options label;
    label.label = "Targets";
    ASSERT_TRUE(Expose(op, Tree(op, f, 0), label));
    for (SelectMode mode : {kNode, kNodeList, kSystemName, kSystemNames}) {
        Options o;
        o.label = mode == kNode ? "Target" : mode == kNodeList ? "Targets" : mode == kSystemName ? "System" : "Systems";
        o.width = mode == kNode || mode == kSystemName ? 60 : 100;
        ASSERT_TRUE(Expose(op, Tree(op, AddSelect(op, mode), 1), o));
    }
    HWND rollout = Open(op);
    ASSERT_NE(rollout, nullptr);
    EXPECT_GE(PFDataExposureDlgProc::OpenRollouts(), 1);
    EXPECT_FALSE(Shown(rollout, EC::kReferenceBox));
    // One control of each pool in use, the next one hidden.
    const int used[][2] = {{EC::kGroupBoxes[0], EC::kGroupBoxes[4]}, {EC::kIntSlots[0][0], EC::kIntSlots[1][0]},
                           {EC::kFloatSlots[0][1], EC::kFloatSlots[1][1]}, {EC::kTimeSlots[0][0], EC::kTimeSlots[1][0]},
                           {EC::kWorldSlots[0][0], EC::kWorldSlots[1][0]}, {EC::kPercentSlots[0][0], EC::kPercentSlots[1][0]},
                           {EC::kAngleSlots[0][0], EC::kAngleSlots[1][0]}, {EC::kFirstCheckBox, EC::kFirstCheckBox + 1},
                           {EC::kFirstList, EC::kFirstList + 1}, {EC::kNodeButtons[0], EC::kNodeButtons[1]},
                           {EC::kNodeLists[0][0], EC::kNodeLists[1][0]}, {EC::kStringButtons[0], EC::kStringButtons[1]},
                           {EC::kStringLists[0][2], EC::kStringLists[1][2]}};
    for (const auto& pair : used) {
        EXPECT_TRUE(Shown(rollout, pair[0])) << pair[0];
        EXPECT_FALSE(Shown(rollout, pair[1])) << pair[1];
    }
    // Labels carry the entries' texts; entries go down in table order.
    EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, EC::kLabels[0])), "Count");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, EC::kFirstCheckBox)), "Gate open");
    EXPECT_EQ(GetWindowTextString(GetDlgItem(rollout, EC::kGroupBoxes[0])), "Settings");
    EXPECT_LT(Rect(rollout, EC::kIntSlots[0][0]).top, Rect(rollout, EC::kFloatSlots[0][0]).top);
    EXPECT_LT(Rect(rollout, EC::kFloatSlots[0][0]).top, Rect(rollout, EC::kFirstCheckBox).top);
    // The list offers the Switch's own input names, with the slot's value chosen.
    HWND combo = GetDlgItem(rollout, EC::kFirstList);
    ASSERT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    char text[32] = {};
    SendMessage(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "In 3");
    // Bound: the float spinner edits the Scalar's value through the shared controller.
    ISpinnerControl* spin = GetISpinner(GetDlgItem(rollout, EC::kFloatSlots[0][1]));
    ASSERT_NE(spin, nullptr);
    spin->SetValue(2.5f, TRUE);
    ReleaseISpinner(spin);
    EXPECT_FLOAT_EQ(op->GetSubOperator(2)->GetParamBlockByID(0)->GetFloat(4), 2.5f);
    // The panel made tall enough for both rollouts, so the picture shows every entry.
    HWND panel = ip->GetCommandPanel()->GetHWnd();
    RECT placed{};
    GetWindowRect(panel, &placed);
    MoveWindow(panel, placed.left, 0, placed.right - placed.left, 1060, TRUE);
    EXPECT_TRUE(ui::WriteWindowPng(panel, TestFolder::InProcess("dataop-exposed-rollout.png")));
}

// A master Switch greys its entry out until its active input leads to the entry's source.
TEST_F(ExposedRollout, AnEntryFollowsItsMasterSwitch) {
    PFDataOperator* op = NewOperator();
    ReferenceTarget* x = AddScalar(op, kFloat);
    ReferenceTarget* y = AddScalar(op, kFloat);
    ReferenceTarget* z = AddScalar(op, kFloat);
    ReferenceTarget* inner = AddSwitch(op, 2);
    ReferenceTarget* outer = AddSwitch(op, 2);
    {
        HoldSuspendGuard quiet;
        Item(inner)->SetInputNode(0, y);
        Item(inner)->SetInputNode(1, z);
        Item(outer)->SetInputNode(0, x);
        Item(outer)->SetInputNode(1, inner);
    }
    ASSERT_EQ(Item(outer)->GetInputNode(1), inner);
    struct Route {
        int outerInput, innerInput;
        bool x, y, z;
    };
    const Route routes[] = {{0, 0, true, false, false}, {1, 0, false, true, false}, {1, 1, false, false, true}};
    for (const Route& r : routes) {
        HoldSuspendGuard quiet;
        Block(outer)->SetValue(kSwitchActiveInput, 0, r.outerInput);
        Block(inner)->SetValue(kSwitchActiveInput, 0, r.innerInput);
        EXPECT_EQ(IsFedThroughSwitch(outer, x, 0), r.x);
        EXPECT_EQ(IsFedThroughSwitch(outer, y, 0), r.y);
        EXPECT_EQ(IsFedThroughSwitch(outer, z, 0), r.z);
        EXPECT_TRUE(IsFedThroughSwitch(outer, outer, 0));
    }
    EXPECT_FALSE(IsFedThroughSwitch(nullptr, x, 0));
    EXPECT_FALSE(IsFedThroughSwitch(outer, nullptr, 0));

    // The rollout: y's entry follows the outer Switch.
    ASSERT_TRUE(Expose(op, Tree(op, outer, 1)));
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // the only candidate
    });
    Options bySwitch;
    bySwitch.bySwitch = true;
    bySwitch.label = "Y";
    ASSERT_TRUE(Expose(op, Tree(op, y, kScalarValue), bySwitch));
    ASSERT_EQ(op->ParametersBlock()->GetReferenceTarget(kExpMaster, 0, 2), outer);
    {
        HoldSuspendGuard quiet;
        Block(outer)->SetValue(kSwitchActiveInput, 0, 0);
        Block(inner)->SetValue(kSwitchActiveInput, 0, 0);
    }
    HWND rollout = Open(op);
    ASSERT_NE(rollout, nullptr);
    SendMessage(rollout, WM_COMMAND, 102, 0);
    EXPECT_FALSE(Enabled(rollout, EC::kFloatSlots[0][0]));
    EXPECT_FALSE(Enabled(rollout, EC::kFloatSlots[0][1]));
    EXPECT_FALSE(Enabled(rollout, EC::kLabels[1]));  // label 0 is the Switch list's own
    EXPECT_TRUE(Enabled(rollout, EC::kFirstList));  // the Switch's own entry has no master
    {
        HoldSuspendGuard quiet;
        Block(outer)->SetValue(kSwitchActiveInput, 0, 1);
    }
    SendMessage(rollout, WM_COMMAND, 102, 0);
    EXPECT_TRUE(Enabled(rollout, EC::kFloatSlots[0][0]));
    EXPECT_TRUE(Enabled(rollout, EC::kFloatSlots[0][1]));
    EXPECT_TRUE(Enabled(rollout, EC::kLabels[1]));
    // Unused controls stay disabled.
    EXPECT_FALSE(Enabled(rollout, EC::kFloatSlots[1][0]));
}

// "Remove" of string list k sends 80839 + k with the selected row; without a row nothing.
TEST_F(ExposedRollout, StringListRemoveSendsItsMessageWithTheRow) {
    PFDataOperator* op = NewOperator();
    Options o;
    o.width = 100;
    ASSERT_TRUE(Expose(op, Tree(op, AddSelect(op, kSystemNames), 1), o));
    ASSERT_TRUE(Expose(op, Tree(op, AddSelect(op, kSystemNames), 1), o));
    {
        HoldSuspendGuard quiet;
        const char* rows[] = {"First", "Second"};
        op->ParametersBlock()->Append(127, 2, rows);
        op->ParametersBlock()->Append(128, 2, rows);
    }
    HWND rollout = Open(op);
    ASSERT_NE(rollout, nullptr);
    MessageWatcher watcher(op->ParametersBlock());
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        watcher.received.clear();
        HWND list = GetDlgItem(rollout, EC::kStringLists[k][0]);
        ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
        SendMessage(rollout, WM_COMMAND, MAKEWPARAM(EC::kStringLists[k][2], BN_CLICKED), 0);
        EXPECT_TRUE(watcher.received.empty());
        SendMessage(list, LB_SETCURSEL, 1, 0);
        SendMessage(rollout, WM_COMMAND, MAKEWPARAM(EC::kStringLists[k][2], BN_CLICKED), 0);
        ASSERT_EQ(watcher.received.size(), 1u);
        EXPECT_EQ(watcher.received[0].first, RefMessage(80839 + k));
        EXPECT_EQ(watcher.received[0].second, PartID(1));
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), -1);
    }
}

// The command panel is where this host shows the operator's rollouts: the
// rollup records empty it before an edit and build it after, so the
// "Parameters" rollout comes back on the template that fits the new tables,
// on undo and redo too, while the Expose window stays open throughout.
TEST_F(ExposedRollout, TheCommandPanelRolloutIsBuiltAgainAroundEditsUndoAndRedo) {
    PFDataOperator* op = NewOperator();
    INode* node = ip->GetINodeByName("Operator");
    ReferenceTarget* a = AddScalar(op, kFloat);
    ReferenceTarget* b = AddScalar(op, kAngle);
    ReferenceTarget* c = AddScalar(op, kWorld);
    ASSERT_TRUE(Expose(op, Tree(op, a, kScalarValue)));  // a spacer of 5 and a spinner row of 20
    ASSERT_NE(Open(op), nullptr);
    // The window opened as a person opens it: "Expose Parameters..." on the Control rollout.
    IParamMap2* controlMap = op->ControlBlock()->GetMap();
    ASSERT_NE(controlMap, nullptr);
    HWND button = GetDlgItem(controlMap->GetHWnd(), 1082);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetWindowTextString(button), "Expose Parameters...");
    RECT box{};
    GetClientRect(button, &box);
    ui::Click(button, POINT{box.right / 2, box.bottom / 2});
    const HWND expose = op->GetExposeWindow(0);
    ASSERT_NE(expose, nullptr);
    CommandPanel* panel = ip->GetCommandPanel();

    // The rollout's height in dialog units: 32 + 15k for template k, k
    // chosen by the lowest entry's bottom (below 50: 0; then one per 25).
    auto expectedRows = [&] {
        const int bottom = LayoutBottom(op->ParametersBlock()->GetInt(kExpLayoutWord));
        return bottom < 50 ? 0 : bottom >= 750 ? 29 : bottom / 25 - 1;
    };
    auto rolloutMatches = [&](int rows) {
        IParamMap2* map = op->ParametersBlock()->GetMap();
        HWND rollout = map ? map->GetHWnd() : nullptr;
        if (!rollout || GetParent(rollout) != panel->RollupHWnd()) return ::testing::AssertionFailure() << "no rollout";
        RECT units{0, 0, 108, 32 + 15 * rows};
        MapDialogRect(rollout, &units);
        RECT client{};
        GetClientRect(rollout, &client);
        if (client.bottom != units.bottom)
            return ::testing::AssertionFailure() << client.bottom << " px high, not " << units.bottom;
        return ::testing::AssertionSuccess();
    };
    ASSERT_EQ(expectedRows(), 0);
    EXPECT_TRUE(rolloutMatches(0));

    // Each edit grows the rows; undo and redo go back and forth with them.
    std::vector<int> rows{0};
    for (ReferenceTarget* source : {b, c}) {
        ASSERT_TRUE(Expose(op, Tree(op, source, kScalarValue)));
        rows.push_back(expectedRows());
        EXPECT_TRUE(rolloutMatches(rows.back()));
        EXPECT_EQ(ip->GetEditedNode(), node);
    }
    ASSERT_EQ(rows, (std::vector<int>{0, 0, 1}));  // bottoms 25, 45 and 65
    for (int k = 2; k >= 1; --k) {
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(rolloutMatches(rows[size_t(k - 1)])) << "undo " << k;
    }
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(theHold.Redo());
        EXPECT_TRUE(rolloutMatches(rows[size_t(k)])) << "redo " << k;
    }
    EXPECT_TRUE(IsWindow(expose));
    EXPECT_EQ(op->GetExposeWindow(0), expose);
    EXPECT_EQ(ip->GetEditedNode(), node);

    // Each record on its own: clearing empties the panel and remembers the
    // node, building shows it again; undo and redo play the other way.
    auto shown = [&] { return panel->Rollup() ? panel->Rollup()->GetNumPanels() : -1; };
    const int panels = shown();
    ASSERT_GE(panels, 2);  // "Control" and "Parameters"
    {
        ClearRollupInPViewRest clear;
        EXPECT_EQ(shown(), 0);
        EXPECT_EQ(ip->GetEditedNode(), nullptr);
        EXPECT_EQ(panel->ClearedNode(), node);
        clear.Restore(1);
        EXPECT_EQ(shown(), panels);
        EXPECT_EQ(ip->GetEditedNode(), node);
        clear.Redo();
        EXPECT_EQ(shown(), 0);
        UpdateRollupInPViewRest update;
        EXPECT_EQ(shown(), panels);
        EXPECT_EQ(panel->ClearedNode(), nullptr);
        update.Restore(1);
        EXPECT_EQ(shown(), 0);
        update.Redo();
        EXPECT_EQ(shown(), panels);
    }
    // A cleared node deleted meanwhile is forgotten, not shown again.
    {
        ClearRollupInPViewRest clear;
        ip->DeleteNode(node);
        EXPECT_EQ(panel->ClearedNode(), nullptr);
        UpdateRollupInPViewRest update;
        EXPECT_EQ(shown(), 0);
        EXPECT_EQ(ip->GetEditedNode(), nullptr);
    }
}

}  // namespace exposure_test

namespace exposure_test {

// Numbers typed into an exposed entry's field in the operator's rollout are
// held to the entry's range, also after earlier values were shown: a
// Scalar's seed (1 to 999999999) exposed with its range "From Parameter"
// takes no 0 or -5, and a Float given the custom range 0 to 10 takes no 20.
// Past its range end the seed's field stops at the int slot's own end.
TEST_F(ExposedRollout, TypedValuesStayInTheEntrysRange) {
    constexpr ParamID kSeed = 19, kFloatValue = 4;  // the Scalar's block
    PFDataOperator* op = NewOperator();
    ReferenceTarget* scalar = AddScalar(op, kInteger);
    ReferenceTarget* real = AddScalar(op, kFloat);
    Options fromParameter;
    fromParameter.rangeType = 1;
    ASSERT_TRUE(Expose(op, Tree(op, scalar, kScalarSeed), fromParameter));
    Options custom;
    custom.rangeType = 2;
    custom.rangeMax = 10.0f;
    ASSERT_TRUE(Expose(op, Tree(op, real, kScalarValue), custom));
    HWND rollout = Open(op);
    ASSERT_NE(rollout, nullptr);
    struct Row {
        int field;
        const char* typed;
        double stored;
    };
    const Row rows[] = {{EC::kIntSlots[0][0], "500", 500},      {EC::kIntSlots[0][0], "0", 1},
                        {EC::kIntSlots[0][0], "-5", 1},         {EC::kIntSlots[0][0], "777", 777},
                        {EC::kIntSlots[0][0], "999999999", 134213632}, {EC::kFloatSlots[0][0], "4", 4},
                        {EC::kFloatSlots[0][0], "20", 10},      {EC::kFloatSlots[0][0], "-3", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("typed ") + row.typed);
        HWND edit = GetDlgItem(rollout, row.field);
        ASSERT_NE(edit, nullptr);
        ui::Click(edit, POINT{2, 2});
        SendMessage(edit, EM_SETSEL, 0, -1);
        ui::TypeText(row.typed);
        ui::KeyPress(VK_RETURN);
        const double stored = row.field == EC::kIntSlots[0][0]
                                  ? double(scalar->GetParamBlockByID(0)->GetInt(kSeed, 0))
                                  : double(real->GetParamBlockByID(0)->GetFloat(kFloatValue, 0));
        EXPECT_EQ(stored, row.stored);
    }
}

}  // namespace exposure_test
