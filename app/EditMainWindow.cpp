// The main window of "zavahost edit" (see EditMainWindow.h).
#include "app/EditMainWindow.h"

#include "app/StatusLine.h"

#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
#include "host/ui/Window.h"

#include <algorithm>

namespace {

// The class is registered under this name once, and a later window finds it there and reuses it.
constexpr char kMainClassName[] = "ZavaEditMain";
constexpr int kMargin = 8, kLabelHeight = 18, kStatusHeight = 22;

// An existing registration counts as success, so a second window can be created. In that case
// `proc` is not looked at: the class keeps the procedure it was first registered with.
bool RegisterMainClass(WNDPROC proc) {
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, kMainClassName, &existing)) return true;
    WNDCLASSEX wc;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kMainClassName;
    return RegisterClassEx(&wc) != 0;
}

}  // namespace

EditMainWindow::EditMainWindow(EditActions actions) : m_actions(std::move(actions)) {}

// The window holds a raw pointer to this object in its user data, so it has to go before the
// object does.
EditMainWindow::~EditMainWindow() { Destroy(); }

// Builds the menus, the window and then its children. A false from the first two steps leaves no
// window; a false from the last line means a child is missing while the main window still exists,
// until Destroy or the destructor removes it.
bool EditMainWindow::Create(const RECT& rect) {
    if (!RegisterMainClass(Proc)) return false;
    m_menuBar = CreateMenu();
    m_fileMenu = CreatePopupMenu();
    m_editMenu = CreatePopupMenu();
    // The text after the tab is only displayed beside the item; it does not make the key work.
    AppendMenu(m_fileMenu, MF_STRING, kSave, "&Save\tCtrl+S");
    AppendMenu(m_fileMenu, MF_STRING, kSaveAs, "Save &As...");
    AppendMenu(m_fileMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m_fileMenu, MF_STRING, kExit, "E&xit");
    // Undo and Redo start greyed and stay so until Show reports something to undo or redo.
    AppendMenu(m_editMenu, MF_STRING | MF_GRAYED, kUndo, "&Undo\tCtrl+Z");
    AppendMenu(m_editMenu, MF_STRING | MF_GRAYED, kRedo, "&Redo\tCtrl+Y");
    AppendMenu(m_editMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m_editMenu, MF_STRING, kWireParameters, "&Wire Parameters...\tCtrl+W");
    // Once attached, the two popups belong to the bar, which is why the failure path below
    // destroys the bar alone.
    AppendMenu(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_fileMenu), "&File");
    AppendMenu(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_editMenu), "&Edit");

    m_hwnd = CreateWindowEx(0, kMainClassName, "zavahost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, nullptr, m_menuBar, nullptr, this);
    if (!m_hwnd) {
        DestroyMenu(m_menuBar);
        m_menuBar = m_fileMenu = m_editMenu = nullptr;
        return false;
    }
    // Messages sent during CreateWindowEx find no object here and get default handling. From this
    // line on Proc reaches Handle, so m_hwnd must already be set.
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (!GetMenu(m_hwnd)) SetMenu(m_hwnd, m_menuBar);
    // The children get a placeholder size of 10 by 10; Layout gives them their real places.
    m_label = CreateWindowEx(0, WC_STATIC, "Operators", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 10, 10, m_hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListLabel)), nullptr, nullptr);
    m_list = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 0, 10, 10, m_hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOperatorList)), nullptr, nullptr);
    m_status = CreateStatusLine(m_hwnd, kStatusLine);
    // Return in the list opens the selected entry: the list itself only
    // moves its selection with keys.
    if (m_list) {
        // The object pointer goes in before the procedure is swapped, because ListProc finds the
        // object, and through it the list's former procedure, by this pointer.
        SetWindowLongPtr(m_list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_listDefault =
            reinterpret_cast<WNDPROC>(SetWindowLongPtr(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    }
    Layout();
    ShowWindow(m_hwnd, SW_SHOW);
    SetFocus(m_list);
    return m_label && m_list && m_status;
}

HWND EditMainWindow::OperatorList() const { return m_list; }
HWND EditMainWindow::StatusLine() const { return m_status; }
bool EditMainWindow::IsAlive() const { return m_hwnd && IsWindow(m_hwnd); }

// Can be called repeatedly and on a window that was never created. DestroyWindow already clears
// the handles through WM_NCDESTROY; clearing them again here covers the case where it was not
// called.
void EditMainWindow::Destroy() {
    if (IsAlive()) DestroyWindow(m_hwnd);
    m_hwnd = m_label = m_list = m_status = nullptr;
    m_menuBar = m_fileMenu = m_editMenu = nullptr;  // destroyed with the window
}

// Replaces the whole list and selects the first entry, whatever was selected before. The list is
// created without sorting, so a list index is also the index into `entries`. Setting the selection
// by message sends no LBN_SELCHANGE, so selectEntry is not called.
void EditMainWindow::SetEntries(const std::vector<std::string>& entries) {
    if (!m_list) return;
    SendMessage(m_list, LB_RESETCONTENT, 0, 0);
    for (const std::string& entry : entries) SendMessage(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    if (!entries.empty()) SendMessage(m_list, LB_SETCURSEL, 0, 0);
}

void EditMainWindow::SelectEntry(int index) {
    if (m_list) SendMessage(m_list, LB_SETCURSEL, WPARAM(index), 0);
}

// LB_ERR, which is negative, stands for both no selection and no list; callers test for >= 0.
int EditMainWindow::SelectedEntry() const {
    return m_list ? int(SendMessage(m_list, LB_GETCURSEL, 0, 0)) : LB_ERR;
}

// Unchanged text returns early, which spares a new layout and a full repaint when the same status
// is set again.
void EditMainWindow::SetStatus(const std::string& text) {
    if (!m_status || GetWindowTextString(m_status) == text) return;
    SetWindowText(m_status, text.c_str());
    // A long message wraps: the line grows to show it whole.
    Layout();
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

int EditMainWindow::StatusHeight(int width) const { return StatusLineHeight(m_status, width, kStatusHeight); }

std::string EditMainWindow::Status() const { return m_status ? GetWindowTextString(m_status) : std::string(); }

std::string EditMainWindow::Title() const { return m_hwnd ? GetWindowTextString(m_hwnd) : std::string(); }

// Meant to be called again whenever the state changes: title and menu entries are written only
// when they differ. An undo label "Move" gives "&Undo Move" before the tab and shortcut, an empty
// one plain "&Undo".
void EditMainWindow::Show(const std::string& title, const std::string& undoLabel, bool canUndo,
                          const std::string& redoLabel, bool canRedo) {
    if (!IsAlive()) return;
    if (GetWindowTextString(m_hwnd) != title) SetWindowText(m_hwnd, title.c_str());
    SetMenuEntry(kUndo, (undoLabel.empty() ? std::string("&Undo") : "&Undo " + undoLabel) + "\tCtrl+Z", canUndo);
    SetMenuEntry(kRedo, (redoLabel.empty() ? std::string("&Redo") : "&Redo " + redoLabel) + "\tCtrl+Y", canRedo);
}

void EditMainWindow::SetMenuEntry(UINT command, const std::string& text, bool enabled) {
    if (!m_editMenu) return;
    const bool greyed = (GetMenuState(m_editMenu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
    // `greyed == enabled` means the state is wrong: both true is an entry to enable, both false
    // one to grey. ModifyMenu replaces text and state together, so a difference in either rewrites
    // both; passing `command` again keeps the item's id.
    if (MenuText(command) != text || greyed == enabled)
        ModifyMenu(m_editMenu, command, MF_BYCOMMAND | MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), command,
                   text.c_str());
}

// Ids not named here are looked up in the File menu, so a new Edit entry must be added to this
// condition and to the one in IsMenuGreyed. Text beyond 255 characters is cut.
std::string EditMainWindow::MenuText(UINT command) const {
    HMENU menu = command == kUndo || command == kRedo || command == kWireParameters ? m_editMenu : m_fileMenu;
    if (!menu) return std::string();
    char text[256] = {};
    GetMenuString(menu, command, text, int(sizeof text), MF_BYCOMMAND);
    return text;
}

bool EditMainWindow::IsMenuGreyed(UINT command) const {
    HMENU menu = command == kUndo || command == kRedo || command == kWireParameters ? m_editMenu : m_fileMenu;
    return menu && (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Stacks label, list and status line from top to bottom. The list starts at 8 + 18 = 26. In a
// client area 300 high, the status line may grow to 300 - 26 - 8 - 60 = 206, which leaves the list
// 60; at its usual 22 the list gets 244.
void EditMainWindow::Layout() {
    if (!m_hwnd) return;
    RECT client;
    GetClientRect(m_hwnd, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    const int listTop = kMargin + kLabelHeight;
    // The status line takes what its text needs, leaving the list at
    // least a few rows.
    const int statusHeight = std::min(StatusHeight(width), std::max(kStatusHeight, height - listTop - kMargin - 60));
    const int listHeight = height - listTop - statusHeight - kMargin;
    if (m_label) MoveWindow(m_label, kMargin, kMargin, width - 2 * kMargin, kLabelHeight, TRUE);
    // In a very low window the subtraction can get small or negative, so the list keeps at least
    // 20 pixels and may then reach under the status line.
    if (m_list) MoveWindow(m_list, kMargin, listTop, width - 2 * kMargin, listHeight > 20 ? listHeight : 20, TRUE);
    if (m_status) MoveWindow(m_status, 0, height - statusHeight, width, statusHeight, TRUE);
}

// Shared by Return and double click; without a selection nothing happens.
void EditMainWindow::OpenSelected() {
    const int index = SelectedEntry();
    if (index >= 0 && m_actions.openEntry) m_actions.openEntry(index);
}

LRESULT EditMainWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<EditMainWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // The handle comparison also sends messages to the default once WM_NCDESTROY has cleared
    // m_hwnd.
    if (!self || self->m_hwnd != hwnd) return DefWindowProc(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT EditMainWindow::ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<EditMainWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_KEYDOWN && wParam == VK_RETURN) {
        self->OpenSelected();
        return 0;
    }
    // Everything but Return goes to the list's former procedure, which does its drawing, scrolling
    // and selection.
    return CallWindowProc(self->m_listDefault, hwnd, message, wParam, lParam);
}

LRESULT EditMainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_COMMAND: {
            // The low word names the menu item or control, the high word a control's notification.
            const UINT id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == UINT(kOperatorList)) {
                if (code == LBN_DBLCLK) OpenSelected();
                // Sent when the user moves the selection by mouse or keys. On a double click the
                // first click reports the selection before LBN_DBLCLK opens the entry.
                if (code == LBN_SELCHANGE && m_actions.selectEntry && SelectedEntry() >= 0)
                    m_actions.selectEntry(SelectedEntry());
                return 0;
            }
            // An unknown id gives null and an action that was not supplied is an empty function;
            // both are ignored.
            const std::function<void()>* action = id == kSave     ? &m_actions.save
                                                  : id == kSaveAs ? &m_actions.saveAs
                                                  : id == kExit   ? &m_actions.close
                                                  : id == kUndo   ? &m_actions.undo
                                                  : id == kRedo   ? &m_actions.redo
                                                  : id == kWireParameters ? &m_actions.wireParameters
                                                                  : nullptr;
            if (action && *action) (*action)();
            return 0;
        }
        // The message does not reach the default procedure, which would destroy the window. The
        // window therefore stays until the owner destroys it, and the close action, the same as
        // for Exit, decides what happens.
        case WM_CLOSE:
            if (m_actions.close) m_actions.close();
            return 0;
        case WM_NCDESTROY: {
            // The handle is kept in a local because the member is cleared before the default
            // procedure needs it. Clearing here makes IsAlive false however the window was
            // destroyed.
            HWND hwnd = m_hwnd;
            m_hwnd = m_label = m_list = m_status = nullptr;
            m_menuBar = m_fileMenu = m_editMenu = nullptr;
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        default:
            return DefWindowProc(m_hwnd, message, wParam, lParam);
    }
}
