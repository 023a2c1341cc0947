// The graph window's item table: building, rebuilding and destroying the
// items, the table operations and the repaint bookkeeping.
#include "dataoperator/dataview/DataMap.h"

#include <algorithm>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DMNavigator.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/depot/COleListDropTarget.h"
#include "dataoperator/dataview/items/BlockChains.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/GroupVisitors.h"
#include "dataoperator/dataview/items/ItemVisitors.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/dataview/items/WireVisitors.h"
#include "dataoperator/dataview/modes/NormalMode.h"
#include "dataoperator/dataview/modes/PrePanToolMode.h"
#include "host/base/Assert.h"
#include "host/object/ReferenceTarget.h"
#include "host/base/DebugPrint.h"
#include "host/base/Log.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DataMap, CWnd)

namespace {

bool RootedAtGroup(const DMItemGraph* g) { return g && g->m_root && g->m_root->IsKindOf(RUNTIME_CLASS(DMGroup)); }
bool RootedAtOperator(const DMItemGraph* g) {
    return g && g->m_root && g->m_root->IsKindOf(RUNTIME_CLASS(DMOperator));
}

}  // namespace

DataMap::DataMap(ICVNDataOperator* op) : m_operator(op), m_mode(std::make_unique<NormalMode>()) {
    RegisterDataMap(op, this);
    // The window's font follows the host's application font.
    LOGFONT lf;
    if (HFONT appFont = GetCOREInterface() ? GetCOREInterface()->GetAppHFont() : nullptr;
        appFont && ::GetObject(appFont, sizeof lf, &lf))
        m_font.CreateFontIndirect(&lf);
    m_navigator = std::make_unique<DMNavigator>(this);
    BuildItems();
}

DataMap::~DataMap() {
    *m_alive = false;
    if (m_hWnd && GetDataViewState().lastPressWindow == m_hWnd) GetDataViewState().lastPressWindow = nullptr;
    if (m_hWnd) DestroyWindow();
    DestroyItems();
    m_pendingMode.reset();
    m_mode.reset();
    m_font.DeleteObject();
    for (HWND window : m_showDataWindows)
        if (IsWindow(window)) ::DestroyWindow(window);
    m_showDataWindows.clear();
    m_navigator.reset();
    UnregisterDataMap(m_operator, this);
}

BOOL DataMap::Create(CWnd* parent, const RECT& rect, UINT id) {
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
    return CWnd::Create(cls, "DataMap", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

POINT DataMap::GetViewOrigin() const {
    if (m_walkDepth > 0) return m_walkOrigin;
    if (!m_operator) return POINT{0, 0};
    // A stored scroll position is held to the items' range, so that no view
    // arithmetic overflows.
    return POINT{ClampMapCoordinate(m_operator->GetPDViewScrollX()),
                 ClampMapCoordinate(m_operator->GetPDViewScrollY())};
}

RECT DataMap::GetVisibleRect() const {
    RECT r{0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&r);
    POINT o = GetViewOrigin();
    OffsetRect(&r, o.x, o.y);
    return r;
}

// ---- the item table ----

DMItemGraph* DataMap::GetItemGraph(int index) const {
    if (index < 0 || index >= NumItemGraphs()) {
        HostAssert("DataMap", __LINE__, "graph entry index outside the table");
        return nullptr;
    }
    return m_graphs[size_t(index)];
}

DMItemGraph* DataMap::AppendItemGraph(DMItem* root) {
    auto* g = new DMItemGraph(root);
    m_graphs.push_back(g);
    ++m_tableEdits;
    RecordEntryOrder();
    return g;
}

namespace {

// The boxes of one entry.
class EntryBoxesCallback : public GraphCallback {
public:
    EntryBoxesCallback() : GraphCallback(RUNTIME_CLASS(DMOperator)) {}
    BYTE Visit(DMItem* item) override {
        if (Accept(item)) m_boxes.push_back(static_cast<DMOperator*>(item));
        return 0;
    }
    std::vector<DMOperator*> m_boxes;
};

}  // namespace

void DataMap::RecordEntryOrder() {
    int place = 0;
    for (DMItemGraph* graph : m_graphs) {
        if (!RootedAtOperator(graph)) continue;
        ++place;
        EntryBoxesCallback boxes;
        graph->Apply(boxes);
        for (DMOperator* box : boxes.m_boxes)
            for (int i = 0; i < box->NumViewItems(); ++i)
                if (IPDViewItem* state = box->GetViewItem(i)) {
                    state->m_viewEntryPlace = place;
                    state->m_viewEntryRoot = box == graph->m_root;
                }
    }
}

void DataMap::RestoreEntryOrder() {
    // Each entry's place is the latest noted among its boxes (an undo may
    // join boxes noted in different entries); its root is the noted root
    // of that place, or stays the build's root.
    std::vector<std::pair<int, DMItemGraph*>> boxEntries;
    for (DMItemGraph* graph : m_graphs) {
        if (!RootedAtOperator(graph)) continue;
        EntryBoxesCallback boxes;
        graph->Apply(boxes);
        int place = 0;
        DMOperator* root = nullptr;
        for (DMOperator* box : boxes.m_boxes)
            for (int i = 0; i < box->NumViewItems(); ++i) {
                IPDViewItem* state = box->GetViewItem(i);
                if (!state) continue;
                if (state->m_viewEntryPlace > place) {
                    place = state->m_viewEntryPlace;
                    root = nullptr;
                }
                if (state->m_viewEntryPlace == place && state->m_viewEntryRoot && !root) root = box;
            }
        if (root) graph->m_root = root;
        boxEntries.emplace_back(place, graph);
    }
    std::stable_sort(boxEntries.begin(), boxEntries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto firstOperator = std::find_if(m_graphs.begin(), m_graphs.end(), RootedAtOperator);
    for (auto& [place, graph] : boxEntries) *firstOperator++ = graph;
    ++m_tableEdits;
    RecordEntryOrder();
}

BYTE DataMap::ApplyCallback(GraphCallback* callback) {
    if (!callback || m_graphs.empty()) return 0;
    // A visit may change the table (bring an entry to the front, add or drop
    // a group entry): walk a copy and skip what is no longer in the table.
    // The copy goes into a buffer kept for this nesting depth, and entries
    // are looked up only once the table has changed during this walk.
    if (m_walkDepth == 0) m_walkOrigin = GetViewOrigin();
    if (size_t(m_walkDepth) == m_walkCopies.size())
        m_walkCopies.push_back(std::make_unique<std::vector<DMItemGraph*>>());
    std::vector<DMItemGraph*>& entries = *m_walkCopies[size_t(m_walkDepth)];
    ++m_walkDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{m_walkDepth};
    if (callback->m_order != 1)
        entries.assign(m_graphs.rbegin(), m_graphs.rend());
    else
        entries.assign(m_graphs.begin(), m_graphs.end());
    const unsigned edits = m_tableEdits;
    // A visitor that finds nothing outside an entry's hit bounds passes the
    // entries by whose bounds do not hold its point, while the stored
    // answers of the groups are in use (without them the frames a walk asks
    // may change at any message).
    POINT at{0, 0};
    std::uint64_t stamp = 0;
    if (callback->m_order == 0 && callback->m_kind == 0 && callback->SkipsEntriesAt(at) && GroupCacheEnabled())
        stamp = HitBoundsStamp();
    const POINT view = GetViewOrigin();
    const long mapX = long(at.x) + view.x, mapY = long(at.y) + view.y;
    BYTE result = 0;
    for (DMItemGraph* g : entries) {
        if (m_tableEdits != edits && std::find(m_graphs.begin(), m_graphs.end(), g) == m_graphs.end()) continue;
        if (stamp) {
            DMItemGraph::HitBounds& b = g->m_hitBounds;
            if (b.stamp != stamp) {
                b.bounded = EntryHitBounds(*g, b.rect);
                b.stamp = stamp;
            }
            if (b.bounded && !(mapX >= b.rect.left && mapX < b.rect.right && mapY >= b.rect.top && mapY < b.rect.bottom)) {
                callback->m_graph = g;
                continue;
            }
        }
        result |= g->Apply(*callback);
        if (result & callback->m_stopMask) break;
        // A visit that changed what the bounds follow ends the passing by.
        if (stamp && !(CurrentHitBoundsKey() == m_hitKey)) stamp = 0;
    }
    return result;
}

DataMap::HitBoundsKey DataMap::CurrentHitBoundsKey() {
    HitBoundsKey key;
    key.revision = AnimAppData::LatestRevision();
    key.links = DMItem::LinkSerial();
    key.places = DMItem::PlaceSerial();
    key.membership = DMGroup::MembershipSerial();
    return key;
}

std::uint64_t DataMap::HitBoundsStamp() {
    static std::uint64_t stamps = 0;
    const HitBoundsKey key = CurrentHitBoundsKey();
    bool same = m_hitKeyValid && key == m_hitKey;
    // A group frame's place is stored in its group object, whose changes no
    // count follows: the frames are read at every walk.
    if (m_hitFrames.size() != m_groupItems.size()) {
        m_hitFrames.assign(m_groupItems.size(), RECT{0, 0, 0, 0});
        same = false;
    }
    for (size_t i = 0; i < m_groupItems.size(); ++i) {
        RECT f = m_groupItems[i] ? m_groupItems[i]->FrameHitRect() : RECT{0, 0, 0, 0};
        RECT& kept = m_hitFrames[i];
        if (f.left != kept.left || f.top != kept.top || f.right != kept.right || f.bottom != kept.bottom) {
            kept = f;
            same = false;
        }
    }
    if (!same) {
        m_hitKey = key;
        m_hitKeyValid = true;
        m_hitStamp = ++stamps;
        return 0;
    }
    return m_hitStamp;
}

void DataMap::BuildItems() {
    if (m_shown) InvalidateView();
    if (!m_operator) return;
    int n = m_operator->NumSubOperators();
    int g = m_operator->NumGroups();
    if (n == 0 && g == 0) return;
    if (n > 0) {
        BuildSubOperatorGraphs();
        BuildBlocks();
        RestoreEntryOrder();
        RouteAllWires();
        NameBlocks();
    }
    if (g > 0) BuildGroupItems();
}

void DataMap::BuildSubOperatorGraphs() {
    // Sub-operators with a Data View state; those that feed another are inner.
    std::vector<std::pair<ReferenceTarget*, IPDViewItem*>> subs;
    for (int i = 0; i < m_operator->NumSubOperators(); ++i) {
        ReferenceTarget* t = m_operator->GetSubOperator(i);
        if (IPDViewItem* v = GetPDViewItemInterface(t)) {
            v->m_usedMark = false;
            subs.emplace_back(t, v);
        }
    }
    auto mark = [](ReferenceTarget* source) {
        if (IPDViewItem* s = GetPDViewItemInterface(source)) s->m_usedMark = true;
    };
    for (auto& [t, v] : subs) {
        mark(v->GetFilterNode());
        for (int i = 0; i < v->NumInputs(); ++i) mark(v->GetInputNode(i));
    }
    std::vector<ReferenceTarget*> roots, inner;
    for (auto& [t, v] : subs) (v->m_usedMark ? inner : roots).push_back(t);

    std::vector<DMItemGraph*> graphs;
    for (ReferenceTarget* root : roots) graphs.push_back((new DMItemGraph)->Build(root, inner, this));
    // Graphs that share sub-operators are joined; in one pass a graph absorbs
    // at most one other while it is the first of the pair. A merge wires every
    // open input on both sides, but a graph that absorbed another may only
    // then hold an input fed from a graph it already passed, so the pass
    // repeats until no pair merges.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t v = 0; v < graphs.size(); ++v) {
            if (!graphs[v]) continue;
            for (size_t w = 0; w < graphs.size(); ++w) {
                if (w == v || !graphs[w]) continue;
                if (graphs[v]->Merge(graphs[w])) {
                    graphs[w] = nullptr;
                    merged = true;
                    break;
                }
            }
        }
    }
    for (DMItemGraph* graph : graphs)
        if (graph) m_graphs.push_back(graph);
    ++m_tableEdits;
}

// ---- blocks ----

// Locked sub-operator boxes become block items, their chains found over the
// whole table.
void DataMap::BuildBlocks() {
    StackingCallback stacking;
    ApplyCallback(&stacking);
    stacking.Update(this);
}

// Blocks without a name get numbered ones, after the named blocks.
void DataMap::NameBlocks() {
    BlockNamingCallback naming;
    ApplyCallback(&naming);
    naming.Update(this);
}

// ---- group items ----

void DataMap::BuildGroupItems() {
    std::vector<DMGroup*> groups;
    for (int i = 0; i < m_operator->NumGroups(); ++i) {
        ReferenceTarget* object = m_operator->GetGroup(i);
        auto* state = object ? static_cast<IPDViewGroup*>(object->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
        if (state) groups.push_back(new DMGroup(state, this));
    }
    // Innermost groups first: fewest member groups first.
    auto memberGroups = [](DMGroup* g) {
        IPDViewGroup* state = g->GetViewGroup();
        int count = 0;
        for (int i = 0; i < state->NumItems(); ++i) {
            ReferenceTarget* t = state->GetItem(i);
            if (t && t->GetInterface(PDVIEWGROUP_INTERFACE)) ++count;
        }
        return count;
    };
    std::vector<int> counts;
    for (DMGroup* g : groups) counts.push_back(memberGroups(g));
    for (size_t k = 0; k < groups.size(); ++k)
        for (size_t l = k + 1; l < groups.size(); ++l)
            if (counts[l] < counts[k]) {
                std::swap(groups[k], groups[l]);
                std::swap(counts[k], counts[l]);
            }
    // Nesting: each group takes the items of its member group objects. A link
    // that would make a group hold itself (only a damaged or script-edited
    // scene has one) is not made.
    auto itemOf = [&groups](ReferenceTarget* object) -> DMGroup* {
        for (DMGroup* g : groups)
            if (g->GetGroupObject() == object) return g;
        return nullptr;
    };
    for (DMGroup* k : groups) {
        IPDViewGroup* state = k->GetViewGroup();
        for (int i = 0; i < state->NumItems(); ++i) {
            DMGroup* m = itemOf(state->GetItem(i));
            if (!m || k->IsMember(m)) continue;
            std::vector<DMGroup*> inside;
            m->CollectMemberGroups(inside);
            if (m == k || std::find(inside.begin(), inside.end(), k) != inside.end()) {
                GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Data View",
                                      "Group \"%s\" lies inside itself; its nesting is ignored where it closes the loop.",
                                      k->GetLabel().c_str());
                continue;
            }
            k->AddNestedGroup(m);
        }
    }
    for (DMGroup* k : groups)
        for (DMGroup* l : groups)
            if (l != k && l->IsMember(k)) {
                k->AddParentGroups(l);
                for (int i = 0; i < l->NumGroups(); ++i) k->AddParentGroups(l->GetGroup(i, false));
            }
    for (DMGroup* g : groups) {
        std::vector<DMItem*> members;
        if (!g->CollectMembers(members)) AddGroupGraph(g);
    }
    // Each fit climbs through the groups outside: fitting the groups that
    // hold no group fits every nest from the inside out, once per chain.
    // A group no climb reached (a damaged nesting) is fitted on its own.
    const unsigned long start = DMGroup::FitsMade();
    for (DMGroup* g : groups) {
        std::vector<DMGroup*> inside;
        g->CollectMemberGroups(inside);
        if (inside.empty()) g->FitToMembers();
    }
    for (DMGroup* g : groups)
        if (g->LastFit() <= start) g->FitToMembers();
    GroupNamingCallback naming;
    if (ApplyCallback(&naming)) naming.Update(this);
}

void DataMap::Rebuild() {
    if (m_rebuildSuppressed) return;
    // A mode with a dialog open still shows the items it holds: the rebuild
    // waits for the end of the handler that runs the dialog.
    if (m_mode && m_mode->IsBusy()) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    DestroyItems();
    m_itemCounter = 0;
    BuildItems();
    // Whatever the mode held is gone. The frame's Pan tool stays chosen
    // across the rebuild: the window goes back to panning.
    if (m_panTool)
        SetMouseMode(new PrePanToolMode(this), false);
    else
        SetMouseMode(new NormalMode(), false);
    OnItemsRebuilt();
    UpdateScrollRanges();
    RefreshNavigator();
    if (m_shown) InvalidateView();
    if (m_rebuiltListener) m_rebuiltListener();
}

void DataMap::DestroyItems() {
    m_rightHit = RightHit{};
    ++m_itemsDestroyed;
    GroupsDeleteCallback groups;
    ApplyCallback(&groups);
    std::vector<DMItemGraph*> entries;
    entries.swap(m_graphs);
    ++m_tableEdits;
    for (DMItemGraph* g : entries) {
        g->Destroy();
        delete g;
    }
    for (DMGroup* group : groups.m_groups)
        if (std::find(m_groupItems.begin(), m_groupItems.end(), group) != m_groupItems.end()) delete group;
    // Group items no entry and no box reached (groups holding only groups).
    while (!m_groupItems.empty()) delete m_groupItems.back();
}

void DataMap::RegisterGroupItem(DMGroup* group) {
    if (group && std::find(m_groupItems.begin(), m_groupItems.end(), group) == m_groupItems.end())
        m_groupItems.push_back(group);
}

void DataMap::ForgetGroupItem(DMGroup* group) {
    auto it = std::find(m_groupItems.begin(), m_groupItems.end(), group);
    if (it != m_groupItems.end()) m_groupItems.erase(it);
}

void DataMap::AddGroupGraph(DMGroup* group) {
    auto* entry = new DMItemGraph(group);
    auto firstOperator = std::find_if(m_graphs.begin(), m_graphs.end(), RootedAtOperator);
    m_graphs.insert(firstOperator, entry);
    ++m_tableEdits;
    DebugPrint("add entry, total: %i\n", NumItemGraphs());
}

void DataMap::RemoveGroupGraph(DMGroup* group) {
    auto it = std::find_if(m_graphs.begin(), m_graphs.end(),
                           [group](DMItemGraph* g) { return g && g->m_root == group; });
    if (it != m_graphs.end()) {
        DMItemGraph* entry = *it;
        m_graphs.erase(it);
        ++m_tableEdits;
        delete entry;
    }
    DebugPrint("remove entry, total: %i\n", NumItemGraphs());
}

void DataMap::BringGraphToFront(DMItemGraph* graph) {
    if (!graph) return;
    if (m_graphs.size() == 1) {
        // The entry's root may have changed (BringToFront).
        RecordEntryOrder();
        return;
    }
    auto it = std::find(m_graphs.begin(), m_graphs.end(), graph);
    if (it == m_graphs.end()) return;
    m_graphs.erase(it);
    ++m_tableEdits;
    if (RootedAtGroup(graph)) {
        auto firstOperator = std::find_if(m_graphs.begin(), m_graphs.end(), RootedAtOperator);
        m_graphs.insert(firstOperator, graph);
    } else {
        m_graphs.push_back(graph);
    }
    RecordEntryOrder();
    // The wires of the entry now come later in the walk than others: the
    // jumps follow the new order.
    UpdateAllCrossings(this);
}

void DataMap::BringToFront(DMOperator* item) {
    if (!item) return;
    GraphByItemSearchCallback search(item, item->GetRuntimeClass(), 1);
    if (!ApplyCallback(&search) || !search.m_graph) return;
    DMItemGraph* entry = search.m_graph;
    for (int i = 0; i < item->NumGroups(); ++i)
        if (DMGroup* g = item->GetGroup(i, false)) g->ClearMemberCaches();
    entry->m_root = item;
    BringGraphToFront(entry);
}

// ---- repainting ----

void DataMap::InvalidateMapRect(const RECT& rect) {
    if (!m_redraw) return;
    if (m_shown && m_hWnd) {
        RECT client = rect;
        POINT o = GetViewOrigin();
        OffsetRect(&client, -o.x, -o.y);
        CWnd::InvalidateRect(&client, FALSE);
    }
    if (IsRectEmpty(&m_dirty))
        m_dirty = rect;
    else
        UnionRect(&m_dirty, &m_dirty, &rect);
}

void DataMap::InvalidateView() {
    if (!m_hWnd) return;
    m_dirty = GetVisibleRect();
    Invalidate(FALSE);
}

// ---- wires and new boxes ----

void DataMap::RouteAllWires() {
    // Every wire is routed, then the crossings of each are found.
    WireUpdateCallback update;
    ApplyCallback(&update);
    update.Update(this);
}

void DataMap::AddSubop(DMSubop* item, bool adoptOutputType) {
    if (!item) return;
    ReferenceTarget* subOperator = item->GetSubOperator(0);
    if (m_operator && subOperator) {
        m_operator->AddSubOperator(subOperator);
        if (adoptOutputType) {
            // Taking on the selected item's type changes parameters, whose
            // notifications would rebuild and paint a table the new box is
            // not in yet.
            bool rebuild = m_rebuildSuppressed, paint = m_paintSuppressed;
            m_rebuildSuppressed = m_paintSuppressed = true;
            m_operator->AdoptSelectedOutputType(subOperator);
            m_rebuildSuppressed = rebuild;
            m_paintSuppressed = paint;
        }
    }
    AddOperatorEntry(item);
}

void DataMap::AddOperatorEntry(DMOperator* item) {
    if (!item) return;
    AppendItemGraph(item);
    // The wires under the new box go round it.
    WireUpdateCallback update(item);
    ApplyCallback(&update);
    update.Update(this);
}

}  // namespace RADudeda
