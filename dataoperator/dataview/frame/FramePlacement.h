// Where the Data View frame opens: at the cursor the first time (a little up
// and left of it, so the pointer lands on the caption), afterwards at the
// offset from the host's main window where the user left it, with the size
// the operator remembers (no larger than the monitor). A remembered place
// is moved wholly onto the monitor nearest the cursor, as the command panel
// is: a scene saved on a larger screen opens with its close box and toolbar
// in sight. At the cursor the rectangle is only kept where its caption can
// be reached: its top-left corner at least 50 pixels inside the monitor's
// right and bottom edges, its right edge at least 100 pixels right of the
// monitor's left edge, and its top not above the monitor's top. Then a new
// frame that would cover another window whole (two views remembered at one
// place) steps aside along the diagonal, staying on the monitor.
//
// Pure computation: no windows.
#pragma once

#include <vector>

#include "host/ui/WinDefs.h"

namespace RADudeda {

struct FramePlacementInput {
    bool atCursor = false;
    POINT cursor{0, 0};
    RECT hostWindow{0, 0, 0, 0};  // the host main window's rectangle
    int originX = 0, originY = 0; // the remembered offset from the host window
    int width = 751, height = 620;
    RECT monitor{0, 0, 0, 0};     // the whole monitor rectangle
};

// The frame's smallest and largest remembered width and height; a damaged or
// older scene may hold any number.
constexpr int kMinFrameSize = 50;
constexpr int kMaxFrameSize = 100000;
int ClampFrameSize(int value);

// The target rectangle with right and bottom inclusive (width = right - left + 1).
RECT ComputeFramePlacement(const FramePlacementInput& in);

// The step a frame that would cover another window whole moves by (about a
// caption's height, so the one beneath shows its caption).
constexpr int kCascadeStep = 24;
// `target` (right and bottom inclusive) moved by whole steps along the
// diagonal, down-right first, then up-left, kept on `monitor`, to the first
// place where it covers none of `others` (window rectangles, right and
// bottom exclusive) whole; unchanged when it covers none, or when no place
// on the monitor avoids it.
RECT AvoidCoveringWhole(const RECT& target, const std::vector<RECT>& others, const RECT& monitor);

}  // namespace RADudeda
