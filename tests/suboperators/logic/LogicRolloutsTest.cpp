// The rollouts of Convert, Condition and Notes on the headless window layer:
// the controls each setting shows, enables and labels, the parameter a
// control sets (one undo step each), the control that follows the parameter
// through undo and redo, and the Notes text box with its one undo step per
// edit and the host's shortcuts kept away from it while it has the focus.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/logic/PFSubopCondition.h"
#include "suboperators/logic/PFSubopConvert.h"
#include "suboperators/logic/PFSubopNotes.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;

namespace {

// A missing control is recorded here as a failure with its id, but the test goes on. Null is still
// returned, so helpers that need a window check it themselves.
HWND Item(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}
bool Enabled(HWND dialog, int id) {
    HWND control = Item(dialog, id);
    // A missing control reads as disabled. EXPECT_FALSE(Enabled(...)) cannot pass unnoticed in
    // that case, because Item has already failed the test.
    return control && IsWindowEnabled(control);
}
// The control's own visibility (the rollout itself is not on screen).
bool Visible(HWND dialog, int id) {
    HWND control = Item(dialog, id);
    // The style bit is read directly because IsWindowVisible also needs every parent window to be
    // visible, and would report false for all controls of an off-screen rollout.
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}
std::string TextOf(HWND dialog, int id) {
    HWND control = Item(dialog, id);
    if (!control) return {};
    // The extra character is room for the terminator. GetWindowText returns the length without it,
    // so the second resize cuts it off: for "R2" the buffer is 3 long and the result 2. An empty
    // text gives a buffer of 1 and a result of 0.
    std::string text(std::size_t(GetWindowTextLength(control)) + 1, '\0');
    text.resize(std::size_t(GetWindowText(control, text.data(), int(text.size()))));
    return text;
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
int Selection(HWND dialog, int id) { return int(SendMessage(Item(dialog, id), CB_GETCURSEL, 0, 0)); }
std::string ListItem(HWND dialog, int id, int index) {
    // CB_GETLBTEXT is told no buffer size, so a list text must fit in 127 characters plus the
    // terminator. The zeroed buffer yields an empty string if nothing is copied.
    char text[128] = {};
    SendMessage(Item(dialog, id), CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// What the user does: picks a list item, clicks a button, turns a spinner.
void Choose(HWND dialog, int id, int index) {
    HWND list = Item(dialog, id);
    // CB_SETCURSEL changes the selection without notifying the parent, so CBN_SELCHANGE is sent by
    // hand afterwards. Without it the dialog would never learn of the choice and no parameter
    // would be set.
    SendMessage(list, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}
// BM_CLICK makes a standard button run its whole press and release and notify its parent itself,
// so unlike Choose this needs no WM_COMMAND.
void Click(HWND dialog, int id) { SendMessage(Item(dialog, id), BM_CLICK, 0, 0); }
// Custom buttons are driven with raw mouse messages instead of BM_CLICK. Press and release use the
// same client point (2, 2), so that the release lands where the press began.
void ClickCustomButton(HWND dialog, int id) {
    HWND button = Item(dialog, id);
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}
// The value is in the units the spinner displays, such as degrees. TRUE asks for the notification
// that carries the change on to the parameter. The ASSERT leaves only this helper, so the calling
// test continues after a failure.
void Spin(HWND dialog, int id, float value) {
    ISpinnerControl* spinner = GetISpinner(Item(dialog, id));
    ASSERT_NE(spinner, nullptr) << id;
    spinner->SetValue(value, TRUE);
    ReleaseISpinner(spinner);
}
float SpinnerValue(HWND dialog, int id) {
    ISpinnerControl* spinner = GetISpinner(Item(dialog, id));
    // NAN compares unequal to every number, so a missing spinner also fails the caller's
    // EXPECT_FLOAT_EQ instead of passing as some default value.
    float value = spinner ? spinner->GetFVal() : NAN;
    ReleaseISpinner(spinner);
    return value;
}
std::string ButtonText(HWND dialog, int id) {
    ICustButton* button = GetICustButton(Item(dialog, id));
    // The text is copied into a std::string before the button interface is released, so the result
    // does not depend on the interface afterwards.
    std::string text = button ? button->GetText() : "";
    ReleaseICustButton(button);
    return text;
}
COLORREF ButtonColor(HWND dialog, int id) {
    ICustButton* button = GetICustButton(Item(dialog, id));
    COLORREF color = button ? button->GetHighlightColor() : 0;
    ReleaseICustButton(button);
    return color;
}

// Shared fixture of the three rollout tests: each test starts and ends with an empty undo stack.
// Tests create an item with NewItem, Open its rollout, drive the controls by id and Close it. The
// member own is destroyed after TearDown, so the undo stack is already empty by then.
struct LogicRollout : ::testing::Test {
    void SetUp() override { theHold.Reset(); }
    void TearDown() override {
        theHold.Reset();
        GetCOREInterface()->ResetScene();
    }
    template <class T>
    T* NewItem() {
        // Undo recording is suspended while the item is created, so its construction adds no step
        // to the counts the tests compare. The guard ends with this method, and the test itself
        // runs with recording on.
        HoldSuspendGuard guard;
        return own(new T);
    }
    // Starts editing the item and returns the window of its first parameter map, or null when
    // there is no map, which is why the tests assert the handle before using it. Each Open is
    // paired with a Close, and the handle is not used after that.
    HWND Open(CVNSimpleSubOperator* item) {
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        return map ? map->GetHWnd() : nullptr;
    }
    void Close(CVNSimpleSubOperator* item) {
        item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
    }
    // Changes a parameter the way code other than the rollout would: no control is touched and no
    // undo step is recorded. An open rollout has to refresh itself from the parameter alone.
    void Set(CVNSimpleSubOperator* item, ParamID id, int value) {
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }
    int Get(CVNSimpleSubOperator* item, ParamID id) { return item->GetParamBlock(0)->GetInt(id, 0); }
    float GetFloat(CVNSimpleSubOperator* item, ParamID id) { return item->GetParamBlock(0)->GetFloat(id, 0); }
    Owned own;
};

using ConvertRollout = LogicRollout;
using ConditionRollout = LogicRollout;
using NotesRollout = LogicRollout;

// ---- Convert ----

// Every option control of the Convert's rollout.
const std::vector<int> kConvertControls = {
    1350, 1351, 1352,                                            // Boolean
    1356, 1357,                                                  // Integer/Time
    1407, 1408, 1368, 1373, 1374, 1365, 1360, 1361,              // Matrix/Vector
    1398, 1395, 1396, 1397,                                      // Quaternion/Real
    1409, 1410, 1371,                                            // Quaternion/Vector
    1364, 1366, 1367, 1379,                                      // Real/Integer, Negative Up
    1353, 1354, 1355,                                            // Real/Time
    1403, 1404, 1405, 1399, 1401, 1402,                          // Real/Vector and its texts
    1411, 1412,                                                  // Vector/Quaternion
    1389, 1390, 1391, 1392, 1393, 1386, 1387, 1388, 1394, 1150,  // Vector/Real
    1152, 1154,                                                  //
    1363, 1369, 1370,                                            // Pair/Integer
    1372, 1375, 1384,                                            // Vector/Pair, I3
    1413, 1414, 1415, 1416,                                      // lines of the conversions without options
};

// Runs all codes from 0 to 28 through one open rollout. Since the same dialog is kept, each case
// also proves that the controls of the case before it were hidden again.
TEST_F(ConvertRollout, ShowsOnlyTheControlsOfTheCurrentCodeWithTheirTexts) {
    // The list in shown is complete: any id of kConvertControls not named there must be hidden. An
    // id that is in shown but not in kConvertControls would go unchecked. Texts are compared only
    // for the ids listed in texts.
    struct Case {
        int code;
        std::vector<int> shown;
        std::map<int, std::string> texts;
    };
    const std::vector<int> vectorReal = {1389, 1390, 1391, 1392, 1393, 1386, 1387, 1388, 1394, 1150, 1152, 1154};
    const std::vector<Case> cases = {
        {0, {1350, 1351, 1352}, {{1350, "True As 1"}, {1351, "False As 0"}, {1352, "False As -1"}}},
        {1, {1350, 1351, 1352}, {{1350, "True As 1.0"}, {1351, "False As 0.0"}, {1352, "False As -1.0"}}},
        {2, {}, {}},
        {3, {1356, 1357}, {}},
        {4, {1364, 1366, 1367, 1379}, {}},
        {5, {1353, 1354, 1355}, {}},
        {6,
         {1403, 1404, 1405, 1399, 1401, 1402},
         {{1399, "R1 As X / Abscissa"}, {1401, "R2 As Y / Ordinate"}, {1402, "R3 As Z / Altitude"}}},
        {7, {1413, 1414}, {{1413, "R1 As Rotation Angle"}, {1414, "V2 As Rotation Axis"}}},
        {8, {1356, 1357}, {}},
        {9, {1353, 1354, 1355}, {}},
        {10, vectorReal, {}},
        {11, {1411, 1412}, {}},
        {12,
         {1413, 1414, 1415, 1416},
         {{1413, "V1 As Axis X"}, {1414, "V2 As Axis Y"}, {1415, "V3 As Axis Z"}, {1416, "V4 As Translation"}}},
        {13, {1372, 1375, 1384}, {}},
        {14, {1372, 1375, 1384}, {}},
        {15, {1398, 1395, 1396, 1397}, {}},
        {16, {1409, 1410, 1371}, {}},
        {17, {1413, 1414, 1415}, {{1413, "Q1 As Rotation"}, {1414, "V2 As Scale Factor"}, {1415, "V3 As Translation"}}},
        {18, {1407, 1408, 1368, 1373, 1374, 1365, 1360, 1361}, {}},
        {19, {1413}, {{1413, "Rotation Component"}}},
        {20, {1363, 1369, 1370}, {}},
        {21, {1413}, {{1413, "Pair = { Vector, Integer }"}}},
        {22, {1413}, {{1413, "Complex = { Pair, Time }"}}},
        {23, {1413, 1414}, {{1413, "Complex = { Pair, Time }"}, {1414, "Pair = { Vector, Integer }"}}},
        {24, {1363, 1369, 1370}, {}},
        {25, {1413}, {{1413, "Complex = { Pair, Time }"}}},
        {26, {1413}, {{1413, "Complex = { Pair, Time }"}}},
        {27, {1413, 1414}, {{1413, "I1 As Object Index"}, {1414, "I2 As Face/Vertex Index"}}},
        // "Compound Index As Output" is not offered for this one.
        {28, {1363, 1369}, {}},
    };
    // Controls that are only shown or hidden, never disabled with them.
    const std::vector<int> showOnly = {1350, 1399, 1401, 1402, 1413, 1414, 1415, 1416,
                                       1363, 1369, 1370, 1372, 1375, 1379, 1384};
    auto* convert = NewItem<PFSubopConvert>();
    HWND dialog = Open(convert);
    ASSERT_NE(dialog, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        Set(convert, PFSubopConvert::kType, c.code);
        for (int id : kConvertControls) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(Visible(dialog, id), shown) << id;
            // Controls outside showOnly must be enabled exactly when they are shown. Those in
            // showOnly are exempt because their enabled state may follow another setting: 1379,
            // for example, is visible for code 4 yet disabled while the rounding is "Round To
            // Even".
            if (std::find(showOnly.begin(), showOnly.end(), id) == showOnly.end()) {
                EXPECT_EQ(Enabled(dialog, id), shown) << id;
            }
        }
        for (const auto& [id, text] : c.texts) EXPECT_EQ(TextOf(dialog, id), text) << id;
    }
    Close(convert);
}

// List positions and stored codes are different numbers, because the list is sorted by text: item
// 18 stores code 4, item 21 code 6, item 26 code 13 and item 28 code 10. The test passes positions
// to Choose and compares codes with Get.
TEST_F(ConvertRollout, ListsTheConversionsAlphabeticallyAndSetsTheCodeOfTheChosenItem) {
    auto* convert = NewItem<PFSubopConvert>();
    HWND dialog = Open(convert);
    ASSERT_NE(dialog, nullptr);
    // One item for each code from 0 to 28.
    EXPECT_EQ(SendMessage(Item(dialog, 1110), CB_GETCOUNT, 0, 0), 29);
    EXPECT_EQ(ListItem(dialog, 1110, 0), "Boolean --> Integer");
    EXPECT_EQ(ListItem(dialog, 1110, 6), "Compound Index -> Integer");
    EXPECT_EQ(ListItem(dialog, 1110, 7), "Integer -> Compound Index");
    EXPECT_EQ(ListItem(dialog, 1110, 8), "Integer --> Real");
    EXPECT_EQ(ListItem(dialog, 1110, 28), "Vector --> Real");
    EXPECT_EQ(Selection(dialog, 1110), 28);  // a new Convert: code 10
    EXPECT_TRUE(Checked(dialog, 1389));      // "Length"

    // Picking "Real --> Integer" stores its code in one undo step; the
    // rounding radios appear and "Negative Up Toward Zero" waits for a
    // rounding other than "Round To Even".
    const int steps = theHold.NumUndoSteps();
    // Item 18 is code 4. The new Convert starts with the rounding radio 1364 checked, so 1379
    // appears but stays disabled until another rounding is clicked.
    Choose(dialog, 1110, 18);
    EXPECT_EQ(Get(convert, PFSubopConvert::kType), 4);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_TRUE(Visible(dialog, 1364));
    EXPECT_FALSE(Visible(dialog, 1389));
    EXPECT_FALSE(Enabled(dialog, 1379));
    Click(dialog, 1367);  // "Round Down"
    EXPECT_EQ(Get(convert, PFSubopConvert::kRealIntegerConversion), 2);
    EXPECT_TRUE(Enabled(dialog, 1379));
    // The box starts checked, so this click clears it and stores 0.
    Click(dialog, 1379);
    EXPECT_EQ(Get(convert, PFSubopConvert::kNegativeUpTowardZero), 0);
    // Three user actions, three steps: the conversion, the rounding and the check box.
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 3);

    // Undo walks the controls back with the parameters; redo forward again.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Checked(dialog, 1379));
    // This undo restores only the rounding, yet 1379 must become disabled too: its state is
    // derived from the rounding and has to be refreshed although its own parameter did not change.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Checked(dialog, 1364));
    EXPECT_FALSE(Checked(dialog, 1367));
    EXPECT_FALSE(Enabled(dialog, 1379));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(convert, PFSubopConvert::kType), 10);
    EXPECT_EQ(Selection(dialog, 1110), 28);
    EXPECT_TRUE(Visible(dialog, 1389));
    EXPECT_FALSE(Visible(dialog, 1364));
    // Only the first of the three undone steps is redone, so the conversion is code 4 again while
    // the rounding and the check box keep their starting values.
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(Selection(dialog, 1110), 18);
    EXPECT_TRUE(Visible(dialog, 1364));

    // The coordinate system relabels the three inputs.
    Choose(dialog, 1110, 21);  // "Real --> Vector"
    EXPECT_EQ(Get(convert, PFSubopConvert::kType), 6);
    // The new conversion starts with the labels of the X, Y, Z system. Clicking 1405 and then 1404
    // checks that the labels are replaced on each change, not only when the conversion is picked.
    Click(dialog, 1405);
    EXPECT_EQ(Get(convert, PFSubopConvert::kRealVectorConversion), 2);
    EXPECT_EQ(TextOf(dialog, 1399), "R1 As Radius / Length");
    EXPECT_EQ(TextOf(dialog, 1402), "R3 As Latitude");
    Click(dialog, 1404);
    EXPECT_EQ(TextOf(dialog, 1399), "R1 As Axial Radius");
    EXPECT_EQ(TextOf(dialog, 1401), "R2 As Bearing / Heading");

    // "I3 As Object Index" only means something for face/vertex indices.
    Choose(dialog, 1110, 26);  // "Vector --> Pair"
    EXPECT_EQ(Get(convert, PFSubopConvert::kType), 13);
    EXPECT_TRUE(Enabled(dialog, 1384));
    // The choice changes more than the rollout: with conversion 1 the third input (index 2) has
    // type Undef, so the socket disappears from the operator as its check box 1384 is disabled.
    Click(dialog, 1375);
    EXPECT_EQ(Get(convert, PFSubopConvert::kVectorPairConversion), 1);
    EXPECT_FALSE(Enabled(dialog, 1384));
    EXPECT_EQ(convert->GetInputType(2), CVNRawDataType::Undef);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Checked(dialog, 1372));
    EXPECT_TRUE(Enabled(dialog, 1384));
    Close(convert);
}

// ---- Condition ----

constexpr int kAPairs[6][2] = {{1447, 1448}, {1112, 1111}, {1114, 1113}, {1120, 1119}, {1122, 1121}, {1124, 1123}};
// Both tables are indexed by the stored type value, not by the position in the type list. Integer
// is list item 2, but its A spinner 1448 is in row 0, and Angle is list item 0, but its A spinner
// 1123 is in row 5. The second id of a pair is the one that GetISpinner is used on.
constexpr int kBPairs[6][2] = {{1110, 1109}, {1116, 1115}, {1118, 1117}, {1126, 1125}, {1128, 1127}, {1130, 1129}};

// Each case gets a new Condition and a rollout of its own, so a case names only the settings that
// differ from the defaults and nothing carries over from the case before.
TEST_F(ConditionRollout, ShowsEnablesAndLabelsTheControlsForTheSettings) {
    using P = PFSubopCondition;
    // Trailing members may be left out. {1211, 1, 1} expects a visible, enabled control and
    // ignores its text, while {1132, -1, -1, "A:"} compares the text alone.
    struct Expect {
        int id;
        int visible = -1, enabled = -1;  // -1: not checked
        const char* text = nullptr;
    };
    // shownPair picks the row of kAPairs and kBPairs that must be visible. aSpinner and bSpinner
    // say whether the A and B controls of that row are also enabled.
    struct Case {
        const char* name;
        std::vector<std::pair<ParamID, int>> settings;
        int shownPair;  // the type whose A and B spinners show
        bool aSpinner, bSpinner;
        std::vector<Expect> expect;
        std::string buttonA, buttonB;
    };
    // The B spinner is enabled only if the second test is on, B does not come from its socket, and
    // the first test leaves room for a second. "Equal to A" does not, so 1442 and all of B are
    // disabled although kUseSecondCondition is 1. The text of 1442 turns with the first test: less
    // than A pairs with "Or Greater Than Value B", the default with "And Less Than Value B".
    const std::vector<Case> cases = {
        {"new Condition",
         {},
         P::kFloat,
         true,
         false,
         {{1211, 1, 1},
          {1212, 0, 0},
          {1132, -1, -1, "A:"},
          {1442, -1, 1, "And Less Than Value B"},
          {1501, -1, 0},
          {1133, -1, 0, "B:"},
          {1384, -1, 0},
          {1385, -1, 0},
          {1137, -1, 0},
          {1138, -1, 0},
          {1449, -1, 0},
          {1210, -1, 1}},
         "R2",
         "R3"},
        {"integer, equal to A",
         {{P::kType, P::kInteger}, {P::kConditionTypeInt, 2}, {P::kUseSecondCondition, 1}},
         P::kInteger,
         true,
         false,
         {{1212, 1, 1}, {1211, 0, 0}, {1442, -1, 0}, {1501, -1, 0}, {1133, -1, 0}},
         "I2",
         "I3"},
        {"integer, less than A or greater than B",
         {{P::kType, P::kInteger}, {P::kConditionTypeInt, 0}, {P::kUseSecondCondition, 1}},
         P::kInteger,
         true,
         true,
         {{1442, -1, 1, "Or Greater Than Value B"}, {1501, -1, 1}, {1133, -1, 1}},
         "I2",
         "I3"},
        {"percent",
         {{P::kType, P::kPercent}},
         P::kPercent,
         true,
         false,
         {{1132, -1, -1, "A %"}, {1133, -1, -1, "B %"}, {1384, -1, 0}},
         "R2",
         "R3"},
        {"time, A from its socket",
         {{P::kType, P::kTime}, {P::kUseInputAsA, 1}, {P::kUseSecondCondition, 1}},
         P::kTime,
         false,
         true,
         {{1502, -1, 1}},
         "T2",
         "T3"},
        {"angle, second test, no spin rate",
         {{P::kType, P::kAngle}, {P::kUseSecondCondition, 1}},
         P::kAngle,
         true,
         true,
         {{1384, -1, 1, "Use As Spin Rate"}, {1449, -1, 1}, {1137, -1, 0}, {1138, -1, 0}, {1385, -1, 0}},
         "R2",
         "R3"},
        {"angle, second test, spin rate",
         {{P::kType, P::kAngle}, {P::kUseSecondCondition, 1}, {P::kUseAsSpeedOrSpinRate, 1}},
         P::kAngle,
         true,
         true,
         {{1449, -1, 0}, {1137, -1, 1}, {1138, -1, 1}},
         "R2",
         "R3"},
        {"world unit, A and B from sockets",
         {{P::kType, P::kWorldUnit},
          {P::kUseSecondCondition, 1},
          {P::kUseInputAsA, 1},
          {P::kUseInputAsB, 1},
          {P::kUseAsSpeedOrSpinRate, 1}},
         P::kWorldUnit,
         false,
         false,
         {{1384, -1, 0, "Use As Speed Value"}, {1385, -1, 1}, {1137, -1, 0}, {1138, -1, 0}, {1501, -1, 1}},
         "R2",
         "R3"},
        {"world unit, A and B from sockets, acceleration",
         {{P::kType, P::kWorldUnit},
          {P::kUseSecondCondition, 1},
          {P::kUseInputAsA, 1},
          {P::kUseInputAsB, 1},
          {P::kUseAsAcceleration, 1}},
         P::kWorldUnit,
         false,
         false,
         {{1384, -1, 0}, {1385, -1, 1}, {1137, -1, 1}, {1138, -1, 1}},
         "R2",
         "R3"},
        {"sync from E4", {{P::kUseE4, 1}}, P::kFloat, true, false, {{1210, -1, 0}, {1500, -1, 1}}, "R2", "R3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* condition = NewItem<PFSubopCondition>();
        HWND dialog = Open(condition);
        ASSERT_NE(dialog, nullptr);
        // The settings arrive after the rollout opened: each refresh must
        // follow them.
        for (auto [id, value] : c.settings) Set(condition, id, value);
        // Visits all six types, so the check covers both that the current type's controls show and
        // that those of the other five are hidden. The enabled state is compared only for the
        // visible row.
        for (int type = 0; type < 6; ++type) {
            for (int k = 0; k < 2; ++k) {
                const bool mine = type == c.shownPair;
                EXPECT_EQ(Visible(dialog, kAPairs[type][k]), mine) << kAPairs[type][k];
                EXPECT_EQ(Visible(dialog, kBPairs[type][k]), mine) << kBPairs[type][k];
                if (!mine) continue;
                EXPECT_EQ(Enabled(dialog, kAPairs[type][k]), c.aSpinner) << kAPairs[type][k];
                EXPECT_EQ(Enabled(dialog, kBPairs[type][k]), c.bSpinner) << kBPairs[type][k];
            }
        }
        for (const Expect& e : c.expect) {
            if (e.visible >= 0) {
                EXPECT_EQ(Visible(dialog, e.id), e.visible != 0) << e.id;
            }
            if (e.enabled >= 0) {
                EXPECT_EQ(Enabled(dialog, e.id), e.enabled != 0) << e.id;
            }
            if (e.text) {
                EXPECT_EQ(TextOf(dialog, e.id), e.text) << e.id;
            }
        }
        // The socket buttons carry the letter and colour of the socket type.
        const CVNRawDataType socket = c.buttonA[0] == 'I'   ? CVNRawDataType::Int
                                      : c.buttonA[0] == 'T' ? CVNRawDataType::Time
                                                            : CVNRawDataType::Real;
        EXPECT_EQ(ButtonText(dialog, 1502), c.buttonA);
        EXPECT_EQ(ButtonText(dialog, 1501), c.buttonB);
        EXPECT_EQ(ButtonColor(dialog, 1502), socket.FillColor());
        EXPECT_EQ(ButtonColor(dialog, 1501), socket.FillColor());
        EXPECT_EQ(ButtonColor(dialog, 1500), CVNRawDataType::EqualSync.FillColor());
        Close(condition);
    }
}

// Drives one Condition through its controls and checks each parameter, then takes some of the
// steps back. As in the Convert list, a position is not always the stored value, so each choice is
// checked against the parameter.
TEST_F(ConditionRollout, ControlsSetTheirParametersInDisplayUnitsAndFollowUndo) {
    using P = PFSubopCondition;
    auto* condition = NewItem<PFSubopCondition>();
    HWND dialog = Open(condition);
    ASSERT_NE(dialog, nullptr);
    // The lists carry their own texts, not the template's.
    EXPECT_EQ(ListItem(dialog, 1349, 0), "Angle");
    EXPECT_EQ(ListItem(dialog, 1349, 5), "World Unit");
    EXPECT_EQ(ListItem(dialog, 1212, 3), "Is Not Equal To Value A");
    EXPECT_EQ(ListItem(dialog, 1138, 2), "Tick");
    EXPECT_EQ(ListItem(dialog, 1210, 4), "Time Data Input");
    EXPECT_EQ(Selection(dialog, 1349), 1);  // Float
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1115), 10.0f);

    const int steps = theHold.NumUndoSteps();
    Choose(dialog, 1349, 2);  // Integer
    EXPECT_EQ(Get(condition, P::kType), P::kInteger);
    EXPECT_TRUE(Visible(dialog, 1212));
    EXPECT_EQ(ButtonText(dialog, 1502), "I2");
    Spin(dialog, 1448, 7.0f);
    EXPECT_EQ(Get(condition, P::kIntegerA), 7);
    Choose(dialog, 1212, 3);  // not equal to A
    EXPECT_EQ(Get(condition, P::kConditionTypeInt), 3);
    EXPECT_FALSE(Enabled(dialog, 1442));
    // The type, the value of A and the kind of test are one step each, and the three undos below
    // take them back in reverse order.
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 3);

    // The list returns to item 1, the starting test, and since that test allows a second one, 1442
    // is enabled again.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Selection(dialog, 1212), 1);
    EXPECT_TRUE(Enabled(dialog, 1442));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_FLOAT_EQ(SpinnerValue(dialog, 1448), 0.0f);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(condition, P::kType), P::kFloat);
    EXPECT_TRUE(Visible(dialog, 1211));
    EXPECT_FALSE(Visible(dialog, 1448));
    EXPECT_EQ(ButtonText(dialog, 1502), "R2");

    // Angles are turned in degrees and percentages in percent; stored as
    // radians and fractions.
    Choose(dialog, 1349, 0);  // Angle
    // 45 degrees is a quarter of pi, 0.7853982 in radians.
    Spin(dialog, 1123, 45.0f);
    EXPECT_NEAR(GetFloat(condition, P::kAngleA), 0.7853982f, 1e-6f);
    Choose(dialog, 1349, 3);  // Percent
    // The second test is still off, so this B spinner is disabled. Spin sets it through the
    // control interface instead of the mouse, and the value is stored all the same: 25 percent
    // becomes 0.25.
    Spin(dialog, 1127, 25.0f);
    EXPECT_NEAR(GetFloat(condition, P::kPercentB), 0.25f, 1e-6f);

    // The check boxes, the E button and the lists of units and sync.
    Click(dialog, 1442);
    EXPECT_EQ(Get(condition, P::kUseSecondCondition), 1);
    EXPECT_TRUE(Enabled(dialog, 1127));
    // Taking B from its socket disables the spinner again, although the second test stays on.
    ClickCustomButton(dialog, 1501);
    EXPECT_EQ(Get(condition, P::kUseInputAsB), 1);
    EXPECT_FALSE(Enabled(dialog, 1127));
    // Item 2 of the unit list stores 0, and item 1 of the sync list below stores 3. Both lists
    // need a mapping between position and value.
    Choose(dialog, 1138, 2);  // Tick
    EXPECT_EQ(Get(condition, P::kUnitsPerType), 0);
    Choose(dialog, 1210, 1);  // Event Duration
    EXPECT_EQ(Get(condition, P::kSyncType), 3);
    ClickCustomButton(dialog, 1500);
    EXPECT_EQ(Get(condition, P::kUseE4), 1);
    EXPECT_FALSE(Enabled(dialog, 1210));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(Get(condition, P::kUseE4), 0);
    EXPECT_TRUE(Enabled(dialog, 1210));

    // Speed and acceleration exclude each other, in one undo step.
    Choose(dialog, 1349, 5);  // World Unit
    // Speed is switched on first, so that the click on acceleration has something to clear. The
    // step count is taken after it, to measure the second click alone.
    Click(dialog, 1384);
    const int before = theHold.NumUndoSteps();
    Click(dialog, 1385);
    EXPECT_EQ(Get(condition, P::kUseAsAcceleration), 1);
    EXPECT_EQ(Get(condition, P::kUseAsSpeedOrSpinRate), 0);
    EXPECT_FALSE(Checked(dialog, 1384));
    // The click changes two parameters but must record one step. Otherwise the single undo below
    // would leave both options off or both on instead of restoring speed.
    EXPECT_EQ(theHold.NumUndoSteps(), before + 1);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(Checked(dialog, 1384));
    EXPECT_FALSE(Checked(dialog, 1385));
    Close(condition);
}

// ---- Notes ----

TEST_F(NotesRollout, AnEditWithTheFocusIsOneUndoStepAndKeepsTheShortcutsAway) {
    auto* notes = NewItem<PFSubopNotes>();
    HWND dialog = Open(notes);
    ASSERT_NE(dialog, nullptr);
    HWND box = Item(dialog, 1277);
    EXPECT_EQ(TextOf(dialog, 1277), "Type your comments here.");
    Interface* ip = GetCOREInterface();
    ASSERT_TRUE(ip->GetAcceleratorsEnabled());

    const int steps = theHold.NumUndoSteps();
    SetFocus(box);
    EXPECT_FALSE(ip->GetAcceleratorsEnabled());
    // The whole text is selected, so the first typed character replaces the default comment
    // instead of being inserted into it.
    SendMessage(box, EM_SETSEL, 0, -1);
    for (char c : std::string("Hi")) SendMessage(box, WM_CHAR, WPARAM(c), 0);
    // Character 13 is the Enter key, which the multi-line box stores as the two characters \r\n.
    SendMessage(box, WM_CHAR, 13, 0);
    SendMessage(box, WM_CHAR, WPARAM('!'), 0);
    // Every keystroke is stored at once, but recorded only when the edit ends.
    EXPECT_STREQ(notes->GetText(), "Hi\r\n!");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);
    // Losing the focus ends the edit. The four keystrokes become one step, and the host's
    // shortcuts are enabled again.
    SetFocus(nullptr);
    EXPECT_TRUE(ip->GetAcceleratorsEnabled());
    ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Edit Notes");

    ASSERT_TRUE(theHold.Undo());
    EXPECT_STREQ(notes->GetText(), "Type your comments here.");
    EXPECT_EQ(TextOf(dialog, 1277), "Type your comments here.");
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(TextOf(dialog, 1277), "Hi\r\n!");

    // A text set elsewhere shows in the box; focus without typing records
    // nothing.
    {
        // Recording is suspended, so the text set here adds no step and the count below still
        // stands at the one typed edit.
        HoldSuspendGuard guard;
        notes->SetText("From a script");
    }
    EXPECT_EQ(TextOf(dialog, 1277), "From a script");
    SetFocus(box);
    SetFocus(nullptr);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    Close(notes);
}

// Closing the rollout while the box has the focus must finish the edit just as leaving the box
// would: the text stays, one step is recorded and the shortcuts come back. If the close skipped
// this, the host would be left with its shortcuts off.
TEST_F(NotesRollout, ClosingWhileTypingKeepsTheEditAndGivesTheShortcutsBack) {
    auto* notes = NewItem<PFSubopNotes>();
    HWND dialog = Open(notes);
    ASSERT_NE(dialog, nullptr);
    HWND box = Item(dialog, 1277);
    SetFocus(box);
    SendMessage(box, EM_SETSEL, 0, -1);
    SendMessage(box, WM_CHAR, WPARAM('x'), 0);
    // Counted after the keystroke but before the close, so the extra step found below can only
    // come from Close.
    const int steps = theHold.NumUndoSteps();
    Close(notes);
    EXPECT_TRUE(GetCOREInterface()->GetAcceleratorsEnabled());
    EXPECT_STREQ(notes->GetText(), "x");
    ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
    // The rollout is closed here, so this undo works on the stored text with no window to update.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_STREQ(notes->GetText(), "Type your comments here.");

    // A change typed while the box has no focus is a step of its own.
    HWND again = Open(notes);
    ASSERT_NE(again, nullptr);
    // There is no SetFocus this time: the messages go straight to the box, so no later loss of
    // focus could end the edit and the step has to be recorded with the keystroke.
    SendMessage(Item(again, 1277), EM_SETSEL, 0, -1);
    SendMessage(Item(again, 1277), WM_CHAR, WPARAM('y'), 0);
    EXPECT_STREQ(notes->GetText(), "y");
    // The undo above took the count back to steps, so steps + 1 is the typed 'y' alone, already
    // recorded before the rollout closes.
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
    Close(notes);
}

}  // namespace
