// The geometry of the Data View frame: where each panel goes inside the
// frame's client rectangle, which panels are shown, where the divider can be
// grabbed and which strips between the panels the frame paints itself.
//
// The frame is a graph window on the left with the parameter rollup in a
// right-hand column, a bottom band (its height is the divider setting) that
// holds the depot on the left and one optional panel on the right (the
// description, the output-order list or the navigator), and a status strip
// with the toolbar along the bottom edge. The right-hand column is as wide as
// the module's measured panel width K plus 15.
//
// Pure computation: no windows. Every size it answers is zero or more, also
// for a client area of a few pixels.
#pragma once

#include <vector>

#include "host/ui/WinDefs.h"

namespace RADudeda {

// What the operator's settings say about the frame.
struct FrameSettings {
    int divider = 110;          // height of the bottom band
    bool showDepot = true;
    int descriptionType = 0;    // 0 none, 1 description, 2 output order, 3 navigation
    bool showParameters = true;
};

// The panel in the bottom band's right part.
enum class BottomPanel { None = 0, Description = 1, OutputOrder = 2, Navigation = 3 };

// A rectangle as position and size (the way panels are moved).
struct PanelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PanelRect&) const = default;
};

struct FrameLayoutResult {
    // Derived values (client coordinates).
    int columnWidth = 0;   // Wc = K + 15
    int statusTop = 0;     // S
    int upperEnd = 0;      // E = S - 4, where the upper panels end
    int dividerTop = 0;    // P
    int columnLeft = 0;    // Cl
    int columnRight = 0;   // Cr
    int panelLeft = 0;     // X

    PanelRect status, statusControl;
    PanelRect toolbar, toolbarControl;
    bool depotShown = false;
    PanelRect depot;
    BottomPanel bottom = BottomPanel::None;
    // The bottom-right panel: the description dialog, the output-order list
    // or the navigator (whichever bottom names), and the description's group
    // box and text inside its dialog.
    PanelRect bottomPanel, descriptionBox, descriptionText;
    bool parametersShown = false;
    PanelRect parameters, rollupControl;
    PanelRect graph;
    // Where a press grabs the divider (right and bottom exclusive).
    RECT grab{0, 0, 0, 0};
    // The strips between the panels, painted with the frame's background.
    std::vector<RECT> gaps;
};

// The layout of a client rectangle (right and bottom exclusive) for the
// measured panel width K and the settings.
FrameLayoutResult ComputeFrameLayout(const RECT& client, int measuredWidth, const FrameSettings& settings);

// The bottom-right panel the settings give: the description type, when it is
// 1, 2 or 3 and the depot or the parameter panel is shown.
BottomPanel BottomPanelFor(const FrameSettings& settings);

// Whether a point may grab the divider: it lies in the grab rectangle, and the
// depot is shown or a bottom-right panel is shown with the parameter panel.
bool CanGrabDivider(const FrameLayoutResult& layout, const FrameSettings& settings, POINT point);

// The divider for the pointer at client y while dragging: y held to [T, B - 26]
// of the client rectangle, the divider B - y - 25.
int DividerForPointer(const RECT& client, int y);

// The smallest divider a drag may end at; below it the drag puts the old
// value back and hides the depot.
constexpr int kMinDividerAfterDrag = 20;

}  // namespace RADudeda
