// Every kind of control under a person's mouse and keyboard, in a real SDL2
// window on an X server of the test's own: the input goes through the X
// server (XTest), as a mouse and a keyboard send it, never as messages or
// SDL events pushed into the queue. The same rollout of controls (push
// button, check box, radio buttons, edit field, spinner, drop-down list,
// list box, a button that shows a menu) is played in
// each kind of window that holds such controls: a rollout of the command
// panel, a rollout of a rollup pane in a frame window with a menu bar (the
// way the Data View holds its parameters), and a modal dialog. Each row
// clicks, types or turns the wheel and asserts the control's state after.
// The session runs in a forked child (the X client libraries that SDL loads
// must not disturb the leak checker); it writes the rows that failed to a
// pipe, one line each.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/scene/CommandPanel.h"
#include "host/scene/Interface.h"
#include "host/ui/Backend.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"
#include "tests/support/ForkedSession.h"
#include "tests/support/XServer.h"

// Last: the X headers' macros.
#include "tests/support/XTestOnWindow.h"

namespace {

enum : int {
    kPressId = 101,
    kCheckId = 102,
    kRadioOneId = 103,
    kRadioTwoId = 104,
    kEditId = 105,
    kSpinId = 106,
    kComboId = 107,
    kListId = 108,
    kOutsideId = 109,
    kMenuButtonId = 110,
    kRollupId = 120,
};
constexpr UINT kMenuFirst = 201;   // the menu button's "First", "Second", "Third"
constexpr UINT kFrameFirst = 301;  // the frame's "Edit" menu: "Undo", "Redo"
// More than the dropped list shows: it scrolls.
const char* const kChoices[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta",
                                "Eta",   "Theta", "Iota", "Kappa", "Lambda",  "Mu"};
constexpr int kListItems = 12;
constexpr int kArrowBox = 17;  // a scroll bar's arrow box, in pixels
// A point of the screen (1280x1024) where no window of any kind lies.
constexpr int kDesktopX = 700, kDesktopY = 980;

struct Seen {
    int presses = 0;
    UINT command = 0;   // the last menu command
    int pickItem = -1;  // the item the next menu shown gets clicked on
    // The next menu shown gets a click on the desktop: 1 asked, 2 clicked,
    // 3 still open two seconds later (closed with Escape so the rows go on).
    int desktopClick = 0;
    std::chrono::steady_clock::time_point shownAt, clickedAt;
    int menuWaits = 0;  // the loop's idle passes the hand waited for the menu on the server
};
Seen g_seen;
XTestInput* g_x = nullptr;
int g_report = -1;  // the pipe the failed rows go to, one line each, as they fail

void Report(const std::string& failure) {
    const std::string line = failure + "\n";
    if (g_report >= 0 && write(g_report, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
}

DialogTemplate ControlsTemplate() {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 108;
    t.cy = 140;
    auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
        DialogItemTemplate item;
        item.className = cls;
        item.text = text;
        item.id = id;
        item.style = WS_CHILD | WS_VISIBLE | style;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        t.items.push_back(item);
    };
    add(WC_BUTTON, "Press", kPressId, BS_PUSHBUTTON | WS_TABSTOP, 4, 4, 48, 12);
    add(WC_BUTTON, "Menu", kMenuButtonId, BS_PUSHBUTTON | WS_TABSTOP, 56, 4, 48, 12);
    add(WC_BUTTON, "Check", kCheckId, BS_AUTOCHECKBOX | WS_TABSTOP, 4, 20, 100, 10);
    add(WC_BUTTON, "One", kRadioOneId, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 4, 32, 48, 10);
    add(WC_BUTTON, "Two", kRadioTwoId, BS_AUTORADIOBUTTON, 56, 32, 48, 10);
    add(WC_EDIT, "", kEditId, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 4, 46, 60, 12);
    add(SPINNERWINDOWCLASS, "", kSpinId, 0, 70, 46, 10, 12);
    add(WC_COMBOBOX, "", kComboId, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 4, 62, 100, 60);
    add(WC_LISTBOX, "", kListId, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 4, 80, 100, 40);
    add(WC_STATIC, "Outside", kOutsideId, 0, 4, 126, 100, 10);
    return t;
}

INT_PTR ControlsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG: {
        for (const char* c : kChoices) SendDlgItemMessage(dlg, kComboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c));
        SendDlgItemMessage(dlg, kComboId, CB_SETCURSEL, 0, 0);
        for (int i = 0; i < kListItems; ++i) {
            const std::string text = "Item " + std::to_string(i);
            SendDlgItemMessage(dlg, kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (ISpinnerControl* spin = GetISpinner(GetDlgItem(dlg, kSpinId))) {
            spin->SetLimits(0, 100, FALSE);
            spin->SetAutoScale(FALSE);
            spin->SetScale(1.0f);
            spin->SetValue(10, FALSE);
            ReleaseISpinner(spin);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kPressId && HIWORD(wParam) == BN_CLICKED) ++g_seen.presses;
        if (LOWORD(wParam) == kMenuButtonId && HIWORD(wParam) == BN_CLICKED) {
            HMENU menu = CreatePopupMenu();
            AppendMenu(menu, MF_STRING, kMenuFirst, "First");
            AppendMenu(menu, MF_STRING, kMenuFirst + 1, "Second");
            AppendMenu(menu, MF_STRING, kMenuFirst + 2, "Third");
            RECT r;
            GetWindowRect(GetDlgItem(dlg, kMenuButtonId), &r);
            g_seen.command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD, r.left, r.bottom, 0, dlg, nullptr));
            DestroyMenu(menu);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && lParam == 0 && LOWORD(wParam) >= kFrameFirst) g_seen.command = LOWORD(wParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Clicks the item the test asked for on the menu a loop shows.
void PickOnMenu(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_ENTERIDLE || wParam != MSGF_MENU || !g_x) return;
    const std::vector<HWND> menus = ui::OpenPopupMenus();
    const auto now = std::chrono::steady_clock::now();
    if ((g_seen.desktopClick == 1 || g_seen.desktopClick == 4) && !menus.empty()) {
        // Clicked once the menu has been on the screen a moment (4: the
        // button held since the menu was opened is let go there).
        if (g_seen.shownAt == std::chrono::steady_clock::time_point{}) g_seen.shownAt = now;
        if (now - g_seen.shownAt < std::chrono::milliseconds(150)) return;
        const bool letGo = g_seen.desktopClick == 4;
        g_seen.desktopClick = 2;
        g_seen.clickedAt = now;
        if (letGo) {
            g_x->MoveTo(kDesktopX, kDesktopY);
            g_x->Button(1, false);
        } else {
            g_x->Click(kDesktopX, kDesktopY);
        }
        return;
    }
    if (g_seen.desktopClick == 2 && now - g_seen.clickedAt > std::chrono::seconds(2)) {
        g_seen.desktopClick = 3;
        g_x->Key(XK_Escape);
        return;
    }
    if (g_seen.pickItem < 0) return;
    RECT r;
    if (menus.empty() || !ui::PopupMenuItemRect(menus.front(), g_seen.pickItem, &r)) return;
    // The hand waits for the server to show the menu's window (the menu's
    // loop runs on meanwhile, a few seconds at most; see XTestOnWindow.h).
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (!XShowsWindowAt(*g_x, menus.front(), at) && ++g_seen.menuWaits < 250) return;
    // Once: a menu that lets the click go by stays open, and the row fails
    // when the alarm ends the session.
    g_seen.pickItem = -1;
    g_seen.menuWaits = 0;
    g_x->Click(at.x, at.y);
}

POINT Centre(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

HWND DroppedList() {
    HWND tops[64];
    const int n = ui::TopLevelWindows(tops, 64);
    for (int i = 0; i < n && i < 64; ++i) {
        char name[32] = {};
        if (GetClassName(tops[i], name, int(sizeof name)) && std::string(name) == "ComboLBox" &&
            IsWindowVisible(tops[i]))
            return tops[i];
    }
    return nullptr;
}

class Rows {
public:
    Rows(XTestInput& x, std::string kind, std::vector<std::string>& failures)
        : x_(x), kind_(std::move(kind)), failures_(failures) {}

    // The program's event loop, for a while or until `seen` holds.
    void Pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ui::ProcessSdlEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    template <class Seen>
    bool PumpUntil(Seen seen, int ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!seen() && std::chrono::steady_clock::now() < end) {
            ui::ProcessSdlEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ui::ProcessSdlEvents();
        return seen();
    }
    void Check(bool ok, const std::string& row) {
        if (ok) return;
        failures_.push_back(kind_ + ": " + row);
        Report(failures_.back());
    }
    void Click(HWND control) { ClickOn(control, Centre(control)); }
    // A click at p on `window` once the server shows it there, the
    // program's loop running meanwhile.
    void ClickOn(HWND window, POINT p) { ClickOnWindow(x_, window, p, Pass()); }
    static std::function<void()> Pass() {
        return [] {
            ui::ProcessSdlEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
    }

    void Play(HWND dlg) {
        Pump(300);
        PushButton(dlg);
        CheckAndRadio(dlg);
        EditAndSpinner(dlg);
        DropDown(dlg);
        ListAndScrollBar(dlg);
        MenuButton(dlg);
    }

    void PushButton(HWND dlg) {
        g_seen.presses = 0;
        HWND press = GetDlgItem(dlg, kPressId);
        Click(press);
        Check(PumpUntil([] { return g_seen.presses == 1; }), "push button: a click presses it once");
        x_.Key(XK_space);
        Check(PumpUntil([] { return g_seen.presses == 2; }), "push button: Space presses the focused button");
    }

    void CheckAndRadio(HWND dlg) {
        Click(GetDlgItem(dlg, kCheckId));
        Check(PumpUntil([&] { return IsDlgButtonChecked(dlg, kCheckId) == BST_CHECKED; }),
              "check box: a click checks it");
        x_.Key(XK_space);
        Check(PumpUntil([&] { return IsDlgButtonChecked(dlg, kCheckId) == BST_UNCHECKED; }),
              "check box: Space clears it again");
        Click(GetDlgItem(dlg, kRadioTwoId));
        Check(PumpUntil([&] { return IsDlgButtonChecked(dlg, kRadioTwoId) == BST_CHECKED; }) &&
                  IsDlgButtonChecked(dlg, kRadioOneId) == BST_UNCHECKED,
              "radio button: a click on Two chooses it alone");
        Click(GetDlgItem(dlg, kRadioOneId));
        Check(PumpUntil([&] { return IsDlgButtonChecked(dlg, kRadioOneId) == BST_CHECKED; }) &&
                  IsDlgButtonChecked(dlg, kRadioTwoId) == BST_UNCHECKED,
              "radio button: a click on One takes the choice back");
    }

    void EditAndSpinner(HWND dlg) {
        HWND edit = GetDlgItem(dlg, kEditId);
        Click(edit);
        for (KeySym k : {XK_a, XK_b, XK_c}) x_.Key(k);
        Check(PumpUntil([&] { return GetWindowTextString(edit) == "abc"; }), "edit field: typed text goes in");
        x_.Key(XK_BackSpace);
        Check(PumpUntil([&] { return GetWindowTextString(edit) == "ab"; }), "edit field: Backspace takes a letter");

        HWND spinner = GetDlgItem(dlg, kSpinId);
        ISpinnerControl* spin = GetISpinner(spinner);
        RECT r;
        GetWindowRect(spinner, &r);
        const int x = (r.left + r.right) / 2, h = r.bottom - r.top;
        ClickOn(spinner, POINT{x, r.top + h / 4});
        Check(PumpUntil([&] { return spin->GetIVal() == 11; }), "spinner: a click on its upper half steps up");
        ClickOn(spinner, POINT{x, r.bottom - h / 4});
        Check(PumpUntil([&] { return spin->GetIVal() == 10; }), "spinner: a click on its lower half steps down");
        ReleaseISpinner(spin);
    }

    void DropDown(HWND dlg) {
        HWND combo = GetDlgItem(dlg, kComboId);
        auto dropped = [&] { return SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; };
        auto chosen = [&] { return int(SendMessage(combo, CB_GETCURSEL, 0, 0)); };
        SendMessage(combo, CB_SETCURSEL, 0, 0);

        // A click drops the list, which stays dropped and shown.
        Click(combo);
        PumpUntil(dropped);
        Pump(400);
        HWND list = DroppedList();
        Check(dropped() && list, "drop-down list: a click drops the list and it stays dropped");
        if (!dropped() || !list) {
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
            return;
        }
        // The dropped list's scroll-bar arrows scroll it and leave it dropped.
        RECT shown;
        GetClientRect(list, &shown);
        POINT lower{shown.right + kArrowBox / 2, shown.bottom - kArrowBox / 2};
        POINT upper{shown.right + kArrowBox / 2, kArrowBox / 2};
        ClientToScreen(list, &lower);
        ClientToScreen(list, &upper);
        ClickOn(list, lower);
        Check(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == 1; }) && dropped(),
              "drop-down list: a click on the dropped list's lower arrow scrolls it a row");
        Pump(600);
        ClickOn(list, upper);
        Check(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == 0; }) && dropped(),
              "drop-down list: a click on the dropped list's upper arrow scrolls it back");
        Pump(600);
        // A click on an entry takes it and closes the list.
        const int itemHeight = int(SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
        POINT entry{4, 2 * itemHeight + itemHeight / 2};
        ClientToScreen(list, &entry);
        ClickOn(list, entry);
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
              "drop-down list: a click on the third entry takes it and closes the list");
        // A click outside closes it unchanged, and so does a click on the field.
        Click(combo);
        PumpUntil(dropped);
        Click(GetDlgItem(dlg, kOutsideId));
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
              "drop-down list: a click outside closes it unchanged");
        // A click off every window of the program, on the desktop or on
        // another program's window, closes it unchanged; the next click on
        // an entry still takes it.
        {
            Display* d = x_.display();
            const Window other =
                XCreateSimpleWindow(d, DefaultRootWindow(d), kDesktopX - 200, kDesktopY - 10, 120, 30, 0, 0, 0);
            XMapWindow(d, other);
            XSync(d, False);
            const struct {
                const char* where;
                POINT at;
            } outside[] = {{"the desktop", {kDesktopX, kDesktopY}},
                           {"another program's window", {kDesktopX - 140, kDesktopY + 5}}};
            for (const auto& o : outside) {
                Click(combo);
                PumpUntil(dropped);
                Pump(200);
                x_.Click(o.at.x, o.at.y);
                Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
                      std::string("drop-down list: a click on ") + o.where + " closes it unchanged");
                SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
                Pump(100);
            }
            XDestroyWindow(d, other);
            XSync(d, False);
            Click(combo);
            PumpUntil(dropped);
            Pump(200);
            HWND again = DroppedList();
            if (again) {
                POINT second{4, itemHeight + itemHeight / 2};
                ClientToScreen(again, &second);
                ClickOn(again, second);
            }
            Check(PumpUntil([&] { return !dropped(); }) && chosen() == 1,
                  "drop-down list: after a click outside, a click on the second entry takes it");
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
            SendMessage(combo, CB_SETCURSEL, 2, 0);
        }
        // A drag let go off every window of the program, from the field
        // (which drops the list) or from an entry of the dropped list,
        // closes it unchanged; the program's next click then acts in full.
        for (const bool fromEntry : {false, true}) {
            const POINT field = Centre(combo);
            if (fromEntry) {
                Click(combo);
                PumpUntil(dropped);
                Pump(200);
                HWND shownList = DroppedList();
                POINT first{4, itemHeight / 2};
                if (shownList) {
                    ClientToScreen(shownList, &first);
                    AwaitWindowShown(x_, shownList, first, Pass());
                }
                x_.MoveTo(first.x, first.y);
            } else {
                AwaitWindowShown(x_, combo, field, Pass());
                x_.MoveTo(field.x, field.y);
            }
            x_.Button(1, true);
            if (!fromEntry) PumpUntil(dropped);
            Pump(200);
            x_.MoveTo(kDesktopX, kDesktopY);
            Pump(100);
            x_.Button(1, false);
            const std::string from = fromEntry ? "an entry" : "the field";
            Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
                  "drop-down list: a drag from " + from + " let go on the desktop closes it unchanged");
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
            Pump(100);
            g_seen.presses = 0;
            Click(GetDlgItem(dlg, kPressId));
            Check(PumpUntil([] { return g_seen.presses == 1; }),
                  "drop-down list: after a drag from " + from + " let go on the desktop, a click presses a button");
            Pump(100);
        }
        // Another program's window taking the focus closes it unchanged.
        Click(combo);
        PumpUntil(dropped);
        Pump(200);
        {
            Display* d = x_.display();
            const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), kDesktopX, kDesktopY, 60, 30, 0, 0, 0);
            XMapWindow(d, other);
            XSync(d, False);
            Pump(200);
            XSetInputFocus(d, other, RevertToParent, CurrentTime);
            XSync(d, False);
            Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
                  "drop-down list: another program's window taking the focus closes it unchanged");
            XDestroyWindow(d, other);
            XSync(d, False);
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
        }
        Click(combo);
        PumpUntil(dropped);
        Pump(200);
        Click(combo);
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
              "drop-down list: a click on the field closes the dropped list");
        // Keys with the field focused.
        Check(GetFocus() == combo, "drop-down list: a click gives the field the focus");
        x_.Key(XK_F4);
        Check(PumpUntil(dropped), "drop-down list: F4 drops the list");
        x_.Key(XK_Down);
        x_.Key(XK_Return);
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 3 && GetFocus() == combo,
              "drop-down list: Down and Return take the next entry and close the list");
        // Down right after F4, before the list is even shown, and Down once
        // the list has been up a while, each step the dropped list.
        for (const int wait : {0, 700}) {
            const int before = chosen();
            x_.Key(XK_F4);
            if (wait) Pump(wait);
            x_.Key(XK_Down);
            x_.Key(XK_Return);
            Check(PumpUntil([&] { return !dropped() && chosen() == before + 1; }) && GetFocus() == combo,
                  "drop-down list: F4 then Down " + std::to_string(wait) + " ms later takes the next entry");
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
            SendMessage(combo, CB_SETCURSEL, WPARAM(before), 0);
        }
        x_.Key(XK_Down, XK_Alt_L);
        Check(PumpUntil(dropped), "drop-down list: Alt+Down drops the list");
        x_.Key(XK_Up);
        x_.Key(XK_Escape);
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 3,
              "drop-down list: Escape closes the list unchanged");
        x_.Key(XK_Down, XK_Alt_L);
        PumpUntil(dropped);
        x_.Key(XK_Up);
        x_.Key(XK_Up, XK_Alt_L);
        Check(PumpUntil([&] { return !dropped(); }) && chosen() == 2,
              "drop-down list: Alt+Up closes the list on the entry shown chosen");
        x_.Key(XK_Down);
        Check(PumpUntil([&] { return chosen() == 3; }) && !dropped(), "drop-down list: Down steps to the next entry");
        x_.Key(XK_Up);
        Check(PumpUntil([&] { return chosen() == 2; }), "drop-down list: Up steps back");
        const POINT field = Centre(combo);
        WheelOnWindow(x_, combo, field, -1, Pass());
        Check(PumpUntil([&] { return chosen() == 3; }), "drop-down list: the wheel towards the person steps on");
        WheelOnWindow(x_, combo, field, 1, Pass());
        Check(PumpUntil([&] { return chosen() == 2; }), "drop-down list: the wheel away steps back");
    }

    void ListAndScrollBar(HWND dlg) {
        HWND list = GetDlgItem(dlg, kListId);
        auto selected = [&] { return int(SendMessage(list, LB_GETCURSEL, 0, 0)); };
        auto top = [&] { return int(SendMessage(list, LB_GETTOPINDEX, 0, 0)); };
        const int h = int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
        POINT row{4, h + h / 2};
        ClientToScreen(list, &row);
        ClickOn(list, row);
        Check(PumpUntil([&] { return selected() == 1; }), "list box: a click on the second row selects it");
        x_.Key(XK_Down);
        Check(PumpUntil([&] { return selected() == 2; }), "list box: Down selects the next row");
        const POINT middle = Centre(list);
        WheelOnWindow(x_, list, middle, -1, Pass());
        Check(PumpUntil([&] { return top() > 0; }), "list box: the wheel scrolls it");
        // The scroll bar's lower arrow scrolls a row, its upper arrow back.
        const int before = top();
        RECT client;
        GetClientRect(list, &client);
        POINT lower{client.right + kArrowBox / 2, client.bottom - kArrowBox / 2};
        ClientToScreen(list, &lower);
        ClickOn(list, lower);
        Check(PumpUntil([&] { return top() == before + 1; }), "list box: a click on the scroll bar's lower arrow scrolls a row");
        Pump(600);
        POINT upper{client.right + kArrowBox / 2, kArrowBox / 2};
        ClientToScreen(list, &upper);
        ClickOn(list, upper);
        Check(PumpUntil([&] { return top() == before; }),
              "list box: a click on the scroll bar's upper arrow scrolls back");
    }

    void MenuButton(HWND dlg) {
        g_seen.command = 0;
        g_seen.pickItem = 1;
        Click(GetDlgItem(dlg, kMenuButtonId));
        Check(PumpUntil([] { return g_seen.command == kMenuFirst + 1; }),
              "menu: a click on the second item of the button's menu chooses it");
        g_seen.pickItem = -1;
        // A click on the desktop closes it, choosing nothing.
        g_seen.command = kMenuFirst;
        g_seen.desktopClick = 1;
        g_seen.shownAt = {};
        Click(GetDlgItem(dlg, kMenuButtonId));
        Check(PumpUntil([] { return g_seen.command == 0; }, 5000) && g_seen.desktopClick == 2 &&
                  ui::OpenPopupMenus().empty(),
              "menu: a click on the desktop closes the button's menu, choosing nothing");
        g_seen.desktopClick = 0;
    }

    // The frame's menu bar: a click on its title, then on its second item.
    void MenuBar(HWND frame) {
        g_seen.command = 0;
        g_seen.pickItem = 1;
        POINT origin{0, 0};
        ClientToScreen(frame, &origin);
        const POINT title{origin.x + 14, origin.y - 10};
        ClickOn(frame, title);
        Check(PumpUntil([] { return g_seen.command == kFrameFirst + 1; }),
              "menu: the menu bar's title and its second item choose it");
        g_seen.pickItem = -1;
        // A press on the title, dragged out and let go on the desktop; then
        // a click on the title and on the desktop closes the menu, and the
        // title's next click still opens it.
        g_seen.command = 0;
        g_seen.desktopClick = 4;
        g_seen.shownAt = {};
        AwaitWindowShown(x_, frame, title, Pass());
        x_.MoveTo(title.x, title.y);
        x_.Button(1, true);
        PumpUntil([] { return g_seen.desktopClick == 2; }, 3000);
        if (!ui::OpenPopupMenus().empty()) {
            // Still open after the release: a click on the desktop closes it.
            Pump(200);
            x_.Click(kDesktopX, kDesktopY);
        }
        PumpUntil([] { return ui::OpenPopupMenus().empty(); }, 3000);
        Check(ui::OpenPopupMenus().empty() && g_seen.command == 0,
              "menu: a press on the menu bar's title let go on the desktop, then a click there, chooses nothing");
        g_seen.desktopClick = 0;
        Pump(200);
        g_seen.pickItem = 0;
        ClickOn(frame, title);
        Check(PumpUntil([] { return g_seen.command == kFrameFirst; }),
              "menu: after a press on the title let go on the desktop, the title and its first item choose it");
        g_seen.pickItem = -1;
    }

private:
    XTestInput& x_;
    std::string kind_;
    std::vector<std::string>& failures_;
};

struct ModalRun {
    Rows* rows = nullptr;
    bool running = false;
};
ModalRun g_modal;

INT_PTR ModalProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return ControlsProc(dlg, msg, wParam, lParam);
}

// The rows play inside the dialog's own modal loop, when it first waits.
void PlayInModalLoop(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && g_modal.rows && !g_modal.running) {
        g_modal.running = true;
        HWND dlg = reinterpret_cast<HWND>(lParam);
        g_modal.rows->Play(dlg);
        g_modal.rows = nullptr;
        EndDialog(dlg, IDOK);
        return;
    }
    PickOnMenu(nullptr, msg, wParam, lParam);
}

HWND MakeFrame(const char* title, int x, int y, int w, int h) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSEX wc;
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "RealInputFrame";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassEx(&wc);
        registered = true;
    }
    HMENU bar = CreateMenu();
    HMENU edit = CreatePopupMenu();
    AppendMenu(edit, MF_STRING, kFrameFirst, "Undo");
    AppendMenu(edit, MF_STRING, kFrameFirst + 1, "Redo");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "Edit");
    return CreateWindowEx(0, "RealInputFrame", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr, bar,
                          nullptr, nullptr);
}

int PlayEveryWindowKind(int fd) {
    g_report = fd;
    // A loop that never ends (a menu or a list nobody can close) fails the
    // test instead of holding it up.
    alarm(240);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend()) return 77;
    XTestInput x;
    if (!x.Ready()) return 78;
    g_x = &x;
    std::vector<std::string> failures;
    ui::SetMessageSpy(PickOnMenu);
    const DialogTemplate tmpl = ControlsTemplate();

    // The command panel's rollout.
    {
        Interface* ip = GetCOREInterface();
        HWND panel = ip->OpenCommandPanel();
        IRollupWindow* rollup = ip->GetCommandPanel()->Rollup();
        const int index = rollup ? rollup->AppendRollup(nullptr, &tmpl, ControlsProc, "Controls") : -1;
        HWND dlg = index >= 0 ? rollup->GetPanelDlg(index) : nullptr;
        if (!panel || !dlg) {
            Report("command panel: the rollout could not be made");
        } else {
            Rows rows(x, "command panel", failures);
            rows.Play(dlg);
            rollup->DeleteRollup(index);
        }
        ip->CloseCommandPanel();
    }

    // A rollup pane in a frame window with a menu bar.
    {
        HWND frame = MakeFrame("Rollout Pane", 40, 40, 420, 560);
        RECT c;
        GetClientRect(frame, &c);
        HWND pane = CreateWindowEx(0, ROLLUPWINDOWCLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, c.bottom, frame,
                                   reinterpret_cast<HMENU>(kRollupId), nullptr, nullptr);
        IRollupWindow* rollup = pane ? GetIRollup(pane) : nullptr;
        const int index = rollup ? rollup->AppendRollup(nullptr, &tmpl, ControlsProc, "Controls") : -1;
        HWND dlg = index >= 0 ? rollup->GetPanelDlg(index) : nullptr;
        if (!frame || !dlg) {
            Report("rollout pane: the rollout could not be made");
        } else {
            Rows rows(x, "rollout pane", failures);
            rows.Play(dlg);
            rows.MenuBar(frame);
        }
        if (rollup) ReleaseIRollup(rollup);
        if (frame) DestroyWindow(frame);
    }

    // A modal dialog owned by a frame.
    {
        HWND owner = MakeFrame("Owner", 40, 40, 500, 400);
        DialogTemplate modal = tmpl;
        modal.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
        modal.caption = "Controls";
        Rows rows(x, "modal dialog", failures);
        g_modal.rows = &rows;
        g_modal.running = false;
        ui::SetMessageSpy(PlayInModalLoop);
        const INT_PTR result = DialogBoxIndirectParam(nullptr, &modal, owner, ModalProc, 0);
        ui::SetMessageSpy(PickOnMenu);
        if (!g_modal.running) Report("modal dialog: its loop never waited for input");
        if (result != IDOK) Report("modal dialog: it ended before the rows were played");
        g_modal.rows = nullptr;
        if (owner) DestroyWindow(owner);
    }

    ui::SetMessageSpy(nullptr);
    g_x = nullptr;
    ui::UseHeadlessBackend();
    return failures.empty() ? 0 : 1;
}

}  // namespace

TEST(RealInput, EveryControlKindInEveryWindowKindTakesMouseKeysAndWheel) {
    TestXServer server;
    if (!server.StartOwn()) GTEST_SKIP() << "no X server could be started";
    ForkedSession run;
    ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, PlayEveryWindowKind));
    ASSERT_TRUE(run.exited) << "the session crashed or hung; rows failed before: " << run.report;
    const int code = run.code;
    if (code == 77) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_NE(code, 78) << "no XTest: libXtst.so.6 or the server's extension is missing";
    EXPECT_EQ(run.report, "") << "rows that failed:\n" << run.report;
    EXPECT_EQ(code, 0);
}
