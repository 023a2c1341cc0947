// Wire routing: the case analysis and the crossing test.
#include "dataoperator/dataview/items/WireRouting.h"

#include <algorithm>
#include <cstdlib>

namespace RADudeda {

// Ends are judged before crossings, so kSegmentThrough is given only when both ends lie outside.
// Router::Aligned depends on that difference: it accepts a straight wire that merely starts or
// ends in an obstacle and leaves it only for a real pass through.
int ClassifySegment(const RECT& r, POINT s, POINT e) {
    using wire_routing::Contains;
    bool inS = Contains(r, s), inE = Contains(r, e);
    if (inS && inE) return kSegmentInside;
    if (inS) return kSegmentStart;
    if (inE) return kSegmentEnd;
    bool vertical = s.x == e.x;
    // The comparisons are strict, so a run along an edge is not a pass. With r = {10, 10, 20, 20},
    // a vertical segment from y 0 to y 30 is outside at x = 10 and through at x = 11. A
    // zero-length segment also lands here and can never match, since its minimum and maximum are
    // equal.
    if (vertical && r.left < s.x && s.x < r.right && std::min(s.y, e.y) < r.top && std::max(s.y, e.y) > r.bottom)
        return kSegmentThrough;
    if (!vertical && s.y == e.y && r.top < s.y && s.y < r.bottom && std::min(s.x, e.x) < r.left &&
        std::max(s.x, e.x) > r.right)
        return kSegmentThrough;
    return kSegmentOutside;
}

namespace wire_routing {

// Rectangles that only touch give all zero as well: {0, 0, 10, 10} and {10, 0, 20, 10} meet at
// left = right = 10, which counts as empty.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? RECT{0, 0, 0, 0} : r;
}

// Ignoring an empty operand lets a caller start from {0, 0, 0, 0} and accumulate without the
// origin being pulled into the result.
RECT Unite(const RECT& a, const RECT& b) {
    bool ea = IsEmpty(a), eb = IsEmpty(b);
    if (ea && eb) return RECT{0, 0, 0, 0};
    if (ea) return b;
    if (eb) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The first hit sets r and later ones widen it, so r also covers the free space between obstacles:
// hits on {0, 0, 10, 10} and {30, 0, 40, 10} give {0, 0, 40, 10}. The detours go round this whole
// rectangle, not round single obstacles.
bool ProbeResult::Test(const RECT& obstacle, POINT start, POINT end) {
    int value = ClassifySegment(obstacle, start, end);
    if (value == kSegmentOutside) return false;
    bits |= value;
    r = IsAllZero(r) ? obstacle : Unite(r, obstacle);
    hit = true;
    return true;
}

// Each hook is compared with the grown box and not with the growing union, so the order of the
// hooks does not matter and one hook cannot draw in the next. The margins add up to 13: a box
// ending at x = 100 takes in a hook starting at 112 (108 against 107), but not one starting at
// 113.
RECT OperatorObstacle(const RECT& box, const RECT* hooks, int count) {
    RECT o = Grow(box, 8, 8);
    RECT grown = o;
    for (int i = 0; i < count; ++i) {
        RECT h = Grow(hooks[i], 5, 5);
        if (Overlaps(h, grown)) o = Unite(o, h);
    }
    return o;
}

RECT HookObstacle(const RECT& hook, const RECT& box) {
    RECT o = Grow(hook, 5, 5);
    RECT b = Grow(box, 8, 8);
    if (Overlaps(o, b)) o = Unite(o, b);
    return o;
}

// There is no early exit at the first hit, because the router needs the rectangle around
// everything the path meets. A path of fewer than two points has no segments and hits nothing.
ProbeResult RectProbe::Probe(const POINT* path, int count) {
    ProbeResult result;
    for (int i = 0; i + 1 < count; ++i)
        for (const RECT& o : m_obstacles) result.Test(o, path[i], path[i + 1]);
    return result;
}

// Each axis is stretched on its own, and only as far as the tip. A tip beyond the right or bottom
// side comes to lie on the exclusive edge: a box ending at x = 100 grows to 102, and a tip at x =
// 110 moves the edge to exactly 110.
RECT EndRect(const RECT& box, POINT tip) {
    RECT r = Grow(box, 2, 2);
    if (Contains(r, tip)) return r;
    if (tip.x < r.left)
        r.left = tip.x;
    else
        r.right = std::max(r.right, tip.x);
    if (tip.y < r.top)
        r.top = tip.y;
    else
        r.bottom = std::max(r.bottom, tip.y);
    return r;
}

namespace {

using Path = std::vector<POINT>;

// One routing: the ends, the probe and the rules every case shares.
class Router {
public:
    Router(const WireEnds& ends, ObstacleProbe& probe)
        : m_probe(probe),
          x0(ends.p0.x),
          y0(ends.p0.y),
          x1(ends.p1.x),
          y1(ends.p1.y),
          P0(ends.p0),
          P1(ends.p1),
          A(ends.a),
          B(ends.b),
          fromFlipped(ends.fromFlipped),
          toFlipped(ends.toFlipped),
          both(ends.fromFlipped && ends.toFlipped),
          neither(!ends.fromFlipped && !ends.toFlipped) {}

    Path Route();

private:
    // Probes a path with a new result; true when something was hit.
    bool Hit(const Path& path, ProbeResult* out = nullptr) {
        ProbeResult r = m_probe.Probe(path.data(), int(path.size()));
        if (out) *out = r;
        return r.hit;
    }
    // Every path starts at P0 and ends at P1, so no detour can stay clear of an R that holds one
    // of them. The cases then keep their first path.
    bool Keeps(const RECT& r) const { return Contains(r, P0) || Contains(r, P1); }
    // R reaches from one end box to the other.
    bool Bridges(const RECT& r) const {
        return !IsEmpty(Intersect(Unite(r, A), B)) && !IsEmpty(Intersect(Unite(r, B), A));
    }
    // Which horizontal edge of R a detour follows.
    int PassSide(const RECT& r, int ref) const {
        bool emptyA = IsEmpty(Intersect(r, A)), emptyB = IsEmpty(Intersect(r, B));
        if (emptyA && emptyB) return std::abs(ref - r.top) < std::abs(ref - r.bottom) ? r.top : r.bottom;
        if (emptyA) return toFlipped ? r.bottom : r.top;
        return fromFlipped ? r.top : r.bottom;
    }
    // The side of [l, r] nearer the tips' mean x; r on a tie.
    int NearerSide(int l, int r) const { return (x0 + x1 - 2 * l) < (2 * r - x0 - x1) ? l : r; }
    Path CornerDetour(const RECT& r) const;
    // The detour along R's edge ys that leaves the straight line y at xa and
    // comes back at xb.
    Path Around(const RECT& r, int ys) const;

    // One elbow of a wire with one flipped end, and the two detours tried
    // in turn when an obstacle R that holds neither end lies on it.
    struct Elbow {
        bool rowFirst;    // turning at (x1, y0), else at (x0, y1)
        const RECT& end;  // the end box R must stay clear of for the first detour
        bool below;       // the first detour follows R's bottom edge, else its top edge
        bool leftOfR;     // ... passing R on its left side, else its right side
        bool besideEnd;   // the second detour, a straight run at x beside the end box, applies
        int besideX;
    };
    Path ElbowPast(const Elbow& e);

    Path Overlapping() const;
    Path Aligned();
    Path Near();
    Path Forward();
    Path Backward();
    Path OneFlipped();

    // Held by reference, so the probe has to outlive the router, which exists only for the
    // duration of one wire_routing::Route call.
    ObstacleProbe& m_probe;
    const int x0, y0, x1, y1;
    const POINT P0, P1;
    const RECT A, B;
    const bool fromFlipped, toFlipped, both, neither;
};

// The order of the tests matters, since each case relies on the earlier ones having been ruled
// out. Unflipped wires flow towards larger y; when both ends are flipped the flow is reversed,
// which is why "after" and "ahead" change sign. With neither end flipped and y0 = 100, a target at
// y1 = 115 is Near and one at 122 is Forward. Equal y values never get past Aligned, so OneFlipped
// is left with exactly one flipped end.
Path Router::Route() {
    if (Overlaps(A, B)) return Overlapping();
    bool after = both ? y1 < y0 : y1 > y0;
    if (y0 == y1 || (x0 == x1 && after)) return Aligned();
    int ahead = both ? y0 - y1 : y1 - y0;
    if (0 < ahead && ahead < 22) return Near();
    if ((neither && y0 < y1) || (both && y0 > y1)) return Forward();
    if ((neither && y0 > y1) || (both && y0 < y1)) return Backward();
    return OneFlipped();
}

// Builds two five-point paths round opposite corners of everything involved and returns the
// shorter one without probing it.
Path Router::CornerDetour(const RECT& r) const {
    // X encloses R and both end boxes with 9 to spare. For A = {0, 0, 20, 10}, B = {60, -40, 80,
    // -30} and R = {15, -35, 65, 5} it is {-9, -49, 89, 19}.
    RECT X = Grow(Unite(Unite(r, A), Unite(r, B)), 9, 9);
    Path first, second;
    // Equal lengths go to the second path, except when both ends are flipped and the target lies
    // to the right.
    bool tieToFirst;
    if (!both) {
        if (x1 > x0) {
            first = {P0, {X.left, y0}, {X.left, X.top}, {x1, X.top}, P1};          // top-left
            second = {P0, {x0, X.bottom}, {X.right, X.bottom}, {X.right, y1}, P1};  // bottom-right
            tieToFirst = false;
        } else {
            first = {P0, {x0, X.bottom}, {X.left, X.bottom}, {X.left, y1}, P1};  // bottom-left
            second = {P0, {X.right, y0}, {X.right, X.top}, {x1, X.top}, P1};     // top-right
            tieToFirst = false;
        }
    } else {
        if (x1 > x0) {
            first = {P0, {X.left, y0}, {X.left, X.bottom}, {x1, X.bottom}, P1};  // left-bottom
            second = {P0, {x0, X.top}, {X.right, X.top}, {X.right, y1}, P1};     // top-right
            tieToFirst = true;
        } else {
            first = {P0, {X.right, y0}, {X.right, X.bottom}, {x1, X.bottom}, P1};  // right-bottom
            second = {P0, {x0, X.top}, {X.left, X.top}, {X.left, y1}, P1};         // top-left
            tieToFirst = false;
        }
    }
    // Length as the sum of horizontal and vertical steps. The coordinates are widened before the
    // subtraction, so far-apart points cannot overflow an int.
    auto length = [](const Path& p) {
        long long sum = 0;
        for (size_t i = 0; i + 1 < p.size(); ++i)
            sum += std::llabs(static_cast<long long>(p[i + 1].x) - p[i].x) +
                   std::llabs(static_cast<long long>(p[i + 1].y) - p[i].y);
        return sum;
    };
    long long a = length(first), b = length(second);
    if (a == b) return tieToFirst ? first : second;
    return a < b ? first : second;
}

// xa is the side of R facing the source and xb the side facing the target. From (0, 50) to (100,
// 50) with R = {40, 30, 60, 80} and ys = 30, the path runs (40, 50), (40, 30), (60, 30), (60, 50).
// When x0 == x1 both are R's right side and the run along ys has no length.
Path Router::Around(const RECT& r, int ys) const {
    int xa = x0 < x1 ? r.left : r.right;
    int xb = x0 > x1 ? r.left : r.right;
    return {P0, {xa, y0}, {xa, ys}, {xb, ys}, {xb, y1}, P1};
}

// Does not probe at all: with the end boxes overlapping, the wire either runs down one side, 9
// outside their union, or takes a single elbow when just one end is flipped.
Path Router::Overlapping() const {
    if (neither || both) {
        RECT u = Grow(Unite(A, B), 9, 0);
        int xs = NearerSide(u.left, u.right);
        return {P0, {xs, y0}, {xs, y1}, P1};
    }
    return {P0, {x0, y1}, P1};
}

Path Router::Aligned() {
    Path straight{P0, P1};
    ProbeResult first;
    // Only the Through bit counts here. An obstacle that merely holds a tip leaves the straight
    // line in place.
    if (!Hit(straight, &first) || !(first.bits & kSegmentThrough)) return straight;
    const RECT& R = first.r;
    if (x0 == x1) {
        // e1 is the edge of R met first in the flow direction and e2 the one where the wire
        // returns to its column. With x = 50, y from 0 to 100 and R = {45, 30, 80, 60}, the left
        // side is nearer (5 against 30) and the wire goes (50, 30), (45, 30), (45, 60), (50, 60).
        int e1 = both ? R.bottom : R.top, e2 = both ? R.top : R.bottom;
        int xs = std::abs(x0 - R.left) < std::abs(x0 - R.right) ? R.left : R.right;
        return {P0, {x0, e1}, {xs, e1}, {xs, e2}, {x0, e2}, P1};
    }
    if (!Bridges(R)) return Around(R, PassSide(R, y0));
    if (neither || both) return CornerDetour(R);
    return Around(R, toFlipped ? R.bottom : R.top);
}

// The tips are less than 22 apart in the flow direction, so a single elbow at K is tried instead
// of Forward's two bends.
Path Router::Near() {
    POINT K = (fromFlipped && y0 < y1) ? POINT{x1, y0} : POINT{x0, y1};
    Path first{P0, K, P1};
    ProbeResult probe;
    if (!Hit(first, &probe)) return first;
    const RECT R = probe.r;
    if (Keeps(R) || Contains(R, K)) return first;
    // One past R's far side as seen from the source, so the vertical part of the second path comes
    // down behind R. R is a copy from the first probe and still describes the elbow's obstacles
    // after the second one.
    int xs = x0 < x1 ? R.right + 1 : R.left - 1;
    Path second{P0, {xs, y0}, {xs, y1}, P1};
    if (!Hit(second)) return second;
    int xa = x0 < x1 ? R.left : R.right;
    int xb = x0 > x1 ? R.left : R.right;
    if (!Bridges(R)) {
        int ys = PassSide(R, y0);
        return {P0, {x0, y1}, {xa, y1}, {xa, ys}, {xb, ys}, {xb, y1}, P1};
    }
    if (neither || both) return CornerDetour(R);
    return Around(R, toFlipped ? R.bottom : R.top);
}

Path Router::Forward() {
    // The crossbar sits 4 above the middle: y0 = 100 and y1 = 160 give 126.
    const int ym = (y0 + y1) / 2 - 4;
    auto z = [&](int y) { return Path{P0, {x0, y}, {x1, y}, P1}; };
    ProbeResult probe;
    if (!Hit(z(ym), &probe)) return z(ym);
    RECT R = probe.r;
    if (Keeps(R)) return z(ym);
    // The lower and the upper end in the flow direction.
    int lower = neither ? y1 : y0, upper = neither ? y0 : y1;
    // The strict test keeps the moved crossbar between the ends: with the lower end at 160 and
    // R.bottom at 140 it moves to 141.
    if (lower > R.bottom) {
        Path moved = z(R.bottom + 1);
        if (!Hit(moved, &probe)) return moved;
        // From here on R describes what the moved crossbar ran into, so the next move and the
        // detours below answer the latest obstacles and not the first ones.
        R = probe.r;
    }
    if (upper < R.top) {
        Path moved = z(R.top - 1);
        if (!Hit(moved, &probe)) return moved;
        R = probe.r;
    }
    if (Bridges(R)) return z(ym);
    // R lies fully between the tips horizontally, so the crossbar leaves ym only to step round it.
    // This gives the eight-point path, one of the two longest shapes.
    if ((x0 < R.left && x1 > R.right) || (x0 > R.right && x1 < R.left)) {
        int xa = x0 < R.left ? R.left : R.right;
        int xb = xa == R.left ? R.right : R.left;
        int ys = PassSide(R, ym);
        return {P0, {x0, ym}, {xa, ym}, {xa, ys}, {xb, ys}, {xb, ym}, {x1, ym}, P1};
    }
    if ((y0 < R.top && y1 > R.bottom) || (y1 < R.top && y0 > R.bottom)) {
        int ea = y0 < R.top ? R.top : R.bottom;
        int eb = ea == R.top ? R.bottom : R.top;
        // Compares the summed distances of both tips to each side. For R from 40 to 60 and tips at
        // 50 and 58 that is 12 to the right against 28 to the left, so the wire passes on the
        // right; a tie goes left.
        int xs = (R.right - x0) + (R.right - x1) < (x0 - R.left) + (x1 - R.left) ? R.right : R.left;
        return {P0, {x0, ea}, {xs, ea}, {xs, eb}, {x1, eb}, P1};
    }
    return z(ym);
}

Path Router::Backward() {
    // Middle of the gap between the facing sides of the boxes. When the boxes share a range of x
    // this column can fall inside them: A from 0 to 100 and B from 60 to 160 give 80, which is in
    // both, so the run moves outside the pair.
    int xm = x0 < x1 ? (A.right + B.left) / 2 : (A.left + B.right) / 2;
    bool inA = Contains(A, POINT{xm, (A.top + A.bottom) / 2});
    bool inB = Contains(B, POINT{xm, (B.top + B.bottom) / 2});
    if (inA && inB)
        xm = NearerSide(std::min(A.left, B.left) - 9, std::max(A.right, B.right) + 9);
    else if (inA)
        xm = x0 < x1 ? A.right : A.left;
    else if (inB)
        xm = x0 < x1 ? B.left : B.right;
    const bool inside = inA || inB;
    auto vertical = [&](int x) { return Path{P0, {x, y0}, {x, y1}, P1}; };
    Path first = vertical(xm);
    ProbeResult probe;
    if (!Hit(first, &probe)) return first;
    const RECT R = probe.r;
    if (Keeps(R)) return first;
    // Inside an end box, both moves use the x just outside the source box.
    const int insideX = x1 > x0 ? A.left - 9 : A.right + 9;
    bool moved = false;
    // There is room between the source box and R, so the run is tried right beside R on the
    // source's side. The strict comparison keeps R.left - 1 from falling left of A.right; the
    // mirrored case works alike.
    if ((x1 < x0 && R.right < A.left) || (x1 > x0 && R.left > A.right)) {
        int x = inside ? insideX : (x1 > x0 ? R.left - 1 : R.right + 1);
        moved = true;
        Path path = vertical(x);
        if (!Hit(path)) return path;
    }
    if ((x1 > x0 && R.right < B.left) || (x1 < x0 && R.left > B.right)) {
        // In the inside case the second move would only repeat the first.
        if (!(inside && moved)) {
            int x = inside ? insideX : (x1 > x0 ? R.right + 1 : R.left - 1);
            Path path = vertical(x);
            if (!Hit(path)) return path;
        }
    }
    if (Bridges(R)) return CornerDetour(R);
    int gap = x0 < x1 ? B.left - A.right : A.left - B.right;
    // R is narrower than the gap between the boxes, so the wire can keep to its rows and step over
    // or under R.
    if (x0 != x1 && gap > R.right - R.left) {
        bool emptyA = IsEmpty(Intersect(R, A)), emptyB = IsEmpty(Intersect(R, B));
        int ys;
        if (emptyA && emptyB)
            ys = std::abs(y0 - R.top) < std::abs(y0 - R.bottom) ? R.top : R.bottom;
        else
            ys = emptyA ? R.top : R.bottom;
        return Around(R, ys);
    }
    if ((both && R.top > A.top) || (neither && R.top > B.top)) {
        int e1 = neither ? R.bottom : R.top, e2 = neither ? R.top : R.bottom;
        // These are the two halves of Bridges, which has already failed, so at least one of them
        // is empty. The last else is therefore the case where only R joined with B reaches A.
        bool emptyX1B = IsEmpty(Intersect(Unite(R, A), B)), emptyX2A = IsEmpty(Intersect(Unite(R, B), A));
        int xs;
        if (emptyX1B && emptyX2A)
            xs = (xm - R.left) < (R.right - xm) ? R.left : R.right;
        else if (inside)
            xs = xm < x0 ? R.left : R.right;
        else if (emptyX2A)
            xs = x0 < x1 ? R.left : R.right;
        else
            xs = x0 < x1 ? R.right : R.left;
        return {P0, {xm, y0}, {xm, e1}, {xs, e1}, {xs, e2}, {xm, e2}, {xm, y1}, P1};
    }
    return CornerDetour(R);
}

Path Router::ElbowPast(const Elbow& e) {
    const POINT corner = e.rowFirst ? POINT{x1, y0} : POINT{x0, y1};
    Path first{P0, corner, P1};
    ProbeResult probe;
    if (!Hit(first, &probe)) return first;
    const RECT R = probe.r;
    if (Keeps(R)) return first;
    // An R that overlaps the end box rules out the first detour, since passing close beside R
    // could lead the wire through that box.
    if (!Overlaps(R, e.end)) {
        const int xr = e.leftOfR ? R.left - 1 : R.right + 1;
        const int ye = e.below ? R.bottom + 1 : R.top - 1;
        Path path =
            e.rowFirst ? Path{P0, {xr, y0}, {xr, ye}, {x1, ye}, P1} : Path{P0, {x0, ye}, {xr, ye}, {xr, y1}, P1};
        if (!Hit(path)) return path;
    }
    // besideX lies 9 outside the end box, on the side away from the other tip. If this run is
    // blocked too, the plain elbow is returned despite its hits.
    if (e.besideEnd) {
        Path path{P0, {e.besideX, y0}, {e.besideX, y1}, P1};
        if (!Hit(path)) return path;
    }
    return first;
}

Path Router::OneFlipped() {
    // Q's outer side nearer the tips' mean x at offset d, or the other one.
    auto outer = [&](const RECT& Q, int d, bool nearer) {
        bool left = (x0 + x1 - 2 * Q.left) < (2 * Q.right - x0 - x1);
        if (!nearer) left = !left;
        return left ? Q.left - d : Q.right + d;
    };
    ProbeResult probe;
    if (fromFlipped) {
        // The other tip lies within the box's width, on the side where a plain elbow would cut
        // through the box. The wire is led round one side of the box, then round the other.
        if ((y0 < y1 && A.left < x1 && x1 < A.right) || (y0 >= y1 && B.left < x0 && x0 < B.right)) {
            auto path = [&](bool nearer) {
                if (y0 < y1) {
                    // The return row is halfway between the box's bottom and the target tip:
                    // A.bottom = 100 and y1 = 140 give 120.
                    int s = outer(A, 9, nearer), ymid = (y1 + A.bottom) / 2;
                    return Path{P0, {s, y0}, {s, ymid}, {x1, ymid}, P1};
                }
                int s = outer(B, 9, nearer), ymid = (y0 + B.bottom) / 2;
                return Path{P0, {x0, ymid}, {s, ymid}, {s, y1}, P1};
            };
            Path first = path(true);
            if (!Hit(first, &probe)) return first;
            const RECT R = probe.r;
            if (Keeps(R)) return first;
            Path other = path(false);
            if (!Hit(other)) return other;
            // Both sides are blocked, so one vertical run beside the box and R together is
            // returned without a further probe.
            const RECT& Q = y0 < y1 ? A : B;
            int xs = NearerSide(std::min(Q.left, R.left), std::max(Q.right, R.right));
            return {P0, {xs, y0}, {xs, y1}, P1};
        }
        if (y0 < y1)
            return ElbowPast({true, A, true, x0 < x1, y1 > A.bottom, x0 > x1 ? A.right + 9 : A.left - 9});
        return ElbowPast({false, B, true, !(x0 < x1), y0 > B.bottom, x0 < x1 ? B.right + 9 : B.left - 9});
    }
    // The target is flipped.
    if ((y0 < y1 && B.left < x0 && x0 < B.right) || (y0 >= y1 && A.left < x1 && x1 < A.right)) {
        auto path = [&](bool nearer) {
            if (y0 < y1) {
                // The row runs 9 above the box but never above the source tip: with y0 = 100 and
                // B.top = 105 it stays at 100 instead of going back up to 96.
                int s = outer(B, 9, nearer), yh = std::max(y0, B.top - 9);
                return Path{P0, {x0, yh}, {s, yh}, {s, y1}, P1};
            }
            int s = outer(A, 9, nearer), yh = std::max(y1, A.top - 9);
            return Path{P0, {s, y0}, {s, yh}, {x1, yh}, P1};
        };
        Path first = path(true);
        if (!Hit(first, &probe)) return first;
        const RECT R = probe.r;
        if (Keeps(R)) return first;
        Path other = path(false);
        if (!Hit(other)) return other;
        const RECT& Q = y0 < y1 ? B : A;
        int xs = NearerSide(std::min(Q.left - 9, R.left), std::max(Q.right + 9, R.right));
        return {P0, {xs, y0}, {xs, y1}, P1};
    }
    if (y0 > y1) return ElbowPast({true, A, false, !(x0 > x1), y1 < A.top, x0 > x1 ? A.right + 9 : A.left - 9});
    return ElbowPast({false, B, false, !(x0 < x1), y0 < B.top, x0 < x1 ? B.right + 9 : B.left - 9});
}

}  // namespace

std::vector<POINT> Route(const WireEnds& ends, ObstacleProbe& probe) { return Router(ends, probe).Route(); }

bool AppendCrossings(const POINT* wire, int wireCount, const POINT* other, int otherCount,
                     std::vector<POINT>& crossings) {
    // The vector may already hold crossings with other wires, so the answer compares sizes and
    // does not test for emptiness.
    size_t before = crossings.size();
    for (int i = 0; i + 1 < wireCount; ++i) {
        POINT a = wire[i], b = wire[i + 1];
        bool vertical = a.x == b.x;
        if (!vertical && a.y != b.y) continue;  // slanted
        for (int j = 0; j + 1 < otherCount; ++j) {
            POINT c = other[j], d = other[j + 1];
            if (vertical) {
                // Only a horizontal segment of the other path crosses.
                if (c.x == d.x || c.y != d.y) continue;
                // Touching counts: a wire segment at x = 10 from y 0 to 20 and a segment at y = 20
                // from x 5 to 10 cross at (10, 20). Points are not made unique, so one on the
                // joint of two vertical wire segments is appended for each.
                if (std::min(c.x, d.x) <= a.x && a.x <= std::max(c.x, d.x) && std::min(a.y, b.y) <= c.y &&
                    c.y <= std::max(a.y, b.y))
                    crossings.push_back(POINT{a.x, c.y});
            } else {
                // Only a vertical segment of the other path crosses.
                if (c.y == d.y || c.x != d.x) continue;
                if (std::min(c.y, d.y) <= a.y && a.y <= std::max(c.y, d.y) && std::min(a.x, b.x) <= c.x &&
                    c.x <= std::max(a.x, b.x))
                    crossings.push_back(POINT{c.x, a.y});
            }
        }
    }
    return crossings.size() > before;
}

}  // namespace wire_routing
}  // namespace RADudeda
