// A person's mouse and keyboard on an X server, through the XTest extension
// (libXtst.so.6, opened with dlopen so the tests need no link-time
// dependency): the pointer moves to a screen point, buttons press and
// release there (4 and 5 are the wheel's notches), keys press with Alt or
// Control held. Each action is synchronised with the server, so the events
// are in the program's queue when it returns. The X headers define plain
// words as macros: include this header last, in a source compiled alone.
//
// The program moves and maps its windows on a connection of its own; the
// hand's input travels on another, and the server orders nothing between
// them. A window the program has just opened or moved may not be where the
// program's layer says for a moment, and a click aimed at it then lands on
// whatever the server still shows there (a person never moves that fast).
// XShowsTopLevelAt tells, on the hand's connection, whether the window the
// server shows at a screen point is a top-level window of that rectangle,
// mapped: the hand waits for that before it presses.
#pragma once

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

// True when the top-most window the server shows at screen point (x, y) is
// viewable and covers exactly `left, top, width, height` in screen
// coordinates: the top-level window the program placed there (without a
// window manager the program's windows are the root's own children).
inline bool XShowsTopLevelAt(Display* display, int x, int y, int left, int top, int width, int height)
{
    if (!display)
        return false;
    XSync(display, False);
    const ::Window root = DefaultRootWindow(display);
    ::Window child = 0;
    int cx = 0, cy = 0;
    if (!XTranslateCoordinates(display, root, root, x, y, &cx, &cy, &child) || child == 0)
        return false;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, child, &a))
        return false;
    return a.map_state == IsViewable && a.x == left && a.y == top && a.width == width && a.height == height;
}

class XTestInput {
public:
    XTestInput()
    {
        static void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library) {
            key_ = reinterpret_cast<FakeKey>(dlsym(library, "XTestFakeKeyEvent"));
            button_ = reinterpret_cast<FakeButton>(dlsym(library, "XTestFakeButtonEvent"));
            motion_ = reinterpret_cast<FakeMotion>(dlsym(library, "XTestFakeMotionEvent"));
        }
        display_ = XOpenDisplay(nullptr);
    }
    ~XTestInput()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool Ready() const { return display_ && key_ && button_ && motion_; }
    // See XShowsTopLevelAt: whether the server shows, at (x, y), the
    // top-level window whose screen rectangle is given.
    bool Shows(int x, int y, int left, int top, int right, int bottom) const
    {
        return XShowsTopLevelAt(display_, x, y, left, top, right - left, bottom - top);
    }
    Display* display() const { return display_; }

    void MoveTo(int x, int y)
    {
        motion_(display_, -1, x, y, 0);
        XSync(display_, False);
    }
    void Button(unsigned int button, bool down)
    {
        button_(display_, button, down ? True : False, 0);
        XSync(display_, False);
    }
    // A click of `button` (1 left, 3 right) at a screen point.
    void Click(int x, int y, unsigned int button = 1)
    {
        MoveTo(x, y);
        Button(button, true);
        Button(button, false);
    }
    // Wheel notches at a screen point: positive away from the person (up).
    void Wheel(int x, int y, int notches)
    {
        MoveTo(x, y);
        for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
            Button(notches > 0 ? 4 : 5, true);
            Button(notches > 0 ? 4 : 5, false);
        }
    }
    // A key pressed and released, with a modifier (XK_Alt_L, XK_Control_L)
    // held around it when given.
    void Key(KeySym key, KeySym modifier = NoSymbol)
    {
        const unsigned int code = XKeysymToKeycode(display_, key);
        const unsigned int held = modifier != NoSymbol ? XKeysymToKeycode(display_, modifier) : 0;
        if (held)
            key_(display_, held, True, 0);
        key_(display_, code, True, 0);
        key_(display_, code, False, 0);
        if (held)
            key_(display_, held, False, 0);
        XSync(display_, False);
    }

private:
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    Display* display_ = nullptr;
    FakeKey key_ = nullptr;
    FakeButton button_ = nullptr;
    FakeMotion motion_ = nullptr;
};
