// Internal: the window object behind an HWND and the process-wide window
// state (classes, focus, activation, capture, queue). Shared by the window,
// dialog, control and drawing sources of the window layer; not for modules.
#pragma once

#include <cairo.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/Modal.h"
#include "host/ui/Window.h"

struct SDL_Window; // the SDL2 backend's window (SDL.h)
struct SDL_SysWMmsg; // an X event SDL hands on (SDL_syswm.h)

namespace ui::detail {

// Per-control state of the built-in controls (edit text and selection, list
// items, check state, ...). Each control kind derives its own.
struct ControlState {
    virtual ~ControlState() = default;
};

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windowExtra = 0;
    bool builtIn = false;
};

// LR_SHARED images: the one bitmap of a module's resource id at a size.
HBITMAP FindSharedBitmap(HINSTANCE module, int id, int cx, int cy);
void KeepSharedBitmap(HINSTANCE module, int id, int cx, int cy, HBITMAP bitmap);

struct ScrollBarState {
    SCROLLINFO info;
    bool shown = false;
};

} // namespace ui::detail

struct HWND__ {
    ui::detail::WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // child windows
    HWND owner = nullptr;  // top-level windows
    std::vector<HWND> children; // z-order: front is topmost
    RECT rect;                  // window rectangle: parent client coordinates (child) or screen (top-level)
    std::string text;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<LONG_PTR> extra;
    HFONT font = nullptr;
    HMENU menu = nullptr;

    bool hasUpdate = false;
    bool frameDirty = true; // the non-client area needs drawing
    bool updateErase = false;
    RECT update; // client coordinates

    int dispatchDepth = 0;
    bool destroyed = false;
    bool minimized = false;
    bool maximized = false;
    bool closeMinimises = false; // the close box minimises (ui::SetCloseBoxMinimises)
    RECT normalRect;

    // Dialogs
    bool isDialog = false;
    DLGPROC dlgProc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    bool modal = false;
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
    HWND lastFocus = nullptr;
    SIZE baseUnits{6, 13};
    HFONT dialogFont = nullptr; // owned by the dialog, deleted with it
    int templateId = -1;

    std::unique_ptr<ui::detail::ControlState> control;
    ui::detail::ScrollBarState scroll[2];

    // Top-level windows: the image the window is drawn into.
    cairo_surface_t* surface = nullptr;
    void* backendData = nullptr;
};

namespace ui::detail {

// Non-client metrics of a window: the client rectangle inside the window rectangle.
struct FrameMetrics {
    int left = 0, top = 0, right = 0, bottom = 0; // frame + edges (+ caption, menu, bars)
    int captionHeight = 0;
    int menuHeight = 0;
    int border = 0; // frame thickness
    int edge = 0;   // client edge
};
FrameMetrics Metrics(HWND hwnd);
bool IsTopLevel(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
// Offset of a window's client origin within its top-level window's surface.
POINT ClientOriginInTopLevel(HWND hwnd);
POINT ClientOriginOnScreen(HWND hwnd);
bool IsLive(HWND hwnd);
// A pop-up window that takes no activation and no keyboard focus from its
// owner (WS_EX_NOACTIVATE on a top-level window: a dropped list, a menu
// level): the owner keeps the keys, a press in it activates nothing.
bool IsPopupWindow(HWND hwnd);
// Ensures a top-level window's surface matches its size.
void EnsureSurface(HWND top);
// Non-client drawing (frame, caption, borders, scroll bars) into the surface.
void PaintNonClient(HWND hwnd);
// The dialog a control belongs to (the nearest dialog ancestor), or nullptr.
HWND EnclosingDialog(HWND hwnd);
// Sends WM_COMMAND with a notification code to a control's parent.
void NotifyParent(HWND control, WORD code);
// The window procedures of the built-in classes are registered on first use.
void EnsureBuiltInClasses();
// Registration of each family of built-in classes (called once by EnsureBuiltInClasses).
void RegisterStandardControls();
void RegisterCustomControls();
void RegisterCommonControls();
// True while UpdateWindow paints (presenting waits until it is done).
bool InUpdate();
// Paints a top-level window's menu bar into its non-client area.
void PaintMenuBar(HWND hwnd, HDC windowDC, const RECT& bar);
// Creates a window and lets the caller prepare the object before WM_NCCREATE.
HWND CreateWindowInternal(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param,
                          const std::function<void(HWND)>& beforeCreate);
// The window procedure of the standard edit control (custom edits build on it).
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A hook that sees injected input first (a running drag takes the mouse);
// answering true swallows the event. vk is set for key presses, 0 for mouse.
using InputHook = std::function<bool(UINT msg, POINT screen, UINT keys, int vk)>;
void SetInputHook(InputHook hook);
InputHook CurrentInputHook();
// Fails loudly when a modal loop has no responder in a non-interactive backend.
void MissingResponder(const char* what);
void RegisterBuiltInClass(const char* name, WNDPROC proc, UINT style = 0, HCURSOR cursor = nullptr);
// The modal-loop bookkeeping of U2: disables every other top-level window and
// answers the windows to re-enable afterwards.
std::vector<HWND> DisableOtherTopLevels(HWND except);
void ReenableTopLevels(const std::vector<HWND>& windows);
// The pixel size of the default GUI font's average character and height.
SIZE DialogBaseUnits(HFONT font);
// Non-client mouse (FrameInput.cpp): the HT* code of a screen point; the
// thumb of a scroll bar (offset from the end of its first arrow, and length)
// for a bar `barLength` pixels long; the caption buttons (slots counted from
// the right, inside the caption rectangle); what a non-client mouse message
// starts; a running move, resize, thumb or caption-button gesture takes every
// mouse event (true) until the left button is released.
int NonClientHit(HWND hwnd, POINT screen);
void ScrollThumb(const SCROLLINFO& info, int barLength, int* start, int* length);
int CaptionButtonCount(HWND hwnd);
int CaptionButtonKind(HWND hwnd, int slot);
RECT CaptionButtonBox(const RECT& caption, int slot);
void NonClientMouse(HWND hwnd, int hit, UINT msg, POINT screen);
// ui::MouseEvent for a pointer over the top-level window `over` (the window
// the screen shows there, which an interactive backend knows): without a
// capture the input goes into that window, title bar and borders included,
// whatever this layer's stacking says; null or a window not at the point
// falls back to the topmost window under it.
void MouseEventOver(HWND over, UINT message, POINT screen, UINT keyFlags);
// Runs a popup menu as windows (MenuWindow.cpp); answers the chosen command or 0.
UINT RunPopupMenuWindow(HMENU menu, UINT flags, POINT at, HWND owner);
bool TrackingTakesMouse(UINT msg, POINT screen);
void ResetTracking();
bool TrackingActive();
// Interactive fallbacks: real dialogs and popup menu windows are used when no
// responder stands in, on an interactive backend or when a test asked for them.
bool UseRealModalWindows();
// Runs a modal window (a real dialog, a popup menu) until done(): through the
// dialog responder when one is installed, else the interactive backend's loop
// (sending WM_ENTERIDLE to the owner while idle), else a loud failure.
void RunModalWindow(HWND window, HWND owner, WPARAM idleKind, const std::function<bool()>& done, const char* what,
                    const std::string* caption = nullptr);
// A module cursor's picture (Cursors.cpp): straight-alpha ARGB pixels and
// the hot spot, decoded once per handle; nullptr for system cursors and for
// resources without a readable PNG (logged once).
struct CursorPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    POINT hotspot{0, 0};
};
const CursorPicture* ModuleCursorPicture(HCURSOR cursor);
// The "hotspot" text chunk ("x,y") of PNG data; false when absent or unreadable.
bool ReadPngHotspot(const unsigned char* data, size_t size, POINT* hotspot);
// The stock dialogs (StockDialogs.cpp), shown when no responder of their kind
// stands in: the colour dialog and the open/save file dialog.
std::optional<COLORREF> RunColorWindow(HWND owner, const std::string& title, COLORREF initial,
                                       const std::function<void(COLORREF)>& change);
std::optional<std::string> RunFileWindow(const ui::FileDialogRequest& request, int filterIndex);
// Backend hooks
void BackendWindowCreated(HWND top);
void BackendCursorChanged(HCURSOR cursor);
void BackendWindowDestroyed(HWND top);
void BackendWindowChanged(HWND top);
void BackendPresent(HWND top);
// Whether the screen still lacks a top-level window's picture (an SDL window
// made, shown again or resized since its last copy); false headless.
bool BackendScreenIsStale(HWND top);
// Minimising counts as iconifying again (ResetForTests).
void ResetIconify();
bool BackendInteractive();
// Runs the backend's event loop until done() answers true (interactive
// backends); idle() runs whenever the loop waits for events.
void BackendRunUntil(const std::function<bool()>& done, const std::function<void()>& idle = nullptr);
// Counts the times the interactive backend saw the whole application lose
// the keyboard focus (a running popup menu closes then).
unsigned int BackendFocusEpoch();
// The X input focus of an SDL window (XFocus.cpp): whether it is on the
// window's own X window (false off X11).
bool XFocusIsOn(SDL_Window* window);
// Whether a window manager runs on the window's X display (one that owns the
// screen's manager selection or announces itself on the root window); false
// off X11.
bool XWindowManagerRuns(SDL_Window* window);
// Raises the window's X window above its siblings (nothing off X11).
void XRaise(SDL_Window* window);
// The pointer grab a pop-up holds (XFocus.cpp): an active grab with owner
// events on an input-only window of the program's own on the window's
// display, so that the program's windows keep their input and a press
// anywhere else is reported to the grab window. False when the server
// refuses it (another client holds a grab) or off X11. Taking it again
// while held changes nothing.
bool XGrabPointerFor(SDL_Window* window);
void XUngrabPointerFor(SDL_Window* window);
// Destroys the grab window (no pop-up is up, or the backend's session
// ends); the next grab makes it again.
void XDropPointerGrabWindow();
// Whether an X event SDL handed on is a button pressed or released off
// every window of the program (reported to the grab window): its button (1
// left, 2 middle, 3 right, 4-7 the wheels) and screen point.
bool XPressOffTheProgram(const SDL_SysWMmsg* msg, unsigned int* button, bool* down, POINT* screen);
// Tells SDL, through its own event queue, that X button `button` was let go
// off the window and the pointer left it (a ButtonRelease and a LeaveNotify
// sent to the window's X window): SDL counts a button as held until it sees
// its release, drops presses of a button it counts as held, and would
// count the pointer still on the window. False off X11.
bool XTellButtonReleased(SDL_Window* window, unsigned int button);
// While the SDL2 backend runs on X, an error the X server reports for a
// request (a message sent to a window that was destroyed meanwhile, for
// example) is written to the host's log and the program goes on, instead of
// Xlib's default answer, which ends the process. False puts back the handler
// that was there before.
void XKeepErrorsNonFatal(bool keep);
// Clean-up hooks of the other window-layer sources, run by ResetForTests.
void ResetMenus();
void ResetModal();
void ResetDragDrop();
void ResetProgress();
void ResetGdi();
// Writes a surface as a PNG file the way every file the program writes is
// saved (WriteThroughScratch): never into a pipe or a device, through a
// scratch file renamed into place. `why`, when given, gets the cause of a
// failure in words.
bool WriteSurfacePng(cairo_surface_t* surface, const std::string& path, std::string* why);

} // namespace ui::detail
