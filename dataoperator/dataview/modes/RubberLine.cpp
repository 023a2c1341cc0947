// The rubber line of the hook modes.
#include "dataoperator/dataview/modes/RubberLine.h"

#include <algorithm>

#include "dataoperator/dataview/DataMap.h"
#include "host/ui/AfxWin.h"

namespace RADudeda {

void DrawRubberLine(CDC* dc, POINT start, POINT current) {
    if (!dc) return;
    CPen pen(PS_DOT, 1, kRubberLineColor);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(start.x, start.y);
    dc->LineTo(current.x, current.y);
    dc->SelectObject(old);
}

void InvalidateRubberLine(DataMap* window, POINT start, POINT current, RECT& last) {
    if (!window) return;
    RECT span{std::min(start.x, current.x), std::min(start.y, current.y), std::max(start.x, current.x),
              std::max(start.y, current.y)};
    RECT area = span;
    // A line along an axis spans a rectangle without height or width: only
    // an all-zero rectangle means that nothing was drawn before.
    if (last.left || last.top || last.right || last.bottom) {
        area.left = std::min(area.left, last.left);
        area.top = std::min(area.top, last.top);
        area.right = std::max(area.right, last.right);
        area.bottom = std::max(area.bottom, last.bottom);
    }
    InflateRect(&area, 4, 4);
    POINT o = window->GetViewOrigin();
    OffsetRect(&area, o.x, o.y);
    window->InvalidateMapRect(area);
    last = span;
}

}  // namespace RADudeda
