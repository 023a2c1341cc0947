// The state the Data View keeps for the whole module, shared by every open
// graph window: the group-cache switch, the generator of random name parts,
// the live graph windows by operator (which the undo records use to find
// the window to rebuild, so they never hold a window that may be gone), the
// graph window that last received a left press (the mouse modes capture the
// mouse for it), the mode holding the capture, the clone dialog's last
// choice, and the one pending link of the wiring gestures.
#pragma once

#include <map>

#include "host/base/RandGenerator.h"
#include "host/ui/WinDefs.h"

class ICVNDataOperator;

namespace RADudeda {

class DataMap;
class DMHook;
class DMItemGraph;
class DMWire;

// The one link pending in the module: filled by the hook and wire modes at
// the end of a gesture and read by the graph window's wiring edits. The
// source is always the output hook, whichever end the drag started from.
struct LinkState {
    DMHook* sourceHook = nullptr;
    DMItemGraph* sourceEntry = nullptr;
    DMHook* targetHook = nullptr;
    DMItemGraph* targetEntry = nullptr;
    DMWire* cutWire = nullptr;
    DMItemGraph* cutEntry = nullptr;
    // Set when making the link already told the user why it failed (one
    // error box per refused gesture).
    bool errorShown = false;
    // Forgets the link (the first four) or everything.
    void ClearLink() { sourceHook = targetHook = nullptr, sourceEntry = targetEntry = nullptr; }
    void Clear() {
        ClearLink();
        cutWire = nullptr;
        cutEntry = nullptr;
    }
};

// What the Data View frames share: the measured panel width K (the client
// width of the empty panel dialog plus 1; 0 until the first frame opens), the
// toolbar image list made with the frame's window class, the divider drag and
// the output-order list's guard.
struct DataViewFrameState {
    int measuredWidth = 0;
    HIMAGELIST toolbarImages = nullptr;
    bool dividerDragging = false;
    int dividerAtDragStart = 0;
    // Set while the output-order list's selection is mirrored from the graph
    // or applied to it: neither direction runs inside the other.
    bool outputOrderGuard = false;
};

struct DataViewState {
    // While set, group items may answer member queries from stored answers.
    bool groupCacheEnabled = true;
    // Draws the random suffixes of default block names.
    RandGenerator nameGenerator;
    // The open graph window of each operator.
    std::map<ICVNDataOperator*, DataMap*> windows;
    DataViewFrameState frame;
    // The graph window of the last left press.
    HWND lastPressWindow = nullptr;
    // The mouse mode that holds the mouse captured, or none.
    const void* captureOwner = nullptr;
    // The clone dialog's last choice: 0 copies, 1 instances.
    int cloneChoice = 0;
    // The pending link or cut of the hook and wire modes.
    LinkState link;
};

DataViewState& GetDataViewState();
// Back to the state of a freshly loaded module (tests).
void ResetDataViewStateForTests();

inline bool GroupCacheEnabled() { return GetDataViewState().groupCacheEnabled; }
inline void SetGroupCacheEnabled(bool on) { GetDataViewState().groupCacheEnabled = on; }

// The live graph window of an operator, or none.
DataMap* FindDataMap(ICVNDataOperator* op);
void RegisterDataMap(ICVNDataOperator* op, DataMap* map);
// Forgets the window (only when it is the one registered for the operator).
void UnregisterDataMap(ICVNDataOperator* op, DataMap* map);
// Sends a message to the operator's open graph window; 0 when none is open.
LRESULT SendToDataMap(ICVNDataOperator* op, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace RADudeda
