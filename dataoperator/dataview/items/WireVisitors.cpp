// The wire visitors: obstacles, crossings and the wire update.
#include "dataoperator/dataview/items/WireVisitors.h"

#include <algorithm>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

namespace RADudeda {

using namespace wire_routing;

// ---- obstacles ----

ObstacleSearchCallback::ObstacleSearchCallback() : GraphCallback(RUNTIME_CLASS(DMWire)) {}

// Has to run before the walk over the map, because Visit consults the list as items arrive.
// Without it the wire's own ends and what they link to would block every path. An item listed
// twice does no harm, as the list is only searched.
void ObstacleSearchCallback::CollectExclusions(DMItem* source, DMItem* target) {
    for (DMItem* end : {source, target}) {
        if (!end) continue;
        m_excluded.push_back(end);
        for (int i = 0; i < end->NumLinks(); ++i)
            if (DMItem* link = end->GetLink(i)) m_excluded.push_back(link);
    }
}

// Operators and hooks get the grown shapes that the routing arithmetic expects; other items count
// with their plain rectangle.
RECT ObstacleSearchCallback::ObstacleRect(DMItem* item) {
    RECT r = item->GetRect();
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        // The fixed buffer avoids an allocation for the usual box. With 20 links, 16 go into the
        // buffer and 4 into the vector.
        RECT hooks[16];
        std::vector<RECT> more;
        int n = item->NumLinks();
        for (int i = 0; i < n; ++i) {
            DMItem* link = item->GetLink(i);
            RECT h = link ? link->GetRect() : RECT{0, 0, 0, 0};
            if (i < 16)
                hooks[i] = h;
            else
                more.push_back(h);
        }
        RECT o = OperatorObstacle(r, hooks, std::min(n, 16));
        if (!more.empty()) {
            // A box with more sockets than the buffer: the rest against the
            // same grown box.
            RECT grown = Grow(r, 8, 8);
            // Tested against the grown box and not against o, as OperatorObstacle does, so the
            // split at 16 does not affect the result.
            for (const RECT& h : more) {
                RECT g = Grow(h, 5, 5);
                if (Overlaps(g, grown)) o = Unite(o, g);
            }
        }
        return o;
    }
    if (item->IsKindOf(RUNTIME_CLASS(DMHook))) {
        DMOperator* op = static_cast<DMHook*>(item)->GetOperator();
        return op ? HookObstacle(r, op->GetRect()) : Grow(r, 5, 5);
    }
    return r;
}

// Accept is used the other way round here: the filter class is DMWire and what passes it is
// skipped, so wires never block wires. m_items and m_obstacles must grow together, since
// ItemObstacleProbe matches them by index.
BYTE ObstacleSearchCallback::Visit(DMItem* item) {
    if (!item || Accept(item)) return 0;
    if (std::find(m_excluded.begin(), m_excluded.end(), item) != m_excluded.end()) return 0;
    m_items.push_back(item);
    m_obstacles.push_back(ObstacleRect(item));
    return 0;
}

ItemObstacleProbe::ItemObstacleProbe(DataMap* map, DMItem* source, DMItem* target,
                                     const ObstacleSearchCallback* shared)
    : m_map(map), m_source(source), m_target(target), m_shared(shared) {}

// The obstacles are gathered on the first probe and kept for the later ones, so all attempts of
// one routing see the same picture. Items moved afterwards go unnoticed by this object.
ProbeResult ItemObstacleProbe::Probe(const POINT* path, int count) {
    if (!m_gathered) {
        m_gathered = true;
        ObstacleSearchCallback own;
        own.CollectExclusions(m_source, m_target);
        if (m_shared) {
            // The shared search was made for many wires and leaves out no ends, so this wire's own
            // ends and their links are filtered here. Its rectangles are reused and need not be
            // computed again.
            for (size_t i = 0; i < m_shared->m_items.size(); ++i)
                if (std::find(own.m_excluded.begin(), own.m_excluded.end(), m_shared->m_items[i]) ==
                    own.m_excluded.end())
                    m_obstacles.push_back(m_shared->m_obstacles[i]);
        } else if (m_map) {
            m_map->ApplyCallback(&own);
            m_obstacles.swap(own.m_obstacles);
        }
    }
    return RectProbe(m_obstacles).Probe(path, count);
}

// ---- crossings ----

WireCrossSearchCallback::WireCrossSearchCallback(DMWire* wire)
    : ItemUpdateCallback(RUNTIME_CLASS(DMWire), wire) {
    if (wire) SetWire(wire);
}

// Starts the search for another wire but leaves m_crossings alone. The caller has to empty it
// first, through Update or directly, or the new wire inherits the previous one's crossings.
void WireCrossSearchCallback::SetWire(DMWire* wire) {
    m_item = wire;
    m_filter = wire ? wire->GetRuntimeClass() : RUNTIME_CLASS(DMWire);
    m_reached = false;
    // The margin gives a straight wire an area. A rectangle such as {0, 50, 100, 50} has no height
    // and would intersect nothing; grown, it is {-2, 48, 102, 52}.
    m_wireRect = wire ? Grow(wire->GetRect(), 2, 2) : RECT{0, 0, 0, 0};
}

BYTE WireCrossSearchCallback::Visit(DMItem* item) {
    if (!Accept(item) || !m_item) return 0;
    // Wires up to and including the own one are passed over, so each pair is tested once and the
    // earlier wire of the walk carries the crossing. For the order a, b, c, wire a is tested
    // against b and c, b against c, and c against none.
    if (!m_reached) {
        if (item == m_item) m_reached = true;
        return 0;
    }
    auto* wire = static_cast<DMWire*>(m_item);
    auto* other = static_cast<DMWire*>(item);
    // Wires with the same first link start together and may share part of their run, so they are
    // not treated as crossing.
    if (other->GetLink(0) == wire->GetLink(0)) return 0;
    if (IsEmpty(Intersect(Grow(other->GetRect(), 2, 2), m_wireRect))) return 0;
    const std::vector<POINT>& a = wire->Points();
    const std::vector<POINT>& b = other->Points();
    return AppendCrossings(a.data(), int(a.size()), b.data(), int(b.size()), m_crossings) ? 1 : 0;
}

void WireCrossSearchCallback::Update(DataMap* map) {
    if (m_item) {
        auto* wire = static_cast<DMWire*>(m_item);
        wire->SetCrossings(m_crossings);
        // The wire may have been painted before its crossings were known (a
        // new wire is painted as it is made): its area is painted again, or
        // its straight run would stay under the bridges drawn over the wires
        // it crosses. The bridges rise a few pixels beside the run.
        if (map) map->InvalidateMapRect(Grow(wire->GetRect(), 8, 8));
    }
    m_crossings.clear();
}

// ---- the wire update ----

WireUpdateCallback::WireUpdateCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMWire)) {}

WireUpdateCallback::WireUpdateCallback(const std::vector<DMItem*>& items)
    : ItemUpdateCallback(RUNTIME_CLASS(DMWire)), m_items(items) {
    UpdateTrackRect(1);
}

WireUpdateCallback::WireUpdateCallback(DMItem* item) : ItemUpdateCallback(RUNTIME_CLASS(DMWire), item) {
    m_limited = true;
    m_affected = item ? Grow(GetItemWireRect(item), 1, 1) : RECT{0, 0, 0, 0};
}

// Replaces the tracked area with where the items are now; the old area is not merged in. With
// neither an item nor a list, the present area is just grown by the margin.
void WireUpdateCallback::UpdateTrackRect(int margin) {
    if (m_item) {
        m_affected = GetItemWireRect(m_item);
    } else if (!m_items.empty()) {
        RECT r{0, 0, 0, 0};
        for (DMItem* item : m_items)
            if (item) r = Unite(r, GetItemWireRect(item));
        m_affected = r;
    }
    m_limited = true;
    m_affected = Grow(m_affected, margin, margin);
    // The items moved: the obstacles are gathered again.
    m_obstacles.reset();
}

// Does more than measure: it also invalidates the area it returns, so each call causes a repaint.
RECT WireUpdateCallback::GetItemWireRect(DMItem* item) {
    RECT r = item->GetRect();
    auto addFirstWire = [&r](DMItem* hook) {
        if (DMItem* wire = hook->GetLink(1)) r = Unite(r, wire->GetRect());
    };
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        // The margins of 8 and 5 are those of the routing obstacles, so the area takes in the
        // space that wires keep clear of.
        r = Grow(r, 8, 8);
        for (int i = 0; i < item->NumLinks(); ++i) {
            DMItem* link = item->GetLink(i);
            // A hidden hook adds neither its own rectangle nor that of its wire.
            if (!link || !link->IsKindOf(RUNTIME_CLASS(DMHook)) || !static_cast<DMHook*>(link)->IsShown()) continue;
            r = Unite(r, Grow(link->GetRect(), 5, 5));
            addFirstWire(link);
        }
    } else if (item->IsKindOf(RUNTIME_CLASS(DMHook))) {
        r = Grow(r, 5, 5);
        if (DMOperator* op = static_cast<DMHook*>(item)->GetOperator()) r = Unite(r, Grow(op->GetRect(), 8, 8));
        addFirstWire(item);
    }
    if (DataMap* map = item->GetDataMap()) map->InvalidateMapRect(r);
    return r;
}

// One walk over the map serves all wires of a pass. The search carries no exclusions, because
// those differ from wire to wire. The callback owns the result, and the pointer is valid only
// until the next reset.
ObstacleSearchCallback* WireUpdateCallback::Obstacles(DataMap* map) {
    if (!m_obstacles) {
        m_obstacles = std::make_unique<ObstacleSearchCallback>();
        if (map) map->ApplyCallback(m_obstacles.get());
    }
    return m_obstacles.get();
}

BYTE WireUpdateCallback::Visit(DMItem* item) {
    DataMap* map = item ? item->GetDataMap() : nullptr;
    // Each application over the window starts at the root of its last entry:
    // what moved since the previous application is gathered again.
    if (m_graph && item == m_graph->m_root && map && map->NumItemGraphs() > 0 &&
        map->GetItemGraph(map->NumItemGraphs() - 1) == m_graph)
        m_obstacles.reset();
    if (!Accept(item)) return 0;
    auto* wire = static_cast<DMWire*>(item);
    if (m_limited) {
        RECT r = wire->GetRect();
        if (IsEmpty(Intersect(Grow(r, 2, 2), m_affected))) return 0;
        // The old area must be invalidated before UpdateEndPoints, which may change the wire's
        // rectangle. Update invalidates the new one.
        if (map) map->InvalidateMapRect(r);
    }
    wire->UpdateEndPoints(Obstacles(map));
    m_wires.push_back(wire);
    return 1;
}

namespace {

// Every wire in the order of a walk over the window (hit-test order).
class WireOrderCallback : public GraphCallback {
public:
    WireOrderCallback() : GraphCallback(RUNTIME_CLASS(DMWire)) {}
    BYTE Visit(DMItem* item) override {
        if (Accept(item)) m_wires.push_back(item);
        return 0;
    }
    std::vector<DMItem*> m_wires;
};

}  // namespace

// Compares every wire with those after it and returns how many crossing lists changed. Unchanged
// wires are neither written nor repainted.
int UpdateAllCrossings(DataMap* map) {
    if (!map) return 0;
    WireOrderCallback order;
    map->ApplyCallback(&order);
    WireCrossSearchCallback cross;
    int changed = 0;
    for (DMItem* item : order.m_wires) {
        auto* wire = static_cast<DMWire*>(item);
        cross.SetWire(wire);
        // The full list is passed, including the wire itself: meeting itself is what switches the
        // search on for the wires that follow.
        for (DMItem* other : order.m_wires) cross.Visit(other);
        const std::vector<POINT> before = wire->GetCrossings();
        // The size test must come first, as this form of std::equal reads as many elements from
        // the second range as the first one has.
        const bool same = before.size() == cross.m_crossings.size() &&
                          std::equal(before.begin(), before.end(), cross.m_crossings.begin(),
                                     [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; });
        if (same) {
            // Update, which normally empties the list, is skipped on this path, and SetWire does
            // not do it.
            cross.m_crossings.clear();
            continue;
        }
        ++changed;
        // Update repaints the wire's area with its jumps.
        cross.Update(map);
    }
    return changed;
}

void WireUpdateCallback::Update(DataMap* map) {
    // The pass is over, so the next one gathers its obstacles anew.
    m_obstacles.reset();
    if (!map) {
        for (DMWire* wire : m_wires) {
            m_cross.SetWire(wire);
            m_cross.Update(map);
        }
        return;
    }
    // A re-routed wire may have been painted before its crossings were
    // known: its area is painted again even when its jumps stayed.
    for (DMWire* wire : m_wires) map->InvalidateMapRect(Grow(wire->GetRect(), 8, 8));
    // All wires are checked, not only the re-routed ones, since a moved wire also changes the
    // crossings of earlier wires that it meets or no longer meets.
    UpdateAllCrossings(map);
}

}  // namespace RADudeda
