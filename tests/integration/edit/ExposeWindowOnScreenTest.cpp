// The Expose Parameters window under a person's mouse and keyboard while the
// graph changes below it. The editor runs the demo scene on an X server of
// the test's own, and every input goes through the server (XTest): the
// right button on "Spread" and "Expose..." in its menu open the window for
// that item; the right button and "Delete" take Spread out of the graph
// while the window stays open. A person then picks "Max X" in the window
// (when it still lists Spread) and presses "Add": the window must refuse in
// words or make an entry that names no other item; nothing of the item that
// took Spread's place in the list may be exposed. After Ctrl+Z brings
// Spread back, "Max X" under Spread and "Add" expose Spread's own Max X.
// After each stage the window's tree, as the server shows it, must equal
// the tree of a window opened afresh at that moment in the same place with
// the same row selected.
//
// The session runs in a forked child (the X client libraries SDL loads must
// not disturb the leak checker) and writes one line per failed row into a
// report file, which the test turns into failures. The X headers define
// plain words as macros, so this source compiles on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/EditSession.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "core/InterfaceCast.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TreeRows.h"
#include "tests/support/XServer.h"

// Last: the hand brings the X11 headers.
#include "tests/support/ScreenHand.h"

namespace edit_test {

namespace {

enum Outcome : int { kOk = 0, kNoSession = 1, kNoWindow = 2, kNoXTest = 3, kSetupFailed = 4, kNoDisplay = 77 };

// The Expose window's controls, and the "Parameters" block's exposure tables.
enum : int { kTree = 1359, kLabelEdit = 1354, kAdd = 1101, kStatus = 1358 };
enum : ParamID { kExpKind = 0, kExpLabel = 4, kExpSource = 5, kExpCode = 6 };
constexpr BlockID kParametersBlock = 1;
constexpr const char* kExposeFrameClass = "Corvane Data Operator Expose Parameters Dialog";

std::string& Folder() {
    static std::string folder;
    return folder;
}

using ScreenHand::Picture;
using ScreenHand::Settle;

std::string PlainText(const std::string& text) {
    std::string plain;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') plain += c;
    return plain;
}

// The hand, which also chooses entries of popup menus by their text.
struct MenuHand : ScreenHand::Hand {
    MenuHand() { closeMenusLeftOpen = true; }
    // On the hand's thread, with a popup menu opening: clicks the entry.
    bool ChooseNow(const std::string& entry) {
        std::vector<HWND> open;
        for (int i = 0; i < 150 && (open = ui::OpenPopupMenus()).empty(); ++i) Pause(20);
        if (open.empty()) return false;
        const std::vector<ui::MenuItemDescription> items = ui::DescribeMenu(ui::PopupMenuOf(open[0]));
        for (size_t i = 0; i < items.size(); ++i) {
            RECT r{};
            if (items[i].separator || items[i].grayed || PlainText(items[i].text) != entry ||
                !ui::PopupMenuItemRect(open[0], int(i), &r))
                continue;
            ClickNow(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            Pause(60);
            return true;
        }
        return false;
    }
};

HWND GraphOf(HWND frame) {
    for (HWND child : DescendantWindows(frame))
        if (GetWindowTextString(child) == "DataMap") return child;
    return nullptr;
}

// The open Expose window's frame (null when none is open).
HWND ExposeFrame() {
    HWND tops[64];
    const int n = ui::TopLevelWindows(tops, 64);
    for (int i = 0; i < n && i < 64; ++i)
        if (WindowClassName(tops[i]) == kExposeFrameClass && IsWindowVisible(tops[i])) return tops[i];
    return nullptr;
}
HWND ExposeDialog() {
    HWND frame = ExposeFrame();
    for (HWND child : frame ? DescendantWindows(frame) : std::vector<HWND>{})
        if (GetDlgCtrlID(child) == kTree) return GetParent(child);
    return nullptr;
}


// The tree's rows as a person reads them ("item" or "item / parameter"),
// the selected one marked with "*".
std::vector<std::string> TreeRows(HWND dialog) {
    std::vector<std::string> rows;
    HWND tree = GetDlgItem(dialog, kTree);
    const HTREEITEM selected = TreeView_GetNextItem(tree, nullptr, TVGN_CARET);
    for (HTREEITEM root = TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); root; root = TreeView_GetNextItem(tree, root, TVGN_NEXT)) {
        rows.push_back(TreeItemText(tree, root) + (root == selected ? " *" : ""));
        for (HTREEITEM child = TreeView_GetNextItem(tree, root, TVGN_CHILD); child; child = TreeView_GetNextItem(tree, child, TVGN_NEXT))
            rows.push_back(TreeItemText(tree, root) + " / " + TreeItemText(tree, child) + (child == selected ? " *" : ""));
    }
    return rows;
}
std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += (text.empty() ? "" : " | ") + r;
    return text;
}

// The tree item of `param` under the item row `item` (null when not listed).
HTREEITEM FindRow(HWND dialog, const std::string& item, const std::string& param) {
    HWND tree = GetDlgItem(dialog, kTree);
    for (HTREEITEM root = TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); root; root = TreeView_GetNextItem(tree, root, TVGN_NEXT)) {
        if (TreeItemText(tree, root) != item) continue;
        for (HTREEITEM child = TreeView_GetNextItem(tree, root, TVGN_CHILD); child; child = TreeView_GetNextItem(tree, child, TVGN_NEXT))
            if (TreeItemText(tree, child) == param) return child;
    }
    return nullptr;
}

ICVNDataExposure* ExposureOf(ReferenceTarget* t) {
    return t ? InterfaceCast<ICVNDataExposure>(t->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}

// The block and parameter code of an item's exposable parameter (-1: none).
int CodeOf(ReferenceTarget* sub, const std::string& name) {
    ICVNDataExposure* x = ExposureOf(sub);
    for (int j = 0; x && j < x->NumExposedParams(); ++j) {
        BlockID block = 0;
        ParamID id = -1;
        const char* text = x->GetExposedParam(j, block, id);
        if (text && name == text) return (int(block) << 8) | (int(id) & 0xff);
    }
    return -1;
}

struct Session {
    ~Session() {
        std::ofstream out(std::filesystem::path(Folder()) / "report.txt");
        for (const std::string& f : failed) out << f << "\n";
        if (finished) out << "done\n";
    }
    bool finished = false;
    EditSession session;
    MenuHand hand;
    HWND frame = nullptr, graph = nullptr;
    ICVNDataOperator* op = nullptr;
    ReferenceTarget* opTarget = nullptr;
    std::vector<std::string> failed;
    // Where the Expose window stands: below the Data View's graph, clear
    // of the boxes the hand clicks.
    POINT place{0, 0};

    int SetupFailed(const std::string& why) {
        failed.push_back("setup: " + why);
        return kSetupFailed;
    }
    // Free graph space below the boxes, on the screen.
    POINT FreeSpot() const {
        RECT client{};
        GetClientRect(graph, &client);
        POINT p{40, client.bottom - 70};
        ClientToScreen(graph, &p);
        return p;
    }
    void Check(bool ok, const std::string& row) {
        if (!ok) failed.push_back(row);
    }
    int Open() {
        EditOptions options = DemoOptions();
        options.saveTo = (std::filesystem::path(Folder()) / "expose.zvs").string();
        options.backend = EditOptions::Backend::Sdl;
        std::string error;
        if (session.Open(options, error) != kEditOpened) return kNoSession;
        if (!session.UsesSdl()) return kNoDisplay;
        RealSteps(session, 10);
        frame = session.CurrentDataView();
        graph = frame ? GraphOf(frame) : nullptr;
        op = DataOperatorOf(session.CurrentOperator());
        opTarget = session.CurrentOperator() ? session.CurrentOperator()->GetObjectRef() : nullptr;
        if (!frame || !graph || !op || !opTarget || !ui::SdlWindowId(frame)) return kNoWindow;
        if (!hand.Open(session)) return kNoXTest;
        return kOk;
    }
    IParamBlock2* Parameters() { return opTarget->GetParamBlockByID(kParametersBlock); }
    int Entries() { return Parameters() ? Parameters()->Count(kExpKind) : 0; }
    // The entries as "kind:label:code", for the report.
    std::string EntryText() {
        std::string t;
        for (int e = 0; e < Entries(); ++e)
            t += std::to_string(Parameters()->GetInt(kExpKind, 0, e)) + ":" + Parameters()->GetStr(kExpLabel, 0, e) +
                 ":" + std::to_string(Parameters()->GetInt(kExpCode, 0, e)) + " ";
        return t;
    }

    POINT BoxCentre(ReferenceTarget* target) const {
        IPDViewItem* item = ItemOf(target);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        POINT p{x + item->GetWidth() / 2 - op->GetPDViewScrollX(), y + 7 + 12 - op->GetPDViewScrollY()};
        ClientToScreen(graph, &p);
        return p;
    }
    // The right button on the item's box and the menu's entry.
    bool Choose(ReferenceTarget* target, const std::string& entry) {
        bool chosen = false;
        const POINT at = BoxCentre(target);
        hand.Act([&] {
            hand.ClickNow(at, 3);
            chosen = hand.ChooseNow(entry);
        });
        Settle(session);
        return chosen;
    }
    void ClickScreen(POINT p) {
        hand.Click(p);
        Settle(session);
    }
    void ClickControl(HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        ClickScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // A click on a tree row's text, as a person picks a parameter.
    void ClickRow(HWND dialog, HTREEITEM row) {
        HWND tree = GetDlgItem(dialog, kTree);
        // Scrolled into sight first, as a person scrolls to a row below.
        SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(row));
        Settle(session);
        RECT r{};
        std::memcpy(static_cast<void*>(&r), &row, sizeof row);
        SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(tree, &p);
        ClickScreen(p);
    }
    // The label typed into the label field (its text selected first), then "Add".
    void Add(HWND dialog, const std::string& label) {
        HWND edit = GetDlgItem(dialog, kLabelEdit);
        ClickControl(edit);
        SendMessage(edit, EM_SETSEL, 0, -1);
        Type(label);
        ClickControl(GetDlgItem(dialog, kAdd));
    }
    // Letters and spaces typed on the keyboard.
    void Type(const std::string& text) {
        hand.Act([&] {
            for (char c : text) {
                if (c == ' ')
                    hand.Stroke(XK_space);
                else if (c >= 'A' && c <= 'Z')
                    hand.Stroke(XK_a + (c - 'A'), XK_Shift_L);
                else
                    hand.Stroke(KeySym(c));
            }
        });
    }
    // Ctrl and a letter, with the graph holding the keyboard.
    void Keys(KeySym letter) {
        hand.Press(letter, XK_Control_L);
        Settle(session);
    }
    // "Copy" in the item's menu, "Paste" in the menu of free graph space at
    // `spot`, then "Rename" in the pasted box's menu and the name typed:
    // the pasted box (null when a step failed).
    ReferenceTarget* PasteRenamedCopy(ReferenceTarget* of, POINT spot, const std::string& name) {
        if (!Choose(of, "Copy")) return nullptr;
        std::vector<ReferenceTarget*> before;
        for (int i = 0; i < op->NumSubOperators(); ++i) before.push_back(op->GetSubOperator(i));
        bool chosen = false;
        hand.Act([&] {
            hand.ClickNow(spot, 3);
            chosen = hand.ChooseNow("Paste");
        });
        Settle(session);
        ReferenceTarget* made = nullptr;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (std::find(before.begin(), before.end(), op->GetSubOperator(i)) == before.end())
                made = op->GetSubOperator(i);
        if (!chosen || !made || !Choose(made, "Rename")) return nullptr;
        Type(name);  // over the name, which the edit shows selected
        hand.Press(XK_Return);
        Settle(session);
        return name == ItemOf(made)->GetName().data() ? made : nullptr;
    }
    // Puts the Expose window in its place, clear of the graph's boxes.
    bool Place() {
        HWND f = ExposeFrame();
        RECT r{}, view{};
        GetWindowRect(f, &r);
        MoveWindow(f, place.x, place.y, r.right - r.left, r.bottom - r.top, TRUE);
        Settle(session);
        GetWindowRect(f, &r);
        GetWindowRect(frame, &view);
        return r.right <= view.left || r.left >= view.right || r.bottom <= view.top || r.top >= view.bottom;
    }

    // The tree as the server shows it (the frame's picture, cut to the
    // tree's rectangle).
    bool TreePicture(Picture& out) {
        HWND f = ExposeFrame(), dialog = ExposeDialog();
        Picture whole;
        if (!f || !dialog || !ui::ReadScreen(f, whole.width, whole.height, whole.pixels)) return false;
        RECT win{}, client{}, tree{};
        GetWindowRect(f, &win);
        GetClientRect(f, &client);
        GetWindowRect(GetDlgItem(dialog, kTree), &tree);
        // The picture is the whole window or its client area.
        POINT origin{win.left, win.top};
        if (whole.width != win.right - win.left || whole.height != win.bottom - win.top) {
            origin = POINT{0, 0};
            ClientToScreen(f, &origin);
        }
        out.width = tree.right - tree.left;
        out.height = tree.bottom - tree.top;
        out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const int sx = tree.left - origin.x + x, sy = tree.top - origin.y + y;
                if (sx >= 0 && sy >= 0 && sx < whole.width && sy < whole.height)
                    out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                        whole.pixels[size_t(sy) * size_t(whole.width) + size_t(sx)];
            }
        return true;
    }

    // The open window against a window opened afresh now (for `item`, or
    // for the whole graph): the same rows, and the same pixels of the tree
    // with the same row selected. The fresh window stays open after.
    void CompareWithFresh(ReferenceTarget* item, const std::string& row) {
        Settle(session);
        HWND dialog = ExposeDialog();
        if (!dialog) return Check(false, row + ": no Expose window is open");
        const std::vector<std::string> live = TreeRows(dialog);
        Picture before, fresh;
        if (!TreePicture(before)) return Check(false, row + ": the screen gave no picture of the window");
        HWND tree = GetDlgItem(dialog, kTree);
        const HTREEITEM selected = TreeView_GetNextItem(tree, nullptr, TVGN_CARET);
        const HTREEITEM parent = selected ? TreeView_GetNextItem(tree, selected, TVGN_PARENT) : nullptr;
        const std::string selItem = selected ? TreeItemText(tree, parent ? parent : selected) : "";
        const std::string selParam = selected && parent ? TreeItemText(tree, selected) : "";
        DestroyWindow(ExposeFrame());  // the frame's own close: nothing saved
        Settle(session);
        op->OpenExposeDialog(item);
        Settle(session);
        Place();
        dialog = ExposeDialog();
        if (!dialog) return Check(false, row + ": no fresh Expose window opened");
        tree = GetDlgItem(dialog, kTree);
        if (selected) {
            HTREEITEM again = nullptr;
            if (selParam.empty()) {
                for (HTREEITEM r = TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); r && !again; r = TreeView_GetNextItem(tree, r, TVGN_NEXT))
                    if (TreeItemText(tree, r) == selItem) again = r;
            } else {
                again = FindRow(dialog, selItem, selParam);
            }
            if (again) SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(again));
        }
        // The focus where the live window's was: on the "Add" button.
        SetFocus(GetDlgItem(dialog, kAdd));
        Settle(session);
        const std::vector<std::string> rows = TreeRows(dialog);
        Check(rows == live, row + ": the open window lists [" + Joined(live) + "], a fresh one [" + Joined(rows) + "]");
        if (!TreePicture(fresh)) return Check(false, row + ": the screen gave no picture of the fresh window");
        const std::string difference = fresh.width == before.width && fresh.height == before.height
                                           ? ScreenHand::PixelDifference(before, fresh)
                                           : "the trees differ in size";
        if (!difference.empty()) {
            const std::string name = std::filesystem::path(Folder()) / row.substr(0, 12);
            ScreenHand::WritePng(before, name + "-open.png");
            ScreenHand::WritePng(fresh, name + "-fresh.png");
        }
        Check(difference.empty(), row + ": the tree on screen differs from a fresh window's: " + difference);
    }
};

// The recipe, step by step with the hand.
int RecipeSession() {
    Session s;
    if (int opened = s.Open(); opened != kOk) return opened;
    ReferenceTarget* spread = SubOperatorNamed(s.op, "Spread");
    if (!spread || !ItemOf(spread)) return s.SetupFailed("the demo has no \"Spread\"");
    const int maxX = CodeOf(spread, "Max X");
    if (maxX < 0) return s.SetupFailed("Spread offers no \"Max X\"");
    // The Expose window goes left of the Data View, where it covers none
    // of it: a click meant for one window never lands on the other.
    s.place = POINT{0, 200};

    // Right-click "Spread", Expose...
    // A click on free graph space first: the window takes the pointer and
    // the keyboard as a person's first click gives them.
    s.ClickScreen(s.FreeSpot());
    if (!s.Choose(spread, "Expose...")) return s.SetupFailed("\"Expose...\" was not chosen in Spread's menu");
    if (!ExposeDialog()) return s.SetupFailed("\"Expose...\" opened no window");
    if (!s.Place()) return s.SetupFailed("the Expose window could not be put beside the Data View");
    s.Check(TreeRows(ExposeDialog()).size() > 1 && TreeRows(ExposeDialog()).front() == "Spread",
            "Expose... on Spread: the window lists Spread first: [" + Joined(TreeRows(ExposeDialog())) + "]");

    // Right-click "Spread", Delete, with the window open.
    if (!s.Choose(spread, "Delete")) return s.SetupFailed("\"Delete\" was not chosen in Spread's menu");
    s.Check(!s.op->HasSubOperator(spread), "Delete from Spread's menu left Spread in the graph");
    HWND dialog = ExposeDialog();
    if (!dialog) return s.SetupFailed("the Expose window closed on the delete");
    const std::vector<std::string> afterDelete = TreeRows(dialog);
    for (const std::string& r : afterDelete)
        s.Check(r.rfind("Spread", 0) != 0, "after the delete the window still lists \"" + r + "\"");

    // In the Expose window: "Max X" (when Spread is still offered) and Add.
    if (HTREEITEM row = FindRow(dialog, "Spread", "Max X")) s.ClickRow(dialog, row);
    std::vector<ReferenceTarget*> sources;
    for (int e = 0; e < s.Entries(); ++e) sources.push_back(s.Parameters()->GetReferenceTarget(kExpSource, 0, e));
    s.Add(dialog, "Side");
    const std::string status = GetWindowTextString(GetDlgItem(dialog, kStatus));
    const bool refused = status.rfind("Cannot add parameter Side", 0) == 0;
    for (int e = int(sources.size()); e < s.Entries(); ++e) {
        ReferenceTarget* made = s.Parameters()->GetReferenceTarget(kExpSource, 0, e);
        IPDViewItem* item = made ? ItemOf(made) : nullptr;
        s.Check(!made, "Add after the delete exposed " +
                           std::string(item ? item->GetName().data() : "a parameter of another item") + " (status \"" +
                           status + "\")");
    }
    // Refused, or a layout entry (the first entry brings a spacer above it).
    s.Check(refused || (status == "Parameter Side added successfully" && s.Entries() > int(sources.size())),
            "Add after the delete: status \"" + status + "\", entries " + s.EntryText());
    s.CompareWithFresh(nullptr, "after the delete and Add");

    // Ctrl+Z in the Data View until Spread is back (the Add's text entry,
    // if one was made, goes first).
    s.ClickScreen(s.BoxCentre(SubOperatorNamed(s.op, "Launch Speed")));
    for (int k = 0; k < 3 && !s.op->HasSubOperator(spread); ++k) {
        s.hand.Press(XK_z, XK_Control_L);
        Settle(s.session);
    }
    if (!s.op->HasSubOperator(spread)) return s.SetupFailed("Ctrl+Z did not bring Spread back");
    const int before = s.Entries();
    dialog = ExposeDialog();
    if (!dialog) return s.SetupFailed("the Expose window closed on Ctrl+Z");
    HTREEITEM row = FindRow(dialog, "Spread", "Max X");
    s.Check(row != nullptr, "after Ctrl+Z the window does not list Spread's Max X: [" + Joined(TreeRows(dialog)) + "]");
    if (!row) {
        s.finished = true;
        return kOk;
    }
    s.ClickRow(dialog, row);
    s.Add(dialog, "Side");
    const std::string added = GetWindowTextString(GetDlgItem(dialog, kStatus));
    s.Check(added == "Parameter Side added successfully", "Add after Ctrl+Z: status \"" + added + "\"");
    s.Check(s.Entries() > before, "Add after Ctrl+Z made no entry");
    if (s.Entries() > before) {
        // The entry made is the last (a spacer may come above it).
        const int last = s.Entries() - 1;
        ReferenceTarget* made = s.Parameters()->GetReferenceTarget(kExpSource, 0, last);
        IPDViewItem* item = made ? ItemOf(made) : nullptr;
        s.Check(made == spread, "Add after Ctrl+Z exposed a parameter of " +
                                    std::string(item ? item->GetName().data() : "no item") + ", not Spread's");
        s.Check(s.Parameters()->GetInt(kExpCode, 0, last) == maxX, "Add after Ctrl+Z exposed another parameter");
    }
    s.CompareWithFresh(nullptr, "after Ctrl+Z and Add");

    s.finished = true;
    s.session.Close();
    return kOk;
}

// Longer editing first: copies of Spread and Upward pasted and renamed
// "Wide Spread" and "Upward C". The window opened by "Expose..." on Wide
// Spread stays open while Wide Spread is renamed, deleted and brought back
// by Ctrl+Z, and while Upward C is cut with Ctrl+X, pasted from the graph's
// menu, and the paste and the cut undone with Ctrl+Z. Each box that came
// back is listed as a window opened afresh lists it, and "Add" on it exposes
// its own parameter.
int PastedCopiesSession() {
    Session s;
    if (int opened = s.Open(); opened != kOk) return opened;
    ReferenceTarget* spread = SubOperatorNamed(s.op, "Spread");
    ReferenceTarget* upward = SubOperatorNamed(s.op, "Upward");
    if (!spread || !upward) return s.SetupFailed("the demo has no \"Spread\" or \"Upward\"");
    s.place = POINT{0, 200};
    s.ClickScreen(s.FreeSpot());
    POINT spot = s.FreeSpot();
    ReferenceTarget* wide = s.PasteRenamedCopy(spread, spot, "Wide Spread");
    if (!wide) return s.SetupFailed("no copy of Spread was pasted and renamed \"Wide Spread\"");
    spot.x += 200;
    ReferenceTarget* upwardC = s.PasteRenamedCopy(upward, spot, "Upward C");
    if (!upwardC) return s.SetupFailed("no copy of Upward was pasted and renamed \"Upward C\"");

    if (!s.Choose(wide, "Expose...")) return s.SetupFailed("\"Expose...\" was not chosen in Wide Spread's menu");
    if (!ExposeDialog() || !s.Place()) return s.SetupFailed("the Expose window could not be put beside the Data View");
    if (!s.Choose(wide, "Rename")) return s.SetupFailed("\"Rename\" was not chosen in Wide Spread's menu");
    s.Type("Wider");
    s.hand.Press(XK_Return);
    Settle(s.session);
    if (!s.Choose(wide, "Delete")) return s.SetupFailed("\"Delete\" was not chosen in Wider's menu");
    if (s.op->HasSubOperator(wide)) return s.SetupFailed("Delete left Wider in the graph");
    // A click on empty graph space gives the graph the keyboard; Ctrl+Z
    // until Wider is back.
    RECT client{};
    GetClientRect(s.graph, &client);
    POINT empty{client.right - 30, client.bottom - 30};
    ClientToScreen(s.graph, &empty);
    s.ClickScreen(empty);
    for (int k = 0; k < 3 && !s.op->HasSubOperator(wide); ++k) s.Keys(XK_z);
    if (!s.op->HasSubOperator(wide))
        return s.SetupFailed("Ctrl+Z did not bring Wider back (undo: \"" + theHold.LastUndoLabel() + "\", redo: \"" +
                             theHold.NextRedoLabel() + "\")");
    HWND dialog = ExposeDialog();
    if (!dialog) return s.SetupFailed("the Expose window closed");
    s.Check(FindRow(dialog, "Wider", "Max X") != nullptr,
            "after Ctrl+Z the open window does not list Wider: [" + Joined(TreeRows(dialog)) + "]");
    s.CompareWithFresh(nullptr, "Wider deleted and back by Ctrl+Z");


    // Ctrl+X on Upward C, Paste in the graph's menu, Ctrl+Z until it is
    // back. Upward C is still selected alone from its paste: a click on empty
    // space changes no selection, and a plain click on a selected box
    // deselects it, so its box is clicked only while it is not selected.
    s.ClickScreen(empty);
    for (int k = 0; k < 2 && !ItemOf(upwardC)->GetSelected(); ++k) s.ClickScreen(s.BoxCentre(upwardC));
    s.Keys(XK_x);
    if (s.op->HasSubOperator(upwardC))
        return s.SetupFailed("Ctrl+X left Upward C in the graph (selected " +
                             std::to_string(ItemOf(upwardC)->GetSelected()) + ", undo: \"" + theHold.LastUndoLabel() +
                             "\")");
    std::vector<ReferenceTarget*> beforePaste;
    for (int i = 0; i < s.op->NumSubOperators(); ++i) beforePaste.push_back(s.op->GetSubOperator(i));
    bool pasted = false;
    s.hand.Act([&] {
        s.hand.ClickNow(s.FreeSpot(), 3);
        pasted = s.hand.ChooseNow("Paste");
    });
    Settle(s.session);
    ReferenceTarget* pastedBox = nullptr;
    for (int i = 0; i < s.op->NumSubOperators(); ++i)
        if (std::find(beforePaste.begin(), beforePaste.end(), s.op->GetSubOperator(i)) == beforePaste.end())
            pastedBox = s.op->GetSubOperator(i);
    if (!pasted || !pastedBox) return s.SetupFailed("Paste after the cut made no box");
    s.ClickScreen(empty);
    for (int k = 0; k < 4 && !s.op->HasSubOperator(upwardC); ++k) s.Keys(XK_z);
    s.Check(!s.op->HasSubOperator(pastedBox), "Ctrl+Z left the pasted box in the graph");
    if (!s.op->HasSubOperator(upwardC)) return s.SetupFailed("Ctrl+Z did not bring Upward C back");
    dialog = ExposeDialog();
    if (!dialog) return s.SetupFailed("the Expose window closed");
    // Its first parameter (a copy of Upward offers "X"; on a busy machine a
    // lost click on "Copy" pastes what the clipboard held before).
    std::string param;
    if (ExposureOf(upwardC) && ExposureOf(upwardC)->NumExposedParams() > 0) {
        BlockID block = 0;
        ParamID id = -1;
        const char* first = ExposureOf(upwardC)->GetExposedParam(0, block, id);
        param = first ? first : "";
    }
    HTREEITEM row = FindRow(dialog, "Upward C", param);
    s.Check(row != nullptr, "after the cut was undone the open window does not list Upward C: [" +
                                Joined(TreeRows(dialog)) + "]");
    s.CompareWithFresh(nullptr, "Upward C cut, pasted, both undone");
    dialog = ExposeDialog();
    row = dialog ? FindRow(dialog, "Upward C", param) : nullptr;
    if (row) {
        s.ClickRow(dialog, row);
        const int before = s.Entries();
        s.Add(dialog, "Back");
        s.Check(s.Entries() > before &&
                    s.Parameters()->GetReferenceTarget(kExpSource, 0, s.Entries() - 1) == upwardC &&
                    s.Parameters()->GetInt(kExpCode, 0, s.Entries() - 1) == CodeOf(upwardC, param),
                "Add on Upward C's " + param + " after the undo: entries " + s.EntryText());
    }

    s.finished = true;
    s.session.Close();
    return kOk;
}

}  // namespace

TEST(ExposeWindowOnScreen, DeletedItemUnderTheOpenWindowIsNotActedOnAndUndoBringsItBack) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    TestFolder::Folder folder("expose_on_screen");
    Folder() = folder.path.string();
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(RecipeSession, code)) << "the SDL session crashed";
    if (code == kNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    if (code == kNoXTest) GTEST_SKIP() << "the XTest library is not there";
    EXPECT_EQ(code, kOk) << "1: the session did not open, 2: no Data View window, 4: a step could not be made "
                            "(the report says which)";
    std::ifstream in(folder.path / "report.txt");
    ASSERT_TRUE(in) << "the session wrote no report";
    std::string line;
    bool done = false;
    while (std::getline(in, line)) {
        if (line == "done")
            done = true;
        else
            ADD_FAILURE() << line;
    }
    EXPECT_TRUE(done) << "the session ended before its last row";
}

TEST(ExposeWindowOnScreen, PastedAndRenamedBoxesComeBackIntoTheOpenWindow) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    TestFolder::Folder folder("expose_on_screen_pasted");
    Folder() = folder.path.string();
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(PastedCopiesSession, code)) << "the SDL session crashed";
    if (code == kNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    if (code == kNoXTest) GTEST_SKIP() << "the XTest library is not there";
    EXPECT_EQ(code, kOk) << "4: a step could not be made (the report says which)";
    std::ifstream in(folder.path / "report.txt");
    ASSERT_TRUE(in) << "the session wrote no report";
    std::string line;
    bool done = false;
    while (std::getline(in, line)) {
        if (line == "done")
            done = true;
        else
            ADD_FAILURE() << line;
    }
    EXPECT_TRUE(done) << "the session ended before its last row";
}

}  // namespace edit_test
