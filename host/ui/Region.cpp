// The span-region engine: shapes become y-bands of x-spans, and every set
// operation walks the union of both operands' band edges, combining the spans
// of each strip in one sweep.
#include "host/ui/Region.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Represents a pixel region as bands sorted from top to bottom that don't overlap, each holding a
// sorted, even-length list of x edges; bands and spans include their first coordinate and exclude
// their last. The shape builders sample each pixel row at its centre and pass the spans to
// AppendBand, which drops empty rows and merges equal neighbours. Combine, the queries and the
// comparison all rely on that form. SpansAt finds the one band that can hold y by binary search on
// the bottoms, and answers null when y falls in a gap or outside.
const std::vector<int>* SpansAt(const std::vector<SpanRegion::Band>& bands, int y)
{
    auto it = std::upper_bound(bands.begin(), bands.end(), y,
                               [](int v, const SpanRegion::Band& b) { return v < b.bottom; });
    if (it == bands.end() || y < it->top)
        return nullptr;
    return &it->xs;
}

// Sweeps both edge lists from left to right; each edge flips whether the sweep is inside that
// operand, and an output edge is written where the combined answer changes. A null list counts as
// empty.
std::vector<int> CombineSpans(const std::vector<int>* a, const std::vector<int>* b, SpanRegion::Op op)
{
    static const std::vector<int> none;
    const std::vector<int>& sa = a ? *a : none;
    const std::vector<int>& sb = b ? *b : none;
    std::vector<int> out;
    size_t i = 0, j = 0;
    bool inA = false, inB = false, inOut = false;
    // Every operation answers false outside both operands, so each output span is closed by the
    // last edge and the list stays even.
    auto want = [op](bool x, bool y) {
        switch (op) {
        case SpanRegion::Op::And: return x && y;
        case SpanRegion::Op::Or: return x || y;
        case SpanRegion::Op::Xor: return x != y;
        case SpanRegion::Op::Diff: return x && !y;
        }
        return false;
    };
    while (i < sa.size() || j < sb.size()) {
        int x;
        if (j >= sb.size() || (i < sa.size() && sa[i] <= sb[j]))
            x = sa[i];
        else
            x = sb[j];
        // All edges at x are consumed before the result is tested. For Or of {0,5} and {5,9}, the
        // sweep leaves one and enters the other at 5, nothing changes, and the output is {0,9}.
        while (i < sa.size() && sa[i] == x) {
            inA = !inA;
            ++i;
        }
        while (j < sb.size() && sb[j] == x) {
            inB = !inB;
            ++j;
        }
        bool now = want(inA, inB);
        if (now != inOut) {
            if (!out.empty() && out.back() == x && now)
                out.pop_back(); // touching spans join
            else
                out.push_back(x);
            inOut = now;
        }
    }
    return out;
}

} // namespace

// Bands must arrive from top to bottom. A band that touches the previous one and has the same
// spans only extends it, so a shape built row by row ends up with few bands.
void SpanRegion::AppendBand(int top, int bottom, std::vector<int>&& xs)
{
    if (xs.empty() || bottom <= top)
        return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back(Band{top, bottom, std::move(xs)});
}

SpanRegion SpanRegion::Rect(int left, int top, int right, int bottom)
{
    SpanRegion r;
    if (right > left && bottom > top)
        r.bands_.push_back(Band{top, bottom, {left, right}});
    return r;
}

SpanRegion SpanRegion::Ellipse(int left, int top, int right, int bottom)
{
    SpanRegion r;
    if (right <= left || bottom <= top)
        return r;
    double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    for (int y = top; y < bottom; ++y) {
        double dy = (y + 0.5 - cy) / b;
        double t = 1.0 - dy * dy;
        if (t < 0)
            continue;
        // For a 4 by 4 box at the origin, row 0 has dy -0.75 and half about 1.32, giving pixels 1
        // and 2, edges {1,3}. Rows 1 and 2 both give {0,4} and merge into one band.
        double half = a * std::sqrt(t);
        // Pixels whose centres lie inside: cx - half <= x + 0.5 <= cx + half.
        int x0 = int(std::ceil(cx - half - 0.5));
        int x1 = int(std::floor(cx + half - 0.5)) + 1;
        x0 = std::max(x0, left);
        x1 = std::min(x1, right);
        if (x1 > x0)
            r.AppendBand(y, y + 1, std::vector<int>{x0, x1});
    }
    return r;
}

SpanRegion SpanRegion::Polygon(const Point* points, int count, FillMode mode)
{
    SpanRegion r;
    if (!points || count < 3)
        return r;
    int minY = points[0].y, maxY = points[0].y;
    for (int i = 1; i < count; ++i) {
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> crossings;
    for (int y = minY; y < maxY; ++y) {
        double sy = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const Point& p = points[i];
            const Point& q = points[(i + 1) % count];
            // A horizontal edge never crosses a row centre, and its zero height would divide by
            // zero below.
            if (p.y == q.y)
                continue;
            bool down = q.y > p.y;
            double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
            // Vertices are whole numbers and sy ends in .5, so a row never passes through a
            // vertex, and a closed outline gives an even number of crossings.
            if (sy < y0 || sy >= y1)
                continue;
            double t = (sy - p.y) / double(q.y - p.y);
            crossings.push_back(Crossing{p.x + t * (q.x - p.x), down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        std::vector<int> xs;
        auto addSpan = [&xs](double a, double b) {
            // Pixels whose centres lie in [a, b).
            int x0 = int(std::ceil(a - 0.5));
            // Rounding both ends the same way gives a pixel on a shared edge to just one of two
            // neighbouring shapes. A span from 1.5 to 4 becomes {1,4}, pixels 1 to 3.
            int x1 = int(std::ceil(b - 0.5));
            if (x1 <= x0)
                return;
            // Spans can meet after rounding; {0,2} followed by 2 to 5 becomes {0,5}, which keeps
            // the edges strictly rising.
            if (!xs.empty() && xs.back() >= x0)
                xs.back() = std::max(xs.back(), x1);
            else {
                xs.push_back(x0);
                xs.push_back(x1);
            }
        };
        if (mode == FillMode::Alternate) {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                addSpan(crossings[i].x, crossings[i + 1].x);
        } else {
            // A span lasts from where the winding count leaves zero until it returns. Directions
            // +1, +1, -1, -1 give one span over all four crossings, where Alternate would leave a
            // hole in the middle.
            int winding = 0;
            double start = 0;
            for (const Crossing& c : crossings) {
                int before = winding;
                winding += c.dir;
                if (before == 0 && winding != 0)
                    start = c.x;
                else if (before != 0 && winding == 0)
                    addSpan(start, c.x);
            }
        }
        r.AppendBand(y, y + 1, std::move(xs));
    }
    return r;
}

SpanRegion SpanRegion::Combine(const SpanRegion& a, const SpanRegion& b, Op op)
{
    std::vector<int> ys;
    ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
    for (const Band& band : a.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const Band& band : b.bands_) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::sort(ys.begin(), ys.end());
    // Between two neighbouring edges neither operand changes, so looking up y0 is enough for the
    // whole strip. Rows 0 to 10 and 5 to 15 give strips starting at 0, 5 and 10; AppendBand joins
    // them again where the spans agree.
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    SpanRegion out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        out.AppendBand(y0, y1, CombineSpans(SpansAt(a.bands_, y0), SpansAt(b.bands_, y0), op));
    }
    return out;
}

bool SpanRegion::Contains(int x, int y) const
{
    const std::vector<int>* xs = SpansAt(bands_, y);
    if (!xs)
        return false;
    // With edges {2,5,8,10}, x = 4 has one edge at or before it and is inside; x = 5 has two and
    // is outside, as right edges are excluded.
    auto it = std::upper_bound(xs->begin(), xs->end(), x);
    // Inside when an odd number of edges lie at or before x.
    return ((it - xs->begin()) & 1) != 0;
}

bool SpanRegion::IntersectsRect(int left, int top, int right, int bottom) const
{
    if (right <= left || bottom <= top)
        return false;
    for (const Band& b : bands_) {
        // Merely touching doesn't count: a band that ends at top shares no row with the rectangle.
        if (b.bottom <= top || b.top >= bottom)
            continue;
        for (size_t i = 0; i < b.xs.size(); i += 2)
            if (b.xs[i] < right && b.xs[i + 1] > left)
                return true;
    }
    return false;
}

void SpanRegion::Box(int& left, int& top, int& right, int& bottom) const
{
    if (bands_.empty()) {
        left = top = right = bottom = 0;
        return;
    }
    top = bands_.front().top;
    bottom = bands_.back().bottom;
    // Stored bands always have at least one span, so front and back exist here.
    left = bands_.front().xs.front();
    right = bands_.front().xs.back();
    for (const Band& b : bands_) {
        left = std::min(left, b.xs.front());
        right = std::max(right, b.xs.back());
    }
}

void SpanRegion::Offset(int dx, int dy)
{
    // A uniform shift keeps order, gaps and widths, so nothing needs merging again.
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs)
            x += dx;
    }
}

bool SpanRegion::operator==(const SpanRegion& other) const
{
    // Comparing band by band is enough because equal neighbouring bands are merged as they are
    // built, so the same pixels give the same bands.
    if (bands_.size() != other.bands_.size())
        return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].xs != other.bands_[i].xs)
            return false;
    return true;
}

} // namespace ui
