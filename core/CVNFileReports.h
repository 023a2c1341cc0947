// How the core's file functions tell the user about a problem. Problems the
// user must acknowledge (no scratch file, a chunk begun inside data, a class
// the host does not know, a file naming missing modules) are task-modal
// message boxes over the host's main window; in quiet mode (batch and server
// use, where nobody could answer a box) they become log entries without a
// dialog. The reader's and writer's other reports are log entries, some with
// the log's dialog flag.
#pragma once

#include "host/base/Log.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"

namespace Corvane {

// A message box with `title` and `text` (error or warning icon by `type`) in
// interactive use; in quiet mode a log entry without a dialog.
inline void ReportToUser(DWORD type, const char* title, const char* text) {
    Interface* ip = GetCOREInterface();
    if (ip->GetQuietMode()) {
        GetHostLog().LogEntry(type, NO_DIALOG, title, "%s", text);
        return;
    }
    UINT icon = type == SYSLOG_ERROR ? MB_ICONERROR : MB_ICONWARNING;
    MessageBox(ip->GetMAXHWnd(), text, title, MB_TASKMODAL | MB_OK | icon);
}

// A log entry that asks for a dialog.
inline void ReportWithDialog(DWORD type, const char* title, const char* text) {
    GetHostLog().LogEntry(type, DISPLAY_DIALOG, title, "%s", text);
}

}  // namespace Corvane
