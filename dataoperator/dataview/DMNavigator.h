// DMNavigator: the overview of the Data View. A small child window of the
// editor frame that shows the whole graph of the graph window scaled down,
// with a red frame around the part the graph window shows. A click outside
// the frame centres the graph window on that point; dragging the frame
// scrolls the graph window along.
//
// The scale is navigator pixels per map pixel; it stays -1 until the first
// refresh, and a refresh with nothing to measure (a navigator or a graph
// window without width or height) keeps the last one. While the whole graph
// fits at 0.98 or more the navigator leaves the mouse alone. Its cursors are
// 1616 (open hand) and 1617 (closed hand), module pictures embedded as
// cursors.
#pragma once

#include "dataoperator/dataview/items/ItemVisitors.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

class DataMap;

class DMNavigator : public CWnd {
    DECLARE_DYNAMIC(DMNavigator)
public:
    static constexpr float kScaleThreshold = 0.98f;
    static constexpr COLORREF kBackground = 0xC5C5C5;
    static constexpr COLORREF kFrameColor = 0x0000FF;

    explicit DMNavigator(DataMap* map);
    ~DMNavigator() override;

    // Recomputes scale, offset and view rectangle (only while the window
    // exists and is visible). Callers repaint it afterwards.
    void Refresh();

    float GetScale() const { return m_scale; }
    POINT GetOffset() const { return m_offset; }
    const RECT& GetViewRect() const { return m_viewRect; }
    bool IsDragging() const { return m_dragging; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* window, UINT hit, UINT message);

private:
    // The navigator reacts to the mouse only below the threshold.
    bool Reacts() const { return m_scale > 0.0f && m_scale < kScaleThreshold; }
    void SetCursorNow();

    OnPaintSketchCallback m_sketch;
    DataMapExtentCallback m_extent;
    DataMap* m_map;
    RECT m_viewRect{0, 0, 0, 0};
    POINT m_dragPoint{0, 0};
    float m_scale = -1.0f;
    POINT m_offset{0, 0};
    HCURSOR m_handCursor = nullptr;
    HCURSOR m_dragCursor = nullptr;
    HCURSOR m_viewCursor = nullptr;
    bool m_dragging = false;
};

}  // namespace RADudeda
