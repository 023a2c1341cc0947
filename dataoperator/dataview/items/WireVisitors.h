// The wire visitors: the obstacle search a wire's routing asks, the search for
// the places where later wires cross a wire, and the update that re-routes the
// wires near a change (or all of them) and then finds their crossings.
//
// Which wire shows a jump: the crossing search walks in hit-test order (table
// entries from the last to the first) and a wire records crossings only with
// wires met after it. Painting runs the opposite way, so a wire jumps over the
// wires painted before it, beneath it.
#pragma once

#include <memory>
#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/WireRouting.h"

namespace RADudeda {

class DMOperator;
class DMWire;

// Gathers the obstacle rectangle of every item it visits except wires and the
// excluded items: a box grown by 8 and merged with its hooks grown by 5, a
// hook grown by 5 and merged with its box grown by 8, anything else (a group
// frame without members) as it stands. Nothing moves during a routing, so one
// walk serves all probes of the routing.
class ObstacleSearchCallback : public GraphCallback {
public:
    ObstacleSearchCallback();
    // Excludes the two end boxes of a wire and every link of each (their hooks).
    void CollectExclusions(DMItem* source, DMItem* target);
    BYTE Visit(DMItem* item) override;
    static RECT ObstacleRect(DMItem* item);

    std::vector<DMItem*> m_excluded;
    std::vector<DMItem*> m_items;
    std::vector<RECT> m_obstacles;  // one per item of m_items
};

// The obstacle probe of one routing over a graph window's items. It walks the
// window once, at its first probe; with a shared obstacle search (an update
// re-routing many wires) it only drops this wire's excluded items from it.
class ItemObstacleProbe : public wire_routing::ObstacleProbe {
public:
    ItemObstacleProbe(DataMap* map, DMItem* source, DMItem* target, const ObstacleSearchCallback* shared = nullptr);
    wire_routing::ProbeResult Probe(const POINT* path, int count) override;

private:
    DataMap* m_map;
    DMItem* m_source;
    DMItem* m_target;
    const ObstacleSearchCallback* m_shared;
    bool m_gathered = false;
    std::vector<RECT> m_obstacles;
};

// Finds where wires met after the wire in the walk cross it. Update stores the
// points in the wire, which rebuilds its jumps, and empties the list.
class WireCrossSearchCallback : public ItemUpdateCallback {
public:
    explicit WireCrossSearchCallback(DMWire* wire = nullptr);
    ~WireCrossSearchCallback() override = default;
    // Takes a wire to search for; the points found are kept.
    void SetWire(DMWire* wire);
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;

    std::vector<POINT> m_crossings;
    bool m_reached = false;
    RECT m_wireRect{0, 0, 0, 0};
};

// Finds the crossings of every wire of the window again from the wires' present
// paths and the present walk order, and repaints each wire whose jumps moved.
// A wire's jumps depend on every wire after it in the walk: a new, re-routed
// or removed wire, and an entry brought to the front or dropped, change the
// jumps of wires that were not touched themselves. Returns how many wires
// changed.
int UpdateAllCrossings(DataMap* map);

// Re-routes the wires whose rectangle (grown by 2) meets the affected
// rectangle, or every wire when not limited, and in Update finds the
// crossings of every wire again (UpdateAllCrossings), so that the jumps are
// those a build of the same items finds.
class WireUpdateCallback : public ItemUpdateCallback {
public:
    // Every wire (the rebuild).
    WireUpdateCallback();
    // The wires near the items of a list (the affected rectangle grown by 1).
    explicit WireUpdateCallback(const std::vector<DMItem*>& items);
    // The wires near one item.
    explicit WireUpdateCallback(DMItem* item);

    // The affected rectangle becomes the wire rectangle of the single item,
    // or the union over the list (unchanged for an empty list), grown by the
    // margin; the update becomes limited. Drag modes call it after moving.
    void UpdateTrackRect(int margin);
    // An item's rectangle with what its wires need: a box grown by 8 with its
    // shown hooks grown by 5 and their first wires, a hook grown by 5 with its
    // box grown by 8 and its first wire. The rectangle is marked for repaint.
    RECT GetItemWireRect(DMItem* item);
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;

    WireCrossSearchCallback m_cross;
    std::vector<DMItem*> m_items;
    std::vector<DMWire*> m_wires;
    RECT m_affected{0, 0, 0, 0};
    bool m_limited = false;

private:
    // The obstacles of every item, gathered once per application over the
    // window (nothing moves while wires are re-routed).
    ObstacleSearchCallback* Obstacles(DataMap* map);
    std::unique_ptr<ObstacleSearchCallback> m_obstacles;
};

}  // namespace RADudeda
