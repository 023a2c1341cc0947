// Window objects and the message layer: classes, creation and destruction,
// SendMessage/PostMessage, the default window procedure, geometry, focus,
// activation, capture, painting dispatch, scroll bars and injected input.
#include "host/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a predefined macro, while Clang answers through
// __has_feature. Both ways end in the one ZAVA_ASAN switch, so the rest of the code tests a single
// name.
#define ZAVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAVA_ASAN 1
#endif
#endif
#ifdef ZAVA_ASAN
#include <sanitizer/asan_interface.h>
#define ZAVA_POISON_WINDOW(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the macro still names both arguments, so a variable passed only to it does
// not count as unused.
#define ZAVA_POISON_WINDOW(p, n) ((void)(p), (void)(n))
#endif

#include "host/ui/Gdi.h"
#include "host/base/Log.h"
#include "host/ui/Backend.h"
#include "host/base/Resources.h"
#include "host/ui/Dialog.h"
#include "host/ui/DragDrop.h"
#include "host/ui/Menu.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// A cursor or icon handle is the address of one of these objects. The pair of module and id is its
// whole identity: CursorHandle hands out the same object for the same pair, so handles can be
// compared as pointers.
struct CursorObject {
    HINSTANCE module = nullptr;
    int id = 0;
};

// The state that the functions here share. Windows point at each other and at their class with raw
// pointers, so whoever removes a window or a class must also clear what refers to it. DestroyInner
// does so for windows, UnregisterClass refuses while a class is in use.
struct WindowState {
    std::vector<std::unique_ptr<WindowClass>> classes;
    // The handles that IsLive accepts. A window enters this set before its first message and
    // leaves it near the end of DestroyInner, so the handlers of WM_DESTROY and WM_NCDESTROY still
    // work with a live window.
    std::unordered_set<HWND> live;
    std::vector<HWND> topLevels; // topmost first
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::deque<MSG> queue;
    // Quitting is a flag and not a queued message. PeekMessage looks at it only after no queued
    // message has matched, so messages posted earlier are delivered first.
    bool quit = false;
    int quitCode = 0;
    HCURSOR cursor = nullptr;
    POINT cursorPos{0, 0};
    std::vector<RECT> monitors{RECT{0, 0, 1920, 1080}}; // the first is the primary
    RECT hostMainRect{0, 0, 1920, 1080};
    HWND hostMain = nullptr;
    ui::MessageSpy spy;
    // Zero means released, 0x80 means held down. Mouse buttons and keys share the table:
    // SetButtonKeyState writes the buttons, KeyDown and KeyUp write the keys.
    BYTE keys[256] = {};
    DWORD lastError = 0;
    std::vector<std::unique_ptr<CursorObject>> cursors;
    bool builtInsRegistered = false;
    // Counts the UpdateWindow calls now running inside each other. Only when it is back at zero is
    // the picture handed to the backend.
    int updateDepth = 0;
    ui::detail::InputHook hook;
    ui::KeyTranslator keyTranslator;
};

WindowState& S()
{
    static WindowState* state = new WindowState; // lives for the process: windows may outlive static destruction order
    return *state;
}

// Compares lengths first, then folds case byte by byte. The casts to unsigned char matter because
// tolower is undefined for the negative values that a plain char can hold. A null name equals
// nothing, not even an empty string.
bool EqualNoCase(const std::string& a, const char* b)
{
    if (!b)
        return false;
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Looks for a class of this name registered by the same instance and takes it at once. Failing
// that, the first class of the name is used whatever its instance, unless a built-in one turns up
// later in the list and replaces it. A program's own class thus wins over a built-in of the same
// name.
WindowClass* FindClass(const char* name, HINSTANCE instance)
{
    if (!name)
        return nullptr;
    WindowClass* any = nullptr;
    for (auto& c : S().classes) {
        if (!EqualNoCase(c->name, name))
            continue;
        if (c->instance == instance)
            return c.get();
        if (!any || c->builtIn)
            any = c.get();
    }
    return any;
}

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that only touch do not overlap, because right and bottom lie outside: {0,0,10,10} and
// {10,0,20,10} give left 10 and right 10. Such a result becomes the all-zero rectangle, so callers
// need just RectEmpty to recognise it.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectEmpty(r))
        return RECT{};
    return r;
}

// Gives the bounding box of both. An empty operand has to be left out, otherwise a zero rectangle
// would pull the box to the origin: {50,50,60,60} joined with {0,0,0,0} would grow to {0,0,60,60}.
RECT Union(const RECT& a, const RECT& b)
{
    if (RectEmpty(a))
        return b;
    if (RectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The left and top edges belong to the rectangle, the right and bottom edges do not, so two
// adjoining windows never both claim a pixel.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A window handle is the address of its window object, and a handle names one
// window for the whole life of the program: a caller may hold a handle past
// its window's end (an expose window the user closed) and must then find it
// dead, never naming a window made later. So a window's storage is never given
// back to the allocator: its object is destroyed and the bytes are kept aside
// (and, under AddressSanitizer, poisoned, so a stale read is still reported).
void* NewWindowStorage() { return ::operator new(sizeof(HWND__)); }

void RetireWindowStorage(HWND hwnd)
{
    static auto* retired = new std::vector<void*>; // kept reachable: not a leak
    retired->push_back(hwnd);
    ZAVA_POISON_WINDOW(hwnd, sizeof(HWND__));
}

// The last step in a window's life. It may run only once per window, after the window has left the
// live set and when no message to it is still being handled. DestroyInner calls it directly, or
// SendMessage does when the last handler returns.
void FinalDelete(HWND hwnd)
{
    hwnd->control.reset();
    if (hwnd->surface) {
        cairo_surface_destroy(hwnd->surface);
        hwnd->surface = nullptr;
    }
    // The object was built by placement new, so its destructor is called by hand. A plain delete
    // would give the address back to the allocator, and a later window could receive the same
    // handle.
    hwnd->~HWND__();
    RetireWindowStorage(hwnd);
}

// Follows parent links only. A window owned by the ancestor is not a descendant, which is why
// DestroyInner searches for owned windows separately.
bool IsDescendantOrSelf(HWND ancestor, HWND hwnd)
{
    for (HWND w = hwnd; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

// What remains of the window rectangle after frame, caption, menu bar and scroll bars. A 400 x 300
// window with a caption and a thick frame, and nothing else, has 400 - 4 - 4 = 392 by 300 - 24 - 4
// = 272. A window smaller than its frame has a client area of zero, not a negative one.
SIZE ClientSize(HWND hwnd)
{
    FrameMetrics m = Metrics(hwnd);
    LONG w = hwnd->rect.right - hwnd->rect.left - m.left - m.right;
    LONG h = hwnd->rect.bottom - hwnd->rect.top - m.top - m.bottom;
    return SIZE{std::max<LONG>(0, w), std::max<LONG>(0, h)};
}

// Tells a window of geometry that is already stored, so a handler that asks for the client area
// gets the new one. WM_MOVE reports where the client area begins, not the window's corner. The
// second liveness test is needed because a WM_SIZE handler may destroy the window.
void SendSizeAndMove(HWND hwnd, bool sized, bool moved)
{
    if (sized) {
        SIZE c = ClientSize(hwnd);
        WPARAM kind = hwnd->minimized ? SIZE_MINIMIZED : hwnd->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(c.cx, c.cy));
    }
    if (moved && IsLive(hwnd)) {
        FrameMetrics m = Metrics(hwnd);
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(hwnd->rect.left + m.left, hwnd->rect.top + m.top));
    }
}

// Invalidates the area a child covers in its parent (after it moved, hid or went away).
void InvalidateParentArea(HWND parent, const RECT& area)
{
    if (parent && IsLive(parent))
        InvalidateRect(parent, &area, TRUE);
}

void DestroyInner(HWND hwnd);

// Plain labels and group boxes let the pointer through to what lies behind them. Without this a
// group box drawn around radio buttons could take their clicks. A label with SS_NOTIFY does want
// the mouse and is not skipped.
bool IsTransparentToMouse(HWND w)
{
    if (!w->cls)
        return false;
    if (EqualNoCase(w->cls->name, "STATIC"))
        return (w->style & SS_NOTIFY) == 0;
    if (EqualNoCase(w->cls->name, "BUTTON"))
        return (w->style & BS_TYPEMASK) == BS_GROUPBOX;
    return false;
}

// Descends to the innermost visible child under the point. Child rectangles are relative to the
// parent's client area, so each level subtracts its own origin: with the origin at (104,124),
// screen point (150,160) becomes (46,36). Front children are tried first. Disabled ones are found
// too, and it is left to the caller to drop their input.
HWND DeepestChildAt(HWND parent, POINT screen)
{
    POINT origin = ClientOriginOnScreen(parent);
    POINT local{screen.x - origin.x, screen.y - origin.y};
    for (HWND child : parent->children) {
        if (!(child->style & WS_VISIBLE) || !Contains(child->rect, local) || IsTransparentToMouse(child))
            continue;
        return DeepestChildAt(child, screen);
    }
    return parent;
}

// A double click message stands for the second press, so it also marks the button as held. Other
// messages leave the table alone. SetActiveWindow reads these entries to tell an activation by
// click from any other.
void SetButtonKeyState(UINT message)
{
    auto& k = S().keys;
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: k[VK_LBUTTON] = 0x80; break;
    case WM_LBUTTONUP: k[VK_LBUTTON] = 0; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: k[VK_RBUTTON] = 0x80; break;
    case WM_RBUTTONUP: k[VK_RBUTTON] = 0; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: k[VK_MBUTTON] = 0x80; break;
    case WM_MBUTTONUP: k[VK_MBUTTON] = 0; break;
    default: break;
    }
}

bool IsButtonDown(UINT m)
{
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
           m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

} // namespace

// ============================================================================
namespace ui::detail {

bool InUpdate() { return S().updateDepth > 0; }

void SetInputHook(InputHook hook) { S().hook = std::move(hook); }
InputHook CurrentInputHook() { return S().hook; }

bool IsLive(HWND hwnd) { return hwnd && S().live.count(hwnd) != 0; }

// A pop-up is recognised by having no parent and carrying WS_EX_NOACTIVATE. The WS_POPUP style
// plays no part, so an ordinary dialog with that style is activated as usual.
bool IsPopupWindow(HWND hwnd) { return IsLive(hwnd) && !hwnd->parent && (hwnd->exStyle & WS_EX_NOACTIVATE); }

bool IsTopLevel(HWND hwnd) { return hwnd->parent == nullptr; }

HWND TopLevelOf(HWND hwnd)
{
    while (hwnd && hwnd->parent)
        hwnd = hwnd->parent;
    return hwnd;
}

// Works out how far the client area lies inside the window on each side. The styles are tried from
// the widest border to the thinnest and only one counts. A captioned thick-framed window with a
// client edge and a vertical scroll bar gets left 4 + 2 = 6, top 4 + 20 + 2 = 26, right 6 + 17 =
// 23 and bottom 6. It reads fields only, so AdjustWindowRectEx can pass an object that is no live
// window.
FrameMetrics Metrics(HWND hwnd)
{
    FrameMetrics m;
    DWORD s = hwnd->style;
    if (s & WS_THICKFRAME)
        m.border = 4;
    else if ((s & WS_DLGFRAME) || (hwnd->exStyle & WS_EX_DLGMODALFRAME))
        m.border = 3;
    else if (s & WS_BORDER)
        m.border = 1;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. Both must be present: a test for
    // any of them would give every bordered window a caption.
    if ((s & WS_CAPTION) == WS_CAPTION)
        m.captionHeight = 20;
    if (IsTopLevel(hwnd) && hwnd->menu)
        m.menuHeight = 20;
    if (hwnd->exStyle & WS_EX_CLIENTEDGE)
        m.edge = 2;
    else if (hwnd->exStyle & WS_EX_STATICEDGE)
        m.edge = 1;
    m.left = m.border + m.edge;
    m.right = m.border + m.edge + ((s & WS_VSCROLL) ? 17 : 0);
    m.top = m.border + m.captionHeight + m.menuHeight + m.edge;
    m.bottom = m.border + m.edge + ((s & WS_HSCROLL) ? 17 : 0);
    return m;
}

// Adds up positions and frames from the window to its top-level window. The top-level's own
// position is left out, so the result is a position inside that window. With a top-level inset of
// (4,24), a frameless child at (10,10) begins at (14,34).
POINT ClientOriginInTopLevel(HWND hwnd)
{
    FrameMetrics m = Metrics(hwnd);
    if (!hwnd->parent)
        return POINT{m.left, m.top};
    POINT p = ClientOriginInTopLevel(hwnd->parent);
    return POINT{p.x + hwnd->rect.left + m.left, p.y + hwnd->rect.top + m.top};
}

POINT ClientOriginOnScreen(HWND hwnd)
{
    POINT p = ClientOriginInTopLevel(hwnd);
    HWND top = TopLevelOf(hwnd);
    return POINT{p.x + top->rect.left, p.y + top->rect.top};
}

// Gives a top-level window an image as large as the whole window, frame included. An image of the
// right size is kept with its content. A new one starts blank, so a caller that changes the size
// must have the window painted again. A zero width or height is raised to one pixel.
void EnsureSurface(HWND top)
{
    int w = std::max<LONG>(1, top->rect.right - top->rect.left);
    int h = std::max<LONG>(1, top->rect.bottom - top->rect.top);
    if (top->surface && cairo_image_surface_get_width(top->surface) == w &&
        cairo_image_surface_get_height(top->surface) == h)
        return;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(fresh)) {
        // cairo answers a size it cannot hold with an error surface without
        // pixels: never written through. The window keeps the image it had
        // (or a one-pixel one), and drawing clips to that image's size.
        GetHostLog().LogEntry(SYSLOG_ERROR, FALSE, "Window",
                              "no image of %d x %d pixels can be made for window \"%s\"; it is not drawn at that size",
                              w, h, top->text.c_str());
        cairo_surface_destroy(fresh);
        if (!top->surface)
            top->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        return;
    }
    // Start from the face colour so unpainted areas are visible as such.
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(fresh));
    // Cairo reports the row length in bytes and may pad the rows, so the step from row to row is
    // the stride counted in four-byte pixels and not the width.
    int stride = cairo_image_surface_get_stride(fresh) / 4;
    for (int y = 0; y < h; ++y)
        std::fill(data + y * stride, data + y * stride + w, 0xFFF0F0F0u);
    // The pixels were written behind cairo's back. It must be told, or it may go on working with
    // what it remembers of the surface.
    cairo_surface_mark_dirty(fresh);
    if (top->surface)
        cairo_surface_destroy(top->surface);
    top->surface = fresh;
}

HWND EnclosingDialog(HWND hwnd)
{
    for (HWND w = hwnd; w; w = w->parent)
        if (w->isDialog)
            return w;
    return nullptr;
}

// Sends the control's id in the low word and the notification code in the high word, so only the
// low 16 bits of the id arrive. The parent may destroy the control while it answers, and a control
// that goes on afterwards has to test itself with IsLive.
void NotifyParent(HWND control, WORD code)
{
    if (control->parent)
        SendMessage(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

// Answers only the windows it disabled itself. One that was disabled before, say by an outer modal
// dialog, is not in the list, so ReenableTopLevels does not switch it on too early. The loop runs
// over a copy because EnableWindow sends WM_ENABLE, and a handler may change the list of top-level
// windows.
std::vector<HWND> DisableOtherTopLevels(HWND except)
{
    std::vector<HWND> disabled;
    for (HWND w : std::vector<HWND>(S().topLevels)) {
        if (w == except || (w->style & WS_DISABLED))
            continue;
        EnableWindow(w, FALSE);
        disabled.push_back(w);
    }
    return disabled;
}

// A window in the list may have been closed in the meantime, and its handle is then skipped.
void ReenableTopLevels(const std::vector<HWND>& windows)
{
    for (HWND w : windows)
        if (IsLive(w))
            EnableWindow(w, TRUE);
}

// Adds a class without looking for duplicates and without setting an instance. The builtIn mark
// makes FindClass fall back on it for all instances and keeps UnregisterClass and ResetForTests
// from removing it.
void RegisterBuiltInClass(const char* name, WNDPROC proc, UINT style, HCURSOR cursor)
{
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->style = style;
    c->cursor = cursor;
    c->builtIn = true;
    S().classes.push_back(std::move(c));
}

} // namespace ui::detail

// ============================================================================
// Classes

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    EnsureBuiltInClasses();
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        S().lastError = 87;
        return 0;
    }
    // Only a class of the same name and the same instance is a duplicate. Built-in classes are
    // passed over, so a program may register its own class under a built-in name, and FindClass
    // then prefers it for that instance.
    for (auto& c : S().classes)
        if (!c->builtIn && EqualNoCase(c->name, wc->lpszClassName) && c->instance == wc->hInstance) {
            S().lastError = 1410; // class already exists
            return 0;
        }
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->windowExtra = wc->cbWndExtra;
    S().classes.push_back(std::move(c));
    return ATOM(0xC000 + S().classes.size());
}

ATOM RegisterClass(const WNDCLASS* wc) { return RegisterClassEx(wc); }

BOOL UnregisterClass(const char* className, HINSTANCE instance)
{
    auto& cs = S().classes;
    for (auto it = cs.begin(); it != cs.end(); ++it) {
        if ((*it)->builtIn || !EqualNoCase((*it)->name, className) || (*it)->instance != instance)
            continue;
        // Each window keeps a raw pointer to its class. Erasing the class now would leave cls
        // dangling in every window listed here.
        for (HWND w : S().live)
            if (w->cls == it->get())
                return FALSE; // windows of the class still exist
        cs.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* out)
{
    EnsureBuiltInClasses();
    WindowClass* c = FindClass(className, instance);
    if (!c || !out)
        return FALSE;
    // The data may come from another instance's class, because FindClass falls back on the name
    // alone. The class name handed out points into the registered class and is valid only as long
    // as the class stays registered.
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hIconSm = c->iconSmall;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->cbWndExtra = c->windowExtra;
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

// ============================================================================
// Creation and destruction

HWND ui::detail::CreateWindowInternal(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                                      int x, int y, int width, int height, HWND parent, HMENU menuOrId,
                                      HINSTANCE instance, void* param,
                                      const std::function<void(HWND)>& beforeCreate)
{
    // The built-in classes have to be in the list before the lookup, since this may be the first
    // window the program makes.
    EnsureBuiltInClasses();
    WindowClass* cls = FindClass(className, instance);
    if (!cls) {
        S().lastError = 1407; // class not found
        return nullptr;
    }
    if (parent && !IsLive(parent)) {
        S().lastError = 1400; // invalid window handle
        return nullptr;
    }
    HWND w = new (NewWindowStorage()) HWND__;
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->exStyle = exStyle;
    // The window stays hidden while it is being created, whatever the caller asked for. ShowWindow
    // sets the bit at the end. If it were set here, ShowWindow would take the window for visible
    // already and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    // Turns a byte count into LONG_PTR slots and adds one for the remainder. With eight-byte
    // slots, 12 bytes give 12 / 8 + 1 = 2 slots. A class that asks for nothing, or for a negative
    // amount, still gets one slot.
    w->extra.assign(size_t(std::max(0, cls->windowExtra)) / sizeof(LONG_PTR) + 1, 0);
    // A default x replaces y as well, and a default width replaces the height as well. The other
    // value of the pair is then ignored.
    if (x == CW_USEDEFAULT) {
        x = 100;
        y = 100;
    }
    if (width == CW_USEDEFAULT) {
        width = 400;
        height = 300;
    }
    w->rect = RECT{x, y, x + width, y + height};
    w->normalRect = w->rect;
    // WS_CHILD alone does not make a child: without a parent the window becomes a top-level one. A
    // parent given without WS_CHILD becomes the owner, and a child passed in that place is
    // replaced by its top-level window. The same argument is a control id in the first case and a
    // menu in the second.
    bool child = (style & WS_CHILD) && parent;
    if (child) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menuOrId);
        // The front of each list is the topmost window. A new child therefore starts below its
        // older siblings, while a new top-level window starts above all others.
        parent->children.push_back(w);
    } else {
        w->owner = parent ? TopLevelOf(parent) : nullptr;
        w->menu = menuOrId;
        S().topLevels.insert(S().topLevels.begin(), w);
    }
    // From here on the handle is live. This must come before beforeCreate and the first message,
    // because SendMessage drops what is sent to a window outside the set.
    S().live.insert(w);
    if (beforeCreate)
        beforeCreate(w);
    // Only a window without a parent has an image and a counterpart in the backend. The image
    // comes first, so it exists when the backend hears of the window.
    if (!w->parent) {
        EnsureSurface(w);
        BackendWindowCreated(w);
    }
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    // Handlers see the style as it was asked for, WS_VISIBLE included, although the window itself
    // is still hidden.
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // Answering zero to WM_NCCREATE, or -1 to WM_CREATE, gives the window up. The title is stored
    // by DefWindowProc during WM_NCCREATE, so a window procedure that does not pass this message
    // on has to store the text itself.
    if (!SendMessage(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(w);
        return nullptr;
    }
    // A handler may have destroyed the window although it answered success, so liveness is tested
    // after every message that creation sends.
    if (!IsLive(w))
        return nullptr;
    if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (!IsLive(w))
        return nullptr;
    // The first WM_SIZE and WM_MOVE arrive before the window is shown, so a window can arrange its
    // children before anything is visible.
    SendSizeAndMove(w, true, true);
    if ((style & WS_VISIBLE) && IsLive(w))
        ShowWindow(w, SW_SHOW);
    return IsLive(w) ? w : nullptr;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param)
{
    return CreateWindowInternal(exStyle, className, windowName, style, x, y, width, height, parent, menuOrId, instance,
                                param, nullptr);
}

HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, void* param)
{
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menuOrId, instance, param);
}

BOOL IsWindow(HWND hwnd) { return IsLive(hwnd) ? TRUE : FALSE; }

namespace {

// Takes a window apart: capture first, then owned windows, WM_DESTROY, the children, WM_NCDESTROY,
// and at last its place in the lists. A parent thus hears WM_DESTROY before its children and
// WM_NCDESTROY after them. Each loop runs over a copy, because the nested calls remove their
// windows from the list being walked.
void DestroyInner(HWND hwnd)
{
    if (!IsLive(hwnd) || hwnd->destroyed)
        return;
    hwnd->destroyed = true; // guards re-entrant DestroyWindow from the handlers below
    auto& st = S();
    if (st.capture && IsDescendantOrSelf(hwnd, st.capture)) {
        HWND old = st.capture;
        st.capture = nullptr;
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    // Windows owned by this one go first.
    for (HWND w : std::vector<HWND>(st.topLevels))
        if (w->owner == hwnd)
            DestroyInner(w);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : std::vector<HWND>(hwnd->children))
        DestroyInner(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    RevokeDragDrop(hwnd);
    if (!hwnd->parent && hwnd->menu && IsMenu(hwnd->menu))
        DestroyMenu(hwnd->menu); // a window's menu bar goes with it
    hwnd->menu = nullptr;

    if (hwnd->parent) {
        auto& sib = hwnd->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
        if (hwnd->style & WS_VISIBLE)
            InvalidateParentArea(hwnd->parent, hwnd->rect);
    } else {
        auto& tl = st.topLevels;
        tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
        BackendWindowDestroyed(hwnd);
    }
    // Owned windows come here straight from the loop above, without the steps in DestroyWindow
    // that take away activation and focus. A handler may also have given them back since. Either
    // way no dying handle may stay in the shared state.
    if (st.focus == hwnd)
        st.focus = nullptr;
    if (st.active == hwnd)
        st.active = nullptr;
    if (st.hostMain == hwnd)
        st.hostMain = nullptr;
    st.live.erase(hwnd);
    // If the window is destroyed from one of its own handlers, its object is still in use further
    // up the call stack. It is then left alone here, and SendMessage deletes it once the outermost
    // handler has returned.
    if (hwnd->dispatchDepth == 0)
        FinalDelete(hwnd);
}

} // namespace

// Answers FALSE for a dead window and for one whose destruction has already begun, so a second
// call from a WM_DESTROY handler does nothing.
BOOL DestroyWindow(HWND hwnd)
{
    if (!IsLive(hwnd) || hwnd->destroyed)
        return FALSE;
    auto& st = S();
    // The active window is deactivated before it goes, so that it can release
    // what it holds while active.
    if (st.active && IsDescendantOrSelf(hwnd, st.active)) {
        HWND old = st.active;
        // The state is cleared before the message goes out. A handler that asks for the active
        // window gets none, and a nested DestroyWindow does not send the same message again.
        st.active = nullptr;
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    // A focused window (or a focused child) loses the focus first.
    if (st.focus && IsDescendantOrSelf(hwnd, st.focus)) {
        HWND old = st.focus;
        st.focus = nullptr;
        SendMessage(old, WM_KILLFOCUS, 0, 0);
    }
    // One of the two handlers above may have destroyed the window itself. The caller's wish is
    // then fulfilled, hence TRUE.
    if (!IsLive(hwnd) || hwnd->destroyed)
        return TRUE;
    // The owner is read now because the window may be gone after the next line. It is activated
    // afterwards only if nothing else became active meanwhile and it is visible and enabled, so a
    // closed dialog hands over to the window behind it.
    HWND owner = hwnd->parent ? nullptr : hwnd->owner;
    DestroyInner(hwnd);
    if (!st.active && owner && IsLive(owner) && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED))
        SetActiveWindow(owner);
    return TRUE;
}

// ============================================================================
// Messages

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Delivery is a direct call of the window procedure, and the answer is its return value. A
    // dead handle gets 0, which lets callers send to a window that may have gone without testing
    // first.
    if (!IsLive(hwnd) || !hwnd->proc)
        return 0;
    // The spy sees a message before the window does and cannot stop it. Sends made by a handler
    // are reported too, after the message that caused them.
    if (S().spy)
        S().spy(hwnd, msg, wParam, lParam);
    // Counts the handlers of this window now on the call stack. While the count is above zero,
    // DestroyInner leaves the object in place.
    ++hwnd->dispatchDepth;
    LRESULT result = hwnd->proc(hwnd, msg, wParam, lParam);
    --hwnd->dispatchDepth;
    // All three conditions are needed. During DestroyInner the WM_DESTROY handler returns with
    // destroyed set and the depth back at zero, yet the window is still live and its destruction
    // goes on. Only when it has left the live set as well is the object finished.
    if (hwnd->destroyed && hwnd->dispatchDepth == 0 && !IsLive(hwnd))
        FinalDelete(hwnd);
    return result;
}

// Runs the procedure without telling the spy and without counting the dispatch. A procedure that
// passes its message on to an earlier one is already covered by the SendMessage that reached it.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// A null handle is accepted, and such a message is then for the loop that reads it, as
// DispatchMessage drops it. The window of a queued message may die before delivery. The entry
// stays in the queue, and SendMessage ignores it when its turn comes.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !IsLive(hwnd))
        return FALSE;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = S().cursorPos;
    S().queue.push_back(m);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    S().quit = true;
    S().quitCode = exitCode;
}

// Takes the oldest message that fits. The window must match exactly, so messages for its children
// do not count. A filter of 0 to 0 lets all messages pass. The quit message ignores both filters
// and is repeated on each call until one removes it.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    auto& q = S().queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (hwnd && it->hwnd != hwnd)
            continue;
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax))
            continue;
        if (msg)
            *msg = *it;
        if (removeFlags & PM_REMOVE)
            q.erase(it);
        return TRUE;
    }
    if (S().quit) {
        if (msg) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = WPARAM(S().quitCode);
        }
        if (removeFlags & PM_REMOVE)
            S().quit = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    for (;;) {
        if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        // Nothing is waiting, so this is the moment to paint, before the program stops for input.
        // Queued messages thus go ahead of painting.
        ui::PaintAll();
        if (!BackendInteractive())
            return -1; // nothing can arrive in the headless backend: never block
        bool got = false;
        // The first condition is true whenever it is asked and merely notes whether something has
        // arrived. If not, the second run holds out until there is a message or a request to quit,
        // and the loop then fetches it.
        BackendRunUntil([&] {
            got = !S().queue.empty() || S().quit;
            return true;
        });
        if (!got && S().queue.empty() && !S().quit)
            BackendRunUntil([&] { return !S().queue.empty() || S().quit; });
    }
}

// There is nothing to translate: KeyDown sends WM_CHAR itself for the control keys, and Char sends
// it for typed text.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(hwnd))
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // A name with a very small pointer value is a resource number and not text, so it must not
        // be read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            hwnd->text = cs->lpszName;
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = hwnd->cls ? hwnd->cls->background : nullptr;
        if (!brush)
            return 0;
        // A class background may be a system colour instead of a brush handle. It is then stored
        // as colour index plus one, so that colour 0 differs from no brush at all: the value 6
        // means system colour 5.
        if (reinterpret_cast<uintptr_t>(brush) <= 31)
            brush = GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brush)) - 1);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
        // What a control without a background of its own paints beneath its
        // text: the parent's class background, else the face colour.
        HBRUSH brush = hwnd->cls ? hwnd->cls->background : nullptr;
        if (brush && reinterpret_cast<uintptr_t>(brush) <= 31)
            brush = GetSysColorBrush(int(reinterpret_cast<uintptr_t>(brush)) - 1);
        return reinterpret_cast<LRESULT>(brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETTEXT:
        hwnd->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // Only the frame, where the title stands, is marked for painting. The client area is not
        // invalidated here, so a window that shows its text there has to do that itself.
        hwnd->frameDirty = true;
        if (hwnd->parent == nullptr)
            BackendWindowChanged(hwnd);
        return TRUE;
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        // The size passed in counts the terminating zero, the answer does not. "Hello" read with a
        // size of 4 gives "Hel" and the answer 3.
        size_t n = std::min<size_t>(hwnd->text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), hwnd->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(hwnd->text.size());
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of the command and are masked off
        // before the comparison.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE:
            // Where nothing can iconify a window, minimising would leave it
            // out of reach: the command does nothing.
            if (ui::IconifyAvailable())
                ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_SETCURSOR: {
        // The parent is asked first, and through its own default handling its parents before it.
        // If one of them sets a cursor and answers TRUE, the child's cursor is not used.
        if (hwnd->parent && SendMessage(hwnd->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // The hit code is a signed 16-bit number in the low word. The cast to short keeps negative
        // codes negative.
        int hit = short(LOWORD(uintptr_t(lParam)));
        if (hit == HTCLIENT) {
            if (hwnd->cls && hwnd->cls->cursor) {
                SetCursor(hwnd->cls->cursor);
                return TRUE;
            }
            return FALSE;
        }
        const char* shape = IDC_ARROW;
        switch (hit) {
        case HTLEFT: case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
        }
        SetCursor(LoadCursor(nullptr, shape));
        return FALSE;
    }
    case WM_ACTIVATE:
        // The high word tells that the window is minimised, in which case it gets no focus. If the
        // focus is already somewhere inside the window, it stays there and is not pulled up to the
        // window itself.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND f = GetFocus();
            if (!f || !IsDescendantOrSelf(hwnd, f))
                SetFocus(hwnd);
        }
        return 0;
    case WM_SETFONT:
        hwnd->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(uintptr_t(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(hwnd->font);
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return NonClientHit(hwnd, p);
    }
    case WM_MOUSEWHEEL:
        // An unhandled wheel goes up to the parent.
        if (hwnd->parent)
            return SendMessage(hwnd->parent, msg, wParam, lParam);
        return 0;
    case WM_CONTEXTMENU:
        if (hwnd->parent)
            return SendMessage(hwnd->parent, msg, wParam, lParam);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    default:
        return 0;
    }
}

// ============================================================================
// Attributes

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    if (!IsLive(hwnd))
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(hwnd->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(hwnd->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(hwnd->parent ? hwnd->parent : hwnd->owner);
    case GWLP_ID: return hwnd->id;
    case GWL_STYLE: return LONG_PTR(hwnd->style);
    case GWL_EXSTYLE: return LONG_PTR(hwnd->exStyle);
    case GWLP_USERDATA: return hwnd->userData;
    default: break;
    }
    // The dialog slots are numbered from zero upwards like the extra bytes, so the same index can
    // mean either. For a dialog its own slots must be tried first.
    if (hwnd->isDialog) {
        if (index == DWLP_MSGRESULT)
            return hwnd->msgResult;
        if (index == DWLP_DLGPROC)
            return reinterpret_cast<LONG_PTR>(hwnd->dlgProc);
        if (index == DWLP_USER)
            return hwnd->dlgUser;
    }
    // The index counts bytes, while the storage consists of LONG_PTR slots. With eight-byte slots,
    // index 8 is slot 1, and index 4 falls into slot 0. An index past the end sets the error
    // instead of reading beyond the vector.
    if (index >= 0 && size_t(index) / sizeof(LONG_PTR) < hwnd->extra.size())
        return hwnd->extra[size_t(index) / sizeof(LONG_PTR)];
    S().lastError = 1413; // invalid index
    return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    if (!IsLive(hwnd))
        return 0;
    LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: hwnd->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_HINSTANCE: hwnd->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_HWNDPARENT:
        // Changes the owner of a top-level window. For a child the call has no effect, as
        // SetParent is what moves a window between parents.
        if (!hwnd->parent)
            hwnd->owner = reinterpret_cast<HWND>(value);
        return old;
    case GWLP_ID: hwnd->id = value; return old;
    case GWL_STYLE: {
        // The visible bit keeps its present value whatever the caller passes. Only ShowWindow may
        // change it, because showing and hiding also involve messages, focus and painting. The
        // other style bits take effect without a message or a repaint.
        DWORD visible = hwnd->style & WS_VISIBLE;
        hwnd->style = (DWORD(value) & ~WS_VISIBLE) | visible;
        return old;
    }
    case GWL_EXSTYLE: hwnd->exStyle = DWORD(value); return old;
    case GWLP_USERDATA: hwnd->userData = value; return old;
    default: break;
    }
    if (hwnd->isDialog) {
        if (index == DWLP_MSGRESULT) {
            hwnd->msgResult = value;
            return old;
        }
        if (index == DWLP_DLGPROC) {
            hwnd->dlgProc = reinterpret_cast<DLGPROC>(value);
            return old;
        }
        if (index == DWLP_USER) {
            hwnd->dlgUser = value;
            return old;
        }
    }
    if (index >= 0 && size_t(index) / sizeof(LONG_PTR) < hwnd->extra.size())
        hwnd->extra[size_t(index) / sizeof(LONG_PTR)] = value;
    return old;
}

BOOL SetWindowText(HWND hwnd, const char* text)
{
    if (!IsLive(hwnd))
        return FALSE;
    // The text goes through WM_SETTEXT and is not stored directly, so a window procedure can react
    // to it or refuse it.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int maxCount)
{
    if (!IsLive(hwnd) || !buffer || maxCount <= 0)
        return 0;
    // The buffer is a valid empty string from the start, in case the window procedure ignores
    // WM_GETTEXT and writes nothing.
    buffer[0] = 0;
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return IsLive(hwnd) ? int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0; }

std::string GetWindowTextString(HWND hwnd)
{
    int n = GetWindowTextLength(hwnd);
    std::string s(size_t(n) + 1, '\0');
    int got = GetWindowText(hwnd, s.data(), n + 1);
    // The window may deliver fewer characters than it announced. The string is cut to what really
    // came, which also removes the terminating zero.
    s.resize(size_t(std::max(0, got)));
    return s;
}

int GetDlgCtrlID(HWND hwnd) { return IsLive(hwnd) ? int(hwnd->id) : 0; }

// Looks at direct children only and in their z-order. If two children share an id, the one nearer
// the front is found.
HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsLive(dialog))
        return nullptr;
    for (HWND c : dialog->children)
        if (int(c->id) == id)
            return c;
    return nullptr;
}

HWND GetParent(HWND hwnd)
{
    if (!IsLive(hwnd))
        return nullptr;
    // A child answers its parent. A top-level window answers its owner only if it has the WS_POPUP
    // style, so an owned window without that style reports none.
    if (hwnd->parent)
        return hwnd->parent;
    return (hwnd->style & WS_POPUP) ? hwnd->owner : nullptr;
}

// Moves a window between parents or between child and top level, and places it in front. The
// rectangle is left as it is and from now on counts from the new parent's client area, or from the
// screen. Style bits are not touched either, so the caller adjusts WS_CHILD if needed.
HWND SetParent(HWND child, HWND newParent)
{
    if (!IsLive(child) || (newParent && !IsLive(newParent)))
        return nullptr;
    HWND old = child->parent;
    if (old) {
        auto& sib = old->children;
        sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
    } else {
        // A window that had no parent has a backend window and an image of its own. It gives both
        // up here and gets them again further down if it ends up without a parent.
        auto& tl = S().topLevels;
        tl.erase(std::remove(tl.begin(), tl.end(), child), tl.end());
        BackendWindowDestroyed(child);
        if (child->surface) {
            cairo_surface_destroy(child->surface);
            child->surface = nullptr;
        }
    }
    child->parent = newParent;
    if (newParent)
        newParent->children.insert(newParent->children.begin(), child);
    else {
        S().topLevels.insert(S().topLevels.begin(), child);
        EnsureSurface(child);
        BackendWindowCreated(child);
    }
    InvalidateRect(child, nullptr, TRUE);
    return old;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    if (!IsLive(hwnd))
        return nullptr;
    // Lists run from front to back, so GW_HWNDNEXT goes to the window below and GW_HWNDPREV to the
    // one above. Both ends answer null.
    const std::vector<HWND>& sib = hwnd->parent ? hwnd->parent->children : S().topLevels;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST: return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT: return (it != sib.end() && it + 1 != sib.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return (it != sib.end() && it != sib.begin()) ? *(it - 1) : nullptr;
    case GW_OWNER: return hwnd->owner;
    case GW_CHILD: return hwnd->children.empty() ? nullptr : hwnd->children.front();
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd)
        return S().topLevels.empty() ? nullptr : S().topLevels.front();
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetAncestorTopLevel(HWND hwnd) { return IsLive(hwnd) ? TopLevelOf(hwnd) : nullptr; }

BOOL IsChild(HWND parent, HWND hwnd)
{
    if (!IsLive(parent) || !IsLive(hwnd) || parent == hwnd)
        return FALSE;
    return IsDescendantOrSelf(parent, hwnd) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND parent, BOOL (*proc)(HWND, LPARAM), LPARAM lParam)
{
    if (!IsLive(parent) || !proc)
        return FALSE;
    // The whole tree is collected before the first callback, each parent ahead of its children,
    // because a callback may create or destroy windows. Those that died meanwhile are skipped, new
    // ones are not visited. A callback that answers FALSE ends the walk, and the result is still
    // TRUE.
    std::vector<HWND> all;
    std::function<void(HWND)> collect = [&](HWND w) {
        for (HWND c : w->children) {
            all.push_back(c);
            collect(c);
        }
    };
    collect(parent);
    for (HWND c : all)
        if (IsLive(c) && !proc(c, lParam))
            break;
    return TRUE;
}

int GetClassName(HWND hwnd, char* buffer, int maxCount)
{
    if (!IsLive(hwnd) || !buffer || maxCount <= 0)
        return 0;
    size_t n = std::min<size_t>(hwnd->cls->name.size(), size_t(maxCount) - 1);
    std::memcpy(buffer, hwnd->cls->name.data(), n);
    buffer[n] = 0;
    return int(n);
}

HINSTANCE GetWindowInstance(HWND hwnd) { return IsLive(hwnd) ? hwnd->instance : nullptr; }

// ============================================================================
// Geometry

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!IsLive(hwnd) || !rect)
        return FALSE;
    SIZE c = ClientSize(hwnd);
    *rect = RECT{0, 0, c.cx, c.cy};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!IsLive(hwnd) || !rect)
        return FALSE;
    if (!hwnd->parent) {
        *rect = hwnd->rect;
        return TRUE;
    }
    // A child's rectangle is stored relative to its parent's client area, a top-level one in
    // screen coordinates. Only the child therefore needs the parent's origin added.
    POINT o = ClientOriginOnScreen(hwnd->parent);
    *rect = RECT{hwnd->rect.left + o.x, hwnd->rect.top + o.y, hwnd->rect.right + o.x, hwnd->rect.bottom + o.y};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!IsLive(hwnd) || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!IsLive(hwnd) || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // A null or dead window stands for the screen, whose origin is (0,0). With client origins at
    // (104,124) and (54,24) each point shifts by (50,100). The shift itself is returned, packed
    // into two 16-bit words.
    POINT a = from && IsLive(from) ? ClientOriginOnScreen(from) : POINT{};
    POINT b = to && IsLive(to) ? ClientOriginOnScreen(to) : POINT{};
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return int(MAKELONG(WORD(short(dx)), WORD(short(dy))));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsLive(hwnd))
        return FALSE;
    RECT old = hwnd->rect;
    RECT r = old;
    // Moving keeps the size and sizing keeps the top left corner, so either flag can be given
    // without the other. A negative size becomes zero.
    if (!(flags & SWP_NOMOVE)) {
        r.right = x + (r.right - r.left);
        r.bottom = y + (r.bottom - r.top);
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    bool moved = r.left != old.left || r.top != old.top;
    bool sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    hwnd->rect = r;
    // The normal rectangle is where SW_RESTORE returns to. It follows ordinary moves only, since
    // the rectangle of a minimised or maximised window is not a place to go back to.
    if (!hwnd->minimized && !hwnd->maximized)
        hwnd->normalRect = r;
    if (!(flags & SWP_NOZORDER)) {
        std::vector<HWND>& sib = hwnd->parent ? hwnd->parent->children : S().topLevels;
        // The window is taken out of the list before insertAfter is looked up, so the position
        // found is right for the shortened list. The topmost variants mean simply the front. If
        // insertAfter is not among the siblings, the window goes to the back.
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
        if (insertAfter == HWND_BOTTOM)
            sib.push_back(hwnd);
        else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
            sib.insert(sib.begin(), hwnd);
        else {
            auto it = std::find(sib.begin(), sib.end(), insertAfter);
            sib.insert(it == sib.end() ? sib.end() : it + 1, hwnd);
        }
    }
    if (!hwnd->parent && (sized || moved)) {
        // The image is resized before the backend is told, so at that moment the two agree on the
        // size.
        if (sized)
            EnsureSurface(hwnd);
        BackendWindowChanged(hwnd);
    }
    if ((sized || moved) && !(flags & SWP_NOREDRAW)) {
        if (hwnd->parent) {
            // The parent has to repaint both the place the child left and the place it now covers.
            InvalidateParentArea(hwnd->parent, old);
            InvalidateParentArea(hwnd->parent, r);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
    } else if (sized && !hwnd->parent) {
        InvalidateRect(hwnd, nullptr, TRUE); // a new surface has no content
    }
    // The messages come last, when rectangle, z-order and image are all in their new state. Their
    // handlers may destroy the window, hence the tests that follow.
    SendSizeAndMove(hwnd, sized, moved);
    if (IsLive(hwnd) && (flags & SWP_SHOWWINDOW))
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (IsLive(hwnd) && (flags & SWP_HIDEWINDOW))
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd)
{
    if (!IsLive(hwnd))
        return FALSE;
    std::vector<HWND>& sib = hwnd->parent ? hwnd->parent->children : S().topLevels;
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    sib.insert(sib.begin(), hwnd);
    if (!hwnd->parent && (hwnd->style & WS_VISIBLE))
        SetActiveWindow(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!rect)
        return FALSE;
    // An object that is only filled in and never registered as a window, so that Metrics can work
    // out the frame with the same rules as for a real one. The menu needs just any non-null value.
    HWND__ probe;
    probe.style = style;
    probe.exStyle = exStyle;
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    FrameMetrics m = Metrics(&probe);
    // Metrics counts scroll bars as part of the frame, but this function answers the frame without
    // them, so their width is taken off again. A 200 x 100 rectangle at the origin becomes
    // {-4,-24,204,104} with a caption and a thick frame, with or without scroll bars.
    int scrollRight = (style & WS_VSCROLL) ? 17 : 0, scrollBottom = (style & WS_HSCROLL) ? 17 : 0;
    rect->left -= m.left;
    rect->top -= m.top;
    rect->right += m.right - scrollRight;
    rect->bottom += m.bottom - scrollBottom;
    return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement)
{
    if (!IsLive(hwnd) || !placement)
        return FALSE;
    placement->showCmd = hwnd->minimized ? SW_SHOWMINIMIZED : hwnd->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->rcNormalPosition = (hwnd->minimized || hwnd->maximized) ? hwnd->normalRect : hwnd->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement)
{
    if (!IsLive(hwnd) || !placement)
        return FALSE;
    hwnd->normalRect = placement->rcNormalPosition;
    const RECT& r = placement->rcNormalPosition;
    switch (placement->showCmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        ShowWindow(hwnd, SW_MINIMIZE);
        break;
    case SW_HIDE:
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        ShowWindow(hwnd, SW_HIDE);
        break;
    default:
        // The flags are cleared first. SetWindowPos then records the rectangle as the normal one,
        // and the window is shown in its ordinary state.
        hwnd->minimized = false;
        hwnd->maximized = false;
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        ShowWindow(hwnd, SW_SHOW);
        break;
    }
    return TRUE;
}

// The first window from the front that contains the point decides, with its frame counted in.
// Disabled windows are found as well, so a disabled window still hides the ones behind it from the
// pointer.
HWND WindowFromPoint(POINT screen)
{
    for (HWND top : S().topLevels) {
        if (!(top->style & WS_VISIBLE) || top->minimized || !Contains(top->rect, screen))
            continue;
        return DeepestChildAt(top, screen);
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT client)
{
    if (!IsLive(parent))
        return nullptr;
    // Unlike WindowFromPoint this looks one level deep and also finds hidden, disabled and
    // mouse-transparent children. A point outside all children answers the parent itself, and one
    // outside its client area answers null.
    for (HWND c : parent->children)
        if (Contains(c->rect, client))
            return c;
    RECT r;
    GetClientRect(parent, &r);
    return Contains(r, client) ? parent : nullptr;
}

// ============================================================================
// State

BOOL ShowWindow(HWND hwnd, int command)
{
    if (!IsLive(hwnd))
        return FALSE;
    // This is also what the function returns: whether the window was visible before, not whether
    // the command succeeded.
    bool wasVisible = (hwnd->style & WS_VISIBLE) != 0;
    // Where nothing can iconify a top-level window, nothing would bring a
    // minimised one back: it stays as it is (a hidden one is shown).
    if (!hwnd->parent && !hwnd->minimized && !ui::IconifyAvailable() &&
        (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE)) {
        if (wasVisible)
            return TRUE;
        command = SW_SHOWNOACTIVATE;
    }
    auto& st = S();
    switch (command) {
    case SW_HIDE:
        if (!wasVisible)
            return FALSE;
        // The window is told before the visible bit is cleared, so a handler still finds it
        // visible. It may destroy the window, so the bit is touched only after a test.
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!IsLive(hwnd))
            return TRUE;
        hwnd->style &= ~WS_VISIBLE;
        if (st.focus && IsDescendantOrSelf(hwnd, st.focus)) {
            HWND f = st.focus;
            st.focus = nullptr;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
        if (hwnd->parent)
            InvalidateParentArea(hwnd->parent, hwnd->rect);
        else {
            // A hidden window cannot stay active. Its owner takes over if it is visible, as when a
            // dialog closes by hiding itself.
            if (st.active == hwnd) {
                st.active = nullptr;
                SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
                if (hwnd->owner && IsLive(hwnd->owner) && (hwnd->owner->style & WS_VISIBLE))
                    SetActiveWindow(hwnd->owner);
            }
            BackendWindowChanged(hwnd);
        }
        return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!hwnd->minimized) {
            hwnd->normalRect = hwnd->rect;
            hwnd->minimized = true;
            hwnd->maximized = false;
            SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        if (!wasVisible && IsLive(hwnd)) {
            hwnd->style |= WS_VISIBLE;
            SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        }
        if (IsLive(hwnd) && !hwnd->parent)
            BackendWindowChanged(hwnd);
        return wasVisible;
    case SW_MAXIMIZE:
        if (!hwnd->maximized) {
            // A minimised window recorded its normal place when it was minimised, so that one is
            // kept. In the ordinary state the present rectangle is saved before it is overwritten
            // below.
            hwnd->normalRect = hwnd->minimized ? hwnd->normalRect : hwnd->rect;
            hwnd->minimized = false;
            hwnd->maximized = true;
            // A child fills its parent's client area, a top-level window the monitor it is on. An
            // HMONITOR made here is the address of a RECT in the list of monitors, so it can be
            // read as that rectangle.
            RECT m{};
            if (hwnd->parent)
                GetClientRect(hwnd->parent, &m);
            else
                m = *reinterpret_cast<RECT*>(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
            hwnd->rect = m;
            if (!hwnd->parent) {
                EnsureSurface(hwnd);
                BackendWindowChanged(hwnd);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            SendSizeAndMove(hwnd, true, true);
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (hwnd->minimized || hwnd->maximized) {
            hwnd->minimized = false;
            hwnd->maximized = false;
            hwnd->rect = hwnd->normalRect;
            if (!hwnd->parent) {
                EnsureSurface(hwnd);
                BackendWindowChanged(hwnd);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            SendSizeAndMove(hwnd, true, true);
        }
        break;
    // Commands such as SW_SHOW and SW_SHOWNA leave the geometry alone and only go through the
    // common part below.
    default:
        break;
    }
    if (!IsLive(hwnd))
        return wasVisible;
    if (!wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!IsLive(hwnd))
            return FALSE;
        hwnd->style |= WS_VISIBLE;
        // While hidden, the window drew nothing, so it is invalidated completely, and its children
        // by name, as a parent with WS_CLIPCHILDREN would not pass the invalidation on to them.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        if (!hwnd->parent)
            BackendWindowChanged(hwnd);
    }
    // Showing a top-level window also activates it, unless the command says not to or the window
    // is disabled. A window that was visible already is activated too, so SW_SHOW serves to bring
    // it forward.
    if (!hwnd->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
        !(hwnd->style & WS_DISABLED))
        SetActiveWindow(hwnd);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (!IsLive(hwnd))
        return FALSE;
    // A window counts as visible only if all its parents are. The style bit of a child alone does
    // not tell, because hiding a parent leaves it set.
    for (HWND w = hwnd; w; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!IsLive(hwnd))
        return FALSE;
    bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
    // Nothing changes, so no message is sent and nothing is repainted. The answer tells, here as
    // below, whether the window was disabled before.
    if (bool(enable) == !wasDisabled)
        return wasDisabled;
    if (enable)
        hwnd->style &= ~WS_DISABLED;
    else {
        hwnd->style |= WS_DISABLED;
        auto& st = S();
        // A disabled child gives up the focus, also when one of its own children has it. A
        // top-level window keeps it, so the focus is still in place when a modal dialog ends and
        // the window is enabled again.
        if (st.focus && IsDescendantOrSelf(hwnd, st.focus) && hwnd->parent) {
            HWND f = st.focus;
            st.focus = nullptr;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
        if (st.capture == hwnd)
            ReleaseCapture();
    }
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return IsLive(hwnd) && !(hwnd->style & WS_DISABLED); }
BOOL IsIconic(HWND hwnd) { return IsLive(hwnd) && hwnd->minimized; }
BOOL IsZoomed(HWND hwnd) { return IsLive(hwnd) && hwnd->maximized; }

// Moves the keyboard focus and returns the window that had it. Null clears the focus, while a dead
// handle changes nothing. The new holder is stored before any message is sent, so GetFocus is
// already right inside the handlers.
HWND SetFocus(HWND hwnd)
{
    auto& st = S();
    HWND old = st.focus;
    if (!hwnd) {
        st.focus = nullptr;
        if (old && IsLive(old))
            SendMessage(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    if (!IsLive(hwnd))
        return nullptr;
    if (old == hwnd)
        return old;
    HWND top = TopLevelOf(hwnd);
    if (st.active != top && !(top->style & WS_DISABLED)) {
        SetActiveWindow(top);
        // Activation can move the focus by itself, for example when WM_ACTIVATE reaches
        // DefWindowProc. The old holder must be read again, or WM_KILLFOCUS would go to the wrong
        // window.
        old = st.focus;
        if (old == hwnd)
            return old;
    }
    st.focus = hwnd;
    if (old && IsLive(old))
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The WM_KILLFOCUS handler may have set the focus elsewhere or destroyed this window. Only if
    // it still has the focus is it told so.
    if (st.focus == hwnd && IsLive(hwnd))
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return S().focus; }

// Makes the top-level window of the given one active and moves it to the front. The old window
// hears of it first and loses the focus if that is still inside it, then the new one is told and
// may take the focus.
HWND SetActiveWindow(HWND hwnd)
{
    auto& st = S();
    if (!IsLive(hwnd))
        return nullptr;
    hwnd = TopLevelOf(hwnd);
    HWND old = st.active;
    // A pop-up (a dropped list, a menu) never takes the activation: its
    // owner keeps it, and with it the keyboard focus.
    if (old == hwnd || IsPopupWindow(hwnd))
        return old;
    st.active = hwnd;
    auto& tl = st.topLevels;
    tl.erase(std::remove(tl.begin(), tl.end(), hwnd), tl.end());
    tl.insert(tl.begin(), hwnd);
    if (old && IsLive(old)) {
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized), reinterpret_cast<LPARAM>(hwnd));
        if (st.focus && IsDescendantOrSelf(old, st.focus)) {
            HWND f = st.focus;
            st.focus = nullptr;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
    }
    // The old window's handlers may have activated another window or destroyed this one, so the
    // message goes out only if the activation still stands.
    if (st.active == hwnd && IsLive(hwnd)) {
        // A mouse button held down at this moment means a click caused the activation. This relies
        // on the button table being updated before a press activates a window, as MouseEventOver
        // does.
        bool byClick = st.keys[VK_LBUTTON] || st.keys[VK_RBUTTON] || st.keys[VK_MBUTTON];
        SendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(byClick ? WA_CLICKACTIVE : WA_ACTIVE, hwnd->minimized),
                    reinterpret_cast<LPARAM>(old));
    }
    if (old && IsLive(old))
        old->frameDirty = true;
    if (IsLive(hwnd))
        hwnd->frameDirty = true;
    return old;
}

HWND GetActiveWindow() { return S().active; }
// SetActiveWindow answers the previous window, which is null if there was none. A second look at
// the active window keeps that case from being reported as a failure.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return S().active; }

HWND SetCapture(HWND hwnd)
{
    auto& st = S();
    HWND old = st.capture;
    if (!IsLive(hwnd))
        return old;
    // The new holder is stored first, then the old one is told who took over. Asking again for the
    // window that already has the capture sends nothing.
    st.capture = hwnd;
    if (old && old != hwnd && IsLive(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    auto& st = S();
    HWND old = st.capture;
    st.capture = nullptr;
    if (old && IsLive(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return S().capture; }
// A held key answers with the top bit set, which makes the short negative. The toggle state of
// keys such as Caps Lock is not reported.
short GetKeyState(int vk) { return (vk >= 0 && vk < 256 && S().keys[vk]) ? short(0x8000) : 0; }
short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// ============================================================================
// Painting

namespace {

// A parent without WS_CLIPCHILDREN paints over its children, so they must
// paint again: all over its update area, which is one bounding rectangle.
// What lay under the parent's paint is the parent's, not the child's
// background: the child erases too, even when the parent does not (a frame
// that fills the strips between its panels would otherwise leave its colour
// along the edges a panel's own paint does not cover).
void InvalidateChildrenUnder(HWND hwnd)
{
    for (HWND c : hwnd->children) {
        FrameMetrics m = Metrics(c);
        RECT area = Intersect(hwnd->update, c->rect);
        if (RectEmpty(area))
            continue;
        c->frameDirty = true; // its border lies under the parent's paint too
        // Translates from the parent's client area to the child's by subtracting the child's
        // position and its frame. For a child at {10,10,110,60} with a border of 1 and an update
        // area of {0,0,50,50}, the overlap {10,10,50,50} becomes {-1,-1,39,39}. InvalidateRect
        // then cuts it to the client area and carries on with the child's own children.
        RECT local{area.left - c->rect.left - m.left, area.top - c->rect.top - m.top,
                   area.right - c->rect.left - m.left, area.bottom - c->rect.top - m.top};
        InvalidateRect(c, &local, TRUE);
    }
}

} // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (!hwnd) {
        for (HWND w : S().topLevels)
            InvalidateRect(w, nullptr, erase);
        return TRUE;
    }
    if (!IsLive(hwnd))
        return FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r = rect ? Intersect(*rect, client) : client;
    // Invalidating the whole window repaints its frame as well. A given rectangle concerns the
    // client area only, even if it covers all of it.
    if (!rect)
        hwnd->frameDirty = true;
    if (RectEmpty(r))
        return TRUE;
    // The update area is one bounding box, so two small areas in opposite corners invalidate
    // everything between them. The erase request sticks: once it is made, a later call without it
    // does not take it back.
    hwnd->update = hwnd->hasUpdate ? Union(hwnd->update, r) : r;
    hwnd->hasUpdate = true;
    hwnd->updateErase = hwnd->updateErase || erase;
    if (!(hwnd->style & WS_CLIPCHILDREN))
        InvalidateChildrenUnder(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    if (!IsLive(hwnd))
        return FALSE;
    if (!rect) {
        hwnd->hasUpdate = false;
        hwnd->updateErase = false;
        return TRUE;
    }
    // A bounding-rectangle update area: validate it all when the rectangle covers it.
    if (hwnd->hasUpdate && rect->left <= hwnd->update.left && rect->top <= hwnd->update.top &&
        rect->right >= hwnd->update.right && rect->bottom >= hwnd->update.bottom) {
        hwnd->hasUpdate = false;
        hwnd->updateErase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase)
{
    if (!IsLive(hwnd))
        return FALSE;
    if (rect)
        *rect = hwnd->hasUpdate ? hwnd->update : RECT{};
    if (erase && hwnd->hasUpdate && hwnd->updateErase) {
        HDC dc = GetDC(hwnd);
        SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(hwnd, dc);
        // The background has been erased, so the flag is cleared and the next painting does not
        // erase it a second time.
        hwnd->updateErase = false;
    }
    return hwnd->hasUpdate ? TRUE : FALSE;
}

namespace {

// Paints what is invalid in a window and its children; answers how many
// windows drew something.
int PaintTree(HWND hwnd)
{
    // A hidden or minimised window is passed over with its whole subtree. Its marks stay set, so
    // it is painted in the first pass after it appears.
    if (!IsLive(hwnd) || !(hwnd->style & WS_VISIBLE) || hwnd->minimized)
        return 0;
    int painted = 0;
    if (hwnd->frameDirty) {
        // The mark is cleared before painting, so one that is set meanwhile is kept for the next
        // pass.
        hwnd->frameDirty = false;
        PaintNonClient(hwnd);
        painted = 1;
    }
    if (hwnd->hasUpdate) {
        // The children under the area, made or painted since it was
        // invalidated, are painted after it again.
        if (!(hwnd->style & WS_CLIPCHILDREN))
            InvalidateChildrenUnder(hwnd);
        // The update area is not cleared here but left to the window procedure. As long as it
        // stays set, each later pass sends WM_PAINT again.
        SendMessage(hwnd, WM_PAINT, 0, 0);
        painted = 1;
        if (!IsLive(hwnd))
            return painted;
    }
    // The front of the list is the topmost child, so painting runs backwards and upper siblings
    // end up over lower ones. It is a copy because WM_PAINT handlers may change the children.
    std::vector<HWND> kids(hwnd->children.rbegin(), hwnd->children.rend()); // bottom first
    for (HWND c : kids)
        painted += PaintTree(c);
    return painted;
}

} // namespace

BOOL UpdateWindow(HWND hwnd)
{
    if (!IsLive(hwnd))
        return FALSE;
    // A paint handler may call UpdateWindow itself. The nested call paints but presents nothing,
    // so no half-painted picture reaches the screen from there.
    ++S().updateDepth;
    const int painted = PaintTree(hwnd);
    --S().updateDepth;
    // The screen gets the picture only when it changed (or the screen lacks
    // it): copying every window at every pass kept an idle program busy.
    if (S().updateDepth == 0 && IsLive(hwnd) && (painted > 0 || BackendScreenIsStale(TopLevelOf(hwnd))))
        BackendPresent(TopLevelOf(hwnd));
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags)
{
    if (!IsLive(hwnd))
        return FALSE;
    RECT box;
    const RECT* area = rect;
    // A region is reduced to its bounding box and takes precedence over the rectangle.
    if (region && GetRgnBox(region, &box) != 0)
        area = &box;
    if (flags & RDW_INVALIDATE) {
        InvalidateRect(hwnd, area, (flags & RDW_ERASE) ? TRUE : FALSE);
        // Descendants are invalidated completely, whatever area was given for the window itself.
        if (flags & RDW_ALLCHILDREN) {
            std::function<void(HWND)> all = [&](HWND w) {
                for (HWND c : w->children) {
                    InvalidateRect(c, nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
                    all(c);
                }
            };
            all(hwnd);
        }
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, area);
    // Painting comes last, so one call can invalidate an area and show the result at once.
    if (flags & RDW_UPDATENOW)
        UpdateWindow(hwnd);
    return TRUE;
}

// ============================================================================
// Cursors, pointer, monitors, metrics

namespace {
// Finds or makes the object for a module and id. The objects are held by pointer, so a growing
// list does not move them and earlier handles keep their value. Cursors and icons share the list,
// and the same module and id give the same handle for both.
HCURSOR CursorHandle(HINSTANCE module, int id)
{
    for (auto& c : S().cursors)
        if (c->module == module && c->id == id)
            return reinterpret_cast<HCURSOR>(c.get());
    S().cursors.push_back(std::make_unique<CursorObject>(CursorObject{module, id}));
    return reinterpret_cast<HCURSOR>(S().cursors.back().get());
}
} // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name)) {
        S().lastError = 1813; // resource type not found: cursors are loaded by id
        return nullptr;
    }
    int id = int(reinterpret_cast<uintptr_t>(name));
    // System cursors need no module; a module's cursor must be one of its resources.
    if ((!instance && (id < 32512 || id > 32651)) || (instance && !FindModuleResource(instance, RT_CURSOR, id))) {
        S().lastError = 1813;
        return nullptr;
    }
    return CursorHandle(instance, id);
}

HICON LoadIcon(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    int id = int(reinterpret_cast<uintptr_t>(name));
    if ((!instance && id != 32512) || (instance && !FindModuleResource(instance, RT_ICON, id))) {
        S().lastError = 1813;
        return nullptr;
    }
    return CursorHandle(instance, id);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = S().cursor;
    S().cursor = cursor;
    // The backend is told only of a real change, since WM_SETCURSOR arrives with each mouse move
    // over a window.
    if (old != cursor)
        BackendCursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() { return S().cursor; }

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    *point = S().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Only the recorded position changes. No mouse message follows, and the window under the new
    // position does not hear of it until the next event.
    S().cursorPos = POINT{x, y};
    return TRUE;
}

namespace {
// The monitor that holds a point, or the nearest one.
size_t NearestMonitor(POINT p, bool* inside)
{
    auto& ms = S().monitors;
    size_t best = 0;
    long long bestDistance = -1;
    for (size_t i = 0; i < ms.size(); ++i) {
        const RECT& r = ms[i];
        // The distance to the monitor along each axis, zero while the point is within it. The
        // right edge lies outside, hence the extra one: for a monitor from 0 to 1920, x = 1920 is
        // 1 away and x = -5 is 5 away. The squared distances are compared, and on a tie the
        // earlier monitor wins.
        long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
        long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
        long long d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (inside)
        *inside = bestDistance == 0;
    return best;
}

POINT WindowCentre(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
} // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    bool inside = false;
    size_t i = NearestMonitor(point, &inside);
    if (!inside && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (!inside && flags == MONITOR_DEFAULTTOPRIMARY)
        i = 0;
    // The handle is the address of an entry in the list, so it is valid only until the list of
    // monitors is replaced.
    return reinterpret_cast<HMONITOR>(&S().monitors[i]);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    if (!IsLive(hwnd))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(&S().monitors[0]);
    return MonitorFromPoint(WindowCentre(hwnd), flags == MONITOR_DEFAULTTONULL ? MONITOR_DEFAULTTONEAREST : flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info)
{
    auto& ms = S().monitors;
    if (!info)
        return FALSE;
    for (size_t i = 0; i < ms.size(); ++i)
        if (monitor == reinterpret_cast<HMONITOR>(&ms[i])) {
            info->rcMonitor = ms[i];
            info->rcWork = ms[i]; // no taskbar: the work area is the whole monitor
            info->dwFlags = i == 0 ? 1 : 0; // MONITORINFOF_PRIMARY
            return TRUE;
        }
    return FALSE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return S().monitors[0].right - S().monitors[0].left;
    case SM_CYSCREEN: return S().monitors[0].bottom - S().monitors[0].top;
    // The sizes of scroll bar, caption, borders, edge and menu repeat the numbers used in Metrics.
    // They have to be changed together, or programs that compute their layout from these values
    // would miss the real client area.
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return int(S().monitors.size());
    default: return 0;
    }
}

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    // 240 is 0xF0, the same grey with which EnsureSurface fills a new image, so an unpainted area
    // looks like a dialog's face.
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    default: return RGB(192, 192, 192);
    }
}

UINT GetDoubleClickTime() { return 500; }

DWORD GetTickCount()
{
    // Time advances by one with each call and stands still otherwise. Code that waits for an
    // interval of 500 therefore has to ask about 500 times.
    static DWORD ticks = 0;
    return ticks += 1; // virtual clock: monotone, deterministic
}

DWORD GetLastError() { return S().lastError; }
void SetLastError(DWORD error) { S().lastError = error; }

// ============================================================================
// Scroll bars

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    if (!IsLive(hwnd) || !info || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    // The bar number is the index into the window's two sets of scroll data, which is why SB_HORZ
    // and SB_VERT are the only values let through.
    SCROLLINFO& s = hwnd->scroll[bar].info;
    if (info->fMask & SIF_RANGE) {
        s.nMin = info->nMin;
        s.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        s.nPage = info->nPage;
    if (info->fMask & SIF_POS)
        s.nPos = info->nPos;
    if (info->fMask & SIF_TRACKPOS)
        s.nTrackPos = info->nTrackPos;
    // The number of positions, both ends included. The page is cut to it first, because the limit
    // for the position depends on the page.
    int span = s.nMax - s.nMin + 1;
    if (s.nPage > UINT(std::max(0, span)))
        s.nPage = UINT(std::max(0, span));
    // The last position at which a full page still fits. With a range of 0 to 99 and a page of 10
    // it is 99 - 9 = 90, so a request for 95 ends at 90. Without a page the whole range up to 99
    // can be reached.
    int limit = s.nMax - std::max(int(s.nPage) - 1, 0);
    s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, limit));
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
        // A bar is needed only if the page does not show everything: a page of 100 on 0 to 99
        // hides it. SIF_DISABLENOSCROLL keeps the bar even then. A change of position alone does
        // not show or hide it.
        bool needed = s.nMax > s.nMin && (s.nPage == 0 || int(s.nPage) < span);
        if (!needed && (info->fMask & SIF_DISABLENOSCROLL))
            needed = true;
        ShowScrollBar(hwnd, bar, needed ? TRUE : FALSE);
    }
    // ShowScrollBar may have sent WM_SIZE, and a handler may have destroyed the window.
    if (IsLive(hwnd))
        hwnd->frameDirty = true;
    (void)redraw;
    return s.nPos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    if (!IsLive(hwnd) || !info || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    const SCROLLINFO& s = hwnd->scroll[bar].info;
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.nMin;
        info->nMax = s.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = s.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s.nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    if (!IsLive(hwnd) || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    int old = hwnd->scroll[bar].info.nPos;
    SCROLLINFO si;
    // Only the position is marked as given, so range and page stay as they are while the new
    // position is fitted into them.
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    if (!IsLive(hwnd) || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    return hwnd->scroll[bar].info.nPos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (!IsLive(hwnd))
        return FALSE;
    DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
    DWORD old = hwnd->style;
    if (show)
        hwnd->style |= bits;
    else
        hwnd->style &= ~bits;
    // Showing or hiding a bar changes the client area, so the window gets WM_SIZE. If its handler
    // sets up the scroll bar again with the same outcome, the style does not change and the
    // exchange ends here.
    if (old != hwnd->style) {
        InvalidateRect(hwnd, nullptr, TRUE);
        SendSizeAndMove(hwnd, true, false);
    }
    return TRUE;
}

// ============================================================================
// Injected input and test services

namespace ui {

void MouseEvent(UINT message, POINT screen, UINT keyFlags) { detail::MouseEventOver(nullptr, message, screen, keyFlags); }

} // namespace ui

namespace ui::detail {

void MouseEventOver(HWND over, UINT message, POINT screen, UINT keyFlags)
{
    auto& st = S();
    // Position and buttons are recorded before anyone can take the event. GetCursorPos and
    // GetKeyState thus agree with it in the hook and in all the handlers that follow.
    st.cursorPos = screen;
    SetButtonKeyState(message);
    if (st.hook) {
        // The call goes through a copy, because the hook may replace or remove itself while it
        // runs.
        InputHook hook = st.hook;
        if (hook(message, screen, keyFlags, 0))
            return;
    }
    if (TrackingTakesMouse(message, screen))
        return;
    // With the capture set, its holder gets the event directly as a client message. Hit testing,
    // activation, the tests for disabled windows and WM_SETCURSOR are all skipped, so a drag goes
    // on when the pointer leaves the window.
    HWND target = st.capture;
    int hit = HTCLIENT;
    if (!target) {
        // The window the screen shows under the pointer takes it, when the
        // caller knows which one that is.
        const bool shown = over && IsLive(over) && !over->parent && (over->style & WS_VISIBLE) && !over->minimized &&
                           Contains(over->rect, screen);
        target = shown ? DeepestChildAt(over, screen) : WindowFromPoint(screen);
        if (!target)
            return;
        HWND top = TopLevelOf(target);
        if (top->style & WS_DISABLED)
            return; // a modal loop: input is dropped
        // A press anywhere in a window brings it to the front, a press on a
        // disabled control too.
        if (IsButtonDown(message) && !IsPopupWindow(top)) {
            if (st.active != top)
                SetActiveWindow(top);
            // SetActiveWindow does nothing for a window that is already active, so an active
            // window lying behind another is moved to the front here.
            if (IsLive(top) && !st.topLevels.empty() && st.topLevels.front() != top) {
                auto& tl = st.topLevels;
                tl.erase(std::remove(tl.begin(), tl.end(), top), tl.end());
                tl.insert(tl.begin(), top);
            }
        }
        // Tested only now, after activation, so a press on a disabled control still raises its
        // window. The activation handlers may also have destroyed the target.
        if (!IsLive(target) || (target->style & WS_DISABLED))
            return; // a disabled control: input is dropped
        hit = NonClientHit(target, screen);
        // The cursor is chosen before the mouse message itself. The low word carries the part of
        // the window that was hit, the high word the message that caused it.
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(short(hit)), message));
        if (!IsLive(target))
            return;
    }
    if (hit == HTCLIENT) {
        POINT p = screen;
        ScreenToClient(target, &p);
        // Coordinates travel as signed 16-bit values. A captured drag to the left of the window
        // gives x = -5, sent as 0xFFFB, and the receiver must read it back as a signed number.
        SendMessage(target, message, keyFlags, MAKELPARAM(WORD(short(p.x)), WORD(short(p.y))));
        return;
    }
    NonClientMouse(target, hit, message, screen);
}

} // namespace ui::detail

namespace ui {

void MouseWheel(POINT screen, int delta, UINT keyFlags)
{
    auto& st = S();
    st.cursorPos = screen;
    // The low word holds the keys, the high word the signed rotation. One step of -120 is sent as
    // 0xFF88.
    WPARAM w = MAKEWPARAM(WORD(keyFlags), WORD(short(delta)));
    if (st.hook) {
        InputHook hook = st.hook;
        if (hook(WM_MOUSEWHEEL, screen, UINT(w), 0))
            return;
    }
    // A pop-up holding the mouse (a dropped list) takes the wheel wherever
    // the pointer is, as it takes the clicks.
    HWND target = st.capture && IsPopupWindow(st.capture) ? st.capture : WindowFromPoint(screen);
    if (!target || (TopLevelOf(target)->style & WS_DISABLED) || (target->style & WS_DISABLED))
        return;
    // Unlike the other mouse messages, the wheel carries screen coordinates, so a window can pass
    // it on to its parent unchanged.
    SendMessage(target, WM_MOUSEWHEEL, w, MAKELPARAM(WORD(short(screen.x)), WORD(short(screen.y))));
}

void Click(HWND hwnd, POINT client, UINT extraKeyFlags)
{
    if (!IsLive(hwnd))
        return;
    // The screen position is worked out once. If the press moves or closes the window, the release
    // still happens at the same place on the screen. The target is looked up from that position,
    // so a window lying in front receives the click instead.
    POINT p = client;
    ClientToScreen(hwnd, &p);
    MouseEvent(WM_MOUSEMOVE, p, extraKeyFlags);
    MouseEvent(WM_LBUTTONDOWN, p, MK_LBUTTON | extraKeyFlags);
    MouseEvent(WM_LBUTTONUP, p, extraKeyFlags);
}

void RightClick(HWND hwnd, POINT client)
{
    if (!IsLive(hwnd))
        return;
    POINT p = client;
    ClientToScreen(hwnd, &p);
    MouseEvent(WM_MOUSEMOVE, p, 0);
    MouseEvent(WM_RBUTTONDOWN, p, MK_RBUTTON);
    MouseEvent(WM_RBUTTONUP, p, 0);
}

void DoubleClick(HWND hwnd, POINT client)
{
    if (!IsLive(hwnd))
        return;
    POINT p = client;
    ClientToScreen(hwnd, &p);
    MouseEvent(WM_LBUTTONDOWN, p, MK_LBUTTON);
    MouseEvent(WM_LBUTTONUP, p, 0);
    // Looked up after the first click, which may have opened or closed something. Only a class
    // with CS_DBLCLKS gets the double click message, others see a second ordinary press.
    HWND under = S().capture ? S().capture : WindowFromPoint(p);
    bool dbl = under && under->cls && (under->cls->style & CS_DBLCLKS);
    MouseEvent(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, p, MK_LBUTTON);
    MouseEvent(WM_LBUTTONUP, p, 0);
}

namespace {

enum : LRESULT { DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTCHARS = 0x80 };

// Goes round the dialog's direct children that are visible, enabled and marked as tab stops, in
// the order of the child list. A starting window that is not among them leads to the first stop.
void MoveDialogFocus(HWND dlg, HWND from, bool backwards)
{
    std::vector<HWND> stops;
    for (HWND c : dlg->children)
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
    if (stops.empty())
        return;
    auto it = std::find(stops.begin(), stops.end(), from);
    size_t i = it == stops.end() ? 0 : size_t(it - stops.begin());
    size_t n = stops.size();
    // The count is added before subtracting so that the unsigned index cannot drop below zero.
    // With three stops, going back from the first gives (0 + 3 - 1) % 3 = 2, the last one.
    size_t next = it == stops.end() ? 0 : backwards ? (i + n - 1) % n : (i + 1) % n;
    SetFocus(stops[next]);
}

// Keys go to the focused window, or to the active one if nothing has the focus. With neither, the
// result is null and the key is dropped.
HWND KeyTarget() { return S().focus ? S().focus : S().active; }

// Push buttons answer WM_GETDLGCODE with one of these; the dialog manager
// presses the focused one on Return.
constexpr LRESULT kDlgCodeDefPushButton = 0x10, kDlgCodeUndefPushButton = 0x20, kDlgCodeStatic = 0x100;

bool IsPushButton(HWND w)
{
    return IsLive(w) && w->cls && EqualNoCase(w->cls->name, "BUTTON") &&
           (SendMessage(w, WM_GETDLGCODE, 0, 0) & (kDlgCodeDefPushButton | kDlgCodeUndefPushButton)) != 0;
}

// A modal dialog (its own loop runs): the host's accelerators do not reach
// it, and its controls answer their underlined letters without Alt.
HWND EnclosingModalDialog(HWND w)
{
    HWND dlg = EnclosingDialog(w);
    return dlg && IsLive(dlg) && TopLevelOf(dlg)->modal ? dlg : nullptr;
}

// The letter a control's text underlines ("&No" underlines N), upper case, or 0.
unsigned MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                // A doubled ampersand is a literal one. Together with the step of the loop this
                // passes both characters, so "Save && &Quit" yields Q.
                ++i;
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(text[i + 1]);
            return c < 0x80 ? unsigned(std::toupper(c)) : 0;
        }
    return 0;
}

// The dialog manager's answer to an underlined letter: a push button is
// pressed, a check box or radio button takes the focus and is clicked, a
// label or group box gives the focus to the next control that takes it.
// False when no shown, enabled control of the dialog underlines the letter.
bool RunMnemonic(HWND dlg, unsigned ch)
{
    // Letters are folded to upper case because MnemonicOf answers in upper case. Anything but an
    // ASCII letter or digit is refused before the controls are searched.
    if (ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';
    if (ch == 0 || ch >= 0x80 || !std::isalnum(int(ch)))
        return false;
    // A copy, because the messages sent below may change the dialog's children.
    std::vector<HWND> kids(dlg->children.begin(), dlg->children.end());
    for (size_t i = 0; i < kids.size(); ++i) {
        HWND c = kids[i];
        if (!IsLive(c) || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || MnemonicOf(c->text) != ch)
            continue;
        if (c->cls && EqualNoCase(c->cls->name, "STATIC") && (c->style & SS_NOPREFIX))
            continue; // an ampersand shown as it stands underlines nothing
        const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        const bool isButton = c->cls && EqualNoCase(c->cls->name, "BUTTON");
        if (isButton && (code & (kDlgCodeDefPushButton | kDlgCodeUndefPushButton))) {
            SendMessage(c, BM_CLICK, 0, 0);
            return true;
        }
        if (isButton && !(code & kDlgCodeStatic)) {
            // The focus handlers may close the dialog, so the button is tested again before it is
            // clicked.
            SetFocus(c);
            if (IsLive(c))
                SendMessage(c, BM_CLICK, 0, 0);
            return true;
        }
        // A label or group box cannot take the focus itself, so the search goes on behind it in
        // the child list. The letter counts as answered even if no control follows that could take
        // it.
        for (size_t j = i + 1; j < kids.size(); ++j)
            if (IsLive(kids[j]) && (kids[j]->style & WS_TABSTOP) && (kids[j]->style & WS_VISIBLE) &&
                !(kids[j]->style & WS_DISABLED)) {
                SetFocus(kids[j]);
                return true;
            }
        return true;
    }
    return false;
}

enum class FieldKind { None, Edit, List };

FieldKind FieldKindOf(HWND w)
{
    if (!IsLive(w) || !w->cls)
        return FieldKind::None;
    // The kind is decided by the registered class name alone. A window of another class counts as
    // no field, even if it accepts text.
    const std::string& name = w->cls->name;
    if (EqualNoCase(name, "EDIT") || EqualNoCase(name, "CustEdit"))
        return FieldKind::Edit;
    if (EqualNoCase(name, "LISTBOX") || EqualNoCase(name, "COMBOBOX") || EqualNoCase(name, "SysListView32") ||
        EqualNoCase(name, "SysTreeView32"))
        return FieldKind::List;
    return FieldKind::None;
}

bool IsCharacterKey(int vk)
{
    return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == VK_SPACE || (vk >= 0x60 && vk <= 0x6F) ||
           (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

} // namespace

// Tells whether the focused field uses this key itself, in which case the host's shortcuts do not
// get it. The order matters: a drop-down list claims its Alt combinations before the general rule
// gives Alt away, and the movement keys are claimed before Ctrl is looked at, so Ctrl+Left also
// stays with the field.
bool FieldTakesKey(HWND focus, int vk)
{
    const FieldKind kind = FieldKindOf(focus);
    if (kind == FieldKind::None)
        return false;
    const auto& keys = S().keys;
    // A drop-down list opens and closes with F4, Alt+Down and Alt+Up.
    if (EqualNoCase(focus->cls->name, "COMBOBOX") &&
        (vk == VK_F4 || (keys[VK_MENU] && (vk == VK_DOWN || vk == VK_UP))))
        return true;
    if (keys[VK_MENU])
        return false; // Alt combinations are the menus' and the window's
    const bool control = keys[VK_CONTROL] != 0;
    switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_RETURN: case VK_ESCAPE:
        return true;
    case VK_DELETE: case VK_BACK:
        return kind == FieldKind::Edit;
    default:
        break;
    }
    // With Ctrl held, an edit field keeps only the five editing shortcuts. Ctrl+S goes on to the
    // host, and so does Ctrl+C while a list has the focus.
    if (control)
        return kind == FieldKind::Edit && (vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z');
    return IsCharacterKey(vk);
}

// Offers a key press to one taker after another and stops at the first that accepts: the hook, the
// host's shortcuts, a dialog's underlined letters, the dialog keys, and at last the window with
// the focus.
void KeyDown(int vk)
{
    auto& st = S();
    if (vk < 0 || vk > 255)
        return;
    // Recorded before anything else, so pressing Alt already counts as Alt being held when the
    // state is read below. The key is marked even if the hook then takes the event.
    st.keys[vk] = 0x80;
    if (st.hook) {
        InputHook hook = st.hook;
        if (hook(WM_KEYDOWN, st.cursorPos, 0, vk))
            return;
    }
    bool alt = st.keys[VK_MENU] != 0;
    bool system = vk == VK_MENU || vk == VK_F10 || alt;
    // A modal dialog's loop answers its own keys: the host's shortcuts wait.
    HWND modalDialog = EnclosingModalDialog(KeyTarget());
    if (st.keyTranslator && !modalDialog && !FieldTakesKey(KeyTarget(), vk)) {
        KeyTranslator translator = st.keyTranslator;
        if (translator(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk))
            return;
    }
    HWND target = KeyTarget();
    if (!target)
        return;
    if (system) {
        // Alt with a letter presses what a modal dialog underlines with it.
        if (HWND dlg = EnclosingModalDialog(target); dlg && alt && vk != VK_MENU && RunMnemonic(dlg, unsigned(vk)))
            return;
        // The low bits hold a repeat count of one. Bit 29 tells that Alt is held, which separates
        // Alt combinations from a bare F10.
        SendMessage(target, WM_SYSKEYDOWN, WPARAM(vk), alt ? (1 | (1 << 29)) : 1);
        return;
    }
    HWND dlg = EnclosingDialog(target);
    if (dlg && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB)) {
        // The focused control is asked whether it wants the key for itself. If the dialog itself
        // has the focus, there is no control to ask and the dialog keys apply.
        LRESULT code = target == dlg ? 0 : SendMessage(target, WM_GETDLGCODE, WPARAM(vk), 0);
        // A control that wants all keys keeps Return, Escape and Tab. One that wants only Tab
        // still leaves the other two to the dialog.
        if (!(code & DLGC_WANTALLKEYS) && !(vk == VK_TAB && (code & DLGC_WANTTAB))) {
            if (vk == VK_TAB) {
                MoveDialogFocus(dlg, target, st.keys[VK_SHIFT] != 0);
            } else {
                // Return presses the push button that has the focus, else
                // the dialog's default button (DM_GETDEFID), else OK.
                int id = IDCANCEL;
                if (vk == VK_RETURN) {
                    id = IDOK;
                    if (target != dlg && target->parent == dlg && IsPushButton(target)) {
                        id = int(target->id);
                    } else {
                        const LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
                        if (HIWORD(def) == DC_HASDEFID)
                            id = int(LOWORD(def));
                    }
                }
                HWND button = GetDlgItem(dlg, id);
                // A disabled button swallows the key. If the dialog has no control with this id,
                // the command is sent all the same with a null handle, so Escape works in a dialog
                // without a Cancel button.
                if (button && !IsWindowEnabled(button))
                    return;
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            }
            return;
        }
    }
    SendMessage(target, WM_KEYDOWN, WPARAM(vk), 1);
    // The translation of the keys that produce characters.
    int ch = vk == VK_RETURN ? 13 : vk == VK_BACK ? 8 : vk == VK_ESCAPE ? 27 : vk == VK_TAB ? 9 : 0;
    // Only Return, Backspace, Escape and Tab produce a character here. Pressing a letter key sends
    // no WM_CHAR: text has to come through Char or TypeText.
    if (ch && IsLive(target))
        SendMessage(target, WM_CHAR, WPARAM(ch), 1);
}

void KeyUp(int vk)
{
    auto& st = S();
    if (vk < 0 || vk > 255)
        return;
    // Read before the key is cleared, so releasing Alt itself is still reported as a system key
    // with bit 29 set. Releases go straight to the window, and neither the hook nor the host's
    // shortcuts see them.
    bool alt = st.keys[VK_MENU] != 0;
    st.keys[vk] = 0;
    HWND target = KeyTarget();
    if (!target)
        return;
    if (vk == VK_MENU || vk == VK_F10 || alt)
        SendMessage(target, WM_SYSKEYUP, WPARAM(vk), LPARAM(0xC0000001u) | (alt ? (1 << 29) : 0));
    else
        SendMessage(target, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001u));
}

void KeyPress(int vk)
{
    KeyDown(vk);
    KeyUp(vk);
}

void Char(unsigned int ch)
{
    HWND target = KeyTarget();
    if (!target)
        return;
    // In a modal dialog a letter that the focused control does not type is
    // the underlined letter of a control ("n" answers "&No").
    if (HWND dlg = EnclosingModalDialog(target); dlg && !S().keys[VK_MENU] && !S().keys[VK_CONTROL]) {
        // If the dialog itself has the focus, nothing can be typed and each letter counts as an
        // underlined one. An edit field that asks for characters keeps them.
        const LRESULT code = target == dlg ? 0 : SendMessage(target, WM_GETDLGCODE, 0, 0);
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && RunMnemonic(dlg, ch))
            return;
    }
    SendMessage(target, WM_CHAR, WPARAM(ch), 1);
}

void TypeText(const std::string& text)
{
    // Decode UTF-8 into code points; each becomes one WM_CHAR.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned int cp = c;
        size_t len = 1;
        if (c >= 0xF0 && i + 3 < text.size() + 0) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            // The lead byte gives the upper bits and each following byte adds six. The bytes C3 A9
            // become (3 << 6) | 0x29 = 0xE9, the letter é.
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            len = 2;
        }
        Char(cp);
        i += len;
    }
}

// Delivers what is queued, including messages that handlers post while it runs, then paints once.
// It does not wait for new input, and the result counts only delivered messages.
int PumpMessages()
{
    int delivered = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Fetching the message with PM_REMOVE has cleared the flag. The exit code was not
            // touched, so the caller's loop gets the same quit message again.
            S().quit = true; // keep it for the caller's loop
            break;
        }
        DispatchMessage(&m);
        ++delivered;
    }
    PaintAll();
    return delivered;
}

void PaintAll()
{
    // A copy of the list, since paint handlers may open or close windows. Those closed meanwhile
    // are skipped.
    for (HWND top : std::vector<HWND>(S().topLevels))
        if (IsLive(top))
            UpdateWindow(top);
}

HCURSOR CurrentCursor() { return S().cursor; }

int CursorId(HCURSOR cursor)
{
    for (auto& c : S().cursors)
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor)
            return c->id;
    return 0;
}

HINSTANCE CursorModule(HCURSOR cursor)
{
    for (auto& c : S().cursors)
        if (reinterpret_cast<HCURSOR>(c.get()) == cursor)
            return c->module;
    return nullptr;
}

HWND HostMainWindow()
{
    auto& st = S();
    // The window is made on first use and again after it was destroyed, as DestroyInner clears the
    // stored handle. It starts hidden, because WS_VISIBLE is not among its styles.
    if (!IsLive(st.hostMain)) {
        const RECT& r = st.hostMainRect;
        st.hostMain = CreateWindowEx(0, "ZavaHostMain", "zavahost", WS_POPUP, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    }
    return st.hostMain;
}

void SetHostMainWindow(HWND hwnd)
{
    if (IsLive(hwnd))
        S().hostMain = hwnd;
}

void SetHostMainWindowRect(const RECT& rect)
{
    // The rectangle is kept even if there is no window yet, and HostMainWindow uses it when it
    // makes one.
    S().hostMainRect = rect;
    if (IsLive(S().hostMain))
        MoveWindow(S().hostMain, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

RECT MonitorRect() { return S().monitors[0]; }
void SetMonitorRect(const RECT& rect) { S().monitors = {rect}; }
std::vector<RECT> MonitorRects() { return S().monitors; }
void SetMonitorRects(const std::vector<RECT>& rects)
{
    // An empty list is ignored. GetSystemMetrics and MonitorFromWindow read the first entry
    // without a test, so there must be at least one monitor.
    if (!rects.empty())
        S().monitors = rects;
}

int TopLevelWindows(HWND* out, int maxCount)
{
    int n = 0;
    for (HWND w : S().topLevels) {
        // Counting goes on beyond maxCount, so the result is the full number of windows and may
        // exceed what was stored. A null array can be passed to ask for the number alone.
        if (out && n < maxCount)
            out[n] = w;
        ++n;
    }
    return n;
}

// Brings the shared state back to that of a fresh start, except that built-in classes and cursor
// objects stay. Windows go before the classes they point to, and owned ones may vanish along with
// their owner during the loop, hence the liveness test.
void ResetForTests()
{
    auto& st = S();
    ResetModal();
    ResetProgress();
    ResetIconify();
    for (HWND w : std::vector<HWND>(st.topLevels))
        if (IsLive(w))
            DestroyWindow(w);
    ResetMenus();
    ResetDragDrop();
    st.classes.erase(std::remove_if(st.classes.begin(), st.classes.end(),
                                    [](const std::unique_ptr<WindowClass>& c) { return !c->builtIn; }),
                     st.classes.end());
    // Emptied only after the windows are gone, because their handlers may still post messages or
    // ask to quit during the destruction above. The spy and the hook are removed later still, so a
    // spy sees the closing messages.
    st.queue.clear();
    st.quit = false;
    st.focus = st.active = st.capture = nullptr;
    st.cursor = nullptr;
    st.cursorPos = POINT{0, 0};
    st.monitors = {RECT{0, 0, 1920, 1080}};
    ResetTracking();
    st.hostMainRect = RECT{0, 0, 1920, 1080};
    st.spy = nullptr;
    st.hook = nullptr;
    st.keyTranslator = nullptr;
    std::fill(std::begin(st.keys), std::end(st.keys), BYTE(0));
    st.lastError = 0;
    ResetGdi();
}

void SetMessageSpy(MessageSpy spy) { S().spy = std::move(spy); }

void SetKeyTranslator(KeyTranslator translator) { S().keyTranslator = std::move(translator); }

} // namespace ui
