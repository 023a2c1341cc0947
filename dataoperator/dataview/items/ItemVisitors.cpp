// The small visitors of the graph window.
#include "dataoperator/dataview/items/ItemVisitors.h"

#include <algorithm>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/items/DataMapGroupItem.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "host/ui/Gdi.h"

namespace RADudeda {

namespace {

bool Overlaps(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

bool AllZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

OnPaintCallback::OnPaintCallback(CDC* dc) : GraphCallback(RUNTIME_CLASS(DMItem), 1), m_dc(dc) {}

BYTE OnPaintCallback::Visit(DMItem* item) {
    DataMap* map = item->GetDataMap();
    if (!map) return 0;
    RECT dirty = map->GetDirtyRect();
    InflateRect(&dirty, 3, 3);
    if (Overlaps(item->GetRect(), dirty)) item->Draw(m_dc);
    return 0;
}

OnPaintSketchCallback::OnPaintSketchCallback(CDC* dc, float scale, POINT offset)
    : GraphCallback(RUNTIME_CLASS(DMItem), 1), m_dc(dc), m_scale(scale), m_offset(offset) {}

BYTE OnPaintSketchCallback::Visit(DMItem* item) {
    item->DrawSketch(m_dc, m_scale, m_offset);
    return 0;
}

BoundingBoxExtentionCallback::BoundingBoxExtentionCallback(const RECT& clip, const RECT& extent, bool includeGroups)
    : GraphCallback(RUNTIME_CLASS(DMItem)), m_clip(clip), m_extent(extent), m_includeGroups(includeGroups) {}

BYTE BoundingBoxExtentionCallback::Visit(DMItem* item) {
    RECT r = item->GetRect();
    if (!Overlaps(r, m_clip)) return 0;
    UnionRect(&m_extent, &m_extent, &r);
    return 1;
}

DataMapExtentCallback::DataMapExtentCallback() : GraphCallback(RUNTIME_CLASS(DMItem)), m_extent{0, 0, 0, 0} {}

BYTE DataMapExtentCallback::Visit(DMItem* item) {
    auto add = [this](const RECT& r) {
        if (IsRectEmpty(&m_extent) || AllZero(m_extent))
            m_extent = r;
        else
            UnionRect(&m_extent, &m_extent, &r);
    };
    add(item->GetRect());
    if (item->IsKindOf(RUNTIME_CLASS(DMOperator)) || item->IsKindOf(RUNTIME_CLASS(DMGroup))) {
        for (int i = 0; i < item->NumGroups(); ++i)
            if (DMGroup* g = item->GetGroup(i, false)) add(g->GetRect());
    }
    return 1;
}

ResetStateCallback::ResetStateCallback() : ItemUpdateCallback(RUNTIME_CLASS(DMOperator)) {}

BYTE ResetStateCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    static_cast<DMOperator*>(item)->ClearHighlight();
    return 1;
}

GroupsDeleteCallback::GroupsDeleteCallback() : GraphCallback(RUNTIME_CLASS(DMOperator)) {}

BYTE GroupsDeleteCallback::Visit(DMItem* item) {
    if (!Accept(item)) return 0;
    for (int i = 0; i < item->NumGroups(); ++i) {
        DMGroup* g = item->GetGroup(i, false);
        if (g && std::find(m_groups.begin(), m_groups.end(), g) == m_groups.end()) m_groups.push_back(g);
    }
    return 0;
}

}  // namespace RADudeda
