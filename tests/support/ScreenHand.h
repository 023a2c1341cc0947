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
//     its moves left open with Escape, as a person would.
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
#include <vector>

#include "app/EditSession.h"
#include "host/base/IdleQueue.h"
#include "host/ui/Backend.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace ScreenHand {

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
            if (closeMenusLeftOpen)
                for (int i = 0; i < 4 && !ui::OpenPopupMenus().empty(); ++i) Stroke(XK_Escape);
            done = true;
        });
        while (!done) Pass(*session);
        worker.join();
        for (int i = 0; i < 3; ++i) Pass(*session);
    }

    // The primitives, for the hand's thread.
    void Pause(int ms = 12) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Move(POINT at) {
        motion(display, -1, at.x, at.y, 0);
        Pause();
    }
    void Hold(unsigned int which, bool down) {
        button(display, which, down ? True : False, 0);
        Pause(20);
    }
    void HoldKey(KeySym symbol, bool down) {
        key(display, XKeysymToKeycode(display, symbol), down ? True : False, 0);
        Pause(10);
    }
    // A key pressed and released, with a modifier (XK_Control_L, XK_Shift_L)
    // held around it when given.
    void Stroke(KeySym symbol, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol) HoldKey(modifier, true);
        key(display, XKeysymToKeycode(display, symbol), True, 0);
        key(display, XKeysymToKeycode(display, symbol), False, 0);
        if (modifier != NoSymbol) HoldKey(modifier, false);
        Pause(25);
    }
    // A click of `which` (1 left, 3 right) with a modifier key held around
    // it when given.
    void ClickNow(POINT at, unsigned int which = 1, KeySym modifier = NoSymbol) {
        Move(at);
        // A hand holds the key a while around the click: the program reads
        // which modifiers a press carries as it handles the press, and a
        // key let go in the same instant would already read as up.
        if (modifier != NoSymbol) {
            HoldKey(modifier, true);
            Pause(60);
        }
        Hold(which, true);
        Hold(which, false);
        if (modifier != NoSymbol) {
            Pause(60);
            HoldKey(modifier, false);
        }
        Pause(30);
    }

    // Whole actions, each on the hand's thread while the loop runs.
    void Click(POINT at, unsigned int which = 1, KeySym modifier = NoSymbol) {
        Act([&] { ClickNow(at, which, modifier); });
    }
    // A press, a few moves on the way and the release at `to`.
    void Drag(POINT from, POINT to, int steps = 8) {
        Act([&] {
            Move(from);
            Hold(1, true);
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
