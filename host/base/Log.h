// The host's log and status line.
//
// A log entry has a type (error, warning, info, debug), a "show a dialog" flag,
// a title and a printf-formatted text. Every entry is recorded. A dialog is
// shown only when the flag is set and the host is not in quiet mode; headless,
// the would-be dialog is recorded on the entry and handed to the dialog
// handler, which the user interface installs when it has windows.
//
// The status line shows a temporary text for a given time; headless it is
// only recorded.
#pragma once

#include "host/base/WinTypes.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

constexpr DWORD SYSLOG_ERROR = 0x00000001;
constexpr DWORD SYSLOG_WARN = 0x00000002;
constexpr DWORD SYSLOG_INFO = 0x00000004;
constexpr DWORD SYSLOG_DEBUG = 0x00000008;

constexpr BOOL NO_DIALOG = FALSE;
constexpr BOOL DISPLAY_DIALOG = TRUE;

struct LogRecord {
    DWORD type = 0;
    bool dialogFlag = false;   // the caller asked for a dialog
    bool dialogShown = false;  // a dialog was (or, headless, would have been) shown
    std::string title;
    std::string text;
};

struct StatusRecord {
    std::string text;
    int durationMs = 0;
};

class HostLog {
public:
    // printf-style; the text is formatted with bounded formatting.
    void LogEntry(DWORD type, BOOL dialog, const char* title, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // The most recent entries (a long session keeps the last few thousand), oldest first.
    const std::deque<LogRecord>& Entries() const { return entries; }
    void Clear() { entries.clear(); }
    // How many entries were ever made (Clear and the kept limit aside): a
    // reader that remembers it finds the entries made since.
    unsigned long long Logged() const { return logged; }

    // Called for each entry that shows a dialog. Replaces the previous handler.
    void SetDialogHandler(std::function<void(const LogRecord&)> handler) { dialogHandler = std::move(handler); }

private:
    std::deque<LogRecord> entries;
    unsigned long long logged = 0;
    std::function<void(const LogRecord&)> dialogHandler;
};

HostLog& GetHostLog();

// Quiet mode: the host runs without user interaction (batch or server); log
// entries then never show dialogs and callers choose the log over message boxes.
void SetHostQuietMode(bool quiet);
bool IsHostQuietMode();

// The status line.
void ShowTempStatus(const char* text, int durationMs);
const std::vector<StatusRecord>& StatusHistory();
void ClearStatusHistory();
