// The Data View frame arranges its panels itself: every paint recomputes the
// panel rectangles from the client rectangle and the operator's settings
// (FrameLayout), moves the panels that moved, paints the strips between them
// and shows or hides each panel. The divider above the bottom band is dragged
// with the left button.
//
// A layout reaches a fixed point: a panel already at its rectangle is not
// moved and a panel already in the wanted state is not shown or hidden again,
// so a layout invalidates nothing that would ask for another one.
#include "core/ICVNDataOperator.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/depot/DDListCtrl.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/scene/HostServices.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

constexpr int kBackgroundColor = 15;

RECT ToRect(const PanelRect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(GetParent(child), &corner);
    return RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
}

}  // namespace

FrameSettings ParticleDataView::CurrentSettings() const {
    FrameSettings s;
    if (!m_operator) return s;
    s.divider = m_operator->GetPDViewDivider();
    s.showDepot = m_operator->GetPDViewShowDepot();
    s.descriptionType = m_operator->GetPDViewDescriptionType();
    s.showParameters = m_operator->GetPDViewShowParameters();
    return s;
}

void ParticleDataView::Place(HWND child, const PanelRect& r, bool repaint) {
    if (!child || !IsWindow(child)) return;
    const RECT now = ChildRect(child);
    const RECT wanted = ToRect(r);
    if (EqualRect(&now, &wanted)) return;
    MoveWindow(child, r.x, r.y, r.width, r.height, repaint ? TRUE : FALSE);
    // What the child showed where it no longer lies stays on the screen
    // until the frame and the panels now there paint that area again: a
    // graph widened for a moment while the parameters were away would leave
    // its background over the strips and the status bar.
    RECT old = now;
    if (GetParent(child) != m_hWnd) MapWindowPoints(GetParent(child), m_hWnd, reinterpret_cast<POINT*>(&old), 2);
    RedrawWindow(m_hWnd, &old, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void ParticleDataView::SetShown(HWND child, bool shown) {
    if (!child || !IsWindow(child)) return;
    if ((IsWindowVisible(child) != FALSE) == shown) return;
    ShowWindow(child, shown ? SW_SHOW : SW_HIDE);
}

void ParticleDataView::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    // The paint always validates, also before the frame is ready, or the
    // window would ask to be painted again and again.
    if (m_ready && dc) Layout(dc);
    EndPaint(m_hWnd, &ps);
}

void ParticleDataView::Layout(HDC paintDC) {
    if (!m_ready || !m_operator || !m_hWnd || !IsWindow(m_hWnd)) return;
    const bool repaint = m_relayoutWithRepaint;
    m_relayoutWithRepaint = false;

    RECT client;
    GetClientRect(m_hWnd, &client);
    const FrameSettings settings = CurrentSettings();
    const FrameLayoutResult layout = ComputeFrameLayout(client, MeasuredWidth(), settings);

    Place(m_statusPanel, layout.status, repaint);
    if (m_statusPanel) Place(GetDlgItem(m_statusPanel, kStatusControl), layout.statusControl, repaint);
    Place(m_toolbarPanel, layout.toolbar, repaint);
    if (m_toolbarPanel) Place(GetDlgItem(m_toolbarPanel, kToolbarControl), layout.toolbarControl, repaint);
    if (layout.depotShown && m_depot) Place(m_depot->m_hWnd, layout.depot, repaint);
    if (layout.bottom == BottomPanel::Description && m_descriptionPanel) {
        Place(m_descriptionPanel, layout.bottomPanel, repaint);
        Place(GetDlgItem(m_descriptionPanel, kDescriptionBox), layout.descriptionBox, repaint);
        Place(GetDlgItem(m_descriptionPanel, kDescriptionText), layout.descriptionText, repaint);
    }
    if (layout.bottom == BottomPanel::OutputOrder && m_outputOrder) Place(m_outputOrder->m_hWnd, layout.bottomPanel, repaint);
    if (layout.bottom == BottomPanel::Navigation && m_navigator) Place(m_navigator->m_hWnd, layout.bottomPanel, false);
    if (layout.parametersShown && m_rollupPanel) {
        Place(m_rollupPanel, layout.parameters, repaint);
        Place(GetDlgItem(m_rollupPanel, kRollupControl), layout.rollupControl, repaint);
    }
    if (m_dataMap) Place(m_dataMap->m_hWnd, layout.graph, repaint);
    m_graphRect = ToRect(layout.graph);
    m_grabRect = layout.grab;

    // The strips between the panels, in the frame's background colour.
    HDC dc = paintDC ? paintDC : GetDC(m_hWnd);
    if (dc) {
        HBRUSH brush = ColorMan()->GetBrush(kBackgroundColor);
        for (const RECT& gap : layout.gaps) FillRect(dc, &gap, brush);
        if (!paintDC) ReleaseDC(m_hWnd, dc);
    }

    if (m_dataMap) SetShown(m_dataMap->m_hWnd, true);
    if (m_navigator && m_navigator->m_hWnd) {
        if (layout.bottom == BottomPanel::Navigation) {
            SetShown(m_navigator->m_hWnd, true);
            m_navigator->Refresh();
            m_navigator->Invalidate(FALSE);
            m_navigator->SendMessage(WM_PAINT);
        } else {
            SetShown(m_navigator->m_hWnd, false);
        }
    }
    SetShown(m_rollupPanel, layout.parametersShown);
    if (m_depot) SetShown(m_depot->m_hWnd, layout.depotShown);
    SetShown(m_descriptionPanel, layout.bottom == BottomPanel::Description);
    if (m_outputOrder) SetShown(m_outputOrder->m_hWnd, layout.bottom == BottomPanel::OutputOrder);
    SetShown(m_statusPanel, true);
    SetShown(m_toolbarPanel, true);
    if (layout.bottom == BottomPanel::Description) UpdateDescription();
    if (layout.bottom == BottomPanel::OutputOrder) UpdateOutputOrder(false);
    UpdateToolbarButtons();
}

// ---- the divider ----

bool ParticleDataView::OnDividerMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    DataViewFrameState& drag = GetDataViewState().frame;
    const POINT p{LONG(short(LOWORD(lParam))), LONG(short(HIWORD(lParam)))};
    const FrameSettings settings = CurrentSettings();
    RECT client;
    GetClientRect(m_hWnd, &client);
    const FrameLayoutResult layout = ComputeFrameLayout(client, MeasuredWidth(), settings);

    switch (message) {
        case WM_MOUSEMOVE:
            if (drag.dividerDragging && (wParam & MK_LBUTTON)) {
                m_operator->SetPDViewDivider(DividerForPointer(client, p.y));
                return false;
            }
            if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && CanGrabDivider(layout, settings, p)) {
                SetCursor(LoadCursor(ModuleHandle(), MAKEINTRESOURCE(kDividerCursor)));
                *result = 0;
                return true;
            }
            return false;
        case WM_LBUTTONDOWN:
            if (CanGrabDivider(layout, settings, p)) {
                drag.dividerDragging = true;
                drag.dividerAtDragStart = settings.divider;
                SetCapture(m_hWnd);
            }
            return false;
        case WM_LBUTTONUP:
            if (drag.dividerDragging) {
                ReleaseCapture();
                if (m_operator->GetPDViewDivider() < kMinDividerAfterDrag) {
                    m_operator->SetPDViewDivider(drag.dividerAtDragStart);
                    m_operator->SetPDViewShowDepot(false);
                }
                drag.dividerDragging = false;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace RADudeda
