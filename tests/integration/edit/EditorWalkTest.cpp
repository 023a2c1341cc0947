// Seeded walks of editor actions, each checked against an oracle that does
// not depend on how the editor got where it is. The editor runs the demo
// scene on an X server of the test's own with the SDL2 backend, and a hand
// works it through the server as a mouse and a keyboard do (XTest): boxes
// clicked plain, with Shift or with Ctrl, free space clicked, a rubber band
// dragged, a class dragged from the depot, Delete, Ctrl+Z, Ctrl+Y, Ctrl+C,
// Ctrl+V, Paste Instanced and Make Unique and Group from the context menus,
// E switches clicked in the rollout pane, a type list dropped and stepped,
// a value typed, a wire dragged between sockets or cut with the right
// button, and Ctrl+S with the scene opened again from the saved file.
//
// The steps run on one live Data View, as a person's do. After every
// action:
//   - the rollout pane holds exactly the rollouts of the selected
//     sub-operators that are in the graph (none when the selection mixes
//     items with several rollouts), each single rollout titled with the
//     item's name, and each rollout's parameter map edits a block its item
//     holds now (not one it gave up, as Make Unique swaps them);
//   - the Data View as the person sees it equals itself covered by another
//     program's window and uncovered (what it repaints equals what it
//     showed);
//   - an Expose Parameters window, opened at the start for the whole graph
//     beside the Data View and kept open (opened again when a reopening
//     closed it), lists what a window opened now lists.
// Every few actions and after the last, the Data View as the person sees
// it also equals, pixel for pixel, the same operator's Data View closed and
// opened again (the reopened window is built afresh from the scene, so a
// window that missed a change shows a difference; closing and opening is
// kept out of the undo history); the walk goes on in the reopened one.
// Every save and reopen also runs the particles of a short run before the
// save and after the reload: they must be equal byte for byte, and so must
// the graph's boxes and wires; the reopened scene saves into the same file.
// A Shift or Ctrl click must keep the rest of the selection.
//
// A walk is a seed: action n draws from a generator seeded by the seed and
// n, and picks its target among what the editor shows then. A paste drawn
// with nothing copied is preceded by a click on a box and Ctrl+C, and Make
// Unique drawn with no instance in view by a Paste Instanced (the save and
// reopen empties the copy buffer), so both act on the live view; each walk
// says how many times each kind of action did what it is for. A walk that
// fails is replayed from a fresh start, prefix by prefix with the oracle
// only at the prefix's end (a reopened window could hide a fault that a
// later action builds on), and the test prints the seed and the shortest
// prefix that fails with its actions. EDITOR_WALK_SEEDS (seeds separated by
// spaces or commas) and EDITOR_WALK_LENGTH choose longer walks
// (scripts/walk.sh); without them a few fixed seeds run. Fixed rows replay
// sequences the walks found.
//
// Each walk runs in a forked child (the X client libraries SDL loads must
// not disturb the leak checker) that writes its steps and the first
// failure into a report file. The hand goes at the editor's pace: it waits
// until the editor has taken each key and button and done what they led
// to, not for a time, and it presses only once the X server shows the
// window aimed at (a menu just opened, a window just moved) where the
// editor placed it, so a loaded machine changes only how long a walk
// takes; a press it could not aim fails the step, named. Its alarm is set again as each step and each check begins; a walk
// that hangs or crashes is reported with the step it was in. The X headers
// define plain words as macros, so this source compiles on its own.
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/EditSession.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/TestFolder.h"
#include "tests/support/TreeRows.h"
#include "tests/support/XServer.h"

// Last: the hand brings the X11 headers, whose macros the host's names
// would meet.
#include "tests/support/ScreenHand.h"

namespace edit_test {

namespace {

enum WalkOutcome : int {
    kWalkDone = 0,  // the walk ran (a failure is in the report)
    kWalkNoSession = 1,
    kWalkNoWindow = 2,
    kWalkNoXTest = 3,
    kWalkNoExpose = 4,
    kWalkNoDisplay = 77
};

// What the actions are.
enum class Act {
    Click,
    ShiftClick,
    CtrlClick,
    FreeClick,
    RubberBand,
    Drop,
    Delete,
    MenuDelete,
    Undo,
    Redo,
    Copy,
    Paste,
    PasteInstanced,
    MakeUnique,
    ESwitch,
    TypeList,
    TypedValue,
    Wire,
    Cut,
    Group,
    CutKeys,
    SelectNone,
    GroupMenu,
    SaveReopen,
    MenuEscape,
};

// An action's kind in words, for a walk that ends while it runs.
const char* ActName(Act act) {
    switch (act) {
        case Act::Click:
            return "click on a box";
        case Act::ShiftClick:
            return "Shift+click on a box";
        case Act::CtrlClick:
            return "Ctrl+click on a box";
        case Act::FreeClick:
            return "click on free space";
        case Act::RubberBand:
            return "rubber band";
        case Act::Drop:
            return "drop from the depot";
        case Act::Delete:
            return "Delete";
        case Act::MenuDelete:
            return "Delete from a box's menu";
        case Act::Undo:
            return "Ctrl+Z";
        case Act::Redo:
            return "Ctrl+Y";
        case Act::Copy:
            return "Ctrl+C";
        case Act::Paste:
            return "Ctrl+V";
        case Act::PasteInstanced:
            return "Paste Instanced from the menu";
        case Act::MakeUnique:
            return "Make Unique from a box's menu";
        case Act::ESwitch:
            return "click on an E switch";
        case Act::TypeList:
            return "type list stepped";
        case Act::TypedValue:
            return "value typed";
        case Act::Wire:
            return "wire dragged";
        case Act::Cut:
            return "right click on a wire";
        case Act::Group:
            return "Group from a box's menu";
        case Act::CutKeys:
            return "Ctrl+X";
        case Act::SelectNone:
            return "Ctrl+D";
        case Act::GroupMenu:
            return "an entry of a group's menu";
        case Act::SaveReopen:
            return "Ctrl+S and the saved file opened again";
        case Act::MenuEscape:
            return "a box's menu and its Group submenu closed with Escape";
    }
    return "?";
}

// One action: its kind and the numbers that pick its target among what
// the editor shows when it runs. A name picks a box by its name, a class
// name a depot entry; `newest` picks the box added last.
struct Step {
    Act act = Act::Click;
    unsigned a = 0, b = 0;
    std::string name;
    bool newest = false;
};
Step Do(Act act, unsigned a = 0, unsigned b = 0) {
    Step s;
    s.act = act;
    s.a = a;
    s.b = b;
    return s;
}
Step On(Act act, const std::string& name) {
    Step s = Do(act);
    s.name = name;
    return s;
}
Step OnNewest(Act act) {
    Step s = Do(act);
    s.newest = true;
    return s;
}

// The walk the child runs.
struct WalkPlan {
    unsigned seed = 0;
    int length = 0;
    bool checkEveryStep = true;
    std::vector<Step> fixed;  // when not empty: these steps instead of drawn ones
};

WalkPlan& Plan() {
    static WalkPlan plan;
    return plan;
}

std::string& Folder() {
    static std::string folder;
    return folder;
}

// A screen point where no window of the editor lies (1280x1024 screen).
constexpr POINT kDesktop{1200, 1000};
// A picture's path in the walk's folder (EDITOR_WALK_PICTURES set: the
// live view after every step is written too).
std::string PicturePath(const std::string& row) {
    std::string file;
    for (char c : row) file += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return (std::filesystem::path(Folder()) / (file + ".png")).string();
}

// The Expose Parameters window: its frame's class and its tree's id.
constexpr const char* kExposeFrameClass = "Corvane Data Operator Expose Parameters Dialog";
constexpr int kExposeTree = 1359;
// The frame's title bar with its border, from the window's top.
constexpr int kTitleBar = 25;
// The box layout of the graph window: a 7-pixel socket row above a 25-pixel body.
constexpr int kSocketRow = 7, kBody = 25;
// Every this many drawn actions the walk saves and reopens, running the
// particles before and after.
constexpr int kReloadEvery = 8;
// The longest a walk's start, one of its steps or the checks after one may
// stand still before its child is ended: the alarm is set again as each
// begins, so a walk as long as it likes, on a machine as busy as it is,
// is not cut short, and a hang ends within a few minutes, named. (A step
// with its checks takes a few seconds under the sanitizers; a save and
// reopen with its particle runs the longest.)
constexpr unsigned kAlarmSeconds = 240;
// Every this many steps, and after the last, the live Data View is also
// compared with itself closed and opened again; the walk goes on in the
// reopened one. Between those the steps stay on one live view.
constexpr int kReopenEvery = 10;
// The most prefixes replayed to shrink a failing walk.
constexpr int kMostReplays = 24;
// The frames of the short run compared across a save and reload.
constexpr int kRunFrames = 3;

using ScreenHand::Picture;
using ScreenHand::Settle;

std::string PlainText(const std::string& text) {
    std::string plain;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') plain += c;
    return plain;
}

// The hand (ScreenHand.h), which also chooses entries of popup menus and
// closes the menus its moves left open.
struct WalkHand : ScreenHand::Hand {
    WalkHand() { closeMenusLeftOpen = true; }
    // The entries of the last menu that lacked the one asked for.
    std::string offered;
    // A menu the server showed in more than one window (one made and
    // destroyed again, a click on it lost), in words; the caller takes it.
    std::string menuWindows;

    // The hand's connection hears of every window made on the screen
    // (without a window manager the editor's windows are the root's own
    // children), so the windows the server made for a menu are counted.
    void WatchWindows() {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, False);
    }
    // The windows made and destroyed since the last call: made, with their
    // screen rectangles, and how many of them were destroyed.
    struct Made {
        std::vector<RECT> rects;
        std::vector<::Window> ids, destroyed;
    };
    Made TakeWindowEvents() {
        Made made;
        XSync(display, False);
        while (XPending(display)) {
            XEvent e{};
            XNextEvent(display, &e);
            if (e.type == CreateNotify) {
                made.ids.push_back(e.xcreatewindow.window);
                made.rects.push_back(RECT{e.xcreatewindow.x, e.xcreatewindow.y,
                                          e.xcreatewindow.x + e.xcreatewindow.width,
                                          e.xcreatewindow.y + e.xcreatewindow.height});
            } else if (e.type == DestroyNotify) {
                made.destroyed.push_back(e.xdestroywindow.window);
            }
        }
        return made;
    }
    // On the hand's thread: a right click at `at` that opens a menu, and
    // the entries of `path` chosen from it (ChooseNow). The menu must show
    // in one window from the moment it appears: a window made for it and
    // replaced by another in the same place takes no click.
    bool MenuNow(POINT at, const std::vector<std::string>& path) {
        TakeWindowEvents();
        if (!ClickNow(at, 3)) return false;
        RECT menu{};
        const bool chosen = ChooseNow(path, &menu);
        const Made made = TakeWindowEvents();
        int shown = 0, gone = 0;
        for (size_t i = 0; i < made.ids.size(); ++i) {
            const RECT& r = made.rects[i];
            if (r.left != menu.left || r.top != menu.top || r.right != menu.right || r.bottom != menu.bottom) continue;
            ++shown;
            gone += int(std::count(made.destroyed.begin(), made.destroyed.end(), made.ids[i]));
        }
        if (shown > 1)
            menuWindows += "the menu at (" + std::to_string(menu.left) + "," + std::to_string(menu.top) + ")-(" +
                           std::to_string(menu.right) + "," + std::to_string(menu.bottom) + ") was shown in " +
                           std::to_string(shown) + " windows made one after the other, " + std::to_string(gone) +
                           " of them destroyed by the time the menu closed; ";
        return chosen;
    }

    // On the hand's thread, with a popup menu opening: chooses the entries
    // of `path` level by level with clicks, each once its level is open,
    // and waits until the last click has closed the menus. A missing or
    // grey entry closes the menus with Escape; false then.
    bool ChooseNow(const std::vector<std::string>& path, RECT* first = nullptr) {
        for (size_t level = 0; level < path.size(); ++level) {
            std::vector<HWND> open;
            WaitFor([&] { return (open = ui::OpenPopupMenus()).size() > level; });
            if (open.size() <= level) {
                CloseMenus();
                return false;
            }
            if (level == 0 && first) GetWindowRect(open[0], first);
            const std::vector<ui::MenuItemDescription> items = ui::DescribeMenu(ui::PopupMenuOf(open[level]));
            int index = -1;
            for (size_t i = 0; i < items.size() && index < 0; ++i)
                if (!items[i].separator && PlainText(items[i].text) == path[level])
                    index = items[i].grayed ? -2 : int(i);
            RECT r{};
            if (index < 0 || !ui::PopupMenuItemRect(open[level], index, &r)) {
                // What the menu offered, for a step that needed the entry.
                offered.clear();
                for (const ui::MenuItemDescription& item : items)
                    if (!item.separator)
                        offered += (offered.empty() ? "" : ", ") + PlainText(item.text) + (item.grayed ? " (grey)" : "");
                CloseMenus();
                return false;
            }
            ClickNow(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        }
        WaitFor([] { return ui::OpenPopupMenus().empty(); });
        return true;
    }
};

std::string Difference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height)
        return "the windows differ in size (" + std::to_string(a.width) + "x" + std::to_string(a.height) + ", " +
               std::to_string(b.width) + "x" + std::to_string(b.height) + ")";
    return ScreenHand::PixelDifference(a, b);
}

HWND GraphOf(HWND frame) {
    for (HWND child : DescendantWindows(frame))
        if (GetWindowTextString(child) == "DataMap") return child;
    return nullptr;
}

bool Shown(HWND window) {
    for (HWND w = window; w; w = GetParent(w))
        if (!IsWindowVisible(w)) return false;
    return true;
}

// The rollouts an item has, counted as the rollout pane makes them: one
// per automatic block, or one per map of a block with several.
int RolloutCount(IPDViewItem* item) {
    int count = 0;
    for (int i = 0; item && i < item->NumPDViewParamBlocks(); ++i) {
        IParamBlock2* pb = item->GetPDViewParamBlock(i);
        ParamBlockDesc2* desc = pb ? pb->GetDesc() : nullptr;
        if (!desc || !(desc->flags & P_AUTO_UI)) continue;
        count += (desc->flags & P_MULTIMAP) ? desc->NumMapSpecs() : 1;
    }
    return count;
}

std::vector<PFSystemObject*> Systems(INode* node, std::vector<INode*>& nodes) {
    std::vector<PFSystemObject*> found;
    if (!node) return found;
    if (auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef())) {
        found.push_back(system);
        nodes.push_back(node);
    }
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        for (PFSystemObject* s : Systems(node->GetChildNode(i), nodes)) found.push_back(s);
    return found;
}

// The particles of every system of the scene over a short run.
std::vector<DemoRunFixtures::Snapshot> ShortRun() {
    std::vector<INode*> nodes;
    Systems(GetCOREInterface()->GetRootNode(), nodes);
    std::vector<DemoRunFixtures::Snapshot> frames;
    for (INode* node : nodes)
        for (DemoRunFixtures::Snapshot& s : DemoRunFixtures::SnapshotsThrough(node, kRunFrames))
            frames.push_back(std::move(s));
    return frames;
}

struct Walker {
    EditSession session;
    WalkHand hand;
    HWND frame = nullptr, graph = nullptr;
    INode* node = nullptr;
    ICVNDataOperator* op = nullptr;
    std::string savePath;
    int saves = 0;
    std::ofstream report;

    int Open(const EditOptions& options) {
        std::string error;
        if (session.Open(options, error) != kEditOpened) return kWalkNoSession;
        if (!session.UsesSdl()) return kWalkNoDisplay;
        RealSteps(session, 10);
        if (!Follow()) return kWalkNoWindow;
        if (!hand.Open(session)) return kWalkNoXTest;
        hand.WatchWindows();
        Settle(session);
        if (!OpenExpose()) return kWalkNoExpose;
        return kWalkDone;
    }
    // The current Data View's windows (they change when it is reopened).
    bool Follow() {
        node = session.CurrentOperator();
        frame = session.CurrentDataView();
        graph = frame ? GraphOf(frame) : nullptr;
        op = DataOperatorOf(node);
        return frame && graph && op && ui::SdlWindowId(frame);
    }

    POINT ToScreen(POINT client) const {
        ClientToScreen(graph, &client);
        return client;
    }
    RECT GraphClient() const {
        RECT r{};
        GetClientRect(graph, &r);
        return r;
    }
    // A box's body in client coordinates.
    RECT BoxRect(ReferenceTarget* target) const {
        IPDViewItem* item = ItemOf(target);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        x -= op->GetPDViewScrollX();
        y -= op->GetPDViewScrollY();
        return RECT{x, y + kSocketRow, x + item->GetWidth(), y + kSocketRow + kBody};
    }
    bool InView(const RECT& r) const {
        const RECT c = GraphClient();
        return r.left >= 2 && r.top >= 2 && r.right <= c.right - 2 && r.bottom <= c.bottom - 2;
    }
    // The middle of a box's body, where a click selects or deselects it
    // (the icon at its left switches the box on and off).
    POINT BoxBody(ReferenceTarget* target) const {
        const RECT r = BoxRect(target);
        return ToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The boxes a person can click: in view, the middle of the body not
    // under another box (a box pasted or dropped may lie partly under
    // another, and a click there reaches the one on top).
    std::vector<ReferenceTarget*> Boxes() const {
        std::vector<ReferenceTarget*> boxes;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            ReferenceTarget* t = op->GetSubOperator(i);
            if (!ItemOf(t) || !InView(BoxRect(t))) continue;
            const RECT r = BoxRect(t);
            const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            bool covered = false;
            for (int k = 0; k < op->NumSubOperators() && !covered; ++k) {
                ReferenceTarget* other = op->GetSubOperator(k);
                if (other == t || !ItemOf(other)) continue;
                const RECT o = BoxRect(other);
                covered = middle.x >= o.left && middle.x < o.right && middle.y >= o.top - kSocketRow && middle.y < o.bottom;
            }
            if (!covered) boxes.push_back(t);
        }
        return boxes;
    }
    std::string NameOf(ReferenceTarget* target) const {
        IPDViewItem* item = ItemOf(target);
        return item && item->GetName().data() ? std::string("\"") + item->GetName().data() + "\"" : "(no name)";
    }
    // A spot of free graph space, clear of every box by a margin; the
    // candidates run along the window's lower part first.
    std::optional<POINT> FreeSpot(unsigned pick) const {
        const RECT c = GraphClient();
        std::vector<POINT> spots;
        for (int y = c.bottom - 50; y > 40; y -= 45)
            for (int x = 30; x < c.right - 120; x += 75) spots.push_back(POINT{x, y});
        std::vector<POINT> free;
        for (POINT p : spots) {
            bool clear = true;
            for (int i = 0; i < op->NumSubOperators() && clear; ++i) {
                const RECT r = BoxRect(op->GetSubOperator(i));
                clear = p.x < r.left - 40 || p.x > r.right + 40 || p.y < r.top - 40 || p.y > r.bottom + 45;
            }
            if (clear) free.push_back(p);
        }
        if (free.empty()) return std::nullopt;
        // Mostly the first (low and left), so the graph stays compact.
        return free[pick % 3 == 0 ? (pick / 3) % free.size() : 0];
    }
    HWND Depot() const {
        for (HWND child : DescendantWindows(frame))
            if (WindowClassName(child) == WC_LISTVIEW && IsWindowVisible(child)) return child;
        return nullptr;
    }
    HWND Pane() const {
        for (HWND child : DescendantWindows(frame))
            if (WindowClassName(child) == ROLLUPWINDOWCLASS) return child;
        return nullptr;
    }
    std::vector<HWND> ShownRollouts() const {
        std::vector<HWND> rollouts;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            IPDViewItem* item = ItemOf(op->GetSubOperator(i));
            for (int m = 0; item && m < item->NumPDViewParamMaps(); ++m)
                if (IParamMap2* map = item->GetPDViewParamMap(m); map && map->GetHWnd() && Shown(map->GetHWnd()))
                    rollouts.push_back(map->GetHWnd());
        }
        return rollouts;
    }
    // Controls in the shown rollouts, visible within the pane and enabled,
    // that `want` accepts.
    std::vector<HWND> Controls(const std::function<bool(HWND)>& want) const {
        std::vector<HWND> found;
        HWND pane = Pane();
        RECT p{};
        if (pane) GetWindowRect(pane, &p);
        for (HWND rollout : ShownRollouts())
            for (HWND child : DescendantWindows(rollout)) {
                RECT r{};
                GetWindowRect(child, &r);
                if (!Shown(child) || !IsWindowEnabled(child) || r.top < p.top || r.bottom > p.bottom) continue;
                if (want(child)) found.push_back(child);
            }
        return found;
    }
    ReferenceTarget* Named(const std::string& name) const { return SubOperatorNamed(op, name); }
    ReferenceTarget* Newest() const {
        return op->NumSubOperators() ? op->GetSubOperator(op->NumSubOperators() - 1) : nullptr;
    }
    ReferenceTarget* PickBox(const Step& s) const {
        if (s.newest) return Newest();
        if (!s.name.empty()) return Named(s.name);
        std::vector<ReferenceTarget*> boxes = Boxes();
        return boxes.empty() ? nullptr : boxes[s.a % boxes.size()];
    }
    static POINT Centre(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // ---- the actions ----

    // What a drawn step needs first, so that it acts on something: a paste
    // a copy (the copy of a box clicked), Make Unique an instance (a copy
    // pasted instanced) when the graph shows none. The save and reopen
    // every few steps empties the copy buffer.
    std::vector<Step> Prelude(const Step& s) const {
        std::vector<Step> first;
        const auto copy = [&] {
            if (!op->HasCloneCopy()) {
                first.push_back(Do(Act::Click, s.b));
                first.push_back(Do(Act::Copy));
            }
        };
        if (s.act == Act::Paste || s.act == Act::PasteInstanced) copy();
        if (s.act == Act::MakeUnique) {
            bool instance = false;
            for (ReferenceTarget* t : Boxes()) instance |= ItemOf(t)->IsInstanced();
            if (!instance) {
                copy();
                first.push_back(Do(Act::PasteInstanced, s.b));
            }
        }
        return first;
    }

    // Whether the last step that ran did what it was for (a menu entry
    // offered and chosen, a box added, a block replaced).
    bool took = true;

    // Runs a step; its description, or nothing when it cannot run in the
    // editor's state (no box to click, no wire to cut ...).
    std::optional<std::string> Run(const Step& s) {
        took = true;
        switch (s.act) {
            case Act::Click:
            case Act::ShiftClick:
            case Act::CtrlClick: {
                ReferenceTarget* box = PickBox(s);
                if (!box || !InView(BoxRect(box))) return std::nullopt;
                const KeySym held = s.act == Act::ShiftClick  ? XK_Shift_L
                                    : s.act == Act::CtrlClick ? XK_Control_L
                                                              : NoSymbol;
                const std::string what = std::string(s.act == Act::Click        ? "click"
                                                     : s.act == Act::ShiftClick ? "Shift+click"
                                                                                : "Ctrl+click") +
                                         " on box " + NameOf(box);
                std::vector<ReferenceTarget*> kept;
                for (ReferenceTarget* other : Boxes())
                    if (other != box && ItemOf(other)->GetSelected()) kept.push_back(other);
                hand.Click(BoxBody(box), 1, held);
                // Shift and Ctrl add to the selection, wherever the keyboard
                // was when the key went down: the rest stays selected.
                if (held != NoSymbol)
                    for (ReferenceTarget* other : kept)
                        if (!ItemOf(other)->GetSelected())
                            failure += what + " dropped " + NameOf(other) + " from the selection; ";
                return what;
            }
            case Act::FreeClick: {
                std::optional<POINT> spot = FreeSpot(s.a);
                if (!spot) return std::nullopt;
                hand.Click(ToScreen(*spot));
                return std::string("click on free graph space");
            }
            case Act::RubberBand: {
                ReferenceTarget* box = PickBox(s);
                std::optional<POINT> spot = FreeSpot(s.b);
                if (!box || !spot) return std::nullopt;
                const RECT r = BoxRect(box);
                hand.Drag(ToScreen(*spot), ToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
                return "rubber band from free space to the middle of box " + NameOf(box);
            }
            case Act::Drop: {
                HWND depot = Depot();
                std::optional<POINT> spot = FreeSpot(s.b);
                int entry = -1;
                const int classes = op->NumSubOperatorClasses();
                if (!s.name.empty()) {
                    for (int i = 0; i < classes && entry < 0; ++i)
                        if (const char* n = op->SubOperatorName(i); n && s.name == n) entry = i;
                } else if (classes > 0) {
                    entry = int(s.a % unsigned(classes));
                }
                if (!depot || !spot || entry < 0) return std::nullopt;
                ListView_EnsureVisible(depot, entry, FALSE);
                Settle(session);
                RECT label{};
                if (!ListView_GetItemRect(depot, entry, &label, LVIR_LABEL)) return std::nullopt;
                POINT press{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
                ClientToScreen(depot, &press);
                const std::string name = op->SubOperatorName(entry) ? op->SubOperatorName(entry) : "?";
                hand.Drag(press, ToScreen(*spot), 6);
                return "depot entry \"" + name + "\" dropped on free graph space";
            }
            case Act::Delete:
                hand.Press(XK_Delete);
                return std::string("Delete");
            case Act::Undo:
                hand.Press(XK_z, XK_Control_L);
                return std::string("Ctrl+Z");
            case Act::Redo:
                hand.Press(XK_y, XK_Control_L);
                return std::string("Ctrl+Y");
            case Act::Copy: {
                std::string selected;
                for (int i = 0; i < op->NumSubOperators(); ++i)
                    if (ItemOf(op->GetSubOperator(i))->GetSelected()) selected += " " + NameOf(op->GetSubOperator(i));
                hand.Press(XK_c, XK_Control_L);
                return "Ctrl+C (selected:" + (selected.empty() ? std::string(" none") : selected) + ")";
            }
            case Act::Paste:
                hand.Press(XK_v, XK_Control_L);
                return std::string("Ctrl+V");
            case Act::SelectNone:
                hand.Press(XK_d, XK_Control_L);
                return std::string("Ctrl+D");
            case Act::CutKeys:
                hand.Press(XK_x, XK_Control_L);
                return std::string("Ctrl+X");
            case Act::GroupMenu: {
                // A right click just inside a group's frame, and the entry
                // named by the step from the group's menu.
                if (op->NumGroups() == 0) return std::nullopt;
                ReferenceTarget* target = op->GetGroup(int(s.a % unsigned(op->NumGroups())));
                auto* group =
                    target ? static_cast<IPDViewGroup*>(target->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
                if (!group) return std::nullopt;
                int x = 0, y = 0;
                group->GetLocation(x, y);
                const POINT client{x - op->GetPDViewScrollX() + 4, y - op->GetPDViewScrollY() + 4};
                if (!InView(RECT{client.x, client.y, client.x + 1, client.y + 1})) return std::nullopt;
                static const char* const kEntries[] = {"Ungroup", "Delete", "Close", "Open"};
                const std::string entry = s.name.empty() ? kEntries[s.b % 4] : s.name;
                const POINT at = ToScreen(client);
                bool chosen = false;
                hand.Act([&] { chosen = hand.MenuNow(at, {entry}); });
                return "right click on a group's frame, " + entry + (chosen ? "" : " (not offered: menu closed)");
            }
            case Act::PasteInstanced: {
                std::optional<POINT> spot = FreeSpot(s.a);
                if (!spot || !op->HasCloneCopy()) return std::nullopt;
                const POINT at = ToScreen(*spot);
                const int before = op->NumSubOperators();
                bool chosen = false;
                hand.Act([&] { chosen = hand.MenuNow(at, {"Paste Instanced"}); });
                took = chosen && op->NumSubOperators() > before;
                if (chosen && !took) failure += "Paste Instanced added no box to the graph; ";
                return "right click on free space at " + std::to_string(spot->x) + "," + std::to_string(spot->y) +
                       ", Paste Instanced" +
                       (chosen ? " (" + std::to_string(op->NumSubOperators() - before) + " boxes added)"
                               : std::string(" (not offered)"));
            }
            case Act::MakeUnique:
            case Act::MenuDelete:
            case Act::Group: {
                // Make Unique on an instance, when the graph shows one.
                std::vector<ReferenceTarget*> instances;
                for (ReferenceTarget* t : Boxes())
                    if (ItemOf(t)->IsInstanced()) instances.push_back(t);
                ReferenceTarget* box = s.act == Act::MakeUnique && !s.newest && s.name.empty() && !instances.empty()
                                           ? instances[s.a % instances.size()]
                                           : PickBox(s);
                if (!box || !InView(BoxRect(box))) return std::nullopt;
                const POINT at = BoxBody(box);
                const bool instanced = ItemOf(box)->IsInstanced();
                std::vector<IParamBlock2*> blocks;
                for (int i = 0; i < ItemOf(box)->NumPDViewParamBlocks(); ++i)
                    blocks.push_back(ItemOf(box)->GetPDViewParamBlock(i));
                const std::vector<std::string> path = s.act == Act::MakeUnique ? std::vector<std::string>{"Make Unique"}
                                                      : s.act == Act::MenuDelete
                                                          ? std::vector<std::string>{"Delete"}
                                                          : std::vector<std::string>{"Group", "Group"};
                const char* entry = s.act == Act::MakeUnique   ? "Make Unique"
                                    : s.act == Act::MenuDelete ? "Delete"
                                                               : "Group > Group";
                bool chosen = false;
                hand.Act([&] { chosen = hand.MenuNow(at, path); });
                took = chosen;
                if (s.act == Act::MakeUnique && instanced) {
                    // The instance now holds blocks of its own: at least one
                    // of those it shared is replaced.
                    bool replaced = false;
                    for (int i = 0; i < ItemOf(box)->NumPDViewParamBlocks(); ++i)
                        replaced |= size_t(i) >= blocks.size() || ItemOf(box)->GetPDViewParamBlock(i) != blocks[size_t(i)];
                    if (!chosen)
                        failure += "Make Unique was not offered for instance " + NameOf(box) + " (its menu: " +
                                   hand.offered + "); ";
                    else if (!replaced || ItemOf(box)->IsInstanced())
                        failure += "Make Unique left instance " + NameOf(box) + " sharing its blocks (" +
                                   (replaced ? "a block replaced, still an instance" : "no block replaced") +
                                   "; its box at " + std::to_string(at.x) + "," + std::to_string(at.y) + "; " +
                                   State() + "); ";
                    took = chosen && replaced;
                }
                return "right click on box " + NameOf(box) + (s.act == Act::MakeUnique && instanced ? " (an instance)" : "") +
                       ", " + entry + (chosen ? "" : " (grey: menu closed)");
            }
            case Act::MenuEscape: {
                // A right click on a box, a click on "Group" (its submenu
                // opens beside it), and Escape five times with the pointer
                // left where it is: each closes the innermost menu still
                // open, so both are closed after the second. Menus left open
                // are closed with a press on the desktop (a press outside
                // every menu cancels it), so the walk goes on.
                ReferenceTarget* box = PickBox(s);
                if (!box || !InView(BoxRect(box))) return std::nullopt;
                const POINT at = BoxBody(box);
                size_t openedBoth = 0;
                std::vector<size_t> openAfter;
                hand.Act([&] {
                    hand.ClickNow(at, 3);
                    std::vector<HWND> open;
                    hand.WaitFor([&] { return !(open = ui::OpenPopupMenus()).empty(); });
                    if (open.empty()) return;
                    const std::vector<ui::MenuItemDescription> items = ui::DescribeMenu(ui::PopupMenuOf(open[0]));
                    RECT r{};
                    for (size_t i = 0; i < items.size(); ++i)
                        if (!items[i].separator && PlainText(items[i].text) == "Group" &&
                            ui::PopupMenuItemRect(open[0], int(i), &r))
                            hand.ClickNow(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                    // The submenu opens on the press; the hand's click ends
                    // once the editor has taken its release too, so the
                    // Escapes follow a whole click.
                    hand.WaitFor([] { return ui::OpenPopupMenus().size() >= 2; });
                    openedBoth = ui::OpenPopupMenus().size();
                    // And the pointer rests on "Group" a moment, as a
                    // person's does before the first Escape.
                    hand.Pause(500);
                    // Each Escape once the editor has taken the one before
                    // and a menu has closed, and a moment more, in which a
                    // menu closed must not open again.
                    for (int k = 0; k < 5; ++k) {
                        const size_t before = ui::OpenPopupMenus().size();
                        hand.Stroke(XK_Escape);
                        if (before > 0) hand.WaitFor([&] { return ui::OpenPopupMenus().size() < before; });
                        hand.Pause(300);
                        openAfter.push_back(ui::OpenPopupMenus().size());
                    }
                    // A press off the editor: its release reaches no window
                    // of the editor once the menu has closed.
                    for (int i = 0; i < 3 && !ui::OpenPopupMenus().empty(); ++i) {
                        hand.ClickNow(kDesktop, 1, NoSymbol, false);
                        hand.WaitFor([] { return ui::OpenPopupMenus().empty(); });
                    }
                });
                std::string counts;
                for (size_t n : openAfter) counts += (counts.empty() ? "" : ", ") + std::to_string(n);
                if (openedBoth != 2)
                    failure += "a click on \"Group\" left " + std::to_string(openedBoth) +
                               " menus open, not the menu and its submenu; ";
                else if (openAfter.size() != 5 || openAfter[0] != 1 || openAfter[1] != 0)
                    failure +=
                        "Escape did not close the innermost menu each time (menus open after each Escape: " + counts +
                        "); ";
                return "right click on box " + NameOf(box) +
                       ", click on \"Group\", Escape five times (menus open after each: " + counts + ")";
            }
            case Act::ESwitch: {
                std::vector<HWND> switches = Controls([](HWND w) {
                    const std::string t = GetWindowTextString(w);
                    return WindowClassName(w) == CUSTBUTTONWINDOWCLASS && t.size() == 2 && t[0] == 'E' && t[1] >= '1' &&
                           t[1] <= '4';
                });
                if (!s.name.empty())
                    switches.erase(std::remove_if(switches.begin(), switches.end(),
                                                  [&](HWND w) { return GetWindowTextString(w) != s.name; }),
                                   switches.end());
                if (switches.empty()) return std::nullopt;
                HWND w = switches[s.a % switches.size()];
                const std::string caption = GetWindowTextString(w);
                hand.Click(Centre(w));
                return "click on the rollout's " + caption + " switch";
            }
            case Act::TypeList: {
                std::vector<HWND> lists =
                    Controls([](HWND w) { return strcasecmp(WindowClassName(w).c_str(), WC_COMBOBOX) == 0; });
                if (lists.empty()) return std::nullopt;
                HWND list = lists[s.a % lists.size()];
                const bool down = s.b % 2 == 0;
                hand.Click(Centre(list));
                hand.Press(down ? XK_Down : XK_Up);
                hand.Press(XK_Return);
                return std::string("type list dropped by a click, ") + (down ? "Down" : "Up") + " and Return";
            }
            case Act::TypedValue: {
                std::vector<HWND> edits = Controls([](HWND w) {
                    const std::string c = WindowClassName(w);
                    return c == CUSTEDITWINDOWCLASS || strcasecmp(c.c_str(), WC_EDIT) == 0;
                });
                if (edits.empty()) return std::nullopt;
                HWND edit = edits[s.a % edits.size()];
                const int value = 1 + int(s.b % 5);
                hand.Act([&] {
                    hand.ClickNow(Centre(edit));
                    hand.Stroke(XK_End);
                    for (int i = 0; i < 12; ++i) hand.Stroke(XK_BackSpace);
                    hand.Stroke(XK_0 + value);
                    hand.Stroke(XK_Return);
                });
                return "typed " + std::to_string(value) + " and Return into a value field";
            }
            case Act::Wire: {
                std::vector<ReferenceTarget*> boxes = Boxes();
                if (boxes.size() < 2) return std::nullopt;
                ReferenceTarget* from = boxes[s.a % boxes.size()];
                ReferenceTarget* into = boxes[(s.a / 7 + 1 + s.b) % boxes.size()];
                IPDViewItem* target = ItemOf(into);
                if (from == into || !target || target->NumInputs() < 1) return std::nullopt;
                const int socket = int(s.b % unsigned(target->NumInputs()));
                RECT c = GraphClient();
                const POINT away = ToScreen(POINT{c.right - 10, c.bottom - 10});
                POINT a{}, b{};
                if (!FindSocketMarker(graph, op, from, true, 0, away, &a) ||
                    !FindSocketMarker(graph, op, into, false, socket, away, &b))
                    return std::nullopt;
                Settle(session);
                hand.Drag(a, b);
                return "wire dragged from " + NameOf(from) + " to input " + std::to_string(socket) + " of " +
                       NameOf(into);
            }
            case Act::Cut: {
                std::vector<std::pair<ReferenceTarget*, int>> wired;
                for (ReferenceTarget* box : Boxes())
                    for (int i = 0; i < ItemOf(box)->NumInputs(); ++i)
                        if (ItemOf(box)->GetInputNode(i)) wired.push_back({box, i});
                if (wired.empty()) return std::nullopt;
                auto [into, socket] = wired[s.a % wired.size()];
                RECT c = GraphClient();
                const POINT away = ToScreen(POINT{c.right - 10, c.bottom - 10});
                POINT marker{};
                if (!FindSocketMarker(graph, op, into, false, socket, away, &marker)) return std::nullopt;
                POINT client{marker.x, marker.y - 10};
                ScreenToClient(graph, &client);
                const COLORREF background = ui::WindowPixel(graph, client.x + 36, client.y);
                std::optional<POINT> onWire;
                for (int d = 0; d <= 12 && !onWire; ++d)
                    for (int side : {-1, 1})
                        if (!onWire && ui::WindowPixel(graph, client.x + side * d, client.y) != background)
                            onWire = ToScreen(POINT{client.x + side * d, client.y});
                if (!onWire) return std::nullopt;
                IPDViewItem* item = ItemOf(into);
                ReferenceTarget* was = item->GetInputNode(socket);
                // A click that misses the wire opens the graph's menu, which
                // the hand closes once the editor has taken the click.
                hand.Click(*onWire, 3);
                return "right click on the wire into input " + std::to_string(socket) + " of " + NameOf(into) +
                       (item->GetInputNode(socket) == was ? " (missed it)" : "");
            }
            case Act::SaveReopen:
                return SaveAndReopen();
        }
        return std::nullopt;
    }

    // The operator's graph as text: every box's name and what feeds each
    // of its inputs, in the graph's order.
    std::string GraphText() const {
        std::string text;
        for (int i = 0; op && i < op->NumSubOperators(); ++i) {
            IPDViewItem* item = ItemOf(op->GetSubOperator(i));
            text += NameOf(op->GetSubOperator(i)) + " <-";
            for (int k = 0; item && k < item->NumInputs(); ++k)
                text += " " + (item->GetInputNode(k) ? NameOf(item->GetInputNode(k)) : std::string("-"));
            text += "\n";
        }
        return text;
    }

    // Ctrl+S, a short run of the particles, the session closed and the
    // saved file opened again, and the same run and graph there.
    std::string failure;
    // A "phase" line in the report as each part of a long step begins, with
    // the seconds since the step began: a step its alarm ends is named with
    // the part it stood in (the save, a run of the particles, the closing,
    // the opening, the editor settling), and a slow one shows where its
    // time went.
    std::chrono::steady_clock::time_point stepBegan = std::chrono::steady_clock::now();
    void Phase(int at, const std::string& what) {
        const auto s =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepBegan).count();
        report << "phase\t" << at << "\t" << what << "\t" << s << "\n" << std::flush;
    }
    int stepNumber = 0;
    std::optional<std::string> SaveAndReopen() {
        const std::string name = node ? node->GetName() : "";
        Phase(stepNumber, "Ctrl+S pressed");
        hand.Press(XK_s, XK_Control_L);
        Phase(stepNumber, "the editor settling after Ctrl+S");
        Settle(session);
        if (GetCOREInterface()->IsSceneModified()) {
            failure = "Ctrl+S left the scene modified (not saved)";
            return std::string("Ctrl+S");
        }
        // The session must save into the file that is opened again: a
        // save elsewhere would leave the reopened scene without the edits
        // made since the last reopening.
        if (session.SavePath() != savePath) {
            failure = "Ctrl+S saved to \"" + session.SavePath() + "\", not to the walk's file";
            return std::string("Ctrl+S");
        }
        const std::string graphBefore = GraphText();
        Phase(stepNumber, "the particles run before the reload");
        const std::vector<DemoRunFixtures::Snapshot> before = ShortRun();
        Phase(stepNumber, "the session closing");
        session.Close();
        exposeMayHaveClosed = true;
        EditOptions options = DemoOptions();
        options.scene = savePath;
        options.saveTo.clear();  // saved again where it was opened from
        options.operatorName = name;
        options.backend = EditOptions::Backend::Sdl;
        std::string error;
        Phase(stepNumber, "the saved file opening");
        if (session.Open(options, error) != kEditOpened || !Follow()) {
            failure = "the saved scene did not open again: " + error;
            return std::string("Ctrl+S, closed, opened again");
        }
        Phase(stepNumber, "the reopened editor settling");
        RealSteps(session, 10);
        Settle(session);
        Phase(stepNumber, "the particles run after the reload");
        const std::vector<DemoRunFixtures::Snapshot> after = ShortRun();
        if (const std::string graphAfter = GraphText(); graphAfter != graphBefore) {
            failure = "the graph differs after a save and reload; before:\n" + graphBefore + "after:\n" + graphAfter;
        } else if (before != after) {
            size_t at = 0;
            while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
            failure = "the particles of a " + std::to_string(kRunFrames) +
                      "-frame run differ after a save and reload "
                      "(snapshot " +
                      std::to_string(at) + " of " + std::to_string(before.size()) + ")";
        }
        Phase(stepNumber, "the reopened editor settling after the run");
        Settle(session);
        return std::string("Ctrl+S, closed, the saved file opened again");
    }

    // What is selected and which rollouts show, for a step that cannot run.
    std::string State() {
        std::string text = "boxes in view:";
        for (ReferenceTarget* box : Boxes()) text += " " + NameOf(box);
        text += "; selected:";
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (ItemOf(op->GetSubOperator(i))->GetSelected()) text += " " + NameOf(op->GetSubOperator(i));
        text += "; instances:";
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (ItemOf(op->GetSubOperator(i))->IsInstanced()) {
                const RECT r = BoxRect(op->GetSubOperator(i));
                text += " " + NameOf(op->GetSubOperator(i)) + " at " + std::to_string(r.left) + "," +
                        std::to_string(r.top);
            }
        text += "; rollouts shown: " + std::to_string(ShownRollouts().size()) + "; their controls:";
        for (HWND rollout : ShownRollouts())
            for (HWND child : DescendantWindows(rollout))
                if (Shown(child)) text += " " + WindowClassName(child) + "\"" + GetWindowTextString(child) + "\"";
        return text;
    }

    // ---- the oracle ----

    // What the rollout pane shows against the selection: empty when equal.
    std::string RolloutMismatch() {
        HWND pane = Pane();
        IRollupWindow* rollup = pane ? GetIRollup(pane) : nullptr;
        if (!rollup) return "no rollout pane";
        std::vector<ReferenceTarget*> selected;
        int singles = 0, multiples = 0, expected = 0;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            IPDViewItem* item = ItemOf(op->GetSubOperator(i));
            if (!item || !item->GetSelected()) continue;
            selected.push_back(op->GetSubOperator(i));
            const int n = RolloutCount(item);
            singles += n == 1;
            multiples += n > 1;
            expected += n;
        }
        const bool shows = multiples == 0 || (multiples == 1 && singles == 0);
        if (!shows) expected = 0;
        std::string wrong;
        const int panels = rollup->GetNumPanels();
        std::vector<ReferenceTarget*> owners;
        for (int p = 0; p < panels; ++p) {
            HWND dlg = rollup->GetPanelDlg(p);
            ReferenceTarget* owner = nullptr;
            int maps = 0;
            for (int i = 0; i < op->NumSubOperators() && !owner; ++i) {
                IPDViewItem* item = ItemOf(op->GetSubOperator(i));
                for (int m = 0; item && m < item->NumPDViewParamMaps(); ++m)
                    if (IParamMap2* map = item->GetPDViewParamMap(m); map && map->GetHWnd() == dlg) {
                        owner = op->GetSubOperator(i);
                        maps = RolloutCount(item);
                    }
            }
            const std::string title = rollup->GetPanelTitle(p);
            if (!owner) {
                wrong += "the pane shows \"" + title + "\", a rollout of no sub-operator in the graph; ";
                continue;
            }
            owners.push_back(owner);
            if (std::find(selected.begin(), selected.end(), owner) == selected.end())
                wrong += "the pane shows " + NameOf(owner) + ", which is not selected; ";
            if (maps == 1 && "\"" + title + "\"" != NameOf(owner))
                wrong += "the pane titles " + NameOf(owner) + " \"" + title + "\"; ";
        }
        if (shows)
            for (ReferenceTarget* s : selected)
                if (RolloutCount(ItemOf(s)) > 0 && std::find(owners.begin(), owners.end(), s) == owners.end())
                    wrong += "the pane misses selected " + NameOf(s) + "; ";
        if (panels != expected)
            wrong += std::to_string(panels) + " rollouts shown for " + std::to_string(selected.size()) + " selected, " +
                     std::to_string(expected) + " expected; ";
        ReleaseIRollup(rollup);
        return wrong;
    }

    // Which block each rollout of the pane edits against the blocks its
    // item holds now: a panel's controls act through its parameter map on
    // the map's block, and that must be a block of the item the panel is
    // shown for (an item that swapped its block, as Make Unique does, must
    // not leave the pane editing the block it gave up). The map of a panel
    // is found from both ends: the maps the items hold for the pane, and
    // the maps the blocks in the graph know. Empty when all are bound.
    std::string PaneBindingMismatch() {
        HWND pane = Pane();
        IRollupWindow* rollup = pane ? GetIRollup(pane) : nullptr;
        if (!rollup) return "";  // RolloutMismatch says so
        std::string wrong;
        const auto heldBy = [](IPDViewItem* item, IParamBlock2* block) {
            for (int i = 0; item && block && i < item->NumPDViewParamBlocks(); ++i)
                if (item->GetPDViewParamBlock(i) == block) return true;
            return false;
        };
        for (int p = 0; p < rollup->GetNumPanels(); ++p) {
            HWND dlg = rollup->GetPanelDlg(p);
            const std::string title = rollup->GetPanelTitle(p);
            ReferenceTarget* owner = nullptr;
            IParamMap2* map = nullptr;
            for (int i = 0; i < op->NumSubOperators() && !map; ++i) {
                IPDViewItem* item = ItemOf(op->GetSubOperator(i));
                for (int m = 0; item && m < item->NumPDViewParamMaps() && !map; ++m)
                    if (IParamMap2* candidate = item->GetPDViewParamMap(m); candidate && candidate->GetHWnd() == dlg) {
                        owner = op->GetSubOperator(i);
                        map = candidate;
                    }
            }
            // A panel no item holds a map for: the block whose map it is.
            for (int i = 0; i < op->NumSubOperators() && !map; ++i) {
                IPDViewItem* item = ItemOf(op->GetSubOperator(i));
                for (int b = 0; item && b < item->NumPDViewParamBlocks() && !map; ++b)
                    if (IParamBlock2* block = item->GetPDViewParamBlock(b))
                        for (int k = 0; k < block->NumMaps() && !map; ++k)
                            if (IParamMap2* candidate = block->GetMapAt(k); candidate && candidate->GetHWnd() == dlg) {
                                owner = op->GetSubOperator(i);
                                map = candidate;
                            }
            }
            if (!map) {
                wrong += "the pane's rollout \"" + title + "\" is the map of no block of the graph; ";
                continue;
            }
            IParamBlock2* block = map->GetParamBlock();
            if (!block) {
                wrong += "the pane's rollout \"" + title + "\" of " + NameOf(owner) + " is bound to no block; ";
                continue;
            }
            if (!heldBy(ItemOf(owner), block)) {
                std::string holders;
                for (int i = 0; i < op->NumSubOperators(); ++i)
                    if (ReferenceTarget* t = op->GetSubOperator(i); t != owner && heldBy(ItemOf(t), block))
                        holders += (holders.empty() ? "" : ", ") + NameOf(t);
                wrong +=
                    "the pane's rollout \"" + title + "\" shown for " + NameOf(owner) +
                    " edits a block that item no longer holds" +
                    (holders.empty() ? std::string(" (no item of the graph holds it)") : " (held by " + holders + ")") +
                    "; ";
            }
            // The block must know the map as its own too: its changes reach
            // the panel through the maps it holds.
            bool known = false;
            for (int k = 0; k < block->NumMaps() && !known; ++k) known = block->GetMapAt(k) == map;
            if (!known) wrong += "the pane's rollout \"" + title + "\" is not among its block's maps; ";
        }
        ReleaseIRollup(rollup);
        return wrong;
    }

    // The Data View against itself covered by another program's window and
    // uncovered: what the server shows after the view repaints the part it
    // lost must equal what it showed before. The cover is a plain X window
    // of the hand's own connection (not one of the editor's), laid over the
    // whole frame and taken away again. Empty when equal.
    std::string CoveredDifference(const std::string& row) {
        hand.Act([&] { hand.Move(kDesktop); });
        Settle(session);
        Picture before, after;
        if (!ui::ReadScreen(frame, before.width, before.height, before.pixels)) return "the screen gave no picture";
        RECT f{};
        GetWindowRect(frame, &f);
        Display* display = hand.display;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x00ff00ff;  // a colour no part of the editor is drawn in
        const ::Window cover = XCreateWindow(display, DefaultRootWindow(display), f.left, f.top,
                                             unsigned(f.right - f.left), unsigned(f.bottom - f.top), 0, CopyFromParent,
                                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        if (!cover) return "no window could cover the Data View";
        XMapRaised(display, cover);
        XSync(display, False);
        Settle(session);
        Picture covered;
        const bool coveredRead = ui::ReadScreen(frame, covered.width, covered.height, covered.pixels);
        XDestroyWindow(display, cover);
        XSync(display, False);
        Settle(session);
        // The cover must have been on the screen, or the comparison shows nothing.
        if (coveredRead && covered.pixels == before.pixels)
            return "the covering window did not show over the Data View";
        if (!ui::ReadScreen(frame, after.width, after.height, after.pixels))
            return "the screen gave no picture of the uncovered Data View";
        const std::string difference = Difference(before, after);
        if (difference.empty()) return "";
        const std::string beforePath = PicturePath(row + " before cover"), afterPath = PicturePath(row + " uncovered");
        ScreenHand::WritePng(before, beforePath);
        ScreenHand::WritePng(after, afterPath);
        return "the Data View differs from itself covered and uncovered: " + difference + " (" + beforePath + ", " +
               afterPath + ")";
    }

    // The Data View as shown against the same operator's Data View closed
    // and opened again (both outside the undo history); the reopened one
    // stays. Empty when equal; the pictures are written when they differ.
    std::string ReopenedDifference(const std::string& row) {
        hand.Act([&] { hand.Move(kDesktop); });
        // The keyboard to the graph: an edit field that has it shows a
        // caret, which a reopened view, whose graph has the keyboard, has not.
        SetFocus(graph);
        Settle(session);
        Picture live, reopened;
        if (!ui::ReadScreen(frame, live.width, live.height, live.pixels)) return "the screen gave no picture";
        if (std::getenv("EDITOR_WALK_PICTURES")) ScreenHand::WritePng(live, PicturePath(row + " live"));
        {
            HoldSuspendGuard quiet;
            SendMessage(frame, WM_CLOSE, 0, 0);
        }
        Settle(session);
        if (IsWindow(frame) && IsWindowVisible(frame)) return "the Data View did not close";
        {
            HoldSuspendGuard quiet;
            session.OpenDataView(node);
        }
        RealSteps(session, 3);
        Settle(session);
        exposeMayHaveClosed = true;
        if (!Follow()) return "the Data View did not open again";
        if (!ui::ReadScreen(frame, reopened.width, reopened.height, reopened.pixels))
            return "the screen gave no picture of the reopened Data View";
        // The depot keeps the entry a person last dragged from marked; a
        // reopened depot marks none. That is the list's own state, not the
        // graph's: the depot's pixels are left out of both pictures.
        // So is the title bar, drawn active or not as the keyboard last
        // went (a reopened frame is active).
        RECT f{};
        GetWindowRect(frame, &f);
        const auto blank = [&](const RECT& r) {
            for (Picture* p : {&live, &reopened})
                for (int y = std::max<int>(0, r.top - f.top); y < std::min<int>(p->height, r.bottom - f.top); ++y)
                    for (int x = std::max<int>(0, r.left - f.left); x < std::min<int>(p->width, r.right - f.left); ++x)
                        p->pixels[size_t(y) * size_t(p->width) + size_t(x)] = 0;
        };
        blank(RECT{f.left, f.top, f.right, f.top + kTitleBar});
        if (HWND depot = Depot()) {
            RECT d{};
            GetWindowRect(depot, &d);
            blank(d);
        }
        const std::string difference = Difference(live, reopened);
        if (difference.empty()) return "";
        const std::string livePath = PicturePath(row + " live"), freshPath = PicturePath(row + " reopened");
        ScreenHand::WritePng(live, livePath);
        ScreenHand::WritePng(reopened, freshPath);
        return "the live Data View differs from it reopened: " + difference + " (" + livePath + ", " + freshPath + ")";
    }

    // ---- the Expose Parameters window, open through the walk ----

    static HWND ExposeFrame() {
        HWND tops[64];
        const int n = ui::TopLevelWindows(tops, 64);
        for (int i = 0; i < n && i < 64; ++i)
            if (WindowClassName(tops[i]) == kExposeFrameClass && IsWindowVisible(tops[i])) return tops[i];
        return nullptr;
    }
    static HWND ExposeDialog() {
        HWND frame = ExposeFrame();
        for (HWND child : frame ? DescendantWindows(frame) : std::vector<HWND>{})
            if (GetDlgCtrlID(child) == kExposeTree) return GetParent(child);
        return nullptr;
    }
    // The window's tree as a person reads it: "item" and "item / parameter".
    static std::vector<std::string> ExposeRows(HWND dialog) {
        std::vector<std::string> rows;
        for (const TreeRowText& row : TreeRowTexts(GetDlgItem(dialog, kExposeTree)))
            rows.push_back(row.top ? row.item : row.item + " / " + row.child);
        return rows;
    }
    // The Data View active again, as a person makes it: a click on its
    // title bar (the keyboard goes where the click was).
    void ActivateDataView() {
        RECT v{};
        GetWindowRect(frame, &v);
        hand.Click(POINT{(v.left + v.right) / 2, v.top + kTitleBar / 2});
        Settle(session);
    }
    // Puts the Expose window beside the Data View, where it covers none of
    // it (nor the spot the hand rests on): left of it, right of it, below.
    void PlaceExpose() {
        HWND f = ExposeFrame();
        RECT e{}, v{};
        GetWindowRect(f, &e);
        GetWindowRect(frame, &v);
        const int w = e.right - e.left, h = e.bottom - e.top;
        const RECT screen = ui::MonitorRect();
        const auto clear = [&](POINT at) {
            const RECT r{at.x, at.y, at.x + w, at.y + h};
            const bool inside = r.left >= screen.left && r.top >= screen.top && r.right <= screen.right &&
                                r.bottom <= screen.bottom;
            const bool apart = r.right <= v.left || r.left >= v.right || r.bottom <= v.top || r.top >= v.bottom;
            const bool offRest = kDesktop.x < r.left || kDesktop.x >= r.right || kDesktop.y < r.top || kDesktop.y >= r.bottom;
            return inside && apart && offRest;
        };
        for (POINT at : {POINT{screen.left, v.top}, POINT{v.right, v.top}, POINT{v.left, v.bottom},
                         POINT{screen.left, screen.top}})
            if (clear(at)) {
                if (at.x != e.left || at.y != e.top) MoveWindow(f, at.x, at.y, w, h, TRUE);
                break;
            }
        Settle(session);
    }
    // Opens the Expose window for the whole graph, as the operator's
    // rollout does, beside the Data View, which takes the keyboard back.
    bool OpenExpose() {
        op->OpenExposeDialog(nullptr);
        Settle(session);
        if (!ExposeFrame()) return false;
        PlaceExpose();
        ActivateDataView();
        return ExposeDialog() != nullptr;
    }
    // The open Expose window against the list a window opened now shows
    // (asking for the window while it is open fills it as a new one is
    // filled); the window stays open. A save and reopen, or the Data View
    // closed and opened again, may have closed it (`mayHaveClosed`): it is
    // opened again then. Empty when equal.
    bool exposeMayHaveClosed = false;
    std::string ExposeMismatch() {
        const bool mayHaveClosed = exposeMayHaveClosed;
        exposeMayHaveClosed = false;
        HWND dialog = ExposeDialog();
        if (!dialog) {
            const bool opened = OpenExpose();
            if (!mayHaveClosed) return "the Expose window closed during the step";
            return opened ? "" : "the Expose window did not open again";
        }
        RECT e{}, v{}, both{};
        GetWindowRect(ExposeFrame(), &e);
        GetWindowRect(frame, &v);
        if (IntersectRect(&both, &e, &v)) PlaceExpose();
        const std::vector<std::string> live = ExposeRows(dialog);
        // Asked for again, the window comes to the front: the Data View is
        // made active again as it was, with the keyboard where it was (the
        // screen's keyboard focus stays with it all along).
        HWND focus = GetFocus();
        op->OpenExposeDialog(nullptr);
        dialog = ExposeDialog();
        const std::vector<std::string> fresh = dialog ? ExposeRows(dialog) : std::vector<std::string>{};
        SetActiveWindow(frame);
        if (focus && IsWindow(focus)) SetFocus(focus);
        Settle(session);
        if (!dialog) return "asked for again, the Expose window closed";
        if (live == fresh) return "";
        // Rows by their text, each as often as it is listed (items may share a name).
        std::map<std::string, int> count;
        for (const std::string& r : fresh) ++count[r];
        for (const std::string& r : live) --count[r];
        std::string missing, extra;
        for (const auto& [r, n] : count) {
            for (int i = 0; i < n; ++i) missing += " [" + r + "]";
            for (int i = 0; i < -n; ++i) extra += " [" + r + "]";
        }
        return "the open window lists " + std::to_string(live.size()) + " rows, a fresh one " +
               std::to_string(fresh.size()) + (missing.empty() ? "" : "; the open one misses" + missing) +
               (extra.empty() ? "" : "; the open one lists more:" + extra) +
               (missing.empty() && extra.empty() ? "; the same rows in another order" : "");
    }

    // Every check after a step, on the live view; with `reopen` also the
    // comparison with the view reopened (the walk goes on in that one);
    // then the open Expose window against a fresh one. Empty when all hold.
    std::string Check(const std::string& row, bool reopen) {
        std::string wrong = failure;
        failure.clear();
        const auto add = [&](const std::string& what, const std::string& text) {
            if (!text.empty()) wrong += (wrong.empty() ? "" : "; ") + what + text;
        };
        // A press the hand could not aim: what followed is not the step drawn.
        add("the hand: ", hand.TakeNotShown());
        add("", std::exchange(hand.menuWindows, std::string()));
        add("rollout pane: ", RolloutMismatch());
        add("rollout pane: ", PaneBindingMismatch());
        add("", CoveredDifference(row));
        if (reopen) add("", ReopenedDifference(row));
        add("Expose window: ", ExposeMismatch());
        add("the hand, in the checks: ", hand.TakeNotShown());
        return wrong;
    }
};

// The drawn step n of a seed's walk.
Step Drawn(unsigned seed, int n) {
    std::mt19937 rng(seed * 7919u + unsigned(n) * 104729u + 17u);
    if (n % kReloadEvery == kReloadEvery - 1) return Do(Act::SaveReopen);
    struct Weighted {
        Act act;
        int weight;
    };
    static const Weighted kWeights[] = {
        {Act::Click, 12},   {Act::ShiftClick, 4}, {Act::CtrlClick, 4},      {Act::FreeClick, 4},  {Act::RubberBand, 3},
        {Act::Drop, 9},     {Act::Delete, 3},     {Act::MenuDelete, 2},     {Act::Undo, 6},       {Act::Redo, 4},
        {Act::Copy, 3},     {Act::Paste, 3},      {Act::PasteInstanced, 3}, {Act::MakeUnique, 3}, {Act::ESwitch, 8},
        {Act::TypeList, 5}, {Act::TypedValue, 5}, {Act::Wire, 6},           {Act::Cut, 4},        {Act::Group, 2},
        {Act::CutKeys, 3},  {Act::SelectNone, 2}, {Act::GroupMenu, 2},
    };
    int total = 0;
    for (const Weighted& w : kWeights) total += w.weight;
    int roll = int(rng() % unsigned(total));
    Step step;
    for (const Weighted& w : kWeights) {
        if (roll < w.weight) {
            step.act = w.act;
            break;
        }
        roll -= w.weight;
    }
    step.a = unsigned(rng());
    step.b = unsigned(rng());
    return step;
}

// The child: runs the plan, writing "step" lines and at most one "fail"
// line into the report.
int WalkSession() {
    const WalkPlan& plan = Plan();
    // A walk that hangs ends here, with its steps so far in the report and
    // the step it was in named by its last "begin" or "check" line.
    alarm(kAlarmSeconds);
    Walker w;
    w.report.open(std::filesystem::path(Folder()) / "report.txt");
    EditOptions options = DemoOptions();
    w.savePath = (std::filesystem::path(Folder()) / ("walk-" + std::to_string(getpid()) + ".zvs")).string();
    options.saveTo = w.savePath;
    options.backend = EditOptions::Backend::Sdl;
    if (int opened = w.Open(options); opened != kWalkDone) return opened;
    const int length = plan.fixed.empty() ? plan.length : int(plan.fixed.size());
    // The seconds since the walk began, on each "begin" and "check" line:
    // a walk its alarm ends shows whether a step stood still or every step
    // only ran slowly (a machine under load).
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    };
    int ran = 0, draws = 0;
    std::deque<Step> queued;  // a drawn step and what it needs first
    while (ran < length && draws < 4 * length + 8) {
        // A drawn step that cannot run now is drawn again with the next number.
        Step step;
        if (!plan.fixed.empty()) {
            step = plan.fixed[size_t(ran)];
        } else {
            if (queued.empty()) {
                const Step drawn = Drawn(plan.seed, draws++);
                for (const Step& first : w.Prelude(drawn)) queued.push_back(first);
                queued.push_back(drawn);
            }
            step = queued.front();
            queued.pop_front();
        }
        alarm(kAlarmSeconds);
        w.report << "begin\t" << ran << "\t" << ActName(step.act) << "\t" << seconds() << "\n" << std::flush;
        w.stepNumber = ran;
        w.stepBegan = std::chrono::steady_clock::now();
        std::optional<std::string> done = w.Run(step);
        if (!done) {
            if (!plan.fixed.empty()) {
                w.report << "fail\t" << ran << "\tstep " << ran + 1 << " could not run in the editor's state ("
                         << w.State() << ")\n";
                break;
            }
            continue;
        }
        // A wait of the hand that ran out: the editor never took that input.
        const auto vain = [&](const std::string& where) {
            if (const int n = w.hand.waitsRunOut.exchange(0))
                w.report << "note\t" << ran << "\t" << where << ": " << n
                         << " of the hand's inputs not taken by the editor within "
                         << ScreenHand::kLongestWaitSeconds << " s" << (w.hand.notTaken.empty() ? "" : ": ")
                         << std::exchange(w.hand.notTaken, std::string()) << "\n";
        };
        w.report << "step\t" << ran << "\t" << *done << "\n";
        vain("the step");
        if (w.took) w.report << "did\t" << ran << "\t" << ActName(step.act) << "\n";
        w.report << std::flush;
        const bool last = ran + 1 == length;
        if (plan.checkEveryStep || last) {
            alarm(kAlarmSeconds);
            w.report << "check\t" << ran << "\t" << seconds() << "\n" << std::flush;
            const bool reopen = last || (ran + 1) % kReopenEvery == 0;
            const std::string wrong =
                w.Check("seed " + std::to_string(plan.seed) + " step " + std::to_string(ran), reopen);
            vain("the checks");
            if (!wrong.empty()) {
                w.report << "fail\t" << ran << "\t" << wrong << "\n" << std::flush;
                break;
            }
        }
        ++ran;
    }
    w.report << "end\t" << ran << "\n";
    w.report.close();
    w.session.Close();
    std::filesystem::remove(w.savePath);
    return kWalkDone;
}

struct WalkResult {
    bool ran = false;
    bool hung = false;
    std::string skip;
    std::vector<std::string> steps;
    // How many times each kind of action did what it is for.
    std::map<std::string, int> did;
    // Inputs of the hand the editor did not take, by step.
    std::vector<std::string> notes;
    int failedAt = -1;
    std::string failure;
};

// Runs a plan in a child and reads its report.
WalkResult RunWalk(const WalkPlan& plan, const std::string& name) {
    WalkResult result;
    // The process's own folder keeps the pictures of a failing comparison
    // after the test (the next run of the test program clears it).
    const std::filesystem::path folder = TestFolder::Process() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Folder() = folder.string();
    Plan() = plan;
    int code = 0, signal = 0;
    const pid_t child = fork();
    if (child == 0) _exit(WalkSession());
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child;
    if (ended && WIFEXITED(status)) code = WEXITSTATUS(status);
    if (ended && WIFSIGNALED(status)) signal = WTERMSIG(status);
    if (!ended || !WIFEXITED(status)) {
        result.hung = signal == SIGALRM;
        result.failure =
            result.hung ? "the walk's session hung: its alarm ended it after " + std::to_string(kAlarmSeconds) +
                              " s without progress"
            : signal    ? "the walk's session crashed (signal " + std::to_string(signal) + ")"
                        : "the walk's session could not be started or waited for";
        result.ran = true;
    } else if (code == kWalkNoDisplay) {
        result.skip = "SDL could not open the display";
    } else if (code == kWalkNoXTest) {
        result.skip = "the XTest library is not there";
    } else if (code == kWalkNoExpose) {
        result.failure = "the Expose window did not open";
        result.ran = true;
    } else if (code != kWalkDone) {
        result.failure = "the session did not open (" + std::to_string(code) + ")";
        result.ran = true;
    } else {
        result.ran = true;
    }
    std::ifstream in(folder / "report.txt");
    std::string line, inside;  // the step or check the child was in last
    int insideAt = -1;
    bool reported = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, number;
        std::getline(fields, kind, '\t');
        std::getline(fields, number, '\t');
        std::string rest;
        std::getline(fields, rest);
        if (kind == "step") result.steps.push_back(rest);
        if (kind == "did") ++result.did[rest];
        if (kind == "note") result.notes.push_back("step " + std::to_string(std::atoi(number.c_str()) + 1) + ", " + rest);
        if (kind == "begin") {
            insideAt = std::atoi(number.c_str());
            const size_t tab = rest.find('\t');
            inside = "step " + std::to_string(insideAt + 1) + " (" + rest.substr(0, tab) +
                     (tab == std::string::npos ? "" : ", begun " + rest.substr(tab + 1) + " s into the walk") + ")";
        }
        if (kind == "check") {
            insideAt = std::atoi(number.c_str());
            inside = "the checks after step " + std::to_string(insideAt + 1) + " (begun " + rest + " s into the walk)";
        }
        if (kind == "phase") {
            // The part of the step the child was in: the last begun.
            const size_t tab = rest.find('\t');
            const size_t open = inside.rfind(", in ");
            if (open != std::string::npos) inside.erase(open);
            if (!inside.empty() && inside.back() == ')') inside.pop_back();
            inside += ", in " + rest.substr(0, tab) +
                      (tab == std::string::npos ? "" : " from " + rest.substr(tab + 1) + " s into the step") + ")";
        }
        if (kind == "fail") {
            result.failedAt = std::atoi(number.c_str());
            result.failure = rest;
            reported = true;
        }
        if (kind == "end") inside.clear();
    }
    // A child that ended without its own report: the step it was in.
    if (!reported && result.ran && !result.failure.empty()) {
        result.failedAt = insideAt;
        result.failure += inside.empty() ? " before its first step" : " in " + inside;
        if (!result.steps.empty())
            result.failure +=
                "; the last step done: " + std::to_string(result.steps.size()) + ". " + result.steps.back();
    }
    if (result.ran && result.failure.empty() && result.steps.empty()) result.failure = "the walk ran no step";
    return result;
}

std::string Listing(const std::vector<std::string>& steps, size_t count) {
    std::string text;
    for (size_t i = 0; i < steps.size() && i < count; ++i) text += "\n  " + std::to_string(i + 1) + ". " + steps[i];
    return text;
}

// A seed's walk, which says how many times each kind of action did what it
// is for; when it fails, the prefixes replayed from a fresh start (checked
// at their end only) find the shortest that fails. The counts, by the
// action's name.
std::map<std::string, int> WalkSeed(unsigned seed, int length) {
    WalkPlan plan;
    plan.seed = seed;
    plan.length = length;
    WalkResult walk = RunWalk(plan, "walk-" + std::to_string(seed));
    if (!walk.skip.empty()) {
        GTEST_MESSAGE_(walk.skip.c_str(), ::testing::TestPartResult::kSkip);
        return {};
    }
    std::string counts;
    for (const auto& [act, times] : walk.did) counts += (counts.empty() ? "" : ", ") + act + " " + std::to_string(times);
    const auto times = [&](Act act) {
        auto it = walk.did.find(ActName(act));
        return it == walk.did.end() ? 0 : it->second;
    };
    std::cout << "walk of seed " << seed << ", " << walk.steps.size() << " steps: Make Unique ran "
              << times(Act::MakeUnique) << " times on an instance, Paste Instanced " << times(Act::PasteInstanced)
              << " times (each kind: " << counts << ")" << std::endl;
    for (const std::string& note : walk.notes) std::cout << "  " << note << std::endl;
    if (walk.failure.empty()) return walk.did;
    std::string shortest;
    if (const char* shrink = std::getenv("EDITOR_WALK_SHRINK"); shrink && std::string(shrink) == "0") {
        shortest = "\n(not shortened: EDITOR_WALK_SHRINK=0)";
    } else if (walk.hung) {
        // Each replay of a hang would wait for its alarm.
        shortest = "\n(not shortened: every replay of a hang waits for its alarm)";
    } else if (walk.failedAt >= 0) {
        for (int prefix = std::max(1, walk.failedAt + 2 - kMostReplays); prefix <= walk.failedAt + 1; ++prefix) {
            WalkPlan replay = plan;
            replay.length = prefix;
            replay.checkEveryStep = false;
            WalkResult r = RunWalk(replay, "walk-" + std::to_string(seed) + "-prefix-" + std::to_string(prefix));
            if (!r.failure.empty()) {
                shortest = "\nshortest failing prefix, " + std::to_string(prefix) +
                           " steps (replayed from a fresh start):" + Listing(r.steps, size_t(prefix)) +
                           "\n  fails with: " + r.failure;
                break;
            }
        }
        if (shortest.empty()) shortest = "\nno shorter prefix fails when replayed with the check at its end only";
    }
    ADD_FAILURE() << "walk of seed " << seed << " fails after step " << walk.failedAt + 1 << ": " << walk.failure
                  << "\nits steps:" << Listing(walk.steps, walk.steps.size()) << shortest;
    return walk.did;
}

// A fixed sequence of steps, checked after each.
void WalkFixed(const std::string& name, const std::vector<Step>& steps) {
    WalkPlan plan;
    plan.fixed = steps;
    WalkResult walk = RunWalk(plan, name);
    if (!walk.skip.empty()) GTEST_SKIP() << walk.skip;
    EXPECT_EQ(walk.failure, "") << name << " fails after step " << walk.failedAt + 1
                                << "; its steps:" << Listing(walk.steps, walk.steps.size());
    EXPECT_EQ(walk.steps.size(), steps.size()) << name << ": not every step ran";
}

std::vector<unsigned> SeedsFromEnvironment() {
    std::vector<unsigned> seeds;
    if (const char* text = std::getenv("EDITOR_WALK_SEEDS")) {
        std::string list = text;
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream words(list);
        for (unsigned s; words >> s;) seeds.push_back(s);
    }
    return seeds;
}

int LengthFromEnvironment(int fallback) {
    const char* text = std::getenv("EDITOR_WALK_LENGTH");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

class EditorWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    }
    TestXServer x;
};

}  // namespace

// The seeds of EDITOR_WALK_SEEDS, or a few fixed ones kept short for CI
// (35 draws a box's Group menu early, whose grey entry the hand closes
// with Escape; 5 copies a box, pastes it instanced, makes the instance
// unique and pastes again within its first six actions: its seventh, Make
// Unique from the menu of an instance at the graph's lower edge, does not
// always reach that instance yet and runs with the longer walks).
TEST_F(EditorWalk, SeededWalksKeepTheLiveViewEqualToItselfCoveredAndReopenedAndTheRolloutsToTheSelection) {
    std::vector<std::pair<unsigned, int>> walks;
    for (unsigned seed : SeedsFromEnvironment()) walks.push_back({seed, LengthFromEnvironment(40)});
    const bool chosen = !walks.empty();
    if (!chosen) walks = {{1, 8}, {5, 6}, {35, 8}};
    std::map<std::string, int> did;
    for (const auto& [seed, length] : walks) {
        for (const auto& [act, times] : WalkSeed(seed, length)) did[act] += times;
        if (IsSkipped()) return;
    }
    // The fixed seeds make an instance unique and paste one, on the live
    // view with its checks after each.
    if (!chosen) {
        for (Act act : {Act::MakeUnique, Act::PasteInstanced})
            EXPECT_GT(did[ActName(act)], 0) << "the walks never did: " << ActName(act);
    }
}

// A box's menu with its "Group" submenu opened by a click, and Escape
// pressed five times without a move of the pointer, which rests on
// "Group": the first Escape closes the submenu, the second the menu. Then
// the same on a box that is selected, and a step that needs the editor to
// take input again.
TEST_F(EditorWalk, EscapeClosesTheInnermostMenuWhereverThePointerRests) {
    WalkFixed("menu-escape", {On(Act::MenuEscape, "Upward"), On(Act::Click, "Spread"), On(Act::MenuEscape, "Spread"),
                              Do(Act::SelectNone)});
}

// A box copied and pasted instanced from the graph's menu, the instance
// made unique and deleted from its box's menu, with undo and redo: each
// menu shows in the one window the server made for it, and its entry
// takes the hand's click as soon as the server shows the menu (a window
// the editor replaced at its first paint took no click).
TEST_F(EditorWalk, EachMenuShowsInOneWindowAndTakesAClickAsItAppears) {
    WalkFixed("menu-window", {On(Act::Click, "Upward"), Do(Act::Copy), Do(Act::PasteInstanced), Do(Act::MakeUnique),
                              OnNewest(Act::MenuDelete), Do(Act::Undo), Do(Act::Redo)});
}

// A click on a box, a Scalar from the depot, a click that deselects the
// first box and a click on the Scalar: the Scalar's selection entry now
// lies before its entry in the graph's list. Its E1 switched on must show
// the E socket at once, and switched off take it away. Then a value typed
// into a box's rollout and a Shift+click on another box: the Shift went
// down while the rollout's field had the keyboard, and must still add.
TEST_F(EditorWalk, ASwitchOfABoxSelectedAfterADeselectionShowsAtOnce) {
    WalkFixed("recipe", {On(Act::Click, "Upward"), On(Act::Drop, "Scalar"), On(Act::Click, "Upward"),
                         OnNewest(Act::Click), On(Act::ESwitch, "E1"), On(Act::ESwitch, "E1"),
                         Do(Act::TypedValue, 0, 2), OnNewest(Act::MenuDelete), Do(Act::Undo), Do(Act::Redo),
                         // The keyboard in the rollout's field while Shift goes down.
                         On(Act::Click, "Upward"), Do(Act::TypedValue, 0, 2), On(Act::ShiftClick, "Spread")});
}

// Cut with the keys of one box and of two, each pasted back, undone and
// redone; a paste and a paste instanced while two other boxes are
// selected; a rubber band round a box grouped from its menu, the group
// ungrouped, grouped again and deleted, with undo and redo between. About
// a minute under the sanitizers, so it runs with the longer walks
// (EDITOR_WALK_SEEDS set, as scripts/walk.sh does), not in every test run.
TEST_F(EditorWalk, CutPasteOverASelectionAndGroupsKeepTheViewAndRollouts) {
    if (SeedsFromEnvironment().empty()) GTEST_SKIP() << "runs with the longer walks (EDITOR_WALK_SEEDS)";
    WalkFixed("cut-paste-group",
              {On(Act::Click, "Upward"), Do(Act::CutKeys), Do(Act::Paste), Do(Act::Undo), Do(Act::Undo), Do(Act::Redo),
               Do(Act::Redo), On(Act::Click, "Spread"), On(Act::ShiftClick, "Upward"), Do(Act::CutKeys), Do(Act::Undo),
               Do(Act::Redo), Do(Act::Paste), Do(Act::Undo), Do(Act::Redo),
               // Paste over a selection of two.
               Do(Act::SelectNone), On(Act::Click, "Spread"), Do(Act::Copy), Do(Act::SelectNone),
               On(Act::Click, "Launch Speed"), On(Act::ShiftClick, "Spread"), Do(Act::Paste), Do(Act::PasteInstanced),
               Do(Act::Undo), Do(Act::Redo),
               // A group made from a rubber band.
               Do(Act::SelectNone), On(Act::RubberBand, "Spread"), On(Act::Group, "Spread"), Do(Act::Undo),
               Do(Act::Redo), On(Act::GroupMenu, "Ungroup"), Do(Act::Undo), Do(Act::Redo), Do(Act::Undo),
               On(Act::GroupMenu, "Delete"), Do(Act::Undo), Do(Act::Redo), Do(Act::SaveReopen)});
}

}  // namespace edit_test
