// The progress window: a long task (a cache update) shows its title, a bar,
// a line of text and, when it may be stopped, Cancel. It is a small window
// owned by the host main window; while it runs every other top-level window
// takes no input. Each update handles pending events and paints (on the
// interactive backend), so Cancel can be clicked and windows repaint between
// two steps of the task.
//
// Progress asks no question, so it needs no responder and never fails
// loudly: headless it runs the same window (a surface tests can click and
// write to PNG), every call is recorded, and a test hook may decide when
// the user cancels. Without a hook nobody cancels. The core interface
// forwards its ProgressStart/Update/End, GetCancel and SetCancel here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ui/WinDefs.h"

namespace ui {

// Control ids of the progress window.
inline constexpr int kProgressTextId = 1301;
inline constexpr int kProgressBarId = 1302;
// Cancel is IDCANCEL.

// One recorded call.
struct ProgressCall {
    enum Kind { Start, Update, SetCancel, End };
    Kind kind = Start;
    std::string text;    // Start: the title; Update: the text
    int percent = 0;     // Update
    bool flag = false;   // Start: cancelable; SetCancel: the value set
    bool answer = false; // Start: accepted; Update: not cancelled
};

// Asked at every update of a cancelable progress (after the window handled
// its events); answering true is the user pressing Cancel.
using ProgressCancelHook = std::function<bool(int percent, const std::string& text)>;
void SetProgressCancelHook(ProgressCancelHook hook);

// The calls since the last ClearProgressCalls (or ResetForTests).
const std::vector<ProgressCall>& ProgressCalls();
void ClearProgressCalls();

// Starts a progress under owner (the host main window when null): clears
// the cancel state and shows the window. A second start while one runs
// answers false and changes nothing.
bool ProgressStart(HWND owner, const std::string& title, bool cancelable);
// Moves the bar (0..100, clamped for display) and shows text (unchanged when
// empty); answers false once the progress was cancelled.
bool ProgressUpdate(int percent, const std::string& text);
// Whether the user cancelled (the flag stays readable after the end, until
// the next start or SetProgressCancelled).
bool ProgressCancelled();
void SetProgressCancelled(bool cancelled);
// Closes the window and gives the other windows their input back.
void ProgressEnd();
bool ProgressRunning();
// The running progress window, or null.
HWND ProgressWindow();

} // namespace ui
