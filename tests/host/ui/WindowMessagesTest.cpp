// Message routing of the window layer: synchronous sends, capture and focus,
// activation order around destruction, deferred deletion of a window that is
// destroyed inside its own handler, the posted queue and paint validation.
#include <map>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/Resources.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

// Entries are kept in arrival order, and most tests compare the whole vector, so a message that is
// extra, missing or out of order fails the test.
struct Log {
    std::vector<std::string> entries;
    void Add(const std::string& s) { entries.push_back(s); }
};
// A window procedure gets no fixture pointer, so it reaches the current test's log through this
// global. While it is null, LoggingProc records nothing and only passes messages on.
Log* gLog = nullptr;

// The window text is a window's identity in the log, so windows within a test need distinct
// titles.
std::string Name(HWND h)
{
    return GetWindowTextString(h);
}

// Records the messages of interest as text and then hands every message, logged or not, to
// DefWindowProc, so that logging does not change the default behaviour. WM_KEYUP and other
// unlisted messages leave no entry.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (gLog) {
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: {
            const char* kind = msg == WM_LBUTTONDOWN ? "down" : msg == WM_LBUTTONUP ? "up" : "move";
            // The coordinate macros sign-extend, so a point left of or above the client area logs
            // as negative. The number after "k" is the mask of held buttons and keys: MK_LBUTTON
            // (1) with MK_SHIFT (4) gives "k5".
            gLog->Add(Name(hwnd) + " " + kind + " " + std::to_string(GET_X_LPARAM(lParam)) + "," +
                      std::to_string(GET_Y_LPARAM(lParam)) + " k" + std::to_string(wParam));
            break;
        }
        case WM_SETFOCUS: gLog->Add(Name(hwnd) + " setfocus"); break;
        case WM_KILLFOCUS: gLog->Add(Name(hwnd) + " killfocus"); break;
        case WM_ACTIVATE:
            // Only the low word of wParam holds the activation state; the high word carries the
            // minimized flag and must be masked off before the comparison.
            gLog->Add(Name(hwnd) + (LOWORD(wParam) == WA_INACTIVE ? " inactive" : " active"));
            break;
        case WM_DESTROY: gLog->Add(Name(hwnd) + " destroy"); break;
        case WM_KEYDOWN: gLog->Add(Name(hwnd) + " keydown " + std::to_string(wParam)); break;
        case WM_SYSKEYDOWN: gLog->Add(Name(hwnd) + " syskeydown " + std::to_string(wParam)); break;
        case WM_CHAR: gLog->Add(Name(hwnd) + " char " + std::to_string(wParam)); break;
        default: break;
        }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog = &log;
        WNDCLASSEX wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = LoggingProc;
        wc.lpszClassName = "TestLogging";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its window class.
        ASSERT_NE(RegisterClassEx(&wc), 0);
    }
    void TearDown() override
    {
        // Cleared before the reset, so a message that arrives during or after it cannot reach the
        // log, which dies with the fixture.
        gLog = nullptr;
        ui::ResetForTests();
    }
    // WS_POPUP without a caption or border has no frame, so the client area starts exactly at the
    // screen point (x, y). The tests' coordinate sums rely on this.
    HWND Top(const char* name, int x, int y, int w, int h)
    {
        return CreateWindowEx(0, "TestLogging", name, WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                              nullptr);
    }
    // Here x and y count from the parent's client area. For a WS_CHILD window the menu argument
    // carries the control id, widened through intptr_t to pointer size before the cast.
    HWND Child(HWND parent, const char* name, int x, int y, int w, int h, int id = 0)
    {
        return CreateWindowEx(0, "TestLogging", name, WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    }
    Log log;
};

TEST_F(WindowMessages, MouseGoesToTheWindowUnderThePointerWithClientCoordinatesAndFlags)
{
    HWND top = Top("top", 100, 50, 300, 200);
    HWND child = Child(top, "child", 20, 30, 100, 80);
    // Creating windows can itself log focus and activation entries; clearing here leaves just the
    // input under test.
    log.entries.clear();
    ui::MouseEvent(WM_LBUTTONDOWN, POINT{100 + 25, 50 + 35}, MK_LBUTTON | MK_SHIFT);
    ui::MouseEvent(WM_MOUSEMOVE, POINT{100 + 200, 50 + 150}, MK_LBUTTON);
    // The child's client area starts on the screen at (120, 80), so the press at (125, 85) becomes
    // 5,5. The move to (300, 200) lies past the child's right and bottom edges, so the top window
    // gets it as 200,150.
    std::vector<std::string> expected{"child down 5,5 k5", "top move 200,150 k1"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(WindowFromPoint(POINT{125, 85}), child);
    EXPECT_EQ(WindowFromPoint(POINT{99, 85}), nullptr);
}

TEST_F(WindowMessages, CaptureRoutesMouseInputOutsideTheWindowWithNegativeCoordinates)
{
    HWND top = Top("top", 0, 0, 400, 300);
    HWND a = Child(top, "a", 10, 10, 50, 50);
    Child(top, "b", 200, 10, 50, 50);
    SetCapture(a);
    log.entries.clear();
    ui::MouseEvent(WM_MOUSEMOVE, POINT{210, 20}, MK_LBUTTON);  // over b
    ui::MouseEvent(WM_MOUSEMOVE, POINT{2, 3}, MK_LBUTTON);     // left of a
    ui::MouseEvent(WM_MOUSEMOVE, POINT{900, 900}, MK_LBUTTON); // outside every window
    ReleaseCapture();
    ui::MouseEvent(WM_MOUSEMOVE, POINT{210, 20}, 0);
    // While a holds the capture, its screen origin (10, 10) is subtracted from every point: (210,
    // 20) gives 200,10 and (2, 3) gives -8,-7. After the release the same point (210, 20) goes to
    // b, whose origin is (200, 10), as 10,10.
    std::vector<std::string> expected{"a move 200,10 k1", "a move -8,-7 k1", "a move 890,890 k1", "b move 10,10 k0"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowMessages, FocusSendsKillFocusBeforeSetFocusAndKeysGoToTheFocusWindow)
{
    HWND top = Top("top", 0, 0, 400, 300);
    HWND a = Child(top, "a", 10, 10, 50, 50);
    HWND b = Child(top, "b", 100, 10, 50, 50);
    // Gives the focus a window to leave, so that the later switch to b has a loser as well as a
    // winner.
    SetFocus(a);
    log.entries.clear();
    SetFocus(b);
    ui::KeyDown(VK_SHIFT);
    ui::KeyUp(VK_SHIFT);
    ui::KeyDown(VK_MENU);
    ui::KeyUp(VK_MENU);
    ui::KeyDown(VK_RETURN);
    // Alt arrives as a system key (18), not as WM_KEYDOWN. Return yields a key message followed by
    // its character, while Shift yields no character. The key releases are sent too but
    // LoggingProc does not record them.
    std::vector<std::string> expected{"a killfocus", "b setfocus", "b keydown 16", "b syskeydown 18",
                                      "b keydown 13", "b char 13"};
    EXPECT_EQ(log.entries, expected);
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowMessages, DestroyDeactivatesAndTakesFocusAwayBeforeWmDestroy)
{
    HWND owner = Top("owner", 0, 0, 100, 100);
    // For a popup the parent argument names an owner, not a parent. That link is what lets the
    // activation pass to the owner at the end.
    HWND top = CreateWindowEx(0, "TestLogging", "top", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, owner, nullptr,
                              nullptr, nullptr);
    HWND edit = Child(top, "edit", 0, 0, 10, 10);
    SetFocus(edit);
    ASSERT_EQ(GetActiveWindow(), top);
    log.entries.clear();
    DestroyWindow(top);
    // A lower bound, since the owner's own activation may add entries after these four. It must be
    // fatal because the lines below index the vector.
    ASSERT_GE(log.entries.size(), 4u);
    EXPECT_EQ(log.entries[0], "top inactive");
    EXPECT_EQ(log.entries[1], "edit killfocus");
    EXPECT_EQ(log.entries[2], "top destroy");
    EXPECT_EQ(log.entries[3], "edit destroy");
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetActiveWindow(), owner); // the owner takes over
}

// A handler that destroys its own window and keeps using it afterwards.
struct SelfDestroy {
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg == WM_CHAR && wParam == 13) {
            DestroyWindow(hwnd);
            // The object must still be readable here; the handle is already dead.
            stillReadable = GetWindowLongPtr(hwnd, GWLP_USERDATA) == 0 && !IsWindow(hwnd);
            return 0;
        }
        // Counted and then passed on to DefWindowProc like any other message.
        if (msg == WM_KILLFOCUS)
            ++killFocus;
        // The answer is the nesting depth: wParam 0 gives 1, and each level above adds 1, so
        // wParam 4 gives 5.
        if (msg == WM_USER) // a handler that sends to itself re-enters at once
            return wParam == 0 ? 1 : 1 + SendMessage(hwnd, WM_USER, wParam - 1, 0);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    static inline bool stillReadable = false;
    static inline int killFocus = 0;
};

TEST_F(WindowMessages, WindowDestroyedInItsOwnHandlerIsDeletedAfterTheDispatchAndSendsNest)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = SelfDestroy::Proc;
    wc.lpszClassName = "SelfDestroy";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND top = Top("top", 0, 0, 100, 100);
    HWND edit = CreateWindowEx(0, "SelfDestroy", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, nullptr, nullptr,
                               nullptr);
    EXPECT_EQ(SendMessage(edit, WM_USER, 4, 0), 5); // five nested dispatches
    SetFocus(edit);
    // Reset after SetFocus and just before the key, so that only a focus loss caused by the
    // destruction is counted.
    SelfDestroy::killFocus = 0;
    ui::KeyDown(VK_RETURN); // WM_KEYDOWN, then WM_CHAR 13 destroys the edit
    EXPECT_TRUE(SelfDestroy::stillReadable);
    EXPECT_EQ(SelfDestroy::killFocus, 1); // destroying the focused edit took its focus once
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(SendMessage(edit, WM_USER, 0, 0), 0); // dead handles answer 0
}

TEST_F(WindowMessages, PostedMessagesWaitForThePumpAndPaintValidates)
{
    // Static, because a member function of a local struct cannot use the enclosing function's
    // automatic variables.
    static int paints = 0, posted = 0;
    struct P {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_PAINT)
                ++paints; // does not validate: DefWindowProc below does
            if (m == WM_APP)
                ++posted;
            return DefWindowProc(h, m, w, l);
        }
    };
    WNDCLASSEX wc;
    wc.lpfnWndProc = P::Proc;
    wc.lpszClassName = "Painter";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND w = CreateWindowEx(0, "Painter", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    // Delivers the paint that the new visible window may still owe; the counter then starts from
    // zero for the invalidations below.
    ui::PaintAll();
    paints = 0;
    RECT r{5, 5, 10, 10}, upd;
    InvalidateRect(w, &r, FALSE);
    RECT r2{20, 20, 30, 25};
    InvalidateRect(w, &r2, FALSE);
    ASSERT_TRUE(GetUpdateRect(w, &upd, FALSE));
    // Two separate invalid rectangles are reported as their bounding box: left and top come from
    // the first, right and bottom from the second.
    EXPECT_EQ(upd, (RECT{5, 5, 30, 25}));
    PostMessage(w, WM_APP, 0, 0);
    EXPECT_EQ(posted, 0);
    // The pump returns 1 although both a posted message and a paint have been delivered by the
    // time it returns, so the result does not include the paint.
    EXPECT_EQ(ui::PumpMessages(), 1);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(GetUpdateRect(w, &upd, FALSE));
    ui::PaintAll();
    EXPECT_EQ(paints, 1); // validated: no second paint
}

TEST_F(WindowMessages, CursorFollowsClassCursorUnlessTheWindowAnswersSetCursor)
{
    struct C {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            // The low word of lParam is the hit-test code. Returning TRUE ends the cursor choice
            // here; for any other part of the window DefWindowProc decides.
            if (m == WM_SETCURSOR && LOWORD(l) == HTCLIENT) {
                SetCursor(LoadCursor(reinterpret_cast<HINSTANCE>(0x1000), MAKEINTRESOURCE(1606)));
                return TRUE;
            }
            return DefWindowProc(h, m, w, l);
        }
    };
    WNDCLASSEX wc;
    wc.lpfnWndProc = C::Proc;
    wc.lpszClassName = "ModeCursor";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    static const ResourceEntry cursor{RT_CURSOR, 1606, nullptr, 0};
    // The module value and id must match those in the procedure above, because LoadCursor looks
    // the cursor up by both; id 1607 under the same module finds nothing.
    ASSERT_TRUE(RegisterResource(reinterpret_cast<HINSTANCE>(0x1000), cursor));
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(0x1000), MAKEINTRESOURCE(1607)), nullptr); // not a resource
    HWND plain = Top("plain", 0, 0, 50, 50);
    CreateWindowEx(0, "ModeCursor", "", WS_POPUP | WS_VISIBLE, 100, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ui::MouseEvent(WM_MOUSEMOVE, POINT{110, 10});
    EXPECT_EQ(ui::CursorId(ui::CurrentCursor()), 1606);
    EXPECT_EQ(ui::CursorModule(ui::CurrentCursor()), reinterpret_cast<HINSTANCE>(0x1000));
    ui::MouseEvent(WM_MOUSEMOVE, POINT{10, 10});
    EXPECT_EQ(ui::CursorId(ui::CurrentCursor()), 32512); // the class arrow
    (void)plain;
    UnregisterModuleResources(reinterpret_cast<HINSTANCE>(0x1000));
}

TEST_F(WindowMessages, GeometryFollowsFrameMetricsAndScrollLimit)
{
    HWND top = CreateWindowEx(WS_EX_CLIENTEDGE, "TestLogging", "t", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 20, 200,
                              150, nullptr, nullptr, nullptr, nullptr);
    RECT rc, rw;
    GetClientRect(top, &rc);
    GetWindowRect(top, &rw);
    EXPECT_EQ(rw, (RECT{10, 20, 210, 170}));
    // Dialog frame 3 + caption 20 + client edge 2.
    EXPECT_EQ(rc, (RECT{0, 0, 200 - 2 * 5, 150 - 2 * 5 - 20}));
    POINT p{0, 0};
    ClientToScreen(top, &p);
    // The client origin is the window origin plus the frame: 10 + 5 = 15 across, and 20 + 5 + 20 =
    // 45 down.
    EXPECT_EQ(p, (POINT{15, 45}));
    RECT adj = rc;
    // The inverse of the sum above: a 190 by 120 client area must grow back to the 200 by 150
    // window.
    AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, WS_EX_CLIENTEDGE);
    EXPECT_EQ(adj.right - adj.left, 200);
    EXPECT_EQ(adj.bottom - adj.top, 150);

    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 500;
    // The highest position is nMax - nPage + 1 = 99 - 10 + 1 = 90, where the last page ends on the
    // last line, so 500 comes back as 90.
    EXPECT_EQ(SetScrollInfo(top, SB_VERT, &si, TRUE), 90); // clamped to the scroll limit
    // Setting the range also turned on the scroll bar style, which takes 17 pixels from the client
    // width: 190 becomes 173.
    EXPECT_TRUE(GetWindowLong(top, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(top, &rc);
    EXPECT_EQ(rc.right, 190 - 17);
    // The x is 15 + 173 + 5 = 193, past the client's right edge at 188 and so inside the bar.
    ui::MouseEvent(WM_LBUTTONDOWN, POINT{15 + rc.right + 5, 45 + 5}, MK_LBUTTON); // the bar's up arrow
}

// An editor frame frees its panels (children) while its own WM_DESTROY runs,
// and a panel may take a sibling with it: every window still hears
// WM_DESTROY and WM_NCDESTROY once, and nothing is touched after it went.
TEST_F(WindowMessages, ChildrenDestroyedWhileTheirParentsDestroyRunsAreDestroyedOnce)
{
    // Counts are keyed by handle value, which stays usable as a key after the window is gone.
    // Being static, the maps keep their contents between runs in one process and are cleared
    // before use.
    static std::map<HWND, int> destroys, ncdestroys;
    static HWND doomed[3];
    static HWND theFrame;
    struct P {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_DESTROY) {
                ++destroys[h];
                // The frame frees two panels; the first panel takes the third along.
                if (h == theFrame) {
                    DestroyWindow(doomed[0]);
                    DestroyWindow(doomed[1]);
                } else if (h == doomed[0]) {
                    DestroyWindow(doomed[2]);
                }
            }
            if (m == WM_NCDESTROY)
                ++ncdestroys[h];
            return DefWindowProc(h, m, w, l);
        }
    };
    destroys.clear();
    ncdestroys.clear();
    WNDCLASSEX wc;
    wc.lpfnWndProc = P::Proc;
    wc.lpszClassName = "FreesItsChildren";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND frame = CreateWindowEx(0, "FreesItsChildren", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                                nullptr, nullptr, nullptr);
    // Both theFrame and doomed must be filled before the frame is destroyed, since the procedure
    // recognises its windows by comparing handles with them.
    theFrame = frame;
    std::vector<HWND> all{frame};
    for (int i = 0; i < 4; ++i) {
        HWND c = CreateWindowEx(0, "FreesItsChildren", "panel", WS_CHILD | WS_VISIBLE, 0, 40 * i, 100, 30, frame,
                                nullptr, nullptr, nullptr);
        all.push_back(c);
        // The fourth panel stays out of doomed, so no handler destroys it and it goes with the
        // frame's ordinary teardown.
        if (i < 3)
            doomed[i] = c;
    }
    // A child of the first panel, so it has to go when that panel is destroyed from within the
    // frame's handler, one level further down.
    HWND grandchild = CreateWindowEx(0, "FreesItsChildren", "list", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, doomed[0],
                                     nullptr, nullptr, nullptr);
    all.push_back(grandchild);
    EXPECT_TRUE(DestroyWindow(frame));
    for (HWND w : all) {
        EXPECT_FALSE(IsWindow(w));
        // Looking up a window that never heard the message inserts 0, so a missed message fails
        // here just as a repeated one does.
        EXPECT_EQ(destroys[w], 1);
        EXPECT_EQ(ncdestroys[w], 1);
    }
}

} // namespace
