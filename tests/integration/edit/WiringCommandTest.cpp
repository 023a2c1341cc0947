// The editor's Wire Parameters command under a person's mouse and keyboard:
// the editor runs the demo scene on an X server of the test's own, without a
// window manager, with two more Data Operators, "Wire A" and "Wire B", each
// holding an Integer Parameter (7 and 1). Every input goes through the
// server (XTest). Ctrl+W with no box chosen opens nothing and says why on
// the status line. The person clicks the Parameter's box in Wire B's Data
// View, then the one in Wire A's, and chooses Edit > Wire Parameters... in
// the main window with the mouse: the host's wiring dialog opens between the
// two (A: Wire A's, the view clicked last). There a wire of A times 2396747
// (16777229, which no wire to an integer carries) is refused with the reason
// in the dialog; then the person makes B follow A minus 5 (Connect); clicks on the dialog, the viewport and the command
// panel leave both boxes selected. The person types 40 into A's field in
// Wire A's rollout pane (B becomes 35), undoes both steps and redoes them
// with Ctrl+Z and Ctrl+Y, and saves with Ctrl+S. The editor opened again on
// the saved file shows B wired and following A, and both boxes still
// selected; Ctrl+W opens the dialog again, and its Disconnect leaves B a
// plain 35 that no longer follows A.
//
// A second session wires the values a person sees on other sub-operators:
// Wire A holds a Float Parameter, a Scalar and a Random, Wire B a Float
// Parameter, a World Unit Parameter and a Vector. For each pair the person
// clicks the boxes, opens the dialog from the Edit menu, picks the parameter
// of each side in the dialog's lists with the mouse (each list opens on the
// field its rollout shows, never on a hidden one), connects, types into the
// source's field in Wire A's rollout pane, and undoes and redoes that. The
// Float row also undoes and redoes the wire from the Edit menu while the
// dialog is open: its words follow. Then the person tries to make the
// wired Float Parameter follow the Scalar: the dialog asks first, naming the
// source it follows now, and Cancel keeps that wire. Saved and opened again,
// each target still follows its source. Pictures of the dialog, its list
// dropped, are written to the test's folder.
//
// A third session wires a Random's value, whose internal names hold spaces
// ("Integer Parameter 1", "Positive Parameter 1", "Parameter 1", "Positive
// Parameter 2": the parameter each kind of distribution shows first): Wire A
// holds a Random per distribution, Wire B a Vector and a Float Parameter for
// each. The person picks the field the Random's rollout labels in A's list,
// the Vector's "Z/Altitude" (then the Float's Value) in B's, and connects with the
// expression the dialog filled in; a value typed into the Random's field
// reaches both, through Ctrl+Z, Ctrl+Y, a save and a reload. Reopened, an
// Icon and a Switch (one parameter each in their first block) are added to
// Wire A: Ctrl+W on each opens the dialog on it, at a field its rollout shows.
//
// The session runs in a forked child (the X client libraries SDL loads must
// not disturb the leak checker) and writes the checks that failed to a
// pipe, one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "app/EditViewportWindow.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/ScreenHand.h"
#include "tests/support/XTestOnWindow.h"

namespace edit_test {

namespace {

constexpr Class_ID kParameterClass(0x43ca0715, 0x21083d00);
// The Parameter's block: its kind (0 Integer) and Integer value, sub-animatable
// 2, which the wiring command shows; the value's field in its rollout.
constexpr ParamID kParamType = 0, kIntegerValue = 3;
constexpr int kIntegerEdit = 1109;
// The graph window's box: a 7-pixel socket row above a 25-pixel body.
constexpr int kSocketRow = 7, kBody = 25;

int g_report = -1;

POINT Centre(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

IParamBlock2* Block(ReferenceTarget* item) { return item ? item->GetParamBlock(0) : nullptr; }
bool IsWire(ReferenceTarget* item) {
    return Block(item) && dynamic_cast<ParamWireControl*>(Block(item)->GetController(kIntegerValue)) != nullptr;
}
int Value(ReferenceTarget* item) { return Block(item) ? Block(item)->GetInt(kIntegerValue, 0) : -99999; }

class Person {
public:
    Person(EditSession& session, XTestInput& x) : session_(session), x_(x) {}

    template <class Seen>
    bool StepUntil(Seen seen, int rounds = 150) {
        for (int i = 0; i < rounds && !seen(); ++i) RealSteps(session_, 1);
        return seen();
    }
    bool Check(bool ok, const std::string& row) {
        if (ok) return true;
        const std::string line = row + "\n";
        failed_ = true;
        if (write(g_report, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
        return false;
    }
    bool Failed() const { return failed_; }
    void Click(HWND control) { ClickOn(control, Centre(control)); }
    // A click at screen point `p` on `window`, once the server shows the
    // window's top-level window where the program placed it (a window just
    // opened or moved may not be there yet for a moment); `pass` runs the
    // program's loop meanwhile: its steps, or inside a modal loop its events.
    void ClickOn(HWND window, POINT p, const std::function<void()>& pass = {}) {
        ClickOnWindow(x_, window, p, pass ? pass : std::function<void()>([this] { RealSteps(session_, 1); }));
    }
    static void InModalLoop() {
        ui::ProcessSdlEvents();
        usleep(10000);
    }
    void ControlKey(KeySym key) { x_.Key(key, XK_Control_L); }

    // The node's Data View, opened and moved to a place of its own.
    HWND View(INode* node, int top) {
        session_.OpenDataView(node);
        HWND frame = session_.DataViewWindow(node);
        if (frame) SetWindowPos(frame, nullptr, 700, top, 880, 560, SWP_NOZORDER);
        RealSteps(session_, 2);
        return frame;
    }
    // A click on the item's box in a Data View, until it is the one selected
    // there: a plain click toggles a box, so one already selected takes a
    // second click. Each click is awaited by its undo step (the selection
    // may be the same before and after). With `focus`, a box already chosen
    // is clicked off and on again, so that its view takes the keyboard.
    bool ChooseBox(HWND frame, INode* node, ReferenceTarget* item, bool focus = false) {
        HWND graph = nullptr;
        for (HWND child : DescendantWindows(frame))
            if (GetWindowTextString(child) == "DataMap") graph = child;
        ICVNDataOperator* op = DataOperatorOf(node);
        IPDViewItem* it = ItemOf(item);
        if (!graph || !op || !it) return false;
        int x = 0, y = 0;
        it->GetLocation(x, y);
        POINT box{x + it->GetWidth() / 2 - op->GetPDViewScrollX(), y + kSocketRow + kBody / 2 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &box);
        auto chosen = [&] { return op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item; };
        for (int click = 0; click < 2 && (!chosen() || (focus && click == 0)); ++click) {
            const int steps = theHold.NumUndoSteps();
            ClickOn(graph, box);
            StepUntil([&] { return theHold.NumUndoSteps() > steps; });
        }
        return chosen();
    }
    // An entry of the main window's menu bar chosen with the mouse: a press
    // on the title opens its menu, a click on the entry chooses it. The menu
    // runs its own loop; the hand waits in it until the menu is shown (the
    // popup's modal request), clicks the entry and lets the loop take the
    // click. False when the menu did not show the entry.
    bool ChooseFromMenuBar(int titleIndex, const std::vector<const char*>& titles, UINT id) {
        HWND main = session_.MainWindow()->hwnd();
        POINT origin{0, 0};
        ClientToScreen(main, &origin);
        // The titles stand side by side above the client area, each its
        // text's width plus 14 pixels.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        int x = origin.x;
        for (int i = 0; i < titleIndex; ++i) {
            std::string text;
            for (const char* c = titles[size_t(i)]; *c; ++c)
                if (*c != '&') text += *c;
            SIZE size{0, 0};
            GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
            x += size.cx + 14;
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        bool clicked = false;
        ui::SetDialogResponder([&](const ui::DialogRequest& request) {
            HMENU menu = ui::PopupMenuOf(request.dialog);
            const std::vector<ui::MenuItemDescription> items = ui::DescribeMenu(menu);
            for (size_t i = 0; i < items.size() && !clicked; ++i) {
                RECT r{};
                if (items[i].id != id || !ui::PopupMenuItemRect(request.dialog, int(i), &r)) continue;
                ClickOn(request.dialog, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, InModalLoop);
                clicked = true;
            }
            if (!clicked) x_.Key(XK_Escape);
            for (int i = 0; i < 150 && IsWindow(request.dialog); ++i) {
                ui::ProcessSdlEvents();
                usleep(10000);
            }
        });
        ClickOn(main, POINT{x + 12, origin.y - 10});
        StepUntil([&] { return clicked; }, 100);
        ui::SetDialogResponder(nullptr);
        return clicked;
    }
    // The wiring dialog open now (the only one), or null.
    HWND Dialog() {
        const std::vector<HWND> open = OpenParamWireDialogs();
        return open.size() == 1 ? open[0] : nullptr;
    }
    // Text typed at the end of a field, as keys.
    void TypeAtEnd(HWND field, const std::string& keys, bool clear) {
        Click(field);
        RealSteps(session_, 3);
        x_.Key(XK_End);
        for (int i = 0; clear && i < 16; ++i) x_.Key(XK_BackSpace);
        for (char c : keys) {
            if (c == '*') {
                x_.Key(XK_asterisk, XK_Shift_L);
            } else if (c == '.') {
                x_.Key(XK_period);
            } else {
                x_.Key(c == '-' ? XK_minus : KeySym(XK_0 + (c - '0')));
            }
        }
    }
    // Keys taken back from the end of a field.
    void EraseAtEnd(HWND field, int count) {
        Click(field);
        RealSteps(session_, 3);
        x_.Key(XK_End);
        for (int i = 0; i < count; ++i) x_.Key(XK_BackSpace);
    }
    // The field of A's Integer value in a Data View's rollout pane.
    HWND IntegerField(HWND frame) { return Field(frame, kIntegerEdit); }
    // A field of the rollout a Data View's pane shows.
    HWND Field(HWND frame, int id) {
        for (HWND child : DescendantWindows(frame))
            if (WindowClassName(child) == ROLLUPWINDOWCLASS) {
                IRollupWindow* rollup = GetIRollup(child);
                HWND found = nullptr;
                for (int i = 0; rollup && i < rollup->GetNumPanels() && !found; ++i)
                    if (HWND dlg = rollup->GetPanelDlg(i); dlg && GetDlgItem(dlg, id)) found = dlg;
                if (rollup) ReleaseIRollup(rollup);
                if (found) return GetDlgItem(found, id);
            }
        return nullptr;
    }
    // The entry of a drop-down list chosen with the mouse: a click drops
    // the list, a click on the entry takes it. False when the list has no
    // such entry or did not drop.
    bool ChooseInList(HWND combo, const std::string& entry) {
        int index = -1;
        const int count = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count && index < 0; ++i) {
            char text[256] = {};
            SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            if (entry == text) index = i;
        }
        if (index < 0) return false;
        Click(combo);
        HWND list = nullptr;
        StepUntil([&] { return (list = DroppedList()) != nullptr; });
        RealSteps(session_, 5);
        if (!list) return false;
        if (!shotTaken_.empty()) {
            // The dropped list is a window of its own.
            int w = 0, h = 0;
            std::vector<uint32_t> pixels;
            if (ui::ReadScreen(list, w, h, pixels))
                ScreenHand::WritePng(ScreenHand::Picture{w, h, pixels}, BuildPath(shotTaken_));
            shotTaken_.clear();
        }
        const int h = int(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
        RECT client{};
        GetClientRect(list, &client);
        POINT at{8, index * h + h / 2};
        if (at.y >= client.bottom) return false;
        ClientToScreen(list, &at);
        ClickOn(list, at);
        return StepUntil([&] { return int(SendMessage(combo, CB_GETCURSEL, 0, 0)) == index && !DroppedList(); });
    }
    static HWND DroppedList() {
        HWND tops[64];
        const int n = ui::TopLevelWindows(tops, 64);
        for (int i = 0; i < n && i < 64; ++i)
            if (WindowClassName(tops[i]) == "ComboLBox" && IsWindowVisible(tops[i])) return tops[i];
        return nullptr;
    }
    // The next dropped list is pictured (the whole dialog) into this file of the test's folder.
    void PictureNextList(const std::string& file) { shotTaken_ = file; }
    // The keyboard away from any field: a click on the main window's label.
    void LeaveFields() {
        Click(GetDlgItem(session_.MainWindow()->hwnd(), EditMainWindow::kListLabel));
        RealSteps(session_, 2);
    }

private:
    EditSession& session_;
    XTestInput& x_;
    bool failed_ = false;
    std::string shotTaken_;
};

// The item is the one selected in its node's Data Operator.
bool SelectedOnly(INode* node, ReferenceTarget* item) {
    ICVNDataOperator* op = DataOperatorOf(node);
    return op && op->NumSelectedSubOperators() == 1 && op->GetSelectedSubOperator(0) == item;
}

// Wire A and Wire B: two Data Operators of the scene, each with an Integer
// Parameter, not edits of the person's (the history stays empty).
bool AddOperators(INode* nodes[2], ReferenceTarget* items[2]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    const char* names[2] = {"Wire A", "Wire B"};
    const int values[2] = {7, 1};
    for (int i = 0; i < 2; ++i) {
        auto* object =
            static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
        if (!object) return false;
        nodes[i] = ip->CreateObjectNode(object, names[i]);
        ICVNDataOperator* op = DataOperatorOf(nodes[i]);
        items[i] = static_cast<ReferenceTarget*>(
            static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, kParameterClass)));
        if (!op || !items[i] || !op->AddSubOperator(items[i])) return false;
        demo::Place(items[i], 0, 0);
        Block(items[i])->SetValue(kParamType, 0, 0);
        Block(items[i])->SetValue(kIntegerValue, 0, values[i]);
    }
    theHold.ClearHistory();
    return true;
}

// The items of the reopened scene.
bool Reopened(INode* nodes[2], ReferenceTarget* items[2]) {
    const char* names[2] = {"Wire A", "Wire B"};
    for (int i = 0; i < 2; ++i) {
        nodes[i] = GetCOREInterface()->GetINodeByName(names[i]);
        ICVNDataOperator* op = DataOperatorOf(nodes[i]);
        items[i] = op && op->NumSubOperators() == 1 ? op->GetSubOperator(0) : nullptr;
        if (!items[i]) return false;
    }
    return true;
}

int WiringSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    options.saveTo = BuildPath("wiring.zvs");
    std::filesystem::remove(options.saveTo);
    std::string error;
    XTestInput x;
    if (!x.Ready()) return 78;
    INode* nodes[2] = {};
    ReferenceTarget* items[2] = {};
    {
        EditSession session;
        if (session.Open(options, error) != kEditOpened) return 2;
        if (!session.UsesSdl()) return 77;
        Person person(session, x);
        RealSteps(session, 2);
        if (!person.Check(AddOperators(nodes, items), "Wire A and Wire B are made with a Parameter each")) return 1;
        HWND viewA = person.View(nodes[0], 0), viewB = person.View(nodes[1], 600);
        if (!person.Check(viewA && viewB, "both Data Views open")) return 1;
        // Nothing chosen yet in the view that has the keyboard: the command
        // opens nothing and says why.
        person.ControlKey(XK_w);
        person.StepUntil([&] {
            return GetWindowTextString(session.MainWindow()->StatusLine()).find("Wire Parameters") != std::string::npos;
        });
        const std::string refused = GetWindowTextString(session.MainWindow()->StatusLine());
        person.Check(person.Dialog() == nullptr && refused.find("no sub-operator is selected") != std::string::npos,
                     "Ctrl+W with nothing selected opens nothing and says why: " + refused);
        // B's box first, then A's: Wire A's view has the focus, B's keeps
        // its selection.
        if (!person.Check(person.ChooseBox(viewB, nodes[1], items[1]) && person.ChooseBox(viewA, nodes[0], items[0]),
                          "a click on each Parameter's box selects it in its Data View"))
            return 1;
        person.Check(SelectedOnly(nodes[1], items[1]), "a click in Wire A's Data View leaves B selected in Wire B's");
        // Edit > Wire Parameters... with the mouse: the click on the main
        // window's menu bar takes the keyboard from the Data Views, not
        // their selection.
        const bool chosen = person.ChooseFromMenuBar(1, {"&File", "&Edit"}, EditMainWindow::kWireParameters);
        HWND dialog = nullptr;
        person.StepUntil([&] { return (dialog = person.Dialog()) != nullptr; });
        ParamWireDialogSides sides;
        if (!person.Check(chosen && dialog && GetParamWireDialogSides(dialog, &sides) &&
                              sides.blockA == Block(items[0]) && sides.blockB == Block(items[1]) && sides.subA == 2 &&
                              sides.subB == 2,
                          std::string("Edit > Wire Parameters... chosen with the mouse opens the wiring dialog between "
                                      "Wire A's Parameter (A) and Wire B's (B); ") +
                              (chosen ? "the entry was clicked" : "the menu showed no entry") + "; selected A " +
                              std::to_string(DataOperatorOf(nodes[0])->NumSelectedSubOperators()) + ", B " +
                              std::to_string(DataOperatorOf(nodes[1])->NumSelectedSubOperators()) +
                              "; the status line says: " + GetWindowTextString(session.MainWindow()->StatusLine())))
            return 1;
        // (Read as the line's text: the X headers make a macro of the plain word.)
        const std::string said = GetWindowTextString(session.MainWindow()->StatusLine());
        person.Check(said.find("Wiring \"") == 0 && said.find("Wire A") != std::string::npos &&
                         said.find("Wire B") != std::string::npos,
                     "the status line names the two: " + said);

        // B as A times 2396747 would be 16777229, which no wire to an
        // integer carries (it would arrive as 16777228): Connect makes
        // nothing, and the dialog says why.
        {
            const int steps = theHold.NumUndoSteps();
            person.TypeAtEnd(GetDlgItem(dialog, kWireDlgExprB), "*2396747", false);
            person.Click(GetDlgItem(dialog, IDOK));
            person.StepUntil([&] {
                return GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)).find("16777229") != std::string::npos;
            });
            const std::string message = GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage));
            person.Check(message.find("16777229") != std::string::npos &&
                             message.find("16777216") != std::string::npos && !IsWire(items[1]) &&
                             Value(items[1]) == 1 && theHold.NumUndoSteps() == steps,
                         "Connect of a result no wire carries makes nothing and the dialog says why: \"" + message +
                             "\", B " + (IsWire(items[1]) ? "wired" : "plain") + " " + std::to_string(Value(items[1])));
            person.EraseAtEnd(GetDlgItem(dialog, kWireDlgExprB), 8);
        }
        // B follows A minus 5: the expression typed, Connect clicked.
        const int stepsBefore = theHold.NumUndoSteps();
        person.TypeAtEnd(GetDlgItem(dialog, kWireDlgExprB), "-5", false);
        person.Click(GetDlgItem(dialog, IDOK));
        person.Check(person.StepUntil([&] { return IsWire(items[1]) && Value(items[1]) == 2; }),
                     "Connect makes B a wire of A minus 5: " + std::to_string(Value(items[1])));
        person.Check(theHold.NumUndoSteps() == stepsBefore + 1, "the wire is one undo step");
        person.Click(GetDlgItem(dialog, IDCANCEL));
        person.StepUntil([&] { return person.Dialog() == nullptr; });
        // The keyboard left the Data Views for the dialog, the viewport and
        // the command panel in turn (each clicked on a free spot): every
        // view keeps its selection.
        person.Check(SelectedOnly(nodes[0], items[0]) && SelectedOnly(nodes[1], items[1]),
                     "the wiring dialog come and gone, both boxes stay selected");
        HWND panel = GetCOREInterface()->GetCommandPanel() ? GetCOREInterface()->GetCommandPanel()->GetHWnd() : nullptr;
        for (HWND elsewhere : {session.ViewportWindow() ? session.ViewportWindow()->hwnd() : nullptr, panel}) {
            if (!person.Check(elsewhere != nullptr, "the viewport and the command panel are open")) continue;
            RECT r{};
            GetWindowRect(elsewhere, &r);
            person.ClickOn(elsewhere, POINT{r.left + 6, r.bottom - 30});
            RealSteps(session, 2);
            person.Check(SelectedOnly(nodes[0], items[0]) && SelectedOnly(nodes[1], items[1]),
                         "a click on the " + std::string(elsewhere == panel ? "command panel" : "viewport") +
                             " leaves both boxes selected");
        }

        // 40 typed into A's field in Wire A's rollout pane.
        HWND field = person.IntegerField(viewA);
        if (!person.Check(field != nullptr, "Wire A's rollout pane shows A's Integer field")) return 1;
        person.TypeAtEnd(field, "40", true);
        x.Key(XK_Return);
        person.Check(person.StepUntil([&] { return Value(items[0]) == 40 && Value(items[1]) == 35; }),
                     "40 typed into A makes B 35: A " + std::to_string(Value(items[0])) + ", B " +
                         std::to_string(Value(items[1])));

        // Undo and redo, from the keyboard.
        person.LeaveFields();
        person.ControlKey(XK_z);
        person.Check(person.StepUntil([&] { return Value(items[0]) == 7 && Value(items[1]) == 2 && IsWire(items[1]); }),
                     "Ctrl+Z takes the typed value back: B follows A's 7");
        person.ControlKey(XK_z);
        person.Check(person.StepUntil([&] { return !IsWire(items[1]) && Value(items[1]) == 1; }),
                     "Ctrl+Z again takes the wire away: B is its own 1");
        person.ControlKey(XK_y);
        person.ControlKey(XK_y);
        person.Check(
            person.StepUntil([&] { return IsWire(items[1]) && Value(items[0]) == 40 && Value(items[1]) == 35; }),
            "Ctrl+Y twice gives the wire and the typed 40 back: B 35");
        person.ControlKey(XK_s);
        person.Check(person.StepUntil([&] { return std::filesystem::exists(options.saveTo); }),
                     "Ctrl+S saves the scene");
        session.Close();
    }

    // The editor opened again on the saved file.
    EditOptions again = options;
    again.scene = options.saveTo;
    again.operatorName = "Wire B";
    EditSession session;
    if (session.Open(again, error) != kEditOpened) return 3;
    Person person(session, x);
    RealSteps(session, 2);
    if (!person.Check(Reopened(nodes, items), "the saved scene holds Wire A and Wire B with their Parameters"))
        return 1;
    person.Check(IsWire(items[1]) && Value(items[1]) == 35, "reloaded, B is a wire showing 35");
    {
        theHold.Begin();
        Block(items[0])->SetValue(kIntegerValue, 0, 12);
        person.Check(Value(items[1]) == 7,
                     "reloaded, B follows A: A 12 makes B 7, not " + std::to_string(Value(items[1])));
        theHold.Cancel();
    }
    // The selection is stored with the scene: Ctrl+W, pressed in the Data
    // View opened last, runs the command on the boxes chosen before.
    person.Check(SelectedOnly(nodes[0], items[0]) && SelectedOnly(nodes[1], items[1]),
                 "reloaded, each Data View keeps its box selected");
    person.View(nodes[0], 0);
    person.View(nodes[1], 600);
    person.ControlKey(XK_w);
    HWND dialog = nullptr;
    person.StepUntil([&] { return (dialog = person.Dialog()) != nullptr; });
    ParamWireDialogSides sides;
    // Which of the two is the dialog's A follows the view that holds the
    // keyboard, which on this server without a window manager need not be
    // the one opened last: either order serves to cut the wire.
    const bool sidesShown = dialog && GetParamWireDialogSides(dialog, &sides);
    if (!person.Check(sidesShown && ((sides.blockA == Block(items[0]) && sides.blockB == Block(items[1])) ||
                                     (sides.blockA == Block(items[1]) && sides.blockB == Block(items[0]))),
                      "reloaded, Ctrl+W opens the wiring dialog between A and B; the status line says: " +
                          GetWindowTextString(session.MainWindow()->StatusLine())))
        return 1;
    // The dialog moved clear of the other windows, as a person drags it aside.
    RECT box{};
    GetWindowRect(dialog, &box);
    SetWindowPos(dialog, HWND_TOP, 700, 1200, box.right - box.left, box.bottom - box.top, 0);
    RealSteps(session, 2);
    const int steps = theHold.NumUndoSteps();
    person.Click(GetDlgItem(dialog, kWireDlgDisconnect));
    person.Check(
        person.StepUntil([&] { return !IsWire(items[1]); }) && Value(items[1]) == 35 &&
            theHold.NumUndoSteps() == steps + 1,
        "Disconnect leaves B a plain 35 in one undo step: " + std::string(IsWire(items[1]) ? "wired" : "plain") + " " +
            std::to_string(Value(items[1])) + ", " + std::to_string(theHold.NumUndoSteps() - steps) +
            " steps; the dialog says: " + GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)));
    {
        theHold.Begin();
        Block(items[0])->SetValue(kIntegerValue, 0, 12);
        person.Check(Value(items[1]) == 35, "cut, B no longer follows A");
        theHold.Cancel();
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

// ---- The values a person sees, chosen in the dialog's lists ----

constexpr Class_ID kScalarClass(0x43ca070a, 0x21083d00), kRandomClass(0x43ca070b, 0x21083d00),
    kVectorClass(0x43ca070c, 0x21083d00);
// The blocks' parameters the rows read (ids) and the rollouts' fields typed into.
constexpr ParamID kParamFloatValue = 2, kParamWorldValue = 6, kScalarWorldValue = 12, kRandomSeedId = 14,
                  kVectorSeedId = 27;
constexpr int kFloatEdit = 1382, kWorldEdit = 1112, kSeedEdit = 1040;

// One pair wired in the dialog: the items (index into Wire A's and Wire
// B's three), the entries chosen in each list, the source's and the
// target's parameter, the field typed into and what is typed.
struct WireRow {
    const char* name;
    int source, target;
    const char* entryA;
    const char* entryB;
    ParamID sourceId, targetId;
    int field;
    const char* typed;
    float typedValue;
};
const WireRow kWireRows[] = {
    {"Float Parameter to Float Parameter", 0, 0, "Value", "Value", kParamFloatValue, kParamFloatValue, kFloatEdit, "4",
     4.0f},
    {"Scalar to World Unit Parameter", 1, 1, "Value", "Value", kScalarWorldValue, kParamWorldValue, kWorldEdit, "3",
     3.0f},
    {"Random's seed to Vector's seed", 2, 2, "Seed", "Seed", kRandomSeedId, kVectorSeedId, kSeedEdit, "777", 777.0f},
};

float ValueOf(ReferenceTarget* item, ParamID id) {
    IParamBlock2* b = Block(item);
    if (!b) return -99999.0f;
    const int type = BaseParamType(b->GetParameterType(id));
    return type == TYPE_INT ? float(b->GetInt(id, 0)) : b->GetFloat(id, 0);
}
ParamWireControl* WireOf(ReferenceTarget* item, ParamID id) {
    return Block(item) ? dynamic_cast<ParamWireControl*>(Block(item)->GetController(id)) : nullptr;
}
// The target follows the source: a wire reading the source's controller.
bool Follows(ReferenceTarget* target, ParamID targetId, ReferenceTarget* source, ParamID sourceId) {
    ParamWireControl* wire = WireOf(target, targetId);
    return wire && Block(source) && wire->Source() == Block(source)->GetController(sourceId);
}
std::string ListText(HWND dialog, int id) { return GetWindowTextString(GetDlgItem(dialog, id)); }

// Wire A: a Float Parameter (2.5), a Scalar (World Unit) and a Random (seed
// 500); Wire B: a Float Parameter (1), a World Unit Parameter and a Vector
// (seed 900). Not edits of the person's.
bool AddValueOperators(INode* nodes[2], ReferenceTarget* items[2][3]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    const char* names[2] = {"Wire A", "Wire B"};
    const Class_ID classes[2][3] = {{kParameterClass, kScalarClass, kRandomClass},
                                    {kParameterClass, kParameterClass, kVectorClass}};
    for (int i = 0; i < 2; ++i) {
        auto* object =
            static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
        if (!object) return false;
        nodes[i] = ip->CreateObjectNode(object, names[i]);
        ICVNDataOperator* op = DataOperatorOf(nodes[i]);
        for (int k = 0; k < 3; ++k) {
            items[i][k] = static_cast<ReferenceTarget*>(
                static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, classes[i][k])));
            if (!op || !items[i][k] || !op->AddSubOperator(items[i][k])) return false;
            demo::Place(items[i][k], 2 * k, 0);
        }
    }
    Block(items[0][0])->SetValue(kParamType, 0, 1);  // Float
    Block(items[0][0])->SetValue(kParamFloatValue, 0, 2.5f);
    Block(items[1][0])->SetValue(kParamType, 0, 1);
    Block(items[1][0])->SetValue(kParamFloatValue, 0, 1.0f);
    Block(items[0][2])->SetValue(kRandomSeedId, 0, 500);
    Block(items[1][2])->SetValue(kVectorSeedId, 0, 900);
    theHold.ClearHistory();
    return true;
}

int ValueWiringSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    options.saveTo = BuildPath("wiring-values.zvs");
    std::filesystem::remove(options.saveTo);
    std::string error;
    XTestInput x;
    if (!x.Ready()) return 78;
    INode* nodes[2] = {};
    ReferenceTarget* items[2][3] = {};
    {
        EditSession session;
        if (session.Open(options, error) != kEditOpened) return 2;
        if (!session.UsesSdl()) return 77;
        Person person(session, x);
        RealSteps(session, 2);
        if (!person.Check(AddValueOperators(nodes, items), "Wire A and Wire B are made with three items each"))
            return 1;
        HWND viewA = person.View(nodes[0], 0), viewB = person.View(nodes[1], 600);
        if (!person.Check(viewA && viewB, "both Data Views open")) return 1;
        // Opens the dialog on the boxes chosen (target in Wire B, source in Wire A) from the Edit menu.
        auto open = [&](ReferenceTarget* source, ReferenceTarget* target, const std::string& row) -> HWND {
            if (!person.Check(person.ChooseBox(viewB, nodes[1], target) && person.ChooseBox(viewA, nodes[0], source),
                              row + ": a click on each box selects it"))
                return nullptr;
            const bool chosen = person.ChooseFromMenuBar(1, {"&File", "&Edit"}, EditMainWindow::kWireParameters);
            HWND dialog = nullptr;
            person.StepUntil([&] { return (dialog = person.Dialog()) != nullptr; });
            person.Check(chosen && dialog, row + ": Edit > Wire Parameters... opens the wiring dialog");
            if (dialog) {
                // Clear of the Data Views and the menu bar.
                RECT box{};
                GetWindowRect(dialog, &box);
                SetWindowPos(dialog, HWND_TOP, 80, 700, box.right - box.left, box.bottom - box.top, 0);
                RealSteps(session, 3);
            }
            return dialog;
        };
        auto close = [&](HWND dialog) {
            person.Click(GetDlgItem(dialog, IDCANCEL));
            person.StepUntil([&] { return person.Dialog() == nullptr; });
        };

        for (const WireRow& row : kWireRows) {
            ReferenceTarget* source = items[0][row.source];
            ReferenceTarget* target = items[1][row.target];
            const std::string name = row.name;
            HWND dialog = open(source, target, name);
            if (!dialog) continue;
            // Each list opens on a field its rollout shows, not a hidden parameter.
            const std::string startA = ListText(dialog, kWireDlgParamA), startB = ListText(dialog, kWireDlgParamB);
            person.Check(
                !startA.empty() && startA.find("hidden") == std::string::npos && !startB.empty() &&
                    startB.find("hidden") == std::string::npos && startA.find('_') == std::string::npos &&
                    startB.find('_') == std::string::npos,
                name + ": the lists open on fields the rollouts show: A \"" + startA + "\", B \"" + startB + "\"");
            if (row.entryA == std::string("Value"))
                person.Check(startA == "Value" && startB == "Value",
                             name + ": each side opens on the value its rollout shows: A \"" + startA + "\", B \"" +
                                 startB + "\"");
            if (row.source == 2) person.PictureNextList("wiring-dialog-list.png");
            const bool pickedA = person.ChooseInList(GetDlgItem(dialog, kWireDlgParamA), row.entryA);
            const bool pickedB = person.ChooseInList(GetDlgItem(dialog, kWireDlgParamB), row.entryB);
            ParamWireDialogSides sides;
            const bool read = GetParamWireDialogSides(dialog, &sides);
            person.Check(pickedA && pickedB && read && sides.blockA == Block(source) && sides.blockB == Block(target) &&
                             sides.blockA->AnimNumToParamID(sides.subA) == row.sourceId &&
                             sides.blockB->AnimNumToParamID(sides.subB) == row.targetId,
                         name + ": \"" + row.entryA + "\" and \"" + row.entryB +
                             "\" chosen with the mouse in the lists name the parameters; A now \"" +
                             ListText(dialog, kWireDlgParamA) + "\", B \"" + ListText(dialog, kWireDlgParamB) + "\"");
            if (row.source == 2) {
                int w = 0, h = 0;
                std::vector<uint32_t> pixels;
                if (ui::ReadScreen(dialog, w, h, pixels))
                    ScreenHand::WritePng(ScreenHand::Picture{w, h, pixels}, BuildPath("wiring-dialog.png"));
            }
            const int steps = theHold.NumUndoSteps();
            const float sourceBefore = ValueOf(source, row.sourceId);
            person.Click(GetDlgItem(dialog, IDOK));
            person.Check(person.StepUntil([&] {
                return Follows(target, row.targetId, source, row.sourceId) &&
                       ValueOf(target, row.targetId) == sourceBefore;
            }) && theHold.NumUndoSteps() == steps + 1,
                         name + ": Connect makes the target follow the source in one step: target " +
                             std::to_string(ValueOf(target, row.targetId)) + ", source " +
                             std::to_string(sourceBefore) +
                             "; the dialog says: " + GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)));
            if (row.source == 0) {
                // The wire undone and redone from the Edit menu, the dialog
                // open: its words follow what it shows.
                person.ChooseFromMenuBar(1, {"&File", "&Edit"}, EditMainWindow::kUndo);
                person.StepUntil([&] { return !WireOf(target, row.targetId); });
                person.StepUntil([&] {
                    return GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)).find("now follows") ==
                           std::string::npos;
                });
                const std::string state = GetWindowTextString(GetDlgItem(dialog, kWireDlgStateB));
                const std::string message = GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage));
                person.Check(!WireOf(target, row.targetId) && state == "Not wired" &&
                                 message.find("follows") == std::string::npos &&
                                 message.find("not wired") != std::string::npos,
                             name + ": Edit > Undo takes the wire away and the dialog's words follow: \"" + state +
                                 "\" under \"" + message + "\"");
                person.ChooseFromMenuBar(1, {"&File", "&Edit"}, EditMainWindow::kRedo);
                person.Check(person.StepUntil([&] {
                    return Follows(target, row.targetId, source, row.sourceId);
                }) && GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)).find("B follows A") != std::string::npos,
                             name + ": Edit > Redo gives the wire back and the dialog says so: \"" +
                                 GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)) + "\"");
            }
            close(dialog);

            // A value typed into the source's field in Wire A's rollout pane.
            HWND field = person.Field(viewA, row.field);
            if (!person.Check(field != nullptr && IsWindowVisible(field),
                              name + ": Wire A's pane shows the source's field"))
                continue;
            person.TypeAtEnd(field, row.typed, true);
            x.Key(XK_Return);
            person.Check(person.StepUntil([&] { return ValueOf(target, row.targetId) == row.typedValue; }),
                         name + ": " + row.typed + " typed into the source makes the target " + row.typed + ": " +
                             std::to_string(ValueOf(target, row.targetId)));
            person.LeaveFields();
            person.ControlKey(XK_z);
            person.Check(person.StepUntil([&] {
                return ValueOf(target, row.targetId) == sourceBefore && ValueOf(source, row.sourceId) == sourceBefore &&
                       Follows(target, row.targetId, source, row.sourceId);
            }),
                         name + ": Ctrl+Z takes the typed value back from both: target " +
                             std::to_string(ValueOf(target, row.targetId)));
            person.ControlKey(XK_y);
            person.Check(person.StepUntil([&] { return ValueOf(target, row.targetId) == row.typedValue; }),
                         name + ": Ctrl+Y gives it back: target " + std::to_string(ValueOf(target, row.targetId)));
        }

        // The Float Parameter of Wire B follows Wire A's; wiring it to the
        // Scalar asks first and names that source; Cancel keeps the wire.
        {
            ReferenceTarget* scalar = items[0][1];
            ReferenceTarget* target = items[1][0];
            ReferenceTarget* oldSource = items[0][0];
            HWND dialog = open(scalar, target, "replacing a wire");
            if (dialog) {
                std::string question;
                bool heldOld = false, answered = false;
                ui::SetDialogResponder([&](const ui::DialogRequest& request) {
                    heldOld = Follows(target, kParamFloatValue, oldSource, kParamFloatValue);
                    for (HWND child : DescendantWindows(request.dialog))
                        if (WindowClassName(child) == WC_STATIC) question += GetWindowTextString(child);
                    if (HWND cancel = GetDlgItem(request.dialog, IDCANCEL)) {
                        person.ClickOn(cancel, Centre(cancel), Person::InModalLoop);
                        answered = true;
                    }
                    for (int i = 0; i < 150 && IsWindow(request.dialog); ++i) {
                        ui::ProcessSdlEvents();
                        usleep(10000);
                    }
                    if (IsWindow(request.dialog)) EndDialog(request.dialog, IDCANCEL);
                });
                const int steps = theHold.NumUndoSteps();
                person.Click(GetDlgItem(dialog, IDOK));
                person.StepUntil([&] { return answered; });
                RealSteps(session, 5);
                ui::SetDialogResponder(nullptr);
                const std::string message = GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage));
                person.Check(
                    answered && heldOld && question.find("Wire A") != std::string::npos &&
                        question.find("Value") != std::string::npos && question.find("replace") != std::string::npos,
                    "Connect onto a wired parameter asks first, naming the source it follows: \"" + question + "\"");
                person.Check(Follows(target, kParamFloatValue, oldSource, kParamFloatValue) &&
                                 theHold.NumUndoSteps() == steps && message.find("Nothing was changed") == 0,
                             "Cancel keeps the old wire and says so: \"" + message + "\"");
                close(dialog);
            }
        }
        person.ControlKey(XK_s);
        person.Check(person.StepUntil([&] { return std::filesystem::exists(options.saveTo); }),
                     "Ctrl+S saves the scene");
        session.Close();
    }

    // The editor opened again on the saved file: every target follows its source.
    EditOptions again = options;
    again.scene = options.saveTo;
    EditSession session;
    if (session.Open(again, error) != kEditOpened) return 3;
    Person person(session, x);
    RealSteps(session, 2);
    for (int i = 0; i < 2; ++i) {
        nodes[i] = GetCOREInterface()->GetINodeByName(i == 0 ? "Wire A" : "Wire B");
        ICVNDataOperator* op = DataOperatorOf(nodes[i]);
        for (int k = 0; k < 3; ++k) items[i][k] = op && op->NumSubOperators() == 3 ? op->GetSubOperator(k) : nullptr;
    }
    for (const WireRow& row : kWireRows) {
        ReferenceTarget* source = items[0][row.source];
        ReferenceTarget* target = items[1][row.target];
        if (!person.Check(source && target, std::string(row.name) + ": the reloaded scene holds both items")) continue;
        person.Check(
            Follows(target, row.targetId, source, row.sourceId) && ValueOf(target, row.targetId) == row.typedValue,
            std::string(row.name) + ": reloaded, the target is a wire of the source showing " + row.typed + ": " +
                std::to_string(ValueOf(target, row.targetId)));
        theHold.Begin();
        if (BaseParamType(Block(source)->GetParameterType(row.sourceId)) == TYPE_INT)
            Block(source)->SetValue(row.sourceId, 0, 12);
        else
            Block(source)->SetValue(row.sourceId, 0, 12.0f);
        person.Check(ValueOf(target, row.targetId) == 12.0f,
                     std::string(row.name) + ": reloaded, the target follows a new source value 12: " +
                         std::to_string(ValueOf(target, row.targetId)));
        theHold.Cancel();
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

// ---- A Random's value as a source ----

// The Random's block: its output type and distribution lists, and the
// Vector's Z.
constexpr ParamID kRandomOutput = 0, kRandomFirstDistribution = 1, kVectorCoordZ = 8;

// One distribution of the Random: the parameter its rollout shows (first),
// named with a space, the row label over it and the field typed into.
struct RandomRow {
    const char* name;
    int output, distribution;
    ParamID param;
    int label, edit;
    const char* typed;
    float typedValue;
};
const RandomRow kRandomRows[] = {
    {"Integer Uniform's Integer Parameter 1", 0, 0, 10, 1429, 1432, "37", 37.0f},
    {"Real Exponential's Positive Parameter 1", 1, 0, 7, 1429, 1397, "2.5", 2.5f},
    {"Real Normal's Parameter 1", 1, 4, 4, 1429, 1389, "-3.5", -3.5f},
    {"Vector Sphere Surface's Positive Parameter 2", 2, 1, 8, 1430, 1399, "4.25", 4.25f},
};
constexpr int kRandomRowCount = int(sizeof kRandomRows / sizeof kRandomRows[0]);

// Wire A: one Random per row, set to the row's distribution; Wire B: a
// Vector and a Float Parameter (0) per row. Not edits of the person's.
bool AddRandomOperators(INode* nodes[2], ReferenceTarget* randoms[], ReferenceTarget* vectors[],
                        ReferenceTarget* floats[]) {
    Interface* ip = GetCOREInterface();
    HoldSuspendGuard quiet;
    const char* names[2] = {"Wire A", "Wire B"};
    ICVNDataOperator* ops[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* object =
            static_cast<Object*>(static_cast<Animatable*>(CreateInstance(demo::kOperatorSuper, demo::kDataOperatorID)));
        if (!object) return false;
        nodes[i] = ip->CreateObjectNode(object, names[i]);
        ops[i] = DataOperatorOf(nodes[i]);
        if (!ops[i]) return false;
    }
    auto add = [](ICVNDataOperator* op, Class_ID cid, int column, int row) -> ReferenceTarget* {
        auto* item =
            static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, cid)));
        if (!item || !op->AddSubOperator(item)) return nullptr;
        demo::Place(item, column, row);
        return item;
    };
    for (int k = 0; k < kRandomRowCount; ++k) {
        randoms[k] = add(ops[0], kRandomClass, k, 0);
        vectors[k] = add(ops[1], kVectorClass, k, 0);
        floats[k] = add(ops[1], kParameterClass, k, 2);
        if (!randoms[k] || !vectors[k] || !floats[k]) return false;
        Block(randoms[k])->SetValue(kRandomOutput, 0, kRandomRows[k].output);
        Block(randoms[k])
            ->SetValue(ParamID(kRandomFirstDistribution + kRandomRows[k].output), 0, kRandomRows[k].distribution);
        Block(floats[k])->SetValue(kParamType, 0, 1);  // Float
        Block(floats[k])->SetValue(kParamFloatValue, 0, 0.0f);
    }
    theHold.ClearHistory();
    return true;
}

// The entry of a list that names `label` (as is, or told apart by its name).
std::string EntryNaming(HWND combo, const std::string& label) {
    const int count = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        const std::string entry = text;
        if (entry == label || entry.rfind(label + " (", 0) == 0) return entry;
    }
    return std::string();
}

int RandomWiringSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    options.saveTo = BuildPath("wiring-random.zvs");
    std::filesystem::remove(options.saveTo);
    std::string error;
    XTestInput x;
    if (!x.Ready()) return 78;
    INode* nodes[2] = {};
    ReferenceTarget* randoms[kRandomRowCount] = {};
    ReferenceTarget* vectors[kRandomRowCount] = {};
    ReferenceTarget* floats[kRandomRowCount] = {};
    {
        EditSession session;
        if (session.Open(options, error) != kEditOpened) return 2;
        if (!session.UsesSdl()) return 77;
        Person person(session, x);
        RealSteps(session, 2);
        if (!person.Check(AddRandomOperators(nodes, randoms, vectors, floats),
                          "Wire A is made with the Randoms, Wire B with Vectors and Float Parameters"))
            return 1;
        HWND viewA = person.View(nodes[0], 0), viewB = person.View(nodes[1], 600);
        if (!person.Check(viewA && viewB, "both Data Views open")) return 1;

        for (int k = 0; k < kRandomRowCount; ++k) {
            const RandomRow& row = kRandomRows[k];
            const std::string name = row.name;
            // The Random's source as its rollout labels it.
            std::string label;
            for (ReferenceTarget* target : {vectors[k], floats[k]}) {
                const bool toVector = target == vectors[k];
                const std::string what = name + (toVector ? " to a Vector's Z" : " to a Float Parameter");
                if (!person.Check(person.ChooseBox(viewB, nodes[1], target) &&
                                      person.ChooseBox(viewA, nodes[0], randoms[k], true),
                                  what + ": a click on each box selects it"))
                    continue;
                if (label.empty()) {
                    RealSteps(session, 3);
                    label = GetWindowTextString(person.Field(viewA, row.label));
                    if (!label.empty() && label.back() == ':') label.pop_back();
                }
                const bool chosen = person.ChooseFromMenuBar(1, {"&File", "&Edit"}, EditMainWindow::kWireParameters);
                HWND dialog = nullptr;
                person.StepUntil([&] { return (dialog = person.Dialog()) != nullptr; });
                if (!person.Check(chosen && dialog, what + ": Edit > Wire Parameters... opens the wiring dialog"))
                    continue;
                RECT box{};
                GetWindowRect(dialog, &box);
                SetWindowPos(dialog, HWND_TOP, 80, 700, box.right - box.left, box.bottom - box.top, 0);
                RealSteps(session, 3);
                const std::string entryA = EntryNaming(GetDlgItem(dialog, kWireDlgParamA), label);
                const bool pickedA = !entryA.empty() && person.ChooseInList(GetDlgItem(dialog, kWireDlgParamA), entryA);
                const bool pickedB =
                    person.ChooseInList(GetDlgItem(dialog, kWireDlgParamB), toVector ? "Z/Altitude" : "Value");
                ParamWireDialogSides sides;
                const ParamID targetId = toVector ? kVectorCoordZ : kParamFloatValue;
                person.Check(pickedA && pickedB && GetParamWireDialogSides(dialog, &sides) &&
                                 sides.blockA == Block(randoms[k]) && sides.blockB == Block(target) &&
                                 sides.blockA->AnimNumToParamID(sides.subA) == row.param &&
                                 sides.blockB->AnimNumToParamID(sides.subB) == targetId,
                             what + ": the rollout's \"" + label + "\" chosen in A's list (\"" + entryA +
                                 "\") names the parameter its distribution shows; picked " + (pickedA ? "A" : "-") +
                                 (pickedB ? "B" : "-") + ", A \"" + ListText(dialog, kWireDlgParamA) + "\", B \"" +
                                 ListText(dialog, kWireDlgParamB) + "\"");
                // Connect, with the expression the dialog filled in.
                const std::string expression = ListText(dialog, kWireDlgExprB);
                const int steps = theHold.NumUndoSteps();
                const float sourceValue = ValueOf(randoms[k], row.param);
                person.Click(GetDlgItem(dialog, IDOK));
                person.Check(person.StepUntil([&] {
                    return Follows(target, targetId, randoms[k], row.param) && ValueOf(target, targetId) == sourceValue;
                }) && theHold.NumUndoSteps() == steps + 1,
                             what + ": Connect with the dialog's own expression \"" + expression +
                                 "\" makes the target follow in one step; the dialog says: " +
                                 GetWindowTextString(GetDlgItem(dialog, kWireDlgMessage)));
                person.Click(GetDlgItem(dialog, IDCANCEL));
                person.StepUntil([&] { return person.Dialog() == nullptr; });
            }
            // A value typed into the Random's field in Wire A's pane reaches both.
            HWND field = person.Field(viewA, row.edit);
            if (!person.Check(field != nullptr && IsWindowVisible(field),
                              name + ": Wire A's pane shows the Random's field"))
                continue;
            const float before = ValueOf(randoms[k], row.param);
            auto both = [&](float v) {
                return ValueOf(vectors[k], kVectorCoordZ) == v && ValueOf(floats[k], kParamFloatValue) == v;
            };
            auto shown = [&] {
                return std::to_string(ValueOf(vectors[k], kVectorCoordZ)) + " and " +
                       std::to_string(ValueOf(floats[k], kParamFloatValue));
            };
            person.TypeAtEnd(field, row.typed, true);
            x.Key(XK_Return);
            person.Check(person.StepUntil([&] { return both(row.typedValue); }),
                         name + ": " + row.typed + " typed into the Random reaches the Z and the Float: " + shown());
            person.LeaveFields();
            person.ControlKey(XK_z);
            person.Check(person.StepUntil([&] { return both(before) && ValueOf(randoms[k], row.param) == before; }),
                         name + ": Ctrl+Z takes it back from all three: " + shown());
            person.ControlKey(XK_y);
            person.Check(person.StepUntil([&] { return both(row.typedValue); }),
                         name + ": Ctrl+Y gives it back: " + shown());
        }
        person.ControlKey(XK_s);
        person.Check(person.StepUntil([&] { return std::filesystem::exists(options.saveTo); }),
                     "Ctrl+S saves the scene");
        session.Close();
    }

    // Reopened: each target follows its Random, silently.
    EditOptions again = options;
    again.scene = options.saveTo;
    EditSession session;
    if (session.Open(again, error) != kEditOpened) return 3;
    Person person(session, x);
    RealSteps(session, 2);
    ICVNDataOperator* ops[2] = {};
    for (int i = 0; i < 2; ++i) {
        nodes[i] = GetCOREInterface()->GetINodeByName(i == 0 ? "Wire A" : "Wire B");
        ops[i] = DataOperatorOf(nodes[i]);
    }
    if (!person.Check(ops[0] && ops[1] && ops[0]->NumSubOperators() == kRandomRowCount &&
                          ops[1]->NumSubOperators() == 2 * kRandomRowCount,
                      "the saved scene holds Wire A's Randoms and Wire B's targets"))
        return 1;
    for (int k = 0; k < kRandomRowCount; ++k) {
        const RandomRow& row = kRandomRows[k];
        ReferenceTarget* random = ops[0]->GetSubOperator(k);
        ReferenceTarget* vector = ops[1]->GetSubOperator(2 * k);
        ReferenceTarget* target = ops[1]->GetSubOperator(2 * k + 1);
        person.Check(
            Follows(vector, kVectorCoordZ, random, row.param) && Follows(target, kParamFloatValue, random, row.param) &&
                ValueOf(vector, kVectorCoordZ) == row.typedValue && ValueOf(target, kParamFloatValue) == row.typedValue,
            std::string(row.name) + ": reloaded, the Z and the Float follow the Random showing " + row.typed);
        theHold.Begin();
        if (row.output == 0)
            Block(random)->SetValue(row.param, 0, 12);
        else
            Block(random)->SetValue(row.param, 0, 12.0f);
        person.Check(ValueOf(vector, kVectorCoordZ) == 12.0f && ValueOf(target, kParamFloatValue) == 12.0f,
                     std::string(row.name) + ": reloaded, both follow a new value 12");
        theHold.Cancel();
    }
    // Ctrl+W on an item whose first block holds one parameter (an Icon's
    // seed, a Switch's active input) opens the dialog on that item, on a
    // field its rollout shows.
    const Class_ID oneParameter[] = {Class_ID(0x43ca0711, 0x21083d00), Class_ID(0x43ca070e, 0x21083d00)};
    const char* oneParameterNames[] = {"an Icon", "a Switch"};
    ReferenceTarget* single[2] = {};
    {
        HoldSuspendGuard quiet;
        for (int i = 0; i < 2; ++i) {
            single[i] = static_cast<ReferenceTarget*>(
                static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, oneParameter[i])));
            if (single[i] && ops[0]->AddSubOperator(single[i]))
                demo::Place(single[i], i, 1);
            else
                single[i] = nullptr;
        }
    }
    HWND viewA = person.View(nodes[0], 0), viewB = person.View(nodes[1], 600);
    for (int i = 0; i < 2; ++i) {
        const std::string what = std::string("Ctrl+W on ") + oneParameterNames[i];
        if (!person.Check(single[i] && viewA && viewB && person.ChooseBox(viewB, nodes[1], ops[1]->GetSubOperator(0)) &&
                              person.ChooseBox(viewA, nodes[0], single[i], true),
                          what + ": a click on each box selects it"))
            continue;
        person.ControlKey(XK_w);
        HWND dialog = nullptr;
        person.StepUntil([&] { return (dialog = person.Dialog()) != nullptr; });
        ParamWireDialogSides sides;
        const bool open = dialog && GetParamWireDialogSides(dialog, &sides);
        const int list = !open                              ? 0
                         : sides.blockA == Block(single[i]) ? kWireDlgParamA
                         : sides.blockB == Block(single[i]) ? kWireDlgParamB
                                                            : 0;
        const std::string entry = list ? ListText(dialog, list) : std::string();
        const int sub = list == kWireDlgParamA ? sides.subA : sides.subB;
        person.Check(list != 0 && Block(single[i])->AnimNumToParamID(sub) >= 0 && !entry.empty() &&
                         entry.find("(hidden)") == std::string::npos,
                     what + ": the wiring dialog opens on its parameter, at a field its rollout shows: \"" + entry +
                         "\"; the status line says: " + GetWindowTextString(session.MainWindow()->StatusLine()));
        if (dialog) {
            person.Click(GetDlgItem(dialog, IDCANCEL));
            person.StepUntil([&] { return person.Dialog() == nullptr; });
        }
    }
    session.Close();
    return person.Failed() ? 1 : 0;
}

// One session on an X server of its own, forked: `alarm` seconds end a loop
// nobody can end, failing the test instead of holding it up.
void RunWiringSession(int (*session)(), int alarm) {
    TestXServer server;
    if (!server.StartOwn("1600x1600x24")) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, session, alarm));
    ASSERT_TRUE(run.exited) << "the session crashed or hung; rows failed before: " << run.report;
    const int code = run.code;
    if (code == 77) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    ASSERT_NE(code, 2) << "the editing session did not open";
    ASSERT_NE(code, 3) << "the editing session did not open the saved scene";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(code, 0);
}

}  // namespace

TEST(WiringCommand, OpensTheDialogOnTheBoxesChosenInTwoDataViewsAndTheWireLastsThroughUndoAndSave) {
    RunWiringSession(WiringSession, 150);
}

TEST(WiringCommand, TheDialogsListsWireTheValuesARolloutShowsAndAskBeforeReplacingAWire) {
    RunWiringSession(ValueWiringSession, 240);
}

TEST(WiringCommand, ARandomsShownParameterDrivesAVectorsZAndAFloatParameter) {
    RunWiringSession(RandomWiringSession, 240);
}

}  // namespace edit_test
