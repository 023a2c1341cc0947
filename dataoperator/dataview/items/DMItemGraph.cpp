// Item graphs: the walks, destruction and the cycle test.
#include "dataoperator/dataview/items/DMItemGraph.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "dataoperator/dataview/DataMap.h"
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
        if (i < 0) return;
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

}  // namespace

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
        if (callback.m_kind == 0) return Traverse(callback, m_root);
        if (callback.m_kind == 1) return TraverseChain(callback, m_root);
        return 0;
    }
    if (callback.m_order != 1) return 0;
    WalkLease lease;
    std::vector<DMItem*>& items = lease->collected;
    ZOrderCallback collect(items);
    collect.m_graph = this;
    Traverse(collect, m_root);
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
    auto enqueueLinks = [&](DMItem* from, int skip) {
        int n = from->NumLinks();
        for (int k = 0; k < n; ++k) {
            if (k == skip) continue;
            DMItem* next = from->GetLink(k);
            if (next && !visited.IsMarked(next)) {
                queue.emplace_back(next, BackLink(next, from));
                visited.Mark(next);
            }
        }
    };
    enqueueLinks(start, -1);
    for (size_t head = 0; head < queue.size(); ++head) {
        auto [item, back] = queue[head];
        result |= callback.Visit(item);
        if (result & callback.m_stopMask) return 1;
        enqueueLinks(item, back);
    }
    return result;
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
