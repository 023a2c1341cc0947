// Where the Data View frame opens.
#include "dataoperator/dataview/frame/FramePlacement.h"

#include <algorithm>

namespace RADudeda {

namespace {

constexpr int kCursorOffsetX = 40;
constexpr int kCursorOffsetY = 10;
constexpr int kKeepInside = 50;      // the corner stays this far inside right and bottom
constexpr int kKeepRightEdge = 100;  // the right edge stays this far right of the left

void Shift(RECT& r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

}  // namespace

int ClampFrameSize(int value) { return std::clamp(value, kMinFrameSize, kMaxFrameSize); }

RECT ComputeFramePlacement(const FramePlacementInput& in) {
    int width = ClampFrameSize(in.width);
    int height = ClampFrameSize(in.height);
    // A stored size is held to what the monitor can show: a damaged scene's
    // size would otherwise ask the window system for an image it cannot make.
    const RECT& screen = in.monitor;
    if (screen.right - screen.left >= kMinFrameSize) width = std::min<int>(width, screen.right - screen.left);
    if (screen.bottom - screen.top >= kMinFrameSize) height = std::min<int>(height, screen.bottom - screen.top);
    RECT r;
    if (in.atCursor) {
        r.left = in.cursor.x - kCursorOffsetX;
        r.top = in.cursor.y - kCursorOffsetY;
    } else {
        // The remembered offset may come from a damaged scene: the sum is held
        // to the range a rectangle can carry.
        const long long x = (long long)in.hostWindow.left + in.originX;
        const long long y = (long long)in.hostWindow.top + in.originY;
        r.left = LONG(std::clamp<long long>(x, -kMaxFrameSize * 10LL, kMaxFrameSize * 10LL));
        r.top = LONG(std::clamp<long long>(y, -kMaxFrameSize * 10LL, kMaxFrameSize * 10LL));
    }
    r.right = r.left + width - 1;
    r.bottom = r.top + height - 1;

    const RECT& m = in.monitor;
    if (!in.atCursor && m.right - m.left >= kMinFrameSize && m.bottom - m.top >= kMinFrameSize) {
        // A remembered place lies wholly on the monitor (the size already fits).
        if (r.right > m.right - 1) Shift(r, (m.right - 1) - r.right, 0);
        if (r.bottom > m.bottom - 1) Shift(r, 0, (m.bottom - 1) - r.bottom);
        if (r.left < m.left) Shift(r, m.left - r.left, 0);
        if (r.top < m.top) Shift(r, 0, m.top - r.top);
        return r;
    }
    if (r.top > m.bottom - kKeepInside) Shift(r, 0, (m.bottom - kKeepInside) - r.top);
    if (r.left > m.right - kKeepInside) Shift(r, (m.right - kKeepInside) - r.left, 0);
    if (r.right < m.left + kKeepRightEdge) Shift(r, (m.left + kKeepRightEdge) - r.right, 0);
    // The caption must stay reachable: the top never above the monitor.
    if (r.top < m.top) Shift(r, 0, m.top - r.top);
    return r;
}

namespace {

// Whether `r` (inclusive) covers `other` (exclusive) whole.
bool CoversWhole(const RECT& r, const RECT& other) {
    return other.right > other.left && other.bottom > other.top && r.left <= other.left && r.top <= other.top &&
           r.right >= other.right - 1 && r.bottom >= other.bottom - 1;
}

bool CoversAny(const RECT& r, const std::vector<RECT>& others) {
    for (const RECT& o : others)
        if (CoversWhole(r, o)) return true;
    return false;
}

}  // namespace

RECT AvoidCoveringWhole(const RECT& target, const std::vector<RECT>& others, const RECT& monitor) {
    if (!CoversAny(target, others)) return target;
    for (int direction : {1, -1}) {
        for (int k = 1; k <= 64; ++k) {
            RECT r = target;
            Shift(r, direction * k * kCascadeStep, direction * k * kCascadeStep);
            if (r.left < monitor.left || r.top < monitor.top || r.right > monitor.right - 1 ||
                r.bottom > monitor.bottom - 1)
                break;  // off the monitor this way: the other way
            if (!CoversAny(r, others)) return r;
        }
    }
    return target;
}

}  // namespace RADudeda
