// Double-buffered painting and the compositing operations of the Data View.
#include "dataoperator/dataview/DMBufferedDC.h"

#include <algorithm>
#include <cstdlib>

#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"

namespace RADudeda {

// Draws a window's content into an off-screen bitmap and copies it to the window when the object
// is destroyed. DMMemoryDC's constructor begins the paint and makes the bitmap; the derived
// destructor copies it before the base destructor ends the paint. The blends fetch rows of 32-bit
// pixels, mix them in memory and write them back to the buffer. A layer has a fixed order of use:
// BeginTransparentLayer, drawing, then a blend call, which releases it. Without a buffer, as with
// an empty client area, blends and fills change nothing.
IMPLEMENT_DYNAMIC(DMMemoryDC, CDC)
IMPLEMENT_DYNAMIC(DMBufferedDC, DMMemoryDC)

namespace {

// A bitmap of the client size in the paint DC's format.
bool MakeClientBitmap(CBitmap& bitmap, CDC* like, const CRect& client) {
    if (client.Width() <= 0 || client.Height() <= 0) return false;
    return bitmap.CreateCompatibleBitmap(like, client.Width(), client.Height()) != FALSE;
}

BITMAPINFO RowInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    // At 32 bits a pixel fills one uint32_t and rows need no padding, so pixel (i, j) lies at j *
    // width + i.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The part of a rectangle inside a w x h bitmap.
RECT ClipTo(const RECT& r, int w, int h) {
    // A rectangle wholly outside comes back with its right at or before its left, or likewise in
    // height, which callers must test: columns 120 to 150 in a width of 100 become 120 to 100.
    return RECT{std::max(r.left, LONG(0)), std::max(r.top, LONG(0)), std::min(r.right, LONG(w)),
                std::min(r.bottom, LONG(h))};
}

inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFFu); }

}  // namespace

// ---- DMMemoryDC ----

DMMemoryDC::DMMemoryDC(CWnd* window) : m_window(window) {
    HDC paint = window ? ::BeginPaint(window->m_hWnd, &m_paint) : nullptr;
    if (paint) m_paintDC.Attach(paint);
    if (window && window->m_hWnd) {
        window->GetClientRect(&m_client);
        window->GetWindowRect(&m_windowRect);
    }
    m_memoryDC.CreateCompatibleDC(paint ? &m_paintDC : nullptr);
    // The paint DC sets the bitmap's format; a new memory DC holds a 1 x 1 monochrome bitmap, and
    // a bitmap made like it would be monochrome too.
    if (MakeClientBitmap(m_buffer, paint ? &m_paintDC : &m_memoryDC, m_client))
        m_previous = m_memoryDC.SelectObject(m_buffer.m_hObject);
    // This object and m_memoryDC now hold the same handle, so that drawing on the object lands in
    // the buffer. The destructor must detach one of them before the other deletes the DC.
    Attach(m_memoryDC.m_hDC);
}

DMMemoryDC::~DMMemoryDC() {
    if (m_previous) m_memoryDC.SelectObject(m_previous);
    m_previous = nullptr;
    if (m_paintDC.m_hDC) {
        // EndPaint gives this DC back; left attached, m_paintDC would delete a handle it does not
        // own.
        m_paintDC.Detach();
        ::EndPaint(m_window->m_hWnd, &m_paint);
    }
    Detach();
    // The DC goes before its bitmap (see BlendMasked).
    m_memoryDC.DeleteDC();
    m_buffer.DeleteObject();
}

// ---- DMBufferedDC ----

DMBufferedDC::DMBufferedDC(CWnd* window) : DMMemoryDC(window) {}

DMBufferedDC::DMBufferedDC(CWnd* window, const RECT& update) : DMMemoryDC(window), m_update(update) {}

// Runs before the base destructor, while the paint DC and the buffer still exist; the copy has to
// happen here.
DMBufferedDC::~DMBufferedDC() {
    if (m_paintDC.m_hDC && m_buffer.m_hObject) {
        // The paint rectangle, or the update rectangle one pixel narrower and
        // lower; only the part inside the buffer is copied.
        RECT r = m_paint.rcPaint;
        // An update of (10, 20, 110, 70) becomes (10, 20, 109, 69), a copy of 99 x 49 pixels.
        if (!IsRectEmpty(&m_update)) r = RECT{m_update.left, m_update.top, m_update.right - 1, m_update.bottom - 1};
        const RECT c = ClipTo(r, m_client.Width(), m_client.Height());
        if (c.right > c.left && c.bottom > c.top)
            m_paintDC.BitBlt(c.left, c.top, c.right - c.left, c.bottom - c.top, &m_memoryDC, c.left, c.top, SRCCOPY);
    }
    ReleaseLayer();
    m_layerDC.DeleteDC();
    m_layer.DeleteObject();
}

// The layer's DC and bitmap are made on the first call and reused later. After a release
// m_previousLayer is null, which is what makes a new call select the bitmap again.
CDC* DMBufferedDC::BeginTransparentLayer() {
    if (!m_layerDC.m_hDC) m_layerDC.CreateCompatibleDC(m_paintDC.m_hDC ? &m_paintDC : nullptr);
    if (!m_layer.m_hObject) MakeClientBitmap(m_layer, m_paintDC.m_hDC ? &m_paintDC : &m_memoryDC, m_client);
    if (m_layer.m_hObject && !m_previousLayer) m_previousLayer = m_layerDC.SelectObject(m_layer.m_hObject);
    m_keyColor = kKeyColor;
    m_layerDC.FloodFill(1, 1, m_keyColor);
    return &m_layerDC;
}

void DMBufferedDC::ReleaseLayer() {
    if (m_previousLayer) m_layerDC.SelectObject(m_previousLayer);
    m_previousLayer = nullptr;
}

bool DMBufferedDC::ReadRows(HBITMAP bitmap, int top, int count, std::vector<uint32_t>& rows) {
    const int w = m_client.Width();
    rows.resize(size_t(w) * size_t(count));
    BITMAPINFO info = RowInfo(w, m_client.Height());
    return ::GetDIBits(m_hDC, bitmap, UINT(top), UINT(count), rows.data(), &info, DIB_RGB_COLORS) == count;
}

bool DMBufferedDC::WriteRows(HBITMAP bitmap, int top, int count, const std::vector<uint32_t>& rows) {
    BITMAPINFO info = RowInfo(m_client.Width(), m_client.Height());
    return ::SetDIBits(m_hDC, bitmap, UINT(top), UINT(count), rows.data(), &info, DIB_RGB_COLORS) == count;
}

void DMBufferedDC::BlendLayerRect(const RECT& rect) {
    if (!m_layer.m_hObject || !m_buffer.m_hObject) return;
    const int w = m_client.Width();
    const RECT c = ClipTo(rect, w, m_client.Height());
    if (c.right <= c.left || c.bottom <= c.top) return;
    const int rows = c.bottom - c.top;
    if (!ReadRows(HBITMAP(m_buffer.m_hObject), c.top, rows, m_rows)) return;
    if (!ReadRows(HBITMAP(m_layer.m_hObject), c.top, rows, m_layerRows)) return;
    // The weight depends on the column only: the layer's share falls from the
    // centre weight in the middle column to the edge weight at both edges. A
    // rectangle narrower than two pixels has no slope: it takes the centre
    // weight.
    const int half = (rect.right - rect.left) / 2;
    m_weights.resize(size_t(c.right - c.left));
    for (int i = c.left; i < c.right; ++i) {
        float weight = m_centerWeight;
        if (half != 0) {
            // The distance is measured in the unclipped rectangle, so clipping does not shift the
            // slope. For columns 100 to 200 half is 50: column 150 gets 0.45, column 125 has x =
            // 0.5 and gets 0.30, column 100 gets 0.15.
            const float x = float(std::abs(i - rect.left - half)) / float(half);
            weight = (1.0f - x) * m_centerWeight + x * m_edgeWeight;
        }
        m_weights[size_t(i - c.left)] = weight;
    }
    // A COLORREF keeps red in the low byte, the pixels keep blue there, so red and blue change
    // places. Green alone, 0x00FF00, reads the same in both orders.
    const uint32_t key = (m_keyColor & 0xFFu) << 16 | (m_keyColor & 0xFF00u) | ((m_keyColor >> 16) & 0xFFu);
    for (int j = 0; j < rows; ++j) {
        uint32_t* dstRow = m_rows.data() + size_t(j) * size_t(w);
        const uint32_t* srcRow = m_layerRows.data() + size_t(j) * size_t(w);
        for (int i = c.left; i < c.right; ++i) {
            const uint32_t src = srcRow[i] & 0xFFFFFFu;
            if (src == key) continue;
            const float weight = m_weights[size_t(i - c.left)];
            const float keep = 1.0f - weight;
            const uint32_t dst = dstRow[i];
            uint32_t out = 0;
            // Each channel is averaged alone and stays within 0 to 255, so no bits spill into its
            // neighbour: 200 under a layer value of 100 at weight 0.45 gives about 155.
            for (int shift = 0; shift <= 16; shift += 8)
                out |= uint32_t(int(float(Channel(dst, shift)) * keep + float(Channel(src, shift)) * weight)) << shift;
            dstRow[i] = out;
        }
    }
    WriteRows(HBITMAP(m_buffer.m_hObject), c.top, rows, m_rows);
}

void DMBufferedDC::BlendTransparentLayer(const RECT& rect) {
    BlendLayerRect(rect);
    ReleaseLayer();
}

void DMBufferedDC::BlendTransparentLayerRects(const std::vector<RECT>& rects) {
    // Each rectangle reads the buffer afresh, so where two overlap the layer is blended twice: at
    // weight 0.45 its share there grows to about 0.70.
    for (const RECT& r : rects) BlendLayerRect(r);
    ReleaseLayer();
}

void DMBufferedDC::BlendMasked(POINT point, HBITMAP image, HBITMAP mask) {
    BITMAP bi{}, bm{};
    if (!::GetObject(image, sizeof bi, &bi) || !::GetObject(mask, sizeof bm, &bm) || bi.bmWidth != bm.bmWidth ||
        bi.bmHeight != bm.bmHeight) {
        ShowErrorMessage(IDS_DV_CANNOT_DRAW_TRANSPARENT_BITMAP);
        return;
    }
    if (!m_buffer.m_hObject) return;
    CDC* like = m_paintDC.m_hDC ? &m_paintDC : &m_memoryDC;
    CDC imageDC, maskDC;
    CBitmap imageBuffer, maskBuffer;
    imageDC.CreateCompatibleDC(like);
    maskDC.CreateCompatibleDC(like);
    // Image and mask are drawn at the point into bitmaps of the client size, so one index
    // addresses the same pixel in buffer, picture and mask.
    if (!MakeClientBitmap(imageBuffer, like, m_client) || !MakeClientBitmap(maskBuffer, like, m_client)) return;
    HGDIOBJ oldImage = imageDC.SelectObject(imageBuffer.m_hObject);
    HGDIOBJ oldMask = maskDC.SelectObject(maskBuffer.m_hObject);
    const CSize size(bi.bmWidth, bi.bmHeight);
    imageDC.DrawState(CPoint(point), size, image, DST_BITMAP);
    maskDC.DrawState(CPoint(point), size, mask, DST_BITMAP);
    if (oldImage) imageDC.SelectObject(oldImage);
    if (oldMask) maskDC.SelectObject(oldMask);

    const int w = m_client.Width();
    const RECT area{point.x, point.y, point.x + bi.bmWidth, point.y + bi.bmHeight};
    const RECT c = ClipTo(area, w, m_client.Height());
    if (c.right > c.left && c.bottom > c.top) {
        const int rows = c.bottom - c.top;
        std::vector<uint32_t> picture, weights;
        if (ReadRows(HBITMAP(m_buffer.m_hObject), c.top, rows, m_rows) &&
            ReadRows(HBITMAP(imageBuffer.m_hObject), c.top, rows, picture) &&
            ReadRows(HBITMAP(maskBuffer.m_hObject), c.top, rows, weights)) {
            for (int j = 0; j < rows; ++j)
                for (int i = c.left; i < c.right; ++i) {
                    const size_t at = size_t(j) * size_t(w) + size_t(i);
                    const uint32_t m = weights[at];
                    // The three channels of a white mask pixel add up to 765, a weight of about
                    // 0.996, so a trace of the buffer remains. A sum of 0 is skipped; a sum of 1
                    // gives 0.0013 and is still blended.
                    const float weight = float(Channel(m, 0) + Channel(m, 8) + Channel(m, 16)) * (1.0f / 768.0f);
                    if (weight <= 0.001f) continue;
                    const uint32_t dst = m_rows[at], src = picture[at];
                    uint32_t out = 0;
                    for (int shift = 0; shift <= 16; shift += 8)
                        out |= uint32_t(int(float(Channel(dst, shift)) * (1.0f - weight) +
                                            float(Channel(src, shift)) * weight))
                               << shift;
                    m_rows[at] = out;
                }
            WriteRows(HBITMAP(m_buffer.m_hObject), c.top, rows, m_rows);
        }
    }
    // The DCs go before their bitmaps: a DC that got no bitmap of its own at
    // creation has none to select back, and a bitmap still selected cannot
    // be deleted.
    imageDC.DeleteDC();
    maskDC.DeleteDC();
    imageBuffer.DeleteObject();
    maskBuffer.DeleteObject();
}

void DMBufferedDC::FillRectAlpha(const RECT& rect, COLORREF color, float transparency) {
    if (!m_buffer.m_hObject) return;
    const RECT c = ClipTo(rect, m_client.Width(), m_client.Height());
    if (c.right <= c.left || c.bottom <= c.top) return;
    CDC* like = m_paintDC.m_hDC ? &m_paintDC : &m_memoryDC;
    CDC fillDC;
    CBitmap fill;
    fillDC.CreateCompatibleDC(like);
    if (!MakeClientBitmap(fill, like, m_client)) return;
    HGDIOBJ old = fillDC.SelectObject(fill.m_hObject);
    fillDC.FillSolidRect(&c, color);
    // A transparency outside 0..1 would wrap the byte: it is held to the range.
    float opacity = 1.0f - transparency;
    if (!(opacity > 0.0f)) opacity = 0.0f;  // also a transparency that is not a number
    if (opacity > 1.0f) opacity = 1.0f;
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    // A transparency of 0.25 gives 0.75 * 255 = 191.25, cut to 191.
    blend.SourceConstantAlpha = BYTE(opacity * 255.0f);
    blend.AlphaFormat = 0;
    AlphaBlend(c.left, c.top, c.right - c.left, c.bottom - c.top, &fillDC, c.left, c.top, c.right - c.left,
               c.bottom - c.top, blend);
    if (old) fillDC.SelectObject(old);
    fillDC.DeleteDC();  // before its bitmap, as in BlendMasked
    fill.DeleteObject();
}

}  // namespace RADudeda
