// The X keyboard focus of the SDL2 backend's windows. Without a window
// manager nothing moves the X input focus but the program: SDL gives it to
// every window it maps, and when that window goes (a popup menu level, a
// dialog) the server lets it revert to no window at all, so no key reaches
// the program until something sets it again; a click does not. The backend
// asks here whether a window holds the focus and hands it on itself. It also
// asks whether a window manager runs (only one can iconify a window) and
// raises windows itself, so that the screen stacks them as the layer does.
// And it keeps an error the X server reports from ending the program: SDL
// sends its wake-up message to a window of its own on a second connection,
// which can reach the server after that window was destroyed (a message
// box answered and gone); Xlib's default handler would end the process for
// that BadWindow.
// While a pop-up (a dropped list, a menu) is up the program grabs the
// pointer, as X programs do for their menus, so that a press anywhere on
// the screen reaches it and closes the pop-up. The grab is held on an
// input-only window of the program's own that SDL does not know, with owner
// events: a press on one of the program's windows is reported to that
// window as ever, one anywhere else to the grab window. SDL lets the pointer
// go when one of its windows is entered or gains or loses the focus, and
// would do so at once if the grab were on one of its windows (the grab
// makes the pointer enter it); on a window of its own the grab holds, and
// the backend takes it again after such a let-go.
#include "host/ui/WindowImpl.h"

#include <cstdio>
#include <string>

#include "host/base/Log.h"

// Last: the X11 headers define macros that the layer's own names would meet.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

XErrorHandler g_errorsBefore = nullptr;
bool g_keepingErrors = false;

// The pointer grab's window, on the display SDL uses.
Display* g_grabDisplay = nullptr;
::Window g_grabWindow = 0;

Display* DisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

int LogXError(Display* display, XErrorEvent* error)
{
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, int(sizeof text));
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "X server", "request %d on resource 0x%lx failed: %s",
                          int(error->request_code), error->resourceid, text);
    std::fprintf(stderr, "X server: request %d on resource 0x%lx failed: %s (ignored)\n", int(error->request_code),
                 error->resourceid, text);
    return 0;
}

} // namespace

namespace ui::detail {

void XKeepErrorsNonFatal(bool keep)
{
    if (keep == g_keepingErrors)
        return;
    if (keep)
        g_errorsBefore = XSetErrorHandler(LogXError);
    else
        XSetErrorHandler(g_errorsBefore);
    g_keepingErrors = keep;
}

bool XFocusIsOn(SDL_Window* window)
{
    if (!window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    return focus == info.info.x11.window;
}

bool XWindowManagerRuns(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    // A manager that follows the conventions owns WM_S<screen>; one that
    // announces itself sets _NET_SUPPORTING_WM_CHECK on the root window.
    const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
    if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != 0)
        return true;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool announced = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                              &type, &format, &count, &after, &data) == 0 &&
                           count > 0;
    if (data)
        XFree(data);
    return announced;
}

void XRaise(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
}

bool XGrabPointerFor(SDL_Window* window)
{
    Display* display = DisplayOf(window);
    if (!display)
        return false;
    if (display != g_grabDisplay || !g_grabWindow) {
        XDropPointerGrabWindow();
        // Mapped, so that it can hold a grab, but 1x1 off the screen, where
        // the pointer never is; no window manager takes it in.
        XSetWindowAttributes a{};
        a.override_redirect = True;
        g_grabWindow = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                     CopyFromParent, CWOverrideRedirect, &a);
        if (!g_grabWindow)
            return false;
        XMapWindow(display, g_grabWindow);
        g_grabDisplay = display;
    }
    // Owner events: the program's own windows go on taking their input;
    // only the buttons off them all are reported to the grab window.
    return XGrabPointer(display, g_grabWindow, True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                        GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
}

void XUngrabPointerFor(SDL_Window* window)
{
    if (Display* display = DisplayOf(window)) {
        XUngrabPointer(display, CurrentTime);
        XFlush(display);
    }
}

void XDropPointerGrabWindow()
{
    if (g_grabDisplay && g_grabWindow) {
        XDestroyWindow(g_grabDisplay, g_grabWindow);
        XFlush(g_grabDisplay);
    }
    g_grabDisplay = nullptr;
    g_grabWindow = 0;
}

bool XPressOffTheProgram(const SDL_SysWMmsg* msg, unsigned int* button, bool* down, POINT* screen)
{
    if (!msg || msg->subsystem != SDL_SYSWM_X11 || !g_grabWindow)
        return false;
    const XEvent& e = msg->msg.x11.event;
    if ((e.type != ButtonPress && e.type != ButtonRelease) || e.xbutton.window != g_grabWindow)
        return false;
    *button = e.xbutton.button;
    *down = e.type == ButtonPress;
    *screen = POINT{e.xbutton.x_root, e.xbutton.y_root};
    return true;
}

bool XTellButtonReleased(SDL_Window* window, unsigned int button)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    XEvent e{};
    e.xbutton.type = ButtonRelease;
    e.xbutton.display = display;
    e.xbutton.window = info.info.x11.window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.time = CurrentTime;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    // No event mask: the event goes to the window's own client, this one.
    bool sent = XSendEvent(display, info.info.x11.window, False, NoEventMask, &e) != 0;
    // SDL then counts the pointer in that window at the last place it saw
    // it there; it left the window, which SDL is told too.
    XEvent leave{};
    leave.xcrossing.type = LeaveNotify;
    leave.xcrossing.display = display;
    leave.xcrossing.window = info.info.x11.window;
    leave.xcrossing.root = DefaultRootWindow(display);
    leave.xcrossing.time = CurrentTime;
    leave.xcrossing.x = -1;
    leave.xcrossing.y = -1;
    leave.xcrossing.mode = NotifyNormal;
    leave.xcrossing.detail = NotifyAncestor;
    leave.xcrossing.same_screen = True;
    sent = XSendEvent(display, info.info.x11.window, False, NoEventMask, &leave) != 0 && sent;
    XFlush(display);
    return sent;
}

} // namespace ui::detail
