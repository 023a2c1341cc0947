// The small visitors of the graph window: painting, the navigator sketch, the
// repaint rectangle, the map extent and the groups collected before the items
// are deleted.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

namespace RADudeda {

class FreeLocationFinder;

// Paints every item whose rectangle meets the owner's dirty rectangle grown by
// 3 pixels. Applied back to front (order 1), so each graph's root comes last.
// The frames of the groups around an item are painted before the first of
// their items (the outermost frame first), whatever the dirty rectangle.
class OnPaintCallback : public GraphCallback {
public:
    explicit OnPaintCallback(CDC* dc);
    BYTE Visit(DMItem* item) override;
    CDC* m_dc;
};

// Paints the selected wires once more, over every box: the window applies it
// after OnPaintCallback. Only wires meeting the dirty rectangle grown by 3.
class OnPaintSelectedWiresCallback : public GraphCallback {
public:
    explicit OnPaintSelectedWiresCallback(CDC* dc);
    BYTE Visit(DMItem* item) override;
    CDC* m_dc;
};

// Paints every item small into the navigator, without a dirty-rectangle test,
// the group frames first as OnPaintCallback paints them.
class OnPaintSketchCallback : public GraphCallback {
public:
    OnPaintSketchCallback(CDC* dc, float scale, POINT offset);
    BYTE Visit(DMItem* item) override;
    CDC* m_dc;
    float m_scale;
    POINT m_offset;
};

// Grows a repaint rectangle (the extent) by the rectangle of every item that
// overlaps the clip rectangle; 1 when an item added its rectangle.
class BoundingBoxExtentionCallback : public GraphCallback {
public:
    BoundingBoxExtentionCallback(const RECT& clip, const RECT& extent, bool includeGroups);
    BYTE Visit(DMItem* item) override;
    RECT m_clip;
    RECT m_extent;
    bool m_includeGroups;
};

// The union of every item's rectangle, and for boxes and groups the
// rectangles of the groups holding them. Starts empty.
class DataMapExtentCallback : public GraphCallback {
public:
    DataMapExtentCallback();
    BYTE Visit(DMItem* item) override;
    RECT m_extent;
};

// Clears the highlight of every box it visits (1 for each).
class ResetStateCallback : public ItemUpdateCallback {
public:
    ResetStateCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}
};

// Collects, once each, the groups of every box, so that they can be deleted
// after the graphs that reach them.
class GroupsDeleteCallback : public GraphCallback {
public:
    GroupsDeleteCallback();
    BYTE Visit(DMItem* item) override;
    std::vector<DMGroup*> m_groups;
};

// Fills a free-place finder with what occupies the map: every item but the
// hooks, with the innermost group of an item that lies in a group.
class VacantSpaceTrackCallback : public GraphCallback {
public:
    explicit VacantSpaceTrackCallback(FreeLocationFinder* finder);
    BYTE Visit(DMItem* item) override;
    FreeLocationFinder* m_finder;
};

}  // namespace RADudeda
