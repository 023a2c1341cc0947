// Assertion reports: counted, kept, logged as warnings without a dialog.
#include "host/base/Assert.h"

#include <mutex>

#include "host/base/Log.h"

namespace {
// A long session may report many times; the count keeps going, the list keeps
// only the most recent reports.
constexpr std::size_t kKeptReports = 4096;
int gCount = 0;
std::deque<AssertionReport>& Reports() {
    static std::deque<AssertionReport> reports;
    return reports;
}
// A report may come from a worker thread of a parallel loop over particles:
// one at a time.
std::mutex& ReportLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void HostAssert(const char* file, int line, const char* expression) {
    AssertionReport report;
    report.file = std::string(BareSourceName(file ? file : ""));
    report.line = line;
    if (expression) report.expression = expression;
    std::lock_guard<std::mutex> hold(ReportLock());
    // Logging never asserts, so this cannot recurse.
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Assertion", "Assertion failed: %s line %d%s%s", report.file.c_str(),
                          line, expression ? ": " : "", expression ? expression : "");
    if (Reports().size() >= kKeptReports) Reports().pop_front();
    Reports().push_back(std::move(report));
    ++gCount;
}

int AssertionCount() { return gCount; }
const std::deque<AssertionReport>& AssertionReports() { return Reports(); }
AssertionReport LastAssertion() { return Reports().empty() ? AssertionReport{} : Reports().back(); }
void ResetAssertions() {
    Reports().clear();
    gCount = 0;
}
