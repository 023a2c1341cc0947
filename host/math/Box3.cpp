// Box3 growth and transform.
#include "host/math/Box3.h"

#include <algorithm>

// Tests, grows and transforms a box, treating an inverted (empty) one as a separate case
// throughout. Transforming builds on the other two operators: corners come from the index operator
// and are gathered by point growth.
bool Box3::Contains(const Point3& p) const {
    return !IsEmpty() && p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z &&
           p.z <= pmax.z;
}

Point3 Box3::operator[](int i) const {
    return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z);
}

Box3& Box3::operator+=(const Point3& p) {
    // Replacing both corners matters when only one axis is inverted: min and max alone would keep
    // the old bounds of the other axes.
    if (IsEmpty()) {
        pmin = pmax = p;
        return *this;
    }
    pmin = Point3(std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z));
    pmax = Point3(std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z));
    return *this;
}

Box3& Box3::operator+=(const Box3& b) {
    if (b.IsEmpty()) return *this;
    if (IsEmpty()) return *this = b;
    *this += b.pmin;
    *this += b.pmax;
    return *this;
}

// A negative s shrinks the box, and shrinking past its middle leaves it empty.
void Box3::EnlargeBy(float s) {
    if (IsEmpty()) return;
    pmin -= Point3(s, s, s);
    pmax += Point3(s, s, s);
}

Box3 Box3::operator*(const Matrix3& tm) const {
    Box3 r;
    if (IsEmpty()) return r;
    for (int i = 0; i < 8; ++i) r += tm.PointTransform((*this)[i]);
    return r;
}
