// The Switch and Pipe rollouts on the headless window layer: the controls
// each state enables and shows, the lists that follow the parameters, the
// Switch's name dialogs (proposal, cancel, refused names, removal by button
// and by double click) and the Pipe's condition buttons, every edit one undo
// step that undo and redo take back and forth.
#include <strings.h>

#include <string>
#include <vector>

#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "suboperators/logic/PFSubopPipe.h"
#include "suboperators/logic/PFSubopSwitch.h"
#include "suboperators/logic/PipeRouting.h"
#include "tests/suboperators/logic/LogicTestSupport.h"

using namespace SubOperators;
namespace PR = SubOperators::PipeRouting;
using T = CVNRawDataType;
using Strings = std::vector<std::string>;

namespace {

// A missing control is reported as a failure and then counts as disabled, so the remaining checks
// of a loop still run.
bool SwitchControlEnabled(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    return control && IsWindowEnabled(control);
}

// IsWindowVisible also asks whether every parent is visible, so it would answer false for each
// control here. The style bit tells what the rollout itself decided.
bool Shown(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << id;
    // The control's own state: the command panel holding the rollout is
    // never on screen in the headless host.
    return control && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::string SwitchControlText(HWND dialog, int id) { return GetWindowTextString(GetDlgItem(dialog, id)); }

// Reads the entries in the order shown, so a test checks sorting as well as content. CB_GETLBTEXT
// is given no buffer size, so an entry must stay below 256 characters. Names from the Add dialog
// do, as they end at 126.
Strings ComboTexts(HWND dialog, int id) {
    Strings texts;
    const auto n = static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        SendDlgItemMessage(dialog, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    return texts;
}

// The list box version of ComboTexts, with the same limit of 255 characters for an entry.
Strings ListTexts(HWND dialog, int id) {
    Strings texts;
    const auto n = static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        SendDlgItemMessage(dialog, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    return texts;
}

// Answers -1 when no entry is selected.
int ComboSelection(HWND dialog, int id) { return int(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

// Sends a real mouse click to the middle of the button. It suits the modal dialogs, which are on
// screen; for the controls of a rollout use Press.
void ClickButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    RECT r;
    GetClientRect(button, &r);
    ui::Click(button, POINT{r.right / 2, r.bottom / 2});
}

// SwitchPipeRollout live in the host's command panel, which the headless host never
// shows, so injected mouse input cannot reach them: a press is what the
// control sends when clicked, and a disabled control sends nothing.
void Press(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    if (!IsWindowEnabled(control)) return;
    char className[32] = {};
    GetClassName(control, className, sizeof className);
    // BM_CLICK also toggles a check box before it notifies the parent, which the render switch
    // needs. A control of another class cannot be counted on to know that message, so its
    // notification goes straight to the dialog. Window class names ignore case, hence strcasecmp.
    if (strcasecmp(className, WC_BUTTON) == 0)
        SendMessage(control, BM_CLICK, 0, 0);
    else
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Centre of entry i of a list box, in its client coordinates.
POINT EntryCentre(HWND list, int i) {
    RECT r;
    SendMessage(list, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The user picks entry `index` of a drop-down: the selection and its
// notification, as the control sends them.
void ChooseEntry(HWND dialog, int id, int index) {
    // CB_SETCURSEL sent by a program raises no CBN_SELCHANGE. Without the second message the
    // drop-down would show the new entry while the parameter kept its old value.
    HWND combo = GetDlgItem(dialog, id);
    SendMessage(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Fixture for the rollout tests. Open starts editing an item and remembers it, the tests then work
// on the window it returns, and TearDown ends the editing. Edit and Quiet both set a parameter,
// the first as an undo step and the second without one, so that tests can count steps exactly.
class SwitchPipeRollout : public ::testing::Test {
public:
    static void SetUpTestSuite() { RegisterSubopsClasses(); }
    void SetUp() override {
        theHold.ClearHistory();  // no step of an earlier test's objects
        GetCOREInterface()->SetSpinnerPrecision(3);
        ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& request) {
            // Caption and text are joined so that one comparison checks both.
            boxes.push_back(request.caption + ": " + request.text);
            return IDOK;
        });
    }
    void TearDown() override {
        // Editing ends while the items are still alive, since the members, among them the owner of
        // the items, are destroyed only after TearDown. The responders go next because they refer
        // to the fixture and to locals of the finished test.
        for (CVNSimpleSubOperator* item : opened)
            item->EndEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        ui::SetDialogResponder(nullptr);
        ui::SetMessageBoxResponder(nullptr);
        theHold.ClearHistory();
    }

    // Opens the item's rollout and answers its window.
    HWND Open(CVNSimpleSubOperator* item) {
        item->BeginEditParams(static_cast<IObjParam*>(GetCOREInterface()), 0, nullptr);
        opened.push_back(item);
        // The map exists only while the item is being edited, so this comes after BeginEditParams.
        // Without a map the answer is null, which the tests check before using the window.
        IParamMap2* map = item->GetParamBlock(0)->GetMap(0);
        return map ? map->GetHWnd() : nullptr;
    }
    // A parameter change as the user makes it: one undo step.
    void Edit(CVNSimpleSubOperator* item, ParamID id, int value) {
        // Begin and Accept enclose the change, so one Undo takes it back.
        theHold.Begin();
        item->GetParamBlock(0)->SetValue(id, 0, value);
        theHold.Accept("Edit");
    }
    void Quiet(CVNSimpleSubOperator* item, ParamID id, int value) {
        // With the hold suspended nothing is recorded, and a step count taken before this call
        // stays valid.
        HoldSuspendGuard guard;
        item->GetParamBlock(0)->SetValue(id, 0, value);
    }

    Strings Names(PFSubopSwitch* relay) {
        Strings names;
        for (int i = 0; i < relay->NumChoices(); ++i) names.emplace_back(relay->GetChoiceName(i));
        return names;
    }
    Strings Lines(PFSubopPipe* pipe) {
        Strings lines;
        // Reads the lines from the parameter block, whereas ListTexts reads them from the window.
        // Comparing the two shows whether the list follows the parameter.
        IParamBlock2* block = pipe->GetParamBlock(0);
        for (int i = 0; i < block->Count(PFSubopPipe::kTexts); ++i)
            lines.emplace_back(block->GetStr(PFSubopPipe::kTexts, 0, i));
        return lines;
    }

    Owned owned;
    std::vector<CVNSimpleSubOperator*> opened;
    Strings boxes;
};

// ---- Switch ----

constexpr int kSwType = 1419, kSwAdd = 1420, kSwRemove = 1421, kSwActive = 1423, kSwCount = 1425, kSwShownRV = 1426,
              kSwLabel = 1348, kSwRV = 1513, kName = 1000, kInputList = 1427;

// The rollout is opened on an empty Switch and stays open, so each later check also shows that the
// window followed the change.
TEST_F(SwitchPipeRollout, SwitchControlsFollowTheNamesTypeAndRenderSwitch) {
    auto* relay = owned(new PFSubopSwitch);
    HWND dialog = Open(relay);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ComboTexts(dialog, kSwType), (Strings{"Boolean", "Complex", "Integer", "Matrix", "Object", "Pair",
                                                    "Quaternion", "Real", "Time", "Vector"}));
    // The entries are sorted by name, counted from 0, which puts Real at 7.
    EXPECT_EQ(ComboSelection(dialog, kSwType), 7);  // Real
    EXPECT_EQ(SwitchControlText(dialog, kSwCount), "0");
    // The label joins the letter of the type and the active input counted from 1. With no inputs
    // it reads 0; index 2 gives "R3:" and index 1 gives "R2:".
    EXPECT_EQ(SwitchControlText(dialog, kSwLabel), "R0:");
    EXPECT_TRUE(ComboTexts(dialog, kSwActive).empty());
    for (int id : {kSwLabel, kSwActive, kSwRemove, kSwRV, kSwShownRV}) EXPECT_FALSE(SwitchControlEnabled(dialog, id)) << id;
    EXPECT_TRUE(SwitchControlEnabled(dialog, kSwAdd));
    EXPECT_FALSE(Shown(dialog, kSwShownRV));

    for (const char* name : {"low", "mid", "high"}) relay->AddInput(name);
    Quiet(relay, PFSubopSwitch::kActiveInput, 2);
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"low", "mid", "high"}));
    EXPECT_EQ(ComboSelection(dialog, kSwActive), 2);
    EXPECT_EQ(SwitchControlText(dialog, kSwCount), "3");
    EXPECT_EQ(SwitchControlText(dialog, kSwLabel), "R3:");
    for (int id : {kSwLabel, kSwActive, kSwAdd, kSwRemove}) EXPECT_TRUE(SwitchControlEnabled(dialog, id)) << id;
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwRV)) << "the render switch needs exactly two inputs";
    ChooseEntry(dialog, kSwActive, 1);  // the user's choice of a name sets the index
    EXPECT_EQ(relay->GetParamBlock(0)->GetInt(PFSubopSwitch::kActiveInput, 0), 1);
    EXPECT_EQ(SwitchControlText(dialog, kSwLabel), "R2:");

    // The type's value is not its place in the drop-down: value 9 is shown as entry 4, Object. The
    // label's letter changes with it.
    Edit(relay, PFSubopSwitch::kType, 9);
    Quiet(relay, PFSubopSwitch::kActiveInput, 0);
    EXPECT_EQ(ComboSelection(dialog, kSwType), 4);
    EXPECT_EQ(SwitchControlText(dialog, kSwLabel), "O1:");

    // Two inputs: the switch can be turned on, and then it alone decides.
    relay->RemoveInput(2);
    // "low" and "mid" are left. Index 1 is set first because the checks below expect the render
    // switch to show it as entry 1, Viewport.
    Quiet(relay, PFSubopSwitch::kActiveInput, 1);
    EXPECT_TRUE(SwitchControlEnabled(dialog, kSwRV));
    Press(dialog, kSwRV);
    EXPECT_TRUE(relay->GetParamBlock(0)->GetInt(PFSubopSwitch::kRenderViewportSwitch, 0));
    // The list of names gives way to a Render/Viewport list in its place, which only displays and
    // cannot be used.
    EXPECT_FALSE(Shown(dialog, kSwActive));
    EXPECT_TRUE(Shown(dialog, kSwShownRV));
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwShownRV));
    EXPECT_EQ(ComboTexts(dialog, kSwShownRV), (Strings{"Render", "Viewport"}));
    EXPECT_EQ(ComboSelection(dialog, kSwShownRV), 1) << "the active input taken when the switch was turned on";
    // The render switch works with exactly two inputs, so adding and removing are blocked while it
    // is on.
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwAdd));
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwRemove));

    // Eight inputs: "Add Input" is disabled.
    Quiet(relay, PFSubopSwitch::kRenderViewportSwitch, 0);
    for (const char* name : {"c", "d", "e", "f", "g", "h"}) relay->AddInput(name);
    EXPECT_EQ(SwitchControlText(dialog, kSwCount), "8");
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwAdd));
}

TEST_F(SwitchPipeRollout, AddInputProposesANameAndAddsItInOneUndoStep) {
    auto* relay = owned(new PFSubopSwitch);
    HWND dialog = Open(relay);
    ASSERT_NE(dialog, nullptr);
    HWND main = GetCOREInterface()->GetMAXHWnd();
    // Owned dialogs are placed in the owner's client coordinates here.
    RECT mainRect;
    // The window's corner and its client origin differ by the frame. Both are needed below to work
    // out where the dialog should be.
    GetWindowRect(main, &mainRect);
    POINT mainOrigin{0, 0};
    ClientToScreen(main, &mainOrigin);
    // The dialog opens beside the cursor, so the cursor has to be placed before "Add Input" is
    // pressed.
    SetCursorPos(400, 300);

    int runs = 0;
    std::string answer;  // empty: cancel
    Strings proposals;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        EXPECT_EQ(r.templateId, 101);
        EXPECT_EQ(r.caption, "Add Switch Input");
        EXPECT_EQ(r.owner, main);
        EXPECT_EQ(GetFocus(), GetDlgItem(r.dialog, kName)) << "the name box has the focus";
        if (runs == 1) {  // next to the cursor
            RECT placed;
            GetWindowRect(r.dialog, &placed);
            // The expected corner is 80 left of and 78 above the cursor, taken relative to the
            // main window's corner and moved by its client origin. With the window at 0 and its
            // client area starting at 4, left would be 400 - 80 - 0 + 4 = 324.
            EXPECT_EQ(placed.left, 400 - 80 - mainRect.left + mainOrigin.x);
            EXPECT_EQ(placed.top, 300 - 78 - mainRect.top + mainOrigin.y);
        }
        // The proposal is read before the answer overwrites it.
        proposals.push_back(SwitchControlText(r.dialog, kName));
        if (answer.empty()) {
            ui::KeyPress(VK_ESCAPE);  // Escape cancels, as the Cancel button does
            return;
        }
        SetDlgItemText(r.dialog, kName, answer.c_str());
        ClickButton(r.dialog, IDOK);
    });

    // Steps are compared with this count, so a cancelled dialog has to leave it as it is.
    const int steps = theHold.NumUndoSteps();
    Press(dialog, kSwAdd);  // cancelled
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Names(relay).empty());
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    answer = "Fast";
    Press(dialog, kSwAdd);
    answer = "Slow";
    Press(dialog, kSwAdd);
    // The number follows the count of inputs, not the names in use. The cancelled dialog and the
    // first real one both see no inputs and propose "Input1"; after "Fast" there is one input, so
    // "Input2" comes next although "Input1" was never taken.
    EXPECT_EQ(proposals, (Strings{"Input1", "Input1", "Input2"}));
    EXPECT_EQ(Names(relay), (Strings{"Fast", "Slow"}));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 2);
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"Fast", "Slow"}));
    EXPECT_EQ(SwitchControlText(dialog, kSwCount), "2");

    theHold.Undo();
    // Only "Slow" goes, since each name was a step of its own. The drop-down and the count follow
    // the undo without the rollout being opened again.
    EXPECT_EQ(Names(relay), (Strings{"Fast"}));
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"Fast"}));
    EXPECT_EQ(SwitchControlText(dialog, kSwCount), "1");
    theHold.Redo();
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"Fast", "Slow"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SwitchPipeRollout, RefusedAndOddNamesChangeNothingOrAreBounded) {
    auto* relay = owned(new PFSubopSwitch);
    HWND dialog = Open(relay);
    ASSERT_NE(dialog, nullptr);
    relay->AddInput("Fast");
    std::string answer;
    // Always confirms, so here an empty answer is typed as an empty name and does not cancel.
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        SetDlgItemText(r.dialog, kName, answer.c_str());
        ClickButton(r.dialog, IDOK);
    });
    struct Case {
        std::string typed;
        bool added;
    };
    const std::string longName(200, 'x');
    // The cases build on each other in one Switch. "fast" differs from "Fast" by case and is
    // added; the first empty name is added, and the second is refused because the first is still
    // there.
    for (const Case& c :
         {Case{"Fast", false}, Case{"fast", true}, Case{"", true}, Case{"", false}, Case{longName, true}}) {
        boxes.clear();
        answer = c.typed;
        const int steps = theHold.NumUndoSteps();
        const int before = relay->NumInputs();
        Press(dialog, kSwAdd);
        EXPECT_EQ(relay->NumInputs(), before + (c.added ? 1 : 0)) << c.typed.size();
        // A refused name must not leave an empty undo step behind.
        EXPECT_EQ(theHold.NumUndoSteps(), steps + (c.added ? 1 : 0));
        // An accepted name shows no box, and a refused one shows exactly one.
        EXPECT_EQ(boxes, c.added ? Strings{} : Strings{"Riredove Zava: Can not add input with existing name."});
    }
    // The dialog takes at most 126 characters of a name.
    EXPECT_EQ(Names(relay).back(), std::string(126, 'x'));
}

TEST_F(SwitchPipeRollout, RemoveInputTakesTheChosenEntryWithItsWire) {
    auto* relay = owned(new PFSubopSwitch);
    std::vector<TestSubOp*> sources;
    for (const char* name : {"a", "b", "c"}) {
        // Added before the guard of this pass exists, so each name is recorded for undo while its
        // wire is not.
        relay->AddInput(name);
        sources.push_back(MakeSource(owned, T::Real, [] { return MakeValues<float>(T::Real, {1.0f}); }));
        HoldSuspendGuard guard;
        relay->SetInputNode(int(sources.size()) - 1, sources.back());
    }
    HWND dialog = Open(relay);
    ASSERT_NE(dialog, nullptr);

    // What the responder does with the next dialog. The test sets it before each press of "Remove
    // Input", and the steps depend on the names that the earlier ones left.
    enum class Answer { Cancel, NoSelectionThenFirst, DoubleClickLast, Preselected };
    Answer answer = Answer::Cancel;
    Strings listed;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        EXPECT_EQ(r.templateId, 371);
        EXPECT_EQ(r.caption, "Select Input");
        HWND list = GetDlgItem(r.dialog, kInputList);
        // Copied out while the dialog is open, because its list is gone once the press returns.
        listed = ListTexts(r.dialog, kInputList);
        const auto selected = int(SendMessage(list, LB_GETCURSEL, 0, 0));
        switch (answer) {
            case Answer::Cancel:
                ClickButton(r.dialog, IDCANCEL);
                break;
            case Answer::NoSelectionThenFirst:
                EXPECT_EQ(selected, -1) << "several entries: none preselected";
                ClickButton(r.dialog, IDOK);
                // OK without a selection must leave the dialog open, as the same dialog is then
                // used to pick entry 0 and confirm.
                EXPECT_TRUE(IsWindowVisible(r.dialog)) << "Remove without a choice does nothing";
                ui::Click(list, EntryCentre(list, 0));
                ClickButton(r.dialog, IDOK);
                break;
            case Answer::DoubleClickLast:
                // By now "b" and "c" are left, so entry 1 is "c". The double click both chooses
                // and confirms, with no button pressed.
                ui::DoubleClick(list, EntryCentre(list, 1));
                break;
            case Answer::Preselected:
                EXPECT_EQ(selected, 0) << "a single entry is preselected";
                ClickButton(r.dialog, IDOK);
                break;
        }
    });

    const int steps = theHold.NumUndoSteps();
    Press(dialog, kSwRemove);
    EXPECT_EQ(listed, (Strings{"a", "b", "c"}));
    EXPECT_EQ(Names(relay), (Strings{"a", "b", "c"}));
    // Cancelling removes nothing and records nothing.
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    answer = Answer::NoSelectionThenFirst;
    Press(dialog, kSwRemove);
    EXPECT_EQ(Names(relay), (Strings{"b", "c"}));
    // With "a" gone, "b" is input 0 and keeps its source, which was at index 1.
    EXPECT_EQ(relay->GetInputNode(0), sources[1]) << "the wires move with their names";
    EXPECT_EQ(relay->GetInputNode(1), sources[2]);
    EXPECT_EQ(relay->GetInputNode(2), nullptr);
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"b", "c"}));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);

    answer = Answer::DoubleClickLast;
    Press(dialog, kSwRemove);
    EXPECT_EQ(Names(relay), (Strings{"b"}));

    answer = Answer::Preselected;
    Press(dialog, kSwRemove);
    EXPECT_TRUE(Names(relay).empty());
    // Nothing is left to remove, so the button is disabled.
    EXPECT_FALSE(SwitchControlEnabled(dialog, kSwRemove));

    // Three removals take three undo steps, and each brings back a name together with its wire.
    for (int i = 0; i < 3; ++i) theHold.Undo();
    EXPECT_EQ(Names(relay), (Strings{"a", "b", "c"}));
    EXPECT_EQ(relay->GetInputNode(0), sources[0]);
    EXPECT_EQ(relay->GetInputNode(2), sources[2]);
    EXPECT_EQ(ComboTexts(dialog, kSwActive), (Strings{"a", "b", "c"}));
    // One redo repeats only the first removal, that of "a".
    theHold.Redo();
    EXPECT_EQ(Names(relay), (Strings{"b", "c"}));
}

TEST_F(SwitchPipeRollout, ASwitchSharingItsBlockAsksOnce) {
    auto* first = owned(new PFSubopSwitch);
    auto* second = owned(new PFSubopSwitch);
    {
        HoldSuspendGuard guard;
        // Both Switches now use the same parameter block, so a name added through one appears in
        // the other. The guard keeps the exchange out of the undo history.
        second->ReplaceReference(0, first->GetParamBlock(0));
    }
    HWND dialog = Open(first);
    ASSERT_NE(dialog, nullptr);
    int runs = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        ClickButton(r.dialog, IDOK);
    });
    Press(dialog, kSwAdd);
    // The press concerns a block that two Switches share, yet it may open only one dialog. A
    // second one would raise the count to 2 and could leave another name in both.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Names(first), (Strings{"Input1"}));
    EXPECT_EQ(Names(second), (Strings{"Input1"}));
}

// ---- Pipe ----

constexpr int kPiData = 1419, kPiValve = 1426, kPiVector = 1139, kPiInteger = 1140, kPiList = 1510, kPiRemove = 1507,
              kPiRemoveAll = 1508, kPiAdd = 1509, kPiRate = 1512, kPiUnits = 1138;

// Goes through the valve kinds in one open rollout and checks after each choice which controls are
// shown, enabled and relabelled. Nothing is reset between the cases, so controls of the previous
// kind must go away by themselves.
TEST_F(SwitchPipeRollout, PipeControlsFollowTheValveKind) {
    auto* pipe = owned(new PFSubopPipe);
    HWND dialog = Open(pipe);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ComboTexts(dialog, kPiData),
              (Strings{"Boolean", "Complex", "Integer", "Matrix", "Pair", "Quaternion", "Real", "Time", "Vector"}));
    EXPECT_EQ(ComboTexts(dialog, kPiValve),
              (Strings{"Angle", "Boolean", "Float", "Integer", "Percent", "Time", "Vector", "World Unit"}));
    EXPECT_EQ(ComboTexts(dialog, kPiUnits), (Strings{"Frame", "Second", "Tick"}));

    struct Spinner {
        int kind, edit, spin;
    };
    // For each valve kind, the ids of its edit box and of the spinner beside it.
    const Spinner spinners[] = {{PR::kAngle, 1116, 1115},   {PR::kFloat, 1382, 1383}, {PR::kInteger, 1109, 1110},
                                {PR::kPercent, 1114, 1113}, {PR::kTime, 1107, 1108},  {PR::kWorldUnit, 1112, 1111}};
    struct Case {
        int kind;
        int choice;  // its entry in the drop-down
        bool vectorShown, vectorEnabled, integerShown, add;
        const char* rateText;
        bool rate;
        std::size_t lines;
    };
    // The order matters at the end: Time comes just before Percent, so one undo after the loop
    // must return to Time. The line counts are those without any condition: two for Boolean, six
    // for Vector and one for the others.
    const Case cases[] = {
        {PR::kBoolean, 1, true, false, false, false, "Condition Is Speed Value", false, 2},
        {PR::kVector, 6, true, true, false, false, "Condition Is Speed Value", false, 6},
        {PR::kInteger, 3, false, false, true, true, "Condition Is Speed Value", false, 1},
        {PR::kAngle, 0, true, false, false, true, "Condition Is Spin Rate", true, 1},
        {PR::kWorldUnit, 7, true, false, false, true, "Condition Is Speed Value", true, 1},
        {PR::kTime, 5, true, false, false, true, "Condition Is Speed Value", false, 1},
        {PR::kPercent, 4, true, false, false, true, "Condition Is Speed Value", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ChooseEntry(dialog, kPiValve, c.choice);  // the user's choice, one undo step
        // The choice is a place in the sorted list, so the stored kind is checked against the
        // constant rather than the index.
        EXPECT_EQ(pipe->GetParamBlock(0)->GetInt(PFSubopPipe::kValveType, 0), c.kind);
        EXPECT_EQ(ListTexts(dialog, kPiList).size(), c.lines);
        EXPECT_EQ(ListTexts(dialog, kPiList), Lines(pipe));
        EXPECT_EQ(Shown(dialog, kPiVector), c.vectorShown);
        EXPECT_EQ(SwitchControlEnabled(dialog, kPiVector), c.vectorEnabled);
        EXPECT_EQ(Shown(dialog, kPiInteger), c.integerShown);
        EXPECT_EQ(SwitchControlEnabled(dialog, kPiInteger), c.integerShown);
        EXPECT_EQ(SwitchControlEnabled(dialog, kPiAdd), c.add);
        EXPECT_FALSE(SwitchControlEnabled(dialog, kPiRemove)) << "one line: nothing to remove";
        EXPECT_FALSE(SwitchControlEnabled(dialog, kPiRemoveAll));
        for (const Spinner& s : spinners) {
            const bool mine = s.kind == c.kind;
            // Boolean has no spinner of its own and keeps the Integer one in view, but disabled:
            // 1109 and 1110 are shown, and 1109 cannot be used.
            const bool shown = mine || (c.kind == PR::kBoolean && s.kind == PR::kInteger);
            EXPECT_EQ(Shown(dialog, s.edit), shown) << s.edit;
            EXPECT_EQ(Shown(dialog, s.spin), shown) << s.spin;
            EXPECT_EQ(SwitchControlEnabled(dialog, s.edit), mine) << s.edit;
        }
        EXPECT_EQ(SwitchControlText(dialog, kPiRate), c.rateText);
        // These three controls are enabled together, and only for Angle and World Unit.
        for (int id : {kPiRate, 1137, kPiUnits}) EXPECT_EQ(SwitchControlEnabled(dialog, id), c.rate) << id;
    }
    // Without conditions a single stream takes everything. It is called R2 because number 1
    // belongs to the valve input.
    EXPECT_EQ(Lines(pipe), (Strings{"R2 - All"}));
    // Each choice was one undo step that rebuilt the lines; undoing the last
    // brings back the Time valve's line.
    theHold.Undo();
    EXPECT_EQ(pipe->GetParamBlock(0)->GetInt(PFSubopPipe::kValveType, 0), PR::kTime);
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"R2 - All"}));
    // The edit box of the Time valve is back in use, so undo refreshed the controls as well as the
    // list.
    EXPECT_TRUE(SwitchControlEnabled(dialog, 1107));
}

TEST_F(SwitchPipeRollout, PipeButtonsEditTheConditionsInUndoSteps) {
    auto* pipe = owned(new PFSubopPipe);
    HWND dialog = Open(pipe);
    ASSERT_NE(dialog, nullptr);
    ChooseEntry(dialog, kPiValve, 2);  // Float
    // Sets the value without an undo step and then presses "Add", so any new step comes from the
    // button.
    auto add = [&](float value) {
        {
            HoldSuspendGuard guard;
            pipe->GetParamBlock(0)->SetValue(PFSubopPipe::kFloatValue, 0, value);
        }
        Press(dialog, kPiAdd);
    };
    // Taken after the valve was chosen, since that choice is a step too.
    const int steps = theHold.NumUndoSteps();
    for (float v : {5.0f, 1.0f, 3.0f}) add(v);
    // The values were added as 5, 1, 3 and are listed in rising order. Each gives one "<=" line,
    // and a last line takes whatever is above the greatest, so three values make four lines.
    const Strings four{"R2 if R1 <= 1", "R3 if R1 <= 3", "R4 if R1 <= 5", "R5 if R1 > 5"};
    EXPECT_EQ(ListTexts(dialog, kPiList), four);
    // The valve is R1 and the four streams are R2 to R5.
    EXPECT_EQ(pipe->NumInputs(), 5);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 3);
    EXPECT_TRUE(SwitchControlEnabled(dialog, kPiRemove));
    EXPECT_TRUE(SwitchControlEnabled(dialog, kPiRemoveAll));

    add(3.0f);  // a value already there is refused without an undo step
    EXPECT_EQ(ListTexts(dialog, kPiList), four);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 3);

    // "Remove" without a chosen line does nothing; the last line removes the
    // greatest value.
    SendDlgItemMessage(dialog, kPiList, LB_SETCURSEL, WPARAM(-1), 0);
    Press(dialog, kPiRemove);
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 3);
    SendDlgItemMessage(dialog, kPiList, LB_SETCURSEL, 3, 0);
    Press(dialog, kPiRemove);
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"R2 if R1 <= 1", "R3 if R1 <= 3", "R4 if R1 > 3"}));
    EXPECT_EQ(theHold.NumUndoSteps(), steps + 4);
    theHold.Undo();
    EXPECT_EQ(ListTexts(dialog, kPiList), four);
    // The removal is repeated so that the next part starts from two values, which give three
    // lines.
    theHold.Redo();
    EXPECT_EQ(Lines(pipe).size(), 3u);

    Press(dialog, kPiRemoveAll);
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"R2 - All"}));
    EXPECT_FALSE(SwitchControlEnabled(dialog, kPiRemoveAll));
    EXPECT_TRUE(SwitchControlEnabled(dialog, kPiAdd));
    // "Remove All" was one step, so a single undo brings both values back.
    theHold.Undo();
    EXPECT_EQ(Lines(pipe).size(), 3u);
    EXPECT_TRUE(SwitchControlEnabled(dialog, kPiRemoveAll));

    // Seven values give eight lines: "Add" is disabled and a click on it is lost.
    for (float v : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f}) add(v);
    EXPECT_EQ(Lines(pipe).size(), 8u);
    EXPECT_FALSE(SwitchControlEnabled(dialog, kPiAdd));
    const int full = theHold.NumUndoSteps();
    // Press sends nothing to a disabled control, and the value itself is set without a step, so
    // neither the step count nor the table may change.
    add(60.0f);
    EXPECT_EQ(theHold.NumUndoSteps(), full);
    EXPECT_EQ(pipe->GetParamBlock(0)->Count(PFSubopPipe::kFloatConditions), 7);
}

// Follows one Integer valve through its two modes, then switches to a Vector valve and checks that
// the lines are written anew each time.
TEST_F(SwitchPipeRollout, PipeModeDropDownsRebuildTheLines) {
    auto* pipe = owned(new PFSubopPipe);
    HWND dialog = Open(pipe);
    ASSERT_NE(dialog, nullptr);
    // The two drop-downs hold different lists, so Integer is entry 2 for the data and entry 3 for
    // the valve.
    ChooseEntry(dialog, kPiData, 2);   // Integer streams
    ChooseEntry(dialog, kPiValve, 3);  // Integer valve
    for (int v : {7, 2}) {
        Quiet(pipe, PFSubopPipe::kIntegerValue, v);
        Press(dialog, kPiAdd);
    }
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"I2 if I1 <= 2", "I3 if I1 <= 7", "I4 if I1 > 7"}));
    EXPECT_EQ(ComboTexts(dialog, kPiInteger), (Strings{"Intervals", "Exact Match"}));
    ChooseEntry(dialog, kPiInteger, 1);
    // The same two values now stand for themselves instead of limits. A valve value of 5 would go
    // to I3 under "Intervals", being at most 7, but to I4 under "Exact Match", where it equals
    // neither.
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"I2 if I1 = 2", "I3 if I1 = 7", "I4 for All Others"}));
    // Takes back only the choice of mode, and the lines return with it.
    theHold.Undo();
    EXPECT_EQ(ListTexts(dialog, kPiList), (Strings{"I2 if I1 <= 2", "I3 if I1 <= 7", "I4 if I1 > 7"}));

    ChooseEntry(dialog, kPiValve, 6);  // Vector: three streams, two lines each
    // In this mode the smallest component chooses the stream: a valve of (1, 2, 3) fits the two
    // lines of I2, because x is below both y and z.
    ChooseEntry(dialog, kPiVector, 2);
    EXPECT_EQ(ListTexts(dialog, kPiList),
              (Strings{"I2 if (V1.x < V1.y)", "   and (V1.x < V1.z)", "I3 if (V1.y < V1.x)", "   and (V1.y < V1.z)",
                       "I4 if (V1.z < V1.x)", "   and (V1.z < V1.y)"}));
    // Six lines but only three streams, as each pair of lines is one condition. With the valve
    // that makes four inputs.
    EXPECT_EQ(pipe->NumInputs(), 4);
    // The integer table kept its values.
    EXPECT_EQ(pipe->GetParamBlock(0)->Count(PFSubopPipe::kIntegerConditions), 2);
}

}  // namespace
