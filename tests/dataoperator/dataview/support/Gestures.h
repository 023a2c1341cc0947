// Gestures for the graph window's mouse modes: mouse and key input injected
// the way a user gives it (through the window layer, to the capture window
// or the window under the point), observers of the mode, cursor and capture,
// and responders that choose menu entries by text and click dialog controls.
#pragma once

#include <string>
#include <vector>

#include "dataoperator/dataview/DataMap.h"
#include "host/ui/Modal.h"

namespace dataview_test {

using namespace RADudeda;

// ---- mouse input at client points of the graph window ----
void Press(DataMap* map, POINT client, UINT keys = 0);
void MoveTo(DataMap* map, POINT client, UINT keys = 0);
void Release(DataMap* map, POINT client, UINT keys = 0);
// Press, moves in steps to the end point with the button held, release.
void Drag(DataMap* map, POINT from, POINT to, UINT keys = 0, int steps = 4);
// Press and release in place.
void Click(DataMap* map, POINT client, UINT keys = 0);
void RightPress(DataMap* map, POINT client, UINT keys = 0);
void RightRelease(DataMap* map, POINT client, UINT keys = 0);
void MiddlePress(DataMap* map, POINT client, UINT keys = 0);
void MiddleRelease(DataMap* map, POINT client, UINT keys = 0);
// The modifier keys as the window receives them (Shift and Ctrl as key
// messages, Alt as system-key messages).
void KeyDown(DataMap* map, int virtualKey);
void KeyUp(DataMap* map, int virtualKey);
// The client point of a map point.
POINT ClientOf(DataMap* map, POINT mapPoint);
// The centre of an item in client coordinates.
POINT CentreOf(DataMap* map, DMItem* item);

// ---- observers ----
int ModeId(DataMap* map);
// The id of the cursor the current mode shows (resource or system id; 0 for
// none).
int ModeCursorId(DataMap* map);
// The id of the cursor last set on screen.
int ShownCursorId();
// The window holding the mouse capture.
HWND CaptureOwner();

// ---- responders ----
// The command of a popup menu entry found by its text path ("New", "Value"),
// or 0 when there is none.
UINT MenuCommandByPath(const std::vector<ui::MenuItemDescription>& items, const std::vector<std::string>& path);
// The next popup menus answer the entry of this text path (recorded as the
// other responders record).
void ChooseMenuEntry(const std::vector<std::string>& path);
// Clicks a control of a live dialog by id.
void ClickDialogControl(HWND dialog, int id);
// Modal dialogs are answered by clicking these controls in order; every
// request is recorded, with what the dialog showed checked at its start.
struct DialogAnswer {
    std::vector<int> clicks;
    std::vector<ui::DialogRequest> requests;
    // Controls found checked when each dialog opened (radio and check boxes).
    std::vector<std::vector<int>> checkedAtStart;
    std::vector<RECT> placedAt;
    // Runs inside the dialog before the clicks (input while it is open).
    std::function<void()> during;
};
DialogAnswer& AnswerDialogs(std::vector<int> clicks);

// The graph window's parent toggles a pan-tool switch on message 0x46A and
// answers the graph window with 0x46A (switched on) or 0x469 (switched off),
// as the editor frame does. The switch's state:
bool PanToolSwitchedOn(HWND parent);
void InstallPanToggle(HWND parent, DataMap* map);

}  // namespace dataview_test
