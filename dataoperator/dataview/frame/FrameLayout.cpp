// The geometry of the Data View frame.
#include "dataoperator/dataview/frame/FrameLayout.h"

#include <algorithm>

namespace RADudeda {

namespace {

constexpr int kStatusRow = 22;       // the status strip's height above the bottom edge
constexpr int kToolbarRow = 21;      // the toolbar's height above the bottom edge
constexpr int kToolbarWidth = 92;
constexpr int kToolbarControlWidth = 87;
constexpr int kPanelGap = 4;         // between the upper panels and the status row
constexpr int kColumnExtra = 15;     // the column is K + 15 wide
constexpr int kGrabHeight = 5;

PanelRect Sized(int x, int y, int width, int height) {
    return PanelRect{x, y, std::max(width, 0), std::max(height, 0)};
}

}  // namespace

BottomPanel BottomPanelFor(const FrameSettings& s) {
    if (s.descriptionType < 1 || s.descriptionType > 3) return BottomPanel::None;
    if (!s.showDepot && !s.showParameters) return BottomPanel::None;
    return BottomPanel(s.descriptionType);
}

FrameLayoutResult ComputeFrameLayout(const RECT& client, int measuredWidth, const FrameSettings& s) {
    FrameLayoutResult r;
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    // The band is never taller than the space above it, nor below nothing:
    // a divider from elsewhere (a wire, a damaged file) may be any int, and
    // E - d must not overflow.
    const int d = std::max(s.divider, 0);
    r.bottom = BottomPanelFor(s);
    const bool bottomShown = r.bottom != BottomPanel::None;
    r.depotShown = s.showDepot;
    r.parametersShown = s.showParameters;

    const int Wc = measuredWidth + kColumnExtra;
    const int S = std::max(B - kStatusRow, T);
    const int E = S - kPanelGap;
    const int P = d > E - T ? T : E - d;
    const int Cl = std::max(R - Wc, L + 1);
    const int Cr = std::max(R - 1, Cl);
    const int X = std::max(R - Wc + 3, L + 1);
    r.columnWidth = Wc;
    r.statusTop = S;
    r.upperEnd = E;
    r.dividerTop = P;
    r.columnLeft = Cl;
    r.columnRight = Cr;
    r.panelLeft = X;

    // Status strip and toolbar along the bottom edge.
    r.status = Sized(L + 1, S, R - L - kToolbarWidth - 1, std::max(B - 1, S) - S + 1);
    r.statusControl = Sized(0, 0, r.status.width - 1, r.status.height - 1);
    const int S2 = std::max(B - kToolbarRow, T);
    r.toolbar = Sized(R - kToolbarWidth, S2, kToolbarWidth, std::max(B - 1, S2) - S2 + 1);
    r.toolbarControl = Sized(2, 0, kToolbarControlWidth, r.toolbar.height - 1);

    // The depot: the left part of the bottom band.
    const int depotTop = std::max(P + kPanelGap, T);
    const int depotRight = (s.showParameters || bottomShown) ? Cl : Cr;
    r.depot = Sized(L + 1, depotTop, depotRight - (L + 1), E - depotTop);

    // The bottom-right panel.
    const int Y = d > E - T + kPanelGap ? T : std::max(E - d + kPanelGap, T);
    if (r.bottom == BottomPanel::Description) {
        r.bottomPanel = Sized(X, Y, Cr - X + 1, E - Y + 1);
        r.descriptionBox = Sized(0, 0, Cr - X, E - Y);
        r.descriptionText = Sized(6, 16, Cr - X - 10, E - Y - 24);
    } else if (bottomShown) {
        r.bottomPanel = Sized(X, Y, Cr - X, E - Y);
    }

    // The parameter panel: the right-hand column above the band (or down to
    // the status row when the band has no right part).
    const int paramsBottom = bottomShown ? P : E;
    r.parameters = Sized(X, T, std::max(Cr, X) - X + 1, paramsBottom - T + 1);
    r.rollupControl = Sized(0, 0, r.parameters.width - 1, r.parameters.height - 1);

    // The graph window takes what is left.
    const int graphRight = s.showParameters ? Cl : Cr;
    const int graphBottom = s.showDepot ? P + 1 : E + 1;
    r.graph = Sized(L + 1, T, graphRight - (L + 1), graphBottom - T);

    // Where the divider can be grabbed.
    if (!s.showDepot && !bottomShown) {
        r.grab = RECT{Cr, graphBottom - 1, Cr, graphBottom + 1};
    } else {
        r.grab.top = P;
        r.grab.bottom = P + kGrabHeight;
        r.grab.right = Cr;
        r.grab.left = s.showDepot ? L + 1 : X;
        if (s.showDepot && !bottomShown) r.grab.right = depotRight;
    }

    // The strips the frame paints between its panels.
    r.gaps.push_back(RECT{L - 2, T, L + 2, B});
    r.gaps.push_back(RECT{R - 2, T, R + 2, B});
    r.gaps.push_back(RECT{L, B - 2, R, B + 2});
    if (s.showDepot)
        r.gaps.push_back(RECT{L, graphBottom - 1, R, depotTop + 2});
    else if (bottomShown)
        r.gaps.push_back(RECT{Cl, P, R, Y + 2});
    r.gaps.push_back(RECT{L, E, R, S + 2});
    if (s.showParameters || bottomShown) r.gaps.push_back(RECT{Cl - 1, T, Cl + 4, B});
    return r;
}

bool CanGrabDivider(const FrameLayoutResult& layout, const FrameSettings& s, POINT p) {
    const RECT& g = layout.grab;
    const bool inside = p.x >= g.left && p.x < g.right && p.y >= g.top && p.y < g.bottom;
    return inside && (s.showDepot || (BottomPanelFor(s) != BottomPanel::None && s.showParameters));
}

int DividerForPointer(const RECT& client, int y) {
    const int low = client.top;
    const int high = std::max(client.bottom - 26, low);
    return client.bottom - std::clamp(y, low, high) - 25;
}

}  // namespace RADudeda
