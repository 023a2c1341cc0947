// The comments window of items and groups (see CVNCommentsWindow.h), and the
// item's and group's operations that open it and route its messages.
#include "core/CVNCommentsWindow.h"

#include <string>

#include "core/CVNCoreModule.h"
#include "core/CVNCoreResources.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "host/scene/HostServices.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"

namespace {

// Builds a frame window with a dialog panel as its child and ties both to an owning item or group
// through their user data. Messages of the frame reach the owner through OwnerProc; the panel's
// commands are passed by PanelProc to the frame's own procedure, and both paths end in Handle.
// Clearing the user data cuts a window off from its owner, which Close does before destroying, so
// no message reaches an owner that is going away.
constexpr char kItemCommentsClass[] = "Corvane Sub-Operator Comments Dialog";
// Groups need a class of their own: a registered class keeps its first procedure, and OwnerProc
// casts the user data to one fixed owner type.
constexpr char kGroupCommentsClass[] = "Corvane Group Comments Dialog";

// Registers a window class of the core's windows: double clicks, the core's
// icons, the arrow cursor and the host's button-face brush. A class that went
// away (the window layer was reset) is registered again.
void EnsureClass(const char* name, WNDPROC proc) {
    HINSTANCE module = CoreModuleHandle();
    WNDCLASSEX existing;
    if (GetClassInfoEx(module, name, &existing)) return;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = module;
    wc.hIcon = LoadIcon(module, MAKEINTRESOURCE(kIconLarge));
    wc.hIconSm = LoadIcon(module, MAKEINTRESOURCE(kIconSmall));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = ColorMan()->GetBrush(COLOR_BACKGROUND_ID);
    wc.lpszClassName = name;
    RegisterClassEx(&wc);  // a failed registration shows up as a failed creation
}

template <class Owner>
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while the frame is still being created and again after Close; such messages get the
    // default handling.
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!owner) return DefWindowProc(hwnd, message, wParam, lParam);
    return owner->commentsProc(hwnd, message, wParam, lParam);
}

// The panel's dialog procedure: the owner's procedure for the messages it
// handles, the dialog manager's defaults for the rest.
INT_PTR PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shortcuts follow the edit's focus also while the window closes
    // without its owner.
    if (message == WM_COMMAND && LOWORD(wParam) == kIdcCommentsEdit) {
        if (HIWORD(wParam) == EN_SETFOCUS) GetCOREInterface()->DisableAccelerators();
        if (HIWORD(wParam) == EN_KILLFOCUS) GetCOREInterface()->EnableAccelerators();
        return TRUE;
    }
    if (message == WM_COMMAND || message == WM_DESTROY) {
        // The parent is the frame, so this fetches the OwnerProc it was registered with. It is
        // called with the panel's handle, which is why the panel carries the owner pointer too.
        auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(GetParent(hwnd), GWLP_WNDPROC));
        if (GetWindowLongPtr(hwnd, GWLP_USERDATA) && proc) {
            proc(hwnd, message, wParam, lParam);
            return TRUE;
        }
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

namespace CommentsWindow {

HWND Open(const char* className, WNDPROC proc, void* owner, const char* title, const CStr& comment, HWND parent, long x,
          long y) {
    EnsureClass(className, proc);
    HINSTANCE module = CoreModuleHandle();
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND frame = CreateWindowEx(0, className, title, style, int(x), int(y), 200, 300, parent, nullptr, module, nullptr);
    if (!frame) return nullptr;
    // Set only after creation, so messages sent during CreateWindowEx do not reach the owner.
    SetWindowLongPtr(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    HWND panel =
        CreateDialogParam(module, MAKEINTRESOURCE(kDlgComments), frame, PanelProc, reinterpret_cast<LPARAM>(owner));
    if (!panel) {
        // Detach first, so the frame's WM_DESTROY is not routed to the owner.
        SetWindowLongPtr(frame, GWLP_USERDATA, 0);
        DestroyWindow(frame);
        return nullptr;
    }
    SetWindowLongPtr(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    // The panel sits at the frame's client origin; the frame takes the panel's size.
    RECT client;
    GetClientRect(panel, &client);
    MoveWindow(panel, 0, 0, client.right, client.bottom, FALSE);
    RECT outer = client;
    // Grows the rectangle from client to window size, moving its left and top below zero, hence
    // the differences in the next call. With 3-pixel side borders, a client width of 200 becomes
    // -3 to 203, a width of 206.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    MoveWindow(frame, int(x), int(y), outer.right - outer.left, outer.bottom - outer.top, TRUE);
    if (!comment.empty()) SetDlgItemText(panel, kIdcCommentsEdit, comment.data());
    ShowWindow(panel, SW_SHOW);
    ShowWindow(frame, SW_SHOW);
    // Comes last because a hidden window cannot take the focus; the edit's EN_SETFOCUS then turns
    // the host's shortcuts off.
    SetFocus(GetDlgItem(panel, kIdcCommentsEdit));
    return frame;
}

bool BringForward(HWND frame) {
    if (!frame || !IsWindow(frame)) return false;
    // Raising alone would leave a minimised window as an icon.
    if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
    BringWindowToTop(frame);
    return true;
}

CStr ReadComment(HWND panel) {
    HWND edit = GetDlgItem(panel, kIdcCommentsEdit);
    if (!edit) return CStr();
    // The exact length: a comment is not cut at any buffer size.
    std::string text(size_t(GetWindowTextLength(edit)) + 1, '\0');
    // The buffer has one character more than the text for the terminator, which the returned count
    // leaves out: for "hello" it holds 6, n is 5, and the resize drops the zero.
    int n = GetWindowText(edit, text.data(), int(text.size()));
    text.resize(size_t(n > 0 ? n : 0));
    return CStr(std::move(text));
}

// Called with two kinds of window: WM_COMMAND comes with the panel's handle, so the frame is its
// parent, while WM_SYSCOMMAND comes with the frame's, so the panel is its top child. WM_DESTROY
// may come from either, and clearing the handle twice does no harm.
LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, HWND& window,
               const std::function<void(const CStr&)>& store) {
    switch (message) {
        case WM_DESTROY:
            window = nullptr;
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: {
                    // Read before the window is destroyed, as the text lives only in the edit
                    // control.
                    store(ReadComment(hwnd));
                    DestroyWindow(GetParent(hwnd));
                    return 0;
                }
                case IDCANCEL:
                    DestroyWindow(GetParent(hwnd));
                    return 0;
                case kIdcCommentsEdit:
                    if (HIWORD(wParam) == EN_SETFOCUS) GetCOREInterface()->DisableAccelerators();
                    if (HIWORD(wParam) == EN_KILLFOCUS) GetCOREInterface()->EnableAccelerators();
                    return 0;
                default:
                    break;
            }
            break;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command internally, so they are masked off:
            // 0xF063 still counts as SC_CLOSE, 0xF060. Default handling would close the frame
            // without storing the text.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                // The close box keeps the edited text.
                if (HWND panel = GetTopWindow(hwnd)) store(ReadComment(panel));
                DestroyWindow(hwnd);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void Close(HWND& window) {
    HWND frame = window;
    // Cleared here because the detached window's WM_DESTROY no longer reaches Handle to do it.
    window = nullptr;
    if (!frame || !IsWindow(frame)) return;
    SetWindowLongPtr(frame, GWLP_USERDATA, 0);
    if (HWND panel = GetTopWindow(frame)) SetWindowLongPtr(panel, GWLP_USERDATA, 0);
    DestroyWindow(frame);
}

}  // namespace CommentsWindow

// ---- items ----

void IPDViewItem::EditComments(HWND parent, long x, long y) {
    // A second request keeps the open window with its unsaved edits; the new parent and position
    // are ignored.
    if (CommentsWindow::BringForward(m_commentsWnd)) return;
    // The local string must live until Open returns, as Open gets only a pointer to its
    // characters.
    CStr title = GetName();
    m_commentsWnd = CommentsWindow::Open(kItemCommentsClass, OwnerProc<IPDViewItem>, this, title.data(),
                                         HasComments() ? GetComments() : CStr(), parent, x, y);
}

LRESULT IPDViewItem::commentsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CommentsWindow::Handle(hWnd, message, wParam, lParam, m_commentsWnd,
                                  [this](const CStr& text) { SetComments(text); });
}

void IPDViewItem::CloseCommentsWindow() { CommentsWindow::Close(m_commentsWnd); }

IPDViewItem::~IPDViewItem() { CloseCommentsWindow(); }

// ---- groups ----

void IPDViewGroup::EditComments(HWND parent, long x, long y) {
    if (CommentsWindow::BringForward(m_commentsWnd)) return;
    CStr title = GetName();
    m_commentsWnd = CommentsWindow::Open(kGroupCommentsClass, OwnerProc<IPDViewGroup>, this, title.data(),
                                         HasComments() ? GetComments() : CStr(), parent, x, y);
}

LRESULT IPDViewGroup::commentsProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CommentsWindow::Handle(hWnd, message, wParam, lParam, m_commentsWnd,
                                  [this](const CStr& text) { SetComments(text); });
}

void IPDViewGroup::CloseCommentsWindow() { CommentsWindow::Close(m_commentsWnd); }

// Text still in the edit is dropped, since Close has no store function to call.
IPDViewGroup::~IPDViewGroup() { CloseCommentsWindow(); }
