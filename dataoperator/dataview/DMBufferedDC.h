// Double-buffered painting of the Data View's windows.
//
// DMMemoryDC begins the paint of a window and gives an off-screen bitmap of
// the window's client size; DMBufferedDC attaches itself to that bitmap's DC,
// so that everything drawn on it lands off screen, and copies the buffer to
// the window in one transfer when it is destroyed. Boxes, wires and drag
// images therefore never flicker.
//
// DMBufferedDC also offers the few compositing operations of the editor:
// - a transparent layer (BeginTransparentLayer) into which drag images are
//   drawn; pixels of the key colour 0x00FF00 stay transparent, every other
//   pixel is blended into the buffer with a weight of 0.45 in the middle
//   column of the blended rectangle falling linearly to 0.15 at its left and
//   right edges;
// - BlendMasked: an image drawn through a mask, each pixel weighted by the
//   mask's brightness (group lock marks);
// - FillRectAlpha: a rectangle filled at a constant opacity (transparent
//   group frames).
// The per-pixel blends work on whole rows of the bitmaps and are clipped to
// the buffer.
#pragma once

#include <vector>

#include "host/ui/AfxWin.h"

namespace RADudeda {

class DMMemoryDC : public CDC {
    DECLARE_DYNAMIC(DMMemoryDC)
public:
    // Begins the window's paint and makes the buffer.
    explicit DMMemoryDC(CWnd* window);
    ~DMMemoryDC() override;
    DMMemoryDC(const DMMemoryDC&) = delete;
    DMMemoryDC& operator=(const DMMemoryDC&) = delete;

    CWnd* GetWindow() const { return m_window; }
    const PAINTSTRUCT& GetPaintStruct() const { return m_paint; }
    const CRect& GetClientRect() const { return m_client; }
    // The buffer bitmap (its content is undefined until drawn).
    HBITMAP GetBufferBitmap() const { return HBITMAP(m_buffer.m_hObject); }

protected:
    PAINTSTRUCT m_paint{};
    CWnd* m_window;
    CDC m_paintDC;
    CRect m_client{0, 0, 0, 0};
    CRect m_windowRect{0, 0, 0, 0};
    CDC m_memoryDC;
    CBitmap m_buffer;
    HGDIOBJ m_previous = nullptr;
};

class DMBufferedDC : public DMMemoryDC {
    DECLARE_DYNAMIC(DMBufferedDC)
public:
    static constexpr COLORREF kKeyColor = 0x00FF00;

    // For the navigator: the whole paint rectangle is copied at the end.
    explicit DMBufferedDC(CWnd* window);
    // For the graph window: the update rectangle in client coordinates is
    // copied, one pixel narrower and lower (the window's dirty rectangles
    // carry that extra pixel).
    DMBufferedDC(CWnd* window, const RECT& update);
    // Copies the buffer to the window and ends the paint.
    ~DMBufferedDC() override;

    // A second off-screen bitmap of the client size, flood-filled from (1, 1)
    // with its DC's current brush up to the key colour; callers draw their
    // translucent images into the DC answered.
    CDC* BeginTransparentLayer();
    // Blends the layer into the buffer inside a client rectangle and gives the
    // layer's bitmap selection back.
    void BlendTransparentLayer(const RECT& rect);
    // The same for every rectangle of a list, with one release at the end.
    void BlendTransparentLayerRects(const std::vector<RECT>& rects);
    // Draws the image at a point through the mask (same sizes; else an error
    // box and nothing drawn).
    void BlendMasked(POINT point, HBITMAP image, HBITMAP mask);
    // Fills a rectangle (clipped to the client area) with the colour at
    // opacity 1 - transparency.
    void FillRectAlpha(const RECT& rect, COLORREF color, float transparency);

    float GetEdgeWeight() const { return m_edgeWeight; }
    float GetCenterWeight() const { return m_centerWeight; }
    const RECT& GetUpdateRect() const { return m_update; }

private:
    void Begin();
    void BlendLayerRect(const RECT& rect);
    void ReleaseLayer();
    // Whole rows of a bitmap of the client size.
    bool ReadRows(HBITMAP bitmap, int top, int count, std::vector<uint32_t>& rows);
    bool WriteRows(HBITMAP bitmap, int top, int count, const std::vector<uint32_t>& rows);

    float m_edgeWeight = 0.15f;
    float m_centerWeight = 0.45f;
    CDC m_layerDC;
    CBitmap m_layer;
    HGDIOBJ m_previousLayer = nullptr;
    COLORREF m_keyColor = 0;
    RECT m_update{0, 0, 0, 0};
    std::vector<uint32_t> m_rows, m_layerRows;
    std::vector<float> m_weights;
};

}  // namespace RADudeda
