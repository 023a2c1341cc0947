// Mouse modes: how the graph window turns mouse and modifier-key events into
// edits.
//
// The graph window (DataMap) does not interpret the mouse itself. It hands
// every mouse move, left and right press and release, and the Shift, Ctrl and
// Alt keys to exactly one current mode. For a mouse event the window first
// lets the mode's mouse visitor for that event find the item under the
// pointer (the item rewrites the visitor's hit code, which names the mode to
// enter); the mode then answers a word of flags (DataViewModeFlags) that tells
// the window which of its services to run, and, when asked, names the mode
// that follows. Modes are short-lived: every transition makes a new mode
// object and destroys the old one, so a mode's state lives exactly as long as
// one gesture.
//
// A mode owns its visitors. The mouse visitors (one per event, or none) keep
// their hit code between events: it starts as the mode's id and keeps what
// the last hit test left, and the items read it. Action visitors 1 to 4 run
// when the flags 0x20, 0x40, 0x80 and 0x100 are set; a mode sets an action
// flag only when it holds that visitor.
//
// Modes that drag capture the mouse for their window from construction to
// destruction. The window is the one that last received a left press (kept
// in the module-wide state) unless the mode is given its window.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/AfxObject.h"
#include "host/ui/WinDefs.h"

class CDC;

namespace RADudeda {

class DataMap;
class DMItem;
class GraphCallback;
class GraphMouseCallback;

// The ids of the modes (the hit codes of the items name them too).
enum DataViewMouseModeId : int {
    kNormalMode = 0,
    kMultySelectionMode = 1,
    kMultyDeselectionMode = 2,
    kBoxSelectionMode = 3,
    kBoxDeselectionMode = 4,
    kMoveMode = 5,
    kSizeMode = 6,
    kCloneMode = 7,
    kExtractMode = 8,
    kPreMoveMode = 9,
    kPreSizeMode = 10,
    kPreActvMode = 11,
    kPreExtractMode = 12,
    kPreMoveHookMode = 13,
    kPreLinkHookMode = 14,
    kLinkHookMode = 15,
    kDoLinkHookMode = 16,
    kMoveHookMode = 17,
    kCutWireMode = 18,
    kPrePanToolMode = 19,
    kPanToolMode = 20,
    kGroupPreColorPickMode = 21,
    kGroupPreLockMode = 22,
    kGroupPreNorthSizeMode = 23,  // 23 to 30: north, south, west, east, NW, NE, SW, SE
    kGroupPreSouthEastSizeMode = 30,
    kGroupNorthSizeMode = 31,  // 31 to 38 in the same order
    kGroupSouthEastSizeMode = 38,
    kNameEditMode = 39,
};

// What an item's hit test leaves in a mouse visitor besides mode ids.
enum DataViewHitCode : int {
    kHitClick = -1,     // a release over a pressed box outside its activity button
    kHitNothing = 0,    // plain area of a box, a closed group
    kHitDragMove = 5,   // a drag is under way (press code 9 or 11)
    kHitDragSize = 6,   // the same for code 10
};

// The word HandleEvent answers.
enum DataViewModeFlags : unsigned {
    kModeHandled = 0x001,        // keeps the background menu away on a right release
    kModeDo = 0x002,             // Do (event, hit)
    kModeRepaint = 0x004,        // WM_PAINT at the end
    kModeNext = 0x008,           // NextMode and install what it answers
    kModeRebuild = 0x010,        // message 0x466 at the very end
    kModeAction1 = 0x020,        // action visitors 1 to 4: applied, then updated
    kModeAction2 = 0x040,
    kModeAction3 = 0x080,
    kModeAction4 = 0x100,
    kModeScrollRanges = 0x200,   // scroll ranges and navigator
};

// The events of a mode.
enum DataViewMouseEvent : int {
    kEventMove = 0,
    kEventLButtonUp = 1,
    kEventLButtonDown = 2,
    kEventRButtonUp = 3,
    kEventRButtonDown = 4,
    kEventKeyDown = 5,
    kEventKeyUp = 6,
};

// The data-operator module's cursor resources of the modes.
enum DataViewCursor : int {
    kCursorPreExtract = 1606,
    kCursorMoveHook = 1607,
    kCursorPreLinkHook = 1608,
    kCursorLinkHook = 1610,
    kCursorDoLinkHook = 1611,
    kCursorPreMove = 1612,
    kCursorCutWire = 1613,
    kCursorCtrlSelect = 1614,
    kCursorShiftSelect = 1615,
    kCursorPanArmed = 1616,
    kCursorPanDragging = 1617,
    kCursorDeselect = 30982,
};

// A cursor of the data-operator module by resource number.
HCURSOR ModuleCursor(int id);
// A system cursor (IDC_ARROW, IDC_SIZEALL, ...).
HCURSOR SystemCursor(const char* id);

// Images dragged over the map (map coordinates): invalidates where they are
// now, each grown by the margin, together with where they were last drawn
// (lastFeedback, which then holds where they are now).
void InvalidateDraggedImages(DataMap* window, const std::vector<RECT>& images, int margin, RECT& lastFeedback);

class DMMouseMode : public CObject {
    DECLARE_DYNAMIC(DMMouseMode)
public:
    ~DMMouseMode() override;
    DMMouseMode(const DMMouseMode&) = delete;
    DMMouseMode& operator=(const DMMouseMode&) = delete;

    // ---- virtual operations, in slot order ----
    virtual unsigned HandleEvent(int event, bool hit, UINT keyFlags) = 0;
    // Key event 5 (down) or 6 (up) and the virtual key; the mode to be current.
    virtual DMMouseMode* OnKey(int keyEvent, UINT key) = 0;
    // The mode to be current: this or a new object (the window takes it).
    virtual DMMouseMode* NextMode(int event, bool hit) = 0;
    virtual void SetPoint(POINT point) = 0;
    virtual void DrawFeedback(CDC* dc) = 0;
    virtual void Do(int event, bool hit) = 0;
    virtual void InvalidateFeedback(DataMap* window) = 0;
    virtual bool IsStartPending() { return false; }
    virtual void ResetPoints(POINT) {}
    // A modal dialog of the mode is open: the window leaves it alone.
    virtual bool IsBusy() { return false; }

    // ---- what the window reads ----
    int GetId() const { return m_id; }
    DMItem* GetTarget() const { return m_target; }
    HCURSOR GetCursor() const { return m_cursor; }
    // The mouse visitor of a mouse event (0 to 4), or none.
    GraphMouseCallback* GetMouseCallback(int event) const;
    // Action visitor 1 to 4, or none.
    GraphCallback* GetActionCallback(int index) const;
    // The window whose mouse this mode holds captured, or none.
    HWND GetCaptureWindow() const { return m_captureWindow; }

protected:
    DMMouseMode(int id, DMItem* target, HCURSOR cursor);

    // Takes the mouse for a window (the last left-press window when none is
    // given) until the mode is destroyed.
    void CaptureMouse(HWND window = nullptr);
    // Gives the capture up and takes it again (around a modal dialog).
    void ReleaseMouse();

    void SetMouseCallback(int event, GraphMouseCallback* callback);
    void SetActionCallback(int index, GraphCallback* callback);

    int m_id;
    DMItem* m_target;
    HCURSOR m_cursor;
    std::unique_ptr<GraphMouseCallback> m_mouse[5];
    std::unique_ptr<GraphCallback> m_actions[4];

private:
    HWND m_captureWindow = nullptr;
};

// Current point, start point and the start-pending flag (set at
// construction): the first point after the flag is set becomes the start.
class PointModeTemplate {
public:
    void SetPointTemplate(POINT point) {
        if (m_startPending) {
            m_start = point;
            m_startPending = false;
        }
        m_current = point;
    }

protected:
    POINT m_current{0, 0};
    POINT m_start{0, 0};
    bool m_startPending = true;
};

// The window a tool mode works on.
class ToolModeTemplate {
public:
    explicit ToolModeTemplate(DataMap* window) : m_window(window) {}
    DataMap* GetWindow() const { return m_window; }

protected:
    DataMap* m_window;
};

// Modes acting on one box, block or group; with operator visitors the mode
// holds the box-only visitors for move, left release and left press.
class OperatorMouseMode : public DMMouseMode {
protected:
    OperatorMouseMode(int id, DMItem* target, HCURSOR cursor, bool operatorCallbacks);
};

// Modes acting on one group (its buttons, borders and corners).
class GroupMouseMode : public DMMouseMode {
protected:
    GroupMouseMode(int id, DMItem* target, HCURSOR cursor) : DMMouseMode(id, target, cursor) {}
};

// Modes acting on one hook or wire.
class HookMouseMode : public DMMouseMode {
protected:
    HookMouseMode(int id, DMItem* target, HCURSOR cursor) : DMMouseMode(id, target, cursor) {}
};

}  // namespace RADudeda
