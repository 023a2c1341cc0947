// The host's assertion routine. A broken invariant is reported with the source
// file's bare name (no folder, no extension, as callers name it) and a line;
// the report is counted, kept for tests and logged, and processing continues:
// it never aborts.
//
//   HostAssert("CVNSimpleSubOperator", 1000);   // a named file and line
//   HOST_ASSERT(index < count);                 // this file and line
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct AssertionReport {
    std::string file;  // bare name without folder or extension
    int line = 0;
    std::string expression;  // empty when the caller named no condition
};

// Reports a broken invariant. `file` may be a full path or carry an extension;
// it is reduced to the bare name. A null file is reported as "".
void HostAssert(const char* file, int line, const char* expression = nullptr);

// Reports only when `condition` is false; answers `condition`.
inline bool HostCheck(bool condition, const char* file, int line, const char* expression = nullptr) {
    if (!condition) HostAssert(file, line, expression);
    return condition;
}

// The bare name of a source path: folder (either separator) and extension removed.
constexpr std::string_view BareSourceName(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::size_t dot = path.find_last_of('.');
    if (dot != std::string_view::npos && dot != 0) path = path.substr(0, dot);
    return path;
}

#define HOST_ASSERT(cond)                                   \
    do {                                                    \
        if (!(cond)) HostAssert(__FILE__, __LINE__, #cond); \
    } while (0)
// A report without a condition (the caller already decided it is broken).
#define HOST_ASSERT_FAILED() HostAssert(__FILE__, __LINE__, nullptr)

// Test access: the number of reports since the last reset and the most recent
// of them (up to a few thousand), oldest first.
int AssertionCount();
const std::deque<AssertionReport>& AssertionReports();
// The latest report, or an empty report (line 0) when there is none.
AssertionReport LastAssertion();
void ResetAssertions();
