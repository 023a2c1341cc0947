// The colour dialog through its responder.
#include "host/scene/ColorDialog.h"

#include "host/ui/Modal.h"

namespace {
// The static is built on first use, so a responder can be installed even during another file's
// static initialisation.
ColorDialogResponder& Responder() {
    static ColorDialogResponder responder;
    return responder;
}
}  // namespace

// Installing an empty responder makes HSVDlg_Do try the window layer again.
void SetColorDialogResponder(ColorDialogResponder responder) { Responder() = std::move(responder); }

int HSVDlg_Do(HWND owner, DWORD* color, IPoint2* pos, HSVCallback* callback, const char* caption) {
    if (!color) return 0;
    if (!Responder() && ui::RealModalWindowsAvailable()) {
        // The window layer's colour dialog: every change reaches the callback at once.
        std::optional<COLORREF> chosen = ui::RunColorDialog(owner, caption ? caption : "", *color, [&](COLORREF c) {
            if (callback) callback->ColorChanged(c, TRUE);
        });
        // Sent before the result is tested, so the callback hears of the closing on Cancel too.
        if (callback) callback->BeingDestroyed(pos ? *pos : IPoint2());
        if (!chosen) return 0;
        *color = *chosen;
        return 1;
    }
    if (!Responder()) {
        GetHostLog().LogEntry(SYSLOG_ERROR, NO_DIALOG, "Color Dialog",
                              "the colour dialog was opened with no responder installed");
        HOST_ASSERT_FAILED();
        return 0;
    }
    ColorDialogRequest request;
    request.owner = owner;
    request.caption = caption ? caption : "";
    request.initial = *color;
    std::vector<COLORREF> picked;
    const bool ok = Responder()(request, picked);
    // The picks are replayed in order only after the responder has returned, not while it runs.
    for (COLORREF c : picked)
        if (callback) callback->ColorChanged(c, TRUE);
    // On Cancel after any pick, one more ColorChanged follows this call, so the callback object
    // must still be usable then.
    if (callback) callback->BeingDestroyed(pos ? *pos : IPoint2());
    if (!ok) {
        // The caller's colour goes back to what it was.
        if (callback && !picked.empty()) callback->ColorChanged(request.initial, TRUE);
        return 0;
    }
    // OK without a pick still answers 1 and leaves the colour unchanged.
    if (!picked.empty()) *color = picked.back();
    return 1;
}
