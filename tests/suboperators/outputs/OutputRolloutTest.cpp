// The outputs' rollouts on the headless window layer: each opens with its
// controls, the controls follow the parameters and set them back in undo
// steps, the enabling rules of every data type, the phase lock inside a Data
// Test, the viewport/render operator pick and the data channel picks through
// the Select Data Channel dialog.
#include "tests/suboperators/outputs/OutputsTestSupport.h"

#include "host/params/IParamMap2.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/outputs/PFSubopAmountChange.h"
#include "suboperators/outputs/PFSubopOutputCustom.h"
#include "suboperators/outputs/PFSubopOutputNew.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"
#include "suboperators/outputs/PFSubopOutputTest.h"

using namespace SubOperators;

namespace {

bool Enabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}
bool Visible(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
std::string TextOf(HWND dialog, int id) {
    char text[128] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
int Selection(HWND dialog, int id) { return int(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

// What the user does: a click on a standard button, a press of a custom
// button, a choice in a list, a number typed into an edit field.
void Click(HWND dialog, int id) { SendDlgItemMessage(dialog, id, BM_CLICK, 0, 0); }
void Press(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    SendMessage(button, WM_LBUTTONDOWN, 0, MAKELPARAM(2, 2));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}
void Choose(HWND dialog, int id, int index) {
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
void Type(HWND dialog, int id, const char* text) {
    SetDlgItemText(dialog, id, text);
    SendMessage(GetDlgItem(dialog, id), WM_KILLFOCUS, 0, 0);
}

// A data operator that, as a Data Test does, fixes its outputs' phase.
class PhaseFixingOperator : public TestDataOperator {
public:
    RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& part, RefMessage message) override {
        if (message == kMsgQueryPhaseFixed) {
            if (test && part) *reinterpret_cast<int*>(part) = 1;
            return REF_STOP;
        }
        return TestDataOperator::NotifyRefChanged(changeInt, target, part, message);
    }
};

struct OutputRollouts : ::testing::Test {
    void SetUp() override { RegisterSubopsClasses(); }
    void TearDown() override {
        ui::SetDialogResponder(nullptr);
        ui::SetMessageBoxResponder(nullptr);
        GetCOREInterface()->SetHitByNameResponder(nullptr);
        for (CVNSimpleSubOperator* item : open) Close(item);
        GetCOREInterface()->ResetScene();
    }
    template <class T>
    T* NewItem() {
        HoldSuspendGuard guard;
        return own(new T);
    }
    // Opens the item's rollout (closed again at the test's end) and answers its window.
    HWND Open(CVNSimpleSubOperator* item) {
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        open.push_back(item);
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        return map ? map->GetHWnd() : nullptr;
    }
    void Close(CVNSimpleSubOperator* item) {
        item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        open.erase(std::remove(open.begin(), open.end(), item), open.end());
    }
    void Set(CVNSimpleSubOperator* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    int Get(CVNSimpleSubOperator* item, ParamID id) { return item->GetParamBlock(0)->GetInt(id, 0); }
    // An Output New of a type in the operator, under a name.
    PFSubopOutputNew* AddCreator(TestDataOperator& op, int type, const char* name) {
        auto* creator = NewItem<PFSubopOutputNew>();
        HoldSuspendGuard guard;
        creator->GetParamBlock(0)->SetValue(kONParamDataType, 0, type);
        creator->SetName(name);
        op.Add(creator);
        return creator;
    }
    // Answers the Select Data Channel dialog with OK (its preselection) or Cancel.
    void AnswerSelectDataChannel(bool accept, int* runs) {
        ui::SetDialogResponder([accept, runs](const ui::DialogRequest& r) {
            ++*runs;
            EXPECT_EQ(r.caption, "Select Data Channel");
            SendMessage(r.dialog, WM_COMMAND, accept ? IDOK : IDCANCEL, 0);
        });
    }
    Owned own;
    std::vector<CVNSimpleSubOperator*> open;
};

// ---- what all five share ----

TEST_F(OutputRollouts, EachOpensWithItsControlsAndTheOrderGroup) {
    struct Case {
        const char* name;
        std::function<CVNSimpleSubOperator*()> make;
        std::vector<int> controls;
        bool phaseEnabled;
        bool priorityEnabled;
    };
    const Case cases[] = {
        {"Output Standard",
         [&] { return NewItem<PFSubopOutputStandard>(); },
         {1348, 1349, 1320, 1343, 1252, 1263, 1095, 1096, 1500, 1455, 1323, 1081},
         true,
         true},
        {"Output Test", [&] { return NewItem<PFSubopOutputTest>(); }, {1453, 1454, 1455}, false, true},
        {"Output New", [&] { return NewItem<PFSubopOutputNew>(); }, {1449, 1419, 1414, 1450, 1451}, true, true},
        {"Output Custom", [&] { return NewItem<PFSubopOutputCustom>(); }, {1449, 1419, 1414, 1452}, true, true},
        {"Amount Change",
         [&] { return NewItem<PFSubopAmountChange>(); },
         {1103, 1110, 1439, 1440, 1441, 1452, 1414, 1442, 1489, 1446, 1493, 1499},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVNSimpleSubOperator* item = c.make();
        HWND dialog = Open(item);
        ASSERT_NE(dialog, nullptr);
        for (int id : c.controls) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
        // The orders are typed: their spinners and the history switch stay hidden.
        for (int id : {1351, 1100, 1098}) {
            EXPECT_FALSE(Visible(dialog, id)) << id;
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        }
        EXPECT_TRUE(Checked(dialog, 1074));  // Normal
        EXPECT_EQ(TextOf(dialog, 1099), "1");
        EXPECT_EQ(TextOf(dialog, 1097), "1");
        // Amount Change's default Spawn runs in the Normal phase only.
        EXPECT_EQ(Enabled(dialog, 1322), c.phaseEnabled);
        EXPECT_EQ(Enabled(dialog, 1097), c.priorityEnabled);
        Close(item);
        EXPECT_EQ(item->GetParamBlock(0)->GetMap(0), nullptr);
    }
}

// The order typed into the rollout is the user's: it reaches the data
// operator as an order change, in one undo step that puts the text back.
TEST_F(OutputRollouts, TypedExecutionOrderIsOneUndoStepThatTellsTheOperator) {
    const std::function<CVNSimpleSubOperator*()> makers[] = {
        [&] { return NewItem<PFSubopOutputStandard>(); }, [&] { return NewItem<PFSubopOutputTest>(); },
        [&] { return NewItem<PFSubopOutputNew>(); },      [&] { return NewItem<PFSubopOutputCustom>(); },
        [&] { return NewItem<PFSubopAmountChange>(); },
    };
    for (const auto& make : makers) {
        CVNSimpleSubOperator* item = make();
        auto* output = static_cast<ICVNDataOutput*>(item->GetInterface(CVNDATAOUTPUT_INTERFACE));
        MessageListener listener(item);
        HWND dialog = Open(item);
        ASSERT_NE(dialog, nullptr);
        const int steps = theHold.NumUndoSteps();
        Type(dialog, 1099, "7");
        EXPECT_EQ(output->GetExecutionOrder(), 7);
        EXPECT_EQ(listener.Count(kMsgOutputOrderChanged), 1);
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
        // Beyond the range: held at its end.
        Type(dialog, 1099, "5000");
        EXPECT_EQ(output->GetExecutionOrder(), 1000);
        ASSERT_TRUE(theHold.Undo());
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(output->GetExecutionOrder(), 1);
        EXPECT_EQ(TextOf(dialog, 1099), "1");
        // The data operator's own setting, even under its undo step, is no
        // user change.
        listener.heard.clear();
        theHold.Begin();
        output->SetExecutionOrder(3);
        theHold.Accept("Order");
        EXPECT_EQ(TextOf(dialog, 1099), "3");
        EXPECT_EQ(listener.Count(kMsgOutputOrderChanged), 0);
        Close(item);
    }
}

// A Data Test evaluates only the Normal phase: its outputs' phase buttons are
// disabled, and stay so when a later change refreshes the rollout.
TEST_F(OutputRollouts, PhaseButtonsLockInsideADataTest) {
    struct Case {
        const char* name;
        std::function<CVNSimpleSubOperator*()> make;
        ParamID refreshing;  // a parameter whose change lays the rollout out again
        int value;
    };
    const Case cases[] = {
        {"Output Standard", [&] { return NewItem<PFSubopOutputStandard>(); }, kOSParamDataType, kOSSpeed},
        {"Output New", [&] { return NewItem<PFSubopOutputNew>(); }, kONParamDataType, 5},
        {"Output Custom", [&] { return NewItem<PFSubopOutputCustom>(); }, kOCParamLinkedType, 2},
        {"Amount Change", [&] { return NewItem<PFSubopAmountChange>(); }, UseSwitchParam(kRecordParentID), 1},
    };
    for (const Case& c : cases) {
        for (bool test : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (test ? " in a test" : " in an operator"));
            PhaseFixingOperator op;
            op.test = test;
            CVNSimpleSubOperator* item = c.make();
            op.Add(item);
            HWND dialog = Open(item);
            ASSERT_NE(dialog, nullptr);
            // Amount Change's phase is free only in Delete mode.
            if (dynamic_cast<PFSubopAmountChange*>(item)) Set(item, kACParamType, 0);
            for (int id : {1322, 1074, 1021}) EXPECT_EQ(Enabled(dialog, id), !test) << id;
            Set(item, c.refreshing, c.value);
            for (int id : {1322, 1074, 1021}) EXPECT_EQ(Enabled(dialog, id), !test) << id;
            Close(item);
        }
    }
    // Output Test's phase buttons are disabled anywhere, refreshes included.
    auto* outputTest = NewItem<PFSubopOutputTest>();
    HWND dialog = Open(outputTest);
    ASSERT_NE(dialog, nullptr);
    Set(outputTest, kOTParamUseT2, 1);
    for (int id : {1322, 1074, 1021, 1351}) EXPECT_FALSE(Enabled(dialog, id)) << id;
}

// ---- Output Standard ----

TEST_F(OutputRollouts, OutputStandardControlsFollowTheBlockAndSetItBackWithUndo) {
    auto* item = NewItem<PFSubopOutputStandard>();
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, 1007));
    EXPECT_EQ(TextOf(dialog, 1349), "Vector");
    EXPECT_EQ(SendDlgItemMessage(dialog, 1255, CB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Selection(dialog, 1255), 0);  // Magnitude, listed first
    EXPECT_EQ(Selection(dialog, 1251), 1);  // Particle Age

    const int steps = theHold.NumUndoSteps();
    Click(dialog, 1020);  // Speed
    EXPECT_EQ(Get(item, kOSParamDataType), kOSSpeed);
    EXPECT_EQ(TextOf(dialog, 1349), "Real");
    EXPECT_TRUE(Enabled(dialog, 1255));
    EXPECT_FALSE(Enabled(dialog, 1192));
    Choose(dialog, 1255, 1);  // Vector
    EXPECT_EQ(Get(item, kOSParamSpeedType), 0);
    EXPECT_EQ(TextOf(dialog, 1349), "Vector");
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(item, kOSParamSpeedType), 7);
    EXPECT_EQ(Selection(dialog, 1255), 0);
    EXPECT_EQ(TextOf(dialog, 1349), "Real");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Checked(dialog, 1007));
    EXPECT_FALSE(Checked(dialog, 1020));
    EXPECT_TRUE(Enabled(dialog, 1192));

    // Mapping: the channel is typed; the E2 button switches the channel to
    // the second input, which takes the spinner out of use.
    Click(dialog, 1026);
    Type(dialog, 1095, "12");
    Choose(dialog, 1147, 3);  // W Component
    EXPECT_EQ(Get(item, kOSParamMapChannel), 12);
    CStr name;
    item->GetDynamicName(name);
    EXPECT_EQ(name, CStr("Mapping ch# 12 W Component"));
    EXPECT_EQ(TextOf(dialog, 1349), "Real");
    EXPECT_TRUE(Enabled(dialog, 1096));
    Press(dialog, 1500);
    EXPECT_EQ(Get(item, kOSParamUseE2), 1);
    EXPECT_EQ(item->NumInputs(), 2);
    EXPECT_FALSE(Enabled(dialog, 1096));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(item, kOSParamUseE2), 0);
    EXPECT_TRUE(Enabled(dialog, 1096));

    // A value set by a script shows in the controls.
    Set(item, kOSParamDataType, kOSVisibility);
    Set(item, kOSParamVisibilityType, 3);
    EXPECT_TRUE(Checked(dialog, 1343));
    EXPECT_EQ(Selection(dialog, 1263), 3);
    EXPECT_EQ(TextOf(dialog, 1349), "Boolean");
}

TEST_F(OutputRollouts, OutputStandardEnablesTheControlsOfEachDataType) {
    // Every control that depends on the data type; each case lists those on.
    const std::vector<int> dependent = {1252, 1251, 1192, 1255, 1210, 1257, 1193, 1261, 1262,
                                        1455, 1147, 1134, 1500, 1096, 1263, 1323, 1081};
    struct Case {
        int dataType;
        std::vector<int> enabled;
        const char* inputType;
    };
    const Case cases[] = {
        {kOSTime, {1251}, "Time"},
        {kOSPosition, {1192}, "Vector"},
        {kOSSpeed, {1255}, "Real"},
        {kOSRotation, {1210}, "Vector"},
        {kOSSpin, {1257}, "Real"},
        {kOSScale, {1193}, "Real"},
        {kOSScript, {1261}, "Real"},
        {kOSTM, {1262}, "Matrix"},
        {kOSMaterialIndex, {}, "Integer"},
        {kOSMapping, {1147, 1134, 1500, 1096}, "Vector"},
        {kOSVertexColor, {}, "Vector"},
        {kOSSelectedBySystem, {}, "Boolean"},
        {kOSSelectedByGroup, {1455}, "Boolean"},
        {kOSAccel, {1252}, "Real"},
        {kOSMass, {}, "Real"},
        {kOSVisibility, {1263}, "Boolean"},  // Render: no operator to choose
    };
    auto* item = NewItem<PFSubopOutputStandard>();
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    for (const Case& c : cases) {
        Set(item, kOSParamDataType, c.dataType);
        for (int id : dependent) {
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(Enabled(dialog, id), on) << "data type " << c.dataType << ", control " << id;
        }
        EXPECT_EQ(TextOf(dialog, 1349), c.inputType) << "data type " << c.dataType;
    }
    // Sub-types change the input type shown.
    struct SubCase {
        int dataType;
        ParamID param;
        int value;
        const char* inputType;
    };
    const SubCase subCases[] = {
        {kOSRotation, kOSParamRotationType, 14, "Quaternion"},
        {kOSRotation, kOSParamRotationType, 12, "Real"},
        {kOSSpin, kOSParamSpinType, 11, "Vector"},
        {kOSScript, kOSParamScriptType, 0, "Integer"},
        {kOSScript, kOSParamScriptType, 6, "Matrix"},
        {kOSTM, kOSParamTMType, 2, "Vector"},
        {kOSAccel, kOSParamAccelerationType, 0, "Vector"},
        {kOSPosition, kOSParamPositionType, 5, "Real"},
    };
    for (const SubCase& c : subCases) {
        Set(item, kOSParamDataType, c.dataType);
        Set(item, c.param, c.value);
        EXPECT_EQ(TextOf(dialog, 1349), c.inputType) << c.dataType << "/" << c.value;
    }
    // Visibility by operator: the operator button and its box come on.
    Set(item, kOSParamDataType, kOSVisibility);
    Set(item, kOSParamVisibilityType, 0);
    EXPECT_TRUE(Enabled(dialog, 1081));
    EXPECT_TRUE(Enabled(dialog, 1323));
    EXPECT_EQ(TextOf(dialog, 1081), "None");
}

TEST_F(OutputRollouts, OutputStandardPicksOneViewportOrRenderOperator) {
    Interface* ip = GetCOREInterface();
    INode* display = ip->CreateObjectNode(new PFOperatorDisplay, "Display 01");
    INode* render = ip->CreateObjectNode(new PFOperatorRender, "Render 01");
    INode* plain = ip->CreateObjectNode(nullptr, "Plain");
    auto* item = NewItem<PFSubopOutputStandard>();
    Set(item, kOSParamDataType, kOSVisibility);
    Set(item, kOSParamVisibilityType, 0);
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);

    HitByNameRequest asked;
    std::vector<INode*> answer;
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        asked = request;
        chosen = answer;
        return true;
    });
    // A node that is no display or render operator is neither offered nor taken.
    answer = {plain};
    const int steps = theHold.NumUndoSteps();
    Press(dialog, 1081);
    EXPECT_EQ(asked.title, "Select Viewport or Render Operator");
    EXPECT_EQ(asked.buttonText, "Select");
    EXPECT_TRUE(asked.singleSelect);
    EXPECT_EQ(asked.offered, (std::vector<INode*>{display, render}));
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kOSParamViewportRenderOperator, 0), nullptr);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    answer = {render};
    Press(dialog, 1081);
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kOSParamViewportRenderOperator, 0), render);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    EXPECT_EQ(TextOf(dialog, 1081), "Render 01");
    CStr name;
    item->GetDynamicName(name);
    EXPECT_EQ(name, CStr("Visibility: Render 01"));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(item->GetParamBlock(0)->GetINode(kOSParamViewportRenderOperator, 0), nullptr);
}

// ---- Output Test and Output New ----

TEST_F(OutputRollouts, OutputTestAndOutputNewControlsFollowTheirBlocks) {
    auto* outputTest = NewItem<PFSubopOutputTest>();
    HWND dialog = Open(outputTest);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Checked(dialog, 1453));
    Click(dialog, 1454);
    Click(dialog, 1455);
    EXPECT_EQ(Get(outputTest, kOTParamType), 1);
    EXPECT_EQ(outputTest->NumInputs(), 2);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(outputTest->NumInputs(), 1);
    EXPECT_FALSE(Checked(dialog, 1455));
    Close(outputTest);

    auto* creator = NewItem<PFSubopOutputNew>();
    dialog = Open(creator);
    ASSERT_NE(dialog, nullptr);
    // The ten types in the list's order; Real is the default.
    EXPECT_EQ(SendDlgItemMessage(dialog, 1419, CB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(Selection(dialog, 1419), 7);
    EXPECT_TRUE(Checked(dialog, 1450));
    const struct {
        int index;
        int type;
    } choices[] = {{0, 1}, {1, 9}, {2, 2}, {3, 7}, {5, 8}, {6, 6}, {8, 4}, {9, 5}};
    for (const auto& c : choices) {
        Choose(dialog, 1419, c.index);
        EXPECT_EQ(creator->GetInputType(0).Type(), c.type) << c.index;
    }
    Click(dialog, 1451);
    EXPECT_TRUE(creator->IsGlobalScope());
    // Object writes nothing: scope and orders are greyed out, and back.
    Choose(dialog, 1419, 4);
    EXPECT_EQ(creator->GetInputType(0), CVNRawDataType::Object);
    for (int id : {1414, 1450, 1451, 1413, 1322, 1074, 1021, 1099, 1097}) EXPECT_FALSE(Enabled(dialog, id)) << id;
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(creator->GetInputType(0), CVNRawDataType::Vector);
    for (int id : {1414, 1450, 1451, 1413, 1322, 1074, 1021, 1099, 1097}) EXPECT_TRUE(Enabled(dialog, id)) << id;
}

// ---- the data channel picks ----

TEST_F(OutputRollouts, OutputCustomLinksTheOutputNewChosenInSelectDataChannel) {
    TestDataOperator op;
    auto* item = NewItem<PFSubopOutputCustom>();
    op.Add(item);
    auto* wind = AddCreator(op, 5, "Wind");
    AddCreator(op, 10, "Nodes");  // Object items are never written: not offered
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(TextOf(dialog, 1419), "<Undefined>");
    EXPECT_EQ(TextOf(dialog, 1452), "None");

    int runs = 0;
    AnswerSelectDataChannel(false, &runs);
    const int steps = theHold.NumUndoSteps();
    Press(dialog, 1452);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(item->LinkedItem(), nullptr);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    // The one item offered is preselected: OK links it in one undo step.
    AnswerSelectDataChannel(true, &runs);
    Press(dialog, 1452);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(item->LinkedItem(), wind);
    EXPECT_EQ(item->GetLinkedDataHandle(0), wind->GetDataHandle());
    EXPECT_EQ(item->GetInputType(0), CVNRawDataType::Vector);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(TextOf(dialog, 1419), "Vector");
    EXPECT_EQ(TextOf(dialog, 1452), "Wind");
    {
        HoldSuspendGuard guard;
        wind->SetName("Gust");
    }
    EXPECT_EQ(TextOf(dialog, 1452), "Gust");

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(item->LinkedItem(), nullptr);
    EXPECT_EQ(item->GetLinkedDataHandle(0), 0);
    EXPECT_EQ(item->GetInputType(0), CVNRawDataType::Undef);

    // An Output New without a handle cannot be linked: it is not offered.
    {
        HoldSuspendGuard guard;
        wind->SetRand(0);
    }
    Press(dialog, 1452);
    EXPECT_EQ(item->LinkedItem(), nullptr);
}

TEST_F(OutputRollouts, AmountChangeUpdatesByModeAndRecordSwitches) {
    auto* item = NewItem<PFSubopAmountChange>();
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Selection(dialog, 1110), 1);  // Spawn
    EXPECT_EQ(TextOf(dialog, 1439), "Integer As Amount");
    EXPECT_EQ(TextOf(dialog, 1440), "Integer As Additive");
    EXPECT_TRUE(Enabled(dialog, 1441));
    EXPECT_TRUE(Enabled(dialog, 1442));
    EXPECT_FALSE(Enabled(dialog, 1489));  // its record is off
    EXPECT_FALSE(Enabled(dialog, 1499));  // nothing missing
    EXPECT_FALSE(Enabled(dialog, 1449));  // First Spawn ID needs the total count
    EXPECT_EQ(TextOf(dialog, 1494), "None");

    Click(dialog, 1447);  // Parent ID
    EXPECT_EQ(Get(item, UseSwitchParam(kRecordParentID)), 1);
    EXPECT_TRUE(Enabled(dialog, 1494));
    EXPECT_TRUE(Enabled(dialog, 1499));
    Click(dialog, 1445);  // Total Spawn Count
    EXPECT_TRUE(Enabled(dialog, 1449));
    EXPECT_FALSE(Enabled(dialog, 1496));
    EXPECT_FALSE(Enabled(dialog, 1451));  // the older sibling needs the last spawn id
    Click(dialog, 1449);
    EXPECT_TRUE(Enabled(dialog, 1496));
    Click(dialog, 1448);  // Last Spawn ID
    EXPECT_TRUE(Enabled(dialog, 1451));
    EXPECT_FALSE(Enabled(dialog, 1498));

    // Delete mode: other labels, no spawn options, no records, a free phase.
    Choose(dialog, 1110, 0);
    EXPECT_EQ(Get(item, kACParamType), 0);
    EXPECT_EQ(TextOf(dialog, 1439), "False To Delete");
    EXPECT_EQ(TextOf(dialog, 1440), "True To Delete");
    CStr name;
    item->GetDynamicName(name);
    EXPECT_EQ(name, CStr("Delete False"));
    for (int id : {1441, 1452, 1414, 1442, 1447, 1494, 1499}) EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_TRUE(Enabled(dialog, 1322));
    Click(dialog, 1440);
    EXPECT_EQ(Get(item, kACParamSubType), 1);
    ASSERT_TRUE(theHold.Undo());
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(item, kACParamType), 1);
    EXPECT_EQ(TextOf(dialog, 1439), "Integer As Amount");
    EXPECT_FALSE(Enabled(dialog, 1322));
    EXPECT_TRUE(Enabled(dialog, 1494));
}

TEST_F(OutputRollouts, AmountChangeLinkButtonsOfferOnlyTheRecordsTypeAndCreateMissing) {
    TestDataOperator op;
    auto* item = NewItem<PFSubopAmountChange>();
    op.Add(item);
    auto* flag = AddCreator(op, 1, "Flag");
    Set(item, UseSwitchParam(kRecordIsCurrentParent), 1);
    Set(item, UseSwitchParam(kRecordParentID), 1);
    HWND dialog = Open(item);
    ASSERT_NE(dialog, nullptr);

    int runs = 0;
    AnswerSelectDataChannel(true, &runs);
    // Parent ID needs an Integer item; the Boolean one is not offered.
    Press(dialog, 1494);
    EXPECT_EQ(item->LinkedItem(kRecordParentID), nullptr);
    Press(dialog, 1489);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(item->LinkedItem(kRecordIsCurrentParent), flag);
    EXPECT_EQ(item->GetLinkedDataHandle(kRecordIsCurrentParent), flag->GetDataHandle());
    EXPECT_EQ(TextOf(dialog, 1489), "Flag");
    auto* ids = AddCreator(op, 2, "Ids");
    Press(dialog, 1494);
    EXPECT_EQ(item->LinkedItem(kRecordParentID), ids);
    EXPECT_EQ(TextOf(dialog, 1494), "Ids");
    EXPECT_FALSE(Enabled(dialog, 1499));

    // A record switched on without a link: the command makes its Output New.
    Click(dialog, 1445);
    ASSERT_TRUE(Enabled(dialog, 1499));
    std::vector<std::string> boxes;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    Press(dialog, 1499);
    ASSERT_NE(item->LinkedItem(kRecordTotalSpawnCount), nullptr);
    own(item->LinkedItem(kRecordTotalSpawnCount));
    EXPECT_EQ(boxes, std::vector<std::string>{"Data channel is created"});
    EXPECT_EQ(TextOf(dialog, 1492), "Total Spawn Count 01");
    EXPECT_FALSE(Enabled(dialog, 1499));
}

}  // namespace
