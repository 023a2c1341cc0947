// A person's input to a dialog's controls, through the host's own injected
// mouse and key messages: a click at a control's centre, and an edit field's
// text replaced by clicking into it, selecting everything and typing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/ui/Dialog.h"
#include "host/ui/Window.h"

// A click on control `id` of `dlg`, at its centre, as a person's click arrives.
inline void ClickDialogItem(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    ASSERT_NE(c, nullptr) << id;
    RECT r;
    GetClientRect(c, &r);
    ui::Click(c, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Replaces edit field `id`'s text the way a person does.
inline void TypeIntoDialogItem(HWND dlg, int id, const std::string& text) {
    ClickDialogItem(dlg, id);
    SendDlgItemMessage(dlg, id, EM_SETSEL, 0, -1);
    ui::TypeText(text);
}
