// Wires: path, ends, selection, colour, hit tests and the pieces that draw
// jumps where later wires cross.
#include "dataoperator/dataview/items/DMWire.h"

#include <algorithm>

#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

// Builds the polyline of one connection and answers questions about it: bounds, hits, colour,
// groups and jump pieces. RouteWire fills m_points from the hooks' tips, PlaceEnds then moves the
// first and last point, and UpdateJumps derives m_pieces from m_points and m_crossings. A changed
// path needs these steps in that order, and the pieces stay as they were until UpdateJumps or
// SetCrossings runs again. Selection is kept by the target hook, so a wire without one is not
// selected. Delete destroys the object, so its caller must not touch the wire afterwards.
IMPLEMENT_DYNAMIC(DMWire, DMItem)

namespace {

using wire_routing::Contains;

}  // namespace

// The path is complete before either hook receives this pointer in Connect, and GetRect needs the
// points to name the area to redraw. Either hook may be null.
DMWire::DMWire(DataMap* owner, DMHook* source, DMHook* target) : DMItem(owner), m_source(source), m_target(target) {
    UpdateLayout();
    PlaceEnds();
    UpdateJumps();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    if (m_source) m_source->Connect(this);
    if (m_target) m_target->Connect(this);
}

DMWire::~DMWire() = default;

void DMWire::UpdateLayout() { RouteWire(nullptr); }

// Replaces the whole path, which undoes an earlier PlaceEnds; a missing hook counts as a tip at
// (0, 0).
void DMWire::RouteWire(const ObstacleSearchCallback* obstacles) {
    DMOperator* from = m_source ? m_source->GetOperator() : nullptr;
    DMOperator* to = m_target ? m_target->GetOperator() : nullptr;
    wire_routing::WireEnds ends;
    ends.p0 = m_source ? m_source->GetTipPoint() : POINT{0, 0};
    ends.p1 = m_target ? m_target->GetTipPoint() : POINT{0, 0};
    // A hook without a box routes as if its box were its tip.
    ends.a = wire_routing::EndRect(from ? from->GetRect() : RECT{ends.p0.x, ends.p0.y, ends.p0.x, ends.p0.y}, ends.p0);
    ends.b = wire_routing::EndRect(to ? to->GetRect() : RECT{ends.p1.x, ends.p1.y, ends.p1.x, ends.p1.y}, ends.p1);
    ends.fromFlipped = m_source && m_source->IsFlipped();
    ends.toFlipped = m_target && m_target->IsFlipped();
    ItemObstacleProbe probe(m_owner, from, to, obstacles);
    m_points = wire_routing::Route(ends, probe);
    PlacesChanged();
}

void DMWire::PlaceEnds() {
    if (m_points.empty()) return;
    // Both hooks are given this copy of the routed path. Without it the target hook would see a
    // first point that the source hook had already moved.
    std::vector<POINT> path = m_points;
    if (m_source) m_points.front() = m_source->GetWirePoint(path.data(), int(path.size()), false);
    if (m_target) m_points.back() = m_target->GetWirePoint(path.data(), int(path.size()), true);
    PlacesChanged();
}

// The rectangle is read after both steps, so the invalidated area is that of the new path.
// Crossings and pieces are not refreshed here.
void DMWire::UpdateEndPoints(const ObstacleSearchCallback* obstacles) {
    RouteWire(obstacles);
    PlaceEnds();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMWire::Delete(bool inCore) {
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    // The groups around either end may keep this wire as their bottom item.
    for (DMHook* end : {m_source, m_target})
        if (end && end->GetOperator()) end->GetOperator()->ClearGroupCaches();
    // An edit may cut the only link between a box and the entry that reaches
    // it: that box then gets an entry of its own, or the window would never
    // reach (draw, hit or delete) it again. Only a box the window reached
    // before counts: the edits that drop and rebuild entries themselves
    // (rewiring, cutting) take the entry away first. Rebuilding the items
    // (inCore false) deletes the boxes as well.
    DataMap* map = m_owner;
    // The map and both boxes are copied into locals because they are needed after the wire has
    // been destroyed.
    DMOperator* ends[2] = {m_source ? m_source->GetOperator() : nullptr, m_target ? m_target->GetOperator() : nullptr};
    bool reached[2] = {false, false};
    auto reaches = [map](DMOperator* box) {
        GraphByItemSearchCallback reach(box, RUNTIME_CLASS(DMOperator), 1);
        return map->ApplyCallback(&reach) != 0;
    };
    // Reachability must be recorded while the link still exists. A wire that starts and ends on
    // the same box asks about it once.
    if (inCore && map)
        for (int k = 0; k < 2; ++k) reached[k] = ends[k] && (k == 0 || ends[1] != ends[0]) && reaches(ends[k]);
    if (m_source) m_source->DisconnectItem(inCore, this);
    if (m_target) m_target->Disconnect(inCore, 0);
    // From here on no member may be used; the lambda holds its own copy of the map pointer, not
    // this.
    delete this;
    // The second box is tested after the first may have got its entry, so a box that the new entry
    // already reaches gets none of its own.
    for (int k = 0; k < 2; ++k)
        if (reached[k] && !reaches(ends[k])) map->AppendItemGraph(ends[k]);
}

// Grows a rectangle point by point, then adds a margin of 5 on all sides. The points (10,10),
// (10,40), (60,40) give 10,10,60,40 and so 5,5,65,45. An empty path gives an empty rectangle
// without the margin.
RECT DMWire::GetRect() {
    if (m_points.empty()) return RECT{0, 0, 0, 0};
    RECT r{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    for (size_t i = 1; i < m_points.size(); ++i) {
        POINT p = m_points[i];
        if (Contains(r, p)) continue;
        if (p.x < r.left)
            r.left = p.x;
        else
            r.right = std::max<LONG>(r.right, p.x);
        if (p.y < r.top)
            r.top = p.y;
        else
            r.bottom = std::max<LONG>(r.bottom, p.y);
    }
    InflateRect(&r, 5, 5);
    return r;
}

bool DMWire::IntersectsRect(const RECT& box) {
    // Writing i + 1 < size() instead of i < size() - 1 keeps the unsigned count from wrapping
    // round on an empty path.
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        if (ClassifySegment(box, m_points[i], m_points[i + 1]) != kSegmentOutside) return true;
    return false;
}

// Matches vertical and horizontal segments, up to 2 units to either side and strictly between
// their ends. On a segment from (10,10) to (10,40) the point (12,30) hits and (13,30) does not.
bool DMWire::HitTestPolyline(POINT p) {
    for (size_t i = 0; i + 1 < m_points.size(); ++i) {
        POINT s = m_points[i], e = m_points[i + 1];
        if (s.x == e.x && std::abs(p.x - s.x) <= 2 && std::min(s.y, e.y) < p.y && p.y < std::max(s.y, e.y))
            return true;
        if (s.y == e.y && std::abs(p.y - s.y) <= 2 && std::min(s.x, e.x) < p.x && p.x < std::max(s.x, e.x))
            return true;
    }
    return false;
}

// Window points become map points by adding the view origin. The grow value widens just the
// rectangle check that comes first; how near the line counts is settled by HitTestPolyline.
bool DMWire::Hit(POINT windowPoint, int grow) {
    POINT view = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    POINT p{windowPoint.x + view.x, windowPoint.y + view.y};
    RECT r = GetRect();
    InflateRect(&r, grow, grow);
    return Contains(r, p) && HitTestPolyline(p);
}

bool DMWire::OnLButtonUp(UINT, POINT point, HitRecord&) { return Hit(point, 3); }
bool DMWire::OnLButtonDown(UINT, POINT point, HitRecord&) { return Hit(point, 3); }
bool DMWire::OnRButtonUp(UINT, POINT point, HitRecord&) { return Hit(point, 0); }

bool DMWire::OnRButtonDown(UINT, POINT point, HitRecord& hit) {
    if (!Hit(point, 3)) return false;
    // The code is written on a hit alone, so after a miss the record still holds what it held
    // before.
    hit.code = 18;
    return true;
}

bool DMWire::IsSelected() { return m_target && m_target->IsWireSelected(); }

// The undo step is opened before the flag changes, so that the change falls inside it. Deselect
// returns early for an unselected wire and so opens no step for nothing.
void DMWire::Select(bool select, bool undo) {
    DataViewUndoStep step(m_owner, undo);
    if (m_target) m_target->SetWireSelected(select);
    step.Accept(select ? IDS_DV_SELECT_SUBOP : IDS_DV_DESELECT_SUBOP);
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMWire::Deselect(bool undo) {
    if (!m_target || !m_target->IsWireSelected()) return;
    Select(false, undo);
}

// Lists the source box's groups first, then those of the target box not yet listed. A group that
// holds both ends counts once, and NumGroups relies on that.
std::vector<DMGroup*> DMWire::GroupUnion() {
    std::vector<DMGroup*> list;
    for (DMHook* hook : {m_source, m_target}) {
        DMOperator* op = hook ? hook->GetOperator() : nullptr;
        if (!op) continue;
        for (int i = 0; i < op->NumGroups(); ++i) {
            DMGroup* g = op->GetGroup(i, false);
            if (std::find(list.begin(), list.end(), g) == list.end()) list.push_back(g);
        }
    }
    return list;
}

int DMWire::NumGroups() { return int(GroupUnion().size()); }

DMGroup* DMWire::GetGroup(int index, bool sorted) {
    DMOperator* s = m_source ? m_source->GetOperator() : nullptr;
    DMOperator* t = m_target ? m_target->GetOperator() : nullptr;
    int ns = s ? s->NumGroups() : 0, nt = t ? t->NumGroups() : 0;
    // When one box alone has groups, it answers itself, including for an index out of range. The
    // merged list is needed only if both have some; with none at all it is empty and the result is
    // null.
    if (ns > 0 && nt == 0) return s->GetGroup(index, sorted);
    if (nt > 0 && ns == 0) return t->GetGroup(index, sorted);
    std::vector<DMGroup*> list = GroupUnion();
    if (index < 0 || index >= int(list.size())) return nullptr;
    if (!sorted || list.size() == 1) return list[size_t(index)];
    // Fewest nested groups first. The ends may lie in two hierarchies, so a
    // group's depth (its parent count) says nothing about its place among
    // the groups of the other end: the groups inside each one do.
    std::vector<int> counts;
    for (DMGroup* g : list) {
        std::vector<DMGroup*> inside;
        if (g) g->CollectMemberGroups(inside);
        counts.push_back(int(inside.size()));
    }
    // Exchange sort by count: 2,0,1 becomes 0,2,1 and then 0,1,2. Groups and counts must be
    // swapped together, as they are matched by index.
    for (size_t j = 0; j < list.size(); ++j)
        for (size_t k = j + 1; k < list.size(); ++k)
            if (counts[k] < counts[j]) {
                std::swap(list[j], list[k]);
                std::swap(counts[j], counts[k]);
            }
    return list[size_t(index)];
}

DMItem* DMWire::GetLink(int index) {
    if (index == 0) return m_source;
    if (index == 1) return m_target;
    return nullptr;
}

CStr DMWire::GetLabel() {
    CStr label(GetStringOrEmpty(IDS_DV_WIRE_FROM));
    if (m_source) label += m_source->GetLabel();
    label += GetStringOrEmpty(IDS_DV_WIRE_TO);
    if (m_target) label += m_target->GetLabel();
    return label;
}

// Compares what the source's last item puts out with what the target's first item takes at this
// hook. Different types give 0x0000FF, which is red because COLORREF keeps red in the lowest byte.
// Two undefined types are equal and get their normal line colour.
COLORREF DMWire::GetColor() {
    if (IsSelected()) return 0x52EBF7;
    DMOperator* s = m_source ? m_source->GetOperator() : nullptr;
    DMOperator* t = m_target ? m_target->GetOperator() : nullptr;
    IPDViewItem* last = s && s->NumViewItems() > 0 ? s->GetViewItem(s->NumViewItems() - 1) : nullptr;
    CVNRawDataType from = last ? last->GetOutputType() : CVNRawDataType::Undef;
    CVNRawDataType to = CVNRawDataType::Undef;
    if (t) {
        int index = t->GetHookIndex(m_target);
        // Index -2 is the filter hook, which takes a Bool whatever the item's inputs are.
        if (index == -2)
            to = CVNRawDataType::Bool;
        else if (IPDViewItem* first = t->GetViewItem(0))
            to = first->GetInputType(index);
    }
    return from == to ? from.LineColor() : 0x0000FF;
}

// ---- jumps ----

bool DMWire::SetCrossings(const std::vector<POINT>& crossings) {
    m_crossings = crossings;
    return UpdateJumps();
}

bool DMWire::UpdateJumps() {
    m_pieces.clear();
    if (m_crossings.empty()) return false;
    bool split = false;
    // The |= does not short-circuit, so BuildSegmentPieces runs for all segments and appends their
    // pieces even after one has reported a split.
    for (int i = 0; i + 1 < int(m_points.size()); ++i) split |= BuildSegmentPieces(i, m_pieces);
    if (!split) m_pieces.clear();
    return split;
}

// Keeps the crossings strictly inside the segment. A segment of zero length counts as vertical,
// can hold none and stays one piece.
bool DMWire::BuildSegmentPieces(int i, std::vector<WirePiece>& out) {
    POINT s = m_points[size_t(i)], e = m_points[size_t(i) + 1];
    bool vertical = s.x == e.x;
    std::vector<POINT> on;
    for (POINT c : m_crossings) {
        if (vertical && c.x == s.x && std::min(s.y, e.y) < c.y && c.y < std::max(s.y, e.y)) on.push_back(c);
        if (!vertical && c.y == s.y && std::min(s.x, e.x) < c.x && c.x < std::max(s.x, e.x)) on.push_back(c);
    }
    auto along = [vertical](POINT p) { return vertical ? p.y : p.x; };
    bool increasing = along(e) > along(s);
    // Crossings are taken in the direction of the path, since the order decides how close ones
    // share the space. With 50 and 53 on a path from 0 to 100, the jump 45 to 55 is made first and
    // 53 then falls inside it.
    std::stable_sort(on.begin(), on.end(),
                     [&](POINT a, POINT b) { return increasing ? along(a) < along(b) : along(a) > along(b); });
    std::vector<WirePiece> pieces{WirePiece{s, e, 1, vertical ? 0 : 1}};
    for (POINT c : on) SplitAtCrossing(pieces, c);
    out.insert(out.end(), pieces.begin(), pieces.end());
    return pieces.size() > 1;
}

// Cuts a jump of 5 units to either side out of the straight piece that holds the crossing. From 0
// to 100 with a crossing at 50 this leaves 0-45, the jump 45-55 and 55-100. A crossing inside an
// earlier jump finds no straight piece and changes nothing.
void DMWire::SplitAtCrossing(std::vector<WirePiece>& pieces, POINT c) {
    int found = -1;
    for (int k = 0; k < int(pieces.size()); ++k) {
        const WirePiece& p = pieces[size_t(k)];
        if (p.kind != 1) continue;
        bool horizontal = p.orientation == 1;
        int a = horizontal ? p.start.x : p.start.y, b = horizontal ? p.end.x : p.end.y, v = horizontal ? c.x : c.y;
        if (std::min(a, b) < v && v < std::max(a, b)) found = k;
    }
    if (found < 0) return;
    // Copied by value, because the erase below destroys the original.
    WirePiece piece = pieces[size_t(found)];
    bool horizontal = piece.orientation == 1;
    int a = horizontal ? piece.start.x : piece.start.y, b = horizontal ? piece.end.x : piece.end.y;
    int v = horizontal ? c.x : c.y;
    int d = a < b ? 1 : -1;
    auto at = [&](int value) {
        return horizontal ? POINT{value, piece.start.y} : POINT{piece.start.x, value};
    };
    // A jump never reaches beyond its piece: at the ends it is cut short and
    // the empty straight piece on that side is dropped.
    int jumpStart = v - 5 * d, jumpEnd = v + 5 * d;
    // For a crossing at 3 on 0 to 100 the jump would start at -2; it is cut to 0-8 and no straight
    // piece comes before it.
    bool atStart = d > 0 ? jumpStart <= a : jumpStart >= a;
    bool atEnd = d > 0 ? jumpEnd >= b : jumpEnd <= b;
    if (atStart) jumpStart = a;
    if (atEnd) jumpEnd = b;
    std::vector<WirePiece> replacement;
    if (!atStart) replacement.push_back(WirePiece{piece.start, at(jumpStart), 1, piece.orientation});
    replacement.push_back(WirePiece{at(jumpStart), at(jumpEnd), 2, piece.orientation});
    if (!atEnd) replacement.push_back(WirePiece{at(jumpEnd), piece.end, 1, piece.orientation});
    // The new parts go in where the old piece stood, so the list still runs from start to end.
    pieces.erase(pieces.begin() + found);
    pieces.insert(pieces.begin() + found, replacement.begin(), replacement.end());
}

}  // namespace RADudeda
