// The host's colour dialog (hue, saturation, value). It is modal: while it
// runs it reports every colour the user picks to the caller's callback, and
// it answers OK (1) with the last colour or Cancel (0) with the colour as it
// was. Without windows a responder stands in for the user: it answers the
// sequence of colours picked and whether the dialog ends with OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/base/Base.h"
#include "host/math/Math.h"
#include "host/ui/WinDefs.h"

class HSVCallback {
public:
    virtual ~HSVCallback() = default;
    virtual void ButtonDown() {}
    virtual void ButtonUp(BOOL accept) { (void)accept; }
    virtual void ColorChanged(DWORD color, BOOL buttonUp) = 0;
    virtual void BeingDestroyed(IPoint2 pos) { (void)pos; }
};

struct ColorDialogRequest {
    HWND owner = nullptr;
    std::string caption;
    COLORREF initial = 0;
};
// Fills `picked` with the colours the user picks, in order; answers true for OK.
using ColorDialogResponder = std::function<bool(const ColorDialogRequest& request, std::vector<COLORREF>& picked)>;
void SetColorDialogResponder(ColorDialogResponder responder);

// Runs the dialog. *color is updated to the last picked colour on OK and left
// as it was on Cancel. No responder: the window layer's colour dialog where
// real dialogs can be shown (ui::RealModalWindowsAvailable), else 0 with a log
// entry and an assertion.
int HSVDlg_Do(HWND owner, DWORD* color, IPoint2* pos, HSVCallback* callback, const char* caption);
