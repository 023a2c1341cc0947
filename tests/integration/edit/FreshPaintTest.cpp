// What a person sees after each edit equals what the window shows when it
// is painted afresh. The editing session runs on an X server of its own with
// the SDL2 backend, and a hand works it through the server as a mouse and a
// keyboard do (XTest): boxes are clicked, check boxes and radio buttons
// toggled, wires dragged between sockets and cut with the right button, a
// depot entry dropped, steps undone and redone. After each action the Data
// View is read back from the X server, then every window in it is
// invalidated and painted again and read back once more: the two pictures
// must be equal pixel for pixel. A paint that leaves stale pixels (a caption
// drawn over the old one, a focus rectangle left behind, a rubber line or a
// half-painted box) shows as a difference; both pictures are written into
// the test's folder, or into FRESH_PAINT_PICTURES when that names a folder
// (to look at them after the test).
//
// Type lists are changed through the list's own notification (the item
// chosen, then CBN_SELCHANGE to the rollout), as a drop-down list dropped
// by the mouse would report it. Each session runs in a forked child, as the
// other real window tests do; the child writes one line per differing row
// (and each compared row with its time) into a report file, which the test
// turns into failures. The every-class table is split into a few suites,
// each a short process of its own. The X headers define plain words as
// macros, so this source compiles on its own.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/EditSession.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/params/ClassDesc2.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/TestFolder.h"
#include "tests/support/XServer.h"

// Last: the hand brings the X11 headers, whose macros the host's names
// would meet.
#include "tests/support/ScreenHand.h"

namespace edit_test {

namespace {

enum FreshOutcome : int {
    kFreshOk = 0,  // every row compared (differences are in the report)
    kFreshNoSession = 1,
    kFreshNoWindow = 2,
    kFreshNoXTest = 3,
    kFreshSetupFailed = 4,
    kFreshNoDisplay = 77
};

// The test's folder, named before the session is forked.
std::string& Folder() {
    static std::string folder;
    return folder;
}

std::string PicturePath(const std::string& name) {
    const char* keep = std::getenv("FRESH_PAINT_PICTURES");
    std::filesystem::path folder = keep && *keep ? std::filesystem::path(keep) : std::filesystem::path(Folder());
    std::filesystem::create_directories(folder);
    std::string file;
    for (char c : name) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return (folder / (file + ".png")).string();
}

// What the child found: one line per row whose screen differed, and the
// rows it compared.
struct Report {
    std::vector<std::string> differing, compared;
    void Write() const {
        std::ofstream out(std::filesystem::path(Folder()) / "report.txt");
        for (const std::string& c : compared) out << "compared\t" << c << "\n";
        for (const std::string& d : differing) out << "differs\t" << d << "\n";
    }
};

using ScreenHand::Hand;
using ScreenHand::Picture;
using ScreenHand::Settle;

// How two pictures differ: the count of differing pixels and their
// bounding rectangle; empty when they are equal.
std::string Difference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return "the pictures differ in size";
    return ScreenHand::PixelDifference(a, b);
}

// The screen after an action against a fresh paint of the same state; a
// difference goes into the report with the names of both pictures, which
// are written then (or always, when FRESH_PAINT_PICTURES names a folder).
void CompareWithFreshPaint(EditSession& session, HWND top, const std::string& row, Report& report) {
    const auto start = std::chrono::steady_clock::now();
    Settle(session);
    report.compared.push_back(row);
    Picture after, fresh;
    if (!ui::ReadScreen(top, after.width, after.height, after.pixels)) {
        report.differing.push_back(row + ": the screen gave no picture");
        return;
    }
    const bool keep = std::getenv("FRESH_PAINT_PICTURES") != nullptr;
    const std::string afterPath = PicturePath(row + " after"), freshPath = PicturePath(row + " fresh");
    if (keep) ui::WriteScreenPng(top, afterPath);
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    UpdateWindow(top);
    Settle(session);
    if (!ui::ReadScreen(top, fresh.width, fresh.height, fresh.pixels)) {
        report.differing.push_back(row + ": the screen gave no picture after the fresh paint");
        return;
    }
    const std::string difference = Difference(after, fresh);
    if (keep || !difference.empty()) ui::WriteScreenPng(top, freshPath);
    if (!difference.empty()) {
        // The screen before the fresh paint, as a PNG beside the fresh one.
        ScreenHand::WritePng(after, afterPath);
        report.differing.push_back(row + ": " + difference + " (" + afterPath + ", " + freshPath + ")");
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    report.compared.back() += "\t" + std::to_string(ms.count()) + " ms";
}

HWND GraphOf(HWND frame) {
    for (HWND child : DescendantWindows(frame))
        if (GetWindowTextString(child) == "DataMap") return child;
    return nullptr;
}

HWND DepotOf(HWND frame) {
    for (HWND child : DescendantWindows(frame))
        if (WindowClassName(child) == WC_LISTVIEW && IsWindowVisible(child)) return child;
    return nullptr;
}

// Whether a window and every parent of it are shown.
bool Shown(HWND window) {
    for (HWND w = window; w; w = GetParent(w))
        if (!IsWindowVisible(w)) return false;
    return true;
}

// The item's rollouts shown in the frame.
std::vector<HWND> RolloutsOf(ReferenceTarget* target, HWND frame) {
    std::vector<HWND> rollouts;
    for (int b = 0; target && b < target->NumParamBlocks(); ++b) {
        IParamBlock2* block = target->GetParamBlock(b);
        for (int m = 0; block && m < block->NumMaps(); ++m) {
            IParamMap2* map = block->GetMapAt(m);
            HWND hwnd = map ? map->GetHWnd() : nullptr;
            if (hwnd && IsWindow(hwnd) && IsChild(frame, hwnd) && Shown(hwnd)) rollouts.push_back(hwnd);
        }
    }
    return rollouts;
}

// The controls of a class in the rollouts, shown and enabled, in order.
std::vector<HWND> ControlsOf(const std::vector<HWND>& rollouts, const char* className, DWORD buttonTypes = 0) {
    std::vector<HWND> found;
    for (HWND rollout : rollouts)
        for (HWND child : DescendantWindows(rollout)) {
            if (strcasecmp(WindowClassName(child).c_str(), className) != 0 || !Shown(child) || !IsWindowEnabled(child))
                continue;
            if (buttonTypes) {
                const DWORD type = DWORD(GetWindowLong(child, GWL_STYLE)) & BS_TYPEMASK;
                if (!((1u << type) & buttonTypes)) continue;
            }
            found.push_back(child);
        }
    return found;
}

// A check box or radio button: a little right of its box, on its caption.
POINT OnButton(HWND button) {
    RECT r;
    GetWindowRect(button, &r);
    return POINT{r.left + 8, (r.top + r.bottom) / 2};
}

// The box layout of the graph window: a 7-pixel socket row above a 25-pixel body.
constexpr int kSocketRow = 7, kBody = 25;

struct Editor {
    EditSession session;
    Hand hand;
    HWND frame = nullptr, graph = nullptr;
    ICVNDataOperator* op = nullptr;
    Report report;

    int Open() {
        EditOptions options = DemoOptions();
        options.saveTo = (std::filesystem::path(Folder()) / "fresh-paint.zvs").string();
        options.backend = EditOptions::Backend::Sdl;
        std::string error;
        if (session.Open(options, error) != kEditOpened) return kFreshNoSession;
        if (!session.UsesSdl()) return kFreshNoDisplay;
        RealSteps(session, 10);
        frame = session.CurrentDataView();
        graph = frame ? GraphOf(frame) : nullptr;
        op = DataOperatorOf(session.CurrentOperator());
        if (!frame || !graph || !op || !ui::SdlWindowId(frame)) return kFreshNoWindow;
        if (!hand.Open(session)) return kFreshNoXTest;
        return kFreshOk;
    }
    void Compare(const std::string& row) { CompareWithFreshPaint(session, frame, row, report); }

    POINT ToScreen(POINT client) const {
        ClientToScreen(graph, &client);
        return client;
    }
    POINT BoxCentre(ReferenceTarget* target) const {
        IPDViewItem* item = ItemOf(target);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        return ToScreen(POINT{x + item->GetWidth() / 2 - op->GetPDViewScrollX(),
                              y + kSocketRow + kBody / 2 - op->GetPDViewScrollY()});
    }
    POINT BoxIcon(ReferenceTarget* target) const {
        IPDViewItem* item = ItemOf(target);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        return ToScreen(POINT{x + 10 - op->GetPDViewScrollX(), y + kSocketRow + kBody / 2 - op->GetPDViewScrollY()});
    }
    // The screen point of a socket's marker, found by the cursor the graph
    // window shows over it (the n-th from the left, 0-based); the pointer
    // is moved by messages for the search, not by the hand.
    bool FindSocket(ReferenceTarget* target, bool output, int n, POINT* screen) {
        RECT client;
        GetClientRect(graph, &client);
        const POINT away = ToScreen(POINT{client.right - 10, client.bottom - 10});
        return FindSocketMarker(graph, op, target, output, n, away, screen);
    }
    // A point of a wire within `reach` pixels left or right of `screen`
    // (the first pixel whose colour differs from the graph's background
    // there), as the graph window's surface holds it.
    bool WirePointNear(POINT screen, int reach, POINT* found) const {
        POINT client = screen;
        ScreenToClient(graph, &client);
        const COLORREF background = ui::WindowPixel(graph, client.x + 3 * reach, client.y);
        for (int d = 0; d <= reach; ++d)
            for (int side : {-1, 1}) {
                const int x = client.x + side * d;
                if (ui::WindowPixel(graph, x, client.y) != background) {
                    *found = ToScreen(POINT{x, client.y});
                    return true;
                }
            }
        return false;
    }
    // The wire into an input socket cut with the right button on its run
    // just above the socket's marker. Should the press miss the wire, the
    // graph's menu opens in a loop of its own: Escape closes it. False when
    // no wire was found there.
    bool CutWireAbove(POINT socket, const std::function<bool()>& stillWired) {
        POINT onWire{};
        if (!WirePointNear(POINT{socket.x, socket.y - 10}, 12, &onWire)) return false;
        hand.Act([&] {
            hand.Move(onWire);
            hand.Hold(3, true);
            hand.Hold(3, false);
            hand.Pause(300);
            if (stillWired()) hand.Stroke(XK_Escape);
        });
        return true;
    }
    // A free spot of the graph window's client area, left of the middle and
    // below every box shown.
    POINT FreeClientSpot() const {
        RECT client;
        GetClientRect(graph, &client);
        return POINT{40, client.bottom - 70};
    }
    // The wire into `into`'s input socket (or its filter socket, which
    // `FindSocket` meets after the inputs) cut with the right button, then
    // the cut undone with Ctrl+Z; a row for each.
    void CutAndUndo(ReferenceTarget* into, int socket, bool filter, const std::string& wire) {
        IPDViewItem* item = ItemOf(into);
        auto source = [&] { return filter ? item->GetFilterNode() : item->GetInputNode(socket); };
        ReferenceTarget* was = item ? source() : nullptr;
        POINT marker{};
        if (!was || !FindSocket(into, false, filter ? item->NumInputs() : socket, &marker) ||
            !CutWireAbove(marker, [&] { return source() == was; })) {
            report.differing.push_back(wire + ": no wire found above its socket");
            return;
        }
        if (source() == was) report.differing.push_back(wire + ": the right click cut nothing");
        Compare(wire + " cut with the right button");
        hand.Press(XK_z, XK_Control_L);
        if (source() != was) report.differing.push_back(wire + ": Ctrl+Z did not bring it back");
        Compare(wire + ": the cut undone");
    }
};

// The share of the depot's classes one session works through: part `part`
// of `parts` (the classes are split evenly, in depot order), so that each
// test stays short on a small machine under the sanitizers.
struct ClassShare {
    int part = 0, parts = 1;
};
ClassShare& Share() {
    static ClassShare share;
    return share;
}

// Every sub-operator class the Data View offers (this session's share of
// them): a new box of it, clicked, its first list (the Type) set to another
// entry, each check box and radio button of its rollout clicked once, then
// the box deleted with the keyboard. Each step is a row.
int EveryClassSession() {
    Editor e;
    if (int opened = e.Open(); opened != kFreshOk) return opened;
    const POINT spot = e.ToScreen(e.FreeClientSpot());
    // A click on free space first: the window takes the pointer and the
    // keyboard as a person's first click gives them.
    e.hand.Click(spot);
    e.Compare("graph clicked");
    HWND depot = DepotOf(e.frame);
    if (!depot) return kFreshSetupFailed;
    const int classes = e.op->NumSubOperatorClasses();
    const int first = classes * Share().part / Share().parts, end = classes * (Share().part + 1) / Share().parts;
    for (int c = first; c < end; ++c) {
        const std::string name = e.op->SubOperatorName(c) ? e.op->SubOperatorName(c) : "class";
        // The class's depot entry dragged into free graph space and dropped.
        // The press lies on the entry's label: beside a short label, in the
        // rest of its column, it is a press on no entry and drags nothing.
        RECT entry{};
        if (!ListView_GetItemRect(depot, c, &entry, LVIR_LABEL)) {
            e.report.differing.push_back(name + ": no depot entry");
            continue;
        }
        POINT press{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
        ClientToScreen(depot, &press);
        std::vector<ReferenceTarget*> before;
        for (int i = 0; i < e.op->NumSubOperators(); ++i) before.push_back(e.op->GetSubOperator(i));
        const auto added = [&]() -> ReferenceTarget* {
            for (int i = 0; i < e.op->NumSubOperators(); ++i)
                if (std::find(before.begin(), before.end(), e.op->GetSubOperator(i)) == before.end())
                    return e.op->GetSubOperator(i);
            return nullptr;
        };
        e.hand.Drag(press, spot, 6);
        ReferenceTarget* item = added();
        if (!item || !ItemOf(item)) {
            e.report.differing.push_back(name + ": the depot drag dropped nothing");
            continue;
        }
        e.Compare(name + " dropped");
        Settle(e.session);
        e.hand.Click(e.BoxCentre(item));
        e.Compare(name + " selected");
        std::vector<HWND> rollouts = RolloutsOf(item, e.frame);
        if (rollouts.empty()) e.report.differing.push_back(name + ": no rollout shown after a click on its box");
        std::vector<HWND> lists = ControlsOf(rollouts, WC_COMBOBOX);
        if (!lists.empty()) {
            HWND list = lists.front();
            const int count = int(SendMessage(list, CB_GETCOUNT, 0, 0));
            const int current = int(SendMessage(list, CB_GETCURSEL, 0, 0));
            if (count > 1) {
                SendMessage(list, CB_SETCURSEL, WPARAM((current + 1) % count), 0);
                SendMessage(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(list));
                e.Compare(name + " type changed");
            }
        }
        // The rollouts as they stand now (a Type change may rebuild them).
        rollouts = RolloutsOf(item, e.frame);
        const DWORD toggles = (1u << BS_CHECKBOX) | (1u << BS_AUTOCHECKBOX) | (1u << BS_AUTO3STATE) |
                              (1u << BS_RADIOBUTTON) | (1u << BS_AUTORADIOBUTTON);
        int n = 0;
        for (HWND button : ControlsOf(rollouts, WC_BUTTON, toggles)) {
            // A few toggles a class: the rows look for captions and focus
            // rectangles left behind, which the first toggles show.
            if (n == 4) break;
            if (!IsWindow(button) || !Shown(button)) continue;
            const std::string caption = GetWindowTextString(button);
            e.hand.Click(OnButton(button));
            e.Compare(name + " clicked " + std::to_string(n++) + " " + caption);
        }
        // The box deleted with the keyboard after a click on its icon (a
        // click on the name of a selected box edits the name).
        e.hand.Click(e.BoxIcon(item));
        e.hand.Press(XK_Delete);
        if (e.op->HasSubOperator(item)) e.report.differing.push_back(name + ": Delete left the box");
        e.Compare(name + " deleted");
    }
    e.report.Write();
    e.session.Close();
    return kFreshOk;
}

// The demo's wiring: a wire dragged from an output socket to an input
// socket, a wire cut with the right button, the steps undone and redone
// with the keyboard, a wire between sockets of different types (which puts
// a converter between them), a depot entry
// dropped and undone, and the frame resized by its corner: every path that
// rebuilds the graph or lays the frame out again.
int WiringSession() {
    Editor e;
    if (int opened = e.Open(); opened != kFreshOk) return opened;
    ICVNDataOperator* op = e.op;
    // The boxes apart, in rows (outside the undo history, as a scene arrives).
    {
        HoldSuspendGuard quiet;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            ItemOf(op->GetSubOperator(i))->SetLocation(20 + (i % 3) * 170, 30 + (i / 3) * 90);
        // Birth Height low on its own, so that a converter between it and
        // Spread has room and long wires.
        if (ReferenceTarget* low = SubOperatorNamed(op, "Birth Height")) ItemOf(low)->SetLocation(360, 330);
        theHold.ClearHistory();
    }
    RedrawWindow(e.frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Settle(e.session);
    ReferenceTarget* spread = SubOperatorNamed(op, "Spread");
    ReferenceTarget* sum = SubOperatorNamed(op, "Launch Speed");
    if (!spread || !sum) return kFreshSetupFailed;
    // A click on free space gives the graph the keyboard.
    e.hand.Click(e.ToScreen(e.FreeClientSpot()));
    e.Compare("graph clicked");

    POINT from{}, to{};
    if (!e.FindSocket(spread, true, 0, &from) || !e.FindSocket(sum, false, 0, &to)) return kFreshSetupFailed;
    Settle(e.session);
    e.hand.Drag(from, to);
    if (ItemOf(sum)->GetInputNode(0) != spread) e.report.differing.push_back("the drag made no wire from Spread");
    e.Compare("wire dragged from an output to an input");

    // The new wire cut with the right button.
    if (!e.CutWireAbove(to, [&] { return ItemOf(sum)->GetInputNode(0) == spread; })) return kFreshSetupFailed;
    if (ItemOf(sum)->GetInputNode(0) == spread) e.report.differing.push_back("the right click cut no wire");
    e.Compare("wire cut with the right button");

    e.hand.Press(XK_z, XK_Control_L);
    if (ItemOf(sum)->GetInputNode(0) != spread) e.report.differing.push_back("Ctrl+Z did not bring the cut wire back");
    e.Compare("cut undone");
    e.hand.Press(XK_y, XK_Control_L);
    e.Compare("cut redone");
    e.hand.Press(XK_z, XK_Control_L);
    e.hand.Press(XK_z, XK_Control_L);
    e.Compare("wire undone");

    // A Vector output dragged onto a Real input: a converter box goes
    // between them, placed after its wires were made; then the step undone.
    ReferenceTarget* height = SubOperatorNamed(op, "Birth Height");
    if (!height) return kFreshSetupFailed;
    const int boxesBefore = op->NumSubOperators();
    if (!e.FindSocket(spread, true, 0, &from) || !e.FindSocket(height, false, 0, &to)) return kFreshSetupFailed;
    e.hand.Drag(from, to);
    ReferenceTarget* converter = ItemOf(height)->GetInputNode(0);
    if (op->NumSubOperators() != boxesBefore + 1 || !converter || converter == spread) {
        e.report.differing.push_back("the drag between different types made no converter");
    } else {
        e.Compare("converter made between different types");
        // Each wire beside the converter (into it and out of it) cut with
        // the right button, then the cut undone: the converter and the box
        // below it are painted whole around the wire taken away.
        e.CutAndUndo(height, 0, false, "the converter's wire out");
        e.CutAndUndo(converter, 0, false, "the wire into the converter");
        // With the converter in, New In Event reaches Speed Vector both
        // through its filter wire and round through Birth Height, so that
        // wire lies on a loop: cutting it splits no component, yet the order
        // in which the component's items paint changes, and Speed Vector's
        // stub into its filter socket is drawn shorter.
        ReferenceTarget* event = SubOperatorNamed(op, "New In Event");
        ReferenceTarget* vector = nullptr;  // the box "Speed Vector"
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) != height && ItemOf(op->GetSubOperator(i))->GetFilterNode() == event)
                vector = op->GetSubOperator(i);
        if (event && vector)
            e.CutAndUndo(vector, 0, true, "the wire into a filter");
        else
            e.report.differing.push_back("no box with New In Event at its filter besides Birth Height");
        e.hand.Press(XK_z, XK_Control_L);
        if (op->NumSubOperators() != boxesBefore) e.report.differing.push_back("Ctrl+Z left the converter");
        e.Compare("converter undone");
    }

    // A depot entry dragged into free graph space and dropped there.
    HWND depot = DepotOf(e.frame);
    RECT entry{};
    if (depot && ListView_GetItemRect(depot, 0, &entry, LVIR_BOUNDS)) {
        POINT press{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
        ClientToScreen(depot, &press);
        const int before = op->NumSubOperators();
        e.hand.Drag(press, e.ToScreen(e.FreeClientSpot()), 12);
        if (op->NumSubOperators() != before + 1) e.report.differing.push_back("the depot drag dropped nothing");
        e.Compare("depot entry dropped");
        e.hand.Press(XK_z, XK_Control_L);
        e.Compare("drop undone");
    } else {
        e.report.differing.push_back("no depot entry to drag");
    }

    // The frame made smaller by a drag of its lower right corner.
    RECT frameRect{};
    GetWindowRect(e.frame, &frameRect);
    e.hand.Drag(POINT{frameRect.right - 2, frameRect.bottom - 2}, POINT{frameRect.right - 62, frameRect.bottom - 42}, 6);
    RECT resized{};
    GetWindowRect(e.frame, &resized);
    if (resized.right - resized.left == frameRect.right - frameRect.left)
        e.report.differing.push_back("the corner drag did not resize the frame");
    e.Compare("frame resized by its corner");
    e.report.Write();
    e.session.Close();
    return kFreshOk;
}

// The demo's graph as it opens, worked as a person first tries it: a Real
// output dragged onto Speed Vector's Vector input (a "Real --> Vector"
// converter replaces the wire from Launch Speed, below New In Event among
// crossing wires), its wire out cut and brought back, the converter undone,
// and the same for a Vector output dragged onto Birth Height's Real input;
// then Spread's output fanned out to two inputs in quick succession, and
// two wires cut by two quick right clicks where they cross.
int DemoAsOpenedSession() {
    Editor e;
    if (int opened = e.Open(); opened != kFreshOk) return opened;
    ICVNDataOperator* op = e.op;
    ReferenceTarget* sum = SubOperatorNamed(op, "Launch Speed");
    ReferenceTarget* spread = SubOperatorNamed(op, "Spread");
    ReferenceTarget* birth = SubOperatorNamed(op, "Birth Height");
    ReferenceTarget* height = birth ? ItemOf(birth)->GetInputNode(0) : nullptr;
    ReferenceTarget* vector = nullptr;  // the box "Speed Vector"
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (sum && ItemOf(op->GetSubOperator(i))->GetInputNode(0) == sum) vector = op->GetSubOperator(i);
    if (!sum || !spread || !birth || !height || !vector) return kFreshSetupFailed;
    e.hand.Click(e.ToScreen(e.FreeClientSpot()));
    e.Compare("graph clicked");

    struct Drag {
        ReferenceTarget *from, *into;
        const char* row;
    };
    for (const Drag& d : {Drag{height, vector, "a Real output dragged onto a Vector input"},
                          Drag{spread, birth, "a Vector output dragged onto a Real input"}}) {
        const std::string row = d.row;
        const int boxesBefore = op->NumSubOperators();
        ReferenceTarget* before = ItemOf(d.into)->GetInputNode(0);
        POINT from{}, to{};
        if (!e.FindSocket(d.from, true, 0, &from) || !e.FindSocket(d.into, false, 0, &to)) {
            e.report.differing.push_back(row + ": its sockets were not found");
            continue;
        }
        e.hand.Drag(from, to);
        ReferenceTarget* converter = ItemOf(d.into)->GetInputNode(0);
        if (op->NumSubOperators() != boxesBefore + 1 || !converter || converter == before) {
            e.report.differing.push_back(row + ": no converter was made");
            continue;
        }
        e.Compare(row);
        e.CutAndUndo(d.into, 0, false, row + ", the converter's wire out");
        e.hand.Press(XK_z, XK_Control_L);
        if (op->NumSubOperators() != boxesBefore || ItemOf(d.into)->GetInputNode(0) != before)
            e.report.differing.push_back(row + ": Ctrl+Z left the converter");
        e.Compare(row + ": undone");
    }
    // Two wires dragged one right after the other from the same output, as
    // a quick hand fans an output out: the second press comes within the
    // double-click time, at the first one's point, and starts a wire too.
    ReferenceTarget* vectorSource = ItemOf(vector)->GetInputNode(0);
    const int boxesBefore = op->NumSubOperators();
    POINT from{}, first{}, second{};
    if (!e.FindSocket(spread, true, 0, &from) || !e.FindSocket(vector, false, 0, &first) ||
        !e.FindSocket(birth, false, 0, &second)) {
        e.report.differing.push_back("fan-out: its sockets were not found");
    } else {
        e.hand.Drag(from, first);
        e.hand.Drag(from, second);
        if (ItemOf(vector)->GetInputNode(0) != spread) e.report.differing.push_back("fan-out: no first wire");
        if (op->NumSubOperators() != boxesBefore + 1)
            e.report.differing.push_back("fan-out: the second drag from the same output made no converter");
        e.Compare("two wires dragged at once from one output");
        e.hand.Press(XK_z, XK_Control_L);
        e.hand.Press(XK_z, XK_Control_L);
        if (ItemOf(vector)->GetInputNode(0) != vectorSource || op->NumSubOperators() != boxesBefore)
            e.report.differing.push_back("fan-out: Ctrl+Z twice did not take both wires back");
        e.Compare("the fan-out undone");
    }
    // Where Birth Height's wire from Height crosses the wire from New In
    // Event, two quick right clicks at one point: each cuts a wire.
    ReferenceTarget* event = SubOperatorNamed(op, "New In Event");
    POINT socket{}, crossing{};
    POINT onWire{};
    bool found = event && e.FindSocket(birth, false, 0, &socket) &&
                 e.WirePointNear(POINT{socket.x, socket.y - 10}, 12, &onWire);
    if (found) {
        // The crossing wire's run, a little left of Birth Height's wire.
        POINT probe{onWire.x, socket.y};
        ScreenToClient(e.graph, &probe);
        const COLORREF background = ui::WindowPixel(e.graph, probe.x - 20, probe.y - 12);
        found = false;
        for (int y = probe.y - 12; y > probe.y - 140 && !found; --y)
            if (ui::WindowPixel(e.graph, probe.x - 20, y) != background) {
                crossing = e.ToScreen(POINT{probe.x, y});
                found = true;
            }
    }
    if (!found) {
        e.report.differing.push_back("two right clicks: no crossing found");
    } else {
        e.hand.Act([&] {
            for (int i = 0; i < 2; ++i) {
                e.hand.Move(crossing);
                e.hand.Hold(3, true);
                e.hand.Hold(3, false);
                e.hand.Pause(60);
            }
            e.hand.Pause(300);
            if (ItemOf(birth)->GetInputNode(0) || ItemOf(birth)->GetFilterNode()) e.hand.Stroke(XK_Escape);
        });
        if (ItemOf(birth)->GetInputNode(0) || ItemOf(birth)->GetFilterNode())
            e.report.differing.push_back("two right clicks at a crossing did not cut both wires");
        e.Compare("two wires cut by two quick right clicks");
        e.hand.Press(XK_z, XK_Control_L);
        e.hand.Press(XK_z, XK_Control_L);
        if (ItemOf(birth)->GetInputNode(0) != height || ItemOf(birth)->GetFilterNode() != event)
            e.report.differing.push_back("two right clicks: Ctrl+Z twice did not bring both wires back");
        e.Compare("both cuts undone");
    }
    e.report.Write();
    e.session.Close();
    return kFreshOk;
}

// Runs a session in a child on an X server of its own and turns its report
// into failures.
void RunFreshPaint(int (*session)()) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    TestFolder::Folder folder("fresh_paint");
    Folder() = folder.path.string();
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(session, code)) << "the SDL session crashed";
    if (code == kFreshNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    if (code == kFreshNoXTest) GTEST_SKIP() << "the XTest library is not there";
    ASSERT_EQ(code, kFreshOk) << "1: the session did not open, 2: no Data View window, 4: the demo's boxes or "
                                 "sockets were not found";
    std::ifstream in(folder.path / "report.txt");
    ASSERT_TRUE(in) << "the session wrote no report";
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.rfind("compared\t", 0) == 0) ++compared;
        if (line.rfind("differs\t", 0) == 0) ADD_FAILURE() << line.substr(8);
        if (std::getenv("FRESH_PAINT_PICTURES") && line.rfind("compared\t", 0) == 0) std::cout << line << "\n";
    }
    EXPECT_GT(compared, 3) << "too few rows were compared";
}

}  // namespace

// The classes in five shares, each a test process of its own (CTest runs
// one suite a process), so that none takes long.
void RunClassShare(int part) {
    Share() = ClassShare{part, 5};
    RunFreshPaint(EveryClassSession);
}

TEST(FreshPaintClasses1, RolloutAfterATypeChangeAndEachToggleShowsAFreshPaint) { RunClassShare(0); }
TEST(FreshPaintClasses2, RolloutAfterATypeChangeAndEachToggleShowsAFreshPaint) { RunClassShare(1); }
TEST(FreshPaintClasses3, RolloutAfterATypeChangeAndEachToggleShowsAFreshPaint) { RunClassShare(2); }
TEST(FreshPaintClasses4, RolloutAfterATypeChangeAndEachToggleShowsAFreshPaint) { RunClassShare(3); }
TEST(FreshPaintClasses5, RolloutAfterATypeChangeAndEachToggleShowsAFreshPaint) { RunClassShare(4); }

TEST(FreshPaint, WiresDrawnCutUndoneRedoneAndDroppedLeaveNoStalePixels) {
    RunFreshPaint(WiringSession);
}

TEST(FreshPaintDemoAsOpened, ConvertersMadeCutAndUndoneLeaveNoStalePixels) { RunFreshPaint(DemoAsOpenedSession); }

}  // namespace edit_test
