// The editor's windows on an X server without a window manager (as under
// xvfb-run), handled through the server as a person's mouse and keyboard
// do (XTest): a click on the visible part of a covered window brings it to
// the front on the screen, a drag on the title bar of the window in front
// moves that window and leaves the one beneath alone, and the viewport's
// minimise box, which nothing can honour there, leaves the viewport on the
// screen and taking its keys. And the editor, left alone, sleeps: over an
// idle second its loop makes a pass or two and copies nothing to the
// screen. Each session runs in a forked child, as the other real window
// tests do, on an X server of its own: other programs' windows on a shared
// screen would take its clicks and make it repaint. The X headers define plain words as macros, so this source
// compiles on its own.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "app/EditViewportWindow.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"

// Last: SDL's window-system header and the hand's bring the X11 headers,
// whose macros the host's names would meet.
#include <SDL_syswm.h>
#include "tests/support/XTestOnWindow.h"

namespace edit_test {

namespace {

enum ScreenOutcome : int {
    kScreenOk = 0,
    kScreenNoSession = 1,
    kScreenNoWindow = 2,
    kScreenNoXTest = 3,
    kScreenCoveredStaysBehind = 4,
    kScreenClickedStaysBehind = 5,
    kScreenDragMissed = 6,
    kScreenBeneathChanged = 7,
    kScreenMinimiseLeftDeaf = 8,
    kScreenKeysLost = 9,
    kScreenNoDisplay = 77
};

::Window XWindowOf(HWND top) {
    SDL_Window* window = SDL_GetWindowFromID(ui::SdlWindowId(top));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Where the server stacks a top-level window: higher is nearer the front
// (-1 when it is not a child of the root window).
int StackIndex(Display* display, ::Window window) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int index = -1;
    XSync(display, False);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == window) index = int(i);
    if (children) XFree(children);
    return index;
}

bool Viewable(Display* display, ::Window window) {
    XWindowAttributes a;
    XSync(display, False);
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

int OnScreenSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kScreenNoSession;
    if (!session.UsesSdl()) return kScreenNoDisplay;
    RealSteps(session, 10);
    XTestInput hand;  // the server's own input, as a mouse and a keyboard give it
    if (!hand.Ready()) return kScreenNoXTest;
    HWND frame = session.CurrentDataView();
    HWND panel = GetCOREInterface()->GetCommandPanel()->GetHWnd();
    HWND viewport = session.ViewportWindow() ? session.ViewportWindow()->hwnd() : nullptr;
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);  // the test's own connection
    const ::Window frameX = frame ? XWindowOf(frame) : 0, panelX = panel ? XWindowOf(panel) : 0,
                   viewportX = viewport ? XWindowOf(viewport) : 0;
    if (!display || !frameX || !panelX || !viewportX) {
        if (display) XCloseDisplay(display);
        return kScreenNoWindow;
    }
    auto stepUntil = [&](auto seen) {
        for (int i = 0; i < 150 && !seen(); ++i) RealSteps(session, 1);
        return seen();
    };
    // A click at a point of a window, once the server shows the window there.
    const auto pass = [&] { RealSteps(session, 1); };
    auto click = [&](HWND window, POINT at) {
        ClickOnWindow(hand, window, at, pass);
        RealSteps(session, 3);
    };
    auto done = [&](int outcome) {
        XCloseDisplay(display);
        return outcome;
    };

    // The Data View, narrowed, covers the command panel's left edge below
    // the main window: its title bar runs across that edge, and the panel
    // shows to its right and above it.
    RECT panelRect{}, mainRect{};
    GetWindowRect(panel, &panelRect);
    GetWindowRect(session.MainWindow()->hwnd(), &mainRect);
    SetWindowPos(frame, nullptr, panelRect.left - 100, mainRect.bottom + 20, 200, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    RealSteps(session, 5);
    RECT frameRect{};
    GetWindowRect(frame, &frameRect);
    // A click on the Data View's title bar, left of the panel, brings it in
    // front of the panel.
    const POINT frameShows{frameRect.left + 40, frameRect.top + 14};
    click(frame, frameShows);
    if (!stepUntil([&] { return StackIndex(display, frameX) > StackIndex(display, panelX); }))
        return done(kScreenClickedStaysBehind);
    // A click on the panel where it shows (its title bar, above the Data
    // View) brings the panel in front.
    click(panel, POINT{panelRect.right - 60, panelRect.top + 10});
    if (!stepUntil([&] { return StackIndex(display, panelX) > StackIndex(display, frameX); }))
        return done(kScreenCoveredStaysBehind);
    // Back to the Data View by a click where it shows, then a drag on its
    // title bar just above the panel's left edge: the Data View follows,
    // the panel beneath keeps its place and size.
    click(frame, frameShows);
    if (!stepUntil([&] { return StackIndex(display, frameX) > StackIndex(display, panelX); }))
        return done(kScreenClickedStaysBehind);
    const POINT grip{panelRect.left + 2, frameRect.top + 14};
    AwaitWindowShown(hand, frame, grip, pass);
    hand.MoveTo(grip.x, grip.y);
    hand.Button(1, true);
    RealSteps(session, 2);
    for (int i = 1; i <= 4; ++i) {
        hand.MoveTo(grip.x + 10 * i, grip.y + 8 * i);
        RealSteps(session, 2);
    }
    hand.Button(1, false);
    RealSteps(session, 5);
    RECT moved{}, panelAfter{};
    GetWindowRect(frame, &moved);
    GetWindowRect(panel, &panelAfter);
    if (moved.left != frameRect.left + 40 || moved.top != frameRect.top + 32) return done(kScreenDragMissed);
    if (!EqualRect(&panelAfter, &panelRect)) return done(kScreenBeneathChanged);

    // The viewport's minimise box: nothing can iconify it here, so it stays
    // on the screen, and "2" from the keyboard chooses the front view.
    RECT view{};
    GetWindowRect(viewport, &view);
    click(viewport, POINT{view.left + 60, view.top + 14});
    click(viewport, POINT{view.right - 4 - 2 * 20 - 10, view.top + 4 + 10});
    RealSteps(session, 5);
    if (IsIconic(viewport) || !Viewable(display, viewportX)) return done(kScreenMinimiseLeftDeaf);
    hand.Key(XK_2);
    if (!stepUntil([&] { return session.ViewportWindow()->View() == SceneViewKind::Front; }))
        return done(kScreenKeysLost);
    XCloseDisplay(display);
    session.Close();
    return kScreenOk;
}

enum IdleOutcome : int {
    kIdleOk = 0,
    kIdleNoSession = 1,
    kIdleBusyLoop = 2,
    kIdleRepainted = 3,
    kIdleNotClosed = 4,
    kIdleNoDisplay = 77
};

// The editor left alone for a second: the loop the command runs (Run) is
// woken only by the close of the main window a second later. It makes a
// pass or two meanwhile (a loop that polls makes about a hundred), and
// nothing is painted or copied to the screen.
int IdleSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kIdleNoSession;
    if (!session.UsesSdl()) return kIdleNoDisplay;
    // Everything shown and settled first.
    RealSteps(session, 30);
    std::atomic<int> paints{0};
    ui::SetMessageSpy([&](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_PAINT) ++paints;
    });
    const unsigned long copiesBefore = ui::ScreenUpdates();
    std::atomic<int> paintsIdle{-1};
    std::atomic<unsigned long> copiesIdle{0};
    const Uint32 main = ui::SdlWindowId(session.MainWindow()->hwnd());
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        paintsIdle = paints.load();
        copiesIdle = ui::ScreenUpdates() - copiesBefore;
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = main;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    });
    const int rounds = session.Run();
    closer.join();
    ui::SetMessageSpy(nullptr);
    const bool closed = !session.Step();
    session.Close();
    if (!closed) return kIdleNotClosed;
    // The close itself takes a pass; the second a pass or so more.
    if (rounds > 4) return kIdleBusyLoop;
    if (paintsIdle != 0 || copiesIdle != 0) return kIdleRepainted;
    return kIdleOk;
}

}  // namespace

TEST(OnScreenWindows, ClicksRaiseWhatTheyHitTheTitleBarDragsItsOwnWindowAndMinimiseLeavesTheKeys) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(OnScreenSession, code)) << "the SDL session crashed";
    if (code == kScreenNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    if (code == kScreenNoXTest) GTEST_SKIP() << "the XTest library is not there";
    EXPECT_EQ(code, kScreenOk) << "1: the session did not open, 2: no X window, 4: a click on the covered panel left "
                                  "it behind on the screen, 5: a click on the Data View left it behind, 6: the title "
                                  "bar drag did not move the Data View, 7: the panel beneath changed, 8: minimise "
                                  "took the viewport off the screen or made it iconic, 9: a key did not reach it";
}

TEST(OnScreenWindows, AnIdleEditorSleepsAndPaintsNothing) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(IdleSession, code)) << "the SDL session crashed";
    if (code == kIdleNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kIdleOk) << "1: the session did not open, 2: the loop ran more than four passes in an idle "
                                "second, 3: something was painted or copied to the screen while idle, 4: closing the "
                                "main window did not end the loop";
}

}  // namespace edit_test
