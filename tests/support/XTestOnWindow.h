// A person's hand on a program's window: before a click, a press or the
// wheel aimed at a screen point of a window, the hand waits until the X
// server shows that window's top-level window where the program placed it
// (XShowsTopLevelAt, XTestInput.h). The program maps and moves its windows
// on a connection of its own and the hand's input travels on another: a
// window just opened or moved (a dialog, a dropped list, a menu, a window
// moved by SetWindowPos) may not be there yet for a moment, and a press
// then lands on whatever the server still shows (a person never moves that
// fast). Meanwhile `pass` runs the program's loop once: its steps, inside a
// modal loop its events, or a pause while another thread runs it. The wait
// is bounded; when it runs out the hand presses anyway (the row's own check
// then says what came of it) and says so on the error stream. On an idle
// machine the server shows the window at once and the hand does not wait.
// As XTestInput.h: include this header last, in a source compiled alone.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

#include "host/ui/Window.h"
#include "tests/support/XTestInput.h"

// Whether the server shows, at screen point p, the top-level window of
// `window` (the window itself or its ancestor) where the program placed it.
inline bool XShowsWindowAt(XTestInput& x, HWND window, POINT p)
{
    const HWND top = GetAncestorTopLevel(window);
    RECT r{};
    return top && GetWindowRect(top, &r) && x.Shows(p.x, p.y, r.left, r.top, r.right, r.bottom);
}

// Runs `pass` until the server shows `window` at p (see above), for five
// seconds at most; true when it shows it.
inline bool AwaitWindowShown(XTestInput& x, HWND window, POINT p, const std::function<void()>& pass)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!XShowsWindowAt(x, window, p)) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "the hand waited in vain for the server to show the window under %ld,%ld\n",
                         long(p.x), long(p.y));
            return false;
        }
        if (pass)
            pass();
    }
    return true;
}

// A click of `button` (1 left, 3 right) at p on `window`, once the server
// shows it there.
inline bool ClickOnWindow(XTestInput& x, HWND window, POINT p, const std::function<void()>& pass,
                          unsigned int button = 1)
{
    const bool shown = AwaitWindowShown(x, window, p, pass);
    x.Click(p.x, p.y, button);
    return shown;
}

// Wheel notches at p on `window` (positive away from the person), once the
// server shows it there.
inline bool WheelOnWindow(XTestInput& x, HWND window, POINT p, int notches, const std::function<void()>& pass)
{
    const bool shown = AwaitWindowShown(x, window, p, pass);
    x.Wheel(p.x, p.y, notches);
    return shown;
}
