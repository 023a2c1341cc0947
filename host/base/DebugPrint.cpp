// The debug stream.
#include "host/base/DebugPrint.h"

#include "host/base/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
bool gCapturing = false;
std::string& Captured() {
    static std::string captured;
    return captured;
}
}  // namespace

void DebugPrint(const char* format, ...) {
    // The environment is read once, at the first call; setting ZAVA_DEBUG later has no effect.
    static const bool toStderr = std::getenv("ZAVA_DEBUG") != nullptr;
    // Returns before any formatting, so a silent call costs little.
    if (!gCapturing && !toStderr) return;
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    if (gCapturing) Captured() += text;
    if (toStderr) std::fputs(text.c_str(), stderr);
}

void StartDebugCapture() {
    Captured().clear();
    gCapturing = true;
}

std::string StopDebugCapture() {
    gCapturing = false;
    std::string text;
    // Swapping hands the text over and leaves the buffer empty in one step.
    text.swap(Captured());
    return text;
}
