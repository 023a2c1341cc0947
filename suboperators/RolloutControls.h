// The small pieces every sub-operator rollout is built and kept with: one
// control of a dialog template, and showing, enabling and labelling a
// control of an open rollout. Rollouts are laid out in dialog units in code
// (each class's RolloutTemplate) and updated by the class's layout command;
// a control the dialog lacks is quietly skipped, so an update never depends
// on which layout the dialog was made from.
#pragma once

#include "host/ui/Dialog.h"

namespace SubOperators {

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

}  // namespace SubOperators
