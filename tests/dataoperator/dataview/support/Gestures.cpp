// Gestures, observers and responders of the mouse-mode tests.
#include "tests/dataoperator/dataview/support/Gestures.h"

#include <map>

#include "dataoperator/dataview/items/DMItem.h"
#include "dataoperator/dataview/modes/DMMouseMode.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

namespace {

// Works on a copy because ClientToScreen rewrites its argument; ui::MouseEvent is handed screen
// points.
POINT Screen(DataMap* map, POINT client) {
    POINT p = client;
    ClientToScreen(map->m_hWnd, &p);
    return p;
}

}  // namespace

void Press(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_LBUTTONDOWN, Screen(map, client), keys | MK_LBUTTON);
}
void MoveTo(DataMap* map, POINT client, UINT keys) { ui::MouseEvent(WM_MOUSEMOVE, Screen(map, client), keys); }
// Clears MK_LBUTTON even when the caller passes it, since a button-up message no longer reports
// its own button as held.
void Release(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_LBUTTONUP, Screen(map, client), keys & ~MK_LBUTTON);
}
void Drag(DataMap* map, POINT from, POINT to, UINT keys, int steps) {
    Press(map, from, keys);
    for (int i = 1; i <= steps; ++i) {
        // Integer steps: x from 0 to 10 in 4 steps gives 2, 5, 7, 10. The last step equals the end
        // point, so the release follows a move to the same place; with steps 0 there is no move at
        // all.
        POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        MoveTo(map, p, keys | MK_LBUTTON);
    }
    Release(map, to, keys);
}
void Click(DataMap* map, POINT client, UINT keys) {
    Press(map, client, keys);
    Release(map, client, keys);
}
void RightPress(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_RBUTTONDOWN, Screen(map, client), keys | MK_RBUTTON);
}
void RightRelease(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_RBUTTONUP, Screen(map, client), keys & ~MK_RBUTTON);
}
void MiddlePress(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_MBUTTONDOWN, Screen(map, client), keys | MK_MBUTTON);
}
void MiddleRelease(DataMap* map, POINT client, UINT keys) {
    ui::MouseEvent(WM_MBUTTONUP, Screen(map, client), keys & ~MK_MBUTTON);
}

void KeyDown(DataMap* map, int virtualKey) {
    map->SendMessage(virtualKey == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN, WPARAM(virtualKey), 1);
}
void KeyUp(DataMap* map, int virtualKey) {
    // Bits 30 and 31 mark a key that was down and is going up; the low word is a repeat count of
    // 1.
    map->SendMessage(virtualKey == VK_MENU ? WM_SYSKEYUP : WM_KEYUP, WPARAM(virtualKey), LPARAM(0xC0000001u));
}

POINT ClientOf(DataMap* map, POINT mapPoint) {
    POINT o = map->GetViewOrigin();
    // With the view origin at (50, 20), map point (80, 60) becomes client point (30, 40).
    return POINT{mapPoint.x - o.x, mapPoint.y - o.y};
}

POINT CentreOf(DataMap* map, DMItem* item) {
    RECT r = item->GetRect();
    return ClientOf(map, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

int ModeId(DataMap* map) { return map->GetMouseMode() ? map->GetMouseMode()->GetId() : -1; }

// A window without a mode and a mode without a cursor both give 0.
int ModeCursorId(DataMap* map) {
    HCURSOR c = map->GetMouseMode() ? map->GetMouseMode()->GetCursor() : nullptr;
    return c ? ui::CursorId(c) : 0;
}

int ShownCursorId() { return ui::CursorId(ui::CurrentCursor()); }

HWND CaptureOwner() { return GetCapture(); }

// Descends one menu level per path element. An entry that opens a submenu is no command, so a path
// ending on one gives 0, as does a path that goes on past a leaf. Of equal texts on one level the
// last wins.
UINT MenuCommandByPath(const std::vector<ui::MenuItemDescription>& items, const std::vector<std::string>& path) {
    const std::vector<ui::MenuItemDescription>* level = &items;
    for (size_t i = 0; i < path.size(); ++i) {
        const ui::MenuItemDescription* found = nullptr;
        for (const auto& item : *level)
            if (!item.separator && item.text == path[i]) found = &item;
        if (!found) return 0;
        if (i + 1 == path.size()) return found->submenu.empty() ? found->id : 0;
        level = &found->submenu;
    }
    // Reached only with an empty path.
    return 0;
}

void ChooseMenuEntry(const std::vector<std::string>& path) {
    // The path is captured by value because the responder runs after this function has returned.
    ui::SetMenuResponder([path](const ui::PopupMenuRequest& request) {
        Recorded().menus.push_back(request);
        return MenuCommandByPath(request.items, path);
    });
}

void ClickDialogControl(HWND dialog, int id) {
    if (HWND control = GetDlgItem(dialog, id)) SendMessage(control, BM_CLICK, 0, 0);
}

DialogAnswer& AnswerDialogs(std::vector<int> clicks) {
    // Static, so the responder and the returned reference share one object: a test can set the
    // during hook after this call, and the next call wipes the old records.
    static DialogAnswer answer;
    answer = DialogAnswer{};
    answer.clicks = std::move(clicks);
    ui::SetDialogResponder([](const ui::DialogRequest& request) {
        answer.requests.push_back(request);
        std::vector<int> checked;
        // Read before the during hook and the clicks can change anything; only these two controls
        // are looked at.
        for (int id : {1349, 1350})
            if (IsDlgButtonChecked(request.dialog, id) == BST_CHECKED) checked.push_back(id);
        answer.checkedAtStart.push_back(checked);
        RECT r{0, 0, 0, 0};
        GetWindowRect(request.dialog, &r);
        answer.placedAt.push_back(r);
        if (answer.during) answer.during();
        for (int id : answer.clicks) ClickDialogControl(request.dialog, id);
    });
    return answer;
}

// ---- the pan-tool switch of the parent ----

namespace {

struct PanToggle {
    WNDPROC previous = nullptr;
    HWND map = nullptr;
    bool on = false;
};
std::map<HWND, PanToggle>& Toggles() {
    static std::map<HWND, PanToggle> toggles;
    return toggles;
}

LRESULT PanToggleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Toggles().find(hwnd);
    if (it == Toggles().end()) return DefWindowProc(hwnd, message, wParam, lParam);
    PanToggle& t = it->second;
    if (message == kDataMapPanTool) {
        t.on = !t.on;
        // Every second message switches the tool off again and sends the cancel message instead.
        // IsWindow covers a null map window and one that is already destroyed.
        if (IsWindow(t.map)) SendMessage(t.map, t.on ? kDataMapPanTool : kDataMapCancelMode, 0, 0);
        return 0;
    }
    // Copied first, because erasing the entry at WM_NCDESTROY leaves t dangling while the message
    // must still reach the previous procedure.
    WNDPROC previous = t.previous;
    if (message == WM_NCDESTROY) Toggles().erase(it);
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

}  // namespace

void InstallPanToggle(HWND parent, DataMap* map) {
    PanToggle t;
    t.map = map ? map->m_hWnd : nullptr;
    t.previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(parent, GWLP_WNDPROC, LONG_PTR(&PanToggleProc)));
    Toggles()[parent] = t;
}

// Also false for a parent that never got the switch or has been destroyed.
bool PanToolSwitchedOn(HWND parent) {
    auto it = Toggles().find(parent);
    return it != Toggles().end() && it->second.on;
}

}  // namespace dataview_test
