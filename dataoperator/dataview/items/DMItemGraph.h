// Item graphs and the visitor framework.
//
// A DMItemGraph is one entry of the graph window's table: a record naming the
// root item of one connected set of items. It owns nothing; Destroy deletes
// the items it reaches and the caller frees the record.
//
// Every walk over items is a visitor (GraphCallback) whose Visit is called
// once per item and answers result bits; a walk stops as soon as the bits it
// has gathered meet the visitor's stop mask. Two walks exist: a breadth-first
// walk over everything reachable, and a chain walk that follows the first
// unvisited link and keeps the others for later. Apply walks a graph from its
// root as the visitor asks: order 0 visits the root first (hit tests find the
// front item first), order 1 collects the graph and visits it backwards, so
// the root comes last (painting puts the root on top).
//
// Walk buffers (the visited bits, the queue, the pending stack, the collected
// items) come from a pool and go back to it, so walks allocate nothing once
// the pool has warmed up; a walk started inside a visit takes a buffer set of
// its own. The visited set keeps a walk's first 16 marks in a short list and
// takes the bit array only beyond them; an item index outside the set is
// reported to the assertion routine and counts as visited.
//
// Every mouse message walks every entry of the table from its root, so an
// entry keeps the order of that walk: the items met, breadth first, with the
// link each was reached through and how far the queue had grown after each
// item's links were queued. The order is kept while the root and the
// process-wide count of link changes (DMItem::LinkSerial) stay the same, and
// only for graphs made of the window's own item kinds, whose every link
// change counts there; stand-ins of other classes are walked link by link
// each time. A visit that changes links during a walk ends the kept order at
// that item: the walk goes on link by link from the state the kept order
// describes at that point, exactly as a walk that never kept one.
#pragma once

#include <cstdint>
#include <vector>

#include "dataoperator/dataview/items/DMItem.h"
#include "host/base/BitArray.h"

class ReferenceTarget;

namespace RADudeda {

class DMItemGraph;
class DataMap;

class GraphCallback {
public:
    // filter: the run-time class of the items the visitor takes.
    GraphCallback(const CRuntimeClass* filter, int order = 0, int kind = 0, BYTE stopMask = 0)
        : m_filter(filter), m_order(order), m_kind(kind), m_stopMask(stopMask) {}
    virtual ~GraphCallback() = default;

    // The item is of the filter class.
    virtual bool Accept(DMItem* item);
    virtual BYTE Visit(DMItem* item) = 0;
    // Whether the window may pass over an entry whose kept hit bounds do not
    // hold the point (window coordinates) written here: only for visitors
    // that find nothing, and change nothing, outside an entry's hit bounds.
    virtual bool SkipsEntriesAt(POINT& windowPoint) {
        (void)windowPoint;
        return false;
    }

    const CRuntimeClass* m_filter;
    DMItemGraph* m_graph = nullptr;  // set by DMItemGraph::Apply
    int m_order;                     // 0 root first, 1 root last
    int m_kind;                      // 0 whole graph, 1 chain walk
    BYTE m_stopMask;
};

// A visitor that acts after the walks (Update), so that no walk runs over
// items the change affects.
class ItemUpdateCallback : public GraphCallback {
public:
    ItemUpdateCallback(const CRuntimeClass* filter, DMItem* item = nullptr, BYTE flag = 0, int order = 0,
                       int kind = 0, BYTE stopMask = 0)
        : GraphCallback(filter, order, kind, stopMask), m_item(item), m_flag(flag) {}
    virtual void Update(DataMap* map) = 0;

    DMItem* m_item;
    BYTE m_flag;
};

class DMItemGraph {
public:
    explicit DMItemGraph(DMItem* root = nullptr) : m_root(root) {}
    ~DMItemGraph();
    DMItemGraph(const DMItemGraph&) = delete;
    DMItemGraph& operator=(const DMItemGraph&) = delete;

    // The visited set of a walk.
    class RouteCache {
    public:
        virtual ~RouteCache() = default;
        virtual void Mark(DMItem* item) = 0;
        virtual bool IsMarked(DMItem* item) = 0;
        virtual void Reset() = 0;
    };
    // One bit per item index, sized at the start of the walk. An index outside
    // the array is a broken invariant: it is reported, counts as marked and
    // touches nothing.
    class RouteBitArrayCache : public RouteCache {
    public:
        RouteBitArrayCache(BitArray& bits, int size);
        ~RouteBitArrayCache() override;
        void Mark(DMItem* item) override;
        bool IsMarked(DMItem* item) override;
        void Reset() override;

    private:
        bool InRange(DMItem* item);
        BitArray& m_bits;
    };

    // Walks the graph from its root as the visitor's order flag and kind say.
    BYTE Apply(GraphCallback& callback);
    // Breadth-first walk of everything reachable from start.
    BYTE Traverse(GraphCallback& callback, DMItem* start);
    // Chain walk from start; answers 0 at its end, 1 only when stopped.
    BYTE TraverseChain(GraphCallback& callback, DMItem* start);
    // Deletes the items of the graph; the record stays with no root.
    void Destroy();
    // Item is reachable again from its link k other than straight back.
    bool HasCycleThroughLink(DMItem* item, int link);
    bool IsOnCycle(DMItem* item);

    // Fills an empty record: its root becomes a new box of the sub-operator,
    // with boxes and wires for everything upstream that the pending list
    // still holds (each taken out as it gets its box).
    DMItemGraph* Build(ReferenceTarget* subOperator, std::vector<ReferenceTarget*>& pending, DataMap* map);
    // Joins the second graph to this one by wires wherever an open socket of
    // one is fed by a box of the other; the second record is then deleted.
    // False, changing nothing, when no socket is fed across.
    bool Merge(DMItemGraph* second);

    // The walk order is kept now (tests of its renewal).
    bool HasKeptVisitOrder() const;

    DMItem* m_root;

    // The map rectangle holding every point where a mouse move over the
    // entry can find something (its items and the group frames its walk
    // asks), kept by the window under a stamp of its hit-bounds state;
    // unbounded when an item is of another class. Stamp 0: none kept.
    struct HitBounds {
        std::uint64_t stamp = 0;
        bool bounded = false;
        RECT rect{0, 0, 0, 0};
    };
    HitBounds m_hitBounds;

private:
    struct VisitOrder;
    // The root-first walk of Apply, over the kept order when it holds.
    BYTE WalkFromRoot(GraphCallback& callback);
    // The kept order for the current root and link count, found again when
    // needed; none for a graph with items of other classes or an item index
    // outside the visited set (the plain walk reports that).
    VisitOrder* KeptVisitOrder();
    // Held by the walks running over it: a graph record deleted or an order
    // renewed during such a walk leaves it to the last of them to free.
    VisitOrder* m_visitOrder = nullptr;
};

// Collects every item of a walk in walk order, for Apply's order 1.
class ZOrderCallback : public GraphCallback {
public:
    explicit ZOrderCallback(std::vector<DMItem*>& items);
    BYTE Visit(DMItem* item) override;
    std::vector<DMItem*>& m_items;
};

// Collects a graph for destruction; items still held at its end are deleted.
class GraphDestroyCallback : public GraphCallback {
public:
    GraphDestroyCallback();
    ~GraphDestroyCallback() override;
    BYTE Visit(DMItem* item) override;
    // Deletes every collected item and empties the table.
    void DeleteItems();
    std::vector<DMItem*> m_items;
};

// 1 on the sought item of the filter class: with stop mask 1 it answers
// whether a graph holds the item.
class GraphByItemSearchCallback : public GraphCallback {
public:
    GraphByItemSearchCallback(DMItem* item, const CRuntimeClass* filter, BYTE stopMask = 1)
        : GraphCallback(filter, 0, 0, stopMask), m_item(item) {}
    BYTE Visit(DMItem* item) override;
    DMItem* m_item;
};

// 1 on every item of the filter class other than the reference item.
class ZeroZOrderCallback : public GraphCallback {
public:
    ZeroZOrderCallback(DMItem* reference, const CRuntimeClass* filter, BYTE stopMask = 0)
        : GraphCallback(filter, 0, 0, stopMask), m_reference(reference) {}
    BYTE Visit(DMItem* item) override;
    DMItem* m_reference;
};

}  // namespace RADudeda
