// A region: a set of pixels stored as y-bands of sorted, disjoint x-spans,
// with the platform's edge rules (right and bottom exclusive). Rectangles are
// exact; ellipses and polygons are rasterised by sampling pixel centres, which
// is close to the platform's rasteriser but not identical on boundary pixels.
// Pure computation: no handles, no drawing.
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

class SpanRegion {
public:
    struct Band {
        int top = 0;
        int bottom = 0;
        std::vector<int> xs; // pairs [x0, x1): sorted, disjoint, not touching
    };
    enum class Op { And, Or, Xor, Diff };
    enum class FillMode { Alternate, Winding };
    struct Point {
        int x = 0;
        int y = 0;
    };

    SpanRegion() = default;
    static SpanRegion Rect(int left, int top, int right, int bottom);
    static SpanRegion Ellipse(int left, int top, int right, int bottom);
    static SpanRegion Polygon(const Point* points, int count, FillMode mode);
    static SpanRegion Combine(const SpanRegion& a, const SpanRegion& b, Op op);

    bool Empty() const { return bands_.empty(); }
    // One rectangle (a single band with a single span)?
    bool IsRectangle() const { return bands_.size() == 1 && bands_[0].xs.size() == 2; }
    bool Contains(int x, int y) const;
    bool IntersectsRect(int left, int top, int right, int bottom) const;
    void Box(int& left, int& top, int& right, int& bottom) const;
    void Offset(int dx, int dy);
    const std::vector<Band>& Bands() const { return bands_; }
    bool operator==(const SpanRegion& other) const;

private:
    // Appends a band, merging it with the previous one when they touch and
    // hold the same spans.
    void AppendBand(int top, int bottom, std::vector<int>&& xs);
    std::vector<Band> bands_;
};

} // namespace ui
