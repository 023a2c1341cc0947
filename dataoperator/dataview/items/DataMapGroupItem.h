// The item of a Data View group: a coloured frame with a title bar around
// operator items (sub-operator and block boxes) and other groups, nested to
// any depth.
//
// The group's lasting state (place, size, colour, open, flipped, tightened,
// transparency, direct members, name, comments) lives in its group object,
// reached through IPDViewGroup; the item only keeps the membership as the
// editor sees it and the geometry of the frame, and is thrown away at every
// rebuild like the other items.
//
// Membership. The member list holds the boxes and group items inside the
// group (after a rebuild the direct ones; edits that add a member also add it
// to every enclosing group, so after edits it may hold deeper items too). The
// parent list holds every group that contains this one at any depth, just as
// a box's group list holds every group around the box. A group without
// members is the root of a graph entry of its own; a group with members is
// reached through them.
//
// Frame. The location is the frame's top-left corner in map coordinates; the
// layout below is relative to it. The title bar (16 pixels) lies at the top,
// or at the bottom when the group is flipped. The fitted rectangle is the
// smallest frame the group may have: the members' rectangle widened by 6 on
// the left, the right and the side away from the title and by 22 on the
// title side. A tightened group follows its fitted rectangle; a loosened one
// only grows to hold it.
//
// Member queries. Which member box is hit first, which is painted first and
// which item (box, hook or wire of a member) is painted first decide where
// the frames stand in hit testing and painting. The answers are searches
// over the whole window; the group keeps them while the module-wide group
// cache switch is on, and forgets them whenever its members, its selection
// or the front-to-back order of its members change.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItem.h"
#include "host/ui/AfxWin.h"

class IPDViewGroup;
class ReferenceTarget;

namespace RADudeda {

class DMNameEdit;
class DMOperator;

// The sides a group frame is resized by: the group size modes, minus their
// first id.
enum GroupSide : int {
    kGroupNorth = 0,
    kGroupSouth = 1,
    kGroupWest = 2,
    kGroupEast = 3,
    kGroupNorthWest = 4,
    kGroupNorthEast = 5,
    kGroupSouthWest = 6,
    kGroupSouthEast = 7,
};

// The side named by the edge strips under the mouse, -1 for none. Strips of
// opposite sides overlap on a frame no more than 6 pixels wide or high; the
// overlaps resolve to north (north and south), east (west and east), and to
// north-east, south-east or south-west where three or four strips meet.
int GroupSideFromStrips(bool north, bool south, bool west, bool east);

// The hover code (a pre-size mode) and the press code (a size mode) of a side.
inline int GroupHoverCode(int side) { return 23 + side; }
inline int GroupPressCode(int side) { return 31 + side; }

class DMGroup : public DMItem {
    DECLARE_DYNAMIC(DMGroup)
public:
    // A new group around the items (boxes and group items, at least one),
    // made by the Group command inside its undo step: creates the group
    // object, hands it to the operator, frames the items (open, tightened)
    // and nests the new group where the first item was, taking the items out
    // of the groups they were in. With no items the failure is reported and
    // the item has no group object: every operation answers false or does
    // nothing, and the caller deletes it.
    DMGroup(const std::vector<DMItem*>& items, DataMap* owner);
    // The item of an existing group object, made at a rebuild: its members
    // are the boxes of the window showing the object's direct sub-operators.
    // The window links the nested groups afterwards.
    DMGroup(IPDViewGroup* group, DataMap* owner);
    // Releases the item's own lists; the group object is not touched. The
    // window forgets the item.
    ~DMGroup() override;
    // Group items alive in the process (a leak check for the rebuilds).
    static int NumLiveItems();
    // Counts, process-wide, every change of who holds whom: a group's
    // members, a group's parents, a box's groups, and group items made or
    // deleted. Orders of groups kept at another count are found again.
    static unsigned MembershipSerial();
    static void MembershipChanged();

    // ---- item operations ----
    bool IsMovable() override { return true; }
    // One step of a move drag: only the drag location changes.
    void MoveBy(POINT delta) override;
    void SetLocation(POINT location, bool undo) override;
    POINT GetLocation() override;
    // The frame grown by 1 on every side.
    RECT GetRect() override;
    // A selection rectangle never takes a group.
    bool IntersectsRect(const RECT&) override { return false; }
    bool IsSelectable() override { return true; }
    bool IsSelected() override;
    void Select(bool select, bool undo) override;
    void Deselect(bool undo) override;
    bool CanFlip() override { return true; }
    bool IsFlipped() override;
    bool CanBeGrouped() override { return true; }
    int NumGroups() override { return int(m_parents.size()); }
    // Parent i; sorted, the parents ordered by how many groups each holds
    // nested inside it, fewest (innermost) first.
    DMGroup* GetGroup(int index, bool sorted) override;
    int NumLinks() override { return 0; }
    DMItem* GetLink(int) override { return nullptr; }
    CStr GetLabel() override;
    void Draw(CDC* dc) override;
    void DrawAt(CDC* dc, POINT position) override;
    void DrawSketch(CDC* dc, float scale, POINT offset) override;
    bool OnMouseMove(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }
    void UpdateLayout() override;

    // ---- the group object ----
    IPDViewGroup* GetViewGroup() const { return m_group; }
    ReferenceTarget* GetGroupObject() const { return m_object; }
    // A group without a group object counts as closed.
    bool IsClosed() const;
    // Some parent group is closed.
    bool IsInClosedParent();

    // ---- membership ----
    int NumMembers() const { return int(m_members.size()); }
    DMItem* GetMember(int i) const;
    bool IsMember(DMItem* item) const;
    // Appends every member not yet in the list and, for member groups, their
    // members the same way; false when the group has no members.
    bool CollectMembers(std::vector<DMItem*>& out);
    // Appends the member groups at every depth not yet in the list; whether
    // this call appended one.
    bool CollectMemberGroups(std::vector<DMGroup*>& out);
    // The member queries (boxes at every depth).
    DMOperator* GetTopOperator();
    DMOperator* GetBottomOperator();
    DMItem* GetBottomItem();
    // The groups nested in this one at any depth, ordered by how many groups
    // each holds nested in it, fewest first (an exchange sort), then this
    // group: the order in which hit tests ask the frames of a nest. Kept
    // while the group cache switch is on and no group's members changed.
    const std::vector<DMGroup*>& GetFramesOrder();
    // Forgets the stored answers of the member queries.
    void ClearMemberCaches();
    bool MemberCachesCleared() const;

    // Adds a member here, in every enclosing group's member list and in the
    // group object, then fits the frame. False for a member.
    bool AddMember(DMItem* item);
    // Takes a member out of this list and out of the group object; with
    // emptyCheck an emptied group object gets its own graph entry, with refit
    // a tightened group fits itself again. The item's own group lists stay.
    bool RemoveMember(DMItem* item, bool emptyCheck, bool refit);
    // Leaves every enclosing group, with its members; false without parents.
    bool LeaveParentGroups(bool emptyCheck, bool refit);
    // Nests this group into another one (and its parents). Quiet, the members'
    // former groups lose them without refits or graph entries. False when the
    // group is already a parent, or when it lies inside this group (that
    // would make a group hold itself).
    bool AttachToGroup(DMGroup* parent, bool quiet);
    // Links a nested group item as a member while the window builds its
    // items (the group objects already hold each other).
    void AddNestedGroup(DMGroup* group);
    // A new enclosing group for this group and everything inside it.
    void AddParentGroups(DMGroup* parent);
    // Takes an enclosing group off this group and everything inside it; true
    // only when it was found everywhere.
    bool RemoveParentGroup(DMGroup* parent);

    // ---- edits ----
    bool Open(bool undo);
    bool Close(bool undo);
    void SetTransparent(bool transparent);
    // Moves the group one level outwards.
    bool Detach(bool undo);
    // Dissolves the group, keeping its members (they stay in the enclosing
    // group), and deletes this item: the caller must not use it afterwards.
    bool Ungroup(bool undo);
    // Removes the group object from the operator and its parents; with
    // members, every group and sub-operator inside goes too, and the sockets
    // they fed elsewhere lose their sources. Without members the members stay
    // in the enclosing group. The caller rebuilds the window.
    bool Delete(bool withMembers);
    bool DeleteIfEmpty();
    // Opens the comments editor at the location plus offset ((0, 0): where
    // the last right-button release hit the group).
    void EditComments(POINT offset);
    // The in-place name editor over the title bar, or none.
    DMNameEdit* BeginRename();
    void ClearHighlight();

    // ---- frame ----
    // The union of the members' rectangles and of their hooks that lie on the
    // title side; all zero without members.
    RECT GetMembersRect();
    // The smallest frame the group may have (without members: the location,
    // the stored width and 36 high).
    RECT GetFittedRect();
    // Stores the frame a tightened group must have, or the one a loosened
    // group needs to hold its members, then fits the parents. The parents are
    // one chain: only the innermost is fitted here, and its own fit climbs
    // one level further, so a fit at depth k costs k fits, not 2^k.
    void FitToMembers();
    // Fits and preview fits made in the process (a measure of the climb), and
    // the count at this group's last stored fit (0: never fitted).
    static unsigned long FitsMade();
    unsigned long LastFit() const { return m_lastFit; }
    // The same frame as a resize preview (nothing is stored).
    void PreviewFitToMembers();
    // One step of a resize drag by a side; no side cuts into the fitted
    // rectangle.
    void ResizeSide(int side, POINT delta);
    // Stores a frame (in map coordinates) and fits the parents.
    void SetFrameRect(const RECT& frame);
    void Tighten();
    void Loosen();
    // Puts the title bar on the other side, growing the frame where the
    // members would otherwise reach into it.
    void Flip();
    // The lock mark follows the open state.
    void BuildLockRegion();
    // The frame where the mouse operations look for it, in map coordinates:
    // every point they can take (empty without a group object).
    RECT FrameHitRect();

    // ---- drag and paint state ----
    bool IsMoving() const { return m_moving; }
    bool IsResizing() const { return m_resizing; }
    void EndMove() {
        m_moving = false;
        PlacesChanged();
    }
    void EndResize() {
        m_resizing = false;
        PlacesChanged();
    }
    int GetHighlight() const { return m_highlight; }
    void SetHighlight(int highlight) { m_highlight = highlight; }
    RECT GetResizeRect() const { return m_resizeRect; }
    POINT GetContextPoint() const { return m_contextPoint; }
    // Layout, relative to the location.
    struct Layout {
        RECT frame{0, 0, 0, 0};
        RECT title{0, 0, 0, 0};
        RECT west{0, 0, 0, 0};
        RECT east{0, 0, 0, 0};
        RECT north{0, 0, 0, 0};
        RECT south{0, 0, 0, 0};
    };
    const Layout& GetLayout() const { return m_layout; }
    const CRgn& GetLockRegion() const { return m_lockRegion; }
    const CRgn& GetColorRegion() const { return m_colorRegion; }
    const CRgn& GetCommentsRegion() const { return m_commentsRegion; }
    HFONT GetTitleFont() const;

    // The colour pick and the lock toggle of a release on the title bar.
    void PickColor();
    void ToggleLock();

protected:
    // Font, regions and flags, shared by both constructors.
    void InitItem();
    // The frame itself (GetRect without its margin).
    RECT CurrentFrame();
    // The frame that fitting gives.
    RECT FittedFrame();
    // The local point of a window point, and whether it lies on the frame.
    bool ToLocal(POINT point, POINT& local);
    void Invalidate(const RECT& rect);
    void InvalidateFrame() { Invalidate(GetRect()); }
    void RepaintNow();
    // Takes a member out of the group object (its sub-operators or its group
    // object).
    void RemoveFromObject(DMItem* member);
    void AddToObject(DMItem* member);
    // Whether the group has a graph entry of its own.
    bool HasOwnEntry();
    // Keeps the members of a group object that goes away in its innermost
    // enclosing group object.
    void HandMembersToParent();

    ReferenceTarget* m_object = nullptr;
    IPDViewGroup* m_group = nullptr;
    std::vector<DMItem*> m_members;
    std::vector<DMGroup*> m_parents;
    // The padlock images and their masks, loaded by the painting on first use.
    HBITMAP m_lockImages[4] = {nullptr, nullptr, nullptr, nullptr};
    Layout m_layout;
    CRgn m_lockRegion;
    CRgn m_colorRegion;
    CRgn m_commentsRegion;
    CFont m_titleFont;
    bool m_moving = false;
    bool m_resizing = false;
    POINT m_dragLocation{0, 0};
    POINT m_contextPoint{0, 0};
    RECT m_resizeRect{0, 0, 0, 0};
    int m_highlight = 0;
    // Top operator, bottom operator, bottom item.
    struct MemberCache {
        bool valid = false;
        DMItem* item = nullptr;
    };
    MemberCache m_caches[3];
    template <class Search>
    DMItem* StoredSearch(int slot);
    // Guards the walks down the member groups against a damaged nesting.
    unsigned long m_lastFit = 0;
    bool m_walking = false;
    // The frames order and the membership count it was found at.
    std::vector<DMGroup*> m_framesOrder;
    unsigned m_framesSerial = 0;
    bool m_framesValid = false;
};

}  // namespace RADudeda
