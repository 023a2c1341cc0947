// The overview window of the Data View.
#include "dataoperator/dataview/DMNavigator.h"

#include "dataoperator/dataview/DMBufferedDC.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"

namespace RADudeda {

// Shows the whole map reduced to fit a small window, with a frame around the part the graph window
// shows, and scrolls the map by mouse. Refresh works out the scale, the offset and the frame;
// OnPaint and the mouse handlers use these stored figures. Map lengths are multiplied by the scale
// for drawing, and mouse distances divided by it for scrolling. While the scale is zero, OnPaint
// draws the background alone.
IMPLEMENT_DYNAMIC(DMNavigator, CWnd)

namespace {
constexpr int kDragCursor = 1617;
constexpr int kViewCursor = 1616;
}  // namespace

BEGIN_MESSAGE_MAP(DMNavigator, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

DMNavigator::DMNavigator(DataMap* map) : m_sketch(nullptr, 0.1f, POINT{0, 0}), m_map(map) {
    m_handCursor = LoadCursor(nullptr, IDC_HAND);
    m_dragCursor = LoadCursor(ModuleHandle(), MAKEINTRESOURCE(kDragCursor));
    m_viewCursor = LoadCursor(ModuleHandle(), MAKEINTRESOURCE(kViewCursor));
}

DMNavigator::~DMNavigator() {
    // Cursors are shared resources of the module and the system: nothing to
    // free. The window goes with the object.
    if (m_hWnd) DestroyWindow();
}

void DMNavigator::Refresh() {
    if (!m_hWnd || !m_map || !m_map->m_hWnd || !IsWindowVisible()) return;
    m_extent.m_extent = RECT{0, 0, 0, 0};
    const RECT visible = m_map->GetVisibleRect();
    RECT all = visible;
    RECT client;
    GetClientRect(&client);
    if (m_map->ApplyCallback(&m_extent)) UnionRect(&all, &all, &m_extent.m_extent);
    const int allWidth = all.right - all.left, allHeight = all.bottom - all.top;
    // Nothing to measure: the last scale (or none) stays, and with it what is
    // drawn and what a click does.
    if (client.right - client.left <= 0 || client.bottom - client.top <= 0 || visible.right - visible.left <= 0 ||
        visible.bottom - visible.top <= 0 || allWidth <= 0 || allHeight <= 0)
        return;
    const float sx = float(client.right - client.left) / float(allWidth);
    const float sy = float(client.bottom - client.top) / float(allHeight);
    // The smaller factor fits both directions. With 800 x 300 map units from x = -100 and a client
    // of 200 x 150, the factors are 0.25 and 0.5: the scale is 0.25 and the horizontal offset 25,
    // so a visible part from 0 to 400 is framed from 25 to 125.
    m_scale = sx < sy ? sx : sy;
    m_offset = POINT{LONG(-float(all.left) * m_scale), LONG(-float(all.top) * m_scale)};
    m_viewRect.left = LONG(float(visible.left) * m_scale - float(all.left) * m_scale);
    m_viewRect.top = LONG(float(visible.top) * m_scale - float(all.top) * m_scale);
    m_viewRect.right = m_viewRect.left + LONG(float(visible.right - visible.left) * m_scale);
    m_viewRect.bottom = m_viewRect.top + LONG(float(visible.bottom - visible.top) * m_scale);
}

void DMNavigator::OnPaint() {
    {
        // The block ends the paint: the buffer is copied and EndPaint called before Default runs.
        DMBufferedDC dc(this);
        RECT client;
        GetClientRect(&client);
        CBrush background(kBackground);
        CBrush* oldBrush = dc.SelectObject(&background);
        CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
        // Without a pen a rectangle is drawn one pixel short on the right and bottom, hence the
        // added pixel.
        dc.Rectangle(client.left, client.top, client.right + 1, client.bottom + 1);
        if (m_scale > 0.0f && m_map) {
            m_sketch.m_dc = &dc;
            m_sketch.m_scale = m_scale;
            m_sketch.m_offset = m_offset;
            m_map->ApplyCallback(&m_sketch);
            // The sketch outlives dc and must not keep a pointer to it.
            m_sketch.m_dc = nullptr;
            CPen frame(PS_SOLID, 2, kFrameColor);
            dc.SelectStockObject(NULL_BRUSH);
            CPen* previousPen = dc.SelectObject(&frame);
            dc.Rectangle(&m_viewRect);
            dc.SelectObject(previousPen);
        }
        dc.SelectObject(oldBrush);
        if (oldPen) dc.SelectObject(oldPen->m_hObject);
    }
    Default();
}

// The system sends no WM_SETCURSOR while the mouse is captured, so the window sends it to itself
// to change the cursor at once.
void DMNavigator::SetCursorNow() { SendMessage(WM_SETCURSOR, WPARAM(m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)); }

void DMNavigator::OnLButtonDown(UINT flags, CPoint point) {
    if (Reacts() && m_map) {
        if (PtInRect(&m_viewRect, point)) {
            m_dragging = true;
            m_dragPoint = point;
            SetCapture();
            SetCursorNow();
        } else {
            const POINT centre{(m_viewRect.left + m_viewRect.right) / 2, (m_viewRect.top + m_viewRect.bottom) / 2};
            // Asks for a scroll by the distance from the frame's centre: at scale 0.25, a click 40
            // pixels to its right makes 160 map units.
            m_map->ScrollBy(int(float(point.x - centre.x) / m_scale), int(float(point.y - centre.y) / m_scale));
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void DMNavigator::OnMouseMove(UINT flags, CPoint point) {
    if (m_dragging && m_map && m_scale > 0.0f) {
        const POINT delta{point.x - m_dragPoint.x, point.y - m_dragPoint.y};
        m_dragPoint = point;
        m_map->ScrollBy(int(float(delta.x) / m_scale), int(float(delta.y) / m_scale));
    }
    CWnd::OnMouseMove(flags, point);
}

void DMNavigator::OnLButtonUp(UINT flags, CPoint point) {
    if (m_dragging) {
        // Has to be cleared first, because OnSetCursor shows the drag cursor as long as it is set.
        m_dragging = false;
        ReleaseCapture();
        SetCursorNow();
    }
    CWnd::OnLButtonUp(flags, point);
}

BOOL DMNavigator::OnSetCursor(CWnd* window, UINT hit, UINT message) {
    if (m_dragging) {
        ::SetCursor(m_dragCursor);
        return TRUE;
    }
    if (Reacts()) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(&p);
        ::SetCursor(PtInRect(&m_viewRect, p) ? m_viewCursor : m_handCursor);
        return TRUE;
    }
    return CWnd::OnSetCursor(window, hit, message);
}

}  // namespace RADudeda
