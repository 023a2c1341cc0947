// Operator items: what every box shares (geometry, links, groups, regions),
// the sub-operator box with its state answers, undo steps, mouse answers and
// socket placement, and the in-place name editor.
#include "dataoperator/dataview/items/DataMapOperatorItems.h"

#include <algorithm>
#include <typeinfo>

#include "core/ICVNDataOperator.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewStrings.h"
#include "dataoperator/dataview/DataViewUtilities.h"
#include "dataoperator/dataview/RedrawDataMapRestoreObj.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/ItemRegions.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/ItemMenus.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "common/PluginCommon.h"
#include "host/base/Assert.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

IMPLEMENT_DYNAMIC(DMOperator, DMItem)
IMPLEMENT_DYNAMIC(DMSubop, DMOperator)
IMPLEMENT_DYNAMIC(DMNameEdit, CEdit)

namespace {

// Vertical measures in pixels: the body is 25 high and a socket row above or below it takes 7. A
// socket is 9 wide, and adding the 7 gap gives the pitch of 16 used by the closed layout and the
// width sums.
constexpr int kBodyHeight = 25;
constexpr int kRow = 7;
constexpr int kSocket = 9;
constexpr int kMaxWidth = 2000;
// A stored filter offset of exactly 8 from the right edge marks the default place. The width
// limits then treat the filter as moving along with that edge instead of blocking it.
constexpr int kDefaultFilterPlace = 8;

using namespace item_regions;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

RECT Union(RECT a, const RECT& b) {
    UnionRect(&a, &a, &b);
    return a;
}

}  // namespace

// ---- DMOperator ----

DMOperator::DMOperator(DataMap* owner) : DMItem(owner) {
    // Zeroed first, so that without a host font CreateFontIndirect still gets a valid request and
    // picks defaults. The italic font below reuses the same record and so keeps the host font's
    // height and weight.
    LOGFONT lf{};
    HFONT app = GetCOREInterface() ? GetCOREInterface()->GetAppHFont() : nullptr;
    if (app) GetObject(app, sizeof lf, &lf);
    m_titleFont.CreateFontIndirect(&lf);
    lf.lfItalic = TRUE;
    lf.lfQuality = ANTIALIASED_QUALITY;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    m_italicFont.CreateFontIndirect(&lf);
    LOGFONT small{};
    // A positive height asks GDI for a cell height of 14, not a character height.
    small.lfHeight = 14;
    std::snprintf(small.lfFaceName, sizeof small.lfFaceName, "%s", "Arial");
    if (!m_smallFont.CreateFontIndirect(&small)) HostAssert("DataMapOperatorItems", __LINE__, "small font");
    // The regions must exist from the start: CombineRgn writes into an existing region and fails
    // on a null handle, and some of these are read or combined before a box has any outline.
    for (CRgn* r : {&m_outline, &m_sizeGrip, &m_openClose, &m_activity, &m_comments})
        r->Attach(CreateRectRgn(0, 0, 0, 0));
}

DMOperator::~DMOperator() = default;

HFONT DMOperator::GetTitleFont() const { return HFONT(m_titleFont.m_hObject); }
HFONT DMOperator::GetItalicFont() const { return HFONT(m_italicFont.m_hObject); }
HFONT DMOperator::GetSmallFont() const { return HFONT(m_smallFont.m_hObject); }

DMHook* DMOperator::GetInputHook(int i) const {
    return i >= 0 && i < NumInputHooks() ? m_inputs[size_t(i)].hook : nullptr;
}
DMHook* DMOperator::GetOutputHook() const { return m_output; }
DMHook* DMOperator::GetFilterHook() const { return m_filter; }
// The rectangle is in layout coordinates, relative to GetLayoutOrigin and not to the map. An index
// out of range gives an empty rectangle.
RECT DMOperator::GetInputSocket(int i) const {
    return i >= 0 && i < NumInputHooks() ? m_inputs[size_t(i)].rect : RECT{0, 0, 0, 0};
}

// Height of the socket row above the body, 7 or 0. Flipping swaps the sides: inputs and filter
// normally lie above and the output below, while a flipped box has its output above.
int DMOperator::GetRowHeight() {
    bool upper = IsFlipped() ? HasOutput() : (HasFilter() || HasInputs());
    return upper ? kRow : 0;
}

// The origin moves down by one row when no row lies above the body, so the body stays put as
// sockets come and go. With a location y of 50 the body top is 50 + 7 with a row, and 57 + 0
// without. The stamp means something only when the result is true.
bool DMOperator::GetPlacement(POINT& layoutOrigin, std::uint64_t& stamp) {
    bool fixed = false;
    // This call comes first because it refreshes m_placement, from which the stamp and the result
    // are read below.
    POINT loc = KeptLocation(fixed, nullptr);
    bool upper = fixed || GetRowHeight() == kRow;
    layoutOrigin = POINT{loc.x, loc.y + (upper ? 0 : kRow)};
    stamp = m_placement.stamp;
    return m_placement.valid;
}

POINT DMOperator::GetLayoutOrigin() {
    POINT origin;
    std::uint64_t stamp = 0;
    GetPlacement(origin, stamp);
    return origin;
}

// Answers from a cache with two checks: a cheap comparison with the latest revision and the local
// drag fields, then a key that sums the revisions of this box's own view items. Only when the
// second check fails as well is the location read again.
POINT DMOperator::KeptLocation(bool& upperRowFixed, PlacementKey* keyOut) {
    // Every hit test asks each box and each of its hooks where it lies; the
    // answers come from the stored state, read again only once it changed.
    const std::uint64_t latest = AnimAppData::LatestRevision();
    if (m_placement.valid && m_placement.checkedAt == latest && m_placement.key.serial == m_layoutSerial &&
        m_placement.key.moving == m_moving && m_placement.key.resizing == m_resizing &&
        m_placement.key.drag.x == m_dragLocation.x && m_placement.key.drag.y == m_dragLocation.y &&
        m_placement.key.dragWidth == m_dragWidth) {
        if (keyOut) *keyOut = m_placement.key;
        upperRowFixed = m_placement.upperRowFixed;
        return m_placement.location;
    }
    // Something changed somewhere since the last check, so this box's own view items are asked
    // whether it concerned them. An item without app data adds nothing to the sum.
    int n = NumViewItems();
    PlacementKey key;
    bool known = n > 0;
    for (int i = 0; i < n && known; ++i) {
        IPDViewItem* state = GetViewItem(i);
        ReferenceTarget* self = state ? state->GetSelfNode() : nullptr;
        AnimAppData* data = self ? self->GetAppData() : nullptr;
        if (!self) known = false;
        key.revision += data ? data->Revision() : 0;
    }
    // Without a node behind every view item a change could go unnoticed, so nothing is kept and
    // the location is read afresh on each call.
    if (!known) {
        m_placement.valid = false;
        upperRowFixed = false;
        return GetLocation();
    }
    key.serial = m_layoutSerial;
    key.drag = m_dragLocation;
    key.dragWidth = m_dragWidth;
    key.moving = m_moving;
    key.resizing = m_resizing;
    if (!m_placement.valid || !(m_placement.key == key)) {
        // One counter serves all boxes, so two boxes do not share a stamp and a new stamp tells a
        // caller that the placement was computed again.
        static std::uint64_t stamps = 0;
        m_placement.stamp = ++stamps;
        m_placement.key = key;
        m_placement.location = GetLocation();
        m_placement.upperRowFixed = UpperRowFixed();
        m_placement.valid = true;
    }
    // Noted even when the key was unchanged: a change to some other object then costs this box one
    // summing, and later calls take the short way again.
    m_placement.checkedAt = latest;
    if (keyOut) *keyOut = key;
    upperRowFixed = m_placement.upperRowFixed;
    return m_placement.location;
}

// Adds the scroll position to reach map coordinates, then takes off the layout origin. Window
// point (30, 40) with view origin (100, 200) and layout origin (110, 215) gives (20, 25).
POINT DMOperator::ToLayoutPoint(POINT windowPoint) {
    POINT view = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    POINT origin = GetLayoutOrigin();
    return POINT{windowPoint.x + view.x - origin.x, windowPoint.y + view.y - origin.y};
}

RECT DMOperator::PlacedOutlineBounds() {
    RECT r = m_outlineBounds;
    POINT origin = GetLayoutOrigin();
    OffsetRect(&r, origin.x, origin.y);
    return r;
}

// A cheap test before the exact region test: false is certain, true only means that the outline
// has to be asked. An outline with empty bounds holds no point.
bool DMOperator::OutlineMayHold(POINT windowPoint) {
    const RECT& b = m_outlineBounds;
    if (b.left >= b.right || b.top >= b.bottom) return false;
    // The layout origin is the location, or a hook row lower when no row
    // lies above the body: the outline lies within its bounds placed at the
    // location and stretched down by one row.
    POINT view = m_owner ? m_owner->GetViewOrigin() : POINT{0, 0};
    bool fixed = false;
    // The location is used in place of the layout origin because the origin may need GetRowHeight,
    // which asks the state about sockets. The extra row in the bottom limit makes up for the
    // difference.
    POINT loc = KeptLocation(fixed, nullptr);
    long x = long(windowPoint.x) + view.x - loc.x;
    long y = long(windowPoint.y) + view.y - loc.y;
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom + kRow;
}

// Takes over the region. The bounds kept beside it serve OutlineMayHold and PlacedOutlineBounds,
// so m_outline should be changed through this method alone.
void DMOperator::ReplaceOutline(HRGN outline) {
    LayoutChanged();
    Replace(m_outline, outline);
    m_outlineBounds = RECT{0, 0, 0, 0};
    // The handle is read after Replace has stored it, so Replace has to keep this very region
    // alive.
    if (outline) GetRgnBox(outline, &m_outlineBounds);
}

// One closed group at any level of nesting is enough, since it hides the box's own controls
// whatever the inner groups do.
bool DMOperator::InClosedGroup() {
    for (DMGroup* g : m_groups)
        if (g && g->IsClosed()) return true;
    return false;
}

void DMOperator::ClearGroupCaches() {
    for (int i = 0; i < NumGroups(); ++i)
        if (DMGroup* g = GetGroup(i, false)) g->ClearMemberCaches();
}

// Map rectangle of the body and the rows in use, grown by one pixel on each side. An open,
// unflipped box with inputs and output at (100, 50), 80 wide, is 25 + 7 + 7 = 39 high and gives
// (99, 49) to (181, 90).
RECT DMOperator::GetRect() {
    int w = GetSize().cx;
    int h = kBodyHeight + ((HasInputs() || HasFilter()) ? kRow : 0) + (HasOutput() ? kRow : 0);
    POINT loc = GetLocation();
    // The top comes from the layout origin, not the location, because without an upper row the
    // drawn part starts 7 lower.
    int top = GetLayoutOrigin().y;
    RECT r = Rect(loc.x, top, loc.x + w, top + h);
    InflateRect(&r, 1, 1);
    return r;
}

// Works on a copy, since OffsetRgn moves a region in place and m_outline has to stay in layout
// coordinates. On failure the copy is freed and out keeps what it held.
bool DMOperator::GetPlacedOutline(CRgn& out) {
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(copy, HRGN(m_outline.m_hObject), nullptr, RGN_COPY) == ERROR) {
        DeleteObject(copy);
        return false;
    }
    POINT o = GetLayoutOrigin();
    if (OffsetRgn(copy, o.x, o.y) == ERROR) {
        DeleteObject(copy);
        return false;
    }
    Replace(out, copy);
    return true;
}

bool DMOperator::IntersectsRect(const RECT& box) {
    CRgn placed;
    if (!GetPlacedOutline(placed)) return false;
    HRGN r = CreateRectRgnIndirect(&box);
    // GDI allows the destination to be one of the sources, so no third region is needed. A failed
    // combination counts as no overlap.
    int kind = CombineRgn(r, r, HRGN(placed.m_hObject), RGN_AND);
    DeleteObject(r);
    return kind != NULLREGION && kind != ERROR;
}

// With sorted set, index 0 is the innermost group and the last index the outermost; otherwise the
// order is that of the stored list. An index out of range gives null.
DMGroup* DMOperator::GetGroup(int index, bool sorted) {
    int n = NumGroups();
    if (index < 0 || index >= n) return nullptr;
    if (!sorted || n == 1) return m_groups[size_t(index)];
    // The groups holding a box are one chain from the innermost group out, so
    // ordering them by the groups nested inside each (fewest first) is
    // ordering them by their own parent groups (most first). Each group's
    // count is read once; the exchange sort then orders the groups with
    // their counts.
    // Hit tests ask for the outermost group of every box and socket they
    // pass: the order is kept until a membership changes.
    SortedGroups& kept = m_sortedGroups;
    // The serial covers membership changes in other boxes' lists too, since a group's own parents
    // decide its place. The size comparison also catches a list whose length changed without a new
    // serial.
    if (kept.valid && kept.serial == DMGroup::MembershipSerial() && kept.order.size() == m_groups.size())
        return kept.order[size_t(index)];
    // Read before the groups are asked for their parents: if the serial moves during the sort, the
    // kept order is already outdated and is built again next time.
    const unsigned serial = DMGroup::MembershipSerial();
    auto sortedInto = [&](DMGroup** order, int* keys, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            order[k] = m_groups[k];
            // The count is negated so that an ascending sort puts the group with most parents
            // first. For A inside B inside C the keys are -2, -1 and 0, which gives A, B, C. A
            // null entry counts as having no parents.
            keys[k] = order[k] ? -order[k]->NumGroups() : 0;
        }
        for (size_t i = 0; i < count; ++i)
            for (size_t j = i + 1; j < count; ++j)
                if (keys[j] < keys[i]) {
                    std::swap(order[i], order[j]);
                    std::swap(keys[i], keys[j]);
                }
    };
    kept.order.resize(m_groups.size());
    // Up to 16 counts stay on the stack, which spares a heap allocation on the usual shallow
    // nesting.
    constexpr size_t kOnStack = 16;
    if (m_groups.size() <= kOnStack) {
        int keys[kOnStack];
        sortedInto(kept.order.data(), keys, m_groups.size());
    } else {
        std::vector<int> keys(m_groups.size());
        sortedInto(kept.order.data(), keys.data(), m_groups.size());
    }
    // A stand-in group answers its parents from anywhere: nothing is kept.
    kept.valid = std::all_of(m_groups.begin(), m_groups.end(),
                             [](DMGroup* g) { return g && typeid(*g) == typeid(DMGroup); });
    kept.serial = serial;
    return kept.order[size_t(index)];
}

// Handing out the list for writing counts as a membership change, because later edits through the
// reference are not seen here. Fetch the list again for each edit; a reference held over time
// would leave kept orders standing.
std::vector<DMGroup*>& DMOperator::GroupList() {
    DMGroup::MembershipChanged();
    return m_groups;
}

int DMOperator::NumLinks() { return NumInputHooks() + (m_filter ? 1 : 0) + (m_output ? 1 : 0); }

// Links run through the inputs, then the filter, then the output. With three inputs and both
// others present the filter is 3 and the output 4; without a filter the output moves up to 3.
// NumLinks counts by the same rule.
DMItem* DMOperator::GetLink(int index) {
    int n = NumInputHooks();
    if (index >= 0 && index < n) return m_inputs[size_t(index)].hook;
    if (m_filter && index == n) return m_filter;
    if (m_output && index == n + (m_filter ? 1 : 0)) return m_output;
    return nullptr;
}

// The order matters: BuildRegion comes last because it cuts the open/close area out of the size
// grip and joins the socket rectangles that LayoutSockets has just set. Only the new area is
// redrawn, so a caller that may shrink the box invalidates the old area first.
void DMOperator::UpdateLayout() {
    LayoutChanged();
    BuildSizeGripRegion();
    BuildOpenCloseRegion();
    BuildActivityRegion();
    BuildCommentsRegion();
    LayoutSockets();
    BuildRegion();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

// Turns a hook into the index used throughout: 0 and up for inputs, -1 for the output, -2 for the
// filter, -3 for none. SocketAt answers with the same codes and SnapOnSocketRow takes them.
int DMOperator::GetHookIndex(DMHook* hook) const {
    if (!hook) return -3;
    if (hook == m_filter) return -2;
    if (hook == m_output) return -1;
    for (size_t i = 0; i < m_inputs.size(); ++i)
        if (m_inputs[i].hook == hook) return int(i);
    return -3;
}

// The anchor is the middle of the socket edge that faces away from the body, in map coordinates. A
// socket from 24 to 33 gives x 28 by integer division. A hook that is not part of this box gets
// the box location.
POINT DMOperator::GetHookAnchor(DMHook* hook) {
    int index = GetHookIndex(hook);
    if (index == -3) return GetLocation();
    RECT r = index == -2 ? m_filterSocket : (index == -1 ? m_outputSocket : m_inputs[size_t(index)].rect);
    bool flipped = IsFlipped();
    int x = (r.left + r.right) / 2;
    int y = index == -1 ? (flipped ? r.top : r.bottom) : (flipped ? r.bottom : r.top);
    POINT o = GetLayoutOrigin();
    return POINT{o.x + x, o.y + y};
}

void DMOperator::UpdateHookLayouts() {
    for (auto& in : m_inputs)
        if (in.hook) in.hook->UpdateLayout();
    if (m_output) m_output->UpdateLayout();
    if (m_filter) m_filter->UpdateLayout();
}

void DMOperator::DeselectWires() {
    IPDViewItem* s = GetViewItem(0);
    if (!s) return;
    // A first pass only looks for a selected wire, so boxes without one are left before any hook
    // is touched.
    bool any = s->GetFilterWireSelected();
    for (int i = 0; i < s->NumInputs() && !any; ++i) any = s->GetInputWireSelected(i);
    if (!any) return;
    if (s->GetFilterWireSelected() && m_filter)
        if (DMWire* w = m_filter->GetLinkedItem(0)) w->Deselect(false);
    // Bounded by both counts, as the state's number of inputs and the number of hooks can differ.
    for (int i = 0; i < s->NumInputs() && i < NumInputHooks(); ++i)
        if (s->GetInputWireSelected(i) && m_inputs[size_t(i)].hook)
            if (DMWire* w = m_inputs[size_t(i)].hook->GetLinkedItem(0)) w->Deselect(false);
}

HBITMAP DMOperator::ActivityBitmap(bool active, bool open) {
    static const int kIds[4] = {404, 405, 416, 415};  // active closed, active open, inactive closed, inactive open
    int slot = (active ? 0 : 2) + (open ? 1 : 0);
    // Loaded on first use and then kept; a failed load leaves null and is tried again at the next
    // call. LR_SHARED leaves the handle with the system, so it must not be deleted here. An
    // inactive closed box uses slot 2, which is resource 416.
    if (!m_activityBitmaps[slot])
        m_activityBitmaps[slot] = static_cast<HBITMAP>(
            LoadImage(CorvaneShared::PluginModuleHandle(), MAKEINTRESOURCE(kIds[slot]), IMAGE_BITMAP, 10, 10, LR_SHARED));
    return m_activityBitmaps[slot];
}

// ---- DMSubop: construction ----

DMSubop::DMSubop(const Class_ID& classId, DataMap* owner) : DMOperator(owner) {
    // The untyped result has to become an Animatable first, because dynamic_cast cannot start from
    // a void pointer.
    auto* made = static_cast<Animatable*>(CreateInstance(0x200, classId));
    m_subop = dynamic_cast<ReferenceTarget*>(made);
    if (!m_subop) {
        // An object of the wrong type is given back through the host's own deletion, not with
        // delete.
        if (made) made->DeleteThis();
        ShowErrorMessage(IDS_DV_CANNOT_CREATE_OBJECT);
        return;
    }
    m_state = GetPDViewItemInterface(m_subop);
    // Without a view item interface the box remains an empty shell without hooks. This is why the
    // methods below test m_state before they use it.
    if (!m_state) return;
    ICVNDataOperator* op = owner ? owner->GetDataOperator() : nullptr;
    m_state->UseDynamicName(op ? op->GetUseDynamicNamesForNew() : true, true);
    m_iconSize = SIZE{21, 21};
    // The hooks come before the layout, because LayoutSockets does nothing until the hook count
    // matches the state's input count.
    MakeHooks();
    BuildLayout();
    if (owner && owner->IsShown()) owner->InvalidateView();
}

DMSubop::DMSubop(ReferenceTarget* subOperator, DataMap* owner) : DMOperator(owner), m_subop(subOperator) {
    if (!m_subop) {
        ShowErrorMessage(IDS_DV_CANNOT_CREATE_NODE);
        return;
    }
    m_state = GetPDViewItemInterface(m_subop);
    if (!m_state) return;
    m_iconSize = SIZE{21, 21};
    MakeHooks();
    BuildLayout();
    UpdateHookVisibility();
    // Tested only after a first layout, because the minimum width of an open box is worked out
    // from its socket rectangles. Widening moves the sockets measured from the right edge, so
    // layout, hooks and visibility are all done again.
    if (StoredWidth() < GetMinWidth()) {
        m_state->SetWidth(GetMinWidth());
        UpdateLayout();
        UpdateHookLayouts();
        UpdateHookVisibility();
    }
}

DMSubop::~DMSubop() = default;

void DMSubop::MakeHooks() {
    // Bounds the count reported by the state, so a negative number makes no hooks and a huge one
    // no more than kMaxSockets.
    int n = std::clamp(m_state->NumInputs(), 0, IPDViewItem::kMaxSockets);
    for (int i = 0; i < n; ++i) m_inputs.push_back(InputSocket{new DMInputHook(m_owner, this), RECT{0, 0, 0, 0}});
    if (m_state->HasOutput()) m_output = new DMOutputHook(m_owner, this);
    // The filter hook is made for every box, wired or not; HasFilter and ShowHooks decide later
    // whether the socket and the hook appear.
    m_filter = new DMFilterHook(m_owner, this);
    LinksChanged();
}

void DMSubop::BuildLayout() {
    // Socket rectangles first, since the hooks take their anchors from them.
    UpdateLayout();
    UpdateHookLayouts();
}

bool DMSubop::IsOpen() { return m_state && m_state->GetOpen(); }

int DMSubop::StoredWidth() { return StoredWidthOf(m_state); }

POINT DMSubop::StoredLocation() { return StoredLocationOf(m_state); }

// ---- DMSubop: state answers ----

POINT DMSubop::GetLocation() { return m_moving ? m_dragLocation : StoredLocation(); }

bool DMSubop::IsSelected() { return m_state && (m_state->GetSelected() || m_state->GetBoxSelected()); }

bool DMSubop::IsActive() { return m_state && m_state->IsActive(); }

void DMSubop::SetZOrder(int z) {
    if (m_state) m_state->SetZOrder(z);
}

// A flip flag on an operator that cannot flip is ignored.
bool DMSubop::IsFlipped() { return m_state && m_state->CanFlip() && m_state->IsFlipped(); }

// The dynamic name wins only when it is switched on and the state delivers one. The name editor
// works on the stored name, so the text being edited can differ from this label.
CStr DMSubop::GetLabel() {
    if (!m_state) return CStr(GetStringOrEmpty(IDS_DV_NO_NAME));
    CStr dynamic;
    if (m_state->IsUsingDynamicName() && m_state->GetDynamicName(dynamic)) return dynamic;
    return m_state->GetName();
}

bool DMSubop::HasOutput() { return m_state && m_state->HasOutput(); }

// An open box shows its filter socket whether wired or not, a closed one only when a node is
// connected. The inputs follow the same rule, which makes closed boxes narrow.
bool DMSubop::HasFilter() {
    if (!m_state) return false;
    return IsOpen() || m_state->GetFilterNode() != nullptr;
}

bool DMSubop::HasInputs() {
    if (!m_state) return false;
    if (IsOpen()) return m_state->NumInputs() > 0;
    for (int i = 0; i < m_state->NumInputs(); ++i)
        if (m_state->GetInputNode(i)) return true;
    return false;
}

bool DMSubop::IsInputVisible(int input) {
    if (!m_state || input < 0) return false;
    if (IsOpen()) return input < m_state->NumInputs();
    return m_state->GetInputNode(input) != nullptr;
}

// ---- DMSubop: selection, location, size ----

void DMSubop::Select(bool select, bool undo) {
    if (!m_state) return;
    // The undo step opens before the state is written and is accepted after it, so the change
    // falls inside the step. The other setters here keep this order.
    DataViewUndoStep step(m_owner, undo);
    m_state->SetSelected(select);
    step.Accept(select ? IDS_DV_SELECT_SUBOP : IDS_DV_DESELECT_SUBOP);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMSubop::Deselect(bool undo) {
    if (!m_state) return;
    bool selected = m_state->GetSelected(), boxSelected = m_state->GetBoxSelected();
    // Leaves before an undo step is opened, so deselecting an unselected box adds no entry.
    if (!selected && !boxSelected) return;
    DataViewUndoStep step(m_owner, undo);
    if (selected) m_state->SetSelected(false);
    if (boxSelected) m_state->SetBoxSelected(false);
    step.Accept(IDS_DV_DESELECT_SUBOP);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMSubop::SetBoxSelected(bool on, bool undo) {
    if (!m_state) return;
    DataViewUndoStep step(m_owner, undo);
    m_state->SetBoxSelected(on);
    step.Accept(on ? IDS_DV_SELECT_SUBOP : IDS_DV_DESELECT_SUBOP);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMSubop::BoxDeselect(bool undo) {
    if (!m_state || !m_state->GetBoxSelected()) return;
    DataViewUndoStep step(m_owner, undo);
    m_state->SetBoxSelected(false);
    step.Accept(IDS_DV_BOX_DESELECT);
    ClearGroupCaches();
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMSubop::SetLocation(POINT location, bool undo) {
    if (!m_state) return;
    DataViewUndoStep step(m_owner, undo);
    m_state->SetLocation(ClampMapCoordinate(location.x), ClampMapCoordinate(location.y));
    step.Accept(IDS_DV_MOVE_SUBOP);
}

void DMSubop::MoveBy(POINT delta) {
    if (m_state) DragBy(m_state, delta);
}

// The stored width applies only to an open box. A closed one is as wide as its sockets need, and
// the stored width waits until it opens again.
int DMSubop::GetWidth() {
    if (!IsOpen()) return GetMinWidth();
    if (m_resizing) return m_dragWidth;
    return StoredWidth();
}

// The height is that of the body alone; GetRect adds the socket rows.
SIZE DMSubop::GetSize() { return SIZE{IsOpen() ? GetWidth() : GetMinWidth(), kBodyHeight}; }

void DMSubop::SetWidth(int width) {
    if (!m_state) return;
    // Both limits are exclusive: with a minimum of 60 a width of 60 is refused and 61 is taken. A
    // closed box has equal limits, so every width is refused.
    if (!(GetMinWidth() < width && width < GetMaxWidth())) return;
    // Opens its own undo step only when no hold is running; inside a running one the change joins
    // that.
    DataViewUndoStep step(m_owner, !theHold.Holding());
    m_state->SetWidth(width);
    step.Accept(IDS_DV_RESIZE_SUBOP);
    UpdateLayout();
}

void DMSubop::ResizeBy(int dx) {
    if (m_state) ResizeDragBy(m_state, dx);
}

void DMSubop::ClearHighlight() {
    m_highlight = 0;
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
}

void DMSubop::Flip(bool undo) {
    if (!m_state) return;
    DataViewUndoStep step(m_owner, undo);
    m_state->Flip();
    step.Accept(IDS_DV_FLIP);
}

// ---- DMSubop: widths ----

int DMSubop::GetMinWidth() {
    if (!m_state) return 25;
    int result;
    if (!IsOpen()) {
        int n = m_state->GetFilterNode() ? 1 : 0;
        for (int i = 0; i < m_state->NumInputs(); ++i)
            if (m_state->GetInputNode(i)) ++n;
        // Closed width: 8 at each side, 9 for each wired socket and 7 between neighbours. Three
        // sockets need 14 + 27 + 16 = 57, which matches their places at 8, 24 and 40. With none
        // the sum is 9 and the floor of 25 applies.
        result = 7 * (n - 1) + 9 * n + 16;
    } else {
        int fa, fb, fc;
        m_state->GetFilterLocation(fa, fb, fc);
        fc = ClampMapCoordinate(fc);
        // The filter moves with the right edge, so the width must hold the rightmost input, a gap,
        // the filter and a margin. With that input at 40 and no output further right the result is
        // 56 + 9 + 8 = 73, placing the filter at 56.
        if (fc == kDefaultFilterPlace) {
            int b = 0;
            for (auto& in : m_inputs) b = std::max<int>(b, in.rect.left);
            int o = m_output ? m_outputSocket.left : 0;
            result = std::max(b + 16, o) + 9 + 8;
        } else {
            const RECT& f = m_filterSocket;
            int left = 0;
            bool found = false;
            // Finds the nearest input to the left of the filter. Sockets at 0 are skipped, as
            // those have not been given a place.
            for (auto& in : m_inputs)
                if (in.rect.left < f.right && in.rect.left > 0 && (!found || in.rect.left > left)) {
                    left = in.rect.left;
                    found = true;
                }
            // The filter keeps its distance fc from the right edge, so narrowing pushes it towards
            // that input. With left 24 and fc 30 the width is 79 and the filter stands at 79 - 30
            // - 9 = 40, a gap of 7 after the input's right edge at 33.
            int w = found ? left + 9 + 16 + fc : fc + 9 + 8;
            found = false;
            // Now the rightmost input beyond the filter, which needs its own 9 pixels and a margin
            // of 8. Clearing found makes the first match replace the value left over from the
            // search above.
            for (auto& in : m_inputs)
                if (in.rect.right > f.left && in.rect.left > 0 && (!found || in.rect.left > left)) {
                    left = in.rect.left;
                    found = true;
                }
            if (found) w = std::max(w, left + 9 + 8);
            result = m_state->HasOutput() ? std::max(w, int(m_outputSocket.left) + 8) : w;
        }
    }
    return std::max(result, 25);
}

int DMSubop::GetMaxWidth() {
    if (!m_state) return kMaxWidth;
    // Equal to the minimum, which leaves a closed box no room for resizing.
    if (!IsOpen()) return GetMinWidth();
    return OpenMaxWidth(m_state);
}

// ---- DMSubop: regions, colours, bitmaps ----

POINT DMSubop::GetTitleOrigin(int) {
    int t = GetRowHeight();
    return POINT{2, IsFlipped() ? t + 1 : t + 3};
}

// The 10 pixel button keeps one pixel free at the right and at the bottom of the body: 14 + 10 is
// 24 of 25.
POINT DMSubop::GetActivityButtonOrigin() { return POINT{GetSize().cx - 11, GetRowHeight() + 14}; }

void DMSubop::BuildSizeGripRegion() {
    int w = GetSize().cx, t = GetRowHeight();
    // The grip covers the last four columns over the whole body height; BuildRegion later takes
    // the open/close triangle out of it.
    Replace(m_sizeGrip, CreateRectRgn(w - 4, t, w, t + kBodyHeight));
}

void DMSubop::BuildOpenCloseRegion() {
    POINT o = GetActivityButtonOrigin();
    // The triangle covers the lower right half of the button and reaches one pixel past it, so it
    // overlaps the size grip.
    Replace(m_openClose, Polygon({POINT{o.x - 1, o.y + 11}, POINT{o.x + 11, o.y + 11}, POINT{o.x + 11, o.y - 1}},
                                 ALTERNATE));
}

void DMSubop::BuildActivityRegion() {
    POINT t = GetTitleOrigin(0);
    Replace(m_activity, CreateRectRgn(t.x, t.y, t.x + 21, t.y + 21));
}

void DMSubop::BuildCommentsRegion() {
    POINT t = GetTitleOrigin(0);
    Replace(m_comments, Polygon({POINT{t.x + 21, t.y + 1}, POINT{t.x + 27, t.y + 1}, POINT{t.x + 21, t.y + 7}},
                                ALTERNATE));
}

void DMSubop::BuildRegion() {
    if (!m_state) return;
    // Without this cut, the corner would belong to both the grip and the open/close triangle. The
    // result is written back into the grip region itself.
    CombineRgn(HRGN(m_sizeGrip.m_hObject), HRGN(m_sizeGrip.m_hObject), HRGN(m_openClose.m_hObject), RGN_DIFF);
    ReplaceOutline(BodyAndSocketsOutline(kBodyHeight));
}

COLORREF DMSubop::GetTextColor(int) { return IsActive() ? 0x000000 : 0x757575; }

COLORREF DMSubop::GetLabelColor() { return m_highlight == 1 ? 0xFFFFFF : GetTextColor(0); }

COLORREF DMSubop::GetFrameColor() {
    // Highlight 1 is set by a mouse press and 2 by moving or resizing. COLORREF holds blue in the
    // high byte, so 0xAA140F is mainly blue and 0x52EBF7 a yellow.
    switch (m_highlight) {
        case 1:
            return 0xFFFFFF;
        case 2:
            return 0xAA140F;
        case 3:
            return 0x52EBF7;
        default:
            return GetTextColor(0);
    }
}

HBITMAP DMSubop::GetIconBitmap(int) {
    if (!m_state || !m_state->HasIcon()) return nullptr;
    return IsActive() ? m_state->GetActiveIcon() : m_state->GetInactiveIcon();
}

HBITMAP DMSubop::GetActivityBitmap() { return ActivityBitmap(IsActive(), IsOpen()); }

// ---- DMSubop: mouse ----

bool DMSubop::OnMouseMove(UINT flags, POINT point, HitRecord& hit) {
    // The cheap bounds test comes first, as every mouse move passes many boxes; the exact outline
    // is asked only for a box that may lie under the mouse.
    if (!m_state || !OutlineMayHold(point)) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // Inside a closed group a box is not dragged or sized, as a block is not.
    bool closedGroup = InClosedGroup();
    if ((flags & MK_LBUTTON) && !closedGroup) {
        // The hit record carries the gesture from press to release. Codes 5 and 6 mean a move or a
        // resize in progress, and they stay as long as the button is down.
        if (hit.code == 5 || hit.code == 6) return true;
        // The first move after a press turns the press into a drag: 9 or 11 becomes a move, 10 a
        // resize.
        if (hit.code == 9 || hit.code == 11) {
            hit.code = 5;
            return true;
        }
        if (hit.code == 10) {
            hit.code = 6;
            return true;
        }
    }
    if (!closedGroup) {
        if (InRegion(m_openClose, p)) return false;
        if (InRegion(m_sizeGrip, p)) {
            // A closed box has a fixed width, so its edge counts as hit but offers no resizing.
            if (IsOpen()) hit.code = 10;
            return true;
        }
    }
    if (InRegion(m_activity, p)) {
        hit.code = 11;
        return true;
    }
    // 13 marks a socket under the mouse and 0 the plain body. HitTestSockets answers -3 for none,
    // so every greater value is a socket.
    hit.code = !closedGroup && HitTestSockets(p) > -3 ? 13 : 0;
    return true;
}

bool DMSubop::OnLButtonDown(UINT, POINT point, HitRecord& hit) {
    if (!m_state) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // The code still comes from the last mouse move: only a press on the plain body or the icon
    // lights the box, not one on a socket or the grip.
    if (hit.code == 0 || hit.code == 11) {
        m_highlight = 1;
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
    }
    bool closedGroup = InClosedGroup();
    if (!closedGroup && InRegion(m_openClose, p)) {
        bool open = !m_state->GetOpen();
        // The area is redrawn at its old size first, because rolling up shrinks the box and
        // UpdateLayout invalidates only the new one.
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
        DataViewUndoStep step(m_owner, true);
        m_state->SetOpen(open);
        step.Accept(open ? IDS_DV_ROLLOUT_SUBOP : IDS_DV_ROLLUP_SUBOP);
        m_highlight = 0;
        // Opening changes width and sockets, so the box is laid out before its hooks, and their
        // visibility follows last.
        UpdateLayout();
        UpdateHookLayouts();
        UpdateHookVisibility();
        return true;
    }
    if (InRegion(m_comments, p) && m_state->HasComments()) {
        m_highlight = 0;
        EditComments(POINT{p.x + 12, p.y + 12});
        return true;
    }
    if (InRegion(m_activity, p)) {
        hit.code = 9;
        return true;
    }
    if (!closedGroup && InRegion(m_sizeGrip, p)) {
        hit.code = 10;
        return true;
    }
    // In a closed group the sockets are not offered: the press moves the box.
    m_pressedSocket = closedGroup ? -3 : HitTestSockets(p);
    if (m_pressedSocket > -3) {
        m_highlight = 0;
        if (m_owner) m_owner->InvalidateMapRect(GetRect());
        hit.code = 17;
    } else {
        hit.code = 9;
    }
    return true;
}

bool DMSubop::OnLButtonUp(UINT, POINT point, HitRecord& hit) {
    // Releases that belong to a socket press are passed on unanswered.
    if (hit.code == 17 || hit.code == 15) return false;
    if (!m_state) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    m_highlight = 0;
    if (m_owner) m_owner->InvalidateMapRect(GetRect());
    if (hit.code == 5 || hit.code == 6 || hit.code == 10) {
        hit.code = 0;
    } else if (hit.code == 9 || hit.code == 11) {
        // A press and release on the icon without a drag toggles the activity. Outside a closed
        // group a drag has already changed the code to 5 and ends in the branch above.
        if (InRegion(m_activity, p)) {
            bool activate = !m_state->IsActive();
            DataViewUndoStep step(m_owner, true);
            m_state->Activate(activate, nullptr, true);
            if (m_owner) m_owner->InvalidateView();
            step.Accept(activate ? IDS_DV_ACTIVATE_SUBOP : IDS_DV_DEACTIVATE_SUBOP);
        } else {
            hit.code = -1;
        }
    } else if (InRegion(m_sizeGrip, p)) {
        hit.code = 10;
    }
    return true;
}

bool DMSubop::OnRButtonUp(UINT, POINT point, HitRecord&) {
    if (!m_state) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // Kept in layout coordinates so that a comment editor opened later, without a point of its
    // own, appears where the click was.
    m_lastRightClick = p;
    DMSubopMenu menu(this, m_owner, MenuScreenPoint(m_owner, point));
    if (menu.Build(-1)) menu.Track();
    return true;
}

bool DMSubop::HitTestComments(POINT point, int& onMark, int&) {
    if (!m_state) return false;
    POINT p = ToLayoutPoint(point);
    if (!InRegion(m_outline, p)) return false;
    // The result only says whether the box was hit; onMark tells whether the point lies on a
    // comment mark that is really shown.
    onMark = m_state->HasComments() && InRegion(m_comments, p) ? 1 : 0;
    return true;
}

void DMSubop::EditComments(POINT p) {
    if (!m_state || !m_owner) return;
    // The point (0, 0) stands for no position given and is replaced by the last right click.
    if (p.x == 0 && p.y == 0) p = m_lastRightClick;
    POINT loc = GetLocation();
    POINT view = m_owner->GetViewOrigin();
    POINT at{loc.x + p.x - view.x, loc.y + p.y - view.y};
    if (m_owner->m_hWnd) m_owner->ClientToScreen(&at);
    HWND parent = GetCOREInterface() ? GetCOREInterface()->GetMAXHWnd() : nullptr;
    m_state->EditComments(parent, at.x, at.y);
}

DMNameEdit* DMSubop::BeginRename(int) {
    if (!m_state || !m_owner) return nullptr;
    POINT t = GetTitleOrigin(0);
    // The field starts after the 21 pixel icon and ends 2 before the right edge, 18 high. It is
    // then moved from layout to window coordinates, as a child window needs.
    RECT r = Rect(21 + t.x, t.y + 1, GetSize().cx - 2, t.y + 19);
    POINT o = GetLayoutOrigin();
    POINT view = m_owner->GetViewOrigin();
    OffsetRect(&r, o.x - view.x, o.y - view.y);
    // The editor goes to the caller; when its window cannot be created it is deleted here and the
    // caller gets null.
    auto* edit = new DMNameEdit(m_state, m_owner, DMNameEdit::kSubopName);
    if (!edit->CreateEditor(r)) {
        delete edit;
        return nullptr;
    }
    return edit;
}

// ---- DMSubop: sockets ----

POINT DMSubop::GetHookLocation(DMHook* hook) {
    // The result is the hook's offset from its socket: sideways from the socket's left edge, and a
    // distance away from the box that is at least 0. A closed box keeps its hooks directly on the
    // sockets.
    if (!m_state || !IsOpen()) return POINT{0, 0};
    int index = GetHookIndex(hook);
    int w = GetWidth();
    if (index >= 0) {
        int a, b, c;
        m_state->GetInputLocation(index, a, b, c);
        return POINT{ClampMapCoordinate(a) - m_inputs[size_t(index)].rect.left, std::max(0, ClampMapCoordinate(b))};
    }
    if (index == -2) {
        int fa, fb, fc;
        m_state->GetFilterLocation(fa, fb, fc);
        // Filter places are stored from the right edge, so the difference runs the other way. At
        // width 100 with the socket at 56 to 65 and 31 stored, the offset is 100 - 65 - 31 = 4.
        return POINT{(w - m_filterSocket.right) - ClampMapCoordinate(fa), std::max(0, ClampMapCoordinate(fb))};
    }
    if (index == -1) {
        int ox, oy;
        m_state->GetOutputLocation(ox, oy);
        return POINT{ClampMapCoordinate(ox) - m_outputSocket.left, std::max(0, ClampMapCoordinate(oy))};
    }
    return POINT{0, 0};
}

// An open box has a filter socket, so unless it is flipped its upper row is there without asking
// further. GetPlacement uses this to skip GetRowHeight.
bool DMSubop::UpperRowFixed() { return IsOpen() && !IsFlipped(); }

void DMSubop::LayoutSockets() {
    LayoutChanged();
    // A hook count that differs from the state's inputs leaves all rectangles as they were, since
    // indices would no longer match.
    if (!m_state || NumInputHooks() != m_state->NumInputs()) return;
    bool flipped = IsFlipped();
    int t = GetRowHeight();
    int w = GetWidth();
    auto inputRow = [&](int left) {
        return flipped ? Rect(left, t + kBodyHeight, left + kSocket, t + kBodyHeight + kRow)
                       : Rect(left, 0, left + kSocket, t);
    };
    auto outputRow = [&](int left) {
        return flipped ? Rect(left, 0, left + kSocket, t)
                       : Rect(left, t + kBodyHeight, left + kSocket, t + kBodyHeight + kRow);
    };
    int fa, fb, fc;
    m_state->GetFilterLocation(fa, fb, fc);
    fc = ClampMapCoordinate(fc);
    if (IsOpen()) {
        for (int i = 0; i < NumInputHooks(); ++i) {
            if (!IsInputVisible(i)) continue;
            int a, b, c;
            m_state->GetInputLocation(i, a, b, c);
            m_inputs[size_t(i)].rect = inputRow(ClampMapCoordinate(c));
        }
        if (HasOutput()) {
            int ox, oy;
            m_state->GetOutputLocation(ox, oy);
            // The socket stays between 8 and w - 17, which leaves 8 free at the right. The inner
            // maximum keeps the limits in order on a very narrow box.
            m_outputSocket = outputRow(Clamp(ClampMapCoordinate(ox), 8, std::max(8, w - 17)));
        }
        // Measured from the right edge, so the filter follows when the width changes.
        if (HasFilter()) m_filterSocket = inputRow(w - fc - kSocket);
        return;
    }
    // Closed: the wired inputs in index order, the filter placed by where its
    // open socket stands among them (the open layout's left-to-right order).
    std::vector<int> order;
    for (int i = 0; i < NumInputHooks(); ++i)
        if (IsInputVisible(i)) order.push_back(i);
    if (HasFilter()) {
        // Uses the stored open width, not the closed one, because fc is a distance from the open
        // box's right edge.
        int filterLeft = StoredWidth() - fc - kSocket;
        auto at = std::find_if(order.begin(), order.end(), [&](int i) {
            int a, b, c;
            m_state->GetInputLocation(i, a, b, c);
            return c > filterLeft;
        });
        // The filter goes before the first wired input that lies right of it when open. With
        // inputs at 8 and 60, width 100 and fc 50 it stands at 41, so input, filter, input land at
        // 8, 24 and 40.
        order.insert(at, -2);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        int x = 8 + 16 * int(k);
        RECT r = flipped ? Rect(x, t + kBodyHeight, x + kSocket, t + kBodyHeight + kRow) : Rect(x, 0, x + kSocket, kRow);
        if (order[k] == -2)
            m_filterSocket = r;
        else
            m_inputs[size_t(order[k])].rect = r;
    }
    if (HasOutput()) m_outputSocket = outputRow(8);
}

void DMSubop::UpdateHookVisibility() {
    if (m_state) ShowHooks(m_state->GetFilterNode() != nullptr);
}

int DMSubop::HitTestSockets(POINT p) {
    // Sockets of a closed box cannot be pressed, although they are drawn.
    if (!m_state || !IsOpen()) return -3;
    return SocketAt(p, m_state->GetFilterNode() != nullptr);
}

int DMSubop::SnapSocketPosition(int index, int& d) { return SnapOnSocketRow(index, d); }

POINT DMOperator::StoredLocationOf(IPDViewItem* head) {
    int x = 0, y = 0;
    if (head) head->GetLocation(x, y);
    return POINT{ClampMapCoordinate(x), ClampMapCoordinate(y)};
}

int DMOperator::StoredWidthOf(IPDViewItem* head) { return head ? ClampMapCoordinate(head->GetWidth()) : 0; }

// The box with its shown hooks, which move along with it. Hidden hooks are left out, so they do
// not enlarge the redraw.
RECT DMOperator::DragArea() {
    RECT r = GetRect();
    for (int i = 0; i < NumLinks(); ++i) {
        auto* hook = dynamic_cast<DMHook*>(GetLink(i));
        if (hook && hook->IsShown()) r = Union(r, hook->GetRect());
    }
    return r;
}

// Moves the box without touching the stored state. The area is invalidated both before and after
// the move, so the old picture is cleared and the new one drawn.
void DMOperator::DragBy(IPDViewItem* head, POINT delta) {
    if (m_owner) m_owner->InvalidateMapRect(DragArea());
    if (!m_moving) {
        // The first step starts from the stored location and later ones add to the drag location:
        // from (100, 50), steps (5, 0) and (3, 2) lead to (105, 50) and then (108, 52).
        POINT stored = StoredLocationOf(head);
        m_dragLocation = POINT{stored.x + delta.x, stored.y + delta.y};
        m_moving = true;
        m_highlight = 2;
    } else {
        m_dragLocation.x += delta.x;
        m_dragLocation.y += delta.y;
    }
    // Limited at every step, so a drag past the edge does not build up and the way back starts at
    // once.
    m_dragLocation = POINT{ClampMapCoordinate(m_dragLocation.x), ClampMapCoordinate(m_dragLocation.y)};
    PlacesChanged();
    if (m_owner) m_owner->InvalidateMapRect(DragArea());
}

void DMOperator::ResizeDragBy(IPDViewItem* head, int dx) {
    RECT area = GetRect();
    // The filter socket is measured from the right edge, so its hook moves with a resize and
    // belongs to the area to redraw.
    if (m_filter && m_filter->IsShown()) area = Union(area, m_filter->GetRect());
    if (m_owner) m_owner->InvalidateMapRect(area);
    int lo = GetMinWidth(), hi = GetMaxWidth();
    int w;
    if (!m_resizing) {
        int stored = StoredWidthOf(head);
        w = stored + dx;
        // A step that would reach or pass a limit is dropped whole: at width 70 with a minimum of
        // 60, a step of -10 leaves 70.
        if (!(lo < w && w < hi)) w = stored;
        m_resizing = true;
        m_highlight = 2;
    } else {
        w = m_dragWidth + dx;
        if (!(lo < w && w < hi)) w = m_dragWidth;
        // Only later steps can stop here; the first one has to go on, because the width now comes
        // from m_dragWidth.
        if (w == m_dragWidth) return;
    }
    m_dragWidth = w;
    PlacesChanged();
    UpdateLayout();
}

void DMOperator::ShowHooks(bool filterWired) {
    auto set = [this](DMHook* hook, bool shown) {
        if (!hook) return;
        // In both branches the rectangle is read while the hook counts as shown: after showing it
        // and before hiding it.
        if (shown) {
            hook->SetShown(true);
            if (m_owner) m_owner->InvalidateMapRect(hook->GetRect());
        } else {
            if (m_owner) m_owner->InvalidateMapRect(hook->GetRect());
            hook->SetShown(false);
        }
    };
    for (int i = 0; i < NumInputHooks(); ++i) set(m_inputs[size_t(i)].hook, IsInputVisible(i));
    set(m_filter, filterWired);
    set(m_output, HasOutput());
}

// Tests a layout point against the sockets in the order inputs, filter, output, so the first wins
// where they overlap. An unwired filter socket is drawn on an open box but not reported.
int DMOperator::SocketAt(POINT p, bool filterWired) {
    if (HasInputs())
        for (int i = 0; i < NumInputHooks(); ++i)
            if (IsInputVisible(i) && PtInRect(&m_inputs[size_t(i)].rect, p)) return i;
    if (filterWired && HasFilter() && PtInRect(&m_filterSocket, p)) return -2;
    if (HasOutput() && PtInRect(&m_outputSocket, p)) return -1;
    return -3;
}

// Places a hook at map point p and brings its socket as near below or above it as the row allows.
// The head stores inputs and filter, the tail the output; shift is taken off the input and output
// rectangles kept here.
void DMOperator::MoveSocket(DMHook* hook, POINT p, IPDViewItem* head, IPDViewItem* tail, int shift) {
    int index = GetHookIndex(hook);
    POINT loc = GetLocation();
    int w = GetWidth();
    bool flipped = IsFlipped();
    auto lift = [&](const RECT& r, bool above) {
        // Distance from the box on the side where the socket lies, or 0 when the point is on the
        // wrong side. With the box at y 100, a point above at 70 gives 30 and one at 120 gives 0.
        return above ? std::max(0, int(loc.y - p.y)) : std::max(0, int(p.y - (loc.y + r.bottom)));
    };
    if (index >= 0) {
        RECT& r = m_inputs[size_t(index)].rect;
        int a = p.x - loc.x;
        int b = lift(r, !flipped);
        // Has to run before the location is stored, because it may change a: a hook close to its
        // socket is drawn straight over it.
        int c = SnapSocketPosition(index, a);
        r.left = c - shift;
        r.right = c - shift + kSocket;
        DataViewUndoStep step(m_owner, true);
        head->SetInputLocation(index, a, b, c);
        step.Accept(IDS_DV_INPUT_MOVE);
    } else if (index == -2) {
        int fb = lift(m_filterSocket, !flipped);
        int d = p.x - loc.x - kSocket;
        int left = SnapSocketPosition(-2, d);
        m_filterSocket.left = left;
        m_filterSocket.right = left + kSocket;
        DataViewUndoStep step(m_owner, true);
        // Both places turn into distances from the right edge. With w 100, d 60 and left 56 they
        // are 31 and 35, and LayoutSockets gets back 100 - 35 - 9 = 56.
        head->SetFilterLocation(w - kSocket - d, fb, w - kSocket - left);
        step.Accept(IDS_DV_FILTER_MOVE);
    } else if (index == -1 && tail) {
        int ox = p.x - loc.x;
        // Points in the margin at either side are pulled to its inner edge.
        if (ox >= 1 && ox <= 7) ox = 8;
        if (ox >= w - 7 && ox <= w - 1) ox = w - 8;
        int oy = lift(m_outputSocket, flipped);
        DataViewUndoStep step(m_owner, true);
        tail->SetOutputLocation(ox, oy);
        step.Accept(IDS_DV_OUTPUT_MOVE);
        // The hook may lie beyond the box, but its socket is kept within it, by the same limits as
        // in LayoutSockets.
        m_outputSocket.left = Clamp(ox, 8, std::max(8, w - 17)) - shift;
        m_outputSocket.right = m_outputSocket.left + kSocket;
    } else {
        return;
    }
    // The socket moved sideways only, so joining the outline again is enough; a hook that matched
    // nothing has already returned.
    BuildRegion();
}

int DMOperator::OpenMaxWidth(IPDViewItem* head) {
    int fa, fb, fc;
    head->GetFilterLocation(fa, fb, fc);
    fc = ClampMapCoordinate(fc);
    if (fc == kDefaultFilterPlace) return kMaxWidth;
    int a = kMaxWidth;
    bool found = false;
    for (auto& in : m_inputs)
        if (in.rect.right > m_filterSocket.left && in.rect.left < kMaxWidth && (!found || in.rect.left < a)) {
            a = in.rect.left;
            found = true;
        }
    // The filter stands at w - fc - 9 and must stay 16 left of the input, so w can be at most a +
    // fc - 7. With a 80 and fc 40 that is 113, where the filter ends at 73, 7 before the input.
    return found ? a + fc - 7 : kMaxWidth;
}

// Joins the body with the sockets now visible, by the same rules as the layout. The new region
// belongs to the caller, here ReplaceOutline.
HRGN DMOperator::BodyAndSocketsOutline(int bodyHeight) {
    int w = GetSize().cx, t = GetRowHeight();
    HRGN outline = CreateRectRgn(0, t, w, t + bodyHeight);
    auto add = [outline](const RECT& r) {
        HRGN s = CreateRectRgnIndirect(&r);
        CombineRgn(outline, outline, s, RGN_OR);
        DeleteObject(s);
    };
    if (HasInputs())
        for (int i = 0; i < NumInputHooks(); ++i)
            if (IsInputVisible(i)) add(m_inputs[size_t(i)].rect);
    if (HasOutput()) add(m_outputSocket);
    if (HasFilter()) add(m_filterSocket);
    return outline;
}

// Finds a free left edge for a socket wanted at d. The other sockets become occupied spans, the
// gaps between them free ranges, and the nearest range that can hold 9 pixels wins. Both d and the
// result count from the left of the box.
int DMOperator::SnapOnSocketRow(int index, int& d) {
    int w = GetWidth();
    int last = w - 8;
    struct Span {
        int a, b;
    };
    std::vector<Span> spans;
    bool oneInput = NumInputHooks() == 1;
    for (int k = 0; k < NumInputHooks(); ++k) {
        if (k == index) continue;
        const RECT& r = m_inputs[size_t(k)].rect;
        Span s{int(r.left), int(oneInput ? r.right : r.right + 4)};
        // Spans wholly outside the usable row are ignored, which also drops sockets still at their
        // empty start rectangle.
        if ((s.a > 8 && s.a < last) || (s.b > 8 && s.b < last)) spans.push_back(s);
    }
    if (index != -2) spans.push_back(Span{int(m_filterSocket.left), int(m_filterSocket.right) + 4});
    auto writeBack = [&d](int result) {
        // The wanted place is changed only when the socket ends up less than 9 away, so a hook
        // pulled further out keeps its own position.
        if (std::abs(result - d) < 9) d = result;
        return result;
    };
    // Reached only for the filter, which is an obstacle to every other socket but not to itself.
    // It may then stand anywhere from 8 to w - 17.
    if (spans.empty()) return writeBack(d < 8 ? 8 : (d > last - 9 ? last - 9 : d));
    if (index == -1) return 8;
    std::stable_sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.a < y.a; });
    std::vector<Span> free;
    // A free range ends where the socket's right edge may at most be, 7 before the next one. An
    // occupied 40 needs 32 pixels less than it has: 40 - 8 is at least 16, so the range is 8 to
    // 33.
    if (spans.front().a - 8 >= 16) free.push_back(Span{8, spans.front().a - 7});
    // 19 is 3 after the padded end of one span, 9 for the socket and 7 before the next. Between 53
    // and 75 there are 22, which gives the range 56 to 68.
    for (size_t k = 0; k + 1 < spans.size(); ++k)
        if (spans[k + 1].a - spans[k].b >= 19) free.push_back(Span{spans[k].b + 3, spans[k + 1].a - 7});
    if (last - spans.back().b >= 16) free.push_back(Span{spans.back().b + 3, last});
    if (free.empty()) {
        int current = index == -2 ? int(m_filterSocket.left)
                                  : (index >= 0 && index < NumInputHooks() ? int(m_inputs[size_t(index)].rect.left) : d);
        // With no room anywhere the socket stays where it is.
        return writeBack(current);
    }
    for (const Span& f : free)
        if (f.a <= d && d + 9 <= f.b) return d;
    int c = d + 3;
    const Span* best = nullptr;
    int bestDistance = 0;
    for (const Span& f : free)
        if (f.b <= c && (!best || c - f.b < bestDistance)) {
            best = &f;
            bestDistance = c - f.b;
        }
    for (const Span& f : free)
        if (f.a >= c && (!best || f.a - c < bestDistance)) {
            best = &f;
            bestDistance = f.a - c;
        }
    if (!best) best = &free.front();
    // Takes the end of the range that is nearer to d. With the range 8 to 33 and d 30 the socket
    // would end at 39, so it goes to 33 - 9 = 24, and d follows because it is only 6 away.
    return writeBack(d < best->a ? best->a : best->b - 9);
}

void DMSubop::SetHookLocation(DMHook* hook, POINT p) {
    // One node holds both ends of this box, so it is head and tail at once and needs no shift.
    if (m_state) MoveSocket(hook, p, m_state, m_state, 0);
}

// ---- DMNameEdit ----

BEGIN_MESSAGE_MAP(DMNameEdit, CEdit)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_CHAR()
END_MESSAGE_MAP()

DMNameEdit::DMNameEdit(IPDViewItem* state, DataMap* owner, int kind) : m_kind(kind), m_state(state), m_owner(owner) {}

DMNameEdit::DMNameEdit(IPDViewGroup* group, DataMap* owner) : m_kind(kGroupName), m_group(group), m_owner(owner) {}

DMNameEdit::~DMNameEdit() {
    // Destroyed here while the object is still a DMNameEdit. An editor that closed itself has no
    // window by now, so it is not destroyed twice.
    if (m_hWnd) DestroyWindow();
}

bool DMNameEdit::CreateEditor(const RECT& rect) {
    if (!m_owner || !m_owner->m_hWnd) return false;
    if (!Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL, rect, m_owner, 1)) return false;
    CStr text;
    if (m_kind == kSubopName && m_state)
        text = m_state->GetName();
    else if (m_kind == kBlockName && m_state)
        text = m_state->GetBlockName();
    else if (m_kind == kGroupName && m_group)
        text = m_group->GetName();
    SetMargins(m_kind == kBlockName ? 0 : 5, 3);
    LOGFONT lf{};
    HFONT app = GetCOREInterface() ? GetCOREInterface()->GetAppHFont() : nullptr;
    if (app) GetObject(app, sizeof lf, &lf);
    // The font is a member because the control only borrows the handle, which has to live as long
    // as the window.
    m_font.CreateFontIndirect(&lf);
    SetFont(&m_font);
    SetWindowText(text.data());
    // Everything is selected, so typing replaces the old name.
    SetSel(0, -1);
    SendMessage(EM_SCROLLCARET);
    return true;
}

void DMNameEdit::StoreName() {
    // The name is written once. After Enter has stored it, closing the window can take the focus
    // away and bring OnKillFocus here again; setting the flag before the write also covers a focus
    // change during it.
    if (m_stored) return;
    m_stored = true;
    // Only the first line counts, since the control is multi-line and Enter can add another.
    CStr name(GetLineString(0).c_str());
    if (m_kind == kSubopName && m_state)
        m_state->SetName(name);
    else if (m_kind == kBlockName && m_state)
        m_state->SetBlockName(name);
    else if (m_kind == kGroupName && m_group)
        m_group->SetName(name);
}

void DMNameEdit::OnSetFocus(CWnd*) {
    Interface* ip = GetCOREInterface();
    // Host shortcuts are off while the editor has the focus; otherwise typed letters could start
    // commands.
    if (ip && ip->GetAcceleratorsEnabled()) ip->DisableAccelerators();
    Default();
}

void DMNameEdit::OnKillFocus(CWnd*) {
    Interface* ip = GetCOREInterface();
    // The switch is tested first, because OnChar may already have turned the shortcuts on again.
    if (ip && !ip->GetAcceleratorsEnabled()) ip->EnableAccelerators();
    StoreName();
    Default();
}

void DMNameEdit::OnChar(UINT ch, UINT, UINT) {
    Default();
    if (ch != 13) return;
    Interface* ip = GetCOREInterface();
    if (ip && !ip->GetAcceleratorsEnabled()) ip->EnableAccelerators();
    StoreName();
    // The owner may delete this editor while handling the message: nothing of
    // the editor is touched after it.
    HWND owner = m_owner ? m_owner->m_hWnd : nullptr;
    // With a listener the editor ends its own life; without one it stays open and its holder, told
    // by the message below, deals with it.
    if (m_closeListener) {
        // The holder lets the editor go; the editor closes and deletes itself.
        std::function<void()> listener = std::move(m_closeListener);
        // Emptied before the call, so a listener that comes back here is not run twice; the local
        // copy keeps it alive while it runs.
        m_closeListener = nullptr;
        listener();
        // Set before the window goes, because PostNcDestroy runs inside DestroyWindow and deletes
        // the object there. After that only the local window handle is used.
        m_deleteWhenClosed = true;
        DestroyWindow();
    }
    if (owner) ::SendMessage(owner, 0x467, 0, 0);
}

void DMNameEdit::PostNcDestroy() {
    // The last call the window makes on its object, so deletion belongs here. In every other way
    // of closing, the object stays with its holder.
    if (m_deleteWhenClosed) delete this;
}

}  // namespace RADudeda
