// The mouse on the non-client area: where a point lies (caption, caption
// buttons, the sizing borders of a thick frame, the menu bar, the scroll bars)
// and what a press there starts. A caption drag moves the window and a border
// drag resizes it, each bracketed by WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE; a
// scroll-bar thumb drag sends SB_THUMBTRACK while it moves, SB_THUMBPOSITION
// at the release and SB_ENDSCROLL; caption buttons act when the press and the
// release fall on the same button. While such a gesture runs it takes every
// mouse event, as the platform's own modal move loop does.
#include <algorithm>

#include "host/ui/Menu.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

constexpr int kArrow = 17;        // scroll-bar arrow box
constexpr int kCornerGrip = 16;   // how far a corner reaches along each edge
constexpr int kCaptionButton = 20;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The one gesture that can be in progress. With kind kNone the other fields mean nothing. Moves
// are always worked out from start and startRect, not from the previous event, so clamping at a
// minimum size never builds up an error.
struct Tracking {
    enum Kind { kNone, kMoveSize, kThumb, kButton } kind = kNone;
    HWND hwnd = nullptr;
    int hit = 0;
    POINT start{};
    RECT startRect{};
    POINT minTrack{136, 39};
    int bar = 0;         // SB_VERT or SB_HORZ
    int grab = 0;        // pointer offset inside the thumb
    int position = 0;    // last reported thumb position
};

// All functions here share this single object through a reference. Assigning a new Tracking to it
// ends the gesture, and it also wipes what an older reference sees, so values needed afterwards
// must be copied first.
Tracking& T()
{
    static Tracking t;
    return t;
}

// Screen rectangle of a window's client area.
RECT ClientOnScreen(HWND hwnd)
{
    POINT o = ClientOriginOnScreen(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    return RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
}

// The scroll bar's track on screen (between its arrows) along its axis.
void Track(HWND hwnd, int bar, int* first, int* length)
{
    // For a client area 200 pixels high whose top is at 100 on screen, the vertical track starts
    // at 117 and is 166 long. Callers add the two arrows again to get the bar length ScrollThumb
    // expects.
    RECT c = ClientOnScreen(hwnd);
    if (bar == SB_VERT) {
        *first = c.top + kArrow;
        *length = (c.bottom - c.top) - 2 * kArrow;
    } else {
        *first = c.left + kArrow;
        *length = (c.right - c.left) - 2 * kArrow;
    }
}

// The highest position a thumb can reach. Range 0 to 99 with a page of 10 gives 90; a page of 0 or
// 1 gives 99; a page larger than the range gives nMin.
int LastPosition(const SCROLLINFO& s) { return std::max(s.nMin, s.nMax - std::max(int(s.nPage) - 1, 0)); }

void EndTracking()
{
    // The state is copied and cleared before the message goes out, so a handler of WM_EXITSIZEMOVE
    // already finds no gesture running.
    Tracking t = T();
    T() = Tracking{};
    if (t.kind == Tracking::kMoveSize && IsLive(t.hwnd))
        SendMessage(t.hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void MoveSize(POINT p)
{
    Tracking& t = T();
    HWND hwnd = t.hwnd;
    LONG dx = p.x - t.start.x, dy = p.y - t.start.y;
    RECT r = t.startRect;
    if (t.hit == HTCAPTION) {
        // A mouse event that does not change the place causes no SetWindowPos, and so no needless
        // messages to the window.
        if (hwnd->rect.left != r.left + dx || hwnd->rect.top != r.top + dy)
            SetWindowPos(hwnd, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    bool left = t.hit == HTLEFT || t.hit == HTTOPLEFT || t.hit == HTBOTTOMLEFT;
    bool right = t.hit == HTRIGHT || t.hit == HTTOPRIGHT || t.hit == HTBOTTOMRIGHT;
    bool top = t.hit == HTTOP || t.hit == HTTOPLEFT || t.hit == HTTOPRIGHT;
    bool bottom = t.hit == HTBOTTOM || t.hit == HTBOTTOMLEFT || t.hit == HTBOTTOMRIGHT;
    // The edge opposite the dragged one stays fixed and the size stops at the minimum. With edges
    // at 100 and 300, a minimum of 136 and a move of 100 to the right, the left edge stops at 300
    // - 136 = 164.
    if (left)
        r.left = std::min(r.left + dx, r.right - t.minTrack.x);
    if (right)
        r.right = std::max(r.right + dx, r.left + t.minTrack.x);
    if (top)
        r.top = std::min(r.top + dy, r.bottom - t.minTrack.y);
    if (bottom)
        r.bottom = std::max(r.bottom + dy, r.top + t.minTrack.y);
    RECT& now = hwnd->rect;
    if (now.left != r.left || now.top != r.top || now.right != r.right || now.bottom != r.bottom)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ThumbMove(POINT p, bool release)
{
    Tracking& t = T();
    HWND hwnd = t.hwnd;
    const SCROLLINFO& s = hwnd->scroll[t.bar].info;
    int first = 0, length = 0;
    Track(hwnd, t.bar, &first, &length);
    int thumbStart = 0, thumbLength = 0;
    ScrollThumb(s, length + 2 * kArrow, &thumbStart, &thumbLength);
    // Taking off the grab offset turns the pointer position into the start of the thumb, measured
    // from the start of the track.
    int along = (t.bar == SB_VERT ? p.y : p.x) - first - t.grab;
    int room = length - thumbLength;
    int pos = s.nMin;
    if (room > 0) {
        along = std::clamp(along, 0, room);
        int span = LastPosition(s) - s.nMin;
        // Maps the thumb's place back to a position, rounded to the nearest. With 150 pixels of
        // room, a span of 90 and the thumb at 76 this is (76 * 90 + 75) / 150 = 46.
        pos = s.nMin + int((int64_t(along) * span + room / 2) / room);
    }
    UINT msg = t.bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    if (pos != t.position) {
        t.position = pos;
        // Stored before the message is sent, because the message carries only 16 bits of the
        // position while nTrackPos holds all of it.
        hwnd->scroll[t.bar].info.nTrackPos = pos;
        SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, WORD(short(pos))), 0);
    }
    // The handler of SB_THUMBTRACK may have destroyed the window. In that case the gesture is left
    // for TrackingTakesMouse to drop at the next event.
    if (release && IsLive(hwnd)) {
        // The reference t points at the shared state, so the position is saved before the reset
        // and the window hears of it with no gesture running.
        int final = t.position;
        T() = Tracking{};
        SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(short(final))), 0);
        if (IsLive(hwnd))
            SendMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    }
}

void CaptionButton(HWND hwnd, int hit, POINT screen)
{
    // Each coordinate is cut to a signed 16-bit value, which keeps negative screen coordinates
    // readable for the receiver.
    LPARAM at = MAKELPARAM(WORD(short(screen.x)), WORD(short(screen.y)));
    switch (hit) {
    case HTCLOSE: SendMessage(hwnd, WM_SYSCOMMAND, hwnd->closeMinimises ? SC_MINIMIZE : SC_CLOSE, at); break;
    case HTMINBUTTON: SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, at); break;
    case HTMAXBUTTON: SendMessage(hwnd, WM_SYSCOMMAND, hwnd->maximized ? SC_RESTORE : SC_MAXIMIZE, at); break;
    default: break;
    }
}

} // namespace

namespace ui::detail {

// The start is counted from the end of the first arrow, not from the end of the bar. A length of
// zero tells the callers that there is no thumb.
void ScrollThumb(const SCROLLINFO& s, int barLength, int* start, int* length)
{
    int range = s.nMax - s.nMin + 1;
    int track = barLength - 2 * kArrow;
    *start = 0;
    *length = 0;
    if (range <= 0 || track <= 8)
        return;
    int thumb = s.nPage ? std::max(8, int(int64_t(track) * int(s.nPage) / range)) : 8;
    thumb = std::min(thumb, track);
    int pos = int(int64_t(track - thumb) * (s.nPos - s.nMin) / std::max(1, range - int(std::max(1u, s.nPage))));
    *start = std::clamp(pos, 0, track - thumb);
    *length = thumb;
}

int CaptionButtonCount(HWND hwnd)
{
    // The whole mask is compared because WS_CAPTION consists of more than one bit; a window with
    // only a border must not count as captioned.
    if ((hwnd->style & WS_CAPTION) != WS_CAPTION || !(hwnd->style & WS_SYSMENU))
        return 0;
    return 1 + ((hwnd->style & WS_MAXIMIZEBOX) ? 1 : 0) + ((hwnd->style & WS_MINIMIZEBOX) ? 1 : 0);
}

int CaptionButtonKind(HWND hwnd, int slot)
{
    // Slots count from the right: close, then maximise, then minimise.
    if (slot == 0)
        return HTCLOSE;
    // Without a maximise box the minimise box moves up into slot 1, so a slot number alone does
    // not tell which button it is.
    if (slot == 1 && (hwnd->style & WS_MAXIMIZEBOX))
        return HTMAXBUTTON;
    return HTMINBUTTON;
}

RECT CaptionButtonBox(const RECT& caption, int slot)
{
    // With the caption ending at 300, slot 0 covers 280 to 298 and slot 1 covers 260 to 278. The
    // two free pixels between them belong to the caption.
    return RECT{caption.right - kCaptionButton * (slot + 1), caption.top + 2, caption.right - kCaptionButton * slot - 2,
                caption.bottom - 2};
}

int NonClientHit(HWND hwnd, POINT screen)
{
    RECT client = ClientOnScreen(hwnd);
    if (Contains(client, screen))
        return HTCLIENT;
    FrameMetrics m = Metrics(hwnd);
    RECT win;
    GetWindowRect(hwnd, &win);
    if ((hwnd->style & WS_VSCROLL) && screen.x >= client.right && screen.x < client.right + kArrow &&
        screen.y >= client.top && screen.y < client.bottom)
        return HTVSCROLL;
    if ((hwnd->style & WS_HSCROLL) && screen.y >= client.bottom && screen.y < client.bottom + kArrow &&
        screen.x >= client.left && screen.x < client.right)
        return HTHSCROLL;
    if (!hwnd->parent && (hwnd->style & WS_THICKFRAME) && !hwnd->maximized) {
        bool l = screen.x < win.left + m.border, r = screen.x >= win.right - m.border;
        bool t = screen.y < win.top + m.border, b = screen.y >= win.bottom - m.border;
        bool nearL = screen.x < win.left + kCornerGrip, nearR = screen.x >= win.right - kCornerGrip;
        bool nearT = screen.y < win.top + kCornerGrip, nearB = screen.y >= win.bottom - kCornerGrip;
        // Corners are tested before sides. With a border of 4 pixels, a point in the top border 10
        // pixels from the left edge is a corner, while one 20 pixels away is plain HTTOP.
        if ((t && nearL) || (l && nearT))
            return HTTOPLEFT;
        if ((t && nearR) || (r && nearT))
            return HTTOPRIGHT;
        if ((b && nearL) || (l && nearB))
            return HTBOTTOMLEFT;
        if ((b && nearR) || (r && nearB))
            return HTBOTTOMRIGHT;
        if (l)
            return HTLEFT;
        if (r)
            return HTRIGHT;
        if (t)
            return HTTOP;
        if (b)
            return HTBOTTOM;
    }
    RECT caption{win.left + m.border, win.top + m.border, win.right - m.border, win.top + m.border + m.captionHeight};
    if (m.captionHeight && Contains(caption, screen)) {
        for (int slot = 0; slot < CaptionButtonCount(hwnd); ++slot)
            if (Contains(CaptionButtonBox(caption, slot), screen))
                return CaptionButtonKind(hwnd, slot);
        return HTCAPTION;
    }
    RECT bar{caption.left, caption.bottom, caption.right, caption.bottom + m.menuHeight};
    if (m.menuHeight && Contains(bar, screen))
        return HTMENU;
    // What is left counts as border. A point outside the window gets no code of its own: it ends
    // here or as one of the sizing codes above.
    return HTBORDER;
}

// Answers true when the event was taken by a running gesture, and the caller must then not pass it
// on. Messages that change nothing are taken as well.
bool TrackingTakesMouse(UINT msg, POINT screen)
{
    Tracking& t = T();
    if (t.kind == Tracking::kNone)
        return false;
    // The window can die during its own gesture. The gesture is dropped and the event goes its
    // normal way.
    if (!IsLive(t.hwnd)) {
        T() = Tracking{};
        return false;
    }
    bool release = msg == WM_LBUTTONUP;
    switch (t.kind) {
    case Tracking::kMoveSize:
        // The release is applied like a last move, so the window ends at the release point even
        // when no move reported it.
        if (msg == WM_MOUSEMOVE || release)
            MoveSize(screen);
        if (release)
            EndTracking();
        break;
    case Tracking::kThumb:
        if (msg == WM_MOUSEMOVE || release)
            ThumbMove(screen, release);
        break;
    case Tracking::kButton:
        if (release) {
            // Window and button are copied because the reset clears them through t. The command
            // runs after the reset, since it may close the window or start something new.
            HWND hwnd = t.hwnd;
            int pressed = t.hit;
            T() = Tracking{};
            if (NonClientHit(hwnd, screen) == pressed)
                CaptionButton(hwnd, pressed, screen);
        }
        break;
    default:
        break;
    }
    return true;
}

void NonClientMouse(HWND hwnd, int hit, UINT msg, POINT screen)
{
    if (msg == WM_LBUTTONDBLCLK && hit == HTCAPTION) {
        if (hwnd->style & WS_MAXIMIZEBOX)
            SendMessage(hwnd, WM_SYSCOMMAND, hwnd->maximized ? SC_RESTORE : SC_MAXIMIZE,
                        MAKELPARAM(WORD(short(screen.x)), WORD(short(screen.y))));
        return;
    }
    if (msg == WM_LBUTTONUP && hit == HTCLOSE) {
        CaptionButton(hwnd, hit, screen); // a release without a tracked press still closes
        return;
    }
    // A double click outside the caption counts as another press, so quick clicks on a scroll
    // arrow each scroll a step.
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK)
        return;
    // The gesture is prepared in a local object and becomes active only where it is assigned to
    // the shared state; every early return leaves no gesture behind.
    Tracking t;
    t.hwnd = hwnd;
    t.hit = hit;
    t.start = screen;
    switch (hit) {
    case HTVSCROLL:
    case HTHSCROLL: {
        int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
        const SCROLLINFO& s = hwnd->scroll[bar].info;
        int first = 0, length = 0;
        Track(hwnd, bar, &first, &length);
        int thumbStart = 0, thumbLength = 0;
        ScrollThumb(s, length + 2 * kArrow, &thumbStart, &thumbLength);
        // Negative values lie on the first arrow and values from the track length on lie on the
        // second one.
        int along = (bar == SB_VERT ? screen.y : screen.x) - first;
        UINT message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
        WORD code = 0;
        if (along < 0)
            code = bar == SB_VERT ? SB_LINEUP : SB_LINELEFT;
        else if (along >= length)
            code = bar == SB_VERT ? SB_LINEDOWN : SB_LINERIGHT;
        else if (thumbLength > 0 && along >= thumbStart && along < thumbStart + thumbLength) {
            t.kind = Tracking::kThumb;
            t.bar = bar;
            // Remembering where the thumb was taken keeps it from jumping to the pointer at the
            // first move.
            t.grab = along - thumbStart;
            t.position = s.nPos;
            T() = t;
            return;
        } else
            code = along < thumbStart ? (bar == SB_VERT ? SB_PAGEUP : SB_PAGELEFT)
                                      : (bar == SB_VERT ? SB_PAGEDOWN : SB_PAGERIGHT);
        SendMessage(hwnd, message, MAKEWPARAM(code, 0), 0);
        SendMessage(hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
        return;
    }
    case HTCLOSE:
    case HTMINBUTTON:
    case HTMAXBUTTON:
        // Nothing is sent at the press. TrackingTakesMouse decides at the release, so the user can
        // still slide off the button.
        t.kind = Tracking::kButton;
        T() = t;
        return;
    case HTMENU:
        ui::TrackMenuBar(hwnd, screen);
        return;
    case HTCAPTION:
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: {
        if (hwnd->parent || hwnd->maximized || hwnd->minimized)
            return;
        t.kind = Tracking::kMoveSize;
        t.startRect = hwnd->rect;
        if (hit != HTCAPTION) {
            // The window may change the smallest size in its answer; that is the only field read
            // back from it.
            MINMAXINFO mm{};
            mm.ptMinTrackSize = t.minTrack;
            RECT mon = ui::MonitorRect();
            mm.ptMaxTrackSize = POINT{mon.right - mon.left + 2 * 4, mon.bottom - mon.top + 2 * 4};
            SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
            t.minTrack = mm.ptMinTrackSize;
        }
        // The handler of WM_GETMINMAXINFO may have destroyed the window.
        if (!IsLive(hwnd))
            return;
        T() = t;
        SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
        return;
    }
    default:
        return;
    }
}

// Drops a gesture silently: unlike EndTracking it sends no WM_EXITSIZEMOVE.
void ResetTracking() { T() = Tracking{}; }

bool TrackingActive() { return T().kind != Tracking::kNone; }

} // namespace ui::detail
