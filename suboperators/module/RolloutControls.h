// The small pieces every sub-operator rollout is built and kept with: one
// control of a dialog template; showing, enabling, labelling and colouring a
// control of an open rollout; and the rollout procedure most classes share. Rollouts are laid out in dialog units in
// code (each class's RolloutTemplate) and updated by the class's layout command; a control the dialog lacks is quietly
// skipped, so an update never depends on which layout the dialog was made from.
#pragma once

#include <vector>

#include "core/CVNRawDataType.h"
#include "core/IPDViewItem.h"
#include "host/params/IParamMap2.h"
#include "host/ui/Dialog.h"

namespace SubOperators {

// An empty rollout template `height` dialog units high: a child dialog with
// the dialog font, as wide as the command panel's rollouts (108 units).
DialogTemplate RolloutDialog(short height);

// One control of a rollout template, in dialog units; `shown` false creates
// it hidden, `enabled` false disabled.
DialogItemTemplate RolloutControl(const char* className, int id, DWORD style, const char* text, short x, short y,
                                  short cx, short cy, bool shown = true, bool enabled = true);

// A drop-down list whose scroll bar stays shown, disabled, when all entries fit.
constexpr DWORD kDropDownList = CBS_DROPDOWNLIST | CBS_DISABLENOSCROLL | WS_VSCROLL;

// Shows or hides, enables or disables, or sets the text of a control of an
// open rollout (a null text clears it).
void ShowControl(HWND dialog, int id, bool show);
void EnableControl(HWND dialog, int id, bool enable);
void SetControlText(HWND dialog, int id, const char* text);

// Gives a socket's E button the fill colour of the data type its socket
// takes: the button shows that colour while it is on (the socket is in use),
// the plain face while it is off.
void ColorSocketButton(HWND dialog, int id, CVNRawDataType type);

// An E button and the data type its socket takes.
struct SocketButton {
    int control;
    CVNRawDataType type;
};
// A button of the rollout whose click the item handles: the message (and
// part) sent to the item through the block.
struct RolloutCommand {
    int control;
    RefMessage message;
    PartID part = 0;
};

// The name of an output data type as the rollouts' "Output Type:" label
// shows it: "Boolean" .. "Complex" for the codes 1 to 9, "<Undefined>" else.
const char* OutputTypeLabel(int code);
// Sends the item's output type (command 101, the code as lParam) to the
// rollout of its "Parameters" block and to every Data View map of that block.
void SendOutputTypeLabel(IPDViewItem& item, IParamBlock2* block, const CVNRawDataType& type);

// The rollout procedure of a sub-operator whose rollout the item drives:
// when it opens, the E buttons take their sockets' colours and the item is
// asked to lay it out (kMsgSubOperatorRolloutBase, the map as part); the
// layout command (kRolloutCommandLayout) runs the class's layout function;
// each listed button sends its message. The item, not the procedure, changes
// parameters, so every change goes through the item's undo and messages.
class SubopRolloutProc : public ParamMap2UserDlgProc {
public:
    using Layout = void (*)(HWND dialog, IParamBlock2* block);
    explicit SubopRolloutProc(Layout layout, std::vector<SocketButton> sockets = {},
                              std::vector<RolloutCommand> commands = {})
        : m_layout(layout), m_sockets(std::move(sockets)), m_commands(std::move(commands)) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    Layout m_layout;
    std::vector<SocketButton> m_sockets;
    std::vector<RolloutCommand> m_commands;
};

}  // namespace SubOperators
