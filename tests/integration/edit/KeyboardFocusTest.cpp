// The keyboard of the editing session on an X server without a window
// manager (as under xvfb-run): nothing but the program moves the X input
// focus there. A click in the Data View gives its window the keyboard, and a
// menu opened from its menu bar and closed again leaves the keyboard with
// it: keys sent through the X server (XTest, as a keyboard sends them) still
// reach the Data View. The session runs in a forked child as the other real
// window tests do. The X headers define plain words as macros, so this
// source compiles on its own.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/EditSession.h"
#include "host/ui/Backend.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"

// Last: SDL's window-system header brings the X11 headers, whose macros the
// host's names would meet.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace edit_test {

namespace {

enum FocusOutcome : int {
    kFocusOk = 0,
    kFocusNoSession = 1,
    kFocusNoWindow = 2,
    kFocusClickLeftNoFocus = 3,
    kFocusMenuNotShown = 4,
    kFocusLostAfterMenu = 5,
    kFocusKeysLostAfterMenu = 6,
    kFocusNoDisplay = 77
};

::Window XWindowOf(HWND top) {
    SDL_Window* window = SDL_GetWindowFromID(ui::SdlWindowId(top));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

::Window FocusOf(Display* display) {
    ::Window focus = 0;
    int revert = 0;
    XSync(display, False);
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// A window can go between the listing of the top-level windows and the
// question about it (a menu closing): the server's answer is an error, which
// by default ends the process from whichever thread asked. Here it only means
// that window is not shown.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The top-level windows the server shows.
int MappedTopLevels(Display* display) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int mapped = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) ++mapped;
    }
    if (children) XFree(children);
    return mapped;
}

// A key with Control held, pressed on the X server's keyboard (XTest); false
// when the XTest library is not there.
bool PressControlKeyOnTheServer(Display* display, KeySym key) {
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    static void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    auto fake = library ? reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent")) : nullptr;
    if (!fake) return false;
    const unsigned int control = XKeysymToKeycode(display, XK_Control_L), code = XKeysymToKeycode(display, key);
    fake(display, control, True, 0);
    fake(display, code, True, 0);
    fake(display, code, False, 0);
    fake(display, control, False, 0);
    XSync(display, False);
    return true;
}

int KeyboardAfterMenuSession() {
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kFocusNoSession;
    if (!session.UsesSdl()) return kFocusNoDisplay;
    RealSteps(session, 10);
    HWND frame = session.CurrentDataView();
    const ::Window frameX = frame ? XWindowOf(frame) : 0;
    ICVNDataOperator* op = DataOperatorOf(session.CurrentOperator());
    IPDViewItem* first = op && op->NumSubOperators() ? ItemOf(op->GetSubOperator(0)) : nullptr;
    XSetErrorHandler(IgnoreXError);
    Display* display = XOpenDisplay(nullptr);  // the test's own connection
    if (!frameX || !first || !display) {
        if (display) XCloseDisplay(display);
        return kFocusNoWindow;
    }

    RECT outer, client;
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &client);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    // Free graph space near the frame's bottom left, and the menu bar's
    // first title ("Edit") just above the client area.
    const POINT graph{origin.x - outer.left + 60, origin.y - outer.top + client.bottom - 60};
    const POINT title{origin.x - outer.left + 14, origin.y - outer.top - 10};

    // The keyboard is nowhere (as after a window that had it went away); a
    // click in the Data View gives it the keyboard.
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
    PushRealMouse(frame, SDL_MOUSEMOTION, graph.x, graph.y, false);
    PushRealMouse(frame, SDL_MOUSEBUTTONDOWN, graph.x, graph.y, true);
    PushRealMouse(frame, SDL_MOUSEBUTTONUP, graph.x, graph.y, false);
    // On a busy machine the server takes its time: the session runs until
    // what is awaited is seen, for a few seconds at most.
    auto stepUntil = [&](auto seen) {
        for (int i = 0; i < 250 && !seen(); ++i) RealSteps(session, 1);
    };
    stepUntil([&] { return FocusOf(display) == frameX; });
    if (FocusOf(display) != frameX) {
        XCloseDisplay(display);
        return kFocusClickLeftNoFocus;
    }

    // The "Edit" menu pressed open, seen on the server, and closed with
    // Escape. The menu runs its own loop, so the hand works from another
    // thread (with its own connection), as a person's hand would.
    const int shownBefore = MappedTopLevels(display);
    bool menuShown = false;
    std::atomic<bool> handDone{false};
    std::thread hand([&] {
        Display* eye = XOpenDisplay(nullptr);
        PushRealMouse(frame, SDL_MOUSEMOTION, title.x, title.y, false);
        PushRealMouse(frame, SDL_MOUSEBUTTONDOWN, title.x, title.y, true);
        for (int i = 0; i < 250 && eye && !menuShown; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            menuShown = MappedTopLevels(eye) > shownBefore;
        }
        PushRealMouse(frame, SDL_MOUSEBUTTONUP, title.x, title.y, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PushPlainKey(SDLK_ESCAPE);
        if (eye) XCloseDisplay(eye);
        handDone = true;
    });
    stepUntil([&] { return handDone.load(); });
    hand.join();
    RealSteps(session, 10);
    if (!menuShown) {
        XCloseDisplay(display);
        return kFocusMenuNotShown;
    }
    stepUntil([&] { return FocusOf(display) == frameX; });
    if (FocusOf(display) != frameX) {
        XCloseDisplay(display);
        return kFocusLostAfterMenu;
    }
    // Ctrl+A from the server's keyboard selects every box.
    if (PressControlKeyOnTheServer(display, XK_a)) {
        stepUntil([&] { return first->GetBoxSelected(); });
        if (!first->GetBoxSelected()) {
            XCloseDisplay(display);
            return kFocusKeysLostAfterMenu;
        }
    }
    XCloseDisplay(display);
    session.Close();
    return kFocusOk;
}

}  // namespace

TEST(KeyboardFocus, AClickGivesTheKeyboardAndAClosedMenuGivesItBackWithoutAWindowManager) {
    // An X server of its own: another program's window mapped meanwhile on a
    // shared display takes the X focus this test follows.
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(KeyboardAfterMenuSession, code)) << "the SDL session crashed";
    if (code == kFocusNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kFocusOk) << "1: the session did not open, 2: no SDL window, 3: a click left the Data View "
                                 "without the keyboard, 4: the menu was not shown, 5: the keyboard was not given "
                                 "back after the menu, 6: Ctrl+A from the keyboard did not reach the Data View";
}

}  // namespace edit_test
