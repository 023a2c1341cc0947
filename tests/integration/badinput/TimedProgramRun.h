// The program run on a damaged file, timed and measured: the processor time
// it used (user and system, as /usr/bin/time reports the child) and its peak
// resident set, so that a test can hold a damaged file's run to what the
// intact file's run costs, measured in the same test. Processor time, not
// the time on the clock: on a machine busy with other tests the clock runs
// on while the child waits for a core, and a bound on it fails at random.
// Also the warning lines a run printed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/ProgramRun.h"

namespace timed_run {

struct Timed {
    ProgramRun::Result result;
    double seconds = 0.0;     // on the clock, for the log
    double cpuSeconds = -1.0;  // user and system time of the child and what it waited for
    long peakKiB = -1;
};

// Runs the program with `args` (and the plug-in folder); its captures and
// settings go under `folder`. A run that does not end is stopped after 60 s.
inline Timed Run(const std::filesystem::path& folder, const std::string& tag, const std::vector<std::string>& args) {
    const std::string peakFile = (folder / (tag + ".peak")).string();
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%U %S %M", "-o", peakFile, "timeout", "60", badinput::kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", badinput::kPlugins});
    std::filesystem::create_directories(folder / "config");
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    timed.result = ProgramRun::Run(argv, (folder / tag).string(),
                                   {"DISPLAY", "ZAVA_LOG_STDERR", "XDG_CONFIG_HOME=" + (folder / "config").string()});
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last line is ours ("user system peak"); one before it may say
    // how the child ended.
    std::ifstream peak(peakFile);
    for (std::string line; std::getline(peak, line);) {
        std::istringstream fields(line);
        double user = 0.0, system = 0.0;
        long kib = 0;
        std::string rest;
        if (fields >> user >> system >> kib && !(fields >> rest)) {
            timed.cpuSeconds = user + system;
            timed.peakKiB = kib;
        }
    }
    return timed;
}

// The lines of `text` holding "warning:".
inline std::vector<std::string> Warnings(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("warning:") != std::string::npos) lines.push_back(line);
    return lines;
}

// A damaged file's run costs what the intact one's does: at most 5 s of
// processor time and 64 MB more.
inline void ExpectCostOfIntact(const Timed& run, const Timed& intact) {
    ASSERT_GE(intact.cpuSeconds, 0.0) << "no processor time measured for the intact run";
    EXPECT_GE(run.cpuSeconds, 0.0) << "no processor time measured";
    EXPECT_LT(run.cpuSeconds, intact.cpuSeconds + 5.0) << "intact: " << intact.cpuSeconds << " s of processor time";
    ASSERT_GT(intact.peakKiB, 0);
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, intact.peakKiB + 64 * 1024) << "intact: " << intact.peakKiB << " KiB";
    std::printf("[   NOTE   ] %.2f s processor, %.2f s clock, %ld KiB (intact %.2f s processor, %.2f s clock, %ld KiB)\n",
                run.cpuSeconds, run.seconds, run.peakKiB, intact.cpuSeconds, intact.seconds, intact.peakKiB);
}

}  // namespace timed_run
