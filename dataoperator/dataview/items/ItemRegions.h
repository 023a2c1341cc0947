#pragma once
// Small region and rectangle helpers the box and block items build their hit
// regions with: a region is replaced whole at every layout, and a point tests
// against a region that may not exist yet.
#include <initializer_list>
#include <vector>

#include "host/ui/Gdi.h"

namespace RADudeda::item_regions {

inline RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

inline HRGN Polygon(std::initializer_list<POINT> points, int mode) {
    std::vector<POINT> p(points);
    return CreatePolygonRgn(p.data(), int(p.size()), mode);
}

inline void Replace(CRgn& rgn, HRGN h) {
    rgn.DeleteObject();
    rgn.Attach(h);
}

inline bool InRegion(const CRgn& rgn, POINT p) {
    return rgn.m_hObject && PtInRegion(HRGN(rgn.m_hObject), p.x, p.y);
}

}  // namespace RADudeda::item_regions
