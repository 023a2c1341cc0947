// ParticleDataView: the editor frame of one Data Operator, the Data View
// window the user opens from the operator. A top-level, resizable window owned
// by the host's main window that holds the graph window (DataMap), the
// navigator, the status strip, the toolbar and the menu bar, and the place of
// the depot, parameter, description and output-order panels; it lays them out
// itself on every paint (FrameLayout) with a draggable divider above the
// bottom band.
//
// Every Data Operator owns one ParticleDataView for its whole life; the window
// exists only while the view is open. Opening and closing are undo steps of
// their own (PDViewOpenRest, PDViewCloseRest); the window's rectangle is
// remembered in the operator as an offset from the host's main window and a
// size. While open the view follows the scene time (names that depend on the
// time are repainted), and while it is the active window it takes the host's
// Delete command and switches the operator's keyboard actions on.
//
// Menus, toolbar and frame commands are in FrameMenus.cpp, the layout and
// the divider in FrameWindowLayout.cpp, the panel resources in
// FrameResources.cpp.
#pragma once

#include <memory>

#include "dataoperator/dataview/frame/FrameLayout.h"
#include "host/scene/Interface.h"
#include "host/ui/WinDefs.h"

class ICVNDataOperator;
class ICustStatus;
class ICustToolbar;

namespace RADudeda {

class DataMap;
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
};

// The toolbar's check buttons (their command ids).
enum FrameToolButton : int { kToolPan = 1, kToolDescription = 2, kToolOutputOrder = 3, kToolNavigation = 4 };

// The frame's tool: the graph window's plain select tool or the pan tool.
enum FrameTool : int { kSelectTool = 0, kPanTool = 1 };

// The New submenu's commands start here (one per offered class), clear of
// every command of the frame and the context menus.
inline constexpr UINT kNewSubOperatorCommandBase = 1000;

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
    // Whether a command of the Edit or Group menu has an operation behind it
    // in this build; the menu greys the others.
    static bool IsCommandAvailable(UINT id);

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

    void CreatePanels();
    void CreateStatusPanel();
    void DestroyPanels();
    void OnSize(UINT type);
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
    bool HasSelectedItems() const;
    void DeleteSelectedItems();

    ICVNDataOperator* m_operator;
    HWND m_hWnd = nullptr;
    std::unique_ptr<DataMap> m_dataMap;
    DMNavigator* m_navigator = nullptr;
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
