// What a person does with the windows, driven headless by injected input:
// menu-bar titles and popup menus as windows, caption drags, border resizes,
// caption buttons, scroll-bar thumbs, the wheel, monitors and module cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/scene/ColorDialog.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

// Points at the running fixture's list and is null between tests, when Note drops what it is
// given.
std::vector<std::string>* gEvents = nullptr;

void Note(const std::string& s)
{
    if (gEvents)
        gEvents->push_back(s);
}

// Turns the messages of interest into short texts, so a test can compare a whole sequence at once.
// Apart from the wheel, noted messages still go on to DefWindowProc, which must carry out the
// moving, sizing and scrolling being tested.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_COMMAND: Note("command " + std::to_string(LOWORD(w))); break;
    case WM_INITMENU: Note("initmenu"); break;
    // For a drop-down menu the number is its position in the parent menu: "initpopup 1" is the
    // second title of a bar.
    case WM_INITMENUPOPUP: Note("initpopup " + std::to_string(l)); break;
    case WM_ENTERSIZEMOVE: Note("enter"); break;
    case WM_EXITSIZEMOVE: Note("exit"); break;
    case WM_SIZE: Note("size " + std::to_string(w)); break;
    case WM_MOVE: Note("move"); break;
    // The first number is the scroll request: 3 a page down, 4 the final thumb position, 5 a thumb
    // position during the drag, 8 the end. The second is the position, read as signed.
    case WM_VSCROLL: Note("vscroll " + std::to_string(LOWORD(w)) + " " + std::to_string(short(HIWORD(w)))); break;
    // Returns here instead of falling through, because DefWindowProc would hand the wheel on to
    // the parent and it would be noted twice.
    case WM_MOUSEWHEEL:
        Note(GetWindowTextString(h) + " wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(w)) + " k" +
             std::to_string(GET_KEYSTATE_WPARAM(w)));
        return 0;
    default: break;
    }
    return DefWindowProc(h, m, w, l);
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from a clean state as well as leaving one, so that registering the window class
        // below does not collide with an earlier registration.
        ui::ResetForTests();
        gEvents = &events;
        WNDCLASSEX wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "DesktopOwner";
        ASSERT_NE(RegisterClassEx(&wc), 0);
    }
    void TearDown() override
    {
        // Detached before the reset, so messages that windows get while the state is torn down are
        // not recorded.
        gEvents = nullptr;
        ui::ResetForTests();
    }
    // Takes the edges of the window and turns them into a size; for a child they are relative to
    // the parent's client area. Creating a window can already send messages, so tests clear events
    // after calling this.
    HWND Make(DWORD style, RECT r, HWND parent = nullptr, const char* name = "")
    {
        return CreateWindowEx(0, "DesktopOwner", name, style | WS_VISIBLE, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    }
    // A complete drag in screen coordinates with one stop halfway, so a window that follows the
    // pointer has to react at least twice. The first move, without a button, places the pointer
    // before the press.
    static void Drag(POINT from, POINT to)
    {
        ui::MouseEvent(WM_MOUSEMOVE, from);
        ui::MouseEvent(WM_LBUTTONDOWN, from, MK_LBUTTON);
        POINT half{(from.x + to.x) / 2, (from.y + to.y) / 2};
        ui::MouseEvent(WM_MOUSEMOVE, half, MK_LBUTTON);
        ui::MouseEvent(WM_MOUSEMOVE, to, MK_LBUTTON);
        ui::MouseEvent(WM_LBUTTONUP, to);
    }
    // A click made of raw pointer events at a screen position. Unlike ui::Click it names no
    // window, so the hit test has to find the target itself.
    static void ClickAt(POINT p, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP)
    {
        ui::MouseEvent(WM_MOUSEMOVE, p);
        ui::MouseEvent(down, p, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON);
        ui::MouseEvent(up, p);
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    size_t Count(const std::string& e) const { return size_t(std::count(events.begin(), events.end(), e)); }

    std::vector<std::string> events;
};

// Width of a text in the stock GUI font, from a memory DC, so no window is needed. Pass a menu
// title without its "&", which marks the shortcut letter and takes no width.
int TextWidth(const char* text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz{0, 0};
    GetTextExtentPoint32(dc, text, int(std::strlen(text)), &sz);
    SelectObject(dc, old);
    DeleteDC(dc);
    return sz.cx;
}

// ---- Menus --------------------------------------------------------------------------------

TEST_F(Desktop, MenuBarTitleClickReachesTheResponderAfterInitMessages)
{
    HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&Open");
    AppendMenu(edit, MF_STRING | MF_GRAYED, 201, "Cut");
    AppendMenu(edit, MF_STRING, 202, "Copy");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    ASSERT_TRUE(SetMenu(w, bar));
    ui::PopupMenuRequest seen;
    // Stands in for the person: it gets the menu that would be shown and answers with the chosen
    // command. Its own note lets the test prove that it runs after both init messages.
    ui::SetMenuResponder([&](const ui::PopupMenuRequest& r) {
        Note("responder");
        seen = r;
        return 202u;
    });
    events.clear();
    // Titles start 6 px into the bar, each as wide as its text plus 14; the bar lies
    // under the 4-px frame and the 20-px caption.
    POINT editTitle{100 + 4 + 6 + TextWidth("File") + 14 + 5, 100 + 4 + 20 + 10};
    // The point is 5 px into the second title, and its height of 134 is the middle of a bar that
    // reaches from 124 to 144.
    ClickAt(editTitle);
    std::vector<std::string> expected{"initmenu", "initpopup 1", "responder", "command 202"};
    EXPECT_EQ(events, expected);
    ASSERT_EQ(seen.items.size(), 2u);
    EXPECT_EQ(seen.items[1].text, "Copy");
    EXPECT_TRUE(seen.items[0].grayed);
    EXPECT_EQ(seen.owner, w);
    EXPECT_EQ(seen.screen.y, 100 + 4 + 20 + 20); // under the bar
}

// A popup menu shown as windows; the dialog responder drives the first level.
class DesktopPopup : public Desktop {
protected:
    void SetUp() override
    {
        Desktop::SetUp();
        // The owner covers 0 to 600 by 0 to 500, so a click at 590,490 is outside the menu but
        // still on a window of the program.
        owner = Make(WS_POPUP, RECT{0, 0, 600, 500});
        menu = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenu(sub, MF_STRING, 301, "Scalar");
        AppendMenu(sub, MF_STRING, 302, "Vector");
        // The positions used below: 0 "Cut", 1 "Copy", 2 the grey "Paste", 3 the separator, 4
        // "New". The tab sets the shortcut text apart from the name.
        AppendMenu(menu, MF_STRING, 101, "Cut\tCtrl+X");
        AppendMenu(menu, MF_STRING, 102, "Copy");
        AppendMenu(menu, MF_STRING | MF_GRAYED, 103, "Paste");
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "New");
        // With this on, a menu that has no menu responder opens as real windows and runs until
        // input ends it.
        ui::UseInteractiveFallbacks(true);
    }
    void TearDown() override
    {
        // Takes the submenu along: a menu appended with MF_POPUP is destroyed with its parent, so
        // sub needs no call of its own.
        DestroyMenu(menu);
        Desktop::TearDown();
    }
    // Centre of an item in screen coordinates. It returns a value, so it can use just EXPECT: for
    // an item scrolled out of view it reports a failure and yields 0,0.
    static POINT Item(HWND level, int i)
    {
        RECT r{};
        EXPECT_TRUE(ui::PopupMenuItemRect(level, i, &r)) << "item " << i << " is not shown";
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    HWND owner = nullptr;
    HMENU menu = nullptr, sub = nullptr;
};

TEST_F(DesktopPopup, ClicksAndKeysOnTheMenuWindowChooseOrCancel)
{
    // act plays the person while the menu is open and has to end it. expected is 0 for a cancelled
    // menu; the command itself is checked through events.
    struct Case {
        const char* what;
        UINT flags;
        std::function<void(HWND)> act;
        UINT expected;
        std::vector<std::string> events;
    };
    std::vector<Case> cases = {
        {"click on the second item", 0, [](HWND l) { ClickAt(Item(l, 1)); }, 102, {"initpopup 0", "command 102"}},
        {"right button without TPM_RIGHTBUTTON, then Escape", 0,
         [](HWND l) {
             // This click must leave the menu open and choose nothing, so it takes the Escape to
             // end the call.
             ClickAt(Item(l, 0), WM_RBUTTONDOWN, WM_RBUTTONUP);
             ui::KeyPress(VK_ESCAPE);
         },
         0, {"initpopup 0"}},
        {"right button with TPM_RIGHTBUTTON", TPM_RIGHTBUTTON,
         [](HWND l) { ClickAt(Item(l, 0), WM_RBUTTONDOWN, WM_RBUTTONUP); }, 101, {"initpopup 0", "command 101"}},
        {"grey item, then a click outside", 0,
         [](HWND l) {
             // A grey item takes the click without closing the menu; the second click, off the
             // menu, cancels it.
             ClickAt(Item(l, 2));
             ClickAt(POINT{590, 490});
         },
         0, {"initpopup 0"}},
        {"an item of the submenu",
         0,
         [this](HWND l) {
             ui::MouseEvent(WM_MOUSEMOVE, Item(l, 4)); // resting on "New" opens it
             // The list runs from the first level down: index 0 is the menu itself, index 1 the
             // submenu.
             std::vector<HWND> open = ui::OpenPopupMenus();
             ASSERT_EQ(open.size(), 2u);
             EXPECT_EQ(ui::PopupMenuOf(open[1]), sub);
             RECT parent, child;
             GetWindowRect(l, &parent);
             GetWindowRect(open[1], &child);
             // An overlap of up to 4 px with the parent is allowed.
             EXPECT_GE(child.left, parent.right - 4); // beside its item
             ui::MouseEvent(WM_MOUSEMOVE, Item(open[1], 1));
             EXPECT_TRUE(ui::WriteWindowPng(l, TestFolder::InProcess("ui-popup-menu.png")));
             EXPECT_TRUE(ui::WriteWindowPng(open[1], TestFolder::InProcess("ui-popup-submenu.png")));
             ClickAt(Item(open[1], 1));
         },
         302, {"initpopup 0", "initpopup 4", "command 302"}},
        {"keys: down twice, Return", 0,
         [](HWND) {
             // Nothing is highlighted when the menu opens, so the first press reaches "Cut" and
             // the second "Copy".
             ui::KeyPress(VK_DOWN);
             ui::KeyPress(VK_DOWN);
             ui::KeyPress(VK_RETURN);
         },
         102, {"initpopup 0", "command 102"}},
        {"keys into the submenu; Escape closes only the submenu", 0,
         [](HWND) {
             ui::KeyPress(VK_UP); // wraps to the last item, "New"
             ui::KeyPress(VK_RIGHT);
             EXPECT_EQ(ui::OpenPopupMenus().size(), 2u);
             ui::KeyPress(VK_ESCAPE);
             // The first level keeps its highlight on "New", which is why Return works without
             // another arrow key. The reopening accounts for the second "initpopup 4".
             EXPECT_EQ(ui::OpenPopupMenus().size(), 1u);
             ui::KeyPress(VK_RETURN); // "New" again opens its submenu with its first item
             ui::KeyPress(VK_RETURN);
         },
         301, {"initpopup 0", "initpopup 4", "initpopup 4", "command 301"}},
        {"the pointer rests on the submenu's item: Escape closes the submenu, then the menu", 0,
         [](HWND l) {
             const POINT on = Item(l, 4);
             ClickAt(on); // a click on "New" opens its submenu
             EXPECT_EQ(ui::OpenPopupMenus().size(), 2u);
             ui::KeyPress(VK_ESCAPE);
             // The window system repeats the pointer's place as a level goes:
             // no movement, so the submenu stays closed.
             ui::MouseEvent(WM_MOUSEMOVE, on);
             EXPECT_EQ(ui::OpenPopupMenus().size(), 1u);
             // A move of the pointer within the item opens it again.
             ui::MouseEvent(WM_MOUSEMOVE, POINT{on.x + 3, on.y});
             EXPECT_EQ(ui::OpenPopupMenus().size(), 2u);
             // The submenu was opened twice, by the click and by the 3-px move. This Escape closes
             // it, the repeated position must not open it a third time, and the last Escape closes
             // the menu.
             ui::KeyPress(VK_ESCAPE);
             ui::MouseEvent(WM_MOUSEMOVE, POINT{on.x + 3, on.y});
             ui::KeyPress(VK_ESCAPE);
         },
         0, {"initpopup 0", "initpopup 4", "initpopup 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called with the menu window while TrackPopupMenu below is still waiting, so the input in
        // act meets an open menu.
        ui::SetDialogResponder([&](const ui::DialogRequest& r) {
            EXPECT_EQ(ui::PopupMenuOf(r.dialog), menu);
            EXPECT_FALSE(IsWindowEnabled(owner)); // every other top-level window waits
            c.act(r.dialog);
        });
        events.clear();
        BOOL r = TrackPopupMenu(menu, c.flags, 40, 50, 0, owner, nullptr);
        // Without TPM_RETURNCMD the result just tells chosen from cancelled, so the two sides are
        // compared as truth values.
        EXPECT_EQ(r != 0, c.expected != 0);
        EXPECT_EQ(events, c.events);
        // Whichever way the menu ended, no level may stay open and the owner must accept input
        // again.
        EXPECT_TRUE(ui::OpenPopupMenus().empty());
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    // TPM_RETURNCMD answers the command instead of sending it.
    ui::SetDialogResponder([](const ui::DialogRequest& r) { ClickAt(Item(r.dialog, 0)); });
    events.clear();
    // TPM_NONOTIFY also suppresses the init message, so the owner hears nothing at all.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 40, 50, 0, owner, nullptr), 101);
    EXPECT_TRUE(events.empty());
}

TEST_F(DesktopPopup, MenuWithoutEnabledItemsCanOnlyBeCancelledAndOwnerDeactivationCancels)
{
    HMENU grey = CreatePopupMenu();
    AppendMenu(grey, MF_STRING | MF_GRAYED, 1, "One");
    AppendMenu(grey, MF_STRING | MF_GRAYED, 2, "Two");
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        ClickAt(Item(r.dialog, 0));
        ClickAt(Item(r.dialog, 1));
        // With nothing that can be highlighted the arrow finds no item, and Return has nothing to
        // choose.
        ui::KeyPress(VK_DOWN);
        ui::KeyPress(VK_RETURN);
        EXPECT_EQ(ui::OpenPopupMenus().size(), 1u); // still open
        ui::KeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(TrackPopupMenu(grey, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 0);
    DestroyMenu(grey);

    HWND other = Make(WS_POPUP, RECT{700, 0, 800, 100});
    // The owner must be active first, or activating the other window would take nothing away from
    // it.
    SetActiveWindow(owner);
    // No click and no key this time: the change of active window alone has to end the menu with 0.
    ui::SetDialogResponder([&](const ui::DialogRequest&) { SetActiveWindow(other); });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 0);
    EXPECT_TRUE(ui::OpenPopupMenus().empty());
}

TEST_F(DesktopPopup, TallMenuIsClampedToTheMonitorAndScrollsNoFurtherThanItsLastItem)
{
    ui::SetMonitorRect(RECT{0, 0, 800, 300});
    HMENU tall = CreatePopupMenu();
    for (UINT i = 0; i < 40; ++i) // 40 items of 20 px: 800 px
        AppendMenu(tall, MF_STRING, 500 + i, ("Item " + std::to_string(i)).c_str());
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        RECT win;
        GetWindowRect(r.dialog, &win);
        // The menu is asked for at height 200 but needs 800 px, so it is moved up to the top and
        // cut to the 300 px of the monitor.
        EXPECT_EQ(win.top, 0);
        EXPECT_EQ(win.bottom, 300);
        RECT first, last;
        EXPECT_TRUE(ui::PopupMenuItemRect(r.dialog, 0, &first));
        // An item scrolled out of view has no rectangle, which is how the test sees what the menu
        // shows.
        EXPECT_FALSE(ui::PopupMenuItemRect(r.dialog, 39, &last));
        POINT c = Centre(first);
        // A hundred notches, far more than the content needs. The point was taken beforehand and
        // stays over the menu, whose window does not move.
        ui::MouseWheel(c, -WHEEL_DELTA * 100);
        ASSERT_TRUE(ui::PopupMenuItemRect(r.dialog, 39, &last));
        EXPECT_FALSE(ui::PopupMenuItemRect(r.dialog, 0, &first));
        // The last item ends above the lower arrow strip (12 px) and the 2-px padding, inside the border.
        EXPECT_EQ(last.bottom, win.bottom - 1 - 12 - 2);
        // The bottom edge is now 285, that is 300 - 1 - 12 - 2, and five more notches must leave
        // it there.
        ui::MouseWheel(c, -WHEEL_DELTA * 5);
        RECT again;
        ASSERT_TRUE(ui::PopupMenuItemRect(r.dialog, 39, &again));
        EXPECT_EQ(again.bottom, last.bottom);
        ClickAt(Centre(last));
    });
    // 500 + 39, the command of the last item.
    EXPECT_EQ(TrackPopupMenu(tall, TPM_RETURNCMD, 20, 200, 0, owner, nullptr), 539);
    DestroyMenu(tall);
}

TEST_F(DesktopPopup, WithoutFallbacksAMissingMenuResponderStillFailsLoudly)
{
    ui::UseInteractiveFallbacks(false);
    std::string what;
    // Catches the report as a text, so the test can check that it names the popup menu and that
    // the call still returns without showing one.
    ui::SetMissingResponderHandler([&](const std::string& w) { what = w; });
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 10, 10, 0, owner, nullptr));
    EXPECT_NE(what.find("popup menu"), std::string::npos);
    EXPECT_TRUE(ui::OpenPopupMenus().empty());
}

// ---- Frames ---------------------------------------------------------------------------------

TEST_F(Desktop, CaptionDragMovesTheWindowBetweenOneEnterAndOneExit)
{
    HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
    events.clear();
    // The press lands on the caption, which spans 104 to 124. The pointer travels 60 and 40 px,
    // and so must the window: 100 + 60 = 160 and 100 + 40 = 140.
    Drag(POINT{200, 110}, POINT{260, 150});
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(Count("enter"), 1u);
    EXPECT_EQ(Count("exit"), 1u);
    EXPECT_EQ(events.front(), "enter");
    EXPECT_EQ(events.back(), "exit");
    EXPECT_GE(Count("move"), 2u); // it follows the pointer
}

TEST_F(Desktop, BorderDragsResizeAThickFrameAndNotAThinOne)
{
    // from and to are screen points for Drag; expected is the whole window rectangle afterwards,
    // so an edge that should stay put is checked too.
    struct Case {
        const char* what;
        DWORD style;
        POINT from, to;
        RECT expected;
    };
    // The window covers 100,100-500,400; a thick frame is 4 px, corners reach 16 px.
    std::vector<Case> cases = {
        {"right edge", WS_OVERLAPPEDWINDOW, {498, 250}, {548, 260}, {100, 100, 550, 400}},
        {"left edge", WS_OVERLAPPEDWINDOW, {101, 250}, {81, 250}, {80, 100, 500, 400}},
        {"bottom-right corner", WS_OVERLAPPEDWINDOW, {495, 399}, {515, 429}, {100, 100, 520, 430}},
        {"top edge", WS_OVERLAPPEDWINDOW, {300, 101}, {300, 91}, {100, 90, 500, 400}},
        {"left edge past the minimum width", WS_OVERLAPPEDWINDOW, {101, 250}, {480, 250}, {364, 100, 500, 400}},
        {"thin frame", WS_POPUP | WS_CAPTION | WS_SYSMENU, {499, 250}, {549, 250}, {100, 100, 500, 400}},
    };
    // In the minimum-width case the pointer travels 379 px and would put the left edge at 479. The
    // edge stops at 364 instead, which leaves a width of 136, and the right edge stays at 500.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND w = Make(c.style, RECT{100, 100, 500, 400});
        // Cleared after the window is made, so sizes reported at its creation do not count as part
        // of the drag.
        events.clear();
        Drag(c.from, c.to);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r, c.expected);
        // Without a sizing border the press must not even begin a drag, so neither the enter nor
        // the exit message may appear.
        bool thick = (c.style & WS_THICKFRAME) != 0;
        EXPECT_EQ(Count("enter"), thick ? 1u : 0u);
        EXPECT_EQ(Count("exit"), thick ? 1u : 0u);
        EXPECT_EQ(Count("size 0") > 0, thick); // WM_SIZE as it goes
        DestroyWindow(w);
    }
}

TEST_F(Desktop, CaptionButtonsAndDoubleClickMaximiseRestoreAndMinimise)
{
    // A fixed monitor, so the maximised rectangle can be compared exactly.
    ui::SetMonitorRect(RECT{0, 0, 1024, 768});
    HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
    // Caption buttons from the right inside the 4-px frame, 20 px each: close, maximise, minimise.
    auto button = [&](int slot) {
        // Read anew for each click, because the buttons move with the window. The maximise box is
        // at 466,114 while the window is normal and at 990,14 once it fills the monitor.
        RECT r;
        GetWindowRect(w, &r);
        return POINT{r.right - 4 - 20 * slot - 10, r.top + 4 + 10};
    };
    const RECT normal{100, 100, 500, 400};
    const RECT monitor{0, 0, 1024, 768};
    RECT r;
    events.clear();
    ClickAt(button(1));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, monitor);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(Count("size 2"), 1u); // SIZE_MAXIMIZED
    ClickAt(button(1));
    GetWindowRect(w, &r);
    EXPECT_EQ(r, normal);
    EXPECT_EQ(Count("size 0"), 1u); // SIZE_RESTORED
    ui::MouseEvent(WM_LBUTTONDBLCLK, POINT{200, 110}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{200, 110});
    EXPECT_TRUE(IsZoomed(w));
    // The maximised window starts at 0,0, so its caption is now near the top of the monitor and
    // the second double click aims at height 10, not 110.
    ui::MouseEvent(WM_LBUTTONDBLCLK, POINT{200, 10}, MK_LBUTTON);
    ui::MouseEvent(WM_LBUTTONUP, POINT{200, 10});
    EXPECT_FALSE(IsZoomed(w));
    events.clear();
    ClickAt(button(2));
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(Count("size 1"), 1u); // SIZE_MINIMIZED
    // A minimised window has no caption box to click, so it is restored by the system command. It
    // must return to its normal rectangle.
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(w, &r);
    EXPECT_EQ(r, normal);
    EXPECT_EQ(Count("size 0"), 1u);
    // A press on a button released elsewhere does nothing.
    events.clear();
    Drag(button(1), POINT{300, 300});
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(Count("size 2"), 0u);
}

// Two windows overlap: "front" covers the right part of "back". A press on
// any visible part of "back" brings it to the front and makes it active, and
// the press acts on it: a press on a disabled control of it, or on it while
// it is already the active window but another stands in front, too.
TEST_F(Desktop, APressAnywhereInACoveredWindowBringsItToTheFrontAndActsOnIt)
{
    struct Case {
        const char* what;
        POINT from, to;     // press and release (a drag where they differ)
        RECT expectedBack;  // where "back" is afterwards
        bool activeBehind;  // "back" is the active window, yet behind "front"
    };
    // The two overlap from 300 to 500 across; the presses below have x under 300, where "back" is
    // visible.
    const RECT backRect{100, 100, 500, 400}, frontRect{300, 50, 700, 450};
    const std::vector<Case> cases = {
        {"client area", {150, 250}, {150, 250}, backRect, false},
        {"disabled control", {140, 170}, {140, 170}, backRect, false},
        {"title bar", {150, 110}, {170, 130}, {120, 120, 520, 420}, false},
        {"left border", {101, 250}, {81, 250}, {80, 100, 500, 400}, false},
        {"client area of the active window", {150, 250}, {150, 250}, backRect, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND back = Make(WS_OVERLAPPEDWINDOW, backRect, nullptr, "back");
        // A greyed button in the client area, at screen 124..204 x 154..184.
        HWND button = CreateWindowEx(0, "BUTTON", "Off", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 20, 30,
                                     80, 30, back, nullptr, nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        HWND front = Make(WS_OVERLAPPEDWINDOW, frontRect, nullptr, "front");
        if (c.activeBehind) {
            // Activating "back" also raises it. "front" is then put on top without being
            // activated, which gives the unusual state this case needs: active, yet covered.
            SetActiveWindow(back);
            SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ASSERT_EQ(GetActiveWindow(), back);
        } else {
            SetActiveWindow(front);
        }
        // Proves the starting point before the press: index 0 is the topmost window, and it must
        // be "front".
        HWND order[8];
        ASSERT_GE(ui::TopLevelWindows(order, 8), 2);
        ASSERT_EQ(order[0], front);
        // The title bar and border cases move the pointer, so the same press that raises "back"
        // must also drag or resize it.
        if (c.from.x == c.to.x && c.from.y == c.to.y)
            ClickAt(c.from);
        else
            Drag(c.from, c.to);
        ui::TopLevelWindows(order, 8);
        EXPECT_EQ(order[0], back) << "in front";
        EXPECT_EQ(GetActiveWindow(), back);
        RECT r;
        GetWindowRect(back, &r);
        EXPECT_EQ(r, c.expectedBack);
        GetWindowRect(front, &r);
        EXPECT_EQ(r, frontRect) << "the window in front before is left as it was";
        // Both go before the next case, which creates its pair at the same places.
        DestroyWindow(front);
        DestroyWindow(back);
    }
}

// Where nothing can iconify a window (no window manager), its minimise box
// does nothing: the window stays shown and active (its keys go to it) and
// clicks still reach it. Where something can, it minimises as before.
TEST_F(Desktop, WhereNothingCanIconifyMinimiseLeavesTheWindowShownAndActive)
{
    // Runs the same click in both worlds, so the comparisons below take their expectation from
    // iconify.
    for (bool iconify : {false, true}) {
        SCOPED_TRACE(iconify ? "iconify available" : "nothing can iconify");
        ui::SetIconifyAvailable(iconify);
        HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
        SetActiveWindow(w);
        events.clear();
        ClickAt(POINT{500 - 4 - 20 * 2 - 10, 100 + 4 + 10}); // the minimise box
        // IsIconic answers a BOOL, which is made a bool before it is compared.
        EXPECT_EQ(IsIconic(w) != FALSE, iconify);
        EXPECT_EQ(Count("size 1"), iconify ? 1u : 0u); // SIZE_MINIMIZED
        if (!iconify) {
            EXPECT_TRUE(IsWindowVisible(w));
            EXPECT_EQ(GetActiveWindow(), w);
            EXPECT_EQ(WindowFromPoint(POINT{300, 250}), w) << "clicks still reach it";
        }
        DestroyWindow(w);
    }
}

// Where nothing can iconify a window, no road minimises it out of reach: the
// program's own ShowWindow and SetWindowPlacement leave it shown (a hidden
// one is shown, not activated), and a window whose close box minimises it
// (ui::SetCloseBoxMinimises) is neither closed nor minimised by that box.
// Where something can, that close box minimises, and ShowWindow does.
TEST_F(Desktop, WhereNothingCanIconifyNoMinimiseTakesAWindowOffTheScreen)
{
    for (bool iconify : {false, true}) {
        SCOPED_TRACE(iconify ? "iconify available" : "nothing can iconify");
        ui::SetIconifyAvailable(iconify);
        HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
        ShowWindow(w, SW_MINIMIZE);
        EXPECT_EQ(IsIconic(w) != FALSE, iconify) << "ShowWindow";
        // Expected in both runs: a minimised window still carries the visible style, so this
        // guards against it being hidden instead.
        EXPECT_TRUE(IsWindowVisible(w));
        DestroyWindow(w);

        // Created directly because Make adds WS_VISIBLE, and this case needs a window that has not
        // been shown.
        HWND hidden = CreateWindowEx(0, "DesktopOwner", "", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr, nullptr,
                                     nullptr, nullptr);
        WINDOWPLACEMENT placement{};
        placement.showCmd = SW_SHOWMINIMIZED;
        placement.rcNormalPosition = RECT{120, 110, 520, 410};
        SetWindowPlacement(hidden, &placement);
        EXPECT_EQ(IsIconic(hidden) != FALSE, iconify) << "SetWindowPlacement";
        EXPECT_TRUE(IsWindowVisible(hidden));
        DestroyWindow(hidden);

        HWND kept = Make(WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400});
        ui::SetCloseBoxMinimises(kept, true);
        EXPECT_TRUE(ui::CloseBoxMinimises(kept));
        SetActiveWindow(kept);
        events.clear();
        ClickAt(POINT{500 - 4 - 10, 100 + 4 + 10}); // the close box
        // Has to stop the test if it fails, since the checks after it need a live window.
        ASSERT_TRUE(IsWindow(kept)) << "the close box closed it";
        EXPECT_EQ(IsIconic(kept) != FALSE, iconify) << "the close box";
        EXPECT_TRUE(IsWindowVisible(kept));
        EXPECT_EQ(Count("size 1"), iconify ? 1u : 0u); // SIZE_MINIMIZED
        DestroyWindow(kept);
    }
}

TEST_F(Desktop, ThumbDragSendsTrackPositionsThenThePositionThenTheEnd)
{
    // Client 200 x 234 with a vertical bar: the track is 234 - 2 * 17 = 200 px; a page
    // of 10 in 0..99 gives a 20-px thumb and 180 px of travel for positions 0..90.
    HWND w = Make(WS_POPUP | WS_VSCROLL, RECT{0, 0, 217, 234});
    // Position 0 puts the thumb at the start of the track, at 17 to 37, so a press at 27 takes it
    // by its middle.
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    events.clear();
    // Halfway the thumb has moved 45 of 180 px, which is 22.5 of 90 positions and is reported as
    // 23; at the end it is 90 px, or 45. The release sends the final position and then the end.
    Drag(POINT{208, 17 + 10}, POINT{208, 17 + 10 + 90});
    std::vector<std::string> expected{"vscroll 5 23", "vscroll 5 45", "vscroll 4 45", "vscroll 8 0"};
    EXPECT_EQ(events, expected);
    events.clear();
    // Starts at 27 again: the window procedure just notes the requests and does not set a
    // position, so the thumb went back to 0.
    Drag(POINT{208, 27}, POINT{208, 900}); // past the end: the last position
    ASSERT_GE(events.size(), 3u);
    // The last entry is the end of the scroll, so the final position is the one before it. It is
    // 90 because a page of 10 must still fit below 99.
    EXPECT_EQ(events[events.size() - 2], "vscroll 4 90");
    // Outside the thumb a press pages.
    events.clear();
    // Height 200 is below the thumb, so the press asks for one page down and the release ends it.
    ClickAt(POINT{208, 200});
    expected = {"vscroll 3 0", "vscroll 8 0"};
    EXPECT_EQ(events, expected);
}

TEST_F(Desktop, WheelGoesToTheWindowUnderThePointerAndUpToItsParent)
{
    HWND top = Make(WS_POPUP, RECT{0, 0, 300, 300}, nullptr, "top");
    WNDCLASSEX wc;
    wc.lpfnWndProc = DefWindowProc; // handles nothing: the wheel goes up
    wc.lpszClassName = "Deaf";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    // Covers 10 to 60 inside "top", so the wheel at 20,20 meets this child first and has to reach
    // the parent.
    HWND deaf = CreateWindowEx(0, "Deaf", "deaf", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, nullptr, nullptr, nullptr);
    HWND child = Make(WS_CHILD, RECT{100, 100, 200, 200}, top, "child");
    ASSERT_TRUE(deaf && child);
    events.clear();
    // Two notches towards the user are -240, and the Control flag shows up as k8.
    ui::MouseWheel(POINT{150, 150}, -2 * WHEEL_DELTA, MK_CONTROL);
    ui::MouseWheel(POINT{20, 20}, WHEEL_DELTA);
    // With the top window disabled its child must get no wheel either, so the third turn leaves no
    // entry.
    EnableWindow(top, FALSE);
    ui::MouseWheel(POINT{150, 150}, WHEEL_DELTA);
    std::vector<std::string> expected{"child wheel -240 k8", "top wheel 120 k0"};
    EXPECT_EQ(events, expected);
}

TEST_F(Desktop, MonitorsAnswerTheNearestAndMaximiseFillsTheWindowsMonitor)
{
    ui::SetMonitorRects({RECT{0, 0, 1000, 800}, RECT{1000, 0, 1600, 600}});
    MONITORINFO mi;
    // The point is 100 px below the second monitor and about 200 px to the right of the first, so
    // the second is nearer. The same point lies on no monitor, which is why MONITOR_DEFAULTTONULL
    // gives null.
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{1200, 700}, MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(mi.rcMonitor, (RECT{1000, 0, 1600, 600}));
    EXPECT_EQ(mi.dwFlags, 0u);
    EXPECT_EQ(MonitorFromPoint(POINT{1200, 700}, MONITOR_DEFAULTTONULL), nullptr);
    ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(POINT{-50, 10}, MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_EQ(mi.rcMonitor, (RECT{0, 0, 1000, 800}));
    // The flag 1 marks the primary monitor, here the one at the origin.
    EXPECT_EQ(mi.dwFlags, 1u);
    // Lies wholly on the second monitor, so maximising must fill that one and not the primary.
    HWND w = Make(WS_OVERLAPPEDWINDOW, RECT{1100, 100, 1400, 300});
    SendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r, (RECT{1000, 0, 1600, 600}));
}

// ---- Cursors --------------------------------------------------------------------------------

TEST_F(Desktop, ModuleCursorsTakeTheirHotspotAndAnUnreadableOneIsLoggedOnce)
{
    static int anchor;
    HINSTANCE self = ModuleHandleOf(&anchor);
    HCURSOR hot = LoadCursor(self, MAKEINTRESOURCE(20));
    HCURSOR centre = LoadCursor(self, MAKEINTRESOURCE(21));
    HCURSOR broken = LoadCursor(self, MAKEINTRESOURCE(22));
    // The unreadable cursor gets a handle like the others; that it cannot be read shows when its
    // hotspot is asked for.
    ASSERT_TRUE(hot && centre && broken);
    POINT p{};
    ASSERT_TRUE(ui::CursorHotspot(hot, &p));
    EXPECT_EQ(p, (POINT{3, 5}));      // the "hotspot" text of the 8x8 picture
    ASSERT_TRUE(ui::CursorHotspot(centre, &p));
    EXPECT_EQ(p, (POINT{5, 3}));      // no text: the centre of 10x6
    // A stock system cursor has no picture from a module, so no hotspot can be given.
    EXPECT_FALSE(ui::CursorHotspot(LoadCursor(nullptr, IDC_ARROW), &p));
    // Emptied here, so the single entry expected below has to come from the uses of the unreadable
    // cursor.
    GetHostLog().Clear();
    EXPECT_FALSE(ui::CursorHotspot(broken, &p));
    EXPECT_FALSE(ui::CursorHotspot(broken, &p));
    // Setting the cursor is a third use: it must be accepted and add nothing more to the log.
    SetCursor(broken);
    EXPECT_EQ(GetCursor(), broken);
    ASSERT_EQ(GetHostLog().Entries().size(), 1u);
    EXPECT_NE(GetHostLog().Entries().front().text.find("22"), std::string::npos);
}

// ---- Stock dialogs, driven through the dialog responder ----------------------------------------

// Types a value into a custom edit and confirms it with Return.
void Enter(HWND dialog, const char* label, const std::string& value)
{
    // The edits follow their labels in the dialog's child order.
    HWND edit = nullptr;
    // Compares the text of every child with the label and takes the next sibling. The loop does
    // not stop at a match, so with two equal labels the later one would win.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (GetWindowTextString(c) == label)
            edit = GetWindow(c, GW_HWNDNEXT);
    // In a helper an ASSERT leaves just the helper: the caller goes on, with the failure recorded.
    ASSERT_NE(edit, nullptr) << label;
    // The focus is needed because the injected Return goes to the focused window.
    SetFocus(edit);
    SetWindowText(edit, value.c_str());
    ui::KeyPress(VK_RETURN);
}

// Clicks a control by its id, just inside its top left corner, so the place does not depend on the
// button's size.
void Press(HWND dialog, int id)
{
    HWND b = GetDlgItem(dialog, id);
    ASSERT_NE(b, nullptr);
    ui::Click(b, POINT{3, 3});
}

class DesktopDialogs : public Desktop {
protected:
    void SetUp() override
    {
        Desktop::SetUp();
        // Lets the stock dialogs open as real windows, which the dialog responder of each test
        // then operates.
        ui::UseInteractiveFallbacks(true);
    }
};

TEST_F(DesktopDialogs, ColourDialogReportsEveryChangeAndCancelBringsTheFirstColourBack)
{
    std::vector<COLORREF> changes;
    // Called while RunColorDialog is still running. It must end the dialog with OK or Cancel, or
    // the call would not return.
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        EXPECT_EQ(r.caption, "Group Color");
        Enter(r.dialog, "Red:", "200");
        Enter(r.dialog, "Blue:", "300"); // clamped to 255
        Press(r.dialog, IDOK);
    });
    auto ok = ui::RunColorDialog(nullptr, "Group Color", RGB(1, 2, 3), [&](COLORREF c) { changes.push_back(c); });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, RGB(200, 2, 255));
    // One report for each confirmed value; OK adds none of its own. The second colour shows the
    // blue value 300 held at 255.
    EXPECT_EQ(changes, (std::vector<COLORREF>{RGB(200, 2, 3), RGB(200, 2, 255)}));

    changes.clear();
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        Enter(r.dialog, "Green:", "90");
        Press(r.dialog, IDCANCEL);
    });
    EXPECT_FALSE(ui::RunColorDialog(nullptr, "Group Color", RGB(1, 2, 3), [&](COLORREF c) { changes.push_back(c); }));
    // After the edited colour the starting one is reported again, so a caller that previews
    // changes is put back. The result itself is empty.
    EXPECT_EQ(changes, (std::vector<COLORREF>{RGB(1, 90, 3), RGB(1, 2, 3)}));

    // The scene layer's colour dialog uses the same window when no responder of its own is set.
    struct Log : HSVCallback {
        std::vector<DWORD> colors;
        void ColorChanged(DWORD c, BOOL) override { colors.push_back(c); }
    } log;
    // Takes away the scene layer's own responder, so HSVDlg_Do has to open the window.
    SetColorDialogResponder(nullptr);
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        Enter(r.dialog, "Red:", "7");
        Press(r.dialog, IDOK);
    });
    // Holds the starting colour on the way in and the chosen one on the way out.
    DWORD color = RGB(1, 2, 3);
    EXPECT_EQ(HSVDlg_Do(nullptr, &color, nullptr, &log, "Group Color"), 1);
    EXPECT_EQ(color, RGB(7, 2, 3));
    EXPECT_EQ(log.colors, (std::vector<DWORD>{RGB(7, 2, 3)}));
}

class Pick : public HitByNameDlgCallback {
public:
    const char* dialogTitle() override { return "Pick Object"; }
    const char* buttonText() override { return "Pick"; }
    BOOL singleSelect() override { return single; }
    // A nonzero answer offers the node in the list; the one named "Refused" must not appear there.
    int filter(INode* node) override { return std::string(node->GetName()) != "Refused"; }
    // Receives the chosen nodes. Names are kept rather than pointers, so the result can be
    // compared as text.
    void proc(INodeTab& nodes) override
    {
        for (int i = 0; i < nodes.Count(); ++i)
            picked.push_back(nodes[i]->GetName());
    }
    BOOL single = TRUE;
    std::vector<std::string> picked;
};

TEST_F(DesktopDialogs, SelectByNameListsTheOfferedNodesInOrderAndPicksOneOrSeveral)
{
    Interface* ip = GetCOREInterface();
    // The scene is shared by the whole process, so it is emptied before the nodes are made and
    // again at the end.
    ip->ResetScene();
    INode* a = ip->CreateObjectNode(CreateNewTriObject(), "A", nullptr);
    ip->CreateObjectNode(CreateNewTriObject(), "A child", a);
    ip->CreateObjectNode(CreateNewTriObject(), "Refused", nullptr);
    INode* hidden = ip->CreateObjectNode(CreateNewTriObject(), "Hidden", nullptr);
    hidden->Hide(TRUE);
    ip->CreateObjectNode(CreateNewTriObject(), "B", nullptr);
    // Without a responder of its own the selection opens as a dialog window, which
    // ui::SetDialogResponder then drives.
    ip->SetHitByNameResponder(nullptr);
    struct Case {
        const char* what;
        BOOL single;
        std::function<void(HWND)> act;
        BOOL answer;
        std::vector<std::string> picked;
    };
    auto list = [](HWND d) { return GetDlgItem(d, 1100); };
    // A point in the list's client coordinates, 5 px from the left and halfway down the given row.
    auto row = [&](HWND d, int i) {
        RECT r;
        SendMessage(list(d), LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + 5, (r.top + r.bottom) / 2};
    };
    std::vector<Case> cases = {
        {"one node", TRUE,
         [&](HWND d) {
             // Row 2 is "B": the list holds "A", "A child" and "B" in that order.
             ui::Click(list(d), row(d, 2));
             Press(d, IDOK);
         },
         TRUE, {"B"}},
        {"several nodes", FALSE,
         [&](HWND d) {
             ui::Click(list(d), row(d, 0));
             // Control adds to the selection; a plain click would replace "A".
             ui::Click(list(d), row(d, 2), MK_CONTROL);
             Press(d, IDOK);
         },
         TRUE, {"A", "B"}},
        {"cancelled", FALSE,
         [&](HWND d) {
             // A row is selected before Cancel, so the empty result shows that the choice is
             // dropped and not that nothing was chosen.
             ui::Click(list(d), row(d, 1));
             Press(d, IDCANCEL);
         },
         FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::SetDialogResponder([&](const ui::DialogRequest& r) {
            EXPECT_EQ(r.caption, "Pick Object");
            EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, IDOK)), "Pick");
            std::vector<std::string> shown;
            int n = int(SendMessage(list(r.dialog), LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char buf[64];
                SendMessage(list(r.dialog), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
                shown.push_back(buf);
            }
            // Depth first, children in order; filtered and hidden nodes are not offered.
            EXPECT_EQ(shown, (std::vector<std::string>{"A", "A child", "B"}));
            c.act(r.dialog);
        });
        // A fresh callback for each case, so the picked names do not pile up.
        Pick cb;
        cb.single = c.single;
        EXPECT_EQ(ip->DoHitByNameDialog(&cb), c.answer);
        EXPECT_EQ(cb.picked, c.picked);
    }
    ip->ResetScene();
}

class DesktopFiles : public DesktopDialogs {
protected:
    void SetUp() override
    {
        DesktopDialogs::SetUp();
        // mkdtemp writes the generated name into this array, so it must be writable and not a
        // string literal.
        char tmpl[] = "/tmp/zava-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        mkdir((dir + "/Sub").c_str(), 0700);
        std::ofstream(dir + "/a.pfp") << "x";
        std::ofstream(dir + "/b.txt") << "x";
    }
    void TearDown() override
    {
        // The files and the subfolder go first, as rmdir removes just an empty folder. Removing a
        // name that does not exist merely fails, and the result is not used.
        std::remove((dir + "/a.pfp").c_str());
        std::remove((dir + "/b.txt").c_str());
        std::remove((dir + "/new.pfp").c_str());
        rmdir((dir + "/Sub").c_str());
        rmdir(dir.c_str());
        DesktopDialogs::TearDown();
    }
    // The rows of the dialog's file list as shown: folders stand in brackets, files by their plain
    // names.
    static std::vector<std::string> Listed(HWND d)
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(d, 1202);
        int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[256];
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    // Runs one of the two file dialogs in the test's folder. The path is copied out on Cancel as
    // well, so a caller must look at the result before using it.
    BOOL Run(bool save, DWORD flags, const char* initialFile, std::string* path)
    {
        char file[512];
        // The buffer is both input and output: it offers the initial name and comes back with the
        // chosen path, hence a writable copy.
        std::snprintf(file, sizeof file, "%s", initialFile);
        OPENFILENAME ofn;
        // Pairs of label and pattern, each ended by a zero; the literal's own terminator gives the
        // second zero that closes the list.
        ofn.lpstrFilter = "Presets (*.pfp)\0*.pfp\0All files\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = dir.c_str();
        ofn.lpstrDefExt = "pfp";
        ofn.Flags = flags;
        BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
        *path = file;
        return ok;
    }
    std::string dir;
};

TEST_F(DesktopFiles, OpenChoosesAnExistingFileAndRefusesAMissingOneUnderMustExist)
{
    std::vector<std::string> boxes;
    // Answers the dialog's message boxes at once and keeps their texts, which are checked after
    // the dialog has closed.
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        // In this dialog 1201 is the folder field, 1202 the list and 1204 the file name.
        EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, 1201)), dir);
        EXPECT_EQ(Listed(r.dialog), (std::vector<std::string>{"[..]", "[Sub]", "a.pfp"})); // b.txt is filtered out
        SetDlgItemText(r.dialog, 1204, "missing");
        Press(r.dialog, IDOK); // must exist: refused, the dialog stays
        EXPECT_TRUE(IsWindowVisible(r.dialog));
        // Entering a folder lists it; an unreadable one lists nothing and keeps the dialog.
        SetDlgItemText(r.dialog, 1201, (dir + "/Sub").c_str());
        // With a changed folder in the field OK goes to that folder instead of accepting a file,
        // so the dialog stays open.
        Press(r.dialog, IDOK);
        // Empty but for the way up.
        EXPECT_EQ(Listed(r.dialog), (std::vector<std::string>{"[..]"}));
        // A folder that is not there is said so; the listing and the field
        // stay on the folder listed.
        SetDlgItemText(r.dialog, 1201, (dir + "/nowhere").c_str());
        Press(r.dialog, IDOK);
        EXPECT_EQ(Listed(r.dialog), (std::vector<std::string>{"[..]"}));
        EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, 1201)), dir + "/Sub");
        EXPECT_TRUE(IsWindowVisible(r.dialog));
        // Back to the first folder, since the name typed next is looked up in the folder listed.
        SetDlgItemText(r.dialog, 1201, dir.c_str());
        Press(r.dialog, IDOK);
        SetDlgItemText(r.dialog, 1204, "a");  // the default extension completes it
        Press(r.dialog, IDOK);
    });
    std::string path;
    ASSERT_TRUE(Run(false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, "", &path));
    EXPECT_EQ(path, dir + "/a.pfp");
    ASSERT_EQ(boxes.size(), 2u);
    // The default extension is added before the file is looked for, so the box names "missing.pfp"
    // although "missing" was typed.
    EXPECT_NE(boxes[0].find(dir + "/missing.pfp"), std::string::npos);
    EXPECT_NE(boxes[1].find(dir + "/nowhere\nThis folder does not exist."), std::string::npos) << boxes[1];
}

TEST_F(DesktopFiles, SaveStartsInTheNameFieldWithItsTextSelected)
{
    // Keys typed as the dialog opens replace the offered name; the folder
    // keeps its path. For Open and Save alike.
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "save" : "open");
        ui::SetDialogResponder([&](const ui::DialogRequest& r) {
            EXPECT_EQ(GetFocus(), GetDlgItem(r.dialog, 1204));
            // No selection is made here: typing replaces "a.pfp" because the dialog has already
            // selected it.
            ui::TypeText("new");
            EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, 1204)), "new");
            EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, 1201)), dir);
            Press(r.dialog, IDCANCEL);
        });
        std::string path;
        // The full path given as the initial file is split between the two fields: the folder in
        // one, "a.pfp" in the other.
        EXPECT_FALSE(Run(save, 0, (dir + "/a.pfp").c_str(), &path));
    }
}

TEST_F(DesktopFiles, SaveAsksBeforeReplacingAFileNoKeepsTheDialogYesEndsIt)
{
    std::vector<int> answers{IDNO, IDYES};
    size_t asked = 0;
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        EXPECT_EQ(r.style & MB_TYPEMASK, MB_YESNO);
        // at() throws past the second answer, so an unexpected third question does not pass
        // unnoticed.
        return answers.at(asked++);
    });
    int shown = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++shown;
        EXPECT_EQ(GetWindowTextString(GetDlgItem(r.dialog, 1204)), "a.pfp"); // the initial file
        // The first OK meets the existing file and gets No, which keeps the dialog. The second
        // asks again, gets Yes and ends it.
        Press(r.dialog, IDOK);
        EXPECT_TRUE(IsWindowVisible(r.dialog)); // No: still open
        Press(r.dialog, IDOK);
    });
    std::string path;
    ASSERT_TRUE(Run(true, OFN_OVERWRITEPROMPT, (dir + "/a.pfp").c_str(), &path));
    EXPECT_EQ(path, dir + "/a.pfp");
    EXPECT_EQ(asked, 2u);
    // A new name asks nothing; Cancel answers false.
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        SetDlgItemText(r.dialog, 1204, "new");
        Press(r.dialog, IDOK);
    });
    // No "new.pfp" exists, so the overwrite check has nothing to ask about. The dialog returns the
    // name and does not create the file itself.
    ASSERT_TRUE(Run(true, OFN_OVERWRITEPROMPT, "", &path));
    EXPECT_EQ(path, dir + "/new.pfp");
    ui::SetDialogResponder([&](const ui::DialogRequest& r) { Press(r.dialog, IDCANCEL); });
    EXPECT_FALSE(Run(true, OFN_OVERWRITEPROMPT, "", &path));
    // Still the two questions from the first run: neither the new name nor Cancel has asked again.
    EXPECT_EQ(asked, 2u);
}

} // namespace
