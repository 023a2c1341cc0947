// Painting of wires, in the graph window and in the navigator.
//
// A wire is a 1-pixel polyline in its colour (its type's line colour, red
// when the two ends' types differ, yellow when selected). Where a later wire
// crosses it, its pieces carry a jump: half an ellipse hopping over the other
// wire. A stepped arrowhead marks the end at the target hook. In the
// navigator the wire ends at the target hook's tip, with no jumps and no
// arrowhead.
#include <algorithm>
#include <vector>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/ItemPainting.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

using namespace painting;

namespace {

POINT Minus(POINT a, POINT b) { return POINT{a.x - b.x, a.y - b.y}; }

}  // namespace

void DMWire::DrawLinePiece(CDC* dc, POINT start, POINT end) {
    if (!dc) return;
    MoveToEx(dc->m_hDC, start.x, start.y, nullptr);
    LineTo(dc->m_hDC, end.x, end.y);
}

void DMWire::DrawJumpPiece(CDC* dc, POINT start, POINT end, int orientation) {
    if (!dc) return;
    // Arcs run counter-clockwise: from the right end over the top to the left
    // one, or from the top end over the left side to the bottom one.
    if (orientation == 1) {
        int y = start.y, lo = std::min(start.x, end.x), hi = std::max(start.x, end.x);
        Arc(dc->m_hDC, lo, y - 5, hi + 1, y + 5, hi + 1, y, lo - 1, y + 2);
    } else {
        int x = start.x, lo = std::min(start.y, end.y), hi = std::max(start.y, end.y);
        Arc(dc->m_hDC, x - 5, lo, x + 5, hi + 1, x, lo, x + 2, hi + 2);
    }
}

void DMWire::DrawEndMarker(CDC* dc, POINT e, POINT q) {
    if (!dc) return;
    bool vertical = e.x == q.x;
    POINT u = vertical ? POINT{0, q.y < e.y ? 1 : -1} : POINT{q.x < e.x ? 1 : -1, 0};
    POINT n = vertical ? POINT{1, 0} : POINT{0, 1};
    // The point e - a u + b n.
    auto at = [&](int a, int b) { return POINT{e.x - a * u.x + b * n.x, e.y - a * u.y + b * n.y}; };
    const int lines[5][4] = {{9, -2, 6, -2}, {3, -1, 10, -1}, {9, 0, 0, 0}, {9, 2, 6, 2}, {3, 1, 10, 1}};
    for (const auto& l : lines) DrawLinePiece(dc, at(l[0], l[1]), at(l[2], l[3]));
}

void DMWire::Draw(CDC* dc) {
    if (!dc || !dc->m_hDC || m_points.size() < 2) return;
    HDC hdc = dc->m_hDC;
    POINT view = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    KeepSelection keep(hdc);
    HPEN pen = CreatePen(PS_SOLID, 1, GetColor());
    SelectObject(hdc, pen);
    if (m_pieces.empty()) {
        std::vector<POINT> points;
        for (const POINT& p : m_points) points.push_back(Minus(p, view));
        Polyline(hdc, points.data(), int(points.size()));
    } else {
        for (const WirePiece& piece : m_pieces) {
            if (piece.kind == 1)
                DrawLinePiece(dc, Minus(piece.start, view), Minus(piece.end, view));
            else if (piece.kind == 2)
                DrawJumpPiece(dc, Minus(piece.start, view), Minus(piece.end, view), piece.orientation);
        }
    }
    DrawEndMarker(dc, Minus(m_points.back(), view), Minus(m_points[m_points.size() - 2], view));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

void DMWire::DrawSketch(CDC* dc, float scale, POINT offset) {
    if (!dc || !dc->m_hDC || m_points.size() < 2) return;
    HDC hdc = dc->m_hDC;
    std::vector<POINT> points = m_points;
    if (m_target) points.back() = m_target->GetTipPoint();
    for (POINT& p : points) p = POINT{Scaled(p.x, scale, offset.x), Scaled(p.y, scale, offset.y)};
    KeepSelection keep(hdc);
    HPEN pen = CreatePen(PS_SOLID, 1, GetColor());
    SelectObject(hdc, pen);
    Polyline(hdc, points.data(), int(points.size()));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

}  // namespace RADudeda
