// Where the Data View frame opens: at the cursor the first time (a little up
// and left of it, so the pointer lands on the caption), afterwards at the
// offset from the host's main window where the user left it, with the size
// the operator remembers (no larger than the monitor). The rectangle is then kept on the monitor nearest
// the cursor so that its caption can always be reached: its top-left corner
// at least 50 pixels inside the monitor's right and bottom edges, its right
// edge at least 100 pixels right of the monitor's left edge, and its top not
// above the monitor's top.
//
// Pure computation: no windows.
#pragma once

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

}  // namespace RADudeda
