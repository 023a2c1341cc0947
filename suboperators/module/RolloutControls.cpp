// Building and updating the controls of sub-operator rollouts (see the header).
#include "suboperators/module/RolloutControls.h"

#include "core/CVNMessages.h"
#include "host/params/IParamBlock2.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Window.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/module/SubOperators_Strings.h"

namespace SubOperators {

// Rollouts are first described as templates, then updated through their window handle and control
// ids. Updates travel as messages: SendOutputTypeLabel posts the type code to each open window of
// a block, and SubopRolloutProc turns opening and button clicks into notifications that reach the
// item through its parameter block.
DialogTemplate RolloutDialog(short height) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.cx = 108;
    t.cy = height;
    return t;
}

// A hidden or disabled control is still created, so ShowControl and EnableControl can find it by
// id later.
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
    if (HWND control = GetDlgItem(dialog, id)) SetWindowText(control, text ? text : "");
}

void ColorSocketButton(HWND dialog, int id, CVNRawDataType type) {
    HWND control = GetDlgItem(dialog, id);
    ICustButton* button = control ? GetICustButton(control) : nullptr;
    if (!button) return;
    button->SetHighlightColor(type.FillColor());
    // Each GetICustButton must be paired with a release, and the early return above is taken only
    // when there is no button to release.
    ReleaseICustButton(button);
}

const char* OutputTypeLabel(int code) {
    // The table is indexed directly by type code, so its order must follow the codes: 3 gives
    // IDS_REAL, while 0 and 10 both fall back to IDS_UNDEFINED.
    static const int kNames[] = {IDS_UNDEFINED, IDS_BOOLEAN, IDS_INTEGER, IDS_REAL,  IDS_TIME,
                                 IDS_VECTOR,    IDS_QUATERNION, IDS_MATRIX, IDS_PAIR, IDS_COMPLEX};
    const char* text = GetString(code >= 1 && code <= 9 ? kNames[code] : IDS_UNDEFINED);
    return text ? text : "";
}

void SendOutputTypeLabel(IPDViewItem& item, IParamBlock2* block, const CVNRawDataType& type) {
    IParamMap2* rollout = block ? block->GetMap(0) : nullptr;
    if (!rollout && item.NumPDViewParamMaps() == 0) return;
    // Going through unsigned char keeps the code from being sign-extended in the message
    // parameter.
    const LPARAM code = static_cast<unsigned char>(type.Type());
    if (rollout && rollout->GetHWnd()) SendMessage(rollout->GetHWnd(), WM_COMMAND, kRolloutCommandLabels, code);
    for (int i = 0; i < item.NumPDViewParamMaps(); ++i) {
        IParamMap2* map = item.GetPDViewParamMap(i);
        // Other blocks of the item can have maps here too, and a map may have no window yet; both
        // are passed over.
        if (map && map->GetParamBlock() == block && map->GetHWnd())
            SendMessage(map->GetHWnd(), WM_COMMAND, kRolloutCommandLabels, code);
    }
}

INT_PTR SubopRolloutProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    if (!block) return FALSE;
    if (msg == WM_INITDIALOG) {
        for (const SocketButton& socket : m_sockets) ColorSocketButton(hWnd, socket.control, socket.type);
        // The map pointer travels as the part id, so the receiver has to cast it back. The sockets
        // are coloured first, before the item reacts.
        block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgSubOperatorRolloutBase);
    } else if (msg == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == kRolloutCommandLayout && m_layout) m_layout(hWnd, block);
        // The loop does not stop at a match, so a control listed twice sends both of its messages.
        for (const RolloutCommand& command : m_commands)
            if (id == command.control) block->NotifyDependents(FOREVER, command.part, command.message);
    }
    // No message is claimed as handled, which leaves the default processing in place.
    return FALSE;
}

}  // namespace SubOperators
