// Hooks: shapes, regions, rectangles, the points where wires meet them, hit
// tests and moving a hook's marker.
#include "dataoperator/dataview/items/DMHook.h"

#include <algorithm>
#include <cmath>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "host/base/Interval.h"
#include "host/object/ReferenceTarget.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

// Turns the offset a box stores for a socket into a stem, regions and wire end points, and turns
// mouse points and link requests into calls on that box. UpdateLayout drives the geometry:
// BuildShape fills the stem, BuildRegions derives the regions from it, and GetLocation places the
// result, in some cases by the outline's height. A layout count marks each rebuild, so the hit
// tests can keep bounds and locations until it changes. CanLinkExact and CanLinkConverted judge a
// link; Connect does not repeat their checks. Wires are held by plain pointer and are not deleted
// here.
IMPLEMENT_DYNAMIC(DMHook, DMItem)
IMPLEMENT_DYNAMIC(DMInputHook, DMHook)
IMPLEMENT_DYNAMIC(DMOutputHook, DMHook)
IMPLEMENT_DYNAMIC(DMFilterHook, DMHook)

namespace {

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

POINT Add(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }

// A rectangle spanned by two points, widened by 1 on each side, right and
// bottom exclusive.
RECT Band(POINT a, POINT b) {
    // The widening keeps straight segments from giving an empty rectangle: (7,7) to (7,19) becomes
    // 6,6,9,21, a band 3 pixels wide.
    return RECT{std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 2, std::max(a.y, b.y) + 2};
}

// Takes over h, so the caller must not delete it. The old region goes first, because attaching
// over it would lose its handle.
void Replace(CRgn& rgn, HRGN h) {
    rgn.DeleteObject();
    rgn.Attach(h);
}

}  // namespace

// ---- common hook behaviour ----

DMHook::DMHook(DataMap* owner, DMOperator* op, int stemLength) : DMItem(owner), m_stemLength(stemLength), m_operator(op) {
    LOGFONT lf{};
    lf.lfHeight = 14;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    m_font.CreateFontIndirect(&lf);
    // Empty regions give the box and hit queries a valid handle before the first UpdateLayout.
    m_marker.Attach(CreateRectRgn(0, 0, 0, 0));
    m_outline.Attach(CreateRectRgn(0, 0, 0, 0));
}

DMHook::~DMHook() = default;

int DMHook::GetHookIndex() const { return m_operator ? m_operator->GetHookIndex(const_cast<DMHook*>(this)) : -3; }

IPDViewItem* DMHook::Member0() { return m_operator ? m_operator->GetViewItem(0) : nullptr; }

IPDViewItem* DMHook::LastMember() {
    if (!m_operator) return nullptr;
    int n = m_operator->NumViewItems();
    return n > 0 ? m_operator->GetViewItem(n - 1) : nullptr;
}

bool DMHook::IsFlipped() { return m_operator && m_operator->IsFlipped(); }

int DMHook::NumGroups() { return m_operator ? m_operator->NumGroups() : 0; }

DMGroup* DMHook::GetGroup(int index, bool sorted) { return m_operator ? m_operator->GetGroup(index, sorted) : nullptr; }

CStr DMHook::GetLabel() { return m_operator ? m_operator->GetLabel() : CStr(); }

POINT DMHook::GetRelativeLocation() { return m_operator ? m_operator->GetHookLocation(this) : POINT{0, 0}; }

COLORREF DMHook::PenColor() { return m_operator && m_operator->IsActive() ? m_activeColor : m_inactiveColor; }

// Read by GetLocation of all three kinds for one of the two flip states, so the regions must be up
// to date before a location is asked for.
int DMHook::OutlineHeight() {
    RECT box{0, 0, 0, 0};
    GetRgnBox(OutlineRegion(), &box);
    return box.bottom - box.top;
}

POINT DMHook::GetLocation() { return POINT{0, 0}; }

// Needs the shape from BuildShape. A stem of n points adds n - 1 bands to a copy of the marker;
// with an empty stem the outline is the marker alone.
void DMHook::BuildRegions() {
    BuildMarkerRegion();
    // CombineRgn writes into an existing region, so an empty one is made first. Replace later
    // hands it to m_outline, while each band is deleted here once it has been merged.
    HRGN outline = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(outline, MarkerRegion(), nullptr, RGN_COPY);
    for (size_t i = 0; i + 1 < m_stem.size(); ++i) {
        RECT band = Band(m_stem[i], m_stem[i + 1]);
        HRGN b = CreateRectRgnIndirect(&band);
        CombineRgn(outline, outline, b, RGN_OR);
        DeleteObject(b);
    }
    Replace(m_outline, outline);
    // Raised after both regions are replaced, so that MarkerBounds and HitLocation drop what they
    // kept from the old ones.
    ++m_layoutSerial;
    PlacesChanged();
}

// The order matters: the regions are cut from the new shape, and GetRect needs both. The count
// rises here and again in BuildRegions, so nothing kept while the shape is half built outlasts the
// call. Only the new rectangle is invalidated; a caller that moves the hook must invalidate the
// old one beforehand.
void DMHook::UpdateLayout() {
    ++m_layoutSerial;
    PlacesChanged();
    BuildShape();
    BuildRegions();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

RECT DMHook::GetRect() {
    POINT tip = GetTipPoint();
    RECT r{tip.x, tip.y, tip.x, tip.y};
    // A hidden hook has an empty rectangle at its tip, so code that hides a hook has to invalidate
    // its rectangle before clearing m_shown.
    if (!m_shown) return r;
    // The filter hook reports marker size 0 and gets 7 instead, half the width of its triangle's
    // base.
    int grow = GetMarkerSize() > 0 ? GetMarkerSize() : 7;
    InflateRect(&r, grow, grow);
    POINT foot = Add(GetLocation(), Foot());
    r.left = std::min<LONG>(r.left, foot.x);
    r.top = std::min<LONG>(r.top, foot.y);
    r.right = std::max<LONG>(r.right, foot.x);
    r.bottom = std::max<LONG>(r.bottom, foot.y);
    InflateRect(&r, 2, 2);
    return r;
}

bool DMHook::IntersectsRect(const RECT& box) {
    POINT o = Add(GetLocation(), POINT{2, 2});
    RECT r = box;
    OffsetRect(&r, -o.x, -o.y);
    return RectInRegion(OutlineRegion(), &r) != FALSE;
}

// Repeated points are skipped: (5,5), (5,5), (9,5) gives (4,0) from the start and (-4,0) from the
// end. With fewer than two points the loop does not run, and delta is left untouched on false.
bool DMHook::FirstSegment(const POINT* points, int count, bool fromEnd, POINT& delta) {
    for (int k = 0; k + 1 < count; ++k) {
        POINT a = fromEnd ? points[count - 1 - k] : points[k];
        POINT b = fromEnd ? points[count - 2 - k] : points[k + 1];
        if (a.x == b.x && a.y == b.y) continue;
        delta = POINT{b.x - a.x, b.y - a.y};
        return true;
    }
    return false;
}

POINT DMHook::RimOffset(const POINT* points, int count, bool fromEnd, int r) {
    POINT d{0, 0};
    if (!points || !FirstSegment(points, count, fromEnd, d)) return POINT{0, 0};
    if (d.y == 0) return POINT{r * Sign(d.x), 0};
    if (d.x == 0) return POINT{0, r * Sign(d.y)};
    float len = std::sqrt(float(d.x) * float(d.x) + float(d.y) * float(d.y));
    // Slanted directions use r + 1 because the conversion to LONG cuts the fraction off. With r =
    // 7 and d = (3,4) the length is 5, and 4.8 and 6.4 become (4,6). The length cannot be 0, since
    // FirstSegment skips empty segments.
    return POINT{LONG(float(r + 1) * float(d.x) / len), LONG(float(r + 1) * float(d.y) / len)};
}

bool DMHook::OnMouseMove(UINT, POINT point, HitRecord& hit) {
    if (!HitMarker(point)) return false;
    // A code that is already set stays, though the hit is still reported.
    if (hit.code == 0) hit.code = 14;
    return true;
}

bool DMHook::OnLButtonDown(UINT, POINT point, HitRecord& hit) {
    if (!HitMarker(point)) return false;
    // Only a record already at 14 advances to 15; with another code the press still returns true
    // and leaves the code alone.
    if (hit.code == 14) hit.code = 15;
    return true;
}

bool DMHook::OnLButtonUp(UINT, POINT point, HitRecord&) { return HitMarker(point); }

// Brings the window point into region coordinates and tests it there. With point (100,60), view
// origin (20,0) and hit location (110,50), the region is asked about (8,8). IsShown is virtual, so
// an input hook without a data type is never hit.
bool DMHook::HitMarker(POINT point) {
    if (!IsShown()) return false;
    POINT origin = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    POINT loc = HitLocation();
    int x = point.x + origin.x - loc.x - 2;
    int y = point.y + origin.y - loc.y - 2;
    // The marker's bounds first: most hooks lie far from the point.
    const RECT& b = MarkerBounds();
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
    if (!PtInRegion(MarkerRegion(), x, y)) return false;
    return !(m_operator && m_operator->InClosedGroup());
}

const RECT& DMHook::MarkerBounds() {
    // The separate flag is needed because both counts start at 0 and would match before the bounds
    // were ever read.
    if (!m_markerBoundsValid || m_markerBoundsSerial != m_layoutSerial) {
        m_markerBounds = RECT{0, 0, 0, 0};
        GetRgnBox(MarkerRegion(), &m_markerBounds);
        m_markerBoundsSerial = m_layoutSerial;
        m_markerBoundsValid = true;
    }
    return m_markerBounds;
}

RECT DMHook::MarkerHitBounds() {
    POINT loc = HitLocation();
    // Uses the same location and the same shift by 2 as HitMarker; change them together, or the
    // rectangle no longer encloses the points that can hit.
    RECT r = MarkerBounds();
    OffsetRect(&r, loc.x + 2, loc.y + 2);
    return r;
}

POINT DMHook::HitLocation() {
    // The hook lies at a fixed offset from its box's layout origin, given
    // the box's stored state and layout and the hook's own shape.
    POINT boxOrigin;
    std::uint64_t placement = 0;
    // Without a placement from the box there is no key to compare, so the location is worked out
    // afresh and not kept.
    if (!m_operator || !m_operator->GetPlacement(boxOrigin, placement)) return GetLocation();
    if (!m_kept.valid || m_kept.serial != m_layoutSerial || m_kept.placement != placement ||
        m_kept.origin.x != boxOrigin.x || m_kept.origin.y != boxOrigin.y) {
        m_kept.location = GetLocation();
        m_kept.serial = m_layoutSerial;
        m_kept.placement = placement;
        m_kept.origin = boxOrigin;
        m_kept.valid = true;
    }
    return m_kept.location;
}

// Invalidates the old rectangle while the hook still lies there, then lets the box store the new
// place. UpdateLayout rebuilds and invalidates the new rectangle, and the wires come last because
// their end points depend on the finished shape.
void DMHook::SetLocation(POINT windowPoint, bool) {
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    POINT origin = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    SetMarkerLocation(POINT{windowPoint.x + origin.x, windowPoint.y + origin.y});
    UpdateLayout();
    UpdateWires();
}

void DMHook::UpdateWires() {
    for (int i = 0; i < NumLinkedItems(); ++i)
        if (DMWire* wire = GetLinkedItem(i)) wire->UpdateEndPoints();
}

ReferenceTarget* DMHook::GetLinkedSubOperator(int i) {
    DMWire* wire = GetLinkedItem(i);
    if (!wire) return nullptr;
    // The other end is whichever hook of the wire is not this one, so the lookup works from either
    // side.
    DMHook* other = wire->GetSourceHook() == this ? wire->GetTargetHook() : wire->GetSourceHook();
    DMOperator* op = other ? other->GetOperator() : nullptr;
    return op ? op->GetSubOperator(0) : nullptr;
}

// The order of a and b does not matter. A null hook counts as neither kind, and out and in are
// left unset on false.
bool DMHook::Orient(DMHook* a, DMHook* b, DMHook*& out, DMHook*& in) {
    auto isOut = [](DMHook* h) { return h && h->IsKindOf(RUNTIME_CLASS(DMOutputHook)); };
    auto isIn = [](DMHook* h) {
        return h && (h->IsKindOf(RUNTIME_CLASS(DMInputHook)) || h->IsKindOf(RUNTIME_CLASS(DMFilterHook)));
    };
    if (isOut(a) && isIn(b)) {
        out = a;
        in = b;
        return true;
    }
    if (isIn(a) && isOut(b)) {
        out = b;
        in = a;
        return true;
    }
    return false;
}

// A pair that cannot be checked, because a hook, box or member is absent, counts as a loop, so
// both link tests refuse it.
bool DMHook::MakesLoop(DMHook* other) {
    DMHook *out = nullptr, *in = nullptr;
    if (!Orient(this, other, out, in)) return true;
    DMOperator* so = out->GetOperator();
    DMOperator* to = in->GetOperator();
    if (!so || !to || so->NumViewItems() <= 0) return true;
    ReferenceTarget* source = so->GetSubOperator(so->NumViewItems() - 1);
    ReferenceTarget* target = to->GetSubOperator(0);
    if (!source || !target) return true;
    // The input side would hold the reference, so the source is tested with the target as its
    // would-be holder.
    return source->TestForLoop(FOREVER, target) != REF_SUCCEED;
}

bool DMHook::CanLinkExact(DMHook* other) {
    // Two hooks without a box also compare equal here and are refused.
    if (!other || other->GetOperator() == m_operator) return false;
    DMHook *out = nullptr, *in = nullptr;
    if (!Orient(this, other, out, in)) return false;
    if (out->GetDataType() != in->GetDataType()) return false;
    return !MakesLoop(other);
}

bool DMHook::CanLinkConverted(DMHook* other) {
    if (!other || other->GetOperator() == m_operator) return false;
    DMHook *out = nullptr, *in = nullptr;
    if (!Orient(this, other, out, in)) return false;
    CVNRawDataType from = out->GetDataType(), to = in->GetDataType();
    // Equal types belong to CanLinkExact, so at most one of the two tests accepts a given pair.
    if (from == to || !CanConvertDataType(from, to)) return false;
    return !MakesLoop(other);
}

void DMHook::SetMarkerLocation(POINT mapPoint) {
    if (!m_operator) return;
    // An unflipped output marker hangs below its box and a flipped input or filter marker does
    // too, so the far end of the stem lies above it. For a marker at y = 100, an unflipped output
    // passes 96 (stem 4) and an unflipped input passes 112 (stem 12).
    bool up = IsKindOf(RUNTIME_CLASS(DMOutputHook)) ? !IsFlipped() : IsFlipped();
    // The point given is the marker; the owner wants the stem's far end.
    POINT shifted{mapPoint.x, up ? mapPoint.y - m_stemLength : mapPoint.y + m_stemLength};
    m_operator->SetHookLocation(this, shifted);
}

// ---- input hooks ----

DMInputHook::DMInputHook(DataMap* owner, DMOperator* op) : DMHook(owner, op, 12) {}

DMItem* DMInputHook::GetLink(int index) {
    if (index == 0) return m_operator;
    if (index == 1) return m_wire;
    return nullptr;
}

CStr DMInputHook::GetLabel() {
    CStr label(GetStringOrEmpty(IDS_DV_INPUT_OF));
    label += DMHook::GetLabel();
    return label;
}

bool DMInputHook::IsWireSelected() {
    IPDViewItem* s = Member0();
    // The selection is stored in the box's member 0 under this hook's index; the hook keeps no
    // copy.
    return s && s->GetInputWireSelected(GetHookIndex());
}

void DMInputHook::SetWireSelected(bool on) {
    if (IPDViewItem* s = Member0()) s->SetInputWireSelected(GetHookIndex(), on);
}

bool DMInputHook::IsShown() { return m_shown && GetDataType() != CVNRawDataType::Undef; }

CVNRawDataType DMInputHook::GetDataType() {
    IPDViewItem* s = Member0();
    return s ? s->GetInputType(GetHookIndex()) : CVNRawDataType::Undef;
}

POINT DMInputHook::ShapeOrigin() { return Add(GetLocation(), POINT{2, 2}); }

// Lays out the stem from marker to foot, with x shifted so that neither the marker's circle of
// radius 7 nor the foot falls below 0. For offset (20,0), unflipped, marker (20,7) and foot (0,19)
// are joined through the corner (0,7).
void DMInputHook::BuildShape() {
    POINT rel = GetRelativeLocation();
    int rx = rel.x, ry = rel.y, h = m_stemLength;
    bool flipped = IsFlipped();
    int m = rx > 7 ? rx : 7;
    int footX = m - rx;
    POINT marker{m, flipped ? h + ry : 7};
    POINT foot{footX, flipped ? 0 : 7 + h + ry};
    m_stem.clear();
    if (rx == 0) {
        m_stem = {marker, foot};
    } else if (rx > 8 || rx < -8) {
        m_stem = {marker, POINT{footX, marker.y}, foot};
    } else {
        // With a sideways offset of 1 to 8 a corner at marker height would lie inside or at the
        // edge of the circle, so the jog is put between circle and foot. For offset (4,0),
        // unflipped, half is 2 and the stem runs (7,7), (7,16), (3,16), (3,19). The max keeps half
        // from going negative when the marker is close to the socket.
        int half = std::max(0, h + ry - 7) / 2;
        int j = flipped ? half : 14 + half;
        m_stem = {marker, POINT{m, j}, POINT{footX, j}, foot};
    }
}

void DMInputHook::BuildMarkerRegion() {
    POINT c = m_stem.empty() ? POINT{0, 0} : m_stem[0];
    Replace(m_marker, CreateEllipticRgn(c.x - 8, c.y - 8, c.x + 8, c.y + 8));
}

POINT DMInputHook::GetLocation() {
    if (!m_operator) return POINT{0, 0};
    POINT a = m_operator->GetHookAnchor(this);
    int rx = GetRelativeLocation().x;
    // Undoes the shift made in BuildShape, so the foot's x lands on the anchor: for rx = 0, a.x -
    // 9 plus the origin's 2 and the foot's 7 is a.x. The bounds of 7 here and there must stay
    // equal.
    int x = rx > 7 ? a.x - 2 : a.x + rx - 9;
    int y = IsFlipped() ? a.y - (m_stemLength - 9) : a.y - OutlineHeight();
    return POINT{x, y};
}

POINT DMInputHook::GetTipPoint() {
    POINT marker = m_stem.empty() ? POINT{0, 0} : m_stem[0];
    return Add(ShapeOrigin(), marker);
}

POINT DMInputHook::GetWirePoint(const POINT* points, int count, bool fromEnd) {
    return Add(GetTipPoint(), RimOffset(points, count, fromEnd, GetMarkerSize()));
}

// ---- output hooks ----

DMOutputHook::DMOutputHook(DataMap* owner, DMOperator* op) : DMHook(owner, op, 4) {}

DMItem* DMOutputHook::GetLink(int index) {
    if (index == 0) return m_operator;
    // Link 0 is the box, so wire i is link i + 1.
    if (index >= 1 && index <= int(m_wires.size())) return m_wires[size_t(index - 1)];
    return nullptr;
}

CStr DMOutputHook::GetLabel() {
    CStr label(GetStringOrEmpty(IDS_DV_OUTPUT_OF));
    label += DMHook::GetLabel();
    return label;
}

DMWire* DMOutputHook::GetLinkedItem(int i) { return i >= 0 && i < int(m_wires.size()) ? m_wires[size_t(i)] : nullptr; }

CVNRawDataType DMOutputHook::GetDataType() {
    IPDViewItem* s = LastMember();
    return s ? s->GetOutputType() : CVNRawDataType::Undef;
}

// The marker lies below the foot when unflipped and above it when flipped. The stem has three
// points even for a straight drop: offset (0,0), unflipped, gives (3,6), (3,6), (3,0), and the
// repeated point merely adds a small square to the outline.
void DMOutputHook::BuildShape() {
    POINT rel = GetRelativeLocation();
    int rx = rel.x, ry = rel.y, h = m_stemLength;
    bool flipped = IsFlipped();
    int m = rx > 2 ? rx + 1 : 3;
    int footX = m - rx;
    POINT marker{m, flipped ? 2 : h + ry + 2};
    POINT foot{footX, flipped ? h + ry + 4 : 0};
    m_stem = {marker, POINT{footX, marker.y}, foot};
}

void DMOutputHook::BuildMarkerRegion() {
    POINT c = m_stem.empty() ? POINT{0, 0} : m_stem[0];
    // The hit circle is built with radius 5 although wires end 2 from the centre, which leaves a
    // small dot easier to catch.
    Replace(m_marker, CreateEllipticRgn(c.x - 5, c.y - 5, c.x + 5, c.y + 5));
}

POINT DMOutputHook::GetLocation() {
    if (!m_operator) return POINT{0, 0};
    POINT a = m_operator->GetHookAnchor(this);
    int rx = GetRelativeLocation().x;
    // Mirrors the shift in BuildShape: rx = 0 gives a.x - 3, and the foot at 3 brings it back to
    // a.x.
    int x = rx > 2 ? a.x - 1 : a.x + rx - 3;
    int y = IsFlipped() ? a.y - (OutlineHeight() - 2) : a.y - 1;
    return POINT{x, y};
}

POINT DMOutputHook::GetTipPoint() {
    POINT marker = m_stem.empty() ? POINT{0, 0} : m_stem[0];
    return Add(GetLocation(), marker);
}

POINT DMOutputHook::GetWirePoint(const POINT* points, int count, bool fromEnd) {
    return Add(GetTipPoint(), RimOffset(points, count, fromEnd, GetMarkerSize()));
}

// ---- filter hooks ----

DMFilterHook::DMFilterHook(DataMap* owner, DMOperator* op) : DMHook(owner, op, 4) { m_shown = false; }

DMItem* DMFilterHook::GetLink(int index) {
    if (index == 0) return m_operator;
    if (index == 1) return m_wire;
    return nullptr;
}

CStr DMFilterHook::GetLabel() {
    CStr label(GetStringOrEmpty(IDS_DV_FILTER_OF));
    label += DMHook::GetLabel();
    return label;
}

bool DMFilterHook::IsWireSelected() {
    IPDViewItem* s = Member0();
    return s && s->GetFilterWireSelected();
}

void DMFilterHook::SetWireSelected(bool on) {
    if (IPDViewItem* s = Member0()) s->SetFilterWireSelected(on);
}

// Builds stem and triangle together, with the base on the side away from the foot. Offset (0,0),
// unflipped, gives apex (9,16), base corners (2,1) and (16,1), and foot (9,20); flipped, the apex
// moves to y = 3, the base to 18 and the foot to 0.
void DMFilterHook::BuildShape() {
    POINT rel = GetRelativeLocation();
    int rx = rel.x, ry = rel.y, h = m_stemLength;
    bool flipped = IsFlipped();
    int m = rx > 7 ? rx + 2 : 9;
    int footX = m - rx;
    POINT apex{m, flipped ? h + ry - 1 : 16};
    POINT foot{footX, flipped ? 0 : 16 + h + ry};
    m_stem = {apex, POINT{footX, apex.y}, foot};
    int base = flipped ? apex.y + 15 : 1;
    m_triangle[0] = apex;
    m_triangle[1] = POINT{apex.x - 7, base};
    m_triangle[2] = POINT{apex.x + 7, base};
    // The apex is repeated so that the four points form a closed line.
    m_triangle[3] = apex;
}

void DMFilterHook::BuildMarkerRegion() {
    // A polygon region leaves out its right and bottom edges, hence the extra pixel at the right
    // corner and below the apex.
    POINT pts[3] = {POINT{m_triangle[0].x, m_triangle[0].y + 1}, m_triangle[1],
                    POINT{m_triangle[2].x + 1, m_triangle[2].y}};
    Replace(m_marker, CreatePolygonRgn(pts, 3, WINDING));
}

POINT DMFilterHook::GetLocation() {
    if (!m_operator) return POINT{0, 0};
    POINT a = m_operator->GetHookAnchor(this);
    int rx = GetRelativeLocation().x;
    // Again the foot's x comes out at the anchor: for rx = 20 it is 2 in the shape and the
    // location is a.x - 2.
    int x = rx > 7 ? a.x - 2 : a.x + rx - 9;
    int y = IsFlipped() ? a.y : a.y - (OutlineHeight() - 1);
    return POINT{x, y};
}

POINT DMFilterHook::GetTipPoint() {
    const POINT* t = m_triangle;
    // The middle of the triangle's bounding box: (9,8) for apex (9,16) and base corners (2,1) and
    // (16,1).
    return Add(GetLocation(), POINT{(t[1].x + t[2].x) / 2, (t[1].y + t[0].y) / 2});
}

POINT DMFilterHook::GetWirePoint(const POINT* points, int count, bool fromEnd) {
    POINT loc = GetLocation();
    POINT d{0, 0};
    if (!points || !FirstSegment(points, count, fromEnd, d)) return loc;
    const POINT* t = m_triangle;
    auto mid = [](POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    POINT p;
    if (d.x != 0 && d.y != 0) {
        p = d.x > 0 ? t[1] : POINT{t[2].x, t[1].y};
    } else if (d.y == 0) {
        // A level segment meets the middle of the slanted side it leaves from: for that same
        // triangle, (5,8) going left and (12,8) going right, with halves cut off.
        p = d.x < 0 ? mid(t[0], t[1]) : mid(t[0], t[2]);
    } else {
        // The base is at the top when unflipped and at the bottom when flipped, so the sign to
        // test changes with it. A vertical segment leaving on the base side starts at the base's
        // middle, otherwise at the apex.
        bool towardBase = IsFlipped() ? d.y > 0 : d.y < 0;
        p = towardBase ? mid(t[1], t[2]) : t[0];
    }
    return Add(loc, p);
}

// ---- linking ----

namespace {
// The sub-operator at the output end of a wire (the source box's last member).
ReferenceTarget* SourceOf(DMWire* wire) {
    DMHook* out = wire ? wire->GetSourceHook() : nullptr;
    DMOperator* op = out ? out->GetOperator() : nullptr;
    return op && op->NumViewItems() > 0 ? op->GetSubOperator(op->NumViewItems() - 1) : nullptr;
}
}  // namespace

// The wire must already know its source hook: SourceOf returns null for a wire without one, and
// that null would be written as the input's node.
void DMInputHook::Connect(DMWire* wire) {
    m_wire = wire;
    LinksChanged();
    if (IPDViewItem* s = Member0()) s->SetInputNode(GetHookIndex(), SourceOf(wire));
}

void DMInputHook::Disconnect(bool inCore, int) {
    m_wire = nullptr;
    LinksChanged();
    // Without inCore only the view's pointer is dropped; the core link and the hook's visibility
    // stay as they are.
    if (!inCore) return;
    IPDViewItem* s = Member0();
    if (s) s->SetInputNode(GetHookIndex(), nullptr);
    if (s && !s->GetOpen()) {
        // Must come before m_shown is cleared, since GetRect is empty for a hidden hook and the
        // old figure would not be repainted.
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
        m_shown = false;
        if (m_operator) m_operator->UpdateLayout();
    }
}

void DMInputHook::DisconnectItem(bool inCore, DMWire*) {
    m_wire = nullptr;
    LinksChanged();
    if (inCore)
        if (IPDViewItem* s = Member0()) s->SetInputNode(GetHookIndex(), nullptr);
}

void DMFilterHook::Connect(DMWire* wire) {
    m_wire = wire;
    LinksChanged();
    if (IPDViewItem* s = Member0()) s->SetFilterNode(SourceOf(wire));
}

// Unlike the input hook, this one hides whether or not member 0 is open; being open only spares
// the box a new layout.
void DMFilterHook::Disconnect(bool inCore, int) {
    m_wire = nullptr;
    LinksChanged();
    if (!inCore) return;
    IPDViewItem* s = Member0();
    if (s) s->SetFilterNode(nullptr);
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    m_shown = false;
    if (s && !s->GetOpen() && m_operator) m_operator->UpdateLayout();
}

void DMFilterHook::DisconnectItem(bool inCore, DMWire*) {
    m_wire = nullptr;
    LinksChanged();
    if (inCore)
        if (IPDViewItem* s = Member0()) s->SetFilterNode(nullptr);
}

// Writes nothing to the core, as the link is stored on the input or filter side. That hook needs
// its own Connect call.
void DMOutputHook::Connect(DMWire* wire) {
    if (wire) m_wires.push_back(wire);
    LinksChanged();
}

void DMOutputHook::Disconnect(bool, int i) {
    // Later wires move down by one index, so a loop that drops several by index should run from
    // the end. An index out of range removes nothing.
    if (i >= 0 && i < int(m_wires.size())) m_wires.erase(m_wires.begin() + i);
    LinksChanged();
}

void DMOutputHook::DisconnectItem(bool, DMWire* wire) {
    auto it = std::find(m_wires.begin(), m_wires.end(), wire);
    // A wire that is not in the list is ignored, so dropping it twice does no harm to the others.
    if (it != m_wires.end()) m_wires.erase(it);
    LinksChanged();
}

}  // namespace RADudeda
