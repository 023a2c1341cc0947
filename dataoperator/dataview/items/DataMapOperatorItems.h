// Operator items: the box of a sub-operator (DMSubop) or of a block of locked
// sub-operators (DMBlock, DataMapBlockItem.h) in the Data View.
//
// A box carries its socket items (hooks) and the hit regions of its body.
// Geometry: the body is width by 25 pixels; a hook row of 7 pixels lies above
// it when the box shows an input or the filter socket and below it when it
// has an output (the other way round when flipped). The location is the
// box's top-left corner in map coordinates; the body always lies 7 pixels
// below it. Socket rectangles and regions are relative to the layout origin:
// the location with a hook row above the body, else the body's corner.
//
// DMSubop answers everything from the sub-operator's IPDViewItem state and
// makes each edit one undo step through DataViewUndoStep (nothing of its own
// when the caller holds). A closed box packs its wired sockets, the filter by
// where its open socket stands. A box keeps its location under a placement
// key (its sub-operators' AppData revisions, its layout count and drag
// state); while AnimAppData::LatestRevision is unchanged nothing stored has
// changed anywhere, and even the key is not read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dataoperator/dataview/items/DMItem.h"
#include "host/base/ClassID.h"
#include "host/ui/AfxWin.h"
#include "host/ui/WinDefs.h"

class IPDViewGroup;
class IPDViewItem;
class ReferenceTarget;

namespace RADudeda {

class DMFilterHook;
class DMHook;
class DMInputHook;
class DMNameEdit;
class DMOutputHook;

class DMOperator : public DMItem {
    DECLARE_DYNAMIC(DMOperator)
public:
    explicit DMOperator(DataMap* owner);
    ~DMOperator() override;

    // ---- item operations every box answers the same way ----
    bool IsMovable() override { return true; }
    bool IsSelectable() override { return true; }
    bool CanBeGrouped() override { return true; }
    // The body and the hook rows it shows, grown by 1 on every side.
    RECT GetRect() override;
    bool IntersectsRect(const RECT& box) override;
    int NumGroups() override { return int(m_groups.size()); }
    DMGroup* GetGroup(int index, bool sorted) override;
    // Input hooks, then the filter hook, then the output hook when there is one.
    int NumLinks() override;
    DMItem* GetLink(int index) override;
    void DrawSketch(CDC* dc, float scale, POINT offset) override;
    void UpdateLayout() override;

    // ---- operations every box adds, in slot order ----
    // Highlight 0 and invalidate the box.
    virtual void ClearHighlight() = 0;
    virtual int GetWidth() = 0;
    // Stores a new width with undo.
    virtual void SetWidth(int width) = 0;
    // One step of a resize drag.
    virtual void ResizeBy(int dx) = 0;
    virtual void SetZOrder(int z) = 0;
    // Number of sub-operators shown (1 for a sub-operator box).
    virtual int NumViewItems() = 0;
    virtual bool IsActive() = 0;
    // Opens the name editor over the title (for a block, -1 is the block's
    // own name); none when it cannot be made.
    virtual DMNameEdit* BeginRename(int member) = 0;
    virtual IPDViewItem* GetViewItem(int member) = 0;
    virtual ReferenceTarget* GetSubOperator(int member) = 0;
    virtual void BoxDeselect(bool undo) = 0;
    // The marker's offset from its socket.
    virtual POINT GetHookLocation(DMHook* hook) = 0;
    // Moves a socket and its marker after a drag (map point), as one undo step.
    virtual void SetHookLocation(DMHook* hook, POINT location) = 0;
    virtual void SetBoxSelected(bool on, bool undo) = 0;
    virtual void Flip(bool undo) = 0;
    // Point (window coordinates) on the box; onMark tells the comments mark,
    // member which member's (for a block).
    virtual bool HitTestComments(POINT point, int& onMark, int& member) = 0;
    virtual void BuildRegion() = 0;
    virtual void BuildSizeGripRegion() = 0;
    virtual void BuildOpenCloseRegion() = 0;
    virtual void BuildActivityRegion() = 0;
    virtual void BuildCommentsRegion() = 0;
    virtual void LayoutSockets() = 0;
    virtual void UpdateHookVisibility() = 0;
    // Hook index of the socket under a layout point: input i, -1 output,
    // -2 filter, -3 none.
    virtual int HitTestSockets(POINT layoutPoint) = 0;
    // The nearest free place of an input or filter socket on its row.
    virtual int SnapSocketPosition(int index, int& left) = 0;
    // Corner of the icon, layout coordinates.
    virtual POINT GetTitleOrigin(int member) = 0;
    virtual COLORREF GetTextColor(int member) = 0;
    virtual COLORREF GetFrameColor() = 0;
    virtual COLORREF GetLabelColor() = 0;
    // Body size (width by 25).
    virtual SIZE GetSize() = 0;
    // Corner of the open/close mark, layout coordinates.
    virtual POINT GetActivityButtonOrigin() = 0;
    virtual int GetMinWidth() = 0;
    virtual int GetMaxWidth() = 0;
    virtual HBITMAP GetIconBitmap(int member) = 0;
    virtual HBITMAP GetActivityBitmap() = 0;
    virtual bool IsInputVisible(int input) = 0;
    virtual bool HasInputs() = 0;
    virtual bool HasOutput() = 0;
    virtual bool HasFilter() = 0;

    // ---- shared box operations ----
    // -2 the filter hook, -1 the output hook, i input hook i, -3 anything else.
    int GetHookIndex(DMHook* hook) const;
    // The map point where the hook's stem meets its socket.
    POINT GetHookAnchor(DMHook* hook);
    // The outline region placed at the layout origin in map coordinates.
    bool GetPlacedOutline(CRgn& out);
    void UpdateHookLayouts();
    // Deselects the wires into the box's filter and inputs.
    void DeselectWires();
    // The body's top in layout coordinates: 7 with a hook row above, else 0.
    int GetRowHeight();
    // The layout origin in map coordinates.
    POINT GetLayoutOrigin();

    // What decides where the box and its hooks lie, besides the links of its
    // sub-operators: the stored state of its sub-operators (the revision of
    // their item state, which every change renews), the item's own layout
    // and its drag state. While the key stays the same, so do the places.
    struct PlacementKey {
        std::uint64_t revision = 0;
        unsigned serial = 0;
        POINT drag{0, 0};
        int dragWidth = 0;
        bool moving = false;
        bool resizing = false;
        bool operator==(const PlacementKey& o) const {
            return revision == o.revision && serial == o.serial && drag.x == o.drag.x && drag.y == o.drag.y &&
                   dragWidth == o.dragWidth && moving == o.moving && resizing == o.resizing;
        }
    };
    // The layout origin and the stamp of the placement it was found under (a
    // process-wide count, taken anew whenever the box's key changes); false
    // (and nothing kept) for a box without stored state.
    bool GetPlacement(POINT& layoutOrigin, std::uint64_t& stamp);
    // A window point as a layout point.
    POINT ToLayoutPoint(POINT windowPoint);
    // The map rectangle holding the outline region where the hit tests place
    // it: every point a mouse operation of the box can take.
    RECT PlacedOutlineBounds();
    // False when a window point cannot lie on the outline, whatever rows the
    // box shows: a hit test's first step, reading only the location.
    bool OutlineMayHold(POINT windowPoint);
    // Some group holding the box is closed.
    bool InClosedGroup();
    // Clears the stored answers of every group holding the box.
    void ClearGroupCaches();
    // Takes the box out of its innermost group into that group's innermost
    // parent (out of all groups when there is none); false in no group.
    bool Detach(bool undo);
    // Puts the box into a group and the group's parents, out of the groups
    // it was in; false when it is in the group already.
    bool AttachToGroup(DMGroup* group, bool undo);
    int GetHighlight() const { return m_highlight; }
    void SetHighlight(int highlight) { m_highlight = highlight; }
    bool IsMoving() const { return m_moving; }
    bool IsResizing() const { return m_resizing; }
    // The move and size modes end their drags with these.
    void EndMove() {
        m_moving = false;
        PlacesChanged();
    }
    void EndResize() {
        m_resizing = false;
        PlacesChanged();
    }
    int GetPressedSocket() const { return m_pressedSocket; }
    POINT GetLastRightClick() const { return m_lastRightClick; }

    int NumInputHooks() const { return int(m_inputs.size()); }
    DMHook* GetInputHook(int i) const;
    DMHook* GetOutputHook() const;
    DMHook* GetFilterHook() const;
    RECT GetInputSocket(int i) const;
    RECT GetOutputSocket() const { return m_outputSocket; }
    RECT GetFilterSocket() const { return m_filterSocket; }
    // The groups list (every group holding the box, at any depth), to be
    // changed: asking for it counts as a membership change.
    std::vector<DMGroup*>& GroupList();
    HFONT GetTitleFont() const;
    HFONT GetItalicFont() const;
    HFONT GetSmallFont() const;

protected:
    struct InputSocket {
        DMInputHook* hook = nullptr;
        RECT rect{0, 0, 0, 0};
    };
    // The four open/close marks: active closed, active open, inactive closed,
    // inactive open; loaded on first use as shared images.
    HBITMAP ActivityBitmap(bool active, bool open);
    // The nearest free place of an input or filter socket among the box's
    // socket rectangles and width (SnapSocketPosition of every box kind).
    int SnapOnSocketRow(int index, int& left);

    // What both kinds of box do alike. `head` is the state that stores the
    // box's location, width and input and filter places (the sub-operator,
    // or a block's first member), `tail` the one that stores the output's
    // place (the sub-operator, or a block's last member).
    static POINT StoredLocationOf(IPDViewItem* head);
    static int StoredWidthOf(IPDViewItem* head);
    // The box and its shown hooks, for repainting a drag.
    RECT DragArea();
    // One step of a move drag (MoveBy) and of a resize drag (ResizeBy).
    void DragBy(IPDViewItem* head, POINT delta);
    void ResizeDragBy(IPDViewItem* head, int dx);
    // Shows the hooks of the visible inputs, of the filter when it is wired
    // and of the output (UpdateHookVisibility).
    void ShowHooks(bool filterWired);
    // The socket under a layout point of an open box (HitTestSockets).
    int SocketAt(POINT layoutPoint, bool filterWired);
    // Moves a socket after a drag, as one undo step (SetHookLocation). The
    // input and output sockets stand `shift` pixels left of their stored
    // places (a block's 1, a sub-operator box's 0).
    void MoveSocket(DMHook* hook, POINT p, IPDViewItem* head, IPDViewItem* tail, int shift);
    // GetMaxWidth of an open box: unbounded (2000) while the filter stands
    // at its default place; otherwise as wide as keeps the nearest input
    // socket right of the filter's place clear of it.
    int OpenMaxWidth(IPDViewItem* head);
    // The body (`bodyHeight` high, below the hook row) joined with the
    // sockets the box shows, in layout coordinates.
    HRGN BodyAndSocketsOutline(int bodyHeight);

    // Takes a new outline region and notes its bounds.
    void ReplaceOutline(HRGN outline);
    // Whether a hook row lies above the body whatever the sub-operators'
    // links are, the stored state alone deciding it.
    virtual bool UpperRowFixed() { return false; }
    // The item's layout changed (sockets, regions): what was kept is found
    // again.
    void LayoutChanged() {
        ++m_layoutSerial;
        PlacesChanged();
    }
    // The location, kept while the placement key stays; upperRowFixed tells
    // whether the hook row above the body is settled by the stored state.
    POINT KeptLocation(bool& upperRowFixed, PlacementKey* keyOut);

    // What a mouse move reads of every box it passes, side by side.
    struct Placement {
        bool valid = false;
        // The process's latest stored-state revision when the key was last
        // found equal: while it stays, no stored state changed anywhere.
        std::uint64_t checkedAt = 0;
        PlacementKey key;
        // Taken anew with every new key: sockets compare it, not the key.
        std::uint64_t stamp = 0;
        POINT location{0, 0};
        bool upperRowFixed = false;
    };
    Placement m_placement;
    unsigned m_layoutSerial = 0;
    int m_dragWidth = 0;
    bool m_resizing = false;
    bool m_moving = false;
    POINT m_dragLocation{0, 0};
    // The bounds of the outline region (layout coordinates).
    RECT m_outlineBounds{0, 0, 0, 0};
    std::vector<DMGroup*> m_groups;
    // The groups sorted innermost first, kept at a membership count when
    // every group is of the window's own group class (whose parents change
    // only with that count).
    struct SortedGroups {
        bool valid = false;
        unsigned serial = 0;
        std::vector<DMGroup*> order;
    };
    SortedGroups m_sortedGroups;

    std::vector<InputSocket> m_inputs;
    DMOutputHook* m_output = nullptr;
    RECT m_outputSocket{0, 0, 0, 0};
    DMFilterHook* m_filter = nullptr;
    RECT m_filterSocket{0, 0, 0, 0};
    int m_pressedSocket = -3;
    CFont m_titleFont;
    CFont m_italicFont;
    CFont m_smallFont;
    SIZE m_iconSize{0, 0};
    HBITMAP m_activityBitmaps[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_highlight = 0;
    POINT m_lastRightClick{0, 0};
    CRgn m_outline;
    CRgn m_sizeGrip;
    CRgn m_openClose;
    CRgn m_activity;
    CRgn m_comments;
};

// The box of one sub-operator. Every property it shows lives in the
// sub-operator's Data View state; the box reads it when asked and writes it
// back through the state, adding the Data View's undo steps.
class DMSubop : public DMOperator {
    DECLARE_DYNAMIC(DMSubop)
public:
    // Creates a new sub-operator of the class; the error box 10007 and an
    // item without state when the host makes nothing.
    DMSubop(const Class_ID& classId, DataMap* owner);
    // Wraps an existing sub-operator; the error box 10008 and an item without
    // state when there is none.
    DMSubop(ReferenceTarget* subOperator, DataMap* owner);
    ~DMSubop() override;

    // An item without state is never put into a graph.
    bool HasState() const { return m_state != nullptr; }

    // ---- item operations ----
    void MoveBy(POINT delta) override;
    void SetLocation(POINT location, bool undo) override;
    POINT GetLocation() override;
    bool IsSelected() override;
    void Select(bool select, bool undo) override;
    void Deselect(bool undo) override;
    bool CanFlip() override { return true; }
    bool IsFlipped() override;
    CStr GetLabel() override;
    void Draw(CDC* dc) override;
    void DrawAt(CDC* dc, POINT position) override;
    bool OnMouseMove(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnLButtonDown(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonUp(UINT flags, POINT point, HitRecord& hit) override;
    bool OnRButtonDown(UINT, POINT, HitRecord&) override { return false; }

    // ---- box operations ----
    void ClearHighlight() override;
    int GetWidth() override;
    void SetWidth(int width) override;
    void ResizeBy(int dx) override;
    void SetZOrder(int z) override;
    int NumViewItems() override { return 1; }
    bool IsActive() override;
    DMNameEdit* BeginRename(int member) override;
    IPDViewItem* GetViewItem(int) override { return m_state; }
    ReferenceTarget* GetSubOperator(int) override { return m_subop; }
    void BoxDeselect(bool undo) override;
    POINT GetHookLocation(DMHook* hook) override;
    void SetHookLocation(DMHook* hook, POINT location) override;
    void SetBoxSelected(bool on, bool undo) override;
    void Flip(bool undo) override;
    bool HitTestComments(POINT point, int& onMark, int& member) override;
    void BuildRegion() override;
    void BuildSizeGripRegion() override;
    void BuildOpenCloseRegion() override;
    void BuildActivityRegion() override;
    void BuildCommentsRegion() override;
    void LayoutSockets() override;
    void UpdateHookVisibility() override;
    int HitTestSockets(POINT layoutPoint) override;
    int SnapSocketPosition(int index, int& left) override;
    POINT GetTitleOrigin(int member) override;
    COLORREF GetTextColor(int member) override;
    COLORREF GetFrameColor() override;
    COLORREF GetLabelColor() override;
    SIZE GetSize() override;
    POINT GetActivityButtonOrigin() override;
    int GetMinWidth() override;
    int GetMaxWidth() override;
    HBITMAP GetIconBitmap(int member) override;
    HBITMAP GetActivityBitmap() override;
    bool IsInputVisible(int input) override;
    bool HasInputs() override;
    bool HasOutput() override;
    bool HasFilter() override;

    // Opens the sub-operator's comments editor at the box's location plus p
    // ((0, 0): the last right click).
    void EditComments(POINT p);

protected:
    // For test items that stand in for boxes.
    explicit DMSubop(DataMap* owner) : DMOperator(owner) {}
    // Open and not flipped: the filter socket always shows above the body.
    bool UpperRowFixed() override;

private:
    // Construction steps shared by both constructors.
    void MakeHooks();
    void BuildLayout();
    bool IsOpen();
    int StoredWidth();
    // The stored location, clamped.
    POINT StoredLocation();

    IPDViewItem* m_state = nullptr;
    ReferenceTarget* m_subop = nullptr;
};

// The in-place name editor over a box's or a group's title. It stores the
// first line of its text once per edit session, on Enter (then asks its
// owner window, with message 0x467, to end the editing) or when it loses the
// focus; the host's keyboard accelerators are off while it has the focus.
class DMNameEdit : public CEdit {
    DECLARE_DYNAMIC(DMNameEdit)
public:
    enum Kind { kSubopName = 0, kBlockName = 1, kGroupName = 2 };
    DMNameEdit(IPDViewItem* state, DataMap* owner, int kind);
    DMNameEdit(IPDViewGroup* group, DataMap* owner);
    // Destroys the control itself, so the focus loss that destruction sends
    // reaches a whole editor.
    ~DMNameEdit() override;
    // Makes the control over a rectangle in window coordinates.
    bool CreateEditor(const RECT& rect);
    // An owner that holds the editor (the rename mode). When Enter has stored
    // the name, the editor tells the owner, which lets it go, and then closes
    // and deletes itself before it asks the window to end the editing; so
    // the name is stored once and nobody deletes the editor in its own
    // handler.
    void SetCloseListener(std::function<void()> listener) { m_closeListener = std::move(listener); }

protected:
    DECLARE_MESSAGE_MAP()
    void PostNcDestroy() override;
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnChar(UINT ch, UINT repeat, UINT flags);

private:
    void StoreName();

    int m_kind;
    IPDViewItem* m_state = nullptr;
    IPDViewGroup* m_group = nullptr;
    DataMap* m_owner;
    CFont m_font;
    bool m_stored = false;
    std::function<void()> m_closeListener;
    bool m_deleteWhenClosed = false;
};

}  // namespace RADudeda
