// How the core's file functions tell the user about a problem. Problems the
// user must acknowledge (no scratch file, a chunk begun inside data, a class
// the host does not know, a file naming missing modules) are task-modal
// message boxes over the host's main window; in quiet mode (batch and server
// use, where nobody could answer a box) they become log entries without a
// dialog. The reader's and writer's other reports are log entries, some with
// the log's dialog flag.
//
// A caller that reads many files on its own behalf (the preset folders'
// discovery) collects the reports instead with a FileReportCapture: while one
// is alive on the thread, every report is appended to it and neither logged
// nor shown, so the caller writes one log entry per file it skips. The cache
// reader does the same for every frame file it reads.
#pragma once

#include "host/base/Log.h"
#include "host/scene/Interface.h"
#include "host/ui/Modal.h"

#include <string>

namespace Corvane {

class FileReportCapture {
public:
    FileReportCapture() : outer(Current()) { Current() = this; }
    ~FileReportCapture() { Current() = outer; }
    FileReportCapture(const FileReportCapture&) = delete;
    FileReportCapture& operator=(const FileReportCapture&) = delete;

    // What was reported since the capture began or was last cleared ("; " between reports).
    const std::string& Text() const { return text; }
    void Clear() { text.clear(); }

    // The innermost capture of the thread, or null.
    static FileReportCapture* Active() { return Current(); }
    void Add(const char* title, const char* report) {
        if (!text.empty()) text += "; ";
        text += title ? title : "";
        text += ": ";
        text += report ? report : "";
    }

private:
    static FileReportCapture*& Current() {
        static thread_local FileReportCapture* current = nullptr;
        return current;
    }
    FileReportCapture* outer;
    std::string text;
};

// A message box with `title` and `text` (error or warning icon by `type`) in
// interactive use; in quiet mode a log entry without a dialog.
inline void ReportToUser(DWORD type, const char* title, const char* text) {
    if (FileReportCapture* capture = FileReportCapture::Active()) return capture->Add(title, text);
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
    if (FileReportCapture* capture = FileReportCapture::Active()) return capture->Add(title, text);
    GetHostLog().LogEntry(type, DISPLAY_DIALOG, title, "%s", text);
}

}  // namespace Corvane
