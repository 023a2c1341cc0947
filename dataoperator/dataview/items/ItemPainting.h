// What the painting of the Data View's items shares.
//
// Items paint into the graph window's device context in window pixels (map
// coordinates minus the view origin). Every paint creates its pens and
// brushes for the one call and leaves the device context as it found it: the
// selected pen, brush and font and the clipping region are put back before
// the paint returns; pens and brushes are deselected before they are deleted,
// so no GDI object outlives the paint.
//
// A box (a sub-operator's or a block's) is painted by one recipe: socket
// plates in the colours of their types, the body, the open/close mark clipped
// to its triangle, the stubs that join the sockets to the body, the title.
// The parts that a sub-operator box and a block box paint alike live here;
// each kind adds its own title area.
#pragma once

#include <string>

#include "core/CVNRawDataType.h"
#include "host/ui/Gdi.h"
#include "host/ui/WinDefs.h"

class CDC;
class IPDViewItem;

namespace RADudeda {

class DMOperator;

namespace painting {

// Fixed colours of the boxes (0x00BBGGRR).
constexpr COLORREF kBodyFill = 0xD2D2D2;        // 210, 210, 210
constexpr COLORREF kHighlightFill = 0xFFFFFF;   // the selected title area
constexpr COLORREF kCommentsMark = 0x6464FF;    // 255, 100, 100
constexpr COLORREF kSketchFill = 0xDCDCDC;      // boxes in the navigator
constexpr int kHookRow = 7;

// Keeps the pen, brush and font selected in a device context and selects
// them again when it goes.
class KeepSelection {
public:
    explicit KeepSelection(HDC dc);
    ~KeepSelection();
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_pen;
    HGDIOBJ m_brush;
    HGDIOBJ m_font;
};

// A text fitted into a width with the font selected in the device context:
// the whole text when it fits, else the longest prefix (whole characters)
// followed by "..." that fits; nothing when even "..." does not fit. height is
// the height of the string measured last.
struct FittedText {
    std::string text;
    bool shown = false;
    int height = 0;
};
FittedText FitText(HDC dc, const std::string& text, int room);

// Writes a fitted text with its left edge at x and its vertical middle at
// middleY (the top is middleY minus half the measured height), transparent,
// in a colour. Nothing for a text that is not shown.
void WriteFitted(HDC dc, const FittedText& fitted, int x, int middleY, COLORREF color);

// A bitmap drawn unchanged (DrawState with a bitmap, no brush).
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height);

// A bitmap drawn unchanged where it lies inside a region given in logical
// coordinates; the clipping region the DC had before is restored.
void DrawBitmapClipped(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, HRGN clip);

// A two-point polyline (the end pixel is left out, as by LineTo).
void Line(HDC dc, int x0, int y0, int x1, int y1);

// A region of a polygon moved by an offset (the caller deletes it).
HRGN PolygonRegion(const POINT* points, int count, POINT offset);

// A value scaled and moved for the navigator, in single precision and
// truncated toward zero.
inline int Scaled(int v, float scale, int offset) { return int(float(v) * scale + float(offset)); }

// ---- the box recipe ----

// Where one paint of a box lies, in window pixels.
struct BoxFrame {
    POINT item{0, 0};    // the location minus the view origin
    POINT layout{0, 0};  // origin of socket rectangles and corners
    int bodyTop = 0;     // always 7 below the item origin
    int width = 0;
    int height = 0;
    bool flipped = false;
    bool upperRow = false;  // a hook row above the body
};
// The frame of a box painted with its location at a map position.
BoxFrame BoxFrameAt(DMOperator* box, POINT mapLocation);

// The socket plates of steps 2 to 4 of the recipe: input plates (half plates
// numbered from 1 when the box has two or more input sockets, the numbers in
// numberColor and the small font), the filter plate and the output plate,
// each outlined with the selected pen and filled with its type's colour.
// inputs is the state whose input types colour the inputs; outputType colours
// the output.
void PaintSocketPlates(HDC dc, DMOperator* box, const BoxFrame& f, IPDViewItem* inputs, CVNRawDataType outputType,
                       COLORREF numberColor);

// The open/close mark in the bottom-right corner of the body, clipped to its
// triangle so that only its lower-right half shows; nothing for a box in a
// closed group. The clip the DC had is restored.
void PaintOpenCloseMark(HDC dc, DMOperator* box, const BoxFrame& f);

// The stubs from the sockets to the body and the bus along the title area,
// with the selected pen. The output stub runs from outputFrom to outputTo
// (layout rows); the input stubs cover the inputs below head's number of
// inputs; the filter stub starts at the socket's middle when head has no
// filter source; the bus lies at busY from busLeft to the rightmost socket
// middle plus one.
struct StubRows {
    int outputFrom = 0;
    int outputTo = 0;
    int busY = 0;
    int busLeft = 0;
};
void PaintStubs(HDC dc, DMOperator* box, const BoxFrame& f, IPDViewItem* head, const StubRows& rows);

}  // namespace painting
}  // namespace RADudeda
