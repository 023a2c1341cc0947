// The command panel (see CommandPanel.h).
#include "host/scene/CommandPanel.h"

#include <algorithm>

#include "host/params/IParamMap2.h"
#include "host/particles/PFInterfaces.h"
#include "host/particles/ParticleIds.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace {

constexpr const char* kPanelClass = "ZavaCommandPanel";
constexpr int kListHeight = 140;
constexpr int kGap = 4;
// The modules lay their rollouts out 108 dialog units wide.
constexpr short kRolloutDlu = 108;
// The rollup keeps 4 px on either side of a rollout.
constexpr int kRollupMargins = 8;
// The client height asked for at a first opening; Open lowers the outer height where the monitor
// is shorter.
constexpr int kClientHeight = 640;

INT_PTR MeasureProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The pixel width of a rollout template: a template of that width measured
// through the dialog layer, so that it follows the template font exactly.
int RolloutWidth() {
    // The template has no caption, no border and no WS_VISIBLE, so the probe is not shown and its
    // client area is exactly the template's size in pixels.
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = kRolloutDlu;
    t.cy = 8;
    HWND probe = CreateDialogIndirectParam(nullptr, &t, nullptr, MeasureProc, 0);
    // Without a probe, 2 px per dialog unit are assumed: 108 * 2 = 216.
    if (!probe) return 216;
    RECT r;
    GetClientRect(probe, &r);
    DestroyWindow(probe);
    return r.right;
}

// Registers the window class once per process. A second registration of the same name would fail,
// so an existing class is kept along with the procedure it was given.
void EnsurePanelClass(WNDPROC proc) {
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, kPanelClass, &existing)) return;
    WNDCLASSEX wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kPanelClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassEx(&wc);
}

bool IsAction(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    return object && object->GetInterface(PFACTION_INTERFACE);
}

// A null node, a node without an object and a name without data all end as "", since a std::string
// must not be built from a null pointer.
std::string ClassNameOf(INode* node) {
    TSTR name;
    if (Object* object = node ? node->GetObjectRef() : nullptr) object->GetClassName(name);
    return name.data() ? name.data() : "";
}

// The name of the event that holds an action node, or "".
std::string EventOf(INode* node) {
    // Searches every system's events for the node and answers the first match. An event that has
    // no node of its own cannot give a name, so the search goes on past it.
    for (INode* system : GetCOREInterface()->AllNodes()) {
        auto* object = system ? dynamic_cast<PFSystemObject*>(GetPFObject(system->GetObjectRef())) : nullptr;
        if (!object) continue;
        ParticleSystemEngine& engine = object->Engine();
        for (int e = 0; e < engine.NumEvents(); ++e) {
            ParticleEvent* event = engine.GetEvent(e);
            for (int a = 0; a < event->NumActions(); ++a)
                if (event->GetAction(a).node == node && event->GetNode()) return event->GetNode()->GetName();
        }
    }
    return std::string();
}

}  // namespace

bool WriteCommandPanelPng(INode* node, const std::string& path) {
    Interface* ip = GetCOREInterface();
    // Checked before the panel is opened, so a node without an object leaves the panel as it was.
    if (!node || !node->GetObjectRef()) return false;
    ip->OpenCommandPanel();
    ip->EditObject(node);
    HWND panel = ip->GetCommandPanel()->GetHWnd();
    if (!panel) return false;
    // Editing has just made or changed the rollouts; they must be painted before the window's
    // picture is taken.
    ui::PaintAll();
    return ui::WriteWindowPng(panel, path);
}

CommandPanel::CommandPanel(Interface* ip) : m_ip(ip) {}

// Forgets the edited object first, so its EndEditParams is not called from here.
CommandPanel::~CommandPanel() {
    Abandon();
    if (m_hwnd && IsWindow(m_hwnd)) {
        // With the pointer cleared, Proc hands the messages of DestroyWindow to DefWindowProc
        // instead of to a panel that is being destroyed.
        SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

HWND CommandPanel::Open(bool withNodeList, const POINT* where) {
    if (m_hwnd && IsWindow(m_hwnd)) {
        // An open panel can gain the list but does not lose it here: Open(false) leaves a list
        // standing, and `where` has no effect until the panel is closed and opened again.
        if (withNodeList && !m_withList) {
            m_withList = true;
            m_list = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0,
                                    0, 10, 10, m_hwnd, reinterpret_cast<HMENU>(intptr_t(kNodeListId)), nullptr, nullptr);
            RefreshNodeList();
            // RefreshNodeList lays out only when it has to widen the window, so the new list, made
            // 10 by 10 px, gets its place here in any case.
            Layout();
        }
        ShowWindow(m_hwnd, SW_SHOW);
        return m_hwnd;
    }
    EnsurePanelClass(&CommandPanel::Proc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW;
    // The wanted client area, which AdjustWindowRectEx then grows by caption and borders. With a
    // rollout of 216 px and a scroll bar of 17 px it is 216 + 8 + 17 = 241 px wide.
    RECT outer{0, 0, RolloutWidth() + kRollupMargins + GetSystemMetrics(SM_CXVSCROLL), kClientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    int w = outer.right - outer.left, h = outer.bottom - outer.top;
    RECT monitor = ui::MonitorRect();
    POINT at = where ? *where : POINT{monitor.right - w, monitor.top};
    // A given point overrules the remembered place as a whole: the window then takes its default
    // size too, not the size it last had.
    if (!where && m_hasLastPlace) {
        // Closed and opened again: where, and as large as, it stood.
        at = POINT{m_lastPlace.left, m_lastPlace.top};
        w = m_lastPlace.right - m_lastPlace.left;
        h = m_lastPlace.bottom - m_lastPlace.top;
    }
    // Wholly on the monitor that holds its corner, shrunk where larger.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info)) monitor = info.rcMonitor;
    // The size is cut before the corner is clamped; otherwise monitor.right - w could lie left of
    // monitor.left, and std::clamp needs its bounds in order. On a monitor from 0 to 1920, a 260
    // px wide window asked for at x = 1800 moves to 1660.
    w = std::min<int>(w, monitor.right - monitor.left);
    h = std::min<int>(h, monitor.bottom - monitor.top);
    at.x = std::clamp<LONG>(at.x, monitor.left, monitor.right - w);
    at.y = std::clamp<LONG>(at.y, monitor.top, monitor.bottom - h);
    m_withList = withNodeList;
    // Passing `this` lets Proc find the panel from WM_NCCREATE on. Proc sets m_hwnd and handles
    // messages before this call returns, while the child handles are still null.
    m_hwnd = CreateWindowEx(exStyle, kPanelClass, kTitle, style, at.x, at.y, w, h, m_ip->GetMAXHWnd(), nullptr, nullptr,
                            this);
    if (!m_hwnd) return nullptr;
    if (m_withList)
        m_list = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, 0, 0,
                                10, 10, m_hwnd, reinterpret_cast<HMENU>(intptr_t(kNodeListId)), nullptr, nullptr);
    m_rollup = CreateWindowEx(0, ROLLUPWINDOWCLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 10, 10, m_hwnd,
                              reinterpret_cast<HMENU>(intptr_t(kRollupId)), nullptr, nullptr);
    // The list gets its real size before RefreshNodeList measures its frame, and the window is
    // shown last, once its width is settled.
    Layout();
    RefreshNodeList();
    // From here on, maps made for the command panel find this rollup, so it must be set before an
    // object's BeginEditParams runs.
    SetCommandPanelRollup(GetIRollup(m_rollup));
    ShowWindow(m_hwnd, SW_SHOW);
    return m_hwnd;
}

void CommandPanel::Close() {
    if (!m_hwnd) {
        // An object may still be held although the window is gone; its editing is ended all the
        // same.
        EndEditing(nullptr);
        return;
    }
    // The editing ends while the rollup is whole; WM_DESTROY does the rest.
    EndEditing(nullptr);
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    // After a normal destruction WM_DESTROY has already done this, and the second call changes
    // nothing: m_hwnd is null, so the remembered place stays. It matters when the window had
    // vanished before, as it then clears the stale handles.
    WindowGone();
}

bool CommandPanel::IsOpen() const { return m_hwnd && IsWindow(m_hwnd); }

HWND CommandPanel::RollupHWnd() const { return IsOpen() ? m_rollup : nullptr; }

IRollupWindow* CommandPanel::Rollup() const { return IsOpen() && m_rollup ? GetIRollup(m_rollup) : nullptr; }

HWND CommandPanel::NodeListHWnd() const { return IsOpen() ? m_list : nullptr; }

void CommandPanel::FitToContent() {
    if (!IsOpen() || !m_rollup) return;
    // The rollup's scroll range is the height of its content.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(m_rollup, SB_VERT, &si)) return;
    RECT shown, outer;
    GetClientRect(m_rollup, &shown);
    // nMax is the last position, so the content is nMax + 1 high. With nMax = 799 and 600 px
    // shown, 800 + 4 - 600 = 204 px are missing; Layout gives the window's added height to the
    // rollup.
    const int missing = (si.nMax + 1) + kGap - (shown.bottom - shown.top);
    if (missing <= 0) return;
    GetWindowRect(m_hwnd, &outer);
    MoveWindow(m_hwnd, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top + missing, TRUE);
    Layout();
}

void CommandPanel::EditObject(INode* node) {
    if (m_changing) return;  // a Begin/EndEditParams asked for another object meanwhile
    // Any accepted choice drops the remembered node, even one that returns on the next check.
    m_cleared = nullptr;
    Animatable* next = node ? node->GetObjectRef() : nullptr;
    // Both are compared, so a node whose object has been replaced is edited anew.
    if (node == m_node && next == m_object) return;
    m_changing = true;
    // Kept for BeginEditParams, because EndEditing sets m_object to null.
    Animatable* prev = m_object;
    EndEditing(next);
    if (next) {
        if (!IsOpen()) Open(false);
        // Set before BeginEditParams, so that code running inside it already sees the new node as
        // the edited one.
        m_node = node;
        m_object = next;
        next->BeginEditParams(static_cast<IObjParam*>(m_ip), 0, prev);
    }
    m_changing = false;
    UpdateEmptyNotice();
    if (m_list) {
        auto it = std::find(m_listed.begin(), m_listed.end(), m_node);
        SendMessage(m_list, LB_SETCURSEL, it == m_listed.end() ? WPARAM(-1) : WPARAM(it - m_listed.begin()), 0);
    }
}

// The fields are cleared before the object is called, so a call that comes back into the panel
// from EndEditParams finds nothing left to end and the object is not ended twice.
void CommandPanel::EndEditing(Animatable* next) {
    Animatable* object = m_object;
    m_node = nullptr;
    m_object = nullptr;
    if (object) object->EndEditParams(static_cast<IObjParam*>(m_ip), 0, next);
}

void CommandPanel::NodeDeleting(INode* node) {
    if (!node) return;
    // Walks up from the remembered node, since deleting an ancestor affects it as well; the edited
    // node is tested the same way below.
    for (INode* n = m_cleared; n; n = n->GetParentNode())
        if (n == node) {
            m_cleared = nullptr;
            break;
        }
    for (INode* n = m_node; n; n = n->GetParentNode())
        if (n == node) {
            EditObject(nullptr);
            break;
        }
    if (m_list) {
        // The list forgets the node now, before it goes.
        auto it = std::find(m_listed.begin(), m_listed.end(), node);
        if (it != m_listed.end()) {
            // Entry and node go together: entry i of the list box must stay m_listed[i], because a
            // selection is turned into a node by its index.
            SendMessage(m_list, LB_DELETESTRING, WPARAM(it - m_listed.begin()), 0);
            m_listed.erase(it);
        }
    }
}

void CommandPanel::ClearRollup() {
    if (m_changing || !IsOpen() || !m_object) return;
    // Read before EndEditing, which sets m_node to null. m_changing is held meanwhile, so an
    // EditObject called from EndEditParams is refused.
    INode* node = m_node;
    m_changing = true;
    EndEditing(nullptr);
    m_changing = false;
    m_cleared = node;
    UpdateEmptyNotice();
}

void CommandPanel::RefreshRollup() {
    if (m_changing || !IsOpen()) return;
    INode* node = m_cleared ? m_cleared : m_node;
    if (!node) return;
    // The shown object is ended first because EditObject returns at once for the node and object
    // already being edited. The local `node` is needed too, as both m_node and m_cleared are reset
    // on the way.
    if (m_object) {
        m_changing = true;
        EndEditing(nullptr);
        m_changing = false;
    }
    EditObject(node);
}

void CommandPanel::Abandon() {
    m_cleared = nullptr;
    m_node = nullptr;
    m_object = nullptr;
}

std::vector<INode*> CommandPanel::ActionNodes(Interface* ip) {
    std::vector<INode*> found;
    for (INode* node : ip->AllNodes())
        if (IsAction(node)) found.push_back(node);
    return found;
}

std::string CommandPanel::EntryText(INode* node) {
    return std::string(node->GetName()) + " (" + ClassNameOf(node) + ")";
}

// Works in two rounds. Three nodes reading "A (B)", two in Event 01 and one in Event 02, first
// become "A (B) in Event 01" twice and "A (B) in Event 02" once; the second round then numbers
// only the repeated pair, "#1" and "#2".
std::vector<std::string> CommandPanel::EntryTexts(const std::vector<INode*>& nodes) {
    std::vector<std::string> texts;
    for (INode* node : nodes) texts.push_back(EntryText(node));
    auto repeated = [&](size_t i) { return std::count(texts.begin(), texts.end(), texts[i]) > 1; };
    std::vector<bool> same(texts.size());
    // All flags are taken before any text changes; once the first of two equal texts had been
    // extended, the second would look unique.
    for (size_t i = 0; i < texts.size(); ++i) same[i] = repeated(i);
    for (size_t i = 0; i < texts.size(); ++i)
        if (same[i]) {
            const std::string event = EventOf(nodes[i]);
            texts[i] += event.empty() ? std::string(" in no event") : " in " + event;
        }
    for (size_t i = 0; i < texts.size(); ++i) same[i] = repeated(i);
    // Places are counted in this unnumbered copy. Counted in `texts`, the first of a pair would
    // already end in "#1" and no longer match, so the second would get "#1" as well.
    std::vector<std::string> plain = texts;
    for (size_t i = 0; i < texts.size(); ++i)
        if (same[i])
            texts[i] += " #" + std::to_string(std::count(plain.begin(), plain.begin() + long(i) + 1, plain[i]));
    return texts;
}

std::string CommandPanel::EmptyNotice() const {
    if (!IsOpen() || !m_node || !m_object) return std::string();
    IRollupWindow* rollup = Rollup();
    if (rollup && rollup->GetNumPanels() > 0) return std::string();
    return EntryText(m_node) + " has no rollouts: nothing of it is edited here.";
}

void CommandPanel::UpdateEmptyNotice() {
    if (!IsOpen() || !m_rollup) return;
    const std::string notice = EmptyNotice();
    if (notice.empty()) {
        // The notice window is hidden, not destroyed, and used again for the next object without
        // rollouts.
        if (m_empty) ShowWindow(m_empty, SW_HIDE);
        return;
    }
    // Made at first need as a child of the rollup and without WS_VISIBLE, so it appears once
    // placed and filled. SS_NOPREFIX shows an "&" in a node's name as it is.
    if (!m_empty)
        m_empty = CreateWindowEx(0, WC_STATIC, "", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0, 0, 10, 10, m_rollup,
                                 reinterpret_cast<HMENU>(intptr_t(kEmptyNoticeId)), nullptr, nullptr);
    if (!m_empty) return;
    RECT c;
    GetClientRect(m_rollup, &c);
    MoveWindow(m_empty, kGap, 3 * kGap, std::max<LONG>(0, c.right - 2 * kGap), 60, TRUE);
    SetWindowText(m_empty, notice.c_str());
    ShowWindow(m_empty, SW_SHOW);
}

void CommandPanel::RefreshNodeList() {
    if (!m_list || !IsWindow(m_list)) return;
    // The list box has no LBS_SORT, so entries keep the order in which they are added and their
    // indices match m_listed.
    m_listed = ActionNodes(m_ip);
    SendMessage(m_list, LB_RESETCONTENT, 0, 0);
    for (const std::string& text : EntryTexts(m_listed))
        SendMessage(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    auto it = std::find(m_listed.begin(), m_listed.end(), m_node);
    if (it != m_listed.end()) SendMessage(m_list, LB_SETCURSEL, WPARAM(it - m_listed.begin()), 0);
    FitListWidth();
}

void CommandPanel::FitListWidth() {
    if (!IsOpen() || !m_list || !IsWindow(m_list)) return;
    // The widest entry, in the list's own font.
    HDC dc = GetDC(m_list);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(m_list, WM_GETFONT, 0, 0));
    HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
    int widest = 0;
    const int count = int(SendMessage(m_list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The length leaves out the terminator, for which std::string has room behind its last
        // character. The lower bound of 0 keeps an error answer of -1 from becoming a huge size.
        std::string text(size_t(std::max<LRESULT>(0, SendMessage(m_list, LB_GETTEXTLEN, WPARAM(i), 0))), '\0');
        SendMessage(m_list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        if (GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size)) widest = std::max<int>(widest, size.cx);
    }
    // The former font goes back before the DC is released, so the DC does not keep the list's font
    // selected.
    if (before) SelectObject(dc, before);
    ReleaseDC(m_list, dc);
    // The list draws an entry 2 px in from either side of its client area,
    // which loses the width of the vertical scroll bar once entries overflow.
    RECT outer, client;
    GetWindowRect(m_list, &outer);
    GetClientRect(m_list, &client);
    int frame = (outer.right - outer.left) - client.right;
    // A frame narrower than a scroll bar means none is showing, so room for one is added: 4 px of
    // edges become 4 + 17 = 21, while a list that already shows its bar measures 21 and stays. A
    // 250 px entry then needs 250 + 4 + 21 + 8 = 283 px.
    if (frame < GetSystemMetrics(SM_CXVSCROLL)) frame += GetSystemMetrics(SM_CXVSCROLL);
    const int needed = widest + 4 + frame + 2 * kGap;
    RECT panelClient, panel;
    GetClientRect(m_hwnd, &panelClient);
    const int missing = needed - panelClient.right;
    if (missing <= 0) return;
    // Wider by what is missing, its right edge kept, and wholly on its monitor.
    GetWindowRect(m_hwnd, &panel);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT monitor = ui::MonitorRect();
    if (GetMonitorInfo(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &info)) monitor = info.rcMonitor;
    const int w = std::min<int>(panel.right - panel.left + missing, monitor.right - monitor.left);
    const int left = std::clamp<int>(panel.right - w, monitor.left, monitor.right - w);
    MoveWindow(m_hwnd, left, panel.top, w, panel.bottom - panel.top, TRUE);
    Layout();
}

// Places list, rollup and footer from top to bottom, skipping those that do not exist, as during
// window creation. With a client height of 640, a list and a 20 px footer, the rollup starts at 4
// + 140 + 4 = 148 and is 640 - 148 - 20 = 472 high.
void CommandPanel::Layout() {
    if (!m_hwnd) return;
    RECT c;
    GetClientRect(m_hwnd, &c);
    int top = 0;
    if (m_list) {
        MoveWindow(m_list, kGap, kGap, std::max<LONG>(0, c.right - 2 * kGap), kListHeight, TRUE);
        top = kGap + kListHeight + kGap;
    }
    // The footer is cut to what the list leaves, so in a low window the rollup shrinks to nothing
    // first.
    const int footer = m_footer ? std::min<int>(m_footerHeight, std::max<LONG>(0, c.bottom - top)) : 0;
    if (m_rollup) MoveWindow(m_rollup, 0, top, c.right, std::max<LONG>(0, c.bottom - top - footer), TRUE);
    if (m_footer) MoveWindow(m_footer, 0, c.bottom - footer, c.right, footer, TRUE);
}

void CommandPanel::SetFooter(HWND footer, int height) {
    // Handle and height are kept in step: a height of 0 or less drops the footer, and a null
    // footer resets the height.
    m_footer = height > 0 ? footer : nullptr;
    m_footerHeight = m_footer ? height : 0;
    Layout();
}

void CommandPanel::ForgetPlace() { m_hasLastPlace = false; }

void CommandPanel::WindowGone() {
    // The place can be read only while the window exists, which still holds during WM_DESTROY.
    if (m_hwnd && IsWindow(m_hwnd)) {
        GetWindowRect(m_hwnd, &m_lastPlace);
        m_hasLastPlace = true;
    }
    m_cleared = nullptr;
    // Withdrawn only if it is still this panel's rollup, so one set by someone else stays in
    // force.
    if (m_rollup && CommandPanelRollup() == GetIRollup(m_rollup)) SetCommandPanelRollup(nullptr);
    m_hwnd = m_list = m_rollup = m_empty = m_footer = nullptr;
    m_footerHeight = 0;
    m_withList = false;
    m_listed.clear();
}

LRESULT CommandPanel::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CommandPanel*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE has stored the pointer, or after WM_DESTROY has
    // cleared it, get the default treatment.
    if (!self || (self->m_hwnd && self->m_hwnd != hwnd)) return DefWindowProc(hwnd, msg, wParam, lParam);
    // CreateWindowEx has not returned yet at this point, but Handle and Layout already work
    // through m_hwnd.
    if (!self->m_hwnd) self->m_hwnd = hwnd;
    return self->Handle(msg, wParam, lParam);
}

LRESULT CommandPanel::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SIZE:
            Layout();
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == kNodeListId && HIWORD(wParam) == LBN_SELCHANGE) {
                const int index = int(SendMessage(m_list, LB_GETCURSEL, 0, 0));
                // The index is -1 when nothing is selected, so both ends are checked before
                // m_listed is read.
                if (index >= 0 && index < int(m_listed.size())) EditObject(m_listed[size_t(index)]);
                return 0;
            }
            break;
        case WM_DESTROY:
            // Destroyed from outside (its owner went, the window layer was
            // reset): the editing still ends while the rollup is whole.
            EndEditing(nullptr);
            // Must come before WindowGone, which sets m_hwnd to null: with the pointer still
            // stored, the next message of the dying window would make Proc take its handle up
            // again.
            SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
            WindowGone();
            return 0;
        default:
            break;
    }
    return DefWindowProc(m_hwnd, msg, wParam, lParam);
}
