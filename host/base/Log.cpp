// Recording log and status line.
#include "host/base/Log.h"

#include "host/base/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// Turns each log call into a record, stores it in a bounded list and then passes it to the dialog
// handler if it shows a dialog. Quiet mode is read once per entry, so changing it later leaves
// stored records as they were. Status texts go to a separate list that grows until it is cleared.
bool gQuiet = false;
std::vector<StatusRecord>& Status() {
    static std::vector<StatusRecord> status;
    return status;
}
}  // namespace

void HostLog::LogEntry(DWORD type, BOOL dialog, const char* title, const char* format, ...) {
    LogRecord record;
    record.type = type;
    record.dialogFlag = dialog != FALSE;
    record.title = title ? title : "";
    if (format) {
        va_list args;
        va_start(args, format);
        record.text = FormatTextV(format, args);
        va_end(args);
    }
    record.dialogShown = record.dialogFlag && !gQuiet;
    if (std::getenv("ZAVA_LOG_STDERR")) {
        std::fprintf(stderr, "[log %u] %s: %s\n", unsigned(type), record.title.c_str(), record.text.c_str());
    }
    constexpr std::size_t kKeptEntries = 10000;
    // Dropping the oldest first caps the list at 10000: after 10001 calls without a Clear, entries
    // 2 to 10001 remain and `logged` is 10001.
    if (entries.size() >= kKeptEntries) entries.pop_front();
    entries.push_back(record);
    ++logged;
    // The handler gets its own copy: it may log again while it runs.
    if (record.dialogShown && dialogHandler) dialogHandler(record);
}

HostLog& GetHostLog() {
    // Built on first use, so static initialisers in other files can already log.
    static HostLog log;
    return log;
}

void SetHostQuietMode(bool quiet) { gQuiet = quiet; }
bool IsHostQuietMode() { return gQuiet; }

void ShowTempStatus(const char* text, int durationMs) { Status().push_back({text ? text : "", durationMs}); }
const std::vector<StatusRecord>& StatusHistory() { return Status(); }
void ClearStatusHistory() { Status().clear(); }
