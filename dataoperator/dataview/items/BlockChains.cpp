// Block chains: the stacking relation, gathering and joining chains, turning
// them into block items, naming blocks and the stacking search of a drag.
#include "dataoperator/dataview/items/BlockChains.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapBlockItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/ReferenceTarget.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

// The cast yields null for a link that is not a hook, and for a null link, so callers test the
// result before using it.
DMHook* HookOf(DMItem* item) { return dynamic_cast<DMHook*>(item); }

bool IsOutputHook(DMHook* h) { return h && h->IsKindOf(RUNTIME_CLASS(DMOutputHook)); }

bool IsInputSide(DMHook* h) {
    return h && (h->IsKindOf(RUNTIME_CLASS(DMInputHook)) || h->IsKindOf(RUNTIME_CLASS(DMFilterHook)));
}

// The lower box has a wired input or filter besides the shared one.
bool HasOtherWiredInput(DMOperator* lower, int shared) {
    // Here shared is a position among the lower box's links, not a hook; callers pass the index at
    // which they found the common wire.
    for (int k = 0; k < lower->NumLinks(); ++k) {
        if (k == shared) continue;
        DMHook* h = HookOf(lower->GetLink(k));
        if (IsInputSide(h) && h->IsLinked()) return true;
    }
    return false;
}

// The lower box has an input of a defined data type besides the shared one.
bool HasOtherTypedInput(DMOperator* lower, int shared) {
    for (int k = 0; k < lower->NumLinks(); ++k) {
        if (k == shared) continue;
        DMHook* h = HookOf(lower->GetLink(k));
        // No wire is asked for: a typed input blocks a drop even while it is still open, whereas
        // HasOtherWiredInput looks only at connected sockets.
        if (h && h->IsKindOf(RUNTIME_CLASS(DMInputHook)) && h->GetDataType() != CVNRawDataType::Undef) return true;
    }
    return false;
}

// The first view item stands for the whole box; a box without view items has no state and
// therefore no head.
IPDViewItem* StateOf(DMOperator* op) { return op && op->NumViewItems() > 0 ? op->GetViewItem(0) : nullptr; }

IPDViewItem* HeadOf(DMOperator* op, BlockHeads* heads) {
    // The two ways can differ: the cache answers null for an unlocked item that no locked item
    // reads, while the direct call passes on whatever the item reports.
    if (heads) return heads->Of(op);
    IPDViewItem* s = StateOf(op);
    return s ? s->GetBlockHead() : nullptr;
}

IPDViewItem* ItemOf(ReferenceTarget* t) { return GetPDViewItemInterface(t); }

// The item a locked item is locked to: its first wired input's source with a
// state, else its filter's.
IPDViewItem* LockedTo(IPDViewItem* s) {
    // Inputs without a state are skipped rather than ending the search. The result can be null,
    // which ends the walk in BlockHeads::Of without a head.
    for (int i = 0; i < s->NumInputs(); ++i)
        if (IPDViewItem* source = ItemOf(s->GetInputNode(i))) return source;
    return ItemOf(s->GetFilterNode());
}

// The stacking relation; a rebuild needs a common block head, a drop needs a
// lower box without another typed input.
int StackRelation(DMOperator* a, DMOperator* b, bool forDrop, BlockHeads* heads) {
    if (!a || !b || a == b) return 0;
    if (!forDrop) {
        IPDViewItem* ha = HeadOf(a, heads);
        // The null test is needed as well as the comparison, since two boxes that both lack a head
        // would otherwise count as members of one block.
        if (!ha || ha != HeadOf(b, heads)) return 0;
    }
    if (a->IsFlipped() != b->IsFlipped()) return 0;
    if (forDrop) {
        // With equal counts, finding each group of a in b makes the two sets equal whatever their
        // order, as long as a lists no group twice.
        if (a->NumGroups() != b->NumGroups()) return 0;
        for (int i = 0; i < a->NumGroups(); ++i) {
            DMGroup* g = a->GetGroup(i, false);
            bool found = false;
            for (int j = 0; j < b->NumGroups() && !found; ++j) found = b->GetGroup(j, false) == g;
            if (!found) return 0;
        }
    } else {
        BlockHeads own;
        BlockHeads& cache = heads ? *heads : own;
        // GroupsOf returns references into its map. The second call may insert an entry, but an
        // unordered_map keeps references to its elements valid across a rehash, so the first stays
        // usable. The lists are sorted, so comparing them element by element compares sets.
        if (cache.GroupsOf(a) != cache.GroupsOf(b)) return 0;
    }
    if (a->NumLinks() < 1) return 0;
    // Looks for the first wire that hangs on a hook of both boxes. That wire settles the answer,
    // as each path below it returns; further common wires are not examined.
    for (int i = 0; i < a->NumLinks(); ++i) {
        DMHook* hi = HookOf(a->GetLink(i));
        if (!hi) continue;
        for (int j = 0; j < b->NumLinks(); ++j) {
            DMHook* hj = HookOf(b->GetLink(j));
            if (!hj) continue;
            for (int k = 0; k < hi->NumLinkedItems(); ++k) {
                DMWire* wire = hi->GetLinkedItem(k);
                if (!wire) continue;
                for (int l = 0; l < hj->NumLinkedItems(); ++l) {
                    if (hj->GetLinkedItem(l) != wire) continue;
                    if (IsOutputHook(hi)) {
                        // The count covers all wires on the output, so an output feeding both b
                        // and a third box has 2 and gives 0: merging a into a block would hide a
                        // result that is read elsewhere.
                        if (hi->NumLinkedItems() > 1 || HasOtherWiredInput(b, j)) return 0;
                        if (forDrop && HasOtherTypedInput(b, j)) return 0;
                        return 1;
                    }
                    // The mirrored case: b is the upper box, so a is the lower one and its shared
                    // link is i, not j.
                    if (IsOutputHook(hj)) {
                        if (hj->NumLinkedItems() > 1 || HasOtherWiredInput(a, i)) return 0;
                        if (forDrop && HasOtherTypedInput(a, i)) return 0;
                        return 2;
                    }
                    return 0;
                }
            }
        }
    }
    return 0;
}

bool OutlinesMeet(DMOperator* a, DMOperator* b) {
    CRgn ra, rb;
    if (!a->GetPlacedOutline(ra) || !b->GetPlacedOutline(rb)) return false;
    // CombineRgn needs an existing region as its destination, so an empty one is created first;
    // only the returned kind is of interest, and the region is deleted at once.
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    int kind = CombineRgn(both, HRGN(ra.m_hObject), HRGN(rb.m_hObject), RGN_AND);
    DeleteObject(both);
    return kind != NULLREGION && kind != ERROR;
}

bool RectsMeet(const RECT& a, const RECT& b) {
    RECT x;
    // IntersectRect also reports no meeting for empty rectangles and for rectangles that merely
    // share an edge.
    return IntersectRect(&x, &a, &b) != FALSE;
}

}  // namespace

int GetChainOrder(DMOperator* a, DMOperator* b, BlockHeads* heads) { return StackRelation(a, b, false, heads); }

int OverlapBlockOperatorCallback::GetStackOrder(DMOperator* a, DMOperator* b) {
    return StackRelation(a, b, true, nullptr);
}

// ---- block heads ----

void BlockHeads::Prepare(DMOperator* op) {
    // Set before the early return, so an operator without a map is not looked up again. In that
    // case m_knowsReaders stays false and Of asks each unlocked item for its head directly.
    m_prepared = true;
    DataMap* map = op ? op->GetDataMap() : nullptr;
    ICVNDataOperator* owner = map ? map->GetDataOperator() : nullptr;
    if (!owner) return;
    for (int i = 0; i < owner->NumSubOperators(); ++i) {
        IPDViewItem* s = ItemOf(owner->GetSubOperator(i));
        if (!s || !s->GetLocked()) continue;
        // Collects all inputs and the filter, more than the one source LockedTo follows. Being in
        // the set therefore makes an item only a candidate; its own GetBlockHead still decides.
        for (int k = 0; k < s->NumInputs(); ++k)
            if (IPDViewItem* source = ItemOf(s->GetInputNode(k))) m_readByLocked.insert(source);
        if (IPDViewItem* source = ItemOf(s->GetFilterNode())) m_readByLocked.insert(source);
    }
    m_knowsReaders = true;
}

const std::vector<ReferenceTarget*>& BlockHeads::GroupsOf(DMOperator* op) {
    static const std::vector<ReferenceTarget*> none;
    ReferenceTarget* subop = op && op->NumViewItems() > 0 ? op->GetSubOperator(0) : nullptr;
    if (!subop) return none;
    auto known = m_groups.find(subop);
    if (known != m_groups.end()) return known->second;
    DataMap* map = op->GetDataMap();
    ICVNDataOperator* owner = map ? map->GetDataOperator() : nullptr;
    std::vector<ReferenceTarget*> found;
    // Widen from the groups holding the sub-operator to the groups holding
    // those, until no new group is found (a damaged scene's nesting loop
    // ends there too).
    std::vector<ReferenceTarget*> pending{subop};
    // Example: the sub-operator lies in G1 and G1 lies in G2. The first round finds G1 and queues
    // it, the second finds G2, the third finds nothing and the result holds both. A group is
    // queued only when newly found, so the loop ends.
    while (owner && !pending.empty()) {
        ReferenceTarget* member = pending.back();
        pending.pop_back();
        for (int i = 0; i < owner->NumGroups(); ++i) {
            ReferenceTarget* object = owner->GetGroup(i);
            auto* state = object ? static_cast<IPDViewGroup*>(object->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
            if (!state || std::find(found.begin(), found.end(), object) != found.end()) continue;
            for (int k = 0; k < state->NumItems(); ++k)
                if (state->GetItem(k) == member) {
                    found.push_back(object);
                    pending.push_back(object);
                    break;
                }
        }
    }
    // The order is by address and has no meaning beyond making two lists comparable with ==.
    std::sort(found.begin(), found.end());
    return m_groups.emplace(subop, std::move(found)).first->second;
}

IPDViewItem* BlockHeads::Of(DMOperator* op) {
    // The readers are gathered once, from the map of the first box asked about, so one cache
    // serves the boxes of one map during one rebuild. Create a new one when locks or wiring
    // change.
    if (!m_prepared) Prepare(op);
    return Of(StateOf(op));
}

IPDViewItem* BlockHeads::Of(IPDViewItem* state) {
    // Follow the locks up to the first unlocked item (or a known answer);
    // a cycle of locked items has no head.
    std::vector<IPDViewItem*> path;
    std::unordered_set<IPDViewItem*> onPath;
    IPDViewItem* item = state;
    IPDViewItem* head = nullptr;
    while (item) {
        auto known = m_heads.find(item);
        if (known != m_heads.end()) {
            head = known->second;
            break;
        }
        // A failed insert means the walk has come back to an item it already passed, so the locks
        // form a cycle.
        if (!onPath.insert(item).second) {
            head = nullptr;
            break;
        }
        path.push_back(item);
        if (!item->GetLocked()) {
            // Skips the costly head search for items nobody is locked to; without knowledge of the
            // readers, each unlocked item has to be asked.
            bool candidate = !m_knowsReaders || m_readByLocked.count(item) > 0;
            head = candidate ? item->GetBlockHead() : nullptr;
            break;
        }
        item = LockedTo(item);
    }
    // The whole path shares one answer. If C is locked to B and B to A, asking for C also stores
    // the result for B and A, so later questions about them are a single lookup. A null answer is
    // stored too.
    for (IPDViewItem* p : path) m_heads[p] = head;
    return head;
}

// ---- chains ----

BlockChain::BlockChain(DMOperator* first, DMItemGraph* graph, BlockHeads* heads)
    : m_members{first}, m_graph(graph), m_heads(heads) {}

BlockChain::~BlockChain() {
    // Only a chain whose block was built owns its boxes. A chain emptied by JoinBlockChains also
    // stops here.
    if (!m_replaced || m_members.size() < 2) return;
    std::vector<DMWire*> wires;
    std::vector<DMItem*> hooks;
    for (DMOperator* op : m_members)
        for (int k = 0; k < op->NumLinks(); ++k) {
            DMHook* h = HookOf(op->GetLink(k));
            if (!h) continue;
            hooks.push_back(h);
            for (int w = 0; w < h->NumLinkedItems(); ++w) {
                DMWire* wire = h->GetLinkedItem(w);
                // A wire between two members hangs on a hook of each and is met twice; listing it
                // once keeps it from being deleted twice.
                if (wire && std::find(wires.begin(), wires.end(), wire) == wires.end()) wires.push_back(wire);
            }
        }
    // Everything was collected beforehand because the hooks and boxes can no longer be walked once
    // deletion starts. Wires go first, as they refer to the hooks at their ends.
    for (DMWire* wire : wires) wire->Delete(false);
    for (DMItem* h : hooks) delete h;
    for (DMOperator* op : m_members) delete op;
    m_members.clear();
}

bool BlockChain::AddOperator(DMOperator* op) {
    IPDViewItem* head = HeadOf(op, m_heads);
    // Comparing with the front member is enough, since each later member had to share its head to
    // get in. A first member without a head therefore never gains company.
    if (!head || m_members.empty() || head != HeadOf(m_members.front(), m_heads)) return false;
    for (size_t i = 0; i < m_members.size(); ++i) {
        // The order is seen from op: 1 puts it before the member, 2 behind it. With members {A,
        // B}, a box feeding A gives {op, A, B}, and a box fed by B gives {A, B, op}.
        int o = GetChainOrder(op, m_members[i], m_heads);
        if (o == 1) {
            m_members.insert(m_members.begin() + long(i), op);
            return true;
        }
        if (o == 2) {
            m_members.insert(m_members.begin() + long(i) + 1, op);
            return true;
        }
    }
    return false;
}

bool JoinBlockChains(BlockChain& a, BlockChain& b) {
    if (&a == &b || a.m_members.empty() || b.m_members.empty()) return false;
    BlockHeads* heads = a.m_heads ? a.m_heads : b.m_heads;
    // Tests b's bottom against a's top. For a = {C, D} and b = {A, B} with B feeding C the answer
    // is 2, and b goes in front: {A, B, C, D}.
    int o = GetChainOrder(a.m_members.front(), b.m_members.back(), heads);
    if (o == 2) {
        a.m_members.insert(a.m_members.begin(), b.m_members.begin(), b.m_members.end());
        // Each box must be in one chain only; once emptied, b can be deleted without touching the
        // boxes that moved to a.
        b.m_members.clear();
        return true;
    }
    if (o == 1) {
        ReportBlockError(IDS_DV_CANNOT_JOIN_GROUPS);
        return false;
    }
    int o2 = GetChainOrder(a.m_members.back(), b.m_members.front(), heads);
    if (o2 == 1) {
        a.m_members.insert(a.m_members.end(), b.m_members.begin(), b.m_members.end());
        b.m_members.clear();
        return true;
    }
    if (o2 == 2) ReportBlockError(IDS_DV_CANNOT_JOIN_GROUPS);
    return false;
}

DMOperator* CreateBlockFromChain(BlockChain& chain) {
    if (chain.m_members.size() < 2) {
        ReportBlockError(IDS_DV_CANNOT_CREATE_BLOCK);
        return nullptr;
    }
    DMOperator* first = chain.m_members.front();
    DMOperator* last = chain.m_members.back();
    DataMap* map = first->GetDataMap();

    // The wires into the head and out of the bottom are moved onto the block;
    // the sub-operators stay wired in the scene.
    struct Incoming {
        DMHook* source;
        int link;
    };
    // The outer ends are noted as hooks and link positions because the old wires are deleted
    // before the block exists.
    std::vector<Incoming> incoming;
    std::vector<DMHook*> outgoing;
    std::vector<DMWire*> moved;
    for (int k = 0; k < first->NumLinks(); ++k) {
        DMHook* h = HookOf(first->GetLink(k));
        if (!IsInputSide(h) || !h->IsLinked()) continue;
        DMWire* wire = h->GetLinkedItem(0);
        if (!wire) continue;
        incoming.push_back(Incoming{wire->GetSourceHook(), k});
        moved.push_back(wire);
    }
    for (int k = 0; k < last->NumLinks(); ++k) {
        DMHook* h = HookOf(last->GetLink(k));
        if (!IsOutputHook(h)) continue;
        for (int w = 0; w < h->NumLinkedItems(); ++w)
            if (DMWire* wire = h->GetLinkedItem(w)) {
                outgoing.push_back(wire->GetTargetHook());
                // A wire running from the bottom's output back to the head's input is already
                // listed from the first loop and must not be deleted twice.
                if (std::find(moved.begin(), moved.end(), wire) == moved.end()) moved.push_back(wire);
            }
    }
    for (DMWire* wire : moved) wire->Delete(false);

    std::vector<ReferenceTarget*> subs;
    // Chain order becomes member order, head first; the painting relies on it when it takes the
    // first view item for the input sockets and the last for the output type.
    for (DMOperator* op : chain.m_members) subs.push_back(op->GetSubOperator(0));
    auto* block = new DMBlock(subs, map);
    // A head's link position is used unchanged on the block, so the block has to number its input
    // and filter sockets as its first member does. A position without a hook gets no wire.
    for (const Incoming& in : incoming)
        if (DMHook* target = HookOf(block->GetLink(in.link)))
            new DMWire(map, in.source, target);
    if (DMHook* out = block->GetOutputHook())
        for (DMHook* target : outgoing) new DMWire(map, out, target);

    // A member that was the root of a graph gives the root to the block.
    auto isMember = [&chain](DMItem* item) {
        return std::find(chain.m_members.begin(), chain.m_members.end(), item) != chain.m_members.end();
    };
    bool rerooted = false;
    // The chain's own graph is handled whether or not the map lists it; the loop below covers the
    // listed ones. A root left on a member would dangle once the chain deletes its boxes.
    if (chain.m_graph && isMember(chain.m_graph->m_root)) {
        chain.m_graph->m_root = block;
        rerooted = true;
    }
    if (map)
        for (int i = 0; i < map->NumItemGraphs(); ++i) {
            DMItemGraph* g = map->GetItemGraph(i);
            if (g && isMember(g->m_root)) {
                g->m_root = block;
                rerooted = true;
            }
        }
    if (rerooted && map && map->IsShown()) map->InvalidateView();
    // From here on the chain's destructor deletes the boxes, so outer wires and graph roots must
    // have been moved by now.
    chain.m_replaced = true;
    return block;
}

// ---- the rebuild's visitors ----

StackingCallback::StackingCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMSubop), nullptr, 0, 0, 1, 0) {}

StackingCallback::~StackingCallback() {
    // Covers a visitor destroyed without Update; its chains replaced nothing, so the boxes
    // survive.
    for (BlockChain* chain : m_chains) delete chain;
}

BYTE StackingCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    IPDViewItem* s = op->GetViewItem(0);
    // A locked item passes even when it has no head; AddOperator then refuses it everywhere and it
    // starts a chain of its own.
    if (!s || (!m_heads.Of(op) && !s->GetLocked())) return 0;
    for (BlockChain* chain : m_chains)
        if (chain->AddOperator(op)) return 1;
    m_chains.push_back(new BlockChain(op, m_graph, &m_heads));
    return 1;
}

void StackingCallback::Update(DataMap*) {
    // Boxes can arrive in any order. For A feeding B feeding C, visited as A, C, B, the walk
    // leaves {A, B} and {C}, which are joined here. The scan restarts after each join because
    // erasing shifts the indices and the new chain has new ends; each join removes a chain, so it
    // ends.
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < m_chains.size() && !joined; ++i)
            for (size_t j = 0; j < m_chains.size() && !joined; ++j) {
                if (i == j || !JoinBlockChains(*m_chains[i], *m_chains[j])) continue;
                delete m_chains[j];
                m_chains.erase(m_chains.begin() + long(j));
                joined = true;
            }
    }
    // A wire between two chains is moved twice: the first build ties one end to its block, and the
    // second finds the new wire on its own member and moves the other end.
    for (BlockChain* chain : m_chains) CreateBlockFromChain(*chain);
    // The replaced boxes go with their chains.
    for (BlockChain* chain : m_chains) delete chain;
    // Leaves nothing for the destructor to delete a second time.
    m_chains.clear();
}

BlockCounterCallback::BlockCounterCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMBlock)) {}

BYTE BlockCounterCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    ++m_count;
    return 1;
}

BlockNamingCallback::BlockNamingCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMBlock)) {}

BYTE BlockNamingCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    // Numbers depend on the final count of named blocks, so unnamed ones are only collected here
    // and named in Update.
    CStr label = item->GetLabel();
    if (label == "" || label == "--")
        m_unnamed.push_back(static_cast<DMOperator*>(item));
    else
        ++m_named;
    return 1;
}

void BlockNamingCallback::Update(DataMap*) {
    for (size_t i = 0; i < m_unnamed.size(); ++i) {
        DMOperator* block = m_unnamed[i];
        // With three named blocks, the first two unnamed ones get 3 + 0 + 1 = 4 and 3 + 1 + 1 = 5.
        CStr number = FormatTwoDigitNumber(m_named + int(i) + 1);
        // The number has to stay in front, because the name band paints just the first two
        // characters of the label.
        for (int j = 0; j < block->NumViewItems(); ++j)
            if (IPDViewItem* s = block->GetViewItem(j)) s->SetBlockName(number + MakeRandomName());
    }
}

// ---- stacking during a drag ----

OverlapBlockOperatorCallback::OverlapBlockOperatorCallback(const std::vector<DMItem*>& dragged)
    : ItemUpdateCallback(RUNTIME_CLASS(DMOperator)) {
    for (DMItem* item : dragged)
        if (auto* op = dynamic_cast<DMOperator*>(item)) m_dragged.push_back(op);
}

OverlapBlockOperatorCallback::OverlapBlockOperatorCallback(DMItem* dragged)
    : ItemUpdateCallback(RUNTIME_CLASS(DMOperator), dynamic_cast<DMOperator*>(dragged)) {}

// The static cast relies on the constructor having stored a DMOperator. Null means there is no
// single box and the list in m_dragged is used.
DMOperator* OverlapBlockOperatorCallback::Single() const { return static_cast<DMOperator*>(m_item); }

void OverlapBlockOperatorCallback::UpdateTrackRect() {
    if (DMOperator* single = Single()) {
        m_track = single->GetRect();
        return;
    }
    if (m_dragged.empty()) return;
    // UnionRect ignores an empty rectangle, so starting from zeros does not stretch the result to
    // the origin: {10,10,50,30} and {40,20,90,60} give {10,10,90,60}.
    m_track = RECT{0, 0, 0, 0};
    for (DMOperator* op : m_dragged) {
        RECT r = op->GetRect();
        UnionRect(&m_track, &m_track, &r);
    }
}

BYTE OverlapBlockOperatorCallback::Visit(DMItem* item) {
    // The old pairs are dropped at the start of a pass rather than at the end of the previous one,
    // so they remain available if the drop comes next.
    if (m_firstVisit) {
        m_pairs.clear();
        m_firstVisit = false;
    }
    DMOperator* single = Single();
    if (!single && m_dragged.empty()) return 0;
    if (!Accept(item)) return 0;
    auto* op = static_cast<DMOperator*>(item);
    RECT r = op->GetRect();
    // A cheap rejection before the region work. It depends on UpdateTrackRect having run since the
    // last move; otherwise boxes are tested against the old position.
    if (!RectsMeet(r, m_track)) return 0;
    if (single) {
        if (!OutlinesMeet(single, op)) return 0;
        int o = GetStackOrder(single, op);
        if (o == 0) return 0;
        m_partners.push_back(op);
        // The upper box always comes first in the pair, whichever of the two is dragged; the last
        // value keeps that information.
        m_pairs.push_back(o == 1 ? StackPair{single, op, 0} : StackPair{op, single, 1});
        return 1;
    }
    for (DMOperator* k : m_dragged) {
        // The track rectangle spans the gaps between the dragged boxes, so each box is tested
        // again on its own. The first one that stacks wins, giving op at most one pair per visit.
        if (!RectsMeet(k->GetRect(), r) || !OutlinesMeet(k, op)) continue;
        int o = GetStackOrder(k, op);
        if (o == 0) continue;
        m_partners.push_back(op);
        m_draggedWithPartner.push_back(k);
        m_pairs.push_back(o == 1 ? StackPair{k, op, 0} : StackPair{op, k, 1});
        return 1;
    }
    return 0;
}

void OverlapBlockOperatorCallback::Update(DataMap* map) {
    m_firstVisit = true;
    // Must come before the new highlights, since a partner of the last pass may be a partner
    // again.
    for (DMOperator* op : m_highlighted) op->ClearHighlight();
    m_highlighted.clear();
    auto highlight = [map](DMOperator* op, int state) {
        op->SetHighlight(state);
        if (map) map->InvalidateMapRect(op->GetRect());
    };
    DMOperator* single = Single();
    if (single) highlight(single, 2);
    // Setting 2 on each pass also takes back a 3 from an earlier pass for a dragged box that no
    // longer has a partner.
    for (DMOperator* op : m_dragged) highlight(op, 2);
    if (m_partners.empty()) {
        // Matters when the pass visited no item at all, as Visit then had no chance to drop the
        // pairs of the pass before.
        m_pairs.clear();
        return;
    }
    if (single) highlight(single, 3);
    for (DMOperator* op : m_draggedWithPartner) highlight(op, 3);
    for (DMOperator* op : m_partners) highlight(op, 3);
    // Remembers which boxes to clear next time. The working lists are emptied for the next pass,
    // while m_pairs is kept for the drop.
    m_highlighted = m_partners;
    m_partners.clear();
    m_draggedWithPartner.clear();
}

}  // namespace RADudeda
