// The rubber line of the hook modes: a dotted line from the point where a
// drag started to the pointer (client coordinates), and the area it covers,
// which is repainted as the line follows the mouse.
#pragma once

#include "host/ui/WinDefs.h"

class CDC;

namespace RADudeda {

class DataMap;

constexpr COLORREF kRubberLineColor = 0x646464;

// Draws the line with a dotted pen of width 1, restoring the previous pen.
void DrawRubberLine(CDC* dc, POINT start, POINT current);
// Marks the line's rectangle, united with the last one drawn, grown by 4, for
// the next paint; the line's own rectangle becomes the last one.
void InvalidateRubberLine(DataMap* window, POINT start, POINT current, RECT& last);

}  // namespace RADudeda
