// How the core's file functions tell the user about a problem: a log entry,
// which shows a dialog unless the host is quiet. Messages the host shows as a
// message box in interactive use go through the log with its dialog flag, so
// that they are recorded and, headless, handed to the log's dialog handler.
#pragma once

#include "host/base/Log.h"

namespace Corvane {

// A message box with `title` and `text` in interactive use; in quiet mode a
// log entry without a dialog.
inline void ReportToUser(DWORD type, const char* title, const char* text) {
    GetHostLog().LogEntry(type, IsHostQuietMode() ? NO_DIALOG : DISPLAY_DIALOG, title, "%s", text);
}

// A log entry that asks for a dialog.
inline void ReportWithDialog(DWORD type, const char* title, const char* text) {
    GetHostLog().LogEntry(type, DISPLAY_DIALOG, title, "%s", text);
}

}  // namespace Corvane
