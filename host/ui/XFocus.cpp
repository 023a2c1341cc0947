// The X keyboard focus of the SDL2 backend's windows. Without a window
// manager nothing moves the X input focus but the program: SDL gives it to
// every window it maps, and when that window goes (a popup menu level, a
// dialog) the server lets it revert to no window at all, so no key reaches
// the program until something sets it again; a click does not. The backend
// asks here whether a window holds the focus and hands it on itself.
#include "host/ui/WindowImpl.h"

// Last: the X11 headers define macros that the layer's own names would meet.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace ui::detail {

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

} // namespace ui::detail
