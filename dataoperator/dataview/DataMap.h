// DataMap: the graph window of the Data View, the child window of the editor
// frame in which one Data Operator's graph is shown as items.
//
// This part of the window holds the items: the table of item graphs (entries
// rooted at group items come before entries rooted at boxes; the last entry
// is the front-most), the item counter every new item takes its index from,
// the dirty rectangle in map coordinates that the next paint draws, and the
// flags the items read (shown, redraw enabled, rebuild and paint suppressed).
// It builds the items from the operator at construction, rebuilds them on
// request and walks visitors over the table.
//
// Map coordinates are client coordinates plus the view origin, which the
// Data Operator keeps (its scroll position).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/ui/AfxWin.h"

class ClassDesc;
class ICVNDataOperator;

namespace RADudeda {

class COleListDropTarget;
class DMGroup;
class DMItem;
class DMItemGraph;
class DMMouseMode;
class DMNameEdit;
class DMNavigator;
class DMOperator;
class DMSubop;
class GraphCallback;

// The graph window's private messages (sent; only a rebuild asked for from
// outside the window is posted, with kRebuildIfPending).
enum DataMapMessage : UINT {
    kDataMapRebuild = 0x466,             // rebuild every item (wParam kRebuildIfPending: only if still asked for)
    kDataMapNormalMode = 0x467,          // back to the normal mouse mode
    kDataMapUpdateScrollRanges = 0x468,  // scroll ranges and navigator follow the items
    kDataMapCancelMode = 0x469,          // cancel the current mouse mode
    kDataMapPanTool = 0x46A,             // enter the pan tool
    kDataMapAddUpdateRegion = 0x46B,     // the update region joins the dirty rectangle
    kDataMapRepaintSubOperator = 0x46C,  // wParam: the sub-operator whose box is repainted
    kDataMapRefreshDynamicNames = 0x46D, // repaint boxes whose names follow the time
};
// wParam of a posted kDataMapRebuild: the rebuild may have happened already.
constexpr WPARAM kRebuildIfPending = 1;

class DataMap : public CWnd {
    DECLARE_DYNAMIC(DataMap)
public:
    // Builds the items of the operator's graph; the window itself is made by
    // Create. The window registers itself as the operator's graph window for
    // as long as it lives.
    explicit DataMap(ICVNDataOperator* op);
    ~DataMap() override;

    // Makes the window as a child of any window.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    ICVNDataOperator* GetDataOperator() const { return m_operator; }
    // The view origin (the operator's scroll position). A walk over the
    // table reads it once at its start: nothing a visitor does scrolls the
    // view, and every item of a hit test asks for it.
    POINT GetViewOrigin() const;

    // ---- the item table ----
    int NumItemGraphs() const { return int(m_graphs.size()); }
    // Entry i; an index outside the table is a broken invariant: none.
    DMItemGraph* GetItemGraph(int index) const;
    // Appends an entry rooted at an item (the builds and new boxes).
    DMItemGraph* AppendItemGraph(DMItem* root);
    // The index the next item takes; every new item takes one.
    int GetItemCounter() const { return m_itemCounter; }
    int TakeItemIndex() { return m_itemCounter++; }

    // Applies a visitor to every entry: last to first, or first to last for
    // order flag 1, until the gathered bits meet its stop mask. Entries the
    // visits take out of the table are skipped.
    BYTE ApplyCallback(GraphCallback* callback);

    void BuildItems();
    // Destroys and builds all items again (nothing while rebuilding is
    // suppressed) and repaints the whole view.
    void Rebuild();
    // Asks for a rebuild from outside the window's own edits (the operator's
    // interface used by other code): at the end of the handler running now,
    // or, outside any handler (where the caller may still hold items), at the
    // next paint or when the posted request arrives, whichever comes first.
    void RequestRebuild();
    // Deletes every item and entry.
    void DestroyItems();
    // An entry of its own for a group item (one without members), just before
    // the first entry rooted at a box.
    void AddGroupGraph(DMGroup* group);
    // Removes and frees the entry rooted at the group; the group item stays.
    void RemoveGroupGraph(DMGroup* group);
    // Puts an entry last among the entries of its kind.
    void BringGraphToFront(DMItemGraph* graph);
    // Makes a box the root of its entry and brings the entry to the front.
    void BringToFront(DMOperator* item);
    // Notes in the boxes' item states where each box entry stands and which
    // box roots it; called whenever the table changes.
    void RecordEntryOrder();
    // The end of a build: the box entries stacked and rooted as last noted
    // (entries never noted keep the build's order, behind the others).
    void RestoreEntryOrder();

    // ---- wires and new boxes ----
    // Registers a new box's sub-operator with the operator (a new Output New
    // first takes the one selected item's output type when asked) and gives
    // the box an entry of its own, re-routing the wires under it.
    void AddSubop(DMSubop* item, bool adoptOutputType);
    // The entry and the re-routing alone, for any box, blocks included (the
    // two ends of a wiring edit that split a component).
    void AddOperatorEntry(DMOperator* item);
    // Routes every wire and finds every crossing (the end of a build).
    void RouteAllWires();

    // ---- wiring edits: they read the module's pending link (LinkState) ----
    // A wire from the link's source hook to its target hook, or, when the
    // two types differ but convert, a converter box wired between them. With
    // ownStep the edit is one undo step of its own. Answers the wire or the
    // converter's box; none, changing nothing, when the link is incomplete,
    // an entry has left the table or the pair cannot be linked.
    DMItem* CreateLinkOrConverter(bool ownStep);
    // The same for a target hook that is wired already: its wire is replaced,
    // in one undo step.
    DMItem* LinkHooks();
    // Deletes the link state's wire to cut in one undo step; true when done.
    bool CutWire();
    // The entry is in the table.
    bool HasItemGraph(const DMItemGraph* graph) const;
    // Takes an entry out of the table and frees its record; its items stay.
    bool DropItemGraph(DMItemGraph* graph);

    // ---- repainting ----
    // Marks a map rectangle for the next paint (nothing while redraw is off).
    void InvalidateMapRect(const RECT& rect);
    // The whole visible area becomes dirty and the window is invalidated.
    void InvalidateView();
    RECT GetDirtyRect() const { return m_dirty; }
    void EmptyDirtyRect() { m_dirty = RECT{0, 0, 0, 0}; }
    // The client rectangle in map coordinates.
    RECT GetVisibleRect() const;

    // ---- flags ----
    bool IsShown() const { return m_shown; }
    void SetShown(bool on) { m_shown = on; }
    bool IsRedrawEnabled() const { return m_redraw; }
    void EnableRedraw(bool on) { m_redraw = on; }
    // Rebuild does nothing while set (the deleting flag of the items).
    bool IsRebuildSuppressed() const { return m_rebuildSuppressed; }
    void SuppressRebuild(bool on) { m_rebuildSuppressed = on; }
    bool IsPaintSuppressed() const { return m_paintSuppressed; }
    void SuppressPaint(bool on) { m_paintSuppressed = on; }

    // Group items register themselves, so that every one of them is deleted
    // with the items, whether an entry or a box reaches it or not.
    void RegisterGroupItem(DMGroup* group);
    void ForgetGroupItem(DMGroup* group);

    // ---- the window: creation, painting, scrolling, messages ----
    // The font of the window (made from the host's application font).
    CFont* GetFont() { return &m_font; }
    DMNavigator* GetNavigator() const { return m_navigator.get(); }
    UINT GetClipboardFormat() const { return m_clipboardFormat; }
    bool IsVerticalBarShown() const { return m_vBarShown; }
    bool IsHorizontalBarShown() const { return m_hBarShown; }
    // Fits the scroll bars to the extent of every item and the visible area.
    void UpdateScrollRanges();
    // Moves the view by a delta in map pixels.
    void ScrollBy(int dx, int dy);
    // Recomputes and repaints the navigator when it is shown.
    void RefreshNavigator();
    // A free place for a new box (map coordinates).
    POINT FindVacantLocation();
    // The Show Data windows opened from this window; destroyed with it.
    void AddShowDataWindow(HWND window) { m_showDataWindows.push_back(window); }

    // While a handler of this window or an edit that holds items runs, a
    // rebuild request (message 0x466) waits for the end of the outermost
    // one, so that nobody is left holding deleted items.
    class HandlerScope {
    public:
        explicit HandlerScope(DataMap* map);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        DataMap* m_map;
        std::shared_ptr<bool> m_alive;
    };
    bool IsRebuildPending() const { return m_rebuildPending; }

    // ---- the mouse modes ----
    // The current mode: never none.
    DMMouseMode* GetMouseMode() const { return m_mode.get(); }
    // Installs a mode (the window takes it; the old mode is destroyed) and,
    // when asked, sends WM_SETCURSOR. While the current mode handles an event
    // (its hit tests, HandleEvent, Do, the action visitors and their updates,
    // NextMode) the swap waits for the end of the handling, so a mode is never
    // destroyed under its own code; the last request wins.
    void SetMouseMode(DMMouseMode* mode, bool updateCursor);
    // One mouse event of the window (0 move, 1 left up, 2 left down, 3 right
    // up, 4 right down) at a client point: the mode's hit test, flags and
    // services. Ignored while the mode is busy with a dialog.
    void OnMouseEvent(int event, UINT keyFlags, POINT point);
    // Shift, Ctrl or Alt down (5) or up (6) for the current mode.
    void OnModifierKey(int keyEvent, UINT key);
    // A press in the graph gives it the keyboard unless the focus is already
    // in it (the name edit).
    void TakeKeyboard();
    // A press whose held Shift, Ctrl or Alt the window's mode has not seen
    // (the key went down while another window had the keyboard, or came up
    // there) first brings the mode in line with the keys held.
    void FollowHeldKeys(UINT keyFlags);
    // Installs the rename mode for an open name editor (the mode takes it).
    void BeginNameEdit(DMNameEdit* edit);
    // The client point where the background menu was opened, while it runs.
    bool IsBackgroundMenuOpen() const { return m_menuOpen; }
    POINT GetBackgroundMenuPoint() const { return m_menuPoint; }

    // ---- edit operations (each one undo step with its label) ----
    // Every operation works on the selection as the items hold it; items
    // inside closed groups are left alone. Those that rebuild (Flip,
    // DeleteSelected, and the commands that delete) replace every item and
    // the mouse mode: no item pointer taken before survives them.
    //
    // A new sub-operator of the operator's class (command - 100) at a free
    // place or at the point where the menu was opened, joining the outermost
    // open group there. A class the host cannot create leaves no step.
    void CreateSubopFromMenu(UINT command, bool atFreeLocation);
    void Flip();
    void MakeUnique();
    bool CanRename();
    // True when an in-place name edit was opened.
    bool RenameSelected();
    bool HasSelectedItems();
    bool IsGroupSelected();
    bool CanOpenSelectedGroups();
    bool CanCloseSelectedGroups();
    void GroupSelected();
    void UngroupSelected();
    void AttachSelected();
    void DetachSelected();
    void OpenSelectedGroups();
    void CloseSelectedGroups();
    // Always false (the Delete key's caller goes on with its own handling).
    bool DeleteSelected();

    // ---- depot drags (DataMapDrop.cpp) ----
    // Draws where a box dragged in from the depot would land: the class's
    // picture and "New <name>" over the rectangle (client coordinates),
    // blended over the items; the outline drawn before is painted away.
    void TrackDrop(const char* name, HBITMAP bitmap, const RECT& rect);
    // The outline last drawn (client coordinates); empty when none.
    const RECT& GetDropOutline() const { return m_dropOutline; }
    // The drag left or dropped: the outline's area is painted afresh.
    void ClearDropOutline();
    // A new sub-operator of the class at a map point, joining the outermost
    // open group over the area of the probe's size there, in one "Create
    // Sub-Opereator" step; false, leaving no step, when the host cannot
    // create the class.
    bool CreateSubopAt(ClassDesc* classDesc, POINT mapPoint, SIZE groupProbe);
    // The drop target registered on the window while it exists.
    COleListDropTarget* GetDropTarget() const { return m_dropTarget.get(); }

    // ---- context-menu commands ----
    // The item menus and the background menu send their entry ids here; the
    // item comes from the current mode's right-button-up visitor, the
    // background menu's point from the window. False for ids not served.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool RunMenuCommand(UINT id);
    // Called at the end of every rebuild (undo and redo of every edit of the
    // view rebuild it): the frame's rollout pane checks that it still shows
    // the blocks and names its items hold.
    void SetRebuiltListener(std::function<void()> listener) { m_rebuiltListener = std::move(listener); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Runs in every rebuild right after the items are built again.
    virtual void OnItemsRebuilt() {}

    DECLARE_MESSAGE_MAP()
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    BOOL OnMouseWheel(UINT keys, short delta, CPoint point);
    LRESULT OnRebuildMessage(WPARAM, LPARAM);
    LRESULT OnUpdateScrollRangesMessage(WPARAM, LPARAM);
    LRESULT OnAddUpdateRegion(WPARAM, LPARAM);
    LRESULT OnRepaintSubOperator(WPARAM, LPARAM);
    LRESULT OnRefreshDynamicNames(WPARAM, LPARAM);
    LRESULT OnNormalModeMessage(WPARAM, LPARAM);
    LRESULT OnCancelModeMessage(WPARAM, LPARAM);
    LRESULT OnPanToolMessage(WPARAM, LPARAM);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMButtonDown(UINT flags, CPoint point);
    void OnMButtonUp(UINT flags, CPoint point);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
    void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
    BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);

private:
    // The boxes and wires of the operator's sub-operators, one entry per
    // connected set.
    void BuildSubOperatorGraphs();
    // Replaces the boxes of locked sub-operators by block items.
    void BuildBlocks();
    // Numbers the blocks that have no name.
    void NameBlocks();
    // The group items of the operator's group objects, nested, fitted and
    // named; groups without members get entries of their own.
    void BuildGroupItems();

    ICVNDataOperator* m_operator;
    std::function<void()> m_rebuiltListener;
    RECT m_dirty{0, 0, 0, 0};
    bool m_shown = false;
    bool m_redraw = true;
    bool m_rebuildSuppressed = false;
    bool m_paintSuppressed = false;
    std::vector<DMItemGraph*> m_graphs;
    std::vector<DMGroup*> m_groupItems;
    int m_itemCounter = 0;
    // Every change of the table (entries added, removed, reordered) counts
    // here, so that a walk looks entries up again only after one.
    unsigned m_tableEdits = 0;
    // The copies of the table the running walks go over, one per nesting
    // depth, kept for the next walks; and the view origin read at the start
    // of the outermost one.
    std::vector<std::unique_ptr<std::vector<DMItemGraph*>>> m_walkCopies;
    int m_walkDepth = 0;
    POINT m_walkOrigin{0, 0};

    // ---- hit bounds of the entries ----
    // What the kept hit bounds depend on besides the group frames' stored
    // places: the stored-state revision, the link, place and membership
    // counts (group answers cleared or changed count there too).
    struct HitBoundsKey {
        std::uint64_t revision = 0;
        std::uint64_t links = 0;
        std::uint64_t places = 0;
        unsigned membership = 0;
        bool operator==(const HitBoundsKey& o) const {
            return revision == o.revision && links == o.links && places == o.places && membership == o.membership;
        }
    };
    static HitBoundsKey CurrentHitBoundsKey();
    // The stamp under which entry bounds may be used for this walk, 0 for
    // none. A walk that finds the state changed since the last one renews
    // the stamp and walks in full; bounds are found for the stamp from the
    // next walk on, so a drag (a change at every message) finds none.
    std::uint64_t HitBoundsStamp();
    HitBoundsKey m_hitKey;
    bool m_hitKeyValid = false;
    std::uint64_t m_hitStamp = 0;
    // The group frames where the hit tests find them, as last read.
    std::vector<RECT> m_hitFrames;

    // ---- the window ----
    // One scroll request on a bar (SB_HORZ or SB_VERT).
    void Scroll(int bar, UINT code, UINT pos);
    // The part of the repaint that the window did not ask for itself: the
    // update region grown by 10 and to every item it touches.
    RECT UpdateRegionWithItems(const RECT& update, bool includeGroups);
    void ScrollRangesPass();
    void EndHandler();

    CFont m_font;
    std::unique_ptr<DMNavigator> m_navigator;
    std::unique_ptr<COleListDropTarget> m_dropTarget;
    RECT m_dropOutline{0, 0, 0, 0};
    UINT m_clipboardFormat = 0;
    bool m_vBarShown = false;
    bool m_hBarShown = false;
    int m_scrollRangesDepth = 0;
    std::vector<HWND> m_showDataWindows;
    int m_handlerDepth = 0;
    bool m_rebuildPending = false;
    // The frame's Pan tool is chosen (entered by kDataMapPanTool, left by
    // kDataMapCancelMode): a rebuild returns to it rather than to normal.
    bool m_panTool = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // ---- the mouse modes ----
    // Runs the mode's action visitor i (1 to 4) and its update.
    void RunModeAction(DMMouseMode* mode, int index);
    void InstallMode(std::unique_ptr<DMMouseMode> mode, bool updateCursor);
    void ShowBackgroundMenu(POINT point);
    // Before a left release: shows the current mode the release point as a
    // move of the held button when it has not seen that point yet.
    void MoveToRelease(UINT keyFlags, POINT point);
    std::unique_ptr<DMMouseMode> m_mode;
    // Counts installed modes; with the point last handed to a mode and that
    // mode's count it tells whether the current mode has seen a point.
    unsigned m_modeSerial = 0;
    unsigned m_pointModeSerial = ~0u;
    POINT m_lastModePoint{0, 0};
    // A left press in this window that has not been released yet.
    bool m_leftPressed = false;
    // While the current mode handles an event: the swap requested meanwhile.
    int m_modeDepth = 0;
    std::unique_ptr<DMMouseMode> m_pendingMode;
    bool m_pendingCursor = false;
    bool m_menuOpen = false;
    POINT m_menuPoint{0, 0};
    // What the last right release hit (nothing on free space): an item
    // menu's entry arrives after the mouse walk that opened the menu, and
    // acts on that item and member row at that point however the pointer
    // has changed the mode since. Forgotten with the items (a release whose
    // menu saw them destroyed keeps nothing).
    struct RightHit {
        DMItem* item = nullptr;
        int sub = -1;
        POINT point{0, 0};
    };
    RightHit m_rightHit;
    unsigned m_itemsDestroyed = 0;
};

}  // namespace RADudeda
