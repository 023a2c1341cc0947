// The framework's window classes over the one window layer: command targets
// with message maps, CWnd, device contexts and drawing objects, image lists,
// menus and the list, list box and edit controls.
//
// A CWnd is attached to its window while the window is created (before
// WM_NCCREATE), so its message map sees every message; windows of other
// classes (list views, edits) are subclassed the same way, the original
// procedure staying behind Default(). A message map lists handlers per
// message, command id (or id range) and notification; maps chain to the base
// class's map. A control's notification reaches the control first
// (ON_NOTIFY_REFLECT, e.g. LVN_BEGINDRAG) and its parent's map only when the
// control did not take it. When the window goes (WM_NCDESTROY) the object is
// detached and PostNcDestroy runs.
//
// FromHandle gives the attached object of a window or a temporary one; the
// same holds for drawing objects. Temporary objects never destroy what they
// wrap.
#pragma once

#include <string>

#include "host/ui/AfxObject.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

// ---- small value types ----
class CPoint : public POINT {
public:
    // Sets neither coordinate itself, so assign the point before reading it when it is declared
    // without an initialiser.
    CPoint() = default;
    CPoint(int x0, int y0) { x = x0, y = y0; }
    CPoint(POINT p) : POINT(p) {}
    CPoint operator+(const SIZE& s) const { return CPoint(x + s.cx, y + s.cy); }
    // Subtracting takes a POINT and adding takes a SIZE, yet both answer a CPoint, so a distance
    // between two points comes back as a CPoint whose x and y are the offsets.
    CPoint operator-(const POINT& p) const { return CPoint(x - p.x, y - p.y); }
    void Offset(int dx, int dy) { x += dx, y += dy; }
    bool operator==(const POINT& p) const { return x == p.x && y == p.y; }
};

class CSize : public SIZE {
public:
    CSize() = default;
    CSize(int w, int h) { cx = w, cy = h; }
    CSize(SIZE s) : SIZE(s) {}
    bool operator==(const SIZE& s) const { return cx == s.cx && cy == s.cy; }
};

class CRect : public RECT {
public:
    CRect() = default;
    CRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    CRect(const RECT& r) : RECT(r) {}
    // Builds the far edges from the size, so a corner of (10,20) with a size of 30 by 40 gives
    // right 40 and bottom 60.
    CRect(POINT topLeft, SIZE size) { left = topLeft.x, top = topLeft.y, right = left + size.cx, bottom = top + size.cy; }
    // Negative when the edges are swapped, since nothing in the constructors puts them in order.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the fraction: edges 0 and 5 give a centre of 2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Half-open: the left and top edges are inside, the right and bottom ones are not. A rectangle
    // from 0 to 10 contains 0 and 9 but not 10, so adjoining rectangles never both claim a point.
    // A rectangle with swapped edges contains nothing.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    // Moves both edges of an axis, so the extent grows by twice the amount: 10 to 20 inflated by 3
    // becomes 7 to 23, which is 16 wide.
    void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
    // Nothing stops the edges from crossing. A width of 10 deflated by 6 turns 0 to 10 into 6 to
    // 4, so Width() is -2 and IsRectEmpty() answers true.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void NormalizeRect();
    // The result is written into this rectangle. The leading :: is needed because the member hides
    // the global function of the same name.
    bool IntersectRect(const RECT& a, const RECT& b) { return ::IntersectRect(this, &a, &b) != FALSE; }
    bool UnionRect(const RECT& a, const RECT& b) { return ::UnionRect(this, &a, &b) != FALSE; }
    // Lets a CRect be passed without & where a RECT pointer is expected. The pointer is the object
    // itself, so a callee that writes through it changes this rectangle.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }
};

// ---- command targets and message maps ----
class CCmdTarget;
// One signature for every table row, whatever arguments the handler takes; the row's lambda
// unpacks wParam and lParam and packs the result.
typedef LRESULT (*AFX_MSG_THUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

// One row of a message map. Rows for plain window messages leave the code and both ids at zero;
// rows for commands and notifications use them to tell senders apart.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // the message (WM_COMMAND, WM_NOTIFY or OCM_NOTIFY for those kinds)
    UINT nCode;     // notification code of commands and notifications
    UINT nID;       // first control or command id
    // The macros for a single id store that id here as well as in nID, so a single id is simply a
    // range of one.
    UINT nLastID;   // last id of a range
    AFX_MSG_THUNK pfn;  // null ends a table
};
// The link to the base map is a function and not a pointer to data, because each map is a static
// local inside its class's GetThisMessageMap and can be reached by calling it.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // The first entry of this object's maps (own first, then the bases') that
    // matches; null when none does.
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;

protected:
    // Static, so a derived class's map can name its base's without an object. The virtual
    // GetMessageMap then finds the map of the object's real class, where a lookup has to start.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Leaves protected access in force, so members declared after it in a class are protected until
// another access specifier appears.
#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens GetThisMessageMap and its entry array and leaves both unclosed, so it must be paired with
// END_MESSAGE_MAP and have nothing but entry macros between. ThisClass gives the thunks their
// target type and TheBaseClass is used by the closing macro. As the rows' lambdas sit inside a
// member function, they may call the class's protected handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                              \
    {                                                                            \
        using ThisClass [[maybe_unused]] = theClass;                            \
        using TheBaseClass = baseClass;                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the row with a null pfn that ends the table, so a map without entries is still a valid
// array. It then ties the table to the base class's map and closes the function.
#define END_MESSAGE_MAP()                                                                     \
    {0, 0, 0, 0, nullptr}                                                                     \
    }                                                                                         \
    ;                                                                                         \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                       \
    }

// The target is cast to the class that owns the map, and the handler is found by name at compile
// time. A derived class that declares a handler with the same name therefore needs its own map row
// to have it called. The body is a single macro argument, so a comma outside parentheses would
// split it.
#define AFX_THUNK(body) [](CCmdTarget* _t, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { \
    [[maybe_unused]] auto* self = static_cast<ThisClass*>(_t);                                               \
    body                                                                                                       \
}
// Takes each half as a signed 16-bit number. During mouse capture, or on a monitor to the left of
// the primary one, coordinates can be negative: a low word of 0xFFF6 is x = -10, not 65526.
#define AFX_POINT CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))
#define AFX_MOUSE(msg, fn) {msg, 0, 0, 0, AFX_THUNK(self->fn(UINT(wParam), AFX_POINT); return 0;)},
// The key or character is in wParam. The low word of lParam is the repeat count and the high word
// the flags, so 0x00390001 reaches the handler as count 1 and flags 0x39.
#define AFX_KEY(msg, fn) \
    {msg, 0, 0, 0, AFX_THUNK(self->fn(UINT(wParam), UINT(LOWORD(lParam)), UINT(HIWORD(lParam))); return 0;)},

// Passes on just the one result that matters: -1 makes the window's creation fail, and anything
// else the handler answers is turned into 0 so creation goes on.
#define ON_WM_CREATE() \
    {WM_CREATE, 0, 0, 0, AFX_THUNK(return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)) == -1 ? -1 : 0;)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_THUNK(self->OnDestroy(); return 0;)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_THUNK(self->OnClose(); return 0;)},
// The lParam halves are the new client width and height, not the size of the whole window.
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, AFX_THUNK(self->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_THUNK(self->OnPaint(); return 0;)},
// The handler's own answer is returned: nonzero means the background has been erased, zero leaves
// it marked for erasing when painting begins.
#define ON_WM_ERASEBKGND() \
    {WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(return self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));)},
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY(WM_SYSKEYUP, OnSysKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
// The low word is the scroll code and the high word a thumb position of 16 bits, so a position of
// 70000 would arrive as 4464; with longer ranges read the position through GetScrollInfo. For the
// window's own bar lParam is null, and so is the handler's scroll bar pointer.
#define ON_WM_HSCROLL()                                                                                  \
    {WM_HSCROLL, 0, 0, 0,                                                                                \
     AFX_THUNK(self->OnHScroll(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),                               \
                               reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); \
               return 0;)},
#define ON_WM_VSCROLL()                                                                                  \
    {WM_VSCROLL, 0, 0, 0,                                                                                \
     AFX_THUNK(self->OnVScroll(UINT(LOWORD(wParam)), UINT(HIWORD(wParam)),                               \
                               reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))); \
               return 0;)},
// The rotation has to be read as signed: a high word of 0xFF88 is -120, one notch towards the
// user. Unlike the button and move messages, the point is in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                              \
    {WM_MOUSEWHEEL, 0, 0, 0,                                                                            \
     AFX_THUNK(return self->OnMouseWheel(UINT(LOWORD(wParam)), short(HIWORD(wParam)), AFX_POINT);)},
// The hit-test code goes through short so that negative codes keep their value: 0xFFFE becomes
// 0xFFFFFFFE, which equals UINT(HTERROR). A TRUE answer stops further cursor handling.
#define ON_WM_SETCURSOR()                                                                          \
    {WM_SETCURSOR, 0, 0, 0,                                                                        \
     AFX_THUNK(return self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),          \
                                        UINT(short(LOWORD(lParam))), UINT(HIWORD(lParam)));)},
// The window passed is the other one taking part in the change, and it may be null. The high word
// of wParam tells whether the window is minimised.
#define ON_WM_ACTIVATE()                                                                                  \
    {WM_ACTIVATE, 0, 0, 0,                                                                                \
     AFX_THUNK(self->OnActivate(UINT(LOWORD(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),  \
                                BOOL(HIWORD(wParam))); return 0;)},
// The handler gets the window that is losing the focus, which can be null.
#define ON_WM_SETFOCUS() \
    {WM_SETFOCUS, 0, 0, 0, AFX_THUNK(self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)},
// The reverse of ON_WM_SETFOCUS: the handler gets the window about to receive the focus, again
// possibly null.
#define ON_WM_KILLFOCUS() \
    {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return 0;)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AFX_THUNK(self->OnTimer(UINT_PTR(wParam)); return 0;)},
// The point is in screen coordinates. When the menu is asked for from the keyboard both halves are
// 0xFFFF, which the signed reading turns into (-1,-1), and the handler has to choose a place
// itself.
#define ON_WM_CONTEXTMENU() \
    {WM_CONTEXTMENU, 0, 0, 0, AFX_THUNK(self->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), AFX_POINT); return 0;)},
// The window passed is the one gaining the capture. A handler that tracks a drag should end it
// here, since the capture can be taken away without a button-up message.
#define ON_WM_CAPTURECHANGED() \
    {WM_CAPTURECHANGED, 0, 0, 0, AFX_THUNK(self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return 0;)},
#define ON_WM_ENTERSIZEMOVE() {WM_ENTERSIZEMOVE, 0, 0, 0, AFX_THUNK(self->OnEnterSizeMove(); return 0;)},
#define ON_WM_EXITSIZEMOVE() {WM_EXITSIZEMOVE, 0, 0, 0, AFX_THUNK(self->OnExitSizeMove(); return 0;)},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, AFX_THUNK(return LRESULT(self->OnGetDlgCode());)},
// Commands: menu items, accelerators and control clicks (notification 0).
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, UINT(id), UINT(id), AFX_THUNK(self->fn(); return 0;)},
// One handler serves the whole range and receives the chosen id, so for ids 100 to 109 it can
// subtract 100 to get an index from 0 to 9.
#define ON_COMMAND_RANGE(first, last, fn) \
    {WM_COMMAND, 0, UINT(first), UINT(last), AFX_THUNK(self->fn(UINT(LOWORD(wParam))); return 0;)},
// Matches on the notification code a control sends with WM_COMMAND. The handler is told neither
// code nor control, so it suits a handler written for one known control.
#define ON_CONTROL(code, id, fn) {WM_COMMAND, UINT(code), UINT(id), UINT(id), AFX_THUNK(self->fn(); return 0;)},
// The handler gets the two parameters unpacked by nobody, and its result is returned to the sender
// unchanged.
#define ON_MESSAGE(msg, fn) {UINT(msg), 0, 0, 0, AFX_THUNK(return self->fn(wParam, lParam);)},
// The result starts at 0, so a handler that has nothing to say need not write it. For many codes
// the NMHDR is the head of a larger structure, and the handler casts the pointer to the one that
// belongs to the code.
#define ON_NOTIFY(code, id, fn)                                                        \
    {WM_NOTIFY, UINT(code), UINT(id), UINT(id), AFX_THUNK(LRESULT result = 0;          \
                                                         self->fn(reinterpret_cast<NMHDR*>(lParam), &result); \
                                                         return result;)},
// The row carries no id, because the control handles its own notification and is itself the
// sender. Filing it under OCM_NOTIFY keeps it apart from WM_NOTIFY messages that the control's own
// children send.
#define ON_NOTIFY_REFLECT(code, fn)                                          \
    {OCM_NOTIFY, UINT(code), 0, 0, AFX_THUNK(LRESULT result = 0;             \
                                            self->fn(reinterpret_cast<NMHDR*>(lParam), &result); \
                                            return result;)},

class CDC;
class CScrollBar;
class CMenu;
class CFont;

// ---- windows ----
class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    // Makes an object without a window; the handle stays null until a window is created, attached
    // or subclassed.
    CWnd() = default;
    // Destroys the window when this object is still attached to it.
    ~CWnd() override;
    // Copying is ruled out because two objects would hold one window, and each destructor would
    // try to destroy it.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }

    // The attached object of a window, else a temporary one (null for null).
    static CWnd* FromHandle(HWND hwnd);
    // Only an attached object.
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    // Lets the window outlive the object: once detached, the destructor has no window to destroy.
    HWND Detach();
    // Routes an existing window's messages through this object.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, void* context = nullptr);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* param = nullptr);
    // As in CreateWindowEx, the menu argument doubles as the control id for child windows and is a
    // real menu handle for others. This is the overload a derived class can override; overriding
    // it hides the RECT version unless that is brought in with a using declaration.
    virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU idOrMenu, void* param = nullptr);
    virtual BOOL DestroyWindow();
    // The structure is passed by reference, so an override can change the class, style or position
    // before the window exists.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Runs after the window has gone; classes that delete themselves do it here.
    virtual void PostNcDestroy() {}

    // Message routing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Whether the message was handled and what it answered are kept apart, since 0 is a proper
    // result for many handled messages.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The low word of wParam is the command id and the high word the notification code; lParam is
    // the control's window, or null for a menu or accelerator.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification of this control, offered before the parent's map.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled.
    LRESULT Default();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Returns before the message is handled, unlike SendMessage, so anything lParam points to must
    // stay alive until then; a pointer to a local variable will not do.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Attributes and geometry.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    CWnd* GetTopWindow() const;
    void SetWindowText(const char* text);
    int GetWindowText(char* buffer, int maxCount) const;
    std::string GetWindowTextString() const;
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // Painting.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
    void UpdateWindow();
    // The defaults repaint at once, background included, where Invalidate leaves the painting to a
    // later WM_PAINT. With neither rectangle nor region the whole client area is redrawn.
    BOOL RedrawWindow(LPCRECT rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // Each DC obtained here has to be given back with ReleaseDC; CClientDC does this by scope.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // Input.
    CWnd* SetCapture();
    static CWnd* GetCapture();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();

    // Scroll bars of the window itself. The scroll limit is the largest
    // position at which a whole page fits.
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL);
    // With a range of 0 to 99 and a page of 10 the limit is 90, as positions 90 to 99 make up the
    // last full page. Clamping to the range's maximum instead would scroll past the content.
    int GetScrollLimit(int bar);
    int GetScrollPos(int bar) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    void ShowScrollBar(UINT bar, BOOL show = TRUE);

    // Menus.
    BOOL SetMenu(CMenu* menu);
    // Needed after changing the items of a menu bar already on show, because the bar does not
    // redraw itself.
    void DrawMenuBar();

protected:
    DECLARE_MESSAGE_MAP()

    // Default handlers: the window's default handling.
    int OnCreate(LPCREATESTRUCT) { return int(Default()); }
    // These handlers are not virtual. A derived class declares one of the same name and adds the
    // matching map row; calling the base version from it runs the default handling. As Default()
    // takes no arguments, changing the handler's own parameters does not change what the default
    // handling sees.
    void OnDestroy() { Default(); }
    // The default handling of WM_CLOSE destroys the window, so a derived handler keeps the window
    // open by not calling this.
    void OnClose() { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    // A derived handler must either call this or construct a CPaintDC. If it does neither, the
    // update region stays invalid and WM_PAINT keeps coming.
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return BOOL(Default()); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnMButtonDown(UINT, CPoint) { Default(); }
    void OnMButtonUp(UINT, CPoint) { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnSysKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnContextMenu(CWnd*, CPoint) { Default(); }
    void OnCaptureChanged(CWnd*) { Default(); }
    void OnEnterSizeMove() { Default(); }
    void OnExitSizeMove() { Default(); }
    UINT OnGetDlgCode() { return UINT(Default()); }

    WNDPROC m_pfnSuper = nullptr;  // the procedure behind a subclassed window

private:
    // The window procedure is a plain function, as the system calls it without an object, so it
    // needs friendship to reach the private attaching step and message state.
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    void AttachCreated(HWND hwnd);
    // The message in its raw form. Handlers receive unpacked arguments, so Default() could not
    // otherwise know which message it stands for.
    MSG m_currentMsg;
    // Marks a wrapper made by FromHandle, which must not destroy the window it stands for.
    bool m_temporary = false;
};

// The window procedure of every window a CWnd is attached to.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window class of the framework with the given style, cursor, background
// and icon (registered on first use); answers its name.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

// Adds no members of its own; it serves as the parameter type of the scroll handlers. Without its
// own DECLARE_DYNAMIC it shares CWnd's runtime class.
class CScrollBar : public CWnd {};

// ---- drawing objects ----
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return this ? m_hObject : nullptr; }
    operator HGDIOBJ() const { return m_hObject; }
    // The inline creators of the derived classes pass their new handle straight in here, so the
    // object becomes the owner of what it creates.
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    // An object must be out of every DC before it is deleted, so select the previous one back
    // first.
    BOOL DeleteObject();
    int GetObject(int size, void* out) const { return ::GetObject(m_hObject, size, out); }
    static CGdiObject* FromHandle(HGDIOBJ object);

protected:
    // The temporary wrapper of a handle (kept until the handle dies).
    template <class T>
    static T* Temporary(HGDIOBJ object, const CRuntimeClass* cls);
    bool m_temporary = false;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor cannot answer failure, so the result of CreatePen is dropped here; check the
    // handle where it matters.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    // The :: matters: without it the name would refer to this member and not to the GDI function.
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    // Explicit because COLORREF is a plain number, and any integer could otherwise turn into a
    // brush unnoticed.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    // A null description fails here, before GDI is called.
    BOOL CreateFontIndirect(const LOGFONT* lf) { return lf && Attach(::CreateFontIndirect(lf)); }
    int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    // The bitmap takes the format of what the DC currently holds. A fresh memory DC holds a
    // monochrome bitmap of one pixel, so pass the window's or screen's DC to get a colour bitmap.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Each row of the bits is padded to a multiple of 16 bits: a monochrome row of 17 pixels needs
    // 3 bytes but takes up 4. With null bits the contents start undefined.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
    {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    // A bitmap of the framework's resource module (AfxGetResourceHandle).
    BOOL LoadBitmap(UINT id);
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    operator HRGN() const { return m_hObject; }
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode)
    {
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // Writes into this object's region, which must already exist; an empty CRgn first needs
    // something like CreateRectRgn(0, 0, 0, 0). The second source may be null for RGN_COPY. The
    // answer is the kind of region produced, or ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode)
    {
        return ::CombineRgn(m_hObject, a ? a->m_hObject : nullptr, b ? b->m_hObject : nullptr, mode);
    }
    // Overwrites an existing region rather than creating one, and source must not be null.
    int CopyRgn(const CRgn* source) { return ::CombineRgn(m_hObject, source->m_hObject, nullptr, RGN_COPY); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(m_hObject, dx, dy); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(m_hObject, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(m_hObject, p.x, p.y); }
    BOOL RectInRegion(LPCRECT rect) const { return ::RectInRegion(m_hObject, rect); }
    int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(m_hObject, rect); }
    static CRgn* FromHandle(HRGN region);
};

// ---- device contexts ----
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    // Deletes a DC it created (CreateCompatibleDC); attached DCs are detached first by their owners.
    ~CDC() override;
    // A copy would hold the same DC, and both objects could end up deleting it.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    // Callers test the pointer first: a member function cannot be reached
    // through a null object, so the handle is all there is to answer.
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);
    BOOL Attach(HDC hdc);
    HDC Detach();
    // A new memory DC has a drawing surface of a single monochrome pixel, so select a bitmap into
    // it before drawing.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Answers a level to hand to RestoreDC, which brings back selections, colours, clipping and
    // origin together; -1 there restores the most recent save.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

    // Selection answers the previous object (a temporary wrapper).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Bitmaps can be selected into memory DCs only, and into one DC at a time.
    CBitmap* SelectObject(CBitmap* bitmap);
    // Answers the raw previous handle with no wrapper. Keep it, and select it back before deleting
    // the object put in here.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // Stock objects belong to the system, so there is nothing to delete after use.
    CGdiObject* SelectStockObject(int index);

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    CPoint SetViewportOrg(int x, int y);

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // The end point itself is not drawn: from (0,0) to (5,0) covers x 0 to 4. Joined lines rely on
    // the next segment drawing that pixel.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    // Closes the figure from the last point to the first and fills it with the current brush;
    // Polyline does neither.
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
    // The two points need not lie on the ellipse: the arc runs between the rays from the centre
    // through them, counterclockwise unless the DC's arc direction was changed.
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
    {
        return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Arc(LPCRECT r, POINT start, POINT end)
    {
        return ::Arc(m_hDC, r->left, r->top, r->right, r->bottom, start.x, start.y, end.x, end.y);
    }
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush->m_hObject); }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    // Draws a border one unit wide with the brush; the selected pen plays no part.
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush->m_hObject); }
    BOOL FillRgn(CRgn* region, CBrush* brush) { return ::FillRgn(m_hDC, region->m_hObject, brush->m_hObject); }
    // Answers CLR_INVALID for a point outside the clipping region, so compare with that before
    // using the colour.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
    BOOL FloodFill(int x, int y, COLORREF border) { return ::FloodFill(m_hDC, x, y, border); }
    // The source may be null for raster operations that need none, such as PATCOPY or BLACKNESS.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    // Source and destination sizes may differ, in which case the image is stretched. With
    // AC_SRC_ALPHA the source colours must already be multiplied by their alpha.
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION bf)
    {
        return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, bf);
    }
    BOOL DrawState(CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr);
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL TextOut(int x, int y, const char* text, int length) { return ::TextOut(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const std::string& text) { return TextOut(x, y, text.c_str(), int(text.size())); }
    // A length of -1 means the text is null-terminated. With DT_CALCRECT nothing is drawn and rect
    // is changed to fit the text, so it must be writable.
    int DrawText(const char* text, int length, LPRECT rect, UINT format)
    {
        return ::DrawText(m_hDC, text, length, rect, format);
    }
    CSize GetTextExtent(const char* text, int length) const;
    CSize GetTextExtent(const std::string& text) const { return GetTextExtent(text.c_str(), int(text.size())); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }
    // A null region removes the clipping. The DC works with a copy, so the region can be deleted
    // straight afterwards.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? region->m_hObject : nullptr); }
    int SelectClipRgn(CRgn* region, int mode)
    {
        return ::ExtSelectClipRgn(m_hDC, region ? region->m_hObject : nullptr, mode);
    }
    // Can only narrow the clipping; to widen it again use SelectClipRgn(nullptr) or restore a
    // saved state.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

protected:
    bool m_temporary = false;
    // Set apart from attached DCs, because those from GetDC or BeginPaint go back through
    // ReleaseDC or EndPaint and must not be deleted.
    bool m_owned = false;  // created here: deleted here
};

// Begin/EndPaint for a window's paint handler.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    // Meant for the WM_PAINT handler alone: beginning to paint validates the update region, which
    // ends the WM_PAINT requests.
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Its rcPaint is the area that needs drawing. EndPaint takes the same structure, so leave it
    // unchanged while the object lives.
    PAINTSTRUCT m_ps;

protected:
    // Kept because ending the paint needs the window as well as the structure.
    HWND m_hWnd;
};

// GetDC/ReleaseDC of a window's client area.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    // Keep the object local and short-lived, since the DC is held until it is destroyed.
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// ---- image lists ----
class CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    // The list goes with the object, so the object has to outlive any control still drawing from
    // the list.
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return this ? m_hImageList : nullptr; }
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    int Add(CBitmap* image, CBitmap* mask);
    // Takes the pixels of maskColor as transparent in place of a separate mask. A strip is cut by
    // the list's image width: a 64 pixel bitmap in a list 16 wide adds 4 images, and the index of
    // the first is answered.
    int Add(CBitmap* image, COLORREF maskColor);
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL Draw(CDC* dc, int image, POINT p, UINT style)
    {
        return ImageList_Draw(m_hImageList, image, dc->m_hDC, p.x, p.y, style);
    }
};

// ---- menus ----
class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    // Destroys a menu this object still holds.
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return this ? m_hMenu : nullptr; }
    static CMenu* FromHandle(HMENU menu);
    BOOL Attach(HMENU menu);
    // A menu set on a window or appended as a submenu is destroyed along with its owner. Detach it
    // then, or this object's destructor would destroy it a second time.
    HMENU Detach();
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    // With MF_POPUP the second argument is the submenu's handle cast to a number. The defaults
    // allow AppendMenu(MF_SEPARATOR).
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu = 0, const char* text = nullptr)
    {
        return ::AppendMenu(m_hMenu, flags, idOrSubmenu, text);
    }
    // Whether item is an id or a position depends on MF_BYCOMMAND or MF_BYPOSITION in flags; with
    // neither it is an id. Answers the previous state, or UINT(-1) when the item does not exist.
    UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
    UINT CheckMenuItem(UINT item, UINT flags) { return UINT(::CheckMenuItem(m_hMenu, item, flags)); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    // Answers UINT(-1) for an item that opens a submenu, so test for it before treating the value
    // as a command.
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    // The submenu still belongs to this menu; use the pointer, but do not destroy what it wraps.
    CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
    // The owner receives WM_COMMAND with the chosen id (or the id is answered
    // with TPM_RETURNCMD).
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);

protected:
    bool m_temporary = false;
};

// ---- controls ----
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    // Hides CWnd::Create rather than overriding it, as the parameters differ, so a call on a list
    // control needs no class name. The list box and edit controls do the same.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int InsertItem(int item, const char* text, int image = 0);
    // Answers the index the item really got, or -1. It can differ from the one asked for in a
    // sorted list or when that lies past the end, so use the answer in later calls.
    int InsertItem(const LVITEM* item) { return ListView_InsertItem(m_hWnd, item); }
    BOOL DeleteItem(int item) { return ListView_DeleteItem(m_hWnd, item); }
    BOOL DeleteAllItems() { return ListView_DeleteAllItems(m_hWnd); }
    int GetItemCount() const { return ListView_GetItemCount(m_hWnd); }
    // Answers the list that was set before. The control does not keep the CImageList object alive,
    // so the caller must.
    CImageList* SetImageList(CImageList* images, int which);
    BOOL SetColumnWidth(int column, int width) { return ListView_SetColumnWidth(m_hWnd, column, width); }
    BOOL SetBkColor(COLORREF c) { return ListView_SetBkColor(m_hWnd, c); }
    BOOL SetTextBkColor(COLORREF c) { return ListView_SetTextBkColor(m_hWnd, c); }
    BOOL SetTextColor(COLORREF c) { return ListView_SetTextColor(m_hWnd, c); }
    // The mark is the item a range selection starts from and need not be selected itself; look for
    // selected items with GetNextItem.
    int GetSelectionMark() const { return ListView_GetSelectionMark(m_hWnd); }
    int SetSelectionMark(int item) { return ListView_SetSelectionMark(m_hWnd, item); }
    // The search begins after start, so pass -1 to include item 0, then pass each answer back in
    // until -1 is returned.
    int GetNextItem(int start, UINT flags) const { return ListView_GetNextItem(m_hWnd, start, flags); }
    UINT GetItemState(int item, UINT mask) const { return ListView_GetItemState(m_hWnd, item, mask); }
    // Just the bits in mask change: state 0 with mask LVIS_SELECTED deselects, leaving the focus
    // alone. An item of -1 applies the change to all items.
    BOOL SetItemState(int item, UINT state, UINT mask);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    std::string GetItemText(int item, int subItem) const;
    BOOL GetItemRect(int item, LPRECT rect, UINT code) const
    {
        return ListView_GetItemRect(m_hWnd, item, rect, int(code));
    }
};

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const char* text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Unlike AddString, this ignores the sorted style; an index of -1 appends.
    int InsertString(int index, const char* text)
    {
        return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
    }
    // Later items move down by one, so delete several from the highest index to the lowest.
    // Answers the number left, or LB_ERR.
    int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
    // For single-selection boxes, with LB_ERR when nothing is chosen; multiple-selection boxes use
    // GetSelCount and GetSelItems.
    int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
    int GetSel(int index) const { return int(SendMessage(LB_GETSEL, WPARAM(index))); }
    // LB_SETSEL wants the flag in wParam and the index in lParam, the reverse of this method's
    // order. An index of -1 applies to all items.
    int SetSel(int index, BOOL select = TRUE) { return int(SendMessage(LB_SETSEL, WPARAM(select), LPARAM(index))); }
    int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
    // max counts ints, not bytes; size the array from GetSelCount first.
    int GetSelItems(int max, int* out) const
    {
        return int(SendMessage(LB_GETSELITEMS, WPARAM(max), reinterpret_cast<LPARAM>(out)));
    }
    std::string GetText(int index) const;
    // Failure is LB_ERR converted to the unsigned type, so it cannot be told from stored data of
    // -1.
    DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(index))); }
    int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    // With nothing selected the text is inserted at the caret. The zero wParam means the user
    // cannot undo the change.
    void ReplaceSel(const char* text) { SendMessage(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text)); }
    int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
    // Copies up to maxLength bytes of a line (not terminated); answers the count.
    int GetLine(int index, char* buffer, int maxLength) const;
    std::string GetLineString(int index) const;
    // The message takes characters in wParam and lines in lParam, the reverse of the parameters
    // here. Negative values scroll back.
    BOOL LineScroll(int lines, int chars = 0) { return BOOL(SendMessage(EM_LINESCROLL, WPARAM(chars), LPARAM(lines))); }
    // Both flags are given, so both margins are always set together: left 4 and right 6 travel as
    // 0x00060004.
    void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right)); }
    // Zero stands for the control's largest limit. The limit applies to what the user enters; it
    // neither shortens existing text nor restricts SetWindowText.
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, WPARAM(max)); }
};

// ---- the application ----
class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    // The base versions do no work and report success, so an application overrides just the ends
    // of its life that it cares about.
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    const char* m_pszAppName = nullptr;
    HINSTANCE m_hInstance = nullptr;
};
CWinApp* AfxGetApp();
// The module whose resources the framework's classes load (LoadBitmap, LoadMenu).
HINSTANCE AfxGetResourceHandle();
// Affects resources loaded from now on, so set it before the first LoadBitmap or LoadMenu that
// depends on it.
void AfxSetResourceHandle(HINSTANCE module);
HINSTANCE AfxGetInstanceHandle();
