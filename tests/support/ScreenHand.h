// A person's hand on an editing session that runs on an X server, and the
// pictures read back from the server's screen (header-only).
//
// The tests that compare what a person sees after each action (a fresh
// paint, a reopened window) work the editor through the X server as a mouse
// and a keyboard do, with the XTest extension (libXtst.so.6, opened with
// dlopen so the tests need no link-time dependency):
//   - Hand: the server's input from a thread of the hand's own, with its own
//     connection, while the session's loop runs, as a person's hand does: a
//     drag or a menu runs a loop of its own that takes the events as they
//     come. Act runs a sequence of moves so; Click, Drag and Press are one
//     action each; the primitives (Move, Hold, HoldKey, Stroke, ClickNow)
//     are for the hand's thread, inside Act. A hand may close the menus
//     its moves left open with Escape, as a person would. The hand goes
//     at the program's pace, not the clock's: each key and button it
//     presses or lets go is followed by a wait until the program has taken
//     it (its key state shows the change), and an Act ends once the
//     program has also done what its input led to (its loop went round
//     twice since, or a menu holds it). A busy machine that delivers
//     input late then cannot merge a click with the key let go after it,
//     nor open a menu after the hand has gone. Before each press the
//     hand also waits until the X server shows, at the spot, the window
//     the program's layer places there (Aim): the program maps, moves
//     and stacks its windows on its own connection and the hand's input
//     travels on another, so a click aimed at a window just opened or
//     moved (a popup menu, a dialog) would land on whatever the server
//     still shows there. A wait that runs out sends no press and says so
//     in `notShown`.
//   - Pass and Settle: one pass of the session's loop, and the loop until
//     the session is idle (no event waits, no idle task is due and nothing
//     more reaches the screen for a few passes).
//   - Picture, PixelDifference, WritePng: a window's pixels as the server
//     shows them (ui::ReadScreen), how two of the same size differ, and a
//     picture written as a PNG file to look at.
// The X headers define plain words as macros: include this header last, in
// a source compiled alone.
#pragma once

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/EditSession.h"
#include "host/base/IdleQueue.h"
#include "host/ui/Backend.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

#include "tests/support/XTestInput.h"

namespace ScreenHand {

// The longest the hand waits for the program to take an input or to reach
// a state (a menu open or closed) before it goes on: far beyond what a
// loaded machine needs, so that it ends only a wait for a state that never
// comes (a release the program never sees).
constexpr int kLongestWaitSeconds = 30;

// The virtual key the program records for a key of the X keyboard (0: one
// it does not take).
inline int VirtualKeyOf(KeySym symbol) {
    if (symbol >= XK_a && symbol <= XK_z) return 'A' + int(symbol - XK_a);
    if (symbol >= XK_A && symbol <= XK_Z) return 'A' + int(symbol - XK_A);
    if (symbol >= XK_0 && symbol <= XK_9) return '0' + int(symbol - XK_0);
    if (symbol >= XK_F1 && symbol <= XK_F12) return VK_F1 + int(symbol - XK_F1);
    switch (symbol) {
        case XK_Return:
        case XK_KP_Enter:
            return VK_RETURN;
        case XK_Escape:
            return VK_ESCAPE;
        case XK_BackSpace:
            return VK_BACK;
        case XK_Tab:
            return VK_TAB;
        case XK_space:
            return VK_SPACE;
        case XK_Shift_L:
        case XK_Shift_R:
            return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R:
            return VK_CONTROL;
        case XK_Alt_L:
        case XK_Alt_R:
            return VK_MENU;
        case XK_Left:
            return VK_LEFT;
        case XK_Right:
            return VK_RIGHT;
        case XK_Up:
            return VK_UP;
        case XK_Down:
            return VK_DOWN;
        case XK_Home:
            return VK_HOME;
        case XK_End:
            return VK_END;
        case XK_Prior:
            return VK_PRIOR;
        case XK_Next:
            return VK_NEXT;
        case XK_Delete:
            return VK_DELETE;
        case XK_Insert:
            return VK_INSERT;
        default:
            return 0;
    }
}

// One pass of the session's loop and a short breath: the X server's events
// reach the session within a few milliseconds.
inline void Pass(EditSession& session) {
    session.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
}

// The session's loop until it is idle: no event waits, no idle task is
// due and nothing more reaches the screen for a few passes.
inline void Settle(EditSession& session) {
    unsigned long copies = ui::ScreenUpdates();
    int quiet = 0;
    for (int i = 0; i < 600 && quiet < 4; ++i) {
        Pass(session);
        SDL_PumpEvents();
        const unsigned long now = ui::ScreenUpdates();
        const bool idle = now == copies && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) && PendingIdleTasks() == 0;
        quiet = idle ? quiet + 1 : 0;
        copies = now;
    }
}

inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Hand {
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, int, unsigned long);
    using Key = int (*)(Display*, unsigned int, int, unsigned long);
    Motion motion = nullptr;
    Button button = nullptr;
    Key key = nullptr;
    Display* display = nullptr;
    EditSession* session = nullptr;
    // After each Act: Escape for every popup menu still open (a press that
    // missed its entry leaves one, and it holds the session in its loop).
    bool closeMenusLeftOpen = false;
    // The passes of the session's loop while an Act runs, and the waits
    // that ran out (the program never took that input).
    std::atomic<unsigned long> passes{0};
    std::atomic<int> waitsRunOut{0};
    // The presses not sent because the server did not show the window
    // aimed at (Aim), one sentence each; the caller takes them after an
    // Act (TakeNotShown).
    std::string notShown;
    // Where the hand last moved the pointer.
    POINT pointer{-1, -1};

    Hand() = default;
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;
    ~Hand() {
        if (display) XCloseDisplay(display);
    }

    // False when XTest or the server cannot be had. Opening again (the
    // session reopened) keeps the hand's connection.
    bool Open(EditSession& s) {
        session = &s;
        static void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        motion = reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent"));
        key = reinterpret_cast<Key>(dlsym(library, "XTestFakeKeyEvent"));
        XSetErrorHandler(IgnoreXError);
        if (!display) display = XOpenDisplay(nullptr);  // the hand's own connection
        return motion && button && key && display;
    }
    // Runs `moves` on the hand's thread while the session's loop runs.
    void Act(const std::function<void()>& moves) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            moves();
            Taken();
            if (closeMenusLeftOpen) CloseMenus();
            done = true;
        });
        while (!done) {
            Pass(*session);
            ++passes;
        }
        worker.join();
        for (int i = 0; i < 3; ++i) Pass(*session);
    }

    // The primitives, for the hand's thread.
    void Pause(int ms = 12) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // Waits until `ready` holds; false when it did not within the longest
    // wait (counted in waitsRunOut).
    bool WaitFor(const std::function<bool()>& ready) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLongestWaitSeconds);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > until) {
                ++waitsRunOut;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits until the program has done what the input taken so far leads
    // to: its loop has gone round twice since (the pass that handled the
    // last input and one more, for what that posted), or a popup menu is
    // open (its own loop holds the program until a key or click ends it).
    void Taken() {
        XSync(display, False);
        const unsigned long from = passes;
        WaitFor([&] { return passes >= from + 2 || !ui::OpenPopupMenus().empty(); });
    }
    // Escape for each popup menu open, each once the one before has closed.
    void CloseMenus() {
        for (int i = 0; i < 4 && !ui::OpenPopupMenus().empty(); ++i) {
            const size_t open = ui::OpenPopupMenus().size();
            Stroke(XK_Escape);
            WaitFor([&] { return ui::OpenPopupMenus().size() < open; });
            Taken();
        }
    }
    // The program's top-level window at screen point `at` as its layer
    // stacks them (topmost first); nullptr off the program.
    static HWND TopLevelAt(POINT at) {
        HWND tops[256];
        const int n = std::min(ui::TopLevelWindows(tops, 256), 256);
        for (int i = 0; i < n; ++i) {
            RECT r{};
            if (IsWindowVisible(tops[i]) && !IsIconic(tops[i]) && GetWindowRect(tops[i], &r) && at.x >= r.left &&
                at.x < r.right && at.y >= r.top && at.y < r.bottom)
                return tops[i];
        }
        return nullptr;
    }
    // Waits until the server, asked on the hand's own connection, shows
    // at `at` the top-level window the program's layer places there, where
    // the layer places it (nothing to wait for off the program's windows).
    // False, with a sentence in `notShown`, when it did not within the
    // longest wait.
    bool Aim(POINT at) {
        HWND top = nullptr;
        RECT r{};
        const bool shown = WaitFor([&] {
            top = TopLevelAt(at);
            if (!top) return true;
            GetWindowRect(top, &r);
            return XShowsTopLevelAt(display, at.x, at.y, int(r.left), int(r.top), int(r.right - r.left),
                                    int(r.bottom - r.top));
        });
        if (!shown) {
            std::ostringstream text;
            text << "a press at " << at.x << "," << at.y << " was not sent: within " << kLongestWaitSeconds
                 << " s the X server did not show there the window \"" << GetWindowTextString(top) << "\" the editor"
                 << " places at (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << "); ";
            notShown += text.str();
        }
        return shown;
    }
    std::string TakeNotShown() { return std::exchange(notShown, std::string()); }
    void Move(POINT at) {
        motion(display, -1, at.x, at.y, 0);
        pointer = at;
        Pause();
    }
    // A button pressed or let go; with `taken`, the hand waits until the
    // program has taken it (a release off the program, which the program
    // never sees, is sent without). A press is sent once the server shows
    // the window under the pointer where the program placed it (Aim);
    // false when it was not sent.
    bool Hold(unsigned int which, bool down, bool taken = true) {
        if (down && !Aim(pointer)) return false;
        button(display, which, down ? True : False, 0);
        XSync(display, False);
        const int vk = which == 1 ? VK_LBUTTON : which == 3 ? VK_RBUTTON : VK_MBUTTON;
        if (!taken)
            Pause(20);
        else if (!WaitFor([&] { return (GetKeyState(vk) < 0) == down; }))
            notTaken += std::string("button ") + std::to_string(which) + (down ? " pressed" : " let go") + " at " +
                        std::to_string(pointer.x) + "," + std::to_string(pointer.y) + " not taken (" + InputState() +
                        "); ";
        return true;
    }
    // The buttons pressed or let go that the program did not take within
    // the longest wait, with what it and SDL showed then.
    std::string notTaken;
    // What the program, SDL and the server show of the pointer: the
    // editor's window under it and the menus open, the window SDL counts
    // the pointer in and the buttons it counts as held, SDL's keyboard
    // window, whether the editor hears of presses off its windows, the
    // server's window under the pointer and its buttons held.
    std::string InputState() {
        std::ostringstream text;
        const auto name = [](HWND w) { return w ? "\"" + GetWindowTextString(w) + "\"" : std::string("none"); };
        HWND over = TopLevelAt(pointer);
        text << "the editor's window there " << name(over) << ", " << ui::OpenPopupMenus().size() << " menus open";
        SDL_Window* focus = SDL_GetMouseFocus();
        HWND focused = nullptr;
        HWND tops[256];
        const int n = std::min(ui::TopLevelWindows(tops, 256), 256);
        for (int i = 0; i < n && focus; ++i)
            if (ui::SdlWindowId(tops[i]) == SDL_GetWindowID(focus)) focused = tops[i];
        int x = 0, y = 0;
        const Uint32 held = SDL_GetMouseState(&x, &y);
        text << ", SDL counts the pointer in " << (focus ? name(focused) : std::string("no window")) << " at " << x << ","
             << y << " with buttons " << held << " held";
        SDL_Window* keys = SDL_GetKeyboardFocus();
        text << ", SDL's keyboard window " << (keys ? "\"" + std::string(SDL_GetWindowTitle(keys)) + "\"" : "none")
             << ", presses off the editor's windows "
             << (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE ? "heard" : "not heard");
        {
            ::Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
            text << ", the server's pointer at " << rx << "," << ry << " over 0x" << std::hex << child << std::dec
                 << " with state 0x" << std::hex << mask << std::dec;
        }
        RECT r{};
        if (over && GetWindowRect(over, &r))
            text << ", the server shows it there: "
                 << (XShowsTopLevelAt(display, pointer.x, pointer.y, int(r.left), int(r.top), int(r.right - r.left),
                                      int(r.bottom - r.top))
                         ? "yes"
                         : "no");
        return text.str();
    }
    void HoldKey(KeySym symbol, bool down) {
        key(display, XKeysymToKeycode(display, symbol), down ? True : False, 0);
        XSync(display, False);
        if (const int vk = VirtualKeyOf(symbol))
            WaitFor([&] { return (GetKeyState(vk) < 0) == down; });
        else
            Pause(10);
    }
    // A key pressed and released, with a modifier (XK_Control_L, XK_Shift_L)
    // held around it when given.
    void Stroke(KeySym symbol, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol) HoldKey(modifier, true);
        HoldKey(symbol, true);
        HoldKey(symbol, false);
        if (modifier != NoSymbol) HoldKey(modifier, false);
    }
    // A click of `which` (1 left, 3 right) with a modifier key held around
    // it when given. The program has taken the key before the press is
    // sent and the release before the key is let go: it reads which
    // modifiers a press carries as it handles the press.
    // The pointer moves once the server shows the window aimed at, so that
    // the window under it is the one the press reaches. False when the
    // click was not sent (see Aim).
    bool ClickNow(POINT at, unsigned int which = 1, KeySym modifier = NoSymbol, bool taken = true) {
        if (!Aim(at)) return false;
        Move(at);
        if (modifier != NoSymbol) HoldKey(modifier, true);
        const bool sent = Hold(which, true, taken);
        if (sent) Hold(which, false, taken);
        if (modifier != NoSymbol) HoldKey(modifier, false);
        return sent;
    }

    // Whole actions, each on the hand's thread while the loop runs.
    void Click(POINT at, unsigned int which = 1, KeySym modifier = NoSymbol) {
        Act([&] { ClickNow(at, which, modifier); });
    }
    // A press, a few moves on the way and the release at `to`.
    void Drag(POINT from, POINT to, int steps = 8) {
        Act([&] {
            Move(from);
            if (!Hold(1, true)) return;
            for (int i = 1; i <= steps; ++i)
                Move(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
            Pause(30);
            Hold(1, false);
            Pause(30);
        });
    }
    void Press(KeySym symbol, KeySym modifier = NoSymbol) {
        Act([&] { Stroke(symbol, modifier); });
    }
};

// A window's pixels as the X server shows it (0x00RRGGBB, rows top down).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// How two pictures of the same size differ: the count of differing pixels
// and their bounding rectangle; empty when they are equal. Each caller says
// in its own words when the sizes differ.
inline std::string PixelDifference(const Picture& a, const Picture& b) {
    long count = 0;
    RECT box{a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            if (a.pixels[i] == b.pixels[i]) continue;
            ++count;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    if (!count) return "";
    std::ostringstream text;
    text << count << " pixels differ in (" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
         << ")";
    return text.str();
}

// Writes a picture as a PNG file at `path`.
inline void WritePng(const Picture& p, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(p.pixels.data() + size_t(y) * size_t(p.width), p.width,
                    reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(cairo_image_surface_get_stride(s))));
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

}  // namespace ScreenHand
