// ParticleDataView: the editor frame of one Data Operator, the Data View
// window the user opens from the operator. A top-level, resizable window owned
// by the host's main window that holds the graph window (DataMap), the
// depot, the parameter, description and output-order panels, the navigator,
// the status strip, the toolbar and the menu bar; it lays them out itself on
// every paint (FrameLayout) with a draggable divider above the bottom band.
//
// Every Data Operator owns one ParticleDataView for its whole life; the window
// exists only while the view is open. Opening and closing are undo steps of
// their own (PDViewOpenRest, PDViewCloseRest); the window's rectangle is
// remembered in the operator as an offset from the host's main window and a
// size. While open the view follows the scene time (names that depend on the
// time are repainted), and while it is the active window it takes the host's
// Delete command and switches the operator's keyboard actions on.
//
// Opening goes at the cursor the first time, else at the stored offset,
// through FramePlacement. StoreWindowRect writes the rectangle at the end of
// an interactive move and at closing (not when minimized or maximized),
// suspending the hold. The open and close records hold the view by its life
// flag; nothing is recorded while opening, while the hold plays or is
// suspended, or while the operator is being deleted. The operator redraws the
// frame when the divider, depot, description-type or parameters setting
// changes.
//
// Menus, toolbar and frame commands are in FrameMenus.cpp, the layout and
// the divider in FrameWindowLayout.cpp, the panel resources in
// FrameResources.cpp, the depot in FrameDepot.cpp and the side panels in
// FramePanels.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataoperator/dataview/frame/FrameLayout.h"
#include "host/object/Animatable.h"
#include "host/scene/Interface.h"
#include "host/ui/WinDefs.h"

class CListBox;
class ICVNDataOperator;
class ICustStatus;
class ICustToolbar;
class IParamMap2;
class IPDViewItem;
class IRollupWindow;
class ReferenceTarget;

namespace RADudeda {

class DataMap;
class DDListCtrl;
class DMNavigator;

// The frame's window class and resources.
inline constexpr char kFrameClassName[] = "Particle Data View Dialog";
enum FrameResource : int {
    kFrameLargeIcon = 400,
    kFrameSmallIcon = 401,
    kMeasureDialog = 401,    // the empty panel dialog whose width is K - 1
    kStatusPanel = 177,
    kStatusControl = 1007,
    kToolbarPanel = 179,
    kToolbarControl = 1013,
    kToolbarBitmap = 101,
    kToolbarMask = 103,
    kDividerCursor = 30981,
    kRollupPanel = 175,
    kRollupControl = 1005,
    kDescriptionPanel = 176,
    kDescriptionBox = 1004,
    kDescriptionText = 1005,
    kDepotOwnBitmap = 402,   // the Data Operator's depot picture, image 0 of the depot
    kDepotOwnMask = 110,
};

// The depot's colours and the descriptor commands it asks.
inline constexpr COLORREF kDepotBackground = 0xE1E1E1;
inline constexpr int kDepotBitmapsCommand = 428;      // arg1, arg2: HBITMAP* picture, mask
inline constexpr int kOwnDepotIconCommand = 787;      // the same for the Data Operator's descriptor
inline constexpr int kDepotDescriptionCommand = 425;  // arg1: const char** text

// The toolbar's check buttons (their command ids).
enum FrameToolButton : int { kToolPan = 1, kToolDescription = 2, kToolOutputOrder = 3, kToolNavigation = 4 };

// The frame's tool: the graph window's plain select tool or the pan tool.
enum FrameTool : int { kSelectTool = 0, kPanTool = 1 };

// The New submenu's commands start here (one per offered class), clear of
// every command of the frame and the context menus.
inline constexpr UINT kNewSubOperatorCommandBase = 1000;
// Posted to the frame: the rollout pane checks that it still follows its items.
inline constexpr UINT kFrameFollowRollouts = WM_APP + 0x139;

// The number of rollouts an item shows: one per automatic-interface block,
// or one per map of a multi-map block.
int CountParamMaps(IPDViewItem* item);
// Whether the rollouts of a selection are shown, from how many selected items
// show one rollout (singles) and how many show more (multiples): several
// singles, or one multiple alone; never a mix, never two multiples.
bool ShowsParamRollouts(int singles, int multiples);

class ParticleDataView : public TimeChangeCallback, public EventUser {
public:
    // A null operator is a broken invariant (reported to the assertion routine).
    explicit ParticleDataView(ICVNDataOperator* op);
    ~ParticleDataView() override;
    ParticleDataView(const ParticleDataView&) = delete;
    ParticleDataView& operator=(const ParticleDataView&) = delete;

    // Opens the window (at the cursor, or at the remembered rectangle), or
    // brings the open one forward. False when the window cannot be made.
    bool Open(bool atCursor);
    // Destroys the window when it is open (Close runs), then clears the open
    // and minimized flags.
    bool CloseWindow();
    // What the window's destruction does: remembers the rectangle, frees the
    // panels and records "Close Data View".
    void Close();
    // Repaints the whole frame with its children when it is open and ready.
    void Redraw();
    // Writes the window rectangle into the operator (no undo record).
    void StoreWindowRect();
    // The scene time changed: boxes whose names follow the time repaint.
    void TimeChanged(TimeValue t) override;
    // The host's Delete command while the frame is active.
    void Notify() override;
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The operator is being deleted: closing records nothing.
    void SetOwnerDeleting() { m_ownerDeleting = true; }

    // ---- menus, toolbar, tools ----
    void BuildMenu();
    void UpdateMenuState();
    // A menu command of the frame (high word 0); false for an unknown one.
    bool OnMenuCommand(UINT id);
    void CreateToolbar();
    void SetTool(int mode);
    void ToggleDescriptionType(int type);
    void UpdateToolbarButtons();

    // ---- the depot ----
    // Makes and fills the depot list (nothing when it exists).
    void CreateDepot();
    DDListCtrl* GetDepot() const { return m_depot.get(); }
    HIMAGELIST GetDepotImages() const { return m_depotImages; }

    // ---- the side panels ----
    // Rebuilds the rollouts of the selected sub-operators.
    void UpdateParamRollups();
    // Unregisters and destroys every rollout the panel made.
    void RemoveParamRollups();
    // Whether every rollout shown is the one the selection asks for now: made
    // for that item, bound to the block the item holds and titled with its
    // name. An item's block is replaced (Make Unique and its undo and redo,
    // a preset) and its name changes without the selection changing.
    bool ParamRollupsFollowItems();
    // Builds the rollouts again when they no longer follow their items.
    void FollowParamRollups();
    // The same from the frame's next message: a rebuild of the graph window
    // may run inside a message of a rollout's own control (an E switch adds
    // a socket), whose map must outlive that message.
    void FollowParamRollupsLater();
    // The window title follows the operator's node's name.
    void RefreshTitle();
    // The rollouts of one sub-operator; answers how many were made.
    int CreateParamMaps(ReferenceTarget* subOperator, IPDViewItem* item);
    // The depot's selected class's description in the description panel.
    void UpdateDescription();
    // Rebuilds the output-order rows when forced or out of date, then
    // mirrors the graph's selection in the list.
    void UpdateOutputOrder(bool force);
    // Applies the list's selection to the operator's outputs.
    void OnOutputOrderSelChange();
    HWND GetRollupPanel() const { return m_rollupPanel; }
    IRollupWindow* GetRollup() const { return m_rollup; }
    HWND GetDescriptionPanel() const { return m_descriptionPanel; }
    std::string GetDescriptionText() const;
    CListBox* GetOutputOrderList() const { return m_outputOrder.get(); }
    // The sub-operator each output-order row shows (none for headings).
    const std::vector<ReferenceTarget*>& GetOutputOrderRows() const { return m_outputRows; }
    // The maps shown, in creation order.
    int NumShownParamMaps() const { return int(m_paramMaps.size()); }
    IParamMap2* GetShownParamMap(int i) const { return m_paramMaps[size_t(i)].map; }

    // ---- layout ----
    // Recomputes and applies the layout, painting the gaps into the DC (or a
    // DC of the frame when none is given).
    void Layout(HDC dc = nullptr);
    FrameSettings CurrentSettings() const;

    // ---- state (tests and the parts of the editor) ----
    ICVNDataOperator* GetDataOperator() const { return m_operator; }
    HWND GetHWnd() const { return m_hWnd; }
    DataMap* GetDataMap() const { return m_dataMap.get(); }
    DMNavigator* GetNavigator() const { return m_navigator; }
    HWND GetStatusPanel() const { return m_statusPanel; }
    HWND GetToolbarPanel() const { return m_toolbarPanel; }
    ICustToolbar* GetToolbar() const { return m_toolbar; }
    HMENU GetMenuBar() const { return m_menu; }
    bool IsOpen() const { return m_open; }
    bool IsReady() const { return m_ready; }
    bool IsMinimized() const { return m_minimized; }
    bool IsMaximized() const { return m_maximized; }
    bool IsDeleteHookRegistered() const { return m_deleteHookRegistered; }
    int GetTool() const { return m_tool; }
    const RECT& GetGrabRect() const { return m_grabRect; }
    const RECT& GetGraphRect() const { return m_graphRect; }
    // Turns false when the view is deleted (undo records keep a copy).
    std::shared_ptr<bool> LifeFlag() const { return m_alive; }

    // Module-wide: the measured panel width K (0 until the first opening).
    static int MeasuredWidth();

private:
    static LRESULT ClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR StatusPanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Registers the window class (and makes the toolbar image list) when the
    // class is not registered.
    static bool RegisterFrameClass();
    static void MeasurePanelWidth(HWND owner);
    static INT_PTR RollupPanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR DescriptionPanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    void CreatePanels();
    void CreateStatusPanel();
    void DestroyPanels();
    // The depot list and its image list, the list first.
    void DestroyDepot();
    void CreateRollupPanel();
    void CreateDescriptionPanel();
    void CreateOutputOrderList();
    void DestroySidePanels();
    // A command from the output-order list (true when it came from there).
    bool OnOutputOrderCommand(HWND from, WORD code);
    void OnSize(UINT type);
    // A notification from a panel: the depot's own (its begin-drag) goes to
    // the depot first; answers true when that took it.
    bool OnPanelNotify(const NMHDR* header, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void OnActivate(bool active);
    // The divider: answers true when the message was taken (result in *result).
    bool OnDividerMouse(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void OnPaint();
    // Moves a child only when its rectangle changes, shows or hides it only
    // when its state changes, so that a layout reaches a fixed point.
    void Place(HWND child, const PanelRect& r, bool repaint);
    static void SetShown(HWND child, bool shown);

    // Edit operations behind the menu.
    void ConvertAllNames(bool dynamic);
    void SavePreferences();
    // An Edit or Group command that the graph window's edit operations serve.
    static bool RunGraphCommand(DataMap* map, UINT id);

    ICVNDataOperator* m_operator;
    HWND m_hWnd = nullptr;
    std::unique_ptr<DataMap> m_dataMap;
    DMNavigator* m_navigator = nullptr;
    std::unique_ptr<DDListCtrl> m_depot;
    HIMAGELIST m_depotImages = nullptr;
    // A rollout the panel made and the sub-operator it was made for (asked
    // only while it lives: the operator may be going with its sub-operators).
    struct ShownParamMap {
        ReferenceTarget* subOperator;
        ObjectLifeToken life;
        IParamMap2* map;
        std::string title;
    };
    std::vector<ShownParamMap> m_paramMaps;
    bool m_followPosted = false;
    HWND m_rollupPanel = nullptr;
    IRollupWindow* m_rollup = nullptr;
    HWND m_descriptionPanel = nullptr;
    std::unique_ptr<CListBox> m_outputOrder;
    std::vector<ReferenceTarget*> m_outputRows;
    ICustStatus* m_status = nullptr;
    ICustToolbar* m_toolbar = nullptr;
    HWND m_hostWindow = nullptr;
    HWND m_statusPanel = nullptr;
    HWND m_toolbarPanel = nullptr;
    HMENU m_menu = nullptr;
    RECT m_grabRect{0, 0, 0, 0};
    RECT m_graphRect{0, 0, 0, 0};
    int m_tool = kSelectTool;
    bool m_open = false;
    bool m_minimized = false;
    bool m_maximized = false;
    bool m_relayoutWithRepaint = false;
    bool m_ready = false;
    bool m_deleteHookRegistered = false;
    bool m_timeCallbackRegistered = false;
    bool m_ownerDeleting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace RADudeda
