// The items of the Data View.
//
// Everything the graph window shows is an item: a sub-operator box or a block
// box (DMOperator with DMSubop and DMBlock), a socket of a box (DMHook with
// its input, output and filter kinds), a wire between two sockets (DMWire)
// and a group frame (DMGroup). Items keep no scene state of their own: what
// they show lives in the sub-operators' Data View state and in the group
// objects, so the window throws every item away and builds them again at each
// rebuild.
//
// Items are linked into item graphs: a box links its hooks, a hook its box and
// its wires, a wire its two hooks. Every item takes its index from the owner
// window's item counter when it is made; the walks mark visited items in a
// bit array by that index.
#pragma once

#include <cstdint>

#include "host/base/Strings.h"
#include "host/base/WinTypes.h"
#include "host/ui/AfxObject.h"
#include "host/ui/WinDefs.h"

class CDC;

namespace RADudeda {

class DataMap;
class DMGroup;

// What a mouse operation answers besides hit or miss: the id of the mouse
// mode the window enters next, and for a block the member row under the
// point (-1 for none).
struct HitRecord {
    int code = 0;
    int sub = -1;
};

// Stored coordinates and sizes come from scene files; the items keep them
// within this range so that no geometry arithmetic can overflow.
constexpr int kMaxMapCoordinate = 1000000;
inline int ClampMapCoordinate(int v) {
    return v < -kMaxMapCoordinate ? -kMaxMapCoordinate : (v > kMaxMapCoordinate ? kMaxMapCoordinate : v);
}

class DMItem : public CObject {
    DECLARE_DYNAMIC(DMItem)
public:
    explicit DMItem(DataMap* owner);
    ~DMItem() override;
    DMItem(const DMItem&) = delete;
    DMItem& operator=(const DMItem&) = delete;

    // ---- virtual operations, in slot order ----
    virtual bool IsMovable() = 0;
    // Moves the item during a drag, in map units; no undo.
    virtual void MoveBy(POINT delta) = 0;
    virtual void SetLocation(POINT location, bool undo) = 0;
    // Map coordinates (during a drag the drag position).
    virtual POINT GetLocation() = 0;
    // Bounding rectangle in map coordinates.
    virtual RECT GetRect() = 0;
    // The item's outline meets a rectangle in map coordinates (box selection).
    virtual bool IntersectsRect(const RECT& box) = 0;
    virtual bool IsSelectable() = 0;
    virtual bool IsSelected() = 0;
    virtual void Select(bool select, bool undo) = 0;
    virtual void Deselect(bool undo) = 0;
    virtual bool CanFlip() = 0;
    virtual bool IsFlipped() = 0;
    virtual bool CanBeGrouped() = 0;
    // The groups holding the item at any depth (for a group: its parents).
    virtual int NumGroups() = 0;
    // Group i, none outside the list; sorted runs from the innermost group out.
    virtual DMGroup* GetGroup(int index, bool sorted) = 0;
    virtual int NumLinks() = 0;
    virtual DMItem* GetLink(int index) = 0;
    virtual DataMap* GetDataMap() { return m_owner; }
    virtual CStr GetLabel() = 0;
    virtual void Draw(CDC* dc) = 0;
    // Paints the item at a map position in place of its location (drag images).
    virtual void DrawAt(CDC* dc, POINT position) = 0;
    // Paints a simplified item into the navigator.
    virtual void DrawSketch(CDC* dc, float scale, POINT offset) = 0;
    // Mouse operations: key flags (MK_ bits), the point in window coordinates,
    // and the hit record, which the item may rewrite. True when the point lies
    // on the item.
    virtual bool OnMouseMove(UINT flags, POINT point, HitRecord& hit) = 0;
    virtual bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) = 0;
    virtual bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) = 0;
    virtual bool OnRButtonUp(UINT flags, POINT point, HitRecord& hit) = 0;
    virtual bool OnRButtonDown(UINT flags, POINT point, HitRecord& hit) = 0;
    // Recomputes geometry and regions and invalidates the item's rectangle.
    virtual void UpdateLayout() = 0;

    // ---- queries every item answers the same way ----
    int GetIndex() const { return m_index; }
    // Counts, process-wide, every item made or deleted and every change of
    // the links of the window's own item kinds (sockets made for a box, wires
    // connected or disconnected): walk orders kept at another count are found
    // again. Each change counts after it is made.
    static std::uint64_t LinkSerial() { return s_linkSerial; }
    static void LinksChanged() { ++s_linkSerial; }
    // Counts, process-wide, every change of where an item of the window's own
    // kinds can be hit that no stored state records: a box's or socket's
    // layout and regions, drag positions and widths, a wire's path, a group
    // frame's layout, drag and resize preview. With the stored-state
    // revision, the link and membership counts and the group frames' stored
    // places, it tells when the hit bounds kept per graph entry still hold.
    static std::uint64_t PlaceSerial() { return s_placeSerial; }
    static void PlacesChanged() { ++s_placeSerial; }
    // Some group holding the item is closed.
    bool IsInClosedGroup();
    // The group that holds the item most deeply, or none.
    DMGroup* GetInnermostGroup();

protected:
    DataMap* m_owner;
    int m_index;

private:
    static std::uint64_t s_linkSerial;
    static std::uint64_t s_placeSerial;
};

}  // namespace RADudeda
