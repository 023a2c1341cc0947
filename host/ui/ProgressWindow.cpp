// The progress window (Progress.h): a modeless template dialog with the task's
// text, a bar drawn by a small window class of its own and Cancel. It is
// modeless because the task runs on the caller's stack between updates; the
// other top-level windows are disabled while it runs, as a modal loop
// disables them, and enabled again at the end.
#include "host/ui/Progress.h"

#include <algorithm>
#include <cstdio>

#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/WindowImpl.h"

using namespace ui::detail;

namespace {

// Runs one progress display at a time for a task that keeps the caller's stack, holding everything
// in a single shared state object. ProgressStart opens the window and disables the others, and
// each ProgressUpdate pushes the new values into the controls, lets events run and then reports
// whether the task may go on. A click on Cancel reaches ProgressProc, which merely sets a flag
// that the next update reads. ProgressEnd must follow a successful start, because it gives the
// other windows their input back.
constexpr const char* kBarClass = "ZavaProgressBar";

struct ProgressState {
    HWND window = nullptr;
    // Kept apart from window: if the dialog can't be created, the progress still counts as
    // running, and updates still ask the hook and are recorded.
    bool running = false;
    bool cancelable = false;
    bool cancelled = false;
    // What DisableOtherTopLevels returned at the start, kept so that ProgressEnd can hand it to
    // ReenableTopLevels.
    std::vector<HWND> disabled;
    ui::ProgressCancelHook hook;
    std::vector<ui::ProgressCall> calls;
};

ProgressState& P()
{
    static ProgressState state;
    return state;
}

// The bar: a sunken frame, the done part in the highlight colour and the
// percentage centred. The percentage is the window's user data.
LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        // ProgressUpdate stores the value unclamped, so the clamp here keeps the bar inside its
        // frame and the text within its eight bytes. At 45 percent a bar 300 wide is filled up to
        // 135.
        int percent = std::clamp(int(GetWindowLongPtr(hwnd, GWLP_USERDATA)), 0, 100);
        RECT done = r;
        done.right = r.left + (r.right - r.left) * percent / 100;
        FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        char text[8];
        std::snprintf(text, sizeof text, "%d%%", percent);
        SetBkMode(dc, TRANSPARENT);
        // The text is centred, so from 50 percent on the filled part reaches its middle and the
        // highlight text colour takes over.
        SetTextColor(dc, percent >= 50 ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(GetParent(hwnd), WM_GETFONT, 0, 0)));
        DrawText(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void EnsureBarClass()
{
    static bool registered = false;
    if (!registered) {
        EnsureBuiltInClasses();
        RegisterBuiltInClass(kBarClass, BarProc);
        registered = true;
    }
}

INT_PTR ProgressProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        return FALSE; // no focus: the task's keys are not the window's
    case WM_COMMAND:
        // The window stays open after Cancel; the task learns of it from its next update. The
        // command counts as handled even when the progress can't be cancelled.
        if (LOWORD(wParam) == IDCANCEL) {
            if (P().cancelable)
                P().cancelled = true;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

DialogTemplate ProgressTemplate(const std::string& title, bool cancelable)
{
    DialogTemplate t;
    t.caption = title;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER;
    t.cx = 200;
    // The button ends at 39 + 14 = 53, which leaves a margin of 7 below it; without it the bar
    // ends at 32 and 42 is enough.
    t.cy = cancelable ? 60 : 42;
    t.items.push_back({WC_STATIC, "", ui::kProgressTextId, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 7, 7, 186, 9});
    t.items.push_back({kBarClass, "", ui::kProgressBarId, WS_VISIBLE, 0, 7, 20, 186, 12});
    if (cancelable)
        t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 75, 39, 50, 14});
    return t;
}

void Record(ui::ProgressCall call) { P().calls.push_back(std::move(call)); }

} // namespace

namespace ui::detail {

void ResetProgress()
{
    ProgressState& p = P();
    // The window goes first, because the fresh state also drops its handle, along with the hook
    // and the recorded calls.
    if (p.window && IsWindow(p.window))
        DestroyWindow(p.window);
    p = ProgressState();
}

} // namespace ui::detail

namespace ui {

void SetProgressCancelHook(ProgressCancelHook hook) { P().hook = std::move(hook); }

const std::vector<ProgressCall>& ProgressCalls() { return P().calls; }

void ClearProgressCalls() { P().calls.clear(); }

bool ProgressStart(HWND owner, const std::string& title, bool cancelable)
{
    ProgressState& p = P();
    if (p.running) {
        // A refused start is still recorded, with answer false; the running task keeps its title
        // and cancel state.
        Record({ProgressCall::Start, title, 0, cancelable, false});
        return false;
    }
    // The template names the bar class, so it has to be registered before the dialog is created.
    EnsureBarClass();
    if (!owner || !IsWindow(owner))
        owner = HostMainWindow();
    DialogTemplate t = ProgressTemplate(title, cancelable);
    p.cancelable = cancelable;
    // Cleared before the window appears, so a Cancel clicked during the first event pass below is
    // kept.
    p.cancelled = false;
    p.running = true;
    p.window = CreateDialogIndirectParam(nullptr, &t, owner, ProgressProc, 0);
    if (p.window) {
        p.disabled = DisableOtherTopLevels(p.window);
        ShowWindow(p.window, SW_SHOW);
        PaintAll();
        if (SdlBackendActive())
            ProcessSdlEvents();
    }
    Record({ProgressCall::Start, title, 0, cancelable, true});
    return true;
}

bool ProgressUpdate(int percent, const std::string& text)
{
    ProgressState& p = P();
    if (p.running && p.window && IsWindow(p.window)) {
        HWND bar = GetDlgItem(p.window, kProgressBarId);
        // Repaints only when the number changes, so frequent updates with the same percentage
        // don't redraw the bar.
        if (bar && GetWindowLongPtr(bar, GWLP_USERDATA) != percent) {
            SetWindowLongPtr(bar, GWLP_USERDATA, percent);
            InvalidateRect(bar, nullptr, TRUE);
        }
        if (!text.empty())
            SetDlgItemText(p.window, kProgressTextId, text.c_str());
        if (SdlBackendActive())
            ProcessSdlEvents(); // Cancel can be clicked; every window repaints
    }
    // Asked after the events, and not again once cancelled, so a real click takes precedence over
    // the hook.
    if (p.running && p.cancelable && !p.cancelled && p.hook && p.hook(percent, text))
        p.cancelled = true;
    bool answer = !p.cancelled;
    Record({ProgressCall::Update, text, percent, false, answer});
    return answer;
}

bool ProgressCancelled() { return P().cancelled; }

void SetProgressCancelled(bool cancelled)
{
    // Works whether or not the progress is cancelable or running; passing false withdraws a
    // cancel, and the next update can answer true again.
    P().cancelled = cancelled;
    Record({ProgressCall::SetCancel, "", 0, cancelled, true});
}

void ProgressEnd()
{
    ProgressState& p = P();
    // Recorded before the flag is cleared, so an end without a running progress shows up with
    // answer false.
    Record({ProgressCall::End, "", 0, false, p.running});
    if (!p.running)
        return;
    p.running = false;
    // The other windows are enabled before this one is destroyed, so that its owner can take
    // activation again.
    ReenableTopLevels(p.disabled);
    p.disabled.clear();
    HWND window = p.window;
    p.window = nullptr;
    if (window && IsWindow(window))
        DestroyWindow(window);
}

bool ProgressRunning() { return P().running; }

HWND ProgressWindow() { return P().running && P().window && IsWindow(P().window) ? P().window : nullptr; }

} // namespace ui
