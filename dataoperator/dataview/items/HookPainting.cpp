// Painting of hooks, in the graph window and in the navigator.
//
// A hook is a stem from its socket to a marker, in black (grey 117 while its
// box is inactive): an input's circle filled with its type's colour and
// carrying the type's letter, an output's dot in the type's line colour, a
// filter's triangle filled with the colour of Bool. A hidden hook paints
// nothing. In the navigator only wired hooks show, as their stems in the
// type's line colour, the foot on the edge of the box's sketch.
#include <string>
#include <vector>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/ItemPainting.h"

namespace RADudeda {

using namespace painting;

namespace {

POINT Minus(POINT a, POINT b) { return POINT{a.x - b.x, a.y - b.y}; }
POINT Plus(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }

}  // namespace

void DMHook::Draw(CDC* cdc) {
    HDC dc = cdc ? cdc->GetSafeHdc() : nullptr;
    if (!dc || !IsShown() || m_stem.empty()) return;
    POINT view = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    POINT origin = Minus(ShapeOrigin(), view);
    COLORREF color = PenColor();
    KeepSelection keep(dc);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    SelectObject(dc, pen);
    std::vector<POINT> stem;
    for (const POINT& p : m_stem) stem.push_back(Plus(origin, p));
    HBRUSH fill = nullptr;

    if (IsKindOf(RUNTIME_CLASS(DMInputHook))) {
        // The stem leaves the circle where it faces the rest of the stem.
        stem[0] = Minus(GetWirePoint(m_stem.data(), int(m_stem.size()), false), view);
        Polyline(dc, stem.data(), int(stem.size()));
        POINT c = Minus(GetTipPoint(), view);
        CVNRawDataType type = GetDataType();
        fill = CreateSolidBrush(type.FillColor());
        SelectObject(dc, fill);
        Ellipse(dc, c.x - 7, c.y - 7, c.x + 8, c.y + 8);
        SelectObject(dc, m_font.m_hObject);
        IPDViewItem* member = Member0();
        std::string letter(1, member ? member->GetInputType(GetHookIndex()).Symbol() : type.Symbol());
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, letter.c_str(), 1, &size);
        SetTextColor(dc, color);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, c.x - size.cx / 2 + 1, c.y - 6, letter.c_str(), 1);
    } else if (IsKindOf(RUNTIME_CLASS(DMOutputHook))) {
        Polyline(dc, stem.data(), int(stem.size()));
        COLORREF line = GetDataType().LineColor();
        HPEN dotPen = CreatePen(PS_SOLID, 1, line);
        fill = CreateSolidBrush(line);
        SelectObject(dc, dotPen);
        SelectObject(dc, fill);
        POINT d = stem[0];
        Ellipse(dc, d.x - 2, d.y - 2, d.x + 3, d.y + 3);
        SelectObject(dc, pen);
        DeleteObject(dotPen);
    } else if (auto* filter = dynamic_cast<DMFilterHook*>(this)) {
        HRGN marker = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(marker, MarkerRegion(), nullptr, RGN_COPY);
        OffsetRgn(marker, origin.x, origin.y);
        fill = CreateSolidBrush(CVNRawDataType::Bool.FillColor());
        FillRgn(dc, marker, fill);
        DeleteObject(marker);
        SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
        Polyline(dc, stem.data(), int(stem.size()));
        POINT triangle[4];
        for (int i = 0; i < 4; ++i) triangle[i] = Plus(origin, filter->MarkerPoints()[i]);
        Polyline(dc, triangle, 4);
    }

    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    if (fill) DeleteObject(fill);
}

void DMHook::DrawSketch(CDC* cdc, float scale, POINT offset) {
    HDC dc = cdc ? cdc->GetSafeHdc() : nullptr;
    if (!dc || !m_operator || !IsShown() || !IsLinked() || m_stem.size() < 2) return;
    bool input = IsKindOf(RUNTIME_CLASS(DMInputHook));
    bool output = IsKindOf(RUNTIME_CLASS(DMOutputHook));
    bool flipped = IsFlipped();
    POINT loc = GetLocation();
    std::vector<POINT> points = m_stem;
    // The filter's stem stands for its triangle too: all but the foot move
    // 14 pixels away from the box.
    if (!input && !output)
        for (size_t i = 0; i + 1 < points.size(); ++i) points[i].y += flipped ? 14 : -14;
    for (POINT& p : points) {
        p = POINT{Scaled(loc.x + p.x + (input ? 2 : 0), scale, offset.x), Scaled(loc.y + p.y, scale, offset.y)};
    }
    // The foot goes onto the edge of the box's sketch.
    bool upperRow = flipped ? m_operator->HasOutput() : (m_operator->HasFilter() || m_operator->HasInputs());
    int top = Scaled(m_operator->GetLocation().y + (upperRow ? kHookRow : 0), scale, offset.y);
    int bottom = int(float(top) + 25.0f * scale - 1.0f);
    bool onTop = output ? flipped : !flipped;
    points.back().y = onTop ? top : bottom;

    KeepSelection keep(dc);
    HPEN pen = CreatePen(PS_SOLID, 1, GetDataType().LineColor());
    SelectObject(dc, pen);
    Polyline(dc, points.data(), int(points.size()));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

}  // namespace RADudeda
