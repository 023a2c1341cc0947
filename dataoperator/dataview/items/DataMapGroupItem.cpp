// Group items: construction, membership and nesting, the member queries, the
// group edits, the frame geometry and the mouse handling of the frame; also
// the group membership of boxes (attaching a box to a group and detaching
// it).
#include "dataoperator/dataview/items/DataMapGroupItem.h"

#include <algorithm>
#include <cstdio>

#include "common/PluginCommon.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/GroupVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/base/Assert.h"
#include "host/base/DebugPrint.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/ColorDialog.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

// Keeps a group in two forms at once: the scene object (m_group), which stores the frame and the
// closed and flipped state and lists what the group holds directly, and the item, whose m_members
// can also list what nested groups hold. Each box or group item keeps in turn a list of the groups
// around it. Membership edits update both forms and refit the frame, and a fit climbs through the
// enclosing groups. A shared counter tells stored answers that membership has changed. The mouse
// handlers hand their state from hover to press to release in hit.code.
IMPLEMENT_DYNAMIC(DMGroup, DMItem)

namespace {

// The class of the group objects (made by the sub-operator module).
const Class_ID kGroupObjectClass(0x64995986, 0x661d41f2);
constexpr int kTitleHeight = 16;
constexpr int kStripWidth = 3;
constexpr int kFitMargin = 6;
// The 16 of the title band plus the margin of 6. A change to kTitleHeight or kFitMargin has to be
// carried over here by hand, or the title overlaps the members of a fitted frame.
constexpr int kFitTitleMargin = 22;
constexpr int kEmptyGroupHeight = 36;
int g_liveGroupItems = 0;
// Counts every change of any group's member list and every group item made or
// deleted: a frames order found at another count is found again.
unsigned g_membershipChanges = 0;
// Raised by FitToMembers and PreviewFitToMembers. FitToMembers also keeps its number in m_lastFit,
// so of two groups the one with the higher number was fitted later.
unsigned long g_fits = 0;

// The parent a group's fit goes on to: its innermost group (the one whose own
// parents are all the others), or, should the chain be out of order, the one
// the sorted order puts first.
DMGroup* ParentToFit(DMItem* item) {
    if (item->NumGroups() == 0) return nullptr;
    if (DMGroup* p = item->GetInnermostGroup()) return p;
    return item->GetGroup(0, true);
}

IPDViewGroup* GroupOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}

// Compares plain addresses. A list of DMItem pointers searched with a DMGroup pointer, as Ungroup
// does through Drop, therefore matches only while the DMItem base lies at the start of the object.
template <class T>
bool Holds(const std::vector<T*>& list, const void* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

template <class T>
bool Drop(std::vector<T*>& list, const void* p) {
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// The right and bottom edges are excluded, as in GDI: a frame 200 wide takes x from 0 to 199.
bool In(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool InRegion(const CRgn& region, POINT p) { return region.m_hObject && region.PtInRegion(p); }

// An empty rectangle adds nothing on either side, so a union started from {0, 0, 0, 0} is not
// stretched to the map origin.
void Unite(RECT& into, const RECT& r) {
    if (IsRectEmpty(&r)) return;
    if (IsRectEmpty(&into))
        into = r;
    else
        UnionRect(&into, &into, &r);
}

// Runs in the base initializer, before any member of the group exists. The map of the first item
// wins over the owner passed in, which serves for an empty list or a null first item.
DataMap* OwnerOf(const std::vector<DMItem*>& items, DataMap* fallback) {
    return items.empty() || !items.front() ? fallback : items.front()->GetDataMap();
}

// The boxes among a list of items.
std::vector<DMOperator*> Operators(const std::vector<DMItem*>& items) {
    std::vector<DMOperator*> out;
    for (DMItem* item : items)
        if (item && item->IsKindOf(RUNTIME_CLASS(DMOperator))) out.push_back(static_cast<DMOperator*>(item));
    return out;
}

// A checked downcast: null or an item of another class gives null, so callers can use it as a type
// test.
DMOperator* AsOperator(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMOperator)) ? static_cast<DMOperator*>(item) : nullptr;
}

DMGroup* AsGroup(DMItem* item) {
    return item && item->IsKindOf(RUNTIME_CLASS(DMGroup)) ? static_cast<DMGroup*>(item) : nullptr;
}

// Every socket that a box feeds loses its source, so that nothing outside a
// deleted part of the graph keeps reading a removed sub-operator.
void UnlinkConsumers(DMOperator* op) {
    int n = op->NumViewItems();
    IPDViewItem* last = n > 0 ? op->GetViewItem(n - 1) : nullptr;
    DMHook* out = op->GetOutputHook();
    // Wires leave a box at its last member, so that member decides whether there is an output to
    // follow; a box without members ends here as well.
    if (!last || !last->HasOutput() || !out) return;
    // The targets are gathered before any source is cleared, because clearing one may change the
    // hook's wires while they are walked by index.
    std::vector<std::pair<DMOperator*, int>> targets;
    for (int i = 0; i < out->NumLinkedItems(); ++i) {
        DMWire* wire = out->GetLinkedItem(i);
        DMHook* target = wire ? wire->GetTargetHook() : nullptr;
        DMOperator* t = target ? target->GetOperator() : nullptr;
        if (t) targets.emplace_back(t, t->GetHookIndex(target));
    }
    for (auto& [t, k] : targets) {
        IPDViewItem* state = t->GetViewItem(0);
        if (!state) continue;
        // Index -2 is the filter socket and 0 upwards an input; other values are skipped. The
        // source is cleared on member 0, which holds the inputs and the filter of a block.
        if (k == -2)
            state->SetFilterNode(nullptr);
        else if (k >= 0)
            state->SetInputNode(k, nullptr);
    }
}

}  // namespace

int GroupSideFromStrips(bool north, bool south, bool west, bool east) {
    // Opposite strips overlap only in a frame less than 6 wide or high: at width 4 the west strip
    // covers x 0 to 2 and the east strip x 1 to 3. With both hit, the answer is one of the east
    // sides, north tested before south.
    if (west && east) return north ? kGroupNorthEast : (south ? kGroupSouthEast : kGroupEast);
    if (north && south) return west ? kGroupSouthWest : (east ? kGroupNorthEast : kGroupNorth);
    if (north) return west ? kGroupNorthWest : (east ? kGroupNorthEast : kGroupNorth);
    if (south) return west ? kGroupSouthWest : (east ? kGroupSouthEast : kGroupSouth);
    if (west) return kGroupWest;
    if (east) return kGroupEast;
    return -1;
}

// ---- construction ----

DMGroup::DMGroup(const std::vector<DMItem*>& items, DataMap* owner) : DMItem(OwnerOf(items, owner)) {
    // Counted and registered before the early returns below, because the destructor undoes both
    // even for an item left without a group object.
    ++g_liveGroupItems;
    if (m_owner) m_owner->RegisterGroupItem(this);
    InitItem();
    if (items.empty()) {
        HostAssert("DataMapGroupItem", __LINE__, "a group needs at least one item");
        return;
    }
    ICVNDataOperator* op = m_owner ? m_owner->GetDataOperator() : nullptr;
    auto* made = static_cast<Animatable*>(CreateInstance(0x200, kGroupObjectClass));
    m_object = dynamic_cast<ReferenceTarget*>(made);
    m_group = GroupOf(m_object);
    // On failure the item stays alive with m_group null, which the other methods test before they
    // touch the object. An object that lacks the group interface is deleted here, as nothing else
    // holds it yet.
    if (!m_group || !op) {
        HostAssert("DataMapGroupItem", __LINE__, "no group object");
        if (made && !m_group) made->DeleteThis();
        m_object = nullptr;
        m_group = nullptr;
        return;
    }
    op->AddGroup(m_object);
    for (DMItem* item : items)
        if (item && !Holds(m_members, item)) m_members.push_back(item);
    ++g_membershipChanges;
    // The members must be listed by now, since the fitted rectangle is taken from them; an empty
    // list would give the stored location and width instead.
    RECT f = GetFittedRect();
    m_group->Open();
    m_group->SetLocation(f.left, f.top);
    m_group->SetSize(f.right - f.left, f.bottom - f.top);
    // Read before the loop below adds this group to the lists of its members, after which the
    // innermost group of the first item could be this one.
    DMGroup* former = items.front() ? items.front()->GetInnermostGroup() : nullptr;
    for (DMItem* item : m_members) {
        if (DMOperator* box = AsOperator(item)) {
            if (!Holds(box->GroupList(), this)) box->GroupList().push_back(this);
        } else if (DMGroup* g = AsGroup(item)) {
            g->AddParentGroups(this);
        }
        AddToObject(item);
    }
    UpdateLayout();
    // Puts the new group where its first item was. For a box in group F grouped as G, the list of
    // the box goes from [F] to [F, G] in the loop above; AttachToGroup takes it out of F, leaving
    // [G], and then adds F again, giving [G, F]. The object of F ends up listing G in place of the
    // box.
    if (former) AttachToGroup(former, true);
}

// Wraps an existing group object. It already lists its contents, so AddToObject is not called;
// only boxes are found here, and nested groups have to be linked through AddNestedGroup and
// AddParentGroups.
DMGroup::DMGroup(IPDViewGroup* group, DataMap* owner) : DMItem(owner), m_group(group) {
    ++g_liveGroupItems;
    if (m_owner) m_owner->RegisterGroupItem(this);
    m_object = m_group ? m_group->GetSelfNode() : nullptr;
    InitItem();
    if (!m_group || !m_owner) return;
    std::vector<ReferenceTarget*> nodes;
    for (int i = 0; i < m_group->NumItems(); ++i)
        if (ReferenceTarget* t = m_group->GetItem(i)) nodes.push_back(t);
    if (!nodes.empty()) {
        ItemsByNodesSearchCallback search(nodes);
        m_owner->ApplyCallback(&search);
        for (DMOperator* box : search.m_found) {
            m_members.push_back(box);
            ++g_membershipChanges;
            if (!Holds(box->GroupList(), this)) box->GroupList().push_back(this);
        }
    }
    UpdateLayout();
}

void DMGroup::InitItem() {
    LOGFONT lf{};
    HFONT app = GetCOREInterface() ? GetCOREInterface()->GetAppHFont() : nullptr;
    if (app) GetObject(app, sizeof lf, &lf);
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    m_titleFont.CreateFontIndirect(&lf);
    // Each region starts with an empty handle, so hit tests and the first DeleteObject and Attach
    // in UpdateLayout have something valid to work on.
    for (CRgn* r : {&m_lockRegion, &m_colorRegion, &m_commentsRegion}) r->Attach(CreateRectRgn(0, 0, 0, 0));
}

// Only the owner's register is cleared. Lists of boxes and groups that still name this item must
// be emptied before it is deleted, as Ungroup does.
DMGroup::~DMGroup() {
    --g_liveGroupItems;
    ++g_membershipChanges;
    if (m_owner) m_owner->ForgetGroupItem(this);
}

int DMGroup::NumLiveItems() { return g_liveGroupItems; }

unsigned DMGroup::MembershipSerial() { return g_membershipChanges; }

void DMGroup::MembershipChanged() { ++g_membershipChanges; }

unsigned long DMGroup::FitsMade() { return g_fits; }

HFONT DMGroup::GetTitleFont() const { return HFONT(m_titleFont.m_hObject); }

// A group without an object counts as closed.
bool DMGroup::IsClosed() const { return !m_group || m_group->IsClosed(); }

bool DMGroup::IsInClosedParent() {
    // m_parents holds the enclosing groups of every level, not just the nearest, so one closed
    // group anywhere outside is enough.
    for (DMGroup* p : m_parents)
        if (p && p->IsClosed()) return true;
    return false;
}

// ---- simple item operations ----

bool DMGroup::IsSelected() { return m_group && m_group->GetSelected(); }

bool DMGroup::IsFlipped() { return m_group && m_group->IsFlipped(); }

CStr DMGroup::GetLabel() { return m_group ? m_group->GetName() : CStr(""); }

DMGroup* DMGroup::GetGroup(int index, bool sorted) {
    int n = NumGroups();
    if (index < 0 || index >= n) return nullptr;
    if (!sorted || n == 1) return m_parents[size_t(index)];
    // Sorted means innermost first, judged by how many groups each parent contains. For A in B in
    // C, B contains one group (A) and C two (B and A), so index 0 gives B and index 1 gives C.
    std::vector<DMGroup*> order = m_parents;
    std::vector<int> counts;
    for (DMGroup* g : order) {
        std::vector<DMGroup*> nested;
        if (g) g->CollectMemberGroups(nested);
        counts.push_back(int(nested.size()));
    }
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j)
            if (counts[j] < counts[i]) {
                std::swap(order[i], order[j]);
                std::swap(counts[i], counts[j]);
            }
    return order[size_t(index)];
}

DMItem* DMGroup::GetMember(int i) const {
    return i >= 0 && i < NumMembers() ? m_members[size_t(i)] : nullptr;
}

bool DMGroup::IsMember(DMItem* item) const { return Holds(m_members, item); }

void DMGroup::Invalidate(const RECT& rect) {
    if (m_owner) m_owner->InvalidateMapRect(rect);
}

void DMGroup::RepaintNow() {
    if (m_owner && m_owner->m_hWnd) m_owner->SendMessage(WM_PAINT);
}

// True when the map's table has an entry rooted at this group. Checked before adding an entry, so
// that the group does not appear twice.
bool DMGroup::HasOwnEntry() {
    if (!m_owner) return false;
    for (int i = 0; i < m_owner->NumItemGraphs(); ++i) {
        DMItemGraph* g = m_owner->GetItemGraph(i);
        if (g && g->m_root == this) return true;
    }
    return false;
}

// ---- membership ----

bool DMGroup::CollectMembers(std::vector<DMItem*>& out) {
    // False means that this group's own list is empty; AttachToGroup of a box relies on that to
    // recognize an empty group. Results are appended to out without duplicates, each group
    // followed by its contents.
    if (m_members.empty()) return false;
    // m_walking marks a group whose list is being walked. Should the nesting lead back to it, the
    // recursion stops here, and the answer is still true because the group is not empty.
    if (m_walking) return true;
    m_walking = true;
    for (DMItem* m : m_members) {
        if (!m || Holds(out, m)) continue;
        out.push_back(m);
        if (DMGroup* g = AsGroup(m)) g->CollectMembers(out);
    }
    m_walking = false;
    return true;
}

// Returns whether this call added a group, so false can also mean that the nested groups were in
// out already or that a walk is in progress.
bool DMGroup::CollectMemberGroups(std::vector<DMGroup*>& out) {
    bool added = false;
    if (m_walking) return false;
    m_walking = true;
    for (DMItem* m : m_members) {
        DMGroup* g = AsGroup(m);
        if (!g || Holds(out, g)) continue;
        out.push_back(g);
        added = true;
        g->CollectMemberGroups(out);
    }
    m_walking = false;
    return added;
}

const std::vector<DMGroup*>& DMGroup::GetFramesOrder() {
    // The stored order is good only while the membership counter stands where it stood when the
    // order was made. The returned reference is to m_framesOrder, whose content the next rebuild
    // replaces, so do not keep it across membership changes.
    if (m_framesValid && m_framesSerial == g_membershipChanges && GroupCacheEnabled()) return m_framesOrder;
    std::vector<DMGroup*> nested;
    CollectMemberGroups(nested);
    std::vector<size_t> counts;
    counts.reserve(nested.size());
    for (DMGroup* n : nested) {
        std::vector<DMGroup*> inside;
        n->CollectMemberGroups(inside);
        counts.push_back(inside.size());
    }
    // Sorts by the number of groups inside, fewest first, and then puts this group last. For C
    // holding B holding A the counts are 1 for B and 0 for A, which gives A, B, C: a group comes
    // after those nested in it.
    for (size_t i = 0; i < nested.size(); ++i)
        for (size_t j = i + 1; j < nested.size(); ++j)
            if (counts[j] < counts[i]) {
                std::swap(nested[i], nested[j]);
                std::swap(counts[i], counts[j]);
            }
    nested.push_back(this);
    m_framesOrder.swap(nested);
    m_framesSerial = g_membershipChanges;
    m_framesValid = true;
    return m_framesOrder;
}

// Raising the counter makes the stored frames orders of all groups stale, not just this group's
// answers.
void DMGroup::ClearMemberCaches() {
    for (MemberCache& c : m_caches) c = MemberCache{};
    ++g_membershipChanges;
}

bool DMGroup::MemberCachesCleared() const {
    for (const MemberCache& c : m_caches)
        if (c.valid) return false;
    return true;
}

// The three stored answers share one shape: the search over the group's
// member boxes runs again only when its answer is not stored or storing is
// off.
template <class Search>
DMItem* DMGroup::StoredSearch(int slot) {
    // Each search type needs its own slot, since a slot does not know which search filled it. A
    // null result is stored as a valid answer too, and lasts until ClearMemberCaches.
    MemberCache& c = m_caches[slot];
    if (!(c.valid && GroupCacheEnabled())) {
        const MemberCache before = c;
        std::vector<DMItem*> all;
        CollectMembers(all);
        std::vector<DMOperator*> set = Operators(all);
        c.item = nullptr;
        if (!set.empty() && m_owner) {
            Search search(set);
            m_owner->ApplyCallback(&search);
            c.item = search.m_found;
        }
        c.valid = true;
        // A stored answer found anew (the switch off) and different counts
        // as a change: what was kept on the old answer is found again.
        if (before.valid && before.item != c.item) ++g_membershipChanges;
    }
    return c.item;
}

DMOperator* DMGroup::GetTopOperator() { return AsOperator(StoredSearch<TopOperatorFromSetCallback>(0)); }

DMOperator* DMGroup::GetBottomOperator() { return AsOperator(StoredSearch<BottomOperatorFromSetCallback>(1)); }

DMItem* DMGroup::GetBottomItem() { return StoredSearch<BottomItemByOperatorsSetCallback>(2); }

// A box enters the object as its sub-operators, so a block of three makes three AddItem calls; a
// nested group enters as its one group object.
void DMGroup::AddToObject(DMItem* member) {
    if (!m_group) return;
    if (DMOperator* box = AsOperator(member)) {
        for (int j = 0; j < box->NumViewItems(); ++j)
            if (ReferenceTarget* sub = box->GetSubOperator(j)) m_group->AddItem(sub);
    } else if (DMGroup* g = AsGroup(member)) {
        if (g->m_object) m_group->AddItem(g->m_object);
    }
}

void DMGroup::RemoveFromObject(DMItem* member) {
    if (!m_group) return;
    if (DMOperator* box = AsOperator(member)) {
        for (int j = 0; j < box->NumViewItems(); ++j)
            if (ReferenceTarget* sub = box->GetSubOperator(j)) m_group->RemoveItem(sub);
    } else if (DMGroup* g = AsGroup(member)) {
        if (g->m_object) m_group->RemoveItem(g->m_object);
    }
}

// The item also goes into the item lists of the enclosing groups, but into the object of this
// group alone, so that objects list direct contents. The item's own list of groups is not touched:
// the caller has to update it, as both AttachToGroup methods do.
bool DMGroup::AddMember(DMItem* item) {
    if (!m_group || !item || item == this || IsMember(item)) return false;
    m_members.push_back(item);
    ++g_membershipChanges;
    for (DMGroup* p : m_parents) {
        if (!p || p == item || p->IsMember(item)) continue;
        p->m_members.push_back(item);
        p->ClearMemberCaches();
    }
    ClearMemberCaches();
    AddToObject(item);
    FitToMembers();
    InvalidateFrame();
    return true;
}

// Takes the item out of this group only, unlike AddMember, which also reaches the enclosing
// groups; callers therefore loop over every group concerned. The item's own list of groups is left
// for the caller to correct.
bool DMGroup::RemoveMember(DMItem* item, bool emptyCheck, bool refit) {
    if (!Drop(m_members, item)) return false;
    ++g_membershipChanges;
    ClearMemberCaches();
    RemoveFromObject(item);
    // A group appears in the table at most once, however many members leave.
    if (emptyCheck && m_group && m_group->NumItems() == 0 && m_owner && !HasOwnEntry()) m_owner->AddGroupGraph(this);
    // Only a tightened frame can shrink: a loose one is united with its present frame in
    // FittedFrame, so losing a member would leave it as it is.
    if (refit && m_group && m_group->GetTighten()) {
        InvalidateFrame();
        FitToMembers();
    }
    return true;
}

bool DMGroup::LeaveParentGroups(bool emptyCheck, bool refit) {
    if (m_parents.empty()) return false;
    // Works on copies of both lists. Each parent gives up this group and then the members of this
    // group as well, since enclosing lists can hold those directly; the members drop the parent
    // from their own lists in the same pass.
    std::vector<DMGroup*> parents = m_parents;
    for (DMGroup* p : parents) p->RemoveMember(this, emptyCheck, refit);
    std::vector<DMItem*> members = m_members;
    for (DMGroup* p : parents) {
        for (DMItem* m : members) {
            p->RemoveMember(m, emptyCheck, refit);
            if (DMOperator* box = AsOperator(m))
                Drop(box->GroupList(), p);
            else if (DMGroup* g = AsGroup(m))
                g->RemoveParentGroup(p);
        }
    }
    m_parents.clear();
    ++g_membershipChanges;
    return true;
}

// The second argument is quiet, not undo as in the DMOperator method of the same name. Quiet moves
// the members without empty checks or refits of the groups they leave; no undo step is opened
// either way, so callers hold one if they need it.
bool DMGroup::AttachToGroup(DMGroup* parent, bool quiet) {
    if (!m_group || !parent || parent == this || Holds(m_parents, parent)) return false;
    // A group inside this one cannot take it in: the group would hold itself.
    std::vector<DMGroup*> inside;
    CollectMemberGroups(inside);
    if (Holds(inside, parent)) return false;
    // An empty group has an entry of its own in the map's table. It is about to gain a member, so
    // the entry goes first.
    if (parent->m_members.empty() && m_owner) m_owner->RemoveGroupGraph(parent);
    if (!m_parents.empty() && GetInnermostGroup()) LeaveParentGroups(!quiet, !quiet);
    std::vector<DMItem*> members = m_members;
    // Members are cut loose from their other groups before the new chain is set, so that a former
    // group neither lists them nor stays in their lists. seen keeps a group that is listed twice
    // from being handled twice.
    for (DMItem* m : members) {
        std::vector<DMGroup*> former;
        if (DMOperator* box = AsOperator(m))
            former = box->GroupList();
        else if (DMGroup* g = AsGroup(m))
            former = g->m_parents;
        std::vector<DMGroup*> seen;
        for (DMGroup* q : former) {
            if (!q || q == this || Holds(seen, q)) continue;
            seen.push_back(q);
            if (quiet) {
                if (Drop(q->m_members, m)) {
                    q->ClearMemberCaches();
                    q->RemoveFromObject(m);
                }
            } else {
                q->RemoveMember(m, true, true);
            }
            if (DMOperator* box = AsOperator(m))
                Drop(box->GroupList(), q);
            else if (DMGroup* g = AsGroup(m))
                g->RemoveParentGroup(q);
        }
    }
    parent->AddMember(this);
    // The list is rebuilt with the new parent first and its own parents behind it, so index 0
    // unsorted is the group directly around this one.
    m_parents.clear();
    m_parents.push_back(parent);
    for (DMGroup* q : parent->m_parents)
        if (q && !Holds(m_parents, q)) m_parents.push_back(q);
    ++g_membershipChanges;
    ClearMemberCaches();
    // AddMember put only this group into the enclosing lists; its members are added here, to the
    // item lists alone, because their objects stay listed under this group's object.
    for (DMGroup* q : m_parents) {
        for (DMItem* m : members) {
            if (m == q || q->IsMember(m)) continue;
            q->m_members.push_back(m);
            ++g_membershipChanges;
            q->ClearMemberCaches();
        }
    }
    for (DMItem* m : members) {
        if (DMOperator* box = AsOperator(m)) {
            for (DMGroup* q : m_parents)
                if (!Holds(box->GroupList(), q)) box->GroupList().push_back(q);
        } else if (DMGroup* g = AsGroup(m)) {
            for (DMGroup* q : m_parents) g->AddParentGroups(q);
        }
    }
    // The new parent's fit climbs to the outermost group.
    parent->FitToMembers();
    return true;
}

// Changes the item list only. The scene object, the enclosing groups and the nested group's own
// parents are left alone, so it suits an object that lists the nested group already.
void DMGroup::AddNestedGroup(DMGroup* group) {
    if (!group || group == this || IsMember(group)) return;
    m_members.push_back(group);
    ++g_membershipChanges;
    ClearMemberCaches();
}

// Goes down through everything inside, so boxes at any depth learn of the new enclosing group.
// m_walking ends the walk if the nesting leads back here.
void DMGroup::AddParentGroups(DMGroup* parent) {
    if (!parent || parent == this || m_walking) return;
    m_walking = true;
    if (!Holds(m_parents, parent)) m_parents.push_back(parent);
    ++g_membershipChanges;
    for (DMItem* m : m_members) {
        if (DMOperator* box = AsOperator(m)) {
            if (!Holds(box->GroupList(), parent)) box->GroupList().push_back(parent);
        } else if (DMGroup* g = AsGroup(m)) {
            g->AddParentGroups(parent);
        }
    }
    m_walking = false;
}

bool DMGroup::RemoveParentGroup(DMGroup* parent) {
    if (m_walking) return false;
    m_walking = true;
    bool found = Drop(m_parents, parent);
    ++g_membershipChanges;
    for (DMItem* m : m_members) {
        // Drop stands before found in the condition on purpose: the other way round, one missing
        // entry would short-circuit the removal for the members that follow. The result is true
        // only if every level had the parent listed.
        if (DMOperator* box = AsOperator(m))
            found = Drop(box->GroupList(), parent) && found;
        else if (DMGroup* g = AsGroup(m))
            found = g->RemoveParentGroup(parent) && found;
    }
    m_walking = false;
    return found;
}

// ---- edits ----

void DMGroup::Select(bool select, bool undo) {
    if (!m_group) return;
    DataViewUndoStep step(m_owner, undo);
    m_group->SetSelected(select, false);
    // Also makes the stored searches and frames orders be found anew after a change of selection.
    ClearMemberCaches();
    InvalidateFrame();
    step.Accept(select ? IDS_DV_SELECT_GROUP : IDS_DV_DESELECT_GROUP);
}

void DMGroup::Deselect(bool undo) {
    if (!IsSelected()) return;
    Select(false, undo);
}

bool DMGroup::Open(bool undo) {
    if (!m_group || !m_group->IsClosed()) return false;
    DataViewUndoStep step(m_owner, undo);
    m_group->Open();
    InvalidateFrame();
    step.Accept(IDS_DV_OPEN_GROUP);
    return true;
}

bool DMGroup::Close(bool undo) {
    if (!m_group || m_group->IsClosed()) return false;
    DataViewUndoStep step(m_owner, undo);
    m_group->Close();
    InvalidateFrame();
    step.Accept(IDS_DV_CLOSE_GROUP);
    return true;
}

void DMGroup::SetTransparent(bool transparent) {
    if (!m_group) return;
    float value = transparent ? IPDViewGroup::kTransparency : 1.0f;
    DataViewUndoStep step(m_owner, true);
    m_group->SetTransparency(value);
    step.Accept(value != 1.0f ? IDS_DV_TRANSPARENT_GROUP : IDS_DV_OPAQUE_GROUP);
    InvalidateFrame();
    RepaintNow();
}

bool DMGroup::Detach(bool undo) {
    // Read first, because LeaveParentGroups empties m_parents. The group moves out by one level:
    // for A in B in C it leaves both B and C and is then attached to C again, while for A in B
    // alone it ends up in no group.
    DMGroup* parent = GetInnermostGroup();
    if (!m_group || !parent) return false;
    DataViewUndoStep step(m_owner, undo);
    LeaveParentGroups(true, true);
    bool result = true;
    if (parent->NumGroups() > 0)
        if (DMGroup* outer = parent->GetInnermostGroup()) result = AttachToGroup(outer, false);
    step.Accept(IDS_DV_DETACH);
    return result;
}

void DMGroup::HandMembersToParent() {
    DMGroup* parent = GetInnermostGroup();
    if (!m_group || !parent || !parent->m_group) return;
    // The parent's object lists this group's object, so it counts the members
    // as held already: take the group out first, then hand its members over.
    for (DMGroup* p : m_parents)
        if (p && p->m_group && m_object) p->m_group->RemoveItem(m_object);
    // Collected before anything is handed over, so the walk by index does not depend on what
    // AddItem does to the lists.
    std::vector<ReferenceTarget*> direct;
    for (int i = 0; i < m_group->NumItems(); ++i)
        if (ReferenceTarget* t = m_group->GetItem(i)) direct.push_back(t);
    for (ReferenceTarget* t : direct) parent->m_group->AddItem(t);
}

// On success the item deletes itself, so a caller must not touch it after true. An empty group is
// refused; DeleteIfEmpty handles that case.
bool DMGroup::Ungroup(bool undo) {
    if (!m_group || m_members.empty()) return false;
    InvalidateFrame();
    std::vector<DMItem*> members = m_members;
    for (DMItem* m : members) {
        if (DMOperator* box = AsOperator(m))
            Drop(box->GroupList(), this);
        else if (DMGroup* g = AsGroup(m))
            g->RemoveParentGroup(this);
        DebugPrint("in_group_item #%i num_in_groups: %i\n", m->GetIndex(), m->NumGroups());
    }
    DataViewUndoStep step(m_owner, undo);
    // Needs m_parents still filled and the group object still listing its contents, so it comes
    // before the object is removed and the lists are cleared.
    HandMembersToParent();
    // The enclosing groups hold the members instead of this item.
    for (DMGroup* p : m_parents) {
        if (!p) continue;
        Drop(p->m_members, this);
        // A member that is itself the enclosing group is skipped, since a group must not list
        // itself.
        for (DMItem* m : members)
            if (m != p && !p->IsMember(m)) p->m_members.push_back(m);
        p->ClearMemberCaches();
    }
    ICVNDataOperator* op = m_owner ? m_owner->GetDataOperator() : nullptr;
    if (op && m_object) op->RemoveGroup(m_object);
    step.Accept(IDS_DV_UNGROUP);
    m_members.clear();
    ++g_membershipChanges;
    if (HasOwnEntry()) m_owner->RemoveGroupGraph(this);
    delete this;
    return true;
}

// Changes the scene objects only: no item is deleted, the item lists stay as they are, and no undo
// step is opened here. Without withMembers the contents pass to the enclosing group, if there is
// one.
bool DMGroup::Delete(bool withMembers) {
    if (!m_group || m_members.empty()) return false;
    InvalidateFrame();
    ICVNDataOperator* op = m_owner ? m_owner->GetDataOperator() : nullptr;
    if (withMembers) {
        std::vector<DMItem*> all;
        CollectMembers(all);
        std::vector<DMOperator*> boxes = Operators(all);
        // The consumers first, while every wire still stands.
        for (DMOperator* box : boxes) UnlinkConsumers(box);
        for (DMItem* item : all) {
            // A nested group's object is taken out of the objects of its parents before it is
            // removed from the operator, so no remaining group object lists it.
            if (DMGroup* g = AsGroup(item)) {
                for (DMGroup* p : g->m_parents)
                    if (p && p->m_group && g->m_object) p->m_group->RemoveItem(g->m_object);
                if (op && g->m_object) op->RemoveGroup(g->m_object);
            } else if (DMOperator* box = AsOperator(item)) {
                for (int j = 0; j < box->NumViewItems(); ++j) {
                    IPDViewItem* state = box->GetViewItem(j);
                    if (state && state->GetSelected()) state->SetSelected(false);
                    if (op)
                        if (ReferenceTarget* sub = box->GetSubOperator(j)) op->RemoveSubOperator(sub);
                }
            }
        }
    } else {
        HandMembersToParent();
    }
    for (DMGroup* p : m_parents)
        if (p && p->m_group && m_object) p->m_group->RemoveItem(m_object);
    if (op && m_object) op->RemoveGroup(m_object);
    return true;
}

bool DMGroup::DeleteIfEmpty() {
    InvalidateFrame();
    if (!m_group || !m_members.empty()) return false;
    for (DMGroup* p : m_parents)
        if (p && p->m_group && m_object) p->m_group->RemoveItem(m_object);
    ICVNDataOperator* op = m_owner ? m_owner->GetDataOperator() : nullptr;
    if (op && m_object) op->RemoveGroup(m_object);
    return true;
}

void DMGroup::EditComments(POINT offset) {
    if (!m_group || !m_owner) return;
    // An offset of (0, 0) stands for the last right click, which OnRButtonUp stored relative to
    // the frame corner.
    if (offset.x == 0 && offset.y == 0) offset = m_contextPoint;
    POINT loc = GetLocation();
    POINT view = m_owner->GetViewOrigin();
    // From frame to window coordinates: with the location at (100, 50), the offset (12, 12) and
    // the view origin (40, 0), the editor opens at (72, 62) of the window, which is then turned
    // into a screen point.
    POINT at{loc.x + offset.x - view.x, loc.y + offset.y - view.y};
    if (m_owner->m_hWnd) m_owner->ClientToScreen(&at);
    HWND parent = GetCOREInterface() ? GetCOREInterface()->GetMAXHWnd() : nullptr;
    m_group->EditComments(parent, at.x, at.y);
}

DMNameEdit* DMGroup::BeginRename() {
    if (!m_group || !m_owner) return nullptr;
    RECT r = m_layout.title;
    POINT loc = GetLocation();
    POINT view = m_owner->GetViewOrigin();
    OffsetRect(&r, loc.x - view.x, loc.y - view.y);
    auto* edit = new DMNameEdit(m_group, m_owner);
    if (!edit->CreateEditor(r)) {
        delete edit;
        return nullptr;
    }
    // On success the editor is handed to the caller and no pointer to it is kept here; an editor
    // that could not be created is deleted above.
    return edit;
}

void DMGroup::ClearHighlight() {
    m_highlight = 0;
    InvalidateFrame();
}

// ---- frame geometry ----

POINT DMGroup::GetLocation() {
    // During a drag or a preview the place comes from the item, not from the object, so everything
    // that asks for the location follows the mouse before anything is stored.
    if (m_moving) return m_dragLocation;
    if (m_resizing) return POINT{m_resizeRect.left, m_resizeRect.top};
    if (!m_group) return POINT{0, 0};
    int x = 0, y = 0;
    m_group->GetLocation(x, y);
    return POINT{ClampMapCoordinate(x), ClampMapCoordinate(y)};
}

RECT DMGroup::CurrentFrame() {
    // Reads the preview or the object, not m_layout, so the answer is right even before
    // UpdateLayout has run.
    if (m_resizing) return m_resizeRect;
    POINT loc = GetLocation();
    int w = m_group ? ClampMapCoordinate(m_group->GetWidth()) : 0;
    int h = m_group ? ClampMapCoordinate(m_group->GetHeight()) : 0;
    return RECT{loc.x, loc.y, loc.x + w, loc.y + h};
}

RECT DMGroup::GetRect() {
    RECT r = CurrentFrame();
    InflateRect(&r, 1, 1);
    return r;
}

void DMGroup::SetLocation(POINT location, bool undo) {
    if (!m_group) return;
    DataViewUndoStep step(m_owner, undo);
    m_group->SetLocation(location.x, location.y);
    step.Accept(IDS_DV_MOVE_GROUP);
}

void DMGroup::MoveBy(POINT delta) {
    InvalidateFrame();
    // The first call of a drag takes the stored place as its start; later calls add to
    // m_dragLocation. The object is not written, so the result has to be stored through
    // SetLocation, and GetLocation keeps answering the dragged place while m_moving is set.
    if (!m_moving) {
        m_dragLocation = GetLocation();
        m_moving = true;
        m_highlight = 2;
    }
    m_dragLocation.x += delta.x;
    m_dragLocation.y += delta.y;
    PlacesChanged();
    InvalidateFrame();
}

void DMGroup::UpdateLayout() {
    if (!m_group) return;
    RECT cur = CurrentFrame();
    int w = cur.right - cur.left;
    int h = cur.bottom - cur.top;
    PlacesChanged();
    // The layout is relative to the frame corner, so a move alone does not change it, but a new
    // size or a flip does. BuildLockRegion reads frame and title and therefore comes after them.
    m_layout.frame = RECT{0, 0, w, h};
    m_layout.west = RECT{0, 0, kStripWidth, h};
    m_layout.east = RECT{w - kStripWidth, 0, w, h};
    m_layout.north = RECT{0, 0, w, kStripWidth};
    m_layout.south = RECT{0, h - kStripWidth, w, h};
    m_layout.title = IsFlipped() ? RECT{0, h - kTitleHeight, w, h} : RECT{0, 0, w, kTitleHeight};
    // The colour button is a circle of 10 around the middle of the title, 3 from the right edge.
    // At width 200 with the title on top, c is 8 and the circle spans x 187 to 197 and y 3 to 13.
    int c = (m_layout.title.top + m_layout.title.bottom) / 2;
    m_colorRegion.DeleteObject();
    m_colorRegion.Attach(CreateEllipticRgn(w - 13, c - 5, w - 3, c + 5));
    int t = m_layout.title.top + 2;
    POINT triangle[3] = {{2, t}, {8, t}, {2, t + 6}};
    m_commentsRegion.DeleteObject();
    m_commentsRegion.Attach(CreatePolygonRgn(triangle, 3, WINDING));
    BuildLockRegion();
    InvalidateFrame();
}

void DMGroup::BuildLockRegion() {
    int w = m_layout.frame.right;
    int t = m_layout.title.top + 2;
    // The lock is an ellipse with its upper 4 pixels cut off, joined with a shackle. The shape
    // depends on IsClosed, so it must be rebuilt whenever the group opens or closes.
    HRGN body = CreateEllipticRgn(w - 28, t, w - 17, t + 12);
    HRGN cut = CreateRectRgn(w - 28, t, w - 17, t + 4);
    CombineRgn(body, body, cut, RGN_DIFF);
    HRGN shackle;
    if (IsClosed()) {
        shackle = CreateEllipticRgn(w - 26, t, w - 17, t + 9);
    } else {
        // An open lock shows its shackle 7 pixels further left and without its lower part; cut is
        // reused for that second cut.
        shackle = CreateEllipticRgn(w - 33, t, w - 24, t + 9);
        SetRectRgn(cut, w - 33, t + 6, w - 24, t + 12);
        CombineRgn(shackle, shackle, cut, RGN_DIFF);
    }
    CombineRgn(body, body, shackle, RGN_OR);
    DeleteObject(cut);
    DeleteObject(shackle);
    m_lockRegion.DeleteObject();
    // Attach hands the body region to m_lockRegion, so only the two helper regions are deleted
    // here.
    m_lockRegion.Attach(body);
}

RECT DMGroup::GetMembersRect() {
    RECT r{0, 0, 0, 0};
    if (m_members.empty()) return r;
    bool flipped = IsFlipped();
    for (DMItem* m : m_members) {
        if (!m) continue;
        Unite(r, m->GetRect());
        bool memberFlipped = m->IsFlipped();
        for (int k = 0; k < m->NumLinks(); ++k) {
            DMItem* link = m->GetLink(k);
            if (!link) continue;
            bool output = link->IsKindOf(RUNTIME_CLASS(DMOutputHook));
            // A flipped group counts all links of its members. In an upright group an unflipped
            // member counts its links other than outputs, and a flipped member its outputs alone.
            bool take = flipped || (memberFlipped ? output : !output);
            if (take) Unite(r, link->GetRect());
        }
    }
    return r;
}

RECT DMGroup::GetFittedRect() {
    if (m_members.empty()) {
        POINT loc = GetLocation();
        int w = m_group ? ClampMapCoordinate(m_group->GetWidth()) : 0;
        return RECT{loc.x, loc.y, loc.x + w, loc.y + kEmptyGroupHeight};
    }
    RECT r = GetMembersRect();
    bool flipped = IsFlipped();
    // Members spanning (100, 100) to (200, 150) give (94, 78) to (206, 156) upright, with room for
    // the title above, and (94, 94) to (206, 172) flipped, with that room below.
    r.left -= kFitMargin;
    r.right += kFitMargin;
    r.top -= flipped ? kFitMargin : kFitTitleMargin;
    r.bottom += flipped ? kFitTitleMargin : kFitMargin;
    return r;
}

RECT DMGroup::FittedFrame() {
    RECT fitted = GetFittedRect();
    // A tightened group takes the fitted rectangle as it is and can shrink. Otherwise the frame
    // only grows: a frame of (0, 0) to (300, 200) with members fitted to (50, 50) to (400, 150)
    // becomes (0, 0) to (400, 200).
    if (m_group && m_group->GetTighten()) return fitted;
    RECT cur = CurrentFrame();
    RECT u = cur;
    UnionRect(&u, &cur, &fitted);
    return u;
}

void DMGroup::FitToMembers() {
    if (!m_group) return;
    m_lastFit = ++g_fits;
    RECT next = FittedFrame();
    // Taken before the new frame is stored, so the area the old frame covered is repainted too.
    RECT dirty = GetRect();
    RECT fitted = GetFittedRect();
    Unite(dirty, fitted);
    Invalidate(dirty);
    // Must be stored before the climb below, because the parent measures this group through
    // GetRect, which reads the object. The climb ends at a group without parents.
    m_group->SetLocation(next.left, next.top);
    m_group->SetSize(next.right - next.left, next.bottom - next.top);
    if (DMGroup* p = ParentToFit(this)) p->FitToMembers();
    UpdateLayout();
}

void DMGroup::PreviewFitToMembers() {
    if (!m_group) return;
    ++g_fits;
    RECT next = FittedFrame();
    RECT dirty = GetRect();
    RECT fitted = GetFittedRect();
    Unite(dirty, fitted);
    Invalidate(dirty);
    // The same fit as FitToMembers, but kept in the item: the object stays unchanged, and setting
    // m_resizing makes the enclosing groups measure the previewed frame.
    m_resizeRect = next;
    m_resizing = true;
    UpdateLayout();
    if (DMGroup* p = ParentToFit(this)) p->PreviewFitToMembers();
}

void DMGroup::ResizeSide(int side, POINT delta) {
    if (!m_group || side < kGroupNorth || side > kGroupSouthEast) return;
    InvalidateFrame();
    // Starts from the current preview, so successive deltas add up. With the fitted left side at
    // 94 and the frame's at 80, a delta of 10 moves it to 90, while 14 would reach 94 and is
    // ignored.
    RECT r = CurrentFrame();
    RECT f = GetFittedRect();
    bool north = side == kGroupNorth || side == kGroupNorthWest || side == kGroupNorthEast;
    bool south = side == kGroupSouth || side == kGroupSouthWest || side == kGroupSouthEast;
    bool west = side == kGroupWest || side == kGroupNorthWest || side == kGroupSouthWest;
    bool east = side == kGroupEast || side == kGroupNorthEast || side == kGroupSouthEast;
    // A side that would touch or cross the fitted rectangle stays where it is.
    if (north && r.top + delta.y < f.top) r.top += delta.y;
    if (south && r.bottom + delta.y > f.bottom) r.bottom += delta.y;
    if (west && r.left + delta.x < f.left) r.left += delta.x;
    if (east && r.right + delta.x > f.right) r.right += delta.x;
    Invalidate(r);
    m_resizeRect = r;
    m_resizing = true;
    UpdateLayout();
    if (DMGroup* p = ParentToFit(this)) p->PreviewFitToMembers();
}

void DMGroup::SetFrameRect(const RECT& frame) {
    if (!m_group) return;
    InvalidateFrame();
    RECT cur = CurrentFrame();
    // Each part is written only if it differs. Dragging the east side stores just the width, while
    // dragging the west side stores the location and the width.
    if (frame.left != cur.left || frame.top != cur.top) m_group->SetLocation(frame.left, frame.top);
    if (frame.left != cur.left || frame.right != cur.right) m_group->SetWidth(frame.right - frame.left);
    if (frame.top != cur.top || frame.bottom != cur.bottom) m_group->SetHeight(frame.bottom - frame.top);
    if (DMGroup* p = ParentToFit(this)) p->FitToMembers();
    InvalidateFrame();
    UpdateLayout();
}

void DMGroup::Tighten() {
    if (!m_group) return;
    InvalidateFrame();
    // Works as a switch. Turning it on shrinks the frame to the members at once; turning it off
    // leaves the frame as it is, and only later fits behave differently. Loosen only ever turns it
    // off.
    if (!m_group->GetTighten()) {
        RECT fitted = GetFittedRect();
        m_group->SetTighten(true);
        SetFrameRect(fitted);
    } else {
        m_group->SetTighten(false);
    }
    RepaintNow();
}

void DMGroup::Loosen() {
    if (!m_group) return;
    InvalidateFrame();
    if (m_group->GetTighten()) {
        m_group->SetTighten(false);
        RepaintNow();
    }
}

void DMGroup::Flip() {
    if (!m_group) return;
    bool flipped = !m_group->IsFlipped();
    RECT o = CurrentFrame();
    InvalidateFrame();
    m_group->Flip(flipped);
    RECT f = GetFittedRect();
    // Flipping moves the title to the other end, so the fitted rectangle may stick out there. An
    // upright frame from y 78 to 156 around members at 100 to 150 fits to 94 to 172 when flipped:
    // the height grows by 16 and the top stays at 78.
    if (f.bottom > o.bottom) {
        m_group->SetHeight(m_group->GetHeight() + (f.bottom - o.bottom));
    } else if (f.top < o.top) {
        m_group->SetLocation(f.left, f.top);
        m_group->SetHeight(m_group->GetHeight() + (o.top - f.top));
    }
    UpdateLayout();
    InvalidateFrame();
}

// ---- mouse ----

RECT DMGroup::FrameHitRect() {
    if (!m_group || !m_owner) return RECT{0, 0, 0, 0};
    RECT r = m_layout.frame;
    POINT loc = GetLocation();
    OffsetRect(&r, loc.x, loc.y);
    return r;
}

bool DMGroup::ToLocal(POINT point, POINT& local) {
    if (!m_group || !m_owner) return false;
    POINT view = m_owner->GetViewOrigin();
    POINT loc = GetLocation();
    // Window point plus view origin minus location: (60, 40) with the view at (100, 0) and the
    // group at (150, 30) gives (10, 10).
    local = POINT{point.x + view.x - loc.x, point.y + view.y - loc.y};
    return In(m_layout.frame, local);
}

bool DMGroup::OnMouseMove(UINT, POINT point, HitRecord& hit) {
    POINT p;
    if (!ToLocal(point, p)) return false;
    // The two buttons are tested before the closed check, so a closed group can still be opened
    // and coloured.
    if (In(m_layout.title, p)) {
        if (InRegion(m_colorRegion, p)) {
            hit.code = 21;
            return true;
        }
        if (InRegion(m_lockRegion, p)) {
            hit.code = 22;
            return true;
        }
    }
    if (IsClosed() || IsInClosedParent()) {
        hit.code = 0;
        return true;
    }
    int side = GroupSideFromStrips(In(m_layout.north, p), In(m_layout.south, p), In(m_layout.west, p),
                                   In(m_layout.east, p));
    hit.code = side < 0 ? 0 : GroupHoverCode(side);
    return true;
}

bool DMGroup::OnLButtonDown(UINT, POINT point, HitRecord& hit) {
    POINT p;
    if (!ToLocal(point, p)) return false;
    // The comments mark comes first and works in a closed group as well; hit.code stays as the
    // hover left it.
    if (m_group->HasComments() && InRegion(m_commentsRegion, p)) {
        EditComments(POINT{p.x + 12, p.y + 12});
        return true;
    }
    if (hit.code == 0) m_highlight = 1;
    // A group inside a closed one does not take the press, so the search for a taker can go on.
    if (IsInClosedParent()) return false;
    if (IsClosed()) {
        hit.code = 9;
        return true;
    }
    int side = GroupSideFromStrips(In(m_layout.north, p), In(m_layout.south, p), In(m_layout.west, p),
                                   In(m_layout.east, p));
    // Code 9 is a press on the group as a whole, inside the frame or anywhere on a closed group; a
    // press on a strip gets the code of its side and starts a resize highlight.
    if (side < 0) {
        hit.code = 9;
        return true;
    }
    m_highlight = 2;
    hit.code = GroupPressCode(side);
    return true;
}

bool DMGroup::OnLButtonUp(UINT, POINT point, HitRecord& hit) {
    POINT p;
    if (!ToLocal(point, p)) return false;
    m_highlight = 0;
    InvalidateFrame();
    // A press on the group as a whole ends as -1, any other as 0. The two buttons below set 0
    // again, because pressing them also counted as 9.
    hit.code = hit.code == 9 ? -1 : 0;
    if (InRegion(m_colorRegion, p)) {
        hit.code = 0;
        PickColor();
    } else if (InRegion(m_lockRegion, p)) {
        hit.code = 0;
        ToggleLock();
        // The lock's shape follows the closed state that ToggleLock has just changed.
        BuildLockRegion();
    }
    return true;
}

bool DMGroup::OnRButtonUp(UINT, POINT point, HitRecord&) {
    POINT p;
    if (!ToLocal(point, p)) return false;
    m_contextPoint = p;
    DMGroupMenu menu(this, m_owner, MenuScreenPoint(m_owner, point));
    if (menu.Build(-1)) menu.Track();
    return true;
}

namespace {

// Follows the colour dialog: every picked colour is shown at once.
class DMGroupHSVCallback : public HSVCallback {
public:
    explicit DMGroupHSVCallback(DMGroup* group) : m_group(group) {}
    // Writes straight to the object while the dialog is open, so the changes fall into the undo
    // step that PickColor holds and cancelling can take them back.
    void ColorChanged(DWORD color, BOOL) override {
        IPDViewGroup* g = m_group->GetViewGroup();
        if (!g) return;
        g->SetColor(int(color));
        if (DataMap* map = m_group->GetDataMap()) {
            map->InvalidateMapRect(m_group->GetRect());
            if (map->m_hWnd) map->SendMessage(0x468);
        }
    }

private:
    DMGroup* m_group;
};

}  // namespace

void DMGroup::PickColor() {
    if (!m_group) return;
    ICVNDataOperator* op = m_owner ? m_owner->GetDataOperator() : nullptr;
    // Only a step begun here is accepted or cancelled here; inside a step of a caller the outcome
    // is left to that caller.
    bool opened = !theHold.Holding();
    if (opened) {
        theHold.Begin();
        // Undo plays records back from last to first, so a redraw record put in first runs after
        // the colour is restored. The one for redo goes in last for the same reason.
        theHold.Put(new RedrawDataMapOnUndoRestoreObj(op));
    }
    DWORD color = DWORD(m_group->GetColor());
    DMGroupHSVCallback callback(this);
    CStr caption = GetLabel() + " Color";
    CWnd* frame = m_owner ? m_owner->GetParent() : nullptr;
    int ok = HSVDlg_Do(frame ? frame->m_hWnd : nullptr, &color, nullptr, &callback, caption.c_str());
    if (!opened) return;
    if (ok) {
        theHold.Put(new RedrawDataMapOnRedoRestoreObj(op));
        theHold.Accept(GetString(IDS_DV_COLOR_CHANGE));
        return;
    }
    // Cancelling plays the step's records back, the window's rebuild among
    // them; but this runs inside a mouse walk over the items, which must not
    // be deleted under it. Only the colour changed: repaint the frame.
    DataMap* map = m_owner;
    // The earlier setting is kept and put back, so a suppression begun further out outlasts this
    // one.
    bool suppressed = map && map->IsRebuildSuppressed();
    if (map) map->SuppressRebuild(true);
    theHold.Cancel();
    if (map) map->SuppressRebuild(suppressed);
    InvalidateFrame();
}

void DMGroup::ToggleLock() {
    if (!m_group) return;
    DataViewUndoStep step(m_owner, true);
    int label = IDS_DV_OPEN_GROUP;
    if (m_group->IsClosed()) {
        m_group->Open();
    } else {
        m_group->Close();
        // Closing by the lock also deselects the listed boxes and their wires, which Close does
        // not do. They are told false for undo because the step opened above collects the changes.
        for (DMOperator* box : Operators(m_members)) {
            box->BoxDeselect(false);
            box->DeselectWires();
        }
        label = IDS_DV_CLOSE_GROUP;
    }
    step.Accept(label);
}

// ---- the group membership of boxes ----

bool DMOperator::Detach(bool undo) {
    int n = NumGroups();
    // Taken before the groups are left, since it names the next level out: a box in B in C leaves
    // both and is attached to C again.
    DMGroup* innermost = n > 0 ? GetInnermostGroup() : nullptr;
    if (!innermost) return false;
    DataViewUndoStep step(m_owner, undo);
    std::vector<DMGroup*> groups = m_groups;
    for (DMGroup* g : groups)
        if (g) g->RemoveMember(this, true, true);
    m_groups.clear();
    ++g_membershipChanges;
    bool result = true;
    if (innermost->NumGroups() > 0)
        if (DMGroup* outer = innermost->GetInnermostGroup()) result = AttachToGroup(outer, false);
    if (m_owner) m_owner->BringToFront(this);
    step.Accept(IDS_DV_DETACH);
    return result;
}

// The second argument is undo here, while the DMGroup method of the same name takes quiet.
bool DMOperator::AttachToGroup(DMGroup* group, bool undo) {
    if (!group || !group->GetViewGroup() || std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end())
        return false;
    std::vector<DMItem*> inside;
    if (!group->CollectMembers(inside) && m_owner) m_owner->RemoveGroupGraph(group);
    DataViewUndoStep step(m_owner, undo);
    if (!m_groups.empty() && GetInnermostGroup()) {
        std::vector<DMGroup*> groups = m_groups;
        for (DMGroup* g : groups)
            if (g) g->RemoveMember(this, true, true);
        m_groups.clear();
    }
    group->AddMember(this);
    // AddMember does not touch the box's own list, so it is rebuilt here: the group first, then
    // the groups around it, matching the item lists that AddMember has just extended.
    m_groups.clear();
    m_groups.push_back(group);
    for (int i = 0; i < group->NumGroups(); ++i)
        if (DMGroup* p = group->GetGroup(i, false); p && std::find(m_groups.begin(), m_groups.end(), p) == m_groups.end())
            m_groups.push_back(p);
    ++g_membershipChanges;
    // The group's fit climbs to the outermost group.
    group->FitToMembers();
    // Labelled as the window's Attach command, which is what it does.
    step.Accept(IDS_DV_ATTACH);
    return true;
}

}  // namespace RADudeda
