// Debug output: printf-style diagnostics that no behaviour depends on. They go
// to a debug stream that is silent by default, printed to stderr when the
// environment variable ZAVA_DEBUG is set, and captured while a test captures.
#pragma once

#include <string>

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Starts collecting debug output (dropping anything collected before).
void StartDebugCapture();
// Stops collecting and answers what was collected.
std::string StopDebugCapture();
