// The base of the mouse modes: visitors owned per event and action, the
// cursor, and the mouse capture a dragging mode holds while it lives.
#include "dataoperator/dataview/modes/DMMouseMode.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/MouseVisitors.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/ui/Window.h"

namespace RADudeda {

// Supplies what the mouse modes share: owned visitors kept in slots, cursor loading, dragged-image
// invalidation and mouse capture. A mode fills its slots while it is constructed, and the getters
// later lend the visitors out without giving up ownership. Capture is recorded both in the mode
// and in the module-wide state, so that destroying an old mode can tell whether a newer one has
// already taken the mouse.
IMPLEMENT_DYNAMIC(DMMouseMode, CObject)

void InvalidateDraggedImages(DataMap* window, const std::vector<RECT>& images, int margin, RECT& lastFeedback) {
    RECT all{0, 0, 0, 0};
    for (RECT r : images) {
        InflateRect(&r, margin, margin);
        if (IsRectEmpty(&all))
            all = r;
        else
            UnionRect(&all, &all, &r);
    }
    // The old area is joined in so the previous image is erased. With margin 15, an image spanning
    // 10 to 20 is remembered as -5 to 35, and -6 to 36 is invalidated.
    RECT invalid = all;
    if (!IsRectEmpty(&lastFeedback)) UnionRect(&invalid, &invalid, &lastFeedback);
    InflateRect(&invalid, 1, 1);
    window->InvalidateMapRect(invalid);
    lastFeedback = all;
}

HCURSOR ModuleCursor(int id) { return LoadCursor(ModuleHandle(), MAKEINTRESOURCE(id)); }

HCURSOR SystemCursor(const char* id) { return LoadCursor(nullptr, id); }

DMMouseMode::DMMouseMode(int id, DMItem* target, HCURSOR cursor) : m_id(id), m_target(target), m_cursor(cursor) {}

DMMouseMode::~DMMouseMode() {
    DataViewState& state = GetDataViewState();
    // The next mode exists before this one is destroyed. If it has captured the mouse, it is the
    // owner by now and its capture must survive.
    if (state.captureOwner == this) {
        state.captureOwner = nullptr;
        if (m_captureWindow && ::GetCapture() == m_captureWindow) ::ReleaseCapture();
    }
}

GraphMouseCallback* DMMouseMode::GetMouseCallback(int event) const {
    return event >= 0 && event < 5 ? m_mouse[event].get() : nullptr;
}

// Indexes run from 1 but slots from 0: visitor 1 lies in m_actions[0].
GraphCallback* DMMouseMode::GetActionCallback(int index) const {
    return index >= 1 && index <= 4 ? m_actions[index - 1].get() : nullptr;
}

void DMMouseMode::SetMouseCallback(int event, GraphMouseCallback* callback) {
    if (event >= 0 && event < 5) m_mouse[event].reset(callback);
}

void DMMouseMode::SetActionCallback(int index, GraphCallback* callback) {
    if (index >= 1 && index <= 4) m_actions[index - 1].reset(callback);
}

void DMMouseMode::CaptureMouse(HWND window) {
    DataViewState& state = GetDataViewState();
    if (!window) window = state.lastPressWindow;
    // The remembered press window may have been destroyed since; then nothing is captured and the
    // owner stays unchanged.
    if (window && !::IsWindow(window)) window = nullptr;
    m_captureWindow = window;
    if (!window) return;
    ::SetCapture(window);
    state.captureOwner = this;
}

void DMMouseMode::ReleaseMouse() {
    // Only the system capture goes. The recorded window and owner stay, so the destructor still
    // clears the owner.
    if (m_captureWindow && ::GetCapture() == m_captureWindow) ::ReleaseCapture();
}

OperatorMouseMode::OperatorMouseMode(int id, DMItem* target, HCURSOR cursor, bool operatorCallbacks)
    : DMMouseMode(id, target, cursor) {
    if (!operatorCallbacks) return;
    SetMouseCallback(kEventMove, new OperatorMouseMoveCallback(id));
    SetMouseCallback(kEventLButtonUp, new OperatorLButtonUpCallback(id));
    SetMouseCallback(kEventLButtonDown, new OperatorLButtonDownCallback(id));
}

}  // namespace RADudeda
