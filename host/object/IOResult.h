// Results of the save and load interfaces and of every file operation built on
// them. Callers test against IO_OK; a writer may also answer 1 for a short
// write, and any other value a callee answers is passed on unchanged, which is
// why the result is a plain integer rather than a closed enumeration.
#pragma once

typedef int IOResult;

constexpr IOResult IO_OK = 0;     // done
constexpr IOResult IO_END = 1;    // no further chunk (reader); short write (writer)
constexpr IOResult IO_ERROR = 2;  // failed: bad data, a failed write, a missing class
