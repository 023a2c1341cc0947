// Building and updating the controls of sub-operator rollouts (see the header).
#include "suboperators/RolloutControls.h"

#include "host/ui/Window.h"

namespace SubOperators {

// Builds the templates for a rollout's child controls and later shows, enables or retitles a
// control by its ID, skipping an ID the dialog lacks. The two flags work in opposite senses: shown
// adds WS_VISIBLE, while enabled leaves WS_DISABLED out.
DialogItemTemplate RolloutControl(const char* className, int id, DWORD style, const char* text, short x, short y,
                                  short cx, short cy, bool shown, bool enabled) {
    DialogItemTemplate item;
    item.className = className;
    item.id = id;
    item.style = WS_CHILD | style | (shown ? WS_VISIBLE : 0) | (enabled ? 0 : WS_DISABLED);
    item.text = text;
    item.x = x, item.y = y, item.cx = cx, item.cy = cy;
    return item;
}

void ShowControl(HWND dialog, int id, bool show) {
    if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void EnableControl(HWND dialog, int id, bool enable) {
    if (HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

void SetControlText(HWND dialog, int id, const char* text) {
    // A null text clears the control instead of leaving its old text.
    if (HWND control = GetDlgItem(dialog, id)) SetWindowText(control, text ? text : "");
}

}  // namespace SubOperators
