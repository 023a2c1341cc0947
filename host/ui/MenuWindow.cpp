// Popup menus as windows: what TrackPopupMenu shows when no menu responder
// stands in for the user. Each menu level is a top-level window of the class
// "#32768" drawn by the layer (text, grey state, check marks, separators,
// submenu arrows, the hovered item highlighted); a submenu opens beside its
// item when the pointer rests on the item or clicks it. While the menu runs
// it takes all mouse and key input: a click on an enabled item (left button,
// or right with TPM_RIGHTBUTTON) or Return chooses it; Escape closes the
// innermost level (the whole menu at the first level) wherever the pointer
// rests, as only a move of the pointer opens a submenu; a press outside every
// level, or the owner losing activation, cancels. A level taller than its
// monitor is clamped to it and scrolls (wheel, arrow strips, keys) no further
// than its last item.
#include <algorithm>
#include <memory>

#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 8;
constexpr int kPad = 2;        // above the first and below the last item
constexpr int kStrip = 12;     // scroll arrow strips of a clamped level
constexpr int kCheckColumn = 22;
constexpr int kArrowColumn = 22;
constexpr const char* kClass = "#32768";

struct Row {
    int top = 0; // content coordinates (before scrolling)
    int height = 0;
    std::string text, shortcut;
    UINT id = 0;
    HMENU submenu = nullptr;
    bool grayed = false, checked = false, separator = false;
};

struct Session;

struct Level : ControlState {
    HMENU menu = nullptr;
    std::vector<Row> rows;
    int hover = -1;
    int scroll = 0;      // pixels scrolled
    int content = 0;     // height of all rows with padding
    int view = 0;        // client height
    bool scrollable = false;
    Session* session = nullptr;
    int index = 0;       // depth in the session
};

struct Session {
    HWND owner = nullptr;
    UINT flags = 0;
    UINT chosen = 0;
    bool ended = false;
    std::vector<HWND> levels; // outermost first
    HWND activeAtStart = nullptr;
    unsigned int focusEpoch = 0;
    // Where the pointer was last seen. The window system repeats the
    // pointer's position when a window under or near it comes or goes (a
    // level closed by Escape): such a move is no movement, and must not
    // open again the submenu the keys just closed.
    POINT pointer{0, 0};
};

Level* L(HWND hwnd) { return IsLive(hwnd) ? dynamic_cast<Level*>(hwnd->control.get()) : nullptr; }

std::string Plain(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

int TextWidth(HDC dc, const std::string& s)
{
    SIZE sz{0, 0};
    if (!s.empty())
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &sz);
    return sz.cx;
}

// Reads the menu into rows and answers the level's content size.
SIZE Layout(Level& lv)
{
    lv.rows.clear();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    int y = kPad, widest = 0, widestShortcut = 0;
    int n = GetMenuItemCount(lv.menu);
    for (int i = 0; i < n; ++i) {
        Row r;
        UINT state = GetMenuState(lv.menu, UINT(i), MF_BYPOSITION);
        r.separator = (state & MF_SEPARATOR) != 0;
        r.grayed = (state & (MF_GRAYED | MF_DISABLED)) != 0;
        r.checked = (state & MF_CHECKED) != 0;
        r.submenu = GetSubMenu(lv.menu, i);
        r.id = r.submenu ? 0 : GetMenuItemID(lv.menu, i);
        if (!r.separator) {
            char buf[512];
            GetMenuString(lv.menu, UINT(i), buf, sizeof buf, MF_BYPOSITION);
            std::string text = Plain(buf);
            size_t tab = text.find('\t');
            r.text = text.substr(0, tab);
            if (tab != std::string::npos)
                r.shortcut = text.substr(tab + 1);
            widest = std::max(widest, TextWidth(dc, r.text));
            widestShortcut = std::max(widestShortcut, TextWidth(dc, r.shortcut));
        }
        r.top = y;
        r.height = r.separator ? kSeparatorHeight : kItemHeight;
        y += r.height;
        lv.rows.push_back(r);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    lv.content = y + kPad;
    int width = kCheckColumn + widest + (widestShortcut ? 24 + widestShortcut : 0) + kArrowColumn;
    return SIZE{std::max(width, 100), lv.content};
}

// The row rectangle in client coordinates (after scrolling).
RECT RowRect(HWND hwnd, const Level& lv, int i)
{
    RECT c;
    GetClientRect(hwnd, &c);
    int offset = (lv.scrollable ? kStrip : 0) - lv.scroll;
    return RECT{0, lv.rows[size_t(i)].top + offset, c.right, lv.rows[size_t(i)].top + lv.rows[size_t(i)].height + offset};
}

int MaxScroll(const Level& lv) { return lv.scrollable ? std::max(0, lv.content - (lv.view - 2 * kStrip)) : 0; }

void ScrollTo(HWND hwnd, Level& lv, int pixels)
{
    int s = std::clamp(pixels, 0, MaxScroll(lv));
    if (s != lv.scroll) {
        lv.scroll = s;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

void EnsureVisible(HWND hwnd, Level& lv, int i)
{
    if (!lv.scrollable || i < 0)
        return;
    const Row& r = lv.rows[size_t(i)];
    int area = lv.view - 2 * kStrip;
    if (r.top < lv.scroll)
        ScrollTo(hwnd, lv, r.top - kPad);
    else if (r.top + r.height > lv.scroll + area)
        ScrollTo(hwnd, lv, r.top + r.height - area + kPad);
}

// The row under a client point, or -1 (strips and padding are no row).
int RowAt(HWND hwnd, const Level& lv, POINT client)
{
    if (lv.scrollable && (client.y < kStrip || client.y >= lv.view - kStrip))
        return -1;
    for (size_t i = 0; i < lv.rows.size(); ++i) {
        RECT r = RowRect(hwnd, lv, int(i));
        if (client.y >= r.top && client.y < r.bottom)
            return int(i);
    }
    return -1;
}

void Fill(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Triangle(HDC dc, POINT a, POINT b, POINT c, COLORREF colour)
{
    POINT p[3] = {a, b, c};
    HBRUSH br = CreateSolidBrush(colour);
    HGDIOBJ ob = SelectObject(dc, br);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(br);
}

void Paint(HWND hwnd, Level& lv)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    Fill(dc, c, RGB(242, 242, 242));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    HRGN clip = CreateRectRgn(0, lv.scrollable ? kStrip : 0, c.right, lv.scrollable ? c.bottom - kStrip : c.bottom);
    SelectClipRgn(dc, clip);
    for (size_t i = 0; i < lv.rows.size(); ++i) {
        const Row& row = lv.rows[i];
        RECT r = RowRect(hwnd, lv, int(i));
        if (r.bottom < 0 || r.top > c.bottom)
            continue;
        if (row.separator) {
            Fill(dc, RECT{4, (r.top + r.bottom) / 2, r.right - 4, (r.top + r.bottom) / 2 + 1}, RGB(190, 190, 190));
            continue;
        }
        bool hot = int(i) == lv.hover;
        COLORREF text = row.grayed ? RGB(109, 109, 109) : RGB(0, 0, 0);
        if (hot) {
            Fill(dc, RECT{2, r.top, r.right - 2, r.bottom}, row.grayed ? RGB(218, 218, 218) : GetSysColor(COLOR_HIGHLIGHT));
            if (!row.grayed)
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(dc, text);
        if (row.checked) {
            HPEN pen = CreatePen(PS_SOLID, 2, text);
            HGDIOBJ op = SelectObject(dc, pen);
            int cy = (r.top + r.bottom) / 2;
            MoveToEx(dc, 6, cy, nullptr);
            LineTo(dc, 9, cy + 3);
            LineTo(dc, 15, cy - 4);
            SelectObject(dc, op);
            DeleteObject(pen);
        }
        RECT t{kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
        DrawText(dc, row.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (!row.shortcut.empty())
            DrawText(dc, row.shortcut.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        if (row.submenu) {
            int cx = r.right - 12, cy = (r.top + r.bottom) / 2;
            Triangle(dc, POINT{cx - 2, cy - 4}, POINT{cx - 2, cy + 4}, POINT{cx + 2, cy}, text);
        }
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    if (lv.scrollable) {
        COLORREF up = lv.scroll > 0 ? RGB(0, 0, 0) : RGB(170, 170, 170);
        COLORREF down = lv.scroll < MaxScroll(lv) ? RGB(0, 0, 0) : RGB(170, 170, 170);
        int cx = c.right / 2;
        Triangle(dc, POINT{cx - 4, 8}, POINT{cx + 4, 8}, POINT{cx, 4}, up);
        Triangle(dc, POINT{cx - 4, c.bottom - 8}, POINT{cx + 4, c.bottom - 8}, POINT{cx, c.bottom - 4}, down);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT LevelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        if (Level* lv = L(hwnd)) {
            Paint(hwnd, *lv);
            return 0;
        }
    }
    if (msg == WM_MOUSEACTIVATE)
        return 3; // MA_NOACTIVATE: a menu never takes the activation
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void EnsureClass()
{
    static bool registered = false;
    if (registered)
        return;
    EnsureBuiltInClasses();
    RegisterBuiltInClass(kClass, LevelProc, 0, nullptr);
    registered = true;
}

RECT MonitorOf(POINT p)
{
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcMonitor;
}

// Opens a level for a menu. `anchor` is the screen point (first level) or
// the item rectangle it belongs to (submenus: beside it, flipped to the left
// when the monitor ends).
HWND OpenLevel(Session& s, HMENU menu, POINT at, const RECT* item)
{
    EnsureClass();
    auto state = std::make_unique<Level>();
    state->menu = menu;
    state->session = &s;
    state->index = int(s.levels.size());
    SIZE size = Layout(*state);
    int w = size.cx + 2, h = size.cy + 2; // the 1-px border
    RECT mon = MonitorOf(item ? POINT{item->right, item->top} : at);
    int monH = mon.bottom - mon.top;
    state->view = size.cy;
    if (h > monH) {
        h = monH;
        state->view = h - 2;
        state->scrollable = true;
    }
    int x = at.x, y = at.y;
    if (item) {
        x = item->right - 2;
        y = item->top - 3;
        if (x + w > mon.right)
            x = item->left - w + 2;
    } else {
        if (s.flags & TPM_RIGHTALIGN)
            x -= w;
        else if (s.flags & TPM_CENTERALIGN)
            x -= w / 2;
        if (s.flags & TPM_BOTTOMALIGN)
            y -= h;
        else if (s.flags & TPM_VCENTERALIGN)
            y -= h / 2;
    }
    x = std::max<int>(mon.left, std::min<int>(x, mon.right - w));
    y = std::max<int>(mon.top, std::min<int>(y, mon.bottom - h));
    HWND hwnd = CreateWindowInternal(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, "", WS_POPUP | WS_BORDER, x, y, w, h, s.owner, nullptr,
                                     nullptr, nullptr, [&](HWND fresh) { fresh->control = std::move(state); });
    if (!hwnd)
        return nullptr;
    s.levels.push_back(hwnd);
    ShowWindow(hwnd, SW_SHOWNA);
    UpdateWindow(hwnd);
    return hwnd;
}

void CloseFrom(Session& s, size_t depth)
{
    while (s.levels.size() > depth) {
        HWND w = s.levels.back();
        s.levels.pop_back();
        if (IsLive(w))
            DestroyWindow(w);
    }
}

void SetHover(HWND hwnd, Level& lv, int i)
{
    if (lv.hover == i)
        return;
    lv.hover = i;
    EnsureVisible(hwnd, lv, i);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Opens the submenu of a level's row (closing deeper levels first).
void OpenSubmenu(Session& s, HWND hwnd, Level& lv, int i, bool selectFirst)
{
    const Row& row = lv.rows[size_t(i)];
    size_t depth = size_t(lv.index) + 1;
    if (s.levels.size() > depth && L(s.levels[depth]) && L(s.levels[depth])->menu == row.submenu)
        return; // already open
    CloseFrom(s, depth);
    if (!row.submenu || row.grayed)
        return;
    HMENU sub = row.submenu;
    if (!(s.flags & TPM_NONOTIFY)) {
        SendMessage(s.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), i);
        if (!IsMenu(sub) || !IsLive(hwnd) || !IsLive(s.owner))
            return;
    }
    RECT r = RowRect(hwnd, lv, i);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&r, o.x, o.y);
    HWND child = OpenLevel(s, sub, POINT{r.right, r.top}, &r);
    if (child && selectFirst)
        if (Level* cl = L(child))
            for (size_t k = 0; k < cl->rows.size(); ++k)
                if (!cl->rows[k].separator) {
                    SetHover(child, *cl, int(k));
                    break;
                }
}

void Choose(Session& s, const Row& row)
{
    if (row.separator || row.grayed || row.submenu)
        return;
    s.chosen = row.id;
    s.ended = true;
}

// The innermost level under a screen point.
HWND LevelAt(Session& s, POINT screen)
{
    for (auto it = s.levels.rbegin(); it != s.levels.rend(); ++it) {
        RECT r;
        GetWindowRect(*it, &r);
        if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
            return *it;
    }
    return nullptr;
}

void Mouse(Session& s, UINT msg, POINT screen, UINT keys)
{
    if (msg == WM_MOUSEMOVE && screen.x == s.pointer.x && screen.y == s.pointer.y)
        return;
    s.pointer = screen;
    HWND hwnd = LevelAt(s, screen);
    Level* lv = L(hwnd);
    bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
                msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
    if (!lv) {
        if (down) {
            s.chosen = 0;
            s.ended = true;
        }
        return;
    }
    POINT c = screen;
    ScreenToClient(hwnd, &c);
    if (msg == WM_MOUSEWHEEL) {
        int notches = GET_WHEEL_DELTA_WPARAM(keys) / WHEEL_DELTA;
        ScrollTo(hwnd, *lv, lv->scroll - notches * 3 * kItemHeight);
        return;
    }
    int i = RowAt(hwnd, *lv, c);
    if (i < 0) {
        if (lv->scrollable && msg == WM_MOUSEMOVE)
            ScrollTo(hwnd, *lv, lv->scroll + (c.y < kStrip ? -kItemHeight : c.y >= lv->view - kStrip ? kItemHeight : 0));
        return;
    }
    const Row row = lv->rows[size_t(i)];
    if (row.separator)
        return;
    SetHover(hwnd, *lv, i);
    if (msg == WM_MOUSEMOVE || down) {
        // Rest on an item: its submenu opens, and deeper levels of other items close.
        if (row.submenu)
            OpenSubmenu(s, hwnd, *lv, i, false);
        else
            CloseFrom(s, size_t(lv->index) + 1);
        return;
    }
    bool left = msg == WM_LBUTTONUP, right = msg == WM_RBUTTONUP;
    if (left || (right && (s.flags & TPM_RIGHTBUTTON)))
        Choose(s, row);
}

void Key(Session& s, int vk)
{
    if (s.levels.empty())
        return;
    HWND hwnd = s.levels.back();
    Level* lv = L(hwnd);
    if (!lv)
        return;
    int n = int(lv->rows.size());
    switch (vk) {
    case VK_ESCAPE:
        if (s.levels.size() > 1)
            CloseFrom(s, s.levels.size() - 1);
        else {
            s.chosen = 0;
            s.ended = true;
        }
        break;
    case VK_UP:
    case VK_DOWN: {
        int step = vk == VK_DOWN ? 1 : -1;
        int i = lv->hover;
        for (int k = 0; k < n; ++k) {
            i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
            if (!lv->rows[size_t(i)].separator) {
                SetHover(hwnd, *lv, i);
                break;
            }
        }
        break;
    }
    case VK_RIGHT:
        if (lv->hover >= 0 && lv->rows[size_t(lv->hover)].submenu)
            OpenSubmenu(s, hwnd, *lv, lv->hover, true);
        break;
    case VK_LEFT:
        if (s.levels.size() > 1)
            CloseFrom(s, s.levels.size() - 1);
        break;
    case VK_RETURN:
        if (lv->hover >= 0) {
            const Row row = lv->rows[size_t(lv->hover)];
            if (row.submenu)
                OpenSubmenu(s, hwnd, *lv, lv->hover, true);
            else
                Choose(s, row);
        }
        break;
    default:
        break;
    }
}

} // namespace

namespace ui::detail {

UINT RunPopupMenuWindow(HMENU menu, UINT flags, POINT at, HWND owner)
{
    Session s;
    s.owner = owner;
    s.flags = flags;
    s.focusEpoch = BackendFocusEpoch();
    GetCursorPos(&s.pointer);
    std::vector<HWND> disabled = DisableOtherTopLevels(nullptr);
    s.activeAtStart = GetActiveWindow();
    HWND root = OpenLevel(s, menu, at, nullptr);
    if (!root) {
        ReenableTopLevels(disabled);
        return 0;
    }
    InputHook previous = CurrentInputHook();
    SetInputHook([&s](UINT msg, POINT screen, UINT keys, int vk) {
        if (s.ended)
            return true;
        if (vk) {
            if (msg == WM_KEYDOWN)
                Key(s, vk);
        } else
            Mouse(s, msg, screen, keys);
        return true;
    });
    auto done = [&] {
        if (!s.ended && (!IsLive(owner) || !IsLive(root) || GetActiveWindow() != s.activeAtStart ||
                         BackendFocusEpoch() != s.focusEpoch)) {
            s.chosen = 0;
            s.ended = true;
        }
        return s.ended;
    };
    RunModalWindow(root, owner, MSGF_MENU, done, "popup menu");
    SetInputHook(previous);
    CloseFrom(s, 0);
    ReenableTopLevels(disabled);
    return s.ended ? s.chosen : 0;
}

} // namespace ui::detail

namespace ui {

bool PopupMenuItemRect(HWND popup, int index, RECT* screen)
{
    Level* lv = L(popup);
    if (!lv || !screen || index < 0 || size_t(index) >= lv->rows.size())
        return false;
    RECT r = RowRect(popup, *lv, index);
    RECT c;
    GetClientRect(popup, &c);
    int top = lv->scrollable ? kStrip : 0, bottom = lv->scrollable ? c.bottom - kStrip : c.bottom;
    if (r.top < top || r.bottom > bottom)
        return false; // scrolled out of view
    POINT o{0, 0};
    ClientToScreen(popup, &o);
    OffsetRect(&r, o.x, o.y);
    *screen = r;
    return true;
}

HMENU PopupMenuOf(HWND popup)
{
    Level* lv = L(popup);
    return lv ? lv->menu : nullptr;
}

std::vector<HWND> OpenPopupMenus()
{
    std::vector<HWND> out;
    HWND tops[256];
    int n = TopLevelWindows(tops, 256);
    for (int i = n - 1; i >= 0 && i < 256; --i)
        if (L(tops[i]))
            out.push_back(tops[i]);
    return out;
}

} // namespace ui
