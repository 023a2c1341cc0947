// Item graphs: the walks, destruction and the cycle test.
#include "dataoperator/dataview/items/DMItemGraph.h"

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/base/Assert.h"

namespace RADudeda {

namespace {

// The working memory of one walk. Buffers keep their capacity between walks.
struct WalkBuffers {
    BitArray visited;
    std::vector<std::pair<DMItem*, int>> queue;  // (item, back link)
    std::vector<std::pair<DMItem*, DMItem*>> stack;
    std::vector<DMItem*> collected;
};

// Free buffer sets; a walk leases one and gives it back, a nested walk leases
// another.
class WalkBufferPool {
public:
    WalkBuffers* Take() {
        if (m_free.empty()) return new WalkBuffers;
        WalkBuffers* b = m_free.back().release();
        m_free.pop_back();
        return b;
    }
    void Give(WalkBuffers* b) {
        b->queue.clear();
        b->stack.clear();
        b->collected.clear();
        m_free.emplace_back(b);
    }

private:
    std::vector<std::unique_ptr<WalkBuffers>> m_free;
};

WalkBufferPool& Pool() {
    static WalkBufferPool* pool = new WalkBufferPool;  // lives for the process
    return *pool;
}

class WalkLease {
public:
    WalkLease() : m_b(Pool().Take()) {}
    ~WalkLease() { Pool().Give(m_b); }
    WalkLease(const WalkLease&) = delete;
    WalkLease& operator=(const WalkLease&) = delete;
    WalkBuffers* operator->() { return m_b; }

private:
    WalkBuffers* m_b;
};

// The visited set of a breadth-first walk. Most entries are a box with its
// sockets, so the first few marks go into a short list searched in place; the
// bit array is sized only when a walk marks more. As with RouteBitArrayCache,
// an index outside the item range is reported, counts as marked and touches
// nothing.
class WalkVisited {
public:
    WalkVisited(BitArray& bits, int size) : m_bits(bits), m_size(size < 0 ? 0 : size) {}
    ~WalkVisited() {
        if (m_spilled) m_bits.SetSize(0);
    }
    WalkVisited(const WalkVisited&) = delete;
    WalkVisited& operator=(const WalkVisited&) = delete;

    void Mark(DMItem* item) {
        int i = IndexOf(item);
        if (i >= 0) MarkIndex(i);
    }
    // Marks an index read before: the item may be gone since.
    void MarkIndex(int i) {
        if (i < 0 || i >= m_size) return;
        if (!m_spilled) {
            if (m_count < kShort) {
                if (!InShortList(i)) m_short[m_count++] = i;
                return;
            }
            m_bits.SetSize(m_size);
            for (int k = 0; k < m_count; ++k) m_bits.Set(m_short[k]);
            m_spilled = true;
        }
        m_bits.Set(i);
    }
    bool IsMarked(DMItem* item) {
        int i = IndexOf(item);
        if (i < 0) return true;
        return m_spilled ? m_bits[i] : InShortList(i);
    }

private:
    static constexpr int kShort = 16;
    int IndexOf(DMItem* item) const {
        int i = item ? item->GetIndex() : -1;
        if (i >= 0 && i < m_size) return i;
        HostAssert("DataMap", __LINE__, "item index outside the visited set");
        return -1;
    }
    bool InShortList(int i) const {
        for (int k = 0; k < m_count; ++k)
            if (m_short[k] == i) return true;
        return false;
    }
    BitArray& m_bits;
    int m_size;
    int m_count = 0;
    bool m_spilled = false;
    int m_short[kShort];
};

int CounterOf(DMItem* item) {
    DataMap* map = item ? item->GetDataMap() : nullptr;
    return map ? map->GetItemCounter() : 0;
}

// Index of the first link of item that is target; NumLinks when none.
int BackLink(DMItem* item, DMItem* target) {
    int n = item->NumLinks();
    for (int j = 0; j < n; ++j)
        if (item->GetLink(j) == target) return j;
    return n;
}

// The breadth-first walk from the state after queue[at] was visited: queue
// holds every item met so far (the start first) with the link it was reached
// through, visited marks them all. The item's links are queued, the next item
// is visited, and so on.
BYTE ContinueBreadthFirst(GraphCallback& callback, std::vector<std::pair<DMItem*, int>>& queue,
                          WalkVisited& visited, size_t at, BYTE result) {
    for (;;) {
        DMItem* from = queue[at].first;
        const int skip = queue[at].second;
        const int n = from->NumLinks();
        for (int k = 0; k < n; ++k) {
            if (k == skip) continue;
            DMItem* next = from->GetLink(k);
            if (next && !visited.IsMarked(next)) {
                queue.emplace_back(next, BackLink(next, from));
                visited.Mark(next);
            }
        }
        if (++at >= queue.size()) return result;
        result |= callback.Visit(queue[at].first);
        if (result & callback.m_stopMask) return 1;
    }
}

// The item kinds whose every link change counts in DMItem::LinkSerial. Only
// the exact classes: a subclass may answer its links from anywhere.
bool KeepsLinkCount(DMItem* item) {
    const std::type_info& t = typeid(*item);
    return t == typeid(DMSubop) || t == typeid(DMBlock) || t == typeid(DMInputHook) || t == typeid(DMOutputHook) ||
           t == typeid(DMFilterHook) || t == typeid(DMWire) || t == typeid(DMGroup);
}

}  // namespace

// ---- the kept walk order ----

struct DMItemGraph::VisitOrder {
    DMItem* root = nullptr;
    std::uint64_t serial = 0;
    // The size of the visited set: the window's item count, which only grows
    // by items being made (a link change).
    int size = 0;
    // (item, link it was reached through; -1 for the root), in walk order.
    std::vector<std::pair<DMItem*, int>> items;
    // queued[i]: the length of items once the links of items[i] were queued.
    std::vector<std::size_t> queued;
    // The items' indexes, read while they were alive.
    std::vector<int> indexes;
    int walks = 0;         // walks running over this order
    bool orphaned = false;  // no longer the record's: the last walk frees it
};

namespace {

// Frees an order once neither its record nor a walk holds it.
template <class Order>
class VisitOrderUse {
public:
    explicit VisitOrderUse(Order* o) : m_order(o) { ++o->walks; }
    ~VisitOrderUse() {
        if (--m_order->walks == 0 && m_order->orphaned) delete m_order;
    }
    VisitOrderUse(const VisitOrderUse&) = delete;
    VisitOrderUse& operator=(const VisitOrderUse&) = delete;

private:
    Order* m_order;
};

}  // namespace

DMItemGraph::~DMItemGraph() {
    if (!m_visitOrder) return;
    if (m_visitOrder->walks > 0)
        m_visitOrder->orphaned = true;
    else
        delete m_visitOrder;
}

bool DMItemGraph::HasKeptVisitOrder() const {
    return m_visitOrder && m_visitOrder->root == m_root && m_visitOrder->serial == DMItem::LinkSerial();
}

DMItemGraph::VisitOrder* DMItemGraph::KeptVisitOrder() {
    DMItem* root = m_root;
    const std::uint64_t serial = DMItem::LinkSerial();
    if (m_visitOrder && m_visitOrder->root == root && m_visitOrder->serial == serial) return m_visitOrder;
    // An order a walk is still going over is left to it; otherwise its
    // storage is reused.
    VisitOrder* o = m_visitOrder;
    if (o && o->walks > 0) {
        o->orphaned = true;
        o = nullptr;
    }
    m_visitOrder = nullptr;
    if (!o) o = new VisitOrder;
    o->items.clear();
    o->queued.clear();
    o->indexes.clear();
    const int size = CounterOf(root);
    auto indexOk = [size](DMItem* item) { return item->GetIndex() >= 0 && item->GetIndex() < size; };
    bool keep = root && indexOk(root) && KeepsLinkCount(root);
    if (keep) {
        WalkLease lease;
        BitArray& seen = lease->visited;
        seen.SetSize(size);
        seen.Set(root->GetIndex());
        o->items.emplace_back(root, -1);
        for (size_t at = 0; keep && at < o->items.size(); ++at) {
            DMItem* from = o->items[at].first;
            const int skip = o->items[at].second;
            const int n = from->NumLinks();
            for (int k = 0; k < n && keep; ++k) {
                if (k == skip) continue;
                DMItem* next = from->GetLink(k);
                if (!next) continue;
                if (!indexOk(next) || !KeepsLinkCount(next)) {
                    keep = false;
                } else if (!seen[next->GetIndex()]) {
                    o->items.emplace_back(next, BackLink(next, from));
                    seen.Set(next->GetIndex());
                }
            }
            o->queued.push_back(o->items.size());
        }
        for (const auto& entry : o->items) o->indexes.push_back(entry.first->GetIndex());
        seen.SetSize(0);
    }
    if (!keep) {
        delete o;
        return nullptr;
    }
    o->root = root;
    o->serial = serial;
    o->size = size;
    m_visitOrder = o;
    return o;
}

BYTE DMItemGraph::WalkFromRoot(GraphCallback& callback) {
    DMItem* root = m_root;
    if (!root) return 0;
    const std::uint64_t serial = DMItem::LinkSerial();
    VisitOrder* o = m_visitOrder;
    if (!o || o->root != root || o->serial != serial) {
        o = KeptVisitOrder();
        if (!o) return Traverse(callback, root);
    }
    VisitOrderUse use(o);
    BYTE result = 0;
    const size_t n = o->items.size();
    for (size_t i = 0; i < n; ++i) {
        result |= callback.Visit(o->items[i].first);
        if (result & callback.m_stopMask) return 1;
        if (DMItem::LinkSerial() == serial) continue;
        // The visit changed links: the walk so far met what the order holds
        // up to the links of the item before this one; it goes on from there
        // reading links as they are now.
        WalkLease lease;
        WalkVisited visited(lease->visited, o->size);
        auto& queue = lease->queue;
        const size_t met = i == 0 ? 1 : o->queued[i - 1];
        queue.assign(o->items.begin(), o->items.begin() + std::ptrdiff_t(met));
        for (size_t k = 0; k < met; ++k) visited.MarkIndex(o->indexes[k]);
        return ContinueBreadthFirst(callback, queue, visited, i, result);
    }
    return result;
}

// ---- visited set ----

DMItemGraph::RouteBitArrayCache::RouteBitArrayCache(BitArray& bits, int size) : m_bits(bits) {
    m_bits.SetSize(size < 0 ? 0 : size);
}

DMItemGraph::RouteBitArrayCache::~RouteBitArrayCache() { Reset(); }

bool DMItemGraph::RouteBitArrayCache::InRange(DMItem* item) {
    int i = item ? item->GetIndex() : -1;
    if (i >= 0 && i < m_bits.GetSize()) return true;
    HostAssert("DataMap", __LINE__, "item index outside the visited set");
    return false;
}

void DMItemGraph::RouteBitArrayCache::Mark(DMItem* item) {
    if (InRange(item)) m_bits.Set(item->GetIndex());
}

bool DMItemGraph::RouteBitArrayCache::IsMarked(DMItem* item) {
    if (!InRange(item)) return true;
    return m_bits[item->GetIndex()];
}

void DMItemGraph::RouteBitArrayCache::Reset() { m_bits.SetSize(0); }

// ---- visitors of the framework ----

bool GraphCallback::Accept(DMItem* item) {
    // Every item is a DMItem: most visitors take everything, asked per item.
    if (m_filter == RUNTIME_CLASS(DMItem)) return item != nullptr;
    return item && m_filter && item->IsKindOf(m_filter);
}

ZOrderCallback::ZOrderCallback(std::vector<DMItem*>& items) : GraphCallback(RUNTIME_CLASS(DMItem)), m_items(items) {}

BYTE ZOrderCallback::Visit(DMItem* item) {
    m_items.push_back(item);
    return 0;
}

GraphDestroyCallback::GraphDestroyCallback() : GraphCallback(RUNTIME_CLASS(DMItem)) {}

GraphDestroyCallback::~GraphDestroyCallback() { DeleteItems(); }

BYTE GraphDestroyCallback::Visit(DMItem* item) {
    m_items.push_back(item);
    return 0;
}

void GraphDestroyCallback::DeleteItems() {
    std::vector<DMItem*> items;
    items.swap(m_items);
    for (DMItem* item : items) delete item;
}

BYTE GraphByItemSearchCallback::Visit(DMItem* item) { return Accept(item) && item == m_item ? 1 : 0; }

BYTE ZeroZOrderCallback::Visit(DMItem* item) { return Accept(item) && item != m_reference ? 1 : 0; }

// ---- walks ----

BYTE DMItemGraph::Apply(GraphCallback& callback) {
    callback.m_graph = this;
    if (callback.m_order == 0) {
        if (callback.m_kind == 0) return WalkFromRoot(callback);
        if (callback.m_kind == 1) return TraverseChain(callback, m_root);
        return 0;
    }
    if (callback.m_order != 1) return 0;
    WalkLease lease;
    std::vector<DMItem*>& items = lease->collected;
    ZOrderCallback collect(items);
    collect.m_graph = this;
    WalkFromRoot(collect);
    BYTE result = 0;
    for (size_t i = items.size(); i-- > 0;) {
        result |= callback.Visit(items[i]);
        if (result & callback.m_stopMask) return 1;
    }
    return result;
}

BYTE DMItemGraph::Traverse(GraphCallback& callback, DMItem* start) {
    if (!start) return 0;
    WalkLease lease;
    WalkVisited visited(lease->visited, CounterOf(start));
    auto& queue = lease->queue;
    BYTE result = callback.Visit(start);
    if (result & callback.m_stopMask) return 1;
    visited.Mark(start);
    queue.emplace_back(start, -1);
    return ContinueBreadthFirst(callback, queue, visited, 0, result);
}

BYTE DMItemGraph::TraverseChain(GraphCallback& callback, DMItem* start) {
    if (!start) return 0;
    WalkLease lease;
    RouteBitArrayCache visited(lease->visited, CounterOf(start));
    auto& stack = lease->stack;  // pending items (second of the pair unused)
    BYTE result = 0;
    DMItem* current = start;
    while (current) {
        result |= callback.Visit(current);
        if (result & callback.m_stopMask) return 1;
        visited.Mark(current);
        DMItem* next = nullptr;
        int n = current->NumLinks();
        for (int k = 0; k < n; ++k) {
            DMItem* link = current->GetLink(k);
            if (!link || visited.IsMarked(link)) continue;
            if (!next)
                next = link;
            else
                stack.emplace_back(link, nullptr);
        }
        if (!next && !stack.empty()) {
            next = stack.back().first;
            stack.pop_back();
        }
        current = next;
    }
    return 0;
}

void DMItemGraph::Destroy() {
    DMItem* root = m_root;
    m_root = nullptr;
    if (!root) return;
    if (root->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        delete root;
        return;
    }
    // An operator root, or any other item that roots a component: everything
    // reachable from it goes with it.
    GraphDestroyCallback collect;
    collect.m_graph = this;
    Traverse(collect, root);
    collect.DeleteItems();
}

bool DMItemGraph::HasCycleThroughLink(DMItem* a, int link) {
    if (!a) return false;
    WalkLease lease;
    RouteBitArrayCache visited(lease->visited, CounterOf(a));
    auto& stack = lease->stack;  // (item, previous item)
    visited.Mark(a);
    DMItem* q = a->GetLink(link);
    DMItem* p = a;
    while (q) {
        visited.Mark(q);
        DMItem* next = nullptr;
        int n = q->NumLinks();
        for (int m = 0; m < n; ++m) {
            DMItem* link_m = q->GetLink(m);
            if (link_m == a && p != a) return true;
            if (!link_m || visited.IsMarked(link_m)) continue;
            if (!next)
                next = link_m;
            else
                stack.emplace_back(link_m, q);
        }
        if (next) {
            p = q;
            q = next;
        } else if (!stack.empty()) {
            q = stack.back().first;
            p = stack.back().second;
            stack.pop_back();
        } else {
            q = nullptr;
        }
    }
    return false;
}

bool DMItemGraph::IsOnCycle(DMItem* item) {
    if (!item) return false;
    int n = item->NumLinks();
    for (int k = 0; k < n; ++k)
        if (item->GetLink(k) && HasCycleThroughLink(item, k)) return true;
    return false;
}

// ---- building from the sub-operators ----

namespace {

// Boxes and wires for the sources of a box that the pending list holds, then
// for their sources, child by child.
void BuildSources(DMSubop* a, std::vector<ReferenceTarget*>& pending, DataMap* map) {
    if (pending.empty()) return;
    IPDViewItem* v = a->GetViewItem(0);
    if (!v) return;
    std::vector<DMSubop*> children;
    auto take = [&](ReferenceTarget* source, DMHook* target) {
        auto it = std::find(pending.begin(), pending.end(), source);
        if (!source || it == pending.end()) return;
        pending.erase(it);
        auto* item = new DMSubop(source, map);
        if (item->GetOutputHook() && target) new DMWire(map, item->GetOutputHook(), target);
        children.push_back(item);
    };
    for (int i = 0; i < v->NumInputs(); ++i) take(v->GetInputNode(i), a->GetInputHook(i));
    take(v->GetFilterNode(), a->GetFilterHook());
    for (DMSubop* child : children) BuildSources(child, pending, map);
}

}  // namespace

DMItemGraph* DMItemGraph::Build(ReferenceTarget* subOperator, std::vector<ReferenceTarget*>& pending, DataMap* map) {
    auto* root = new DMSubop(subOperator, map);
    m_root = root;
    BuildSources(root, pending, map);
    OpenInputsSearchCallback open;
    open.m_graph = this;
    Traverse(open, root);
    for (const OpenInput& entry : open.m_open) {
        OpenLinkResolvingCallback resolve(entry);
        resolve.m_graph = this;
        Traverse(resolve, root);
        resolve.Update(map);
    }
    return this;
}

bool DMItemGraph::Merge(DMItemGraph* second) {
    if (!second || second == this || !m_root || !second->m_root) return false;
    DataMap* map = m_root->GetDataMap();
    auto search = [](DMItemGraph* from, DMItemGraph* in, std::vector<OpenInput>& open,
                     std::vector<DMOperator*>& found) {
        OpenInputsSearchCallback inputs;
        inputs.m_graph = from;
        from->Traverse(inputs, from->m_root);
        open = inputs.m_open;
        if (open.empty()) return false;
        std::vector<ReferenceTarget*> sources;
        for (const OpenInput& o : open) sources.push_back(o.source);
        MultipleOperatorsByNodeSearchCallback items(sources);
        items.m_graph = in;
        in->Traverse(items, in->m_root);
        found = items.m_found;
        return std::any_of(found.begin(), found.end(), [](DMOperator* op) { return op != nullptr; });
    };
    std::vector<OpenInput> openHere, openThere;
    std::vector<DMOperator*> foundThere, foundHere;
    bool b = search(this, second, openHere, foundThere);
    bool c = search(second, this, openThere, foundHere);
    if (!b && !c) return false;
    for (size_t k = 0; k < openHere.size() && k < foundThere.size(); ++k)
        if (foundThere[k]) WireToHook(map, foundThere[k], openHere[k].item, openHere[k].hookIndex);
    for (size_t k = 0; k < openThere.size() && k < foundHere.size(); ++k)
        if (foundHere[k]) WireToHook(map, foundHere[k], openThere[k].item, openThere[k].hookIndex);
    second->m_root = nullptr;
    second->Destroy();
    delete second;
    return true;
}

}  // namespace RADudeda
