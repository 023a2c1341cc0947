// Wire routing: the arithmetic that turns the two ends of a wire into an
// orthogonal path around the boxes in its way, and the crossing test that
// tells where one wire runs over another.
//
// Routing is a fixed case analysis, not a search. It classifies where the two
// hook tips and the two end boxes lie relative to each other (boxes
// overlapping, tips aligned, target just after the source, forward, backward,
// exactly one end flipped), proposes a first path for the case and asks an
// obstacle probe whether the path runs into anything. When it does, the
// rectangle R covering every obstacle hit decides one or two fixed
// alternatives around it; when those are blocked too, the last fallback of
// the case is taken whatever it crosses. A routing probes at most three times
// and yields 2 to 8 points, every segment horizontal or vertical.
//
// The probe is an interface so that the same routing runs over the items of
// a graph window (the wire binds it to an obstacle visitor) or over plain
// rectangles (tests, benchmarks). All arithmetic is on integer map
// coordinates; divisions truncate toward zero. Rectangles follow the
// platform's rules: left <= x < right holds a point, right <= left is empty,
// the intersection of disjoint rectangles is all zero, a union ignores an
// empty operand.
#pragma once

#include <vector>

#include "host/ui/WinDefs.h"

namespace RADudeda {

// How a segment meets a rectangle (bits).
enum SegmentHit : int {
    kSegmentOutside = 0,
    kSegmentInside = 1,   // both ends inside
    kSegmentThrough = 2,  // passes through, both ends outside
    kSegmentStart = 4,    // only the start inside
    kSegmentEnd = 8,      // only the end inside
};
// Both ends inside, one end inside, or (orthogonal segments only) passing
// through the rectangle's interior from one side to the other.
int ClassifySegment(const RECT& rect, POINT start, POINT end);

namespace wire_routing {

// ---- rectangle rules ----
inline bool Contains(const RECT& r, POINT p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; }
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool IsAllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
inline RECT Grow(RECT r, int dx, int dy) { return RECT{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy}; }
// All zero when the rectangles do not overlap.
RECT Intersect(const RECT& a, const RECT& b);
// The bounding rectangle; an empty operand is ignored, two give all zero.
RECT Unite(const RECT& a, const RECT& b);
// The intersection is neither empty nor all zero.
inline bool Overlaps(const RECT& a, const RECT& b) { return !IsEmpty(Intersect(a, b)); }

// ---- obstacles ----
// What one probe found: the hit bits of every segment against every
// obstacle, and the rectangle covering every obstacle that was hit.
struct ProbeResult {
    bool hit = false;
    int bits = 0;
    RECT r{0, 0, 0, 0};
    // Classifies a segment against an obstacle and, when it hits, adds the
    // obstacle; answers whether it hit.
    bool Test(const RECT& obstacle, POINT start, POINT end);
};

// The obstacle of a box: its rectangle grown by 8, united with each hook
// rectangle grown by 5 that overlaps it.
RECT OperatorObstacle(const RECT& box, const RECT* hooks, int count);
// The obstacle of a hook: its rectangle grown by 5, united with its box's
// rectangle grown by 8 when the two overlap.
RECT HookObstacle(const RECT& hook, const RECT& box);

// Answers one probe of a whole path; every call starts a new result.
class ObstacleProbe {
public:
    virtual ~ObstacleProbe() = default;
    virtual ProbeResult Probe(const POINT* path, int count) = 0;
};

// A probe over plain obstacle rectangles.
class RectProbe : public ObstacleProbe {
public:
    explicit RectProbe(const std::vector<RECT>& obstacles) : m_obstacles(obstacles) {}
    ProbeResult Probe(const POINT* path, int count) override;

private:
    const std::vector<RECT>& m_obstacles;
};

// ---- routing ----
struct WireEnds {
    POINT p0{0, 0};  // tip of the source (output) hook
    POINT p1{0, 0};  // tip of the target (input or filter) hook
    RECT a{0, 0, 0, 0};  // source box, see EndRect
    RECT b{0, 0, 0, 0};  // target box, see EndRect
    bool fromFlipped = false;
    bool toFlipped = false;
};
// A box's rectangle grown by 2 and stretched to hold its hook's tip.
RECT EndRect(const RECT& box, POINT tip);

// The path from p0 to p1: 2 to 8 points, orthogonal segments.
std::vector<POINT> Route(const WireEnds& ends, ObstacleProbe& probe);

// ---- crossings ----
// Appends where the other path crosses the wire's path: a vertical segment
// of one against a horizontal segment of the other, bounds inclusive (a
// zero-length segment of the wire counts as vertical). Slanted segments, which
// only the hooks make at a path's ends, never cross: the test assumes
// orthogonal segments. True when something was appended.
bool AppendCrossings(const POINT* wire, int wireCount, const POINT* other, int otherCount,
                     std::vector<POINT>& crossings);

}  // namespace wire_routing
}  // namespace RADudeda
