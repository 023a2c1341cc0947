// The small visitors of the graph window.
#include "dataoperator/dataview/items/ItemVisitors.h"

#include <algorithm>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMWire.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

// Rectangles that only share an edge do not overlap, nor does an empty one: 0 to 10 and 10 to 20
// have no common pixel, since right and bottom are exclusive.
bool Overlaps(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

bool AllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

OnPaintCallback::OnPaintCallback(CDC* dc) : GraphCallback(RUNTIME_CLASS(DMItem), 1), m_dc(dc) {}

// The frames of the groups around an item, painted just before the item that
// is painted first of everything tied to the outermost group, outermost
// frame first, so that frames lie behind their members and inner frames over
// outer ones. A group item (one without members) paints its parents first.
template <class Paint>
static void PaintGroupFrames(DMItem* item, const Paint& paint) {
    int n = item->NumGroups();
    if (n <= 0) return;
    if (item->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        // The highest index is the outermost group, so counting down puts each inner frame over
        // the one around it.
        for (int i = n - 1; i >= 0; --i)
            if (DMGroup* g = item->GetGroup(i, true)) paint(g);
        return;
    }
    DMGroup* outer = item->GetGroup(n - 1, true);
    // Many items can share the outermost group; this test lets one of them paint the frames, so
    // they are not painted again over members already drawn.
    if (!outer || outer->GetBottomItem() != item) return;
    std::vector<DMGroup*> nested;
    outer->CollectMemberGroups(nested);
    std::vector<int> counts;
    // Counts how many groups lie inside each nested group. The ordering relies on an enclosing
    // group having a higher count than the groups it holds.
    for (DMGroup* g : nested) {
        std::vector<DMGroup*> inside;
        g->CollectMemberGroups(inside);
        counts.push_back(int(inside.size()));
    }
    // Sorts by ascending count, swapping both lists together so that index i keeps meaning the
    // same group. Groups with counts 0, 2, 1 end as 0, 1, 2; the outermost is then appended, and
    // the backward walk paints it first, followed by 2, 1 and 0.
    for (size_t i = 0; i < nested.size(); ++i)
        for (size_t j = i + 1; j < nested.size(); ++j)
            if (counts[j] < counts[i]) {
                std::swap(nested[i], nested[j]);
                std::swap(counts[i], counts[j]);
            }
    nested.push_back(outer);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) paint(*it);
}

BYTE OnPaintCallback::Visit(DMItem* item) {
    DataMap* map = item->GetDataMap();
    if (!map) return 0;
    // This comes before the item's own dirty test because a frame may need painting even where the
    // item that triggers it lies outside the dirty rectangle.
    PaintGroupFrames(item, [this](DMGroup* g) { g->Draw(m_dc); });
    RECT dirty = map->GetDirtyRect();
    // Only the local copy grows. With a dirty left edge of 100 the test starts at 97, so an item
    // whose right edge is 98 is still drawn.
    InflateRect(&dirty, 3, 3);
    if (Overlaps(item->GetRect(), dirty)) item->Draw(m_dc);
    return 0;
}

OnPaintSelectedWiresCallback::OnPaintSelectedWiresCallback(CDC* dc) : GraphCallback(RUNTIME_CLASS(DMWire), 1), m_dc(dc) {}

// Unselected wires are left to the ordinary paint pass, so this one adds only the selected wires
// on top.
BYTE OnPaintSelectedWiresCallback::Visit(DMItem* item) {
    if (!Accept(item) || !item->IsSelected()) return 0;
    DataMap* map = item->GetDataMap();
    if (!map) return 0;
    RECT dirty = map->GetDirtyRect();
    InflateRect(&dirty, 3, 3);
    if (Overlaps(item->GetRect(), dirty)) item->Draw(m_dc);
    return 0;
}

OnPaintSketchCallback::OnPaintSketchCallback(CDC* dc, float scale, POINT offset)
    : GraphCallback(RUNTIME_CLASS(DMItem), 1), m_dc(dc), m_scale(scale), m_offset(offset) {}

// No map is needed here, since scale and offset come from the constructor and nothing is tested
// against a dirty rectangle.
BYTE OnPaintSketchCallback::Visit(DMItem* item) {
    // The frames lie behind their members in the navigator too.
    PaintGroupFrames(item, [this](DMGroup* g) { g->DrawSketch(m_dc, m_scale, m_offset); });
    item->DrawSketch(m_dc, m_scale, m_offset);
    return 0;
}

BoundingBoxExtentionCallback::BoundingBoxExtentionCallback(const RECT& clip, const RECT& extent, bool includeGroups)
    : GraphCallback(RUNTIME_CLASS(DMItem)), m_clip(clip), m_extent(extent), m_includeGroups(includeGroups) {}

// The clip stays fixed while the extent grows, so a rectangle added earlier does not draw in
// further neighbours. A box outside the clip can still answer 1 through the frame of its group.
BYTE BoundingBoxExtentionCallback::Visit(DMItem* item) {
    BYTE added = 0;
    auto add = [&](const RECT& r) {
        if (!Overlaps(r, m_clip)) return;
        UnionRect(&m_extent, &m_extent, &r);
        added = 1;
    };
    add(item->GetRect());
    // A group frame counts once: with the member box hit first.
    if (m_includeGroups && item->IsKindOf(RUNTIME_CLASS(DMOperator))) {
        for (int i = 0; i < item->NumGroups(); ++i) {
            DMGroup* g = item->GetGroup(i, false);
            // The frame goes through the same clip test as the item.
            if (g && g->GetTopOperator() == item) add(g->GetRect());
        }
    }
    return added;
}

DataMapExtentCallback::DataMapExtentCallback() : GraphCallback(RUNTIME_CLASS(DMItem)), m_extent{0, 0, 0, 0} {}

BYTE DataMapExtentCallback::Visit(DMItem* item) {
    auto add = [this](const RECT& r) {
        // While the extent is empty the next rectangle replaces it, so the starting zeros do not
        // pull the map's origin in. A first item at 200, 300, 260, 340 gives exactly that extent.
        if (IsRectEmpty(&m_extent) || AllZero(m_extent))
            m_extent = r;
        else
            UnionRect(&m_extent, &m_extent, &r);
    };
    add(item->GetRect());
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator)) || item->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        // Members of one group add the same frame repeatedly, which leaves the union unchanged.
        for (int i = 0; i < item->NumGroups(); ++i)
            if (DMGroup* g = item->GetGroup(i, false)) add(g->GetRect());
    }
    return 1;
}

ResetStateCallback::ResetStateCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMOperator)) {}

BYTE ResetStateCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    // The cast is unchecked and relies on Accept having turned away items that are not boxes.
    static_cast<DMOperator*>(item)->ClearHighlight();
    return 1;
}

GroupsDeleteCallback::GroupsDeleteCallback() : GraphCallback(RUNTIME_CLASS(DMOperator)) {}

BYTE GroupsDeleteCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        // Boxes often share groups, and a group listed twice would be deleted twice. The search
        // keeps the first entry, in the order the boxes are visited.
        if (g && std::find(m_groups.begin(), m_groups.end(), g) == m_groups.end()) m_groups.push_back(g);
    }
    return 0;
}

VacantSpaceTrackCallback::VacantSpaceTrackCallback(FreeLocationFinder* finder)
    : GraphCallback(RUNTIME_CLASS(DMItem)), m_finder(finder) {}

BYTE VacantSpaceTrackCallback::Visit(DMItem* item) {
    // With no finder the visit does nothing and answers 0, as it does for a hook.
    if (!m_finder || !item || item->IsKindOf(RUNTIME_CLASS(DMHook))) return 0;
    auto add = [this](const RECT& r) { m_finder->AddItemRect(r.left, r.top, r.right, r.bottom); };
    // The group's frame is added as well as the item, so the free space between members inside a
    // frame counts as occupied.
    if (DMGroup* group = item->GetInnermostGroup()) add(group->GetRect());
    add(item->GetRect());
    return 1;
}

}  // namespace RADudeda
