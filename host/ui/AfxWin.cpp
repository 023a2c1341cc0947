// The framework's window classes (see AfxWin.h): the message-map dispatch,
// attaching objects to windows at creation, temporary wrappers, and the thin
// drawing, menu and control classes over the window layer.
#include "host/ui/AfxWin.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "host/base/Resources.h"
#include "host/ui/WindowImpl.h"

// ============================================================================
// Run-time classes of this file

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

void CRect::NormalizeRect()
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

// ============================================================================
// Message maps

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The entry with a null pfn ends the scan in FindEntry, and the null base pointer in the map
    // below ends the walk from class to class.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Looks through the most derived class's map first and then those of its bases, returning the
// first match, so a derived entry hides a base entry for the same message. Within one map the
// earlier entry wins.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            if (e->nMessage != message || e->nCode != code)
                continue;
            // Only commands and notifications are matched by id here; an entry with nID 100 and
            // nLastID 110 takes id 105. For other messages, OCM_NOTIFY included, the id is
            // ignored.
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                if (id < e->nID || id > e->nLastID)
                    continue;
            }
            return e;
        }
    }
    return nullptr;
}

// ============================================================================
// Windows

namespace {

// Ties window handles to objects. The permanent map points at objects it does not own, and these
// receive messages; the temporary map owns the wrappers that FromHandle makes for other windows.
struct WindowMaps {
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};
WindowMaps& Maps()
{
    static WindowMaps maps;
    return maps;
}

// Temporary wrappers of windows that went away are dropped.
void SweepTemporaries()
{
    auto& temp = Maps().temporary;
    for (auto it = temp.begin(); it != temp.end();)
        it = IsWindow(it->first) ? std::next(it) : temp.erase(it);
}

} // namespace

CWnd::~CWnd()
{
    auto& perm = Maps().permanent;
    auto it = m_hWnd ? perm.find(m_hWnd) : perm.end();
    if (it != perm.end() && it->second == this && !m_temporary) {
        // Still attached: the window goes with its object, without calling back.
        HWND h = m_hWnd;
        // The entry goes first, so messages sent during the destruction find no object in
        // AfxWndProc and cannot reach one whose derived parts are already destroyed.
        perm.erase(it);
        if (IsWindow(h)) {
            // A control gets its own procedure back, so that it handles its destruction messages
            // itself; AfxWndProc, finding no object, would pass them to ::DefWindowProc.
            if (m_pfnSuper)
                SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            ::DestroyWindow(h);
        }
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    auto& perm = Maps().permanent;
    auto it = hwnd ? perm.find(hwnd) : perm.end();
    return it == perm.end() ? nullptr : it->second;
}

// Answers the registered object if there is one, else a shared temporary wrapper, so a non-null
// handle gives a non-null result. The temporary map owns the wrapper: callers must not delete it,
// nor keep it, because a later call sweeps it away once the window is gone.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    SweepTemporaries();
    auto& slot = Maps().temporary[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
        slot->m_temporary = true;
    }
    return slot.get();
}

// Links one object to one window and refuses if either is already linked. The window procedure
// stays unchanged, so messages reach the object only if the window already runs AfxWndProc;
// SubclassWindow sees to that.
BOOL CWnd::Attach(HWND hwnd)
{
    if (!IsWindow(hwnd) || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    Maps().permanent[hwnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h)
        Maps().permanent.erase(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    // Attached first, so the object is already found when the first message comes through
    // AfxWndProc.
    if (!Attach(hwnd))
        return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    // Storing AfxWndProc as its own predecessor would make DefWindowProc call back into it without
    // end.
    if (old != AfxWndProc) {
        m_pfnSuper = old;
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, int(id)) : nullptr;
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper && IsWindow(m_hWnd))
        SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// Runs as a callback inside CreateWindowInternal, so the object is linked before the creating call
// returns. A class with its own procedure, such as a list view or edit control, has that kept in
// m_pfnSuper, to which DefWindowProc forwards whatever the object does not handle.
void CWnd::AttachCreated(HWND hwnd)
{
    m_hWnd = hwnd;
    Maps().permanent[hwnd] = this;
    if (hwnd->proc != AfxWndProc) {
        m_pfnSuper = hwnd->proc;
        hwnd->proc = AfxWndProc;
    }
}

// An override may change the structure, whose values CreateEx then uses, or answer FALSE to stop
// before a window exists.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* context)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, void* param)
{
    // Without WS_CHILD the id is dropped and the window gets no menu. The rectangle becomes a
    // position and size: (10, 20, 110, 70) gives 100 by 50 at 10, 20.
    bool child = (style & WS_CHILD) != 0;
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    child ? reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)) : nullptr, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, void* param)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = LONG(style);
    cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs))
        return FALSE;
    HWND h = ui::detail::CreateWindowInternal(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y,
                                              cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams,
                                              [this](HWND hwnd) { AttachCreated(hwnd); });
    if (!h) {
        // A creation refused by WM_NCCREATE/WM_CREATE has already been torn down.
        if (m_hWnd)
            Maps().permanent.erase(m_hWnd);
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
        return FALSE;
    }
    return TRUE;
}

// The handle is not cleared here: AfxWndProc does so on WM_NCDESTROY. If PostNcDestroy deletes the
// object, it is gone when this returns, so callers must not touch it afterwards.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Finds the object by handle, records the message in m_currentMsg for Default, and passes it to
// the virtual WindowProc. A window with no permanent object gets the platform's default handling.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd)
        return ::DefWindowProc(hwnd, message, wParam, lParam);
    // Messages nest: a WM_SIZE handler that sends WM_SETFONT to its own window overwrites
    // m_currentMsg, and without this copy a later Default would forward WM_SETFONT instead of
    // WM_SIZE.
    MSG saved = wnd->m_currentMsg;
    wnd->m_currentMsg.hwnd = hwnd;
    wnd->m_currentMsg.message = message;
    wnd->m_currentMsg.wParam = wParam;
    wnd->m_currentMsg.lParam = lParam;
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window is gone: detach, then let the object finish (it may delete itself).
        Maps().permanent.erase(hwnd);
        // Cleared before PostNcDestroy, so that a destructor run from there finds no window left
        // to destroy.
        wnd->m_hWnd = nullptr;
        wnd->m_pfnSuper = nullptr;
        wnd->PostNcDestroy();
        return result;
    }
    // A handler may have deleted its own object (and with it the window):
    // only an object still attached to the window gets its message back.
    auto it = Maps().permanent.find(hwnd);
    if (it != Maps().permanent.end() && it->second == wnd)
        wnd->m_currentMsg = saved;
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Commands go to OnCommand, notifications to OnNotify and the rest straight to the message map.
// FALSE means nothing handled the message, and WindowProc then runs the default; a handler's zero
// result still counts as handled.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, result);
    const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
    if (!e)
        return FALSE;
    *result = e->pfn(this, wParam, lParam);
    return TRUE;
}

// Matches by control id and notification code. An accelerator arrives with high word 1 and a null
// lParam, so its code is taken as 0 and it finds the same entry as a menu item: wParam
// MAKEWPARAM(40, 1) looks up id 40, code 0.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Menus and accelerators are plain commands, as are clicks (code 0).
    UINT code = lParam ? HIWORD(wParam) : 0;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, code, LOWORD(wParam));
    if (!e)
        return FALSE;
    e->pfn(this, wParam, lParam);
    return TRUE;
}

// Offers the notification to the sending control's own object before this window's map. Only a
// registered object is asked, since a temporary wrapper is a plain CWnd with an empty map; the
// test against this keeps a window from reflecting to itself.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr)
        return FALSE;
    // The control first: a reflected handler takes the notification.
    if (CWnd* child = FromHandlePermanent(hdr->hwndFrom); child && child != this)
        if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return TRUE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, hdr->code, UINT(hdr->idFrom));
    if (!e)
        return FALSE;
    *result = e->pfn(this, wParam, lParam);
    return TRUE;
}

// Looks in the control's own map for a reflected entry, with id 0 because the sender is the object
// itself. FALSE lets OnNotify go on to the parent's handlers, so a control that handles a code
// hides it from the parent.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_NOTIFY)
        return FALSE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    const AFX_MSGMAP_ENTRY* e = FindEntry(OCM_NOTIFY, hdr->code, 0);
    if (!e)
        return FALSE;
    LRESULT r = e->pfn(this, wParam, lParam);
    if (result)
        *result = r;
    return TRUE;
}

// m_pfnSuper holds the procedure that was in place before AfxWndProc; skipping it would cost a
// control its built-in behaviour.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message being handled with its original parameters, so it makes sense only inside a
// handler, while m_currentMsg is filled in by AfxWndProc.
LRESULT CWnd::Default()
{
    return DefWindowProc(m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam);
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

DWORD CWnd::GetStyle() const { return DWORD(GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return DWORD(GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }

// Bits are removed before others are added, so a bit in both ends up set: style 5 with remove 1
// and add 3 becomes 7. FALSE means the style was already so, not that the call failed.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD old = GetStyle(), now = (old & ~remove) | add;
    if (now == old)
        return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_STYLE, LONG_PTR(now));
    // Non-zero flags, for example SWP_FRAMECHANGED, make the window react to the new style while
    // size, position and order stay as they are.
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    DWORD old = GetExStyle(), now = (old & ~remove) | add;
    if (now == old)
        return FALSE;
    SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, LONG_PTR(now));
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
void CWnd::SetWindowText(const char* text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(char* buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
std::string CWnd::GetWindowTextString() const { return ::GetWindowTextString(m_hWnd); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ClientToScreen(LPRECT rect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&rect->right));
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint)
{
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // The special positions (wndTop, wndBottom, ...) pass through as handles.
    HWND after = reinterpret_cast<HWND>(const_cast<CWnd*>(insertAfter));
    // Small and negative values stand for positions such as HWND_BOTTOM (1) and HWND_TOPMOST (-1),
    // not for objects, so m_hWnd must not be read through them. Null passes as HWND_TOP.
    if (insertAfter && uintptr_t(insertAfter) > 2 && intptr_t(insertAfter) > 0)
        after = insertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::SetFont(CFont* font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}
CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) { return ::GetUpdateRect(m_hWnd, rect, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, HRGN region, UINT flags) { return ::RedrawWindow(m_hWnd, rect, region, flags); }
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* dc)
{
    if (!dc)
        return 0;
    HDC h = dc->m_hDC;
    return ::ReleaseDC(m_hWnd, h);
}
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw)
{
    ::SetScrollInfo(m_hWnd, bar, info, redraw);
    // The platform call answers the scroll position, where 0 is valid, so its result says nothing
    // about success.
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask)
{
    if (!info)
        return FALSE;
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}
int CWnd::GetScrollLimit(int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, bar, &si))
        return 0;
    // The last page counts against the range: with 0 to 99 and a page of 10 the limit is 99 - 9 =
    // 90. A page of 0 gives 99, and a page larger than the range gives the minimum.
    return std::max(si.nMin, si.nMax - std::max(int(si.nPage) - 1, 0));
}
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, int(bar), show); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

// Builds the class name from its arguments, so equal arguments share one window class. Windows of
// the class start on AfxWndProc, which leaves m_pfnSuper empty for them. Answers null when
// registration fails.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::map<std::string, std::string> names;
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSEX existing;
    if (!GetClassInfoEx(AfxGetInstanceHandle(), name, &existing)) {
        WNDCLASSEX wc;
        wc.style = classStyle;
        wc.lpfnWndProc = AfxWndProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        if (!RegisterClassEx(&wc))
            return nullptr;
    }
    // The map keeps the text alive until program exit, and its nodes do not move as others are
    // added, so callers may hold the returned pointer.
    auto& stored = names[name];
    stored = name;
    return stored.c_str();
}

// ============================================================================
// Drawing objects

namespace {
// Owns the wrappers but not their handles; m_temporary stops ~CGdiObject from deleting the drawing
// object when a wrapper is dropped.
std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>>& TempObjects()
{
    static std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
    return objects;
}
std::unordered_map<HDC, std::unique_ptr<CDC>>& TempDCs()
{
    static std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
    return dcs;
}
std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TempMenus()
{
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> menus;
    return menus;
}

// Temporary wrappers of handles that no longer live are dropped now and then.
template <class Map>
void SweepDead(Map& map)
{
    // Small tables are left alone, so the cost of a scan falls only on calls that find 64 or more
    // wrappers; dead ones may stay until then.
    if (map.size() < 64)
        return;
    for (auto it = map.begin(); it != map.end();)
        it = GetObjectType(reinterpret_cast<HGDIOBJ>(it->first)) ? std::next(it) : map.erase(it);
}
} // namespace

// Keeps one wrapper per handle. If the stored one is not of the wanted class, as when a pen was
// first wrapped as a plain CGdiObject and is now asked for as a CPen, a new one replaces it and
// pointers to the old one become invalid. A CPen asked for as a CGdiObject is kept.
template <class T>
T* CGdiObject::Temporary(HGDIOBJ object, const CRuntimeClass* cls)
{
    if (!object)
        return nullptr;
    SweepDead(TempObjects());
    auto& slot = TempObjects()[object];
    if (!slot || !slot->IsKindOf(cls)) {
        auto fresh = std::make_unique<T>();
        fresh->m_hObject = object;
        fresh->m_temporary = true;
        slot = std::move(fresh);
    }
    return static_cast<T*>(slot.get());
}

namespace {
} // namespace

// An object owns its handle unless it is a temporary wrapper, so Attach hands over responsibility
// for deleting it and Detach gives it back.
CGdiObject::~CGdiObject()
{
    if (!m_temporary)
        DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object || m_hObject)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return Temporary<CGdiObject>(object, RUNTIME_CLASS(CGdiObject)); }
CPen* CPen::FromHandle(HPEN pen) { return Temporary<CPen>(pen, RUNTIME_CLASS(CPen)); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return Temporary<CBrush>(brush, RUNTIME_CLASS(CBrush)); }
CFont* CFont::FromHandle(HFONT font) { return Temporary<CFont>(font, RUNTIME_CLASS(CFont)); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return Temporary<CBitmap>(bitmap, RUNTIME_CLASS(CBitmap)); }
CRgn* CRgn::FromHandle(HRGN region) { return Temporary<CRgn>(region, RUNTIME_CLASS(CRgn)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::LoadBitmap(UINT id) { return Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

// ============================================================================
// Device contexts

CDC::~CDC()
{
    // CreateCompatibleDC sets m_owned; window and paint contexts come in through Attach and have
    // to be released with ReleaseDC or EndPaint instead, as CClientDC and CPaintDC do.
    if (m_owned && m_hDC)
        ::DeleteDC(m_hDC);
}

CDC* CDC::FromHandle(HDC hdc)
{
    if (!hdc)
        return nullptr;
    SweepDead(TempDCs());
    auto& slot = TempDCs()[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = hdc;
        slot->m_temporary = true;
    }
    return slot.get();
}

BOOL CDC::Attach(HDC hdc)
{
    if (!hdc || m_hDC)
        return FALSE;
    m_hDC = hdc;
    m_owned = false;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_hDC)
        return FALSE;
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    m_owned = m_hDC != nullptr;
    return m_owned;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_owned = false;
    return ok;
}

// Answers the previously selected pen as a temporary wrapper, to be selected back before the new
// pen is deleted. A null pen passes a null handle on.
CPen* CDC::SelectObject(CPen* pen) { return CPen::FromHandle(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush)
{
    return CBrush::FromHandle(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}
CFont* CDC::SelectObject(CFont* font) { return CFont::FromHandle(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)); }
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return CBitmap::FromHandle(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(index)));
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old;
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return CPoint(old);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old;
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color)
{
    HBRUSH b = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, rect, b);
    ::DeleteObject(b);
}

BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush)
{
    return DrawState(pt, size, bitmap ? HBITMAP(bitmap->m_hObject) : nullptr, flags,
                     brush ? HBRUSH(brush->m_hObject) : nullptr);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush)
{
    return ::DrawState(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, pt.x, pt.y, size.cx, size.cy,
                       flags | DST_BITMAP);
}

CSize CDC::GetTextExtent(const char* text, int length) const
{
    SIZE s;
    ::GetTextExtentPoint32(m_hDC, text, length, &s);
    return CSize(s);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    // BeginPaint also clears the update region, so this class belongs in a WM_PAINT handler;
    // elsewhere use CClientDC.
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has released the context, so the handle is dropped before the base destructor runs.
    Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

// Detach empties the object and yields the handle in one step, so ~CDC has nothing left to delete.
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

// ============================================================================
// Image lists, menus, controls

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    if (m_hImageList)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(CBitmap* image, CBitmap* mask)
{
    return ImageList_Add(m_hImageList, image ? HBITMAP(image->m_hObject) : nullptr,
                         mask ? HBITMAP(mask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF maskColor)
{
    return ImageList_AddMasked(m_hImageList, image ? HBITMAP(image->m_hObject) : nullptr, maskColor);
}

// Owns the menu unless temporary. Use Detach when ownership passes elsewhere, for example to a
// window that destroys its menu itself.
CMenu::~CMenu()
{
    if (!m_temporary)
        DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    if (!menu)
        return nullptr;
    auto& slot = TempMenus()[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
        slot->m_temporary = true;
    }
    return slot.get();
}

BOOL CMenu::Attach(HMENU menu)
{
    if (!menu || m_hMenu)
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    // The menu may already have gone with its window or parent menu; then only the handle is
    // forgotten and the answer is FALSE.
    BOOL ok = IsMenu(m_hMenu) ? ::DestroyMenu(m_hMenu) : FALSE;
    m_hMenu = nullptr;
    return ok;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect)
{
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_LISTVIEW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertItem(int item, const char* text, int image)
{
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = item;
    it.pszText = const_cast<char*>(text);
    it.iImage = image;
    return ListView_InsertItem(m_hWnd, &it);
}

CImageList* CListCtrl::SetImageList(CImageList* images, int which)
{
    ListView_SetImageList(m_hWnd, images ? images->m_hImageList : nullptr, which);
    return nullptr;  // the previous list is not wrapped
}

// Changes just the bits in mask: state 0 with mask LVIS_SELECTED deselects the item and leaves its
// focus alone.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    LVITEM it;
    it.state = state;
    it.stateMask = mask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = item;
    // 0 stands both for a failed lookup and for stored data of 0, so callers cannot tell them
    // apart.
    return ListView_GetItem(m_hWnd, &it) ? DWORD_PTR(it.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = LPARAM(data);
    return BOOL(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

std::string CListCtrl::GetItemText(int item, int subItem) const
{
    // Text longer than the buffer is cut to 259 characters plus the terminator; the buffer starts
    // empty, so a message that writes nothing gives an empty string.
    char buffer[260] = "";
    LVITEM it;
    it.iSubItem = subItem;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    SendMessage(LVM_GETITEMTEXT, WPARAM(item), reinterpret_cast<LPARAM>(&it));
    return buffer;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_LISTBOX, nullptr, style, rect, parent, id);
}

std::string CListBox::GetText(int index) const
{
    LRESULT n = SendMessage(LB_GETTEXTLEN, WPARAM(index));
    if (n < 0)
        return {};
    // LB_GETTEXT writes a terminator too: for 5 characters the string gets 6 bytes and is then cut
    // back to 5.
    std::string text(size_t(n) + 1, '\0');
    SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(n));
    return text;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(WC_EDIT, nullptr, style, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
    if (!noScroll)
        SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const
{
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = int(a);
    end = int(b);
}

int CEdit::GetLine(int index, char* buffer, int maxLength) const
{
    // The first WORD of the buffer tells the control its capacity, so a smaller buffer cannot
    // carry the request.
    if (!buffer || maxLength < int(sizeof(WORD)))
        return 0;
    // Capped before the cast: 70000 becomes 65535, where a bare cast would give 4464.
    WORD cap = WORD(std::min(maxLength, 0xFFFF));
    std::memcpy(buffer, &cap, sizeof cap);
    return int(SendMessage(EM_GETLINE, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
}

std::string CEdit::GetLineString(int index) const
{
    // EM_LINELENGTH takes a character position, not a line number, so the line's start is found
    // first; a negative start means no such line.
    LRESULT start = SendMessage(EM_LINEINDEX, WPARAM(index));
    if (start < 0)
        return {};
    // The extra WORD leaves room for the capacity GetLine writes even for an empty line: length 0
    // gives 2 bytes, the least GetLine accepts.
    std::string line(size_t(SendMessage(EM_LINELENGTH, WPARAM(start))) + sizeof(WORD), '\0');
    int n = GetLine(index, line.data(), int(line.size()));
    line.resize(size_t(n));
    return line;
}

// ============================================================================
// The application

namespace {
CWinApp* g_app = nullptr;
HINSTANCE g_resourceModule = nullptr;
} // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName)
{
    g_app = this;
    m_hInstance = ModuleHandleOf(this);
}

CWinApp::~CWinApp()
{
    // A newer application may have taken the pointer; destroying the older one must not clear it.
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
// The module set by AfxSetResourceHandle comes first; setting null brings the application's own
// module back.
HINSTANCE AfxGetResourceHandle() { return g_resourceModule ? g_resourceModule : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE module) { g_resourceModule = module; }
