// A person's mouse and keyboard on an X server, through the XTest extension
// (libXtst.so.6, opened with dlopen so the tests need no link-time
// dependency): the pointer moves to a screen point, buttons press and
// release there (4 and 5 are the wheel's notches), keys press with Alt or
// Control held. Each action is synchronised with the server, so the events
// are in the program's queue when it returns. The X headers define plain
// words as macros: include this header last, in a source compiled alone.
#pragma once

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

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
