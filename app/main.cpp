// zavahost: the program that stands in for the host application. It hands the
// command line to the command table (HostCommands.cpp), where each command is
// one entry and one source file.
#include "app/HostCommand.h"
#include "app/HostMemory.h"
#include "host/base/ParallelFor.h"
#include "host/scene/HostServices.h"
#include "host/scene/ModuleActions.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

// Fontconfig keeps pattern caches that it never frees once pango has drawn
// text (any command that opens a window or a message box); under the leak
// checker of sanitizer builds they would fail the program at exit. They are
// the library's, not ours. (Ignored by builds without the leak checker.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    // A write past the file-size limit (ulimit -f) would end the program by
    // this signal, without a word and in the middle of a save. Ignored, the
    // write fails with EFBIG instead ("File too large"), and the save is
    // refused with that cause like any other failed write, its old file kept.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Keys reach the modules' keyboard actions before any window.
    InstallHostKeyboard();
    int status = RunHostCommandLine(args, std::cout, std::cerr);
    // Before the modules' static objects end.
    SendShutdownNotification();
    zava::EndWorkerThreads();
    return status;
}
