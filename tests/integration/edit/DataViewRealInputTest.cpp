// The Data View's rollout pane under a person's mouse and keyboard: the
// editor runs the demo scene on an X server of the test's own, without a
// window manager, and every input goes through the server (XTest), never as
// messages or SDL events pushed into the queue. A Scalar is added to the
// Launch operator and chosen with a click on its box; its parameters show
// in the real Data View's rollout pane, where each row clicks, types or
// turns the wheel on one control (drop-down list, radio buttons, check box,
// the pane's own scrolling, spinner, edit field, push button and check
// button) and asserts the control's state and the Scalar's parameter after.
// Another session pastes an instance of "Upward" from the graph's menu,
// makes it unique from its own menu and clicks E1 in the pane: the chosen
// box takes the edit, "Upward" keeps its value.
// The session runs in a forked child (the X client libraries SDL loads must
// not disturb the leak checker) and writes the rows that failed to a pipe,
// one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/EditSession.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestOnWindow.h"

namespace edit_test {

namespace {

// The Scalar's class and what its rollout holds: the controls' ids and the
// parameters they drive.
constexpr Class_ID kScalarClass(0x43ca070a, 0x21083d00);
enum : int {
    kOutputTypeList = 1136,
    kFalseRadio = 1379,
    kTrueRadio = 1378,
    kSpeedCheck = 1384,
    kSeedEdit = 1040,
    kSeedSpinner = 1041,
    kNewSeedButton = 1042,
    kUseE1Button = 1501,
};
enum : ParamID {
    kOutputTypeParam = 0,
    kBooleanValueParam = 3,
    kUseAsSpeedParam = 14,
    kRandomSeedParam = 19,
    kUseE1Param = 20,
};
// The Output Type list's entries in order, and the values they store.
const char* const kTypeNames[] = {"Angle", "Boolean", "Float", "Integer", "Percent", "Time", "World Unit"};
const int kTypeValues[] = {6, 0, 2, 1, 5, 3, 4};

// The graph window's box: a 7-pixel socket row above a 25-pixel body.
constexpr int kSocketRow = 7, kBody = 25;
// A point of the screen (1280x1024) where no window of the editor lies.
constexpr int kDesktopX = 700, kDesktopY = 1000;

int g_report = -1;

POINT Centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND DroppedList() {
    HWND tops[64];
    const int n = ui::TopLevelWindows(tops, 64);
    for (int i = 0; i < n && i < 64; ++i)
        if (WindowClassName(tops[i]) == "ComboLBox" && IsWindowVisible(tops[i])) return tops[i];
    return nullptr;
}

class Rows {
public:
    Rows(EditSession& session, XTestInput& x) : session_(session), x_(x) {}

    template <class Seen>
    bool StepUntil(Seen seen, int rounds = 150) {
        for (int i = 0; i < rounds && !seen(); ++i) RealSteps(session_, 1);
        return seen();
    }
    void Check(bool ok, const std::string& row) {
        if (ok) return;
        const std::string line = row + "\n";
        failed_ = true;
        if (write(g_report, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
    }
    bool Failed() const { return failed_; }
    void Click(HWND control) { ClickOnWindow(x_, control, Centre(control), Pass()); }
    // The program's loop while the hand waits for a window it aims at.
    std::function<void()> Pass() {
        return [this] { RealSteps(session_, 1); };
    }
    int Param(ParamID id) { return block_ ? block_->GetInt(id, 0) : -1; }

    // A drag with the left button from a point of `window`. A drag runs a
    // loop of its own once the pointer moves with the button held: the hand
    // moves from another thread, as a person's hand goes on while the
    // program runs.
    void Drag(HWND window, POINT from, POINT to) {
        AwaitWindowShown(x_, window, from, Pass());
        std::atomic<bool> handDone{false};
        std::thread hand([&] {
            auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
            x_.MoveTo(from.x, from.y);
            pause();
            x_.Button(1, true);
            pause();
            for (int i = 1; i <= 8; ++i) {
                x_.MoveTo(from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
                pause();
            }
            x_.Button(1, false);
            handDone = true;
        });
        StepUntil([&] { return handDone.load(); }, 500);
        hand.join();
        RealSteps(session_, 5);
    }

    // Drags a Scalar from the depot onto free graph space, as a person adds
    // one, clicks its box and finds its rollout in the Data View's pane.
    bool Choose(HWND frame, ICVNDataOperator* op) {
        frame_ = frame;
        HWND graph = nullptr, depot = nullptr;
        for (HWND child : DescendantWindows(frame)) {
            if (GetWindowTextString(child) == "DataMap") graph = child;
            if (WindowClassName(child) == ROLLUPWINDOWCLASS) pane_ = child;
            if (WindowClassName(child) == WC_LISTVIEW && IsWindowVisible(child)) depot = child;
        }
        int entry = -1;
        for (int i = 0; i < op->NumSubOperatorClasses() && entry < 0; ++i)
            if (const char* name = op->SubOperatorName(i); name && std::string(name) == "Scalar") entry = i;
        RECT r{};
        if (!graph || !pane_ || !depot || entry < 0 || !ListView_GetItemRect(depot, entry, &r, LVIR_BOUNDS)) {
            Check(false, "the Data View shows no graph, rollout pane or depot entry for the Scalar");
            return false;
        }
        POINT from{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(depot, &from);
        // Free space right of the boxes of Launch's middle row.
        POINT to{360 - op->GetPDViewScrollX(), 110 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &to);
        const int before = op->NumSubOperators();
        Drag(depot, from, to);
        ReferenceTarget* made = nullptr;
        StepUntil([&] {
            for (int i = 0; i < op->NumSubOperators() && !made; ++i)
                if (op->GetSubOperator(i)->ClassID() == kScalarClass) made = op->GetSubOperator(i);
            return made != nullptr;
        });
        IPDViewItem* item = ItemOf(made);
        if (!item || op->NumSubOperators() != before + 1) {
            Check(false, "a Scalar dragged from the depot onto the graph is added to Launch");
            return false;
        }
        block_ = made->GetParamBlock(0);
        // A click in free space, then on the new box.
        ClickOnWindow(x_, graph, POINT{to.x, to.y + 120}, Pass());
        RealSteps(session_, 5);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        POINT box{x + item->GetWidth() / 2 - op->GetPDViewScrollX(), y + kSocketRow + kBody / 2 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &box);
        ClickOnWindow(x_, graph, box, Pass());
        const bool shown = StepUntil([&] { return (rollout_ = RolloutHolding(kOutputTypeList)) != nullptr; });
        if (!shown) {
            ui::WriteWindowPng(frame, BuildPath("data-view-after-box-click.png"));
            Check(false, "a click on the Scalar's box at " + std::to_string(box.x) + "," + std::to_string(box.y) +
                             " shows its rollout in the Data View's pane");
        }
        return shown;
    }

    void DropDown() {
        HWND combo = GetDlgItem(rollout_, kOutputTypeList);
        auto dropped = [&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };
        auto chosen = [&] { return int(SendMessage(combo, CB_GETCURSEL, 0, 0)); };
        auto shows = [&](int entry) {
            return chosen() == entry && GetWindowTextString(combo) == kTypeNames[entry] &&
                   Param(kOutputTypeParam) == kTypeValues[entry];
        };
        // A click drops the list, a click on "Float" takes it.
        Click(combo);
        StepUntil([&] { return DroppedList() != nullptr; });
        RealSteps(session_, 10);
        HWND list = DroppedList();
        Check(list != nullptr, "drop-down list: a click on Output Type drops its list");
        if (list) {
            const int h = int(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
            POINT entry{4, 2 * h + h / 2};
            ClientToScreen(list, &entry);
            ClickOnWindow(x_, list, entry, Pass());
        }
        Check(StepUntil([&] { return !dropped() && shows(2); }),
              "drop-down list: a click on \"Float\" takes it, closes the list and makes the Scalar a Float");
        // Keys and the wheel on the focused field.
        x_.Key(XK_Down);
        Check(StepUntil([&] { return shows(3); }), "drop-down list: Down makes it an Integer");
        const POINT field = Centre(combo);
        WheelOnWindow(x_, combo, field, 1, Pass());
        Check(StepUntil([&] { return shows(2); }), "drop-down list: the wheel away from the person makes it a Float again");
        // A click on the desktop closes the dropped list unchanged.
        Click(combo);
        StepUntil(dropped);
        RealSteps(session_, 10);
        x_.Click(kDesktopX, kDesktopY);
        Check(StepUntil([&] { return !dropped(); }) && shows(2),
              "drop-down list: a click on the desktop closes it, the Scalar still a Float");
    }

    void Radio() {
        // Boolean: the list dropped with a click, Up and Return.
        HWND combo = GetDlgItem(rollout_, kOutputTypeList);
        Click(combo);
        StepUntil([&] { return DroppedList() != nullptr; });
        x_.Key(XK_Up);
        x_.Key(XK_Return);
        Check(StepUntil([&] { return Param(kOutputTypeParam) == kTypeValues[1]; }),
              "drop-down list: Up and Return on the dropped list make it a Boolean");
        HWND no = GetDlgItem(rollout_, kFalseRadio), yes = GetDlgItem(rollout_, kTrueRadio);
        Check(StepUntil([&] { return IsWindowVisible(no) && IsWindowVisible(yes); }),
              "radio button: a Boolean shows False and True");
        Click(no);
        Check(StepUntil([&] { return Param(kBooleanValueParam) == 0; }) &&
                  IsDlgButtonChecked(rollout_, kFalseRadio) == BST_CHECKED &&
                  IsDlgButtonChecked(rollout_, kTrueRadio) == BST_UNCHECKED,
              "radio button: a click on False chooses it and the value is false");
        Click(yes);
        Check(StepUntil([&] { return Param(kBooleanValueParam) == 1; }) &&
                  IsDlgButtonChecked(rollout_, kTrueRadio) == BST_CHECKED &&
                  IsDlgButtonChecked(rollout_, kFalseRadio) == BST_UNCHECKED,
              "radio button: a click on True chooses it and the value is true");
    }

    void CheckBox() {
        // World Unit, five steps down from Boolean with the field focused.
        HWND combo = GetDlgItem(rollout_, kOutputTypeList);
        Click(combo);
        StepUntil([&] { return DroppedList() != nullptr; });
        x_.Key(XK_Escape);
        StepUntil([&] { return DroppedList() == nullptr; });
        for (int i = 0; i < 5; ++i) x_.Key(XK_Down);
        Check(StepUntil([&] { return Param(kOutputTypeParam) == kTypeValues[6]; }),
              "drop-down list: five Downs from Boolean make it a World Unit");
        HWND speed = GetDlgItem(rollout_, kSpeedCheck);
        Check(StepUntil([&] { return IsWindowEnabled(speed) != FALSE; }),
              "check box: \"Use As Speed Value\" is enabled for a World Unit");
        Click(speed);
        Check(StepUntil([&] { return Param(kUseAsSpeedParam) == 1; }) &&
                  IsDlgButtonChecked(rollout_, kSpeedCheck) == BST_CHECKED,
              "check box: a click checks \"Use As Speed Value\" and sets it");
        x_.Key(XK_space);
        Check(StepUntil([&] { return Param(kUseAsSpeedParam) == 0; }) &&
                  IsDlgButtonChecked(rollout_, kSpeedCheck) == BST_UNCHECKED,
              "check box: Space clears it again");
    }

    // The frame made lower by its bottom edge, the seed's row no longer
    // fits the pane; the wheel over the pane scrolls it until it shows.
    void ScrollToSeed() {
        IRollupWindow* rollup = GetIRollup(pane_);
        HWND spinner = GetDlgItem(rollout_, kSeedSpinner);
        auto shown = [&] {
            RECT s{}, p{};
            GetWindowRect(spinner, &s);
            GetWindowRect(pane_, &p);
            return s.top >= p.top && s.bottom <= p.bottom;
        };
        RECT f{};
        GetWindowRect(frame_, &f);
        Drag(frame_, POINT{(f.left + f.right) / 2, f.bottom - 2}, POINT{(f.left + f.right) / 2, f.bottom - 2 - 280});
        RECT lower{};
        GetWindowRect(frame_, &lower);
        Check(lower.bottom < f.bottom - 200 && !shown(),
              "rollout pane: the frame made lower by its bottom edge no longer shows the seed's row");
        const int before = rollup ? rollup->GetScrollPos() : 0;
        const POINT middle = Centre(pane_);
        for (int i = 0; i < 12 && !shown(); ++i) {
            // Over the pane's margin, clear of the controls.
            RECT p{};
            GetWindowRect(pane_, &p);
            WheelOnWindow(x_, pane_, POINT{p.left + 3, middle.y}, -1, Pass());
            RealSteps(session_, 3);
        }
        Check(shown() && rollup && rollup->GetScrollPos() > before,
              "rollout pane: the wheel scrolls the pane to the seed's row");
        if (rollup) ReleaseIRollup(rollup);
    }

    void SpinnerAndEdit() {
        ScrollToSeed();
        HWND spinner = GetDlgItem(rollout_, kSeedSpinner), edit = GetDlgItem(rollout_, kSeedEdit);
        const int seed = Param(kRandomSeedParam);
        RECT r{};
        GetWindowRect(spinner, &r);
        const int x = (r.left + r.right) / 2, h = r.bottom - r.top;
        ClickOnWindow(x_, spinner, POINT{x, r.top + h / 4}, Pass());
        Check(StepUntil([&] { return Param(kRandomSeedParam) == seed + 1; }) &&
                  GetWindowTextString(edit) == std::to_string(seed + 1),
              "spinner: a click on the seed's upper half steps it up by one");
        ClickOnWindow(x_, spinner, POINT{x, r.bottom - h / 4}, Pass());
        Check(StepUntil([&] { return Param(kRandomSeedParam) == seed; }) &&
                  GetWindowTextString(edit) == std::to_string(seed),
              "spinner: a click on its lower half steps it back");
        // The edit field: the old number taken away, a new one typed, Return.
        Click(edit);
        RealSteps(session_, 3);
        x_.Key(XK_End);
        for (int i = 0; i < 12; ++i) x_.Key(XK_BackSpace);
        for (KeySym k : {XK_4, XK_3, XK_2, XK_1}) x_.Key(k);
        x_.Key(XK_Return);
        ISpinnerControl* spin = GetISpinner(spinner);
        Check(StepUntil([&] { return Param(kRandomSeedParam) == 4321; }) && spin && spin->GetIVal() == 4321,
              "edit field: 4321 typed into the seed and Return set it");
        if (spin) ReleaseISpinner(spin);
    }

    void Buttons() {
        // "New" draws a new seed.
        HWND edit = GetDlgItem(rollout_, kSeedEdit);
        Click(GetDlgItem(rollout_, kNewSeedButton));
        Check(StepUntil([&] { return Param(kRandomSeedParam) != 4321; }) &&
                  GetWindowTextString(edit) == std::to_string(Param(kRandomSeedParam)),
              "push button: a click on New draws a new seed");
        // E1 is a check button: it stays in and sets its parameter.
        HWND e1 = GetDlgItem(rollout_, kUseE1Button);
        ICustButton* button = GetICustButton(e1);
        Click(e1);
        Check(StepUntil([&] { return Param(kUseE1Param) == 1; }) && button && button->IsChecked(),
              "check button: a click on E1 puts it in and uses the socket");
        Click(e1);
        Check(StepUntil([&] { return Param(kUseE1Param) == 0; }) && button && !button->IsChecked(),
              "check button: a second click lets it out");
        if (button) ReleaseICustButton(button);
    }

private:
    // The pane's rollout that holds a control of this id.
    HWND RolloutHolding(int id) {
        IRollupWindow* rollup = GetIRollup(pane_);
        HWND found = nullptr;
        for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
            if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id) && IsWindowVisible(dlg)) found = dlg;
        if (rollup) ReleaseIRollup(rollup);
        return found;
    }

    EditSession& session_;
    XTestInput& x_;
    IParamBlock2* block_ = nullptr;
    HWND frame_ = nullptr;
    HWND pane_ = nullptr;
    HWND rollout_ = nullptr;
    bool failed_ = false;
};

int DataViewPaneSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return 2;
    if (!session.UsesSdl()) return 77;
    XTestInput x;
    if (!x.Ready()) return 78;
    RealSteps(session, 10);
    HWND frame = session.CurrentDataView();
    ICVNDataOperator* op = DataOperatorOf(session.CurrentOperator());
    Rows rows(session, x);
    if (!frame || !op) {
        rows.Check(false, "the demo scene opens with Launch's Data View");
        return 1;
    }
    if (!rows.Choose(frame, op)) return 1;
    rows.DropDown();
    rows.Radio();
    rows.CheckBox();
    rows.SpinnerAndEdit();
    rows.Buttons();
    session.Close();
    return rows.Failed() ? 1 : 0;
}

// A pasted instance made unique, with the mouse and keys: click "Upward",
// Ctrl+C, right-click free space, Paste Instanced, click the new box until
// its rollout shows, right-click it, Make Unique, click E1 in the pane. The
// chosen box takes the E socket; "Upward" does not.
// "Upward" is a Vector: its E1 switch is button 1501 as on the Scalar, its
// parameter Use_E1 is 28.
constexpr ParamID kVectorUseE1Param = 28;

class UniqueInstance {
public:
    UniqueInstance(EditSession& session, XTestInput& x, Rows& rows) : session_(session), x_(x), rows_(rows) {}

    bool Run(HWND frame, ICVNDataOperator* op) {
        op_ = op;
        for (HWND child : DescendantWindows(frame)) {
            if (GetWindowTextString(child) == "DataMap") graph_ = child;
            if (WindowClassName(child) == ROLLUPWINDOWCLASS) pane_ = child;
        }
        ReferenceTarget* upward = nullptr;
        for (int i = 0; i < op->NumSubOperators() && !upward; ++i)
            if (IPDViewItem* item = ItemOf(op->GetSubOperator(i));
                item && std::string(item->GetName().data()) == "Upward")
                upward = op->GetSubOperator(i);
        if (!graph_ || !pane_ || !upward) {
            rows_.Check(false, "make unique: Launch's Data View shows \"Upward\", a graph and a pane");
            return false;
        }
        const int upwardE1 = Block(upward)->GetInt(kVectorUseE1Param, 0);
        if (!Choose(upward)) {
            rows_.Check(false, "make unique: a click on \"Upward\" chooses it");
            return false;
        }
        x_.Key(XK_c, XK_Control_L);
        if (!rows_.StepUntil([&] { return op->CanPaste(); })) {
            rows_.Check(false, "make unique: Ctrl+C copies \"Upward\"");
            return false;
        }
        const int before = op->NumSubOperators();
        // Free space low in the graph, clear of every box and its sockets.
        POINT free{0, 0};
        if (!FreeSpot(free)) {
            rows_.Check(false, "make unique: the graph shows free space");
            return false;
        }
        ClientToScreen(graph_, &free);
        if (!ChooseFromContextMenu(free, "Paste Instanced") ||
            !rows_.StepUntil([&] { return op->NumSubOperators() == before + 1; })) {
            ui::WriteWindowPng(frame, BuildPath("make-unique-0-no-paste.png"));
            rows_.Check(false,
                        "make unique: Paste Instanced from the graph's menu adds an instance (menu " + menuSeen_ + ")");
            return false;
        }
        ReferenceTarget* copy = op->GetSubOperator(op->NumSubOperators() - 1);
        ui::WriteWindowPng(frame, BuildPath("make-unique-1-pasted-instance.png"));
        if (!Choose(copy) || !rows_.StepUntil([&] { return RolloutHolding(kUseE1Button) != nullptr; })) {
            rows_.Check(false, "make unique: clicks on the instance show its rollout");
            return false;
        }
        if (!ChooseFromContextMenu(BoxPoint(copy), "Make Unique") ||
            !rows_.StepUntil([&] { return Block(copy) != Block(upward); })) {
            rows_.Check(false, "make unique: Make Unique from the box's menu gives it a block of its own (menu " +
                                   menuSeen_ + ")");
            return false;
        }
        rows_.StepUntil([&] { return RolloutHolding(kUseE1Button) != nullptr; }, 20);
        ui::WriteWindowPng(frame, BuildPath("make-unique-2-made-unique.png"));
        HWND rollout = RolloutHolding(kUseE1Button);
        if (!rollout) {
            rows_.Check(false, "make unique: the pane still shows the chosen box's rollout");
            return false;
        }
        rows_.Click(GetDlgItem(rollout, kUseE1Button));
        rows_.StepUntil([&] { return Block(copy)->GetInt(kVectorUseE1Param, 0) != upwardE1; });
        RealSteps(session_, 5);
        ui::WriteWindowPng(frame, BuildPath("make-unique-3-e1-clicked.png"));
        rows_.Check(Block(copy)->GetInt(kVectorUseE1Param, 0) == 1 && ItemOf(copy)->GetSelected(),
                    "make unique: E1 in the pane puts the E socket on the chosen box");
        rows_.Check(Block(upward)->GetInt(kVectorUseE1Param, 0) == upwardE1,
                    "make unique: \"Upward\" keeps its E1 when the chosen box's is clicked");
        return true;
    }

private:
    static IParamBlock2* Block(ReferenceTarget* sub) { return sub->GetParamBlock(0); }

    POINT BoxPoint(ReferenceTarget* sub) {
        IPDViewItem* item = ItemOf(sub);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        POINT box{x + item->GetWidth() / 2 - op_->GetPDViewScrollX(),
                  y + kSocketRow + kBody / 2 - op_->GetPDViewScrollY()};
        ClientToScreen(graph_, &box);
        return box;
    }
    // Clicks the box until it is the one item chosen.
    bool Choose(ReferenceTarget* sub) {
        auto chosen = [&] { return op_->NumSelectedSubOperators() == 1 && op_->GetSelectedSubOperator(0) == sub; };
        for (int click = 0; click < 3 && !chosen(); ++click) {
            const POINT p = BoxPoint(sub);
            const int steps = theHold.NumUndoSteps();
            ClickOnWindow(x_, graph_, p, rows_.Pass());
            rows_.StepUntil([&] { return theHold.NumUndoSteps() > steps; }, 60);
        }
        return chosen();
    }
    // A client point of the graph window clear of every box, low and left.
    bool FreeSpot(POINT& spot) {
        RECT c{};
        GetClientRect(graph_, &c);
        for (int y = c.bottom - 50; y > 40; y -= 45)
            for (int x = 30; x < c.right - 120; x += 75) {
                bool clear = true;
                for (int i = 0; i < op_->NumSubOperators() && clear; ++i) {
                    IPDViewItem* item = ItemOf(op_->GetSubOperator(i));
                    int bx = 0, by = 0;
                    item->GetLocation(bx, by);
                    bx -= op_->GetPDViewScrollX();
                    by -= op_->GetPDViewScrollY();
                    clear = x < bx - 40 || x > bx + item->GetWidth() + 40 || y < by - 40 || y > by + 100;
                }
                if (clear) {
                    spot = POINT{x, y};
                    return true;
                }
            }
        return false;
    }
    // A right-click at the point opens the graph's menu and a click chooses
    // the entry. The hand moves from a thread of its own while the session's
    // loop runs, as a person's hand goes on while the menu runs its loop.
    bool ChooseFromContextMenu(POINT at, const std::string& entry) {
        AwaitWindowShown(x_, graph_, at, rows_.Pass());
        std::atomic<bool> done{false};
        bool clicked = false;
        std::thread hand([&] {
            auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            x_.MoveTo(at.x, at.y);
            pause(30);
            x_.Button(3, true);
            pause(30);
            x_.Button(3, false);
            std::vector<HWND> open;
            for (int i = 0; i < 150 && (open = ui::OpenPopupMenus()).empty(); ++i) pause(20);
            menuSeen_ = open.empty() ? "not opened" : "";
            if (!open.empty()) {
                const std::vector<ui::MenuItemDescription> items = ui::DescribeMenu(ui::PopupMenuOf(open[0]));
                for (size_t i = 0; i < items.size() && !clicked; ++i) {
                    std::string text;
                    for (char c : items[i].text.substr(0, items[i].text.find('\t')))
                        if (c != '&') text += c;
                    menuSeen_ += "\"" + text + (items[i].grayed ? "\" (grey) " : "\" ");
                    RECT r{};
                    if (items[i].separator || items[i].grayed || text != entry ||
                        !ui::PopupMenuItemRect(open[0], int(i), &r))
                        continue;
                    // The server may show the menu's window some time after the
                    // menu exists: the hand waits for it (the session's loop
                    // runs meanwhile), and a click that still finds no menu
                    // under it is made again while the menu stays open.
                    for (int attempt = 0; attempt < 4 && !ui::OpenPopupMenus().empty(); ++attempt) {
                        ClickOnWindow(x_, open[0], POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                      [&] { pause(20); });
                        for (int w = 0; w < 100 && !ui::OpenPopupMenus().empty(); ++w) pause(20);
                    }
                    clicked = true;
                }
                if (!clicked) x_.Key(XK_Escape);
            }
            // A menu still open holds the session's loop in its own: a click
            // it did not take would hold the test until its alarm and say
            // nothing. Escape closes it, and the report says so.
            for (int i = 0; i < 250 && !ui::OpenPopupMenus().empty(); ++i) {
                pause(20);
                if (i % 50 == 49) {
                    x_.Key(XK_Escape);
                    menuSeen_ += "(still open after the click; closed with Escape) ";
                    clicked = false;
                }
            }
            done = true;
        });
        while (!done) RealSteps(session_, 1);
        hand.join();
        RealSteps(session_, 5);
        return clicked;
    }
    HWND RolloutHolding(int id) {
        IRollupWindow* rollup = GetIRollup(pane_);
        HWND found = nullptr;
        for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
            if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id) && IsWindowVisible(dlg)) found = dlg;
        if (rollup) ReleaseIRollup(rollup);
        return found;
    }

    EditSession& session_;
    XTestInput& x_;
    Rows& rows_;
    ICVNDataOperator* op_ = nullptr;
    HWND graph_ = nullptr;
    HWND pane_ = nullptr;
    std::string menuSeen_ = "not opened";  // the entries of the last menu shown, for the report
};

int MakeUniqueSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return 2;
    if (!session.UsesSdl()) return 77;
    XTestInput x;
    if (!x.Ready()) return 78;
    RealSteps(session, 10);
    HWND frame = session.CurrentDataView();
    ICVNDataOperator* op = DataOperatorOf(session.CurrentOperator());
    Rows rows(session, x);
    if (!frame || !op) {
        rows.Check(false, "the demo scene opens with Launch's Data View");
        return 1;
    }
    UniqueInstance(session, x, rows).Run(frame, op);
    session.Close();
    return rows.Failed() ? 1 : 0;
}

}  // namespace

TEST(DataViewRealInput, AnInstanceMadeUniqueTakesThePanesEditsNotItsOriginal) {
    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, MakeUniqueSession, 300));
    ASSERT_TRUE(run.exited) << "the session crashed or hung; rows failed before: " << run.report;
    const int code = run.code;
    if (code == 77) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    ASSERT_NE(code, 2) << "the editing session did not open";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(code, 0);
}

TEST(DataViewRealInput, TheRolloutPaneTakesMouseKeysAndWheelOnEveryControlKind) {
    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    // The alarm: a loop nobody can end fails the test instead of holding it up.
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, DataViewPaneSession, 120));
    ASSERT_TRUE(run.exited) << "the session crashed or hung; rows failed before: " << run.report;
    const int code = run.code;
    if (code == 77) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    ASSERT_NE(code, 2) << "the editing session did not open";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(code, 0);
}

}  // namespace edit_test
