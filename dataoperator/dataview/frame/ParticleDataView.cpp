// The Data View frame: opening and closing with their undo steps, where the
// window opens and how its rectangle is remembered, the order in which the
// panels are made, the window procedure, activation, the time-change
// callback and the Delete command.
#include "dataoperator/dataview/frame/ParticleDataView.h"

#include <algorithm>
#include <vector>

#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/depot/DDListCtrl.h"
#include "dataoperator/dataview/frame/FramePlacement.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/PDViewRestoreObjs.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/object/Hold.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Menu.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr DWORD kFrameStyle = 0x80CF0000;  // popup, caption, system menu, sizing border, min and max boxes

Interface* Core() { return GetCOREInterface(); }

}  // namespace

ParticleDataView::ParticleDataView(ICVNDataOperator* op) : m_operator(op) {
    if (!op) HostAssert("ParticleDataView", __LINE__, "a Data View needs its operator");
}

ParticleDataView::~ParticleDataView() {
    *m_alive = false;
    // The Delete hook goes before the view does, whatever the activation did.
    if (m_deleteHookRegistered && Core()) Core()->UnRegisterDeleteUser(this);
    m_deleteHookRegistered = false;
    CloseWindow();
    DestroyPanels();
}

// ---- opening ----

bool ParticleDataView::Open(bool atCursor) {
    if (!m_operator) return false;
    m_hostWindow = Core() ? Core()->GetMAXHWnd() : nullptr;
    if (MeasuredWidth() == 0) MeasurePanelWidth(m_hostWindow);

    FramePlacementInput in;
    in.atCursor = atCursor;
    GetCursorPos(&in.cursor);
    if (m_hostWindow) GetWindowRect(m_hostWindow, &in.hostWindow);
    in.originX = m_operator->GetPDViewOriginX();
    in.originY = m_operator->GetPDViewOriginY();
    in.width = m_operator->GetPDViewWidth();
    in.height = m_operator->GetPDViewHeight();
    MONITORINFO info;
    if (GetMonitorInfo(MonitorFromPoint(in.cursor, MONITOR_DEFAULTTONEAREST), &info))
        in.monitor = info.rcMonitor;
    else
        in.monitor = ui::MonitorRect();
    RECT target = ComputeFramePlacement(in);
    if (!(m_open && m_hWnd && IsWindow(m_hWnd))) {
        // A new frame covers no shown window whole (another view remembered
        // at the same place would vanish under it).
        std::vector<RECT> shown;
        HWND tops[256];
        const int n = std::min(ui::TopLevelWindows(tops, 256), 256);
        for (int i = 0; i < n; ++i) {
            if (!IsWindowVisible(tops[i]) || IsIconic(tops[i])) continue;
            RECT r;
            GetWindowRect(tops[i], &r);
            shown.push_back(r);
        }
        target = AvoidCoveringWhole(target, shown, in.monitor);
    }

    if (m_open && m_hWnd && IsWindow(m_hWnd)) {
        if (IsIconic(m_hWnd)) {
            WINDOWPLACEMENT placement;
            GetWindowPlacement(m_hWnd, &placement);
            placement.showCmd = SW_RESTORE;
            placement.rcNormalPosition = RECT{target.left, target.top, target.right + 1, target.bottom + 1};
            SetWindowPlacement(m_hWnd, &placement);
            // A restore that keeps the size may come without a size message.
            if (m_minimized && !IsIconic(m_hWnd)) OnSize(SIZE_RESTORED);
        } else {
            BringWindowToTop(m_hWnd);
        }
        return true;
    }

    RegisterFrameClass();
    m_ready = false;
    DestroyPanels();

    CStr title;
    m_operator->NotifyStructureChanged(title);
    HWND hwnd = CreateWindowEx(0, kFrameClassName, title.data() ? title.data() : "", kFrameStyle, target.left,
                               target.top, target.right - target.left + 1, target.bottom - target.top + 1,
                               m_hostWindow, nullptr, ModuleHandle(), nullptr);
    if (!hwnd) {
        MessageBox(m_hostWindow, "Error creating Dialog", nullptr, MB_OK);
        return false;
    }
    m_hWnd = hwnd;
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    CreatePanels();

    m_ready = true;
    m_open = true;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ShowWindow(hwnd, SW_SHOW);
    // The panels were made at places of their own: the first layout repaints
    // each one it moves.
    m_relayoutWithRepaint = true;
    Layout();

    if (Core()) {
        Core()->RegisterDlgWnd(hwnd);
        Core()->RegisterTimeChangeCallback(this);
        m_timeCallbackRegistered = true;
    }
    m_minimized = m_maximized = m_relayoutWithRepaint = false;

    // Opening is an undo step of its own, but only at the top level: inside
    // another step (a preset reload) or while the hold plays or is suspended
    // it records nothing, and the delete catcher stays as it is.
    if (!theHold.Holding() && !theHold.RestoreOrRedoing() && !theHold.IsSuspended()) {
        theHold.Begin();
        theHold.Put(new PDViewOpenRest(this));
        m_operator->EnsureDeleteCatcher();
        theHold.Accept(GetString(IDS_DVF_OPEN_DATA_VIEW));
    }
    m_operator->EnableDeleteCatcher();
    return true;
}

void ParticleDataView::RefreshTitle() {
    if (!m_hWnd || !m_operator) return;
    CStr title;
    m_operator->NotifyStructureChanged(title);
    SetWindowText(m_hWnd, title.data() ? title.data() : "");
}

void ParticleDataView::CreatePanels() {
    m_dataMap = std::make_unique<DataMap>(m_operator);
    // The graph window is built again after every edit of the view, its undo
    // and its redo: the rollouts then show what the items hold.
    m_dataMap->SetRebuiltListener([this] { FollowParamRollupsLater(); });
    CWnd* frame = CWnd::FromHandle(m_hWnd);
    if (m_dataMap->Create(frame, RECT{0, 0, 20, 20}, 0))
        m_dataMap->ModifyStyleEx(0, WS_EX_CLIENTEDGE);
    CreateRollupPanel();
    CreateDepot();
    CreateDescriptionPanel();
    CreateOutputOrderList();
    m_navigator = m_dataMap->GetNavigator();
    if (!m_dataMap->m_hWnd) HostAssert("ParticleDataView", __LINE__, "the graph window exists");
    if (!m_navigator || !m_navigator->m_hWnd) HostAssert("ParticleDataView", __LINE__, "the navigator exists");
    CreateStatusPanel();
    CreateToolbar();
    BuildMenu();
}

// ---- closing ----

bool ParticleDataView::CloseWindow() {
    if (m_open && m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    m_open = false;
    m_minimized = false;
    return true;
}

void ParticleDataView::Close() {
    m_ready = false;
    if (!m_open) return;
    m_open = false;
    m_tool = kSelectTool;
    if (!m_minimized && !m_maximized) StoreWindowRect();
    m_minimized = m_maximized = false;

    if (m_deleteHookRegistered && Core()) Core()->UnRegisterDeleteUser(this);
    m_deleteHookRegistered = false;
    if (Core()) {
        Core()->UnRegisterDlgWnd(m_hWnd);
        if (m_timeCallbackRegistered) Core()->UnRegisterTimeChangeCallback(this);
    }
    m_timeCallbackRegistered = false;
    if (GetDataViewState().frame.dividerDragging) {
        GetDataViewState().frame.dividerDragging = false;
        if (GetCapture() == m_hWnd) ReleaseCapture();
    }
    DestroyPanels();

    // Closing is an undo step, or part of the step that is open. Nothing is
    // recorded while the hold plays or is suspended (scene reset, file load)
    // or while the operator is being deleted: a record could never be played.
    if (!theHold.RestoreOrRedoing() && !theHold.IsSuspended() && !m_ownerDeleting) {
        const bool began = !theHold.Holding();
        if (began) theHold.Begin();
        theHold.Put(new PDViewCloseRest(this));
        if (began) theHold.Accept(GetString(IDS_DVF_CLOSE_DATA_VIEW));
    }
    m_operator->DisableDeleteCatcher();
    // Switching Auto_Update on for an operator that is going away helps nobody.
    if (!m_ownerDeleting) m_operator->AutoUpdateOnDataViewClose();
    // The handle dies with this destruction: never ask it again.
    m_hWnd = nullptr;
}

void ParticleDataView::DestroyPanels() {
    // The graph window takes its navigator with it; the status and toolbar
    // panels are children of the frame and go with its window.
    m_navigator = nullptr;
    DestroySidePanels();
    m_dataMap.reset();
    DestroyDepot();
    m_status = nullptr;
    m_toolbar = nullptr;
    m_statusPanel = nullptr;
    m_toolbarPanel = nullptr;
    // The menu bar goes with the window.
    m_menu = nullptr;
}

// ---- the remembered rectangle ----

void ParticleDataView::StoreWindowRect() {
    if (!m_hWnd || !IsWindow(m_hWnd) || !m_operator) return;
    RECT frame, host{0, 0, 0, 0};
    GetWindowRect(m_hWnd, &frame);
    if (m_hostWindow && IsWindow(m_hostWindow)) GetWindowRect(m_hostWindow, &host);
    const bool suspend = theHold.Holding() != FALSE;
    if (suspend) theHold.Suspend();
    auto store = [](int now, int value, auto set) {
        if (now != value) set(value);
    };
    store(m_operator->GetPDViewOriginX(), frame.left - host.left, [this](int v) { m_operator->SetPDViewOriginX(v); });
    store(m_operator->GetPDViewOriginY(), frame.top - host.top, [this](int v) { m_operator->SetPDViewOriginY(v); });
    store(m_operator->GetPDViewWidth(), frame.right - frame.left, [this](int v) { m_operator->SetPDViewWidth(v); });
    store(m_operator->GetPDViewHeight(), frame.bottom - frame.top, [this](int v) { m_operator->SetPDViewHeight(v); });
    if (suspend) theHold.Resume();
}

// ---- repainting, time, Delete ----

void ParticleDataView::Redraw() {
    if (!m_hWnd || !IsWindow(m_hWnd) || !m_ready || !m_open) return;
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ParticleDataView::TimeChanged(TimeValue) {
    if (m_dataMap && m_dataMap->m_hWnd) m_dataMap->SendMessage(kDataMapRefreshDynamicNames);
}

void ParticleDataView::Notify() {
    if (!m_open || !m_dataMap || !m_dataMap->m_hWnd) return;
    m_dataMap->DeleteSelected();
}

// ---- the window procedure ----

LRESULT ParticleDataView::ClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<ParticleDataView*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!view) return DefWindowProc(hwnd, message, wParam, lParam);
    return view->WindowProc(hwnd, message, wParam, lParam);
}

void ParticleDataView::OnSize(UINT type) {
    if (type == SIZE_MINIMIZED) {
        m_minimized = true;
        m_maximized = false;
        return;
    }
    if (type == SIZE_MAXIMIZED) {
        // Only a new layout: the output-order list's selection is applied to
        // the graph when the user changes it there, not when the frame grows.
        m_minimized = false;
        m_maximized = true;
        m_relayoutWithRepaint = true;
    } else {
        if (m_minimized || m_maximized) m_relayoutWithRepaint = true;
        m_minimized = m_maximized = false;
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
    if (m_dataMap && m_dataMap->m_hWnd) m_dataMap->SendMessage(kDataMapAddUpdateRegion);
}

void ParticleDataView::OnActivate(bool active) {
    if (!m_operator) return;
    Interface* core = Core();
    if (!active) {
        if (m_deleteHookRegistered && core) core->UnRegisterDeleteUser(this);
        m_deleteHookRegistered = false;
        m_operator->DeactivateActionTable();
        return;
    }
    if (!m_deleteHookRegistered && core) {
        core->RegisterDeleteUser(this);
        m_deleteHookRegistered = true;
    }
    m_operator->ActivateActionTable();
    if (m_dataMap && m_dataMap->m_hWnd) m_dataMap->SendMessage(kDataMapAddUpdateRegion);
    if (m_menu) {
        SetMenu(m_hWnd, m_menu);
        DrawMenuBar(m_hWnd);
    }
}

LRESULT ParticleDataView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return 0;
        case WM_DESTROY:
            Close();
            return 1;
        case WM_SIZE:
            OnSize(UINT(wParam));
            return 0;
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam) != WA_INACTIVE);
            break;
        case WM_PAINT:
            OnPaint();
            return 1;
        case WM_ERASEBKGND:
            return 1;
        case WM_SHOWWINDOW:
            if (wParam) SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case WM_NOTIFY:
            if (LRESULT result = 0; OnPanelNotify(reinterpret_cast<NMHDR*>(lParam), wParam, lParam, &result))
                return result;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            if (m_dataMap && m_dataMap->m_hWnd) m_dataMap->SendMessage(message, wParam, lParam);
            break;
        case WM_COMMAND:
            if (lParam && OnOutputOrderCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) break;
            if (HIWORD(wParam) == 0 && lParam == 0) OnMenuCommand(LOWORD(wParam));
            break;
        case WM_INITMENU:
            UpdateMenuState();
            DrawMenuBar(hwnd);
            return 1;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            LRESULT result = 0;
            if (OnDividerMouse(message, wParam, lParam, &result)) return result;
            break;
        }
        case WM_ENTERSIZEMOVE:
            return 0;
        case WM_EXITSIZEMOVE:
            if (!m_minimized && !m_maximized) StoreWindowRect();
            return 0;
        case kDataMapCancelMode:
            if (m_tool != kSelectTool && m_toolbar)
                if (ICustButton* pan = m_toolbar->GetICustButton(kToolPan)) pan->SetCheck(FALSE);
            m_tool = kSelectTool;
            if (m_dataMap && m_dataMap->m_hWnd) m_dataMap->SendMessage(kDataMapCancelMode);
            return 1;
        case kDataMapPanTool:
            SetTool(kPanTool);
            return 1;
        case kFrameFollowRollouts:
            m_followPosted = false;
            FollowParamRollups();
            return 1;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- undo records ----

PDViewRestoreObj::PDViewRestoreObj(ParticleDataView* view) : m_view(view) {
    if (view) m_alive = view->LifeFlag();
}

void PDViewRestoreObj::CloseView() {
    auto alive = m_alive.lock();
    if (alive && *alive) m_view->CloseWindow();
}

void PDViewRestoreObj::ReopenView() {
    auto alive = m_alive.lock();
    if (alive && *alive) m_view->Open(false);
}

}  // namespace RADudeda
