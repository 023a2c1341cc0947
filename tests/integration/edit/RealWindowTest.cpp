// The editing session on a real X display: a child process opens the demo's
// Data View with the SDL2 backend and edits it with synthetic SDL events, as
// the window system would deliver a person's input (a depot entry dragged
// into the graph, then keys); Ctrl+Z from the keyboard takes each edit back, and the frame is written as the X server shows it,
// whose sample pixels must equal the surface the host painted. Without a
// display the shared starter brings up Xvfb; the test skips only when no X
// server can start. The session runs in a forked child, so the X client
// libraries that SDL loads and unloads cannot disturb the leak checker.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/scene/INode.h"
#include "host/ui/Backend.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"

namespace edit_test {

namespace {

enum RealWindowOutcome : int {
    kRealOk = 0,
    kRealNoSession = 1,
    kRealNoWindow = 2,
    kRealEditMissing = 3,
    kRealUndoMissing = 4,
    kRealNoPng = 5,
    kRealScreenDiffers = 6,
    kRealDropMissing = 7,
    kRealDropNotUndone = 8,
    kRealDropMisplaced = 9,
    kRealNoDisplay = 77
};

BOOL CollectRealChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// The child window of a frame with this text (the graph window is "DataMap").
HWND GetDlgItemByText(HWND parent, const std::string& text) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectRealChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
        if (GetWindowTextString(child) == text) return child;
    return nullptr;
}

// The frame's depot: its visible list view.
HWND RealDepot(HWND frame) {
    std::vector<HWND> children;
    EnumChildWindows(frame, CollectRealChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        char name[64] = {};
        GetClassName(child, name, int(sizeof name));
        if (std::string(name) == WC_LISTVIEW && IsWindowVisible(child)) return child;
    }
    return nullptr;
}

// Whether the screen shows what the host painted at a few client points.
bool ScreenMatchesSurface(HWND top) {
    RECT client;
    GetClientRect(top, &client);
    const POINT samples[] = {{3, 3}, {client.right / 3, client.bottom / 4}, {client.right / 2, client.bottom / 2},
                             {client.right - 4, client.bottom - 4}};
    for (POINT p : samples)
        if (ui::ScreenPixel(top, p.x, p.y) != ui::WindowPixel(top, p.x, p.y)) return false;
    return true;
}

int RealWindowSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kRealNoSession;
    if (!session.UsesSdl()) return kRealNoDisplay;
    RealSteps(session, 10);
    HWND frame = session.CurrentDataView();
    if (!frame || !ui::SdlWindowId(frame)) return kRealNoWindow;
    ICVNDataOperator* op = DataOperatorOf(session.CurrentOperator());
    IPDViewItem* first = op && op->NumSubOperators() ? ItemOf(op->GetSubOperator(0)) : nullptr;
    if (!first) return kRealNoWindow;
    int x0 = 0, y0 = 0;
    first->GetLocation(x0, y0);

    RECT outer, graph;
    GetWindowRect(frame, &outer);
    GetWindowRect(GetDlgItemByText(frame, "DataMap"), &graph);
    const int cx = graph.right - 40 - outer.left, cy = graph.bottom - 40 - outer.top;

    // The first depot entry pressed, dragged onto free graph space and let
    // go there: the operator's "Control" block lists one more sub-operator,
    // and the host's Ctrl+Z takes it away again.
    HWND depot = RealDepot(frame);
    RECT entry{};
    if (!depot || !ListView_GetItemRect(depot, 0, &entry, LVIR_BOUNDS)) return kRealNoWindow;
    POINT press{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ClientToScreen(depot, &press);
    const int px = press.x - outer.left, py = press.y - outer.top;
    const int boxes = op->NumSubOperators();
    // The hand moves over time, as a person's does: the drag's own loops
    // (waiting for the pointer to leave the entry, then following it) take
    // the events as they come, so they are given from another thread while
    // the session runs.
    std::thread hand([&] {
        PushRealMouse(frame, SDL_MOUSEMOTION, px, py, false);
        PushRealMouse(frame, SDL_MOUSEBUTTONDOWN, px, py, true);
        for (int i = 1; i <= 8; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            PushRealMouse(frame, SDL_MOUSEMOTION, px + (cx - px) * i / 8, py + (cy - py) * i / 8, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        PushRealMouse(frame, SDL_MOUSEBUTTONUP, cx, cy, false);
    });
    RealSteps(session, 40);
    hand.join();
    RealSteps(session, 5);
    if (op->NumSubOperators() != boxes + 1) return kRealDropMissing;
    PushControlKey(SDLK_z);
    RealSteps(session, 5);
    if (op->NumSubOperators() != boxes) return kRealDropNotUndone;

    // A click on empty graph space makes the frame active (its keys with
    // it) and selects nothing; then the Data View's keys select everything
    // and nudge it one to the right.
    for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = ui::SdlWindowId(frame);
            e.motion.x = cx;
            e.motion.y = cy;
        } else {
            e.button.windowID = ui::SdlWindowId(frame);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = cx;
            e.button.y = cy;
        }
        SDL_PushEvent(&e);
    }
    RealSteps(session, 3);
    PushControlKey(SDLK_a);
    PushPlainKey(SDLK_d);
    RealSteps(session, 5);
    int x1 = 0, y1 = 0;
    first->GetLocation(x1, y1);
    if (!first->GetBoxSelected() || x1 != x0 + 1 || y1 != y0) return kRealEditMissing;

    // The host's Ctrl+Z takes the last step back: the selection (a nudge
    // makes no step of its own).
    PushControlKey(SDLK_z);
    RealSteps(session, 5);
    if (first->GetBoxSelected()) return kRealUndoMissing;

    // What the X server shows is what the host painted.
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        RealSteps(session, 1);
        ui::PaintAll();
        shown = ScreenMatchesSurface(frame);
    }
    if (!ui::WriteScreenPng(frame, BuildPath("dataview-real-window.png"))) return kRealNoPng;
    if (!shown) return kRealScreenDiffers;
    session.Close();
    return kRealOk;
}

// A quick hand drags a depot entry: the press, one move far into the graph
// (the list starts the drag there; the drag begins once its delay has
// passed) and the release somewhere else, with no move in between. The new
// sub-operator stands where the button was let go.
int QuickDepotDropSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kRealNoSession;
    if (!session.UsesSdl()) return kRealNoDisplay;
    RealSteps(session, 10);
    HWND frame = session.CurrentDataView();
    if (!frame || !ui::SdlWindowId(frame)) return kRealNoWindow;
    ICVNDataOperator* op = DataOperatorOf(session.CurrentOperator());
    HWND graphWindow = GetDlgItemByText(frame, "DataMap");
    HWND depot = RealDepot(frame);
    RECT outer, graph, entry{};
    if (!op || !graphWindow || !depot || !ListView_GetItemRect(depot, 0, &entry, LVIR_BOUNDS)) return kRealNoWindow;
    GetWindowRect(frame, &outer);
    GetWindowRect(graphWindow, &graph);
    POINT press{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    ClientToScreen(depot, &press);
    const POINT far{graph.left + 60, graph.top + 50};
    const POINT release{graph.left + 230, graph.top + 170};
    std::vector<ReferenceTarget*> before;
    for (int i = 0; i < op->NumSubOperators(); ++i) before.push_back(op->GetSubOperator(i));
    std::thread hand([&] {
        PushRealMouse(frame, SDL_MOUSEMOTION, press.x - outer.left, press.y - outer.top, false);
        PushRealMouse(frame, SDL_MOUSEBUTTONDOWN, press.x - outer.left, press.y - outer.top, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        PushRealMouse(frame, SDL_MOUSEMOTION, far.x - outer.left, far.y - outer.top, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        PushRealMouse(frame, SDL_MOUSEBUTTONUP, release.x - outer.left, release.y - outer.top, false);
    });
    RealSteps(session, 40);
    hand.join();
    RealSteps(session, 5);
    if (op->NumSubOperators() != int(before.size()) + 1) return kRealDropMissing;
    ReferenceTarget* added = nullptr;
    for (int i = 0; i < op->NumSubOperators(); ++i)
        if (std::find(before.begin(), before.end(), op->GetSubOperator(i)) == before.end()) added = op->GetSubOperator(i);
    IPDViewItem* item = added ? ItemOf(added) : nullptr;
    if (!item) return kRealDropMissing;
    POINT client = release;
    ScreenToClient(graphWindow, &client);
    int x = 0, y = 0;
    item->GetLocation(x, y);
    if (x != client.x + op->GetPDViewScrollX() || y != client.y + op->GetPDViewScrollY()) return kRealDropMisplaced;
    session.Close();
    return kRealOk;
}

}  // namespace

TEST(RealWindow, AQuickDepotDragDropsWhereTheButtonIsLetGo) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(QuickDepotDropSession, code)) << "the SDL session crashed";
    if (code == kRealNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kRealOk) << "1: the session did not open, 2: no SDL window, 7: the drag created nothing, "
                                "9: the new sub-operator is not at the release point";
}

TEST(RealWindow, KeysEditAndUndoInTheSdlWindowAndTheScreenShowsThePaintedFrame) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(RealWindowSession, code)) << "the SDL session crashed";
    if (code == kRealNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kRealOk) << "1: the session did not open, 2: no SDL window, 3: the keys selected or moved nothing, "
                                "4: Ctrl+Z left the selection, 5: no PNG, 6: the screen differs from the surface, "
                                "7: the depot drag created nothing, 8: Ctrl+Z left the dropped sub-operator";
}

}  // namespace edit_test
