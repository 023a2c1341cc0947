// Backend dispatch and the SDL2 backend. Child windows, clipping, hit-testing
// and capture stay in the message layer; the SDL backend only maps each
// visible top-level window to an SDL window, copies its surface there after
// painting, and turns SDL events into injected input:
//  button 1/2/3 -> L/M/R button messages (double clicks where the class asks),
//  motion -> WM_MOUSEMOVE, keys -> WM_KEYDOWN/UP (Alt -> WM_SYSKEY*), text ->
//  WM_CHAR, exposure -> invalidation, a user's move or resize -> WM_ENTERSIZEMOVE,
//  the new rectangle, WM_EXITSIZEMOVE once the configure events settle.
// While a pop-up is up (a dropped list holding the mouse, a menu) the
// program holds an X pointer grab, so that a press outside every window of
// the program (the desktop, another program's window) reaches the pop-up
// and closes it, as a press on the program's own windows does.
#include "host/ui/Backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/ui/Menu.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

struct SdlWindow {
    SDL_Window* window = nullptr;
    bool sizing = false;
    Uint32 lastConfigure = 0;
    // The window that held the X keyboard focus when this one was made: it
    // gets the focus back when this one goes while holding it.
    HWND focusBefore = nullptr;
    // The screen does not show the window's picture yet (made, shown again
    // or resized since it was last copied there).
    bool stale = true;
};

struct BackendState {
    bool sdl = false;
    std::map<HWND, SdlWindow> windows;
    bool quit = false;
    std::map<HCURSOR, SDL_Cursor*> cursors; // made once per handle
    std::vector<RECT> virtualMonitors;      // the headless monitors, back after the SDL session
    bool focusCheck = false;
    unsigned int focusEpoch = 0;
    // Whether a window manager runs on the display, asked when the first
    // window is made (only a window manager can iconify a window).
    bool windowManagerKnown = false;
    bool windowManager = false;
    // The stacking the screen was last given, topmost first; empty when a
    // window was mapped since (the server puts it on top).
    std::vector<HWND> stacked;
    unsigned long screenUpdates = 0;
    // Headless: whether minimising counts as iconifying (tests switch it off).
    bool headlessIconify = true;
    // The pointer grab is held for a pop-up.
    bool grabbed = false;
    // The last press SDL reported (its window, screen point and button),
    // which a second press must match to be a double click; a press off
    // the program forgets it, as SDL does not see that press.
    HWND lastPressWindow = nullptr;
    POINT lastPressPoint{0, 0};
    Uint8 lastPressButton = 0;
    // The SDL buttons (SDL_BUTTON masks) let go off the program that SDL was
    // told of afterwards: its button-up events for them are no input.
    Uint32 releasesToSkip = 0;
};

BackendState& B()
{
    static BackendState* b = new BackendState;
    return *b;
}

HWND FromSdlId(Uint32 id)
{
    for (auto& [hwnd, w] : B().windows)
        if (w.window && SDL_GetWindowID(w.window) == id)
            return hwnd;
    return nullptr;
}


bool ShownOnScreen(SDL_Window* window)
{
    Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// The top-level window whose SDL window holds the X keyboard focus.
HWND XFocusHolder()
{
    for (auto& [hwnd, w] : B().windows)
        if (w.window && XFocusIsOn(w.window))
            return hwnd;
    return nullptr;
}

// A window that held the X keyboard focus went away: the focus goes back to
// the window that had it before (else the active window), as it would on the
// platform. Without a window manager nobody else would move it, and keys
// would reach no window.
void GiveXFocusBack(HWND before)
{
    for (HWND candidate : {before, GetActiveWindow()}) {
        if (!candidate || !IsLive(candidate))
            continue;
        auto it = B().windows.find(candidate);
        if (it == B().windows.end() || !ShownOnScreen(it->second.window))
            continue;
        SDL_SetWindowInputFocus(it->second.window);
        return;
    }
}

// SDL hands the X keyboard focus to every window it maps when no window
// manager runs. A pop-up (a dropped list, a menu level) must not keep it:
// its owner goes on taking the keys (a dropped list's field answers Up,
// Down, Return and Escape for it), and the owner's focus-out would read as
// the person leaving the owner.
void KeepXFocusOffPopup(SdlWindow& w)
{
    if (!XFocusIsOn(w.window))
        return;
    for (HWND owner : {w.focusBefore, GetActiveWindow()}) {
        if (!owner || !IsLive(owner) || IsPopupWindow(owner))
            continue;
        auto it = B().windows.find(owner);
        if (it != B().windows.end() && ShownOnScreen(it->second.window)) {
            SDL_SetWindowInputFocus(it->second.window);
            return;
        }
    }
}

// A pop-up is up: a dropped list holds the mouse, or a menu is open.
bool PopupUp()
{
    HWND capture = GetCapture();
    return (capture && IsPopupWindow(capture)) || !ui::OpenPopupMenus().empty();
}

UINT ButtonMessage(Uint8 button, bool down, bool twice);
UINT KeyFlags();

// Holds the pointer grab while a pop-up is shown on the screen and lets it
// go after. It is taken again on every pass: SDL lets the pointer go when
// one of its windows is entered or gains or loses the focus (a dropped list
// shown hands the focus straight back). While it is held SDL hands on the
// X events, among them the presses off every window of the program.
void KeepPointerGrab()
{
    auto& b = B();
    SDL_Window* popup = nullptr;
    std::vector<HWND> candidates;
    if (HWND capture = GetCapture(); capture && IsPopupWindow(capture))
        candidates.push_back(capture);
    for (HWND level : ui::OpenPopupMenus())
        candidates.push_back(level);
    for (HWND candidate : candidates) {
        auto it = b.windows.find(candidate);
        if (it != b.windows.end() && ShownOnScreen(it->second.window)) {
            popup = it->second.window;
            break;
        }
    }
    // A pop-up closed while a button pressed on the program is still held
    // (a drag from a list out of the program): the grab stays until that
    // button is let go, so that the release reaches the program wherever
    // it happens and SDL is told of it (PressOffTheProgram).
    if (!popup && b.grabbed && !b.releasesToSkip && SDL_GetMouseState(nullptr, nullptr) != 0)
        return;
    if (!popup) {
        if (b.grabbed && !b.windows.empty())
            XUngrabPointerFor(b.windows.begin()->second.window);
        b.grabbed = false;
        // The grab window goes too: no window of the program's stays mapped
        // on the screen while no pop-up is up.
        XDropPointerGrabWindow();
        if (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE)
            SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
        return;
    }
    if (SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) != SDL_ENABLE)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    b.grabbed = XGrabPointerFor(popup);
}

// A button pressed or released off every window of the program while the
// pointer grab is held goes to the pop-up that is up, as a press on a
// window of the program outside the pop-up does: a dropped list closes
// unchanged, a menu closes choosing nothing. The wheel there turns nothing.
void PressOffTheProgram(const SDL_SysWMmsg* msg)
{
    unsigned int button = 0;
    bool down = false;
    POINT screen{0, 0};
    if (!XPressOffTheProgram(msg, &button, &down, &screen) || button < 1 || button > 3)
        return;
    const Uint8 sdlButton = button == 1 ? SDL_BUTTON_LEFT : button == 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_RIGHT;
    if (down)
        B().lastPressWindow = nullptr;
    // A button pressed on one of the program's windows and let go off them
    // all (a drag from a list's field or entry out onto the desktop): SDL
    // saw the press but the release went to the grab window, so SDL would
    // go on counting the button as held and drop the next press on any of
    // the program's windows. SDL is told of the release; the button-up it
    // reports for it is skipped, as this release is handled here.
    if (!down && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(sdlButton))) {
        // A window that outlives the pop-up: the one SDL counts the
        // pointer or the keys on, else any shown window that is no pop-up.
        SDL_Window* told = nullptr;
        for (SDL_Window* focus : {SDL_GetMouseFocus(), SDL_GetKeyboardFocus()}) {
            const HWND top = focus ? FromSdlId(SDL_GetWindowID(focus)) : nullptr;
            if (!told && top && !IsPopupWindow(top))
                told = focus;
        }
        for (auto& [hwnd, w] : B().windows)
            if (!told && w.window && ShownOnScreen(w.window) && IsLive(hwnd) && !IsPopupWindow(hwnd))
                told = w.window;
        if (XTellButtonReleased(told, button))
            B().releasesToSkip |= SDL_BUTTON(sdlButton);
    }
    if (!PopupUp())
        return;
    const UINT bit = button == 1 ? MK_LBUTTON : button == 2 ? MK_MBUTTON : MK_RBUTTON;
    const UINT keys = KeyFlags();
    MouseEventOver(nullptr, ButtonMessage(sdlButton, down, false), screen, down ? (keys | bit) : (keys & ~bit));
}

// A press in a window gives it the X keyboard focus, with or without a
// window manager (a disabled window under a modal loop gets nothing).
void TakeXFocusOnPress(HWND top)
{
    if (IsPopupWindow(top) || !IsWindowEnabled(top))
        return;
    auto it = B().windows.find(top);
    if (it != B().windows.end() && ShownOnScreen(it->second.window) && !XFocusIsOn(it->second.window))
        SDL_SetWindowInputFocus(it->second.window);
}

// Takes a window off the screen; the keyboard focus it held goes back.
void HideSdlWindow(SdlWindow& w)
{
    if (!ShownOnScreen(w.window))
        return;
    const bool hadFocus = XFocusIsOn(w.window);
    SDL_HideWindow(w.window);
    if (hadFocus)
        GiveXFocusBack(w.focusBefore);
}

void SyncSdlWindow(HWND top)
{
    auto& b = B();
    bool wanted = IsLive(top) && (top->style & WS_VISIBLE);
    auto it = b.windows.find(top);
    if (!wanted) {
        if (it != b.windows.end())
            HideSdlWindow(it->second);
        return;
    }
    if (top->minimized) {
        if (it == b.windows.end() || !it->second.window)
            return;
        // Minimising goes through the window manager; its restore comes back
        // as SC_RESTORE. Without one nothing would iconify the window: it
        // would stay on the screen, deaf to clicks and keys, so it leaves
        // the screen until the program restores it.
        if (!b.windowManager)
            HideSdlWindow(it->second);
        else if (!(SDL_GetWindowFlags(it->second.window) & SDL_WINDOW_MINIMIZED))
            SDL_MinimizeWindow(it->second.window);
        return;
    }
    int w = top->rect.right - top->rect.left, h = top->rect.bottom - top->rect.top;
    if (w <= 0 || h <= 0)
        return;
    if (it == b.windows.end()) {
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (top->style & WS_THICKFRAME)
            flags |= SDL_WINDOW_RESIZABLE;
        // The substitute draws its own frame and caption into the surface.
        flags |= SDL_WINDOW_BORDERLESS;
        const bool popup = IsPopupWindow(top);
        if (popup)
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP;
        HWND before = XFocusHolder();
        SDL_Window* win = SDL_CreateWindow(top->text.c_str(), top->rect.left, top->rect.top, w, h, flags);
        if (!win)
            return;
        it = b.windows.emplace(top, SdlWindow{win, false, 0, before ? before : GetActiveWindow(), true}).first;
        b.stacked.clear();
        if (!b.windowManagerKnown) {
            b.windowManagerKnown = true;
            b.windowManager = XWindowManagerRuns(win);
        }
        if (popup)
            KeepXFocusOffPopup(it->second);
    } else {
        int cw, ch, cx, cy;
        SDL_GetWindowSize(it->second.window, &cw, &ch);
        SDL_GetWindowPosition(it->second.window, &cx, &cy);
        if (cw != w || ch != h) {
            SDL_SetWindowSize(it->second.window, w, h);
            it->second.stale = true;
        }
        if (cx != top->rect.left || cy != top->rect.top)
            SDL_SetWindowPosition(it->second.window, top->rect.left, top->rect.top);
        SDL_SetWindowTitle(it->second.window, top->text.c_str());
        Uint32 state = SDL_GetWindowFlags(it->second.window);
        if (state & SDL_WINDOW_MINIMIZED) {
            SDL_RestoreWindow(it->second.window);
            it->second.stale = true;
        }
        if (!(state & SDL_WINDOW_SHOWN) || (state & SDL_WINDOW_HIDDEN)) {
            if (HWND holder = XFocusHolder())
                it->second.focusBefore = holder;
            SDL_ShowWindow(it->second.window);
            it->second.stale = true;
            b.stacked.clear();
            if (IsPopupWindow(top))
                KeepXFocusOffPopup(it->second);
        }
    }
}

// The screen stacks the windows as the layer does (topmost first), so that
// the window a person sees under the pointer is the one that takes the
// input, and a window brought to the front shows in front. Windows are
// raised from the bottom up, only when the order changed.
void RestackSdlWindows()
{
    auto& b = B();
    HWND tops[256];
    const int n = std::min(ui::TopLevelWindows(tops, 256), 256);
    std::vector<HWND> order;
    for (int i = 0; i < n; ++i) {
        auto it = b.windows.find(tops[i]);
        if (it != b.windows.end() && ShownOnScreen(it->second.window))
            order.push_back(tops[i]);
    }
    if (order == b.stacked)
        return;
    for (auto top = order.rbegin(); top != order.rend(); ++top)
        XRaise(b.windows[*top].window);
    b.stacked = order;
}

void PresentSdl(HWND top)
{
    auto it = B().windows.find(top);
    if (it == B().windows.end() || !top->surface)
        return;
    SDL_Surface* screen = SDL_GetWindowSurface(it->second.window);
    if (!screen)
        return;
    cairo_surface_flush(top->surface);
    int w = std::min(screen->w, cairo_image_surface_get_width(top->surface));
    int h = std::min(screen->h, cairo_image_surface_get_height(top->surface));
    const unsigned char* src = cairo_image_surface_get_data(top->surface);
    int sstride = cairo_image_surface_get_stride(top->surface);
    SDL_Surface* wrap = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(src), w, h, 32, sstride,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (wrap) {
        SDL_SetSurfaceBlendMode(wrap, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(wrap, nullptr, screen, nullptr);
        SDL_FreeSurface(wrap);
    }
    SDL_UpdateWindowSurface(it->second.window);
    it->second.stale = false;
    ++B().screenUpdates;
}

// While the layer moves or resizes a window under the pointer, the window's
// own coordinates lag behind the server: the pointer's screen position is
// asked for directly then.
POINT PointerOnScreen(HWND top, int x, int y)
{
    if (TrackingActive()) {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        return POINT{gx, gy};
    }
    return POINT{top->rect.left + x, top->rect.top + y};
}

UINT ButtonMessage(Uint8 button, bool down, bool twice)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? (twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? (twice ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? (twice ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
    default: return 0;
    }
}

UINT KeyFlags()
{
    UINT f = 0;
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))
        f |= MK_LBUTTON;
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT))
        f |= MK_RBUTTON;
    if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE))
        f |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        f |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        f |= MK_CONTROL;
    return f;
}

int VirtualKey(SDL_Keycode k)
{
    if (k >= SDLK_a && k <= SDLK_z)
        return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9)
        return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return VK_F1 + (k - SDLK_F1);
    switch (k) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_INSERT: return VK_INSERT;
    default: return 0;
    }
}

void HandleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_SYSWMEVENT:
        PressOffTheProgram(e.syswm.msg);
        break;
    case SDL_QUIT:
        B().quit = true;
        break;
    case SDL_MOUSEMOTION: {
        HWND top = FromSdlId(e.motion.windowID);
        if (!top)
            break;
        // The buttons held are the event's own, not the pointer's state now:
        // the queue may be behind the pointer, and events a program pushes
        // carry their state only in the event.
        UINT keys = KeyFlags() & ~UINT(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
        if (e.motion.state & SDL_BUTTON_LMASK)
            keys |= MK_LBUTTON;
        if (e.motion.state & SDL_BUTTON_RMASK)
            keys |= MK_RBUTTON;
        if (e.motion.state & SDL_BUTTON_MMASK)
            keys |= MK_MBUTTON;
        MouseEventOver(top, WM_MOUSEMOVE, PointerOnScreen(top, e.motion.x, e.motion.y), keys);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND top = FromSdlId(e.button.windowID);
        if (e.type == SDL_MOUSEBUTTONUP && (B().releasesToSkip & SDL_BUTTON(e.button.button))) {
            B().releasesToSkip &= ~Uint32(SDL_BUTTON(e.button.button));
            break;
        }
        if (e.type == SDL_MOUSEBUTTONDOWN)
            B().releasesToSkip &= ~Uint32(SDL_BUTTON(e.button.button));
        if (!top)
            break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        POINT p = PointerOnScreen(top, e.button.x, e.button.y);
        bool twice = false;
        // SDL counts a second press within 32 pixels as a double click; the
        // platform's is on the same window, within 4 pixels of the first:
        // a click on one control and then on its neighbour are two clicks.
        HWND& lastWindow = B().lastPressWindow;
        POINT& lastPoint = B().lastPressPoint;
        Uint8& lastButton = B().lastPressButton;
        HWND pressed = down ? (GetCapture() ? GetCapture() : WindowFromPoint(p)) : nullptr;
        const bool near = pressed && pressed == lastWindow && e.button.button == lastButton &&
                          std::abs(p.x - lastPoint.x) <= 4 && std::abs(p.y - lastPoint.y) <= 4;
        if (down) {
            lastWindow = pressed;
            lastPoint = p;
            lastButton = e.button.button;
        }
        if (down && e.button.clicks >= 2 && near) {
            HWND under = pressed;
            WNDCLASSEX wc;
            char name[128];
            // The non-client area (a caption double click) always gets double clicks.
            twice = under && ((!GetCapture() && NonClientHit(under, p) != HTCLIENT) ||
                              (GetClassName(under, name, sizeof name) &&
                               GetClassInfoEx(GetWindowInstance(under), name, &wc) && (wc.style & CS_DBLCLKS)));
        }
        UINT msg = ButtonMessage(e.button.button, down, twice);
        if (!msg)
            break;
        if (down)
            TakeXFocusOnPress(top);
        UINT flags = KeyFlags();
        // The state of the button that changed, as the platform reports it.
        UINT bit = e.button.button == SDL_BUTTON_LEFT ? MK_LBUTTON : e.button.button == SDL_BUTTON_RIGHT ? MK_RBUTTON : MK_MBUTTON;
        flags = down ? (flags | bit) : (flags & ~bit);
        // The window the server shows under the pointer takes the input.
        MouseEventOver(top, msg, p, flags);
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND top = FromSdlId(e.wheel.windowID);
        if (!top)
            break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches)
            ui::MouseWheel(POINT{top->rect.left + x, top->rect.top + y}, notches * WHEEL_DELTA, KeyFlags());
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int vk = VirtualKey(e.key.keysym.sym);
        if (!vk)
            break;
        // The window that holds the keyboard focus on the screen is the
        // active one: a shown window with the focus always takes its keys.
        if (HWND top = FromSdlId(e.key.windowID); e.type == SDL_KEYDOWN && top && IsLive(top) &&
                                                   GetActiveWindow() != top && (top->style & WS_VISIBLE) &&
                                                   !top->minimized && IsWindowEnabled(top) && !IsPopupWindow(top))
            SetActiveWindow(top);
        if (e.type == SDL_KEYDOWN)
            ui::KeyDown(vk);
        else
            ui::KeyUp(vk);
        break;
    }
    case SDL_TEXTINPUT:
        ui::TypeText(e.text.text);
        break;
    case SDL_WINDOWEVENT: {
        HWND top = FromSdlId(e.window.windowID);
        if (!top || !IsLive(top))
            break;
        auto& w = B().windows[top];
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            InvalidateRect(top, nullptr, TRUE);
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_RESIZED: {
            if (TrackingActive())
                break; // the layer's own move or resize: SDL only reports what it was told
            int x, y, cw, ch;
            SDL_GetWindowPosition(w.window, &x, &y);
            SDL_GetWindowSize(w.window, &cw, &ch);
            if (x == top->rect.left && y == top->rect.top && cw == top->rect.right - top->rect.left &&
                ch == top->rect.bottom - top->rect.top)
                break;
            if (!w.sizing) {
                w.sizing = true;
                SendMessage(top, WM_ENTERSIZEMOVE, 0, 0);
            }
            w.lastConfigure = SDL_GetTicks();
            MoveWindow(top, x, y, cw, ch, TRUE);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (GetActiveWindow() != top && IsWindowEnabled(top) && !IsPopupWindow(top))
                SetActiveWindow(top);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            B().focusCheck = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!top->minimized)
                SendMessage(top, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (top->minimized)
                SendMessage(top, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            SendMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// Configure events have settled: the user's move or resize is over.
void SettleSizeMoves()
{
    Uint32 now = SDL_GetTicks();
    for (auto& [hwnd, w] : B().windows)
        if (w.sizing && now - w.lastConfigure > 150 && IsLive(hwnd)) {
            w.sizing = false;
            SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
        }
}

} // namespace

namespace ui::detail {

void BackendWindowCreated(HWND top)
{
    if (B().sdl)
        SyncSdlWindow(top);
}

void BackendCursorChanged(HCURSOR cursor)
{
    auto& b = B();
    if (!b.sdl)
        return;
    auto found = b.cursors.find(cursor);
    SDL_Cursor* c = found != b.cursors.end() ? found->second : nullptr;
    if (found == b.cursors.end() && cursor) {
        if (ui::CursorModule(cursor)) {
            if (const CursorPicture* p = ModuleCursorPicture(cursor)) {
                SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                    const_cast<uint32_t*>(p->argb.data()), p->width, p->height, 32, p->width * 4, SDL_PIXELFORMAT_ARGB8888);
                if (surface) {
                    c = SDL_CreateColorCursor(surface, p->hotspot.x, p->hotspot.y);
                    SDL_FreeSurface(surface);
                }
            }
        } else {
            SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
            switch (ui::CursorId(cursor)) {
            case 32513: shape = SDL_SYSTEM_CURSOR_IBEAM; break;
            case 32514: shape = SDL_SYSTEM_CURSOR_WAIT; break;
            case 32515: shape = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
            case 32642: shape = SDL_SYSTEM_CURSOR_SIZENWSE; break;
            case 32643: shape = SDL_SYSTEM_CURSOR_SIZENESW; break;
            case 32644: shape = SDL_SYSTEM_CURSOR_SIZEWE; break;
            case 32645: shape = SDL_SYSTEM_CURSOR_SIZENS; break;
            case 32646: shape = SDL_SYSTEM_CURSOR_SIZEALL; break;
            case 32648: shape = SDL_SYSTEM_CURSOR_NO; break;
            case 32649: shape = SDL_SYSTEM_CURSOR_HAND; break;
            default: break;
            }
            c = SDL_CreateSystemCursor(shape);
        }
        b.cursors[cursor] = c; // a failed picture stays null: the arrow, asked once
    }
    if (!c) {
        HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
        if (arrow != cursor) {
            BackendCursorChanged(arrow);
            return;
        }
    }
    if (c)
        SDL_SetCursor(c);
}

unsigned int BackendFocusEpoch() { return B().focusEpoch; }

void BackendWindowDestroyed(HWND top)
{
    auto it = B().windows.find(top);
    if (it == B().windows.end())
        return;
    const bool hadFocus = ShownOnScreen(it->second.window) && XFocusIsOn(it->second.window);
    const HWND before = it->second.focusBefore;
    if (it->second.window)
        SDL_DestroyWindow(it->second.window);
    B().windows.erase(it);
    if (hadFocus)
        GiveXFocusBack(before);
}

void BackendWindowChanged(HWND top)
{
    if (B().sdl && IsLive(top))
        SyncSdlWindow(top);
    if (IsLive(top))
        top->hasUpdate = top->hasUpdate; // the frame is repainted with the next update
}

void BackendPresent(HWND top)
{
    if (B().sdl && IsLive(top)) {
        SyncSdlWindow(top);
        PresentSdl(top);
    }
}

bool BackendScreenIsStale(HWND top)
{
    if (!B().sdl)
        return false;
    auto it = B().windows.find(top);
    return it == B().windows.end() || it->second.stale;
}

void ResetIconify() { B().headlessIconify = true; }

bool BackendInteractive() { return B().sdl; }

void BackendRunUntil(const std::function<bool()>& done, const std::function<void()>& idle)
{
    if (!B().sdl)
        return;
    while (!done()) {
        if (!ui::ProcessSdlEvents())
            break;
        if (done())
            break;
        if (idle && !SDL_PollEvent(nullptr)) {
            idle();
            if (done())
                break;
        }
        SDL_WaitEventTimeout(nullptr, 20);
    }
}

} // namespace ui::detail

namespace ui {

bool UseSdlBackend()
{
    if (B().sdl)
        return true;
    // A click that gives a window the keyboard focus acts as well, as on
    // the platform: SDL would otherwise drop a press that reaches it within
    // a few milliseconds of a focus change (a dropped list or a menu that
    // just handed the focus back, a window just clicked into).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Windows are painted into a surface of their own, which SDL hands to
    // the X server as it is. Left to itself SDL would show it through a
    // GL texture, and to make a window GL-capable it destroys the X window
    // it has just shown at the first paint and maps a new one in its place:
    // a click in between (a menu entry clicked as the menu appears) reaches
    // a window that is gone and is lost.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    B().sdl = true;
    B().quit = false;
    // An X error is logged, not the end of the program (XFocus.cpp).
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11")
        detail::XKeepErrorsNonFatal(true);
    // The displays replace the virtual monitor while the session lasts.
    B().virtualMonitors = ui::MonitorRects();
    std::vector<RECT> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
            displays.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
    }
    ui::SetMonitorRects(displays);
    HWND tops[256];
    int n = TopLevelWindows(tops, 256);
    for (int i = 0; i < n && i < 256; ++i)
        SyncSdlWindow(tops[i]);
    return true;
}

void UseHeadlessBackend()
{
    if (!B().sdl)
        return;
    for (auto& [hwnd, w] : B().windows)
        if (w.window)
            SDL_DestroyWindow(w.window);
    B().windows.clear();
    B().grabbed = false;
    B().releasesToSkip = 0;
    detail::XDropPointerGrabWindow();
    for (auto& [handle, cursor] : B().cursors)
        if (cursor)
            SDL_FreeCursor(cursor);
    B().cursors.clear();
    B().sdl = false;
    // The next session may run on another display: it asks again.
    B().windowManagerKnown = B().windowManager = false;
    B().stacked.clear();
    ui::SetMonitorRects(B().virtualMonitors);
    detail::XKeepErrorsNonFatal(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit(); // releases what SDL keeps for the whole library
}

bool SdlBackendActive() { return B().sdl; }

bool IconifyAvailable() { return B().sdl ? B().windowManager : B().headlessIconify; }

void SetIconifyAvailable(bool available) { B().headlessIconify = available; }

void SetCloseBoxMinimises(HWND topLevel, bool minimises)
{
    if (IsLive(topLevel) && !topLevel->parent)
        topLevel->closeMinimises = minimises;
}

bool CloseBoxMinimises(HWND hwnd) { return IsLive(hwnd) && hwnd->closeMinimises; }

unsigned long ScreenUpdates() { return B().screenUpdates; }

bool WaitForSdlEvent(int timeoutMs)
{
    if (!B().sdl)
        return false;
    // A message posted meanwhile is work now.
    MSG m;
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE))
        return true;
    // A user's move or resize ends once its configure events settle: the
    // wait ends when that is due.
    const Uint32 now = SDL_GetTicks();
    for (auto& [hwnd, w] : B().windows)
        if (w.sizing) {
            const Uint32 due = w.lastConfigure + 151;
            const int left = due > now ? int(due - now) : 0;
            timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
        }
    return SDL_WaitEventTimeout(nullptr, timeoutMs) == 1;
}

bool ProcessSdlEvents()
{
    if (!B().sdl)
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        HandleEvent(e);
    if (B().focusCheck) {
        // Focus moving between windows of the process is no loss; leaving them all is.
        B().focusCheck = false;
        // While a pop-up is up the pointer may rest on it, which keeps the
        // mouse focus in the program: then the X focus, asked of the
        // server, says whether another program's window took it.
        const bool left = !SDL_GetKeyboardFocus() && (PopupUp() ? !XFocusHolder() : !SDL_GetMouseFocus());
        if (left) {
            ++B().focusEpoch;
            // A pop-up holding the mouse (a dropped list) closes when its
            // owner loses the focus to another program's window, as a menu
            // does (its loop watches the epoch).
            if (HWND capture = GetCapture(); capture && IsPopupWindow(capture))
                SendMessage(capture, WM_CANCELMODE, 0, 0);
        }
    }
    SettleSizeMoves();
    PumpMessages();
    RestackSdlWindows();
    KeepPointerGrab();
    MSG m;
    if (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        return false;
    return !B().quit;
}

unsigned int SdlWindowId(HWND top)
{
    auto it = B().windows.find(top);
    if (it == B().windows.end() || !it->second.window)
        return 0;
    return SDL_GetWindowID(it->second.window);
}

} // namespace ui
