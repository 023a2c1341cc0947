// The program run on a damaged file, timed and measured: how long it took
// and its peak resident set (as /usr/bin/time reports the child), so that a
// test can hold a damaged file's run to what the intact file's run costs,
// measured in the same test. Also the warning lines a run printed.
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
    double seconds = 0.0;
    long peakKiB = -1;
};

// Runs the program with `args` (and the plug-in folder); its captures and
// settings go under `folder`. A run that does not end is stopped after 60 s.
inline Timed Run(const std::filesystem::path& folder, const std::string& tag, const std::vector<std::string>& args) {
    const std::string peakFile = (folder / (tag + ".peak")).string();
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%M", "-o", peakFile, "timeout", "60", badinput::kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", badinput::kPlugins});
    std::filesystem::create_directories(folder / "config");
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    timed.result = ProgramRun::Run(argv, (folder / tag).string(),
                                   {"DISPLAY", "ZAVA_LOG_STDERR", "XDG_CONFIG_HOME=" + (folder / "config").string()});
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream peak(peakFile);
    for (std::string line; std::getline(peak, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) timed.peakKiB = std::stol(line);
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

// A damaged file's run costs what the intact one's does: at most 5 s and
// 64 MB more.
inline void ExpectCostOfIntact(const Timed& run, const Timed& intact) {
    EXPECT_LT(run.seconds, intact.seconds + 5.0) << "intact: " << intact.seconds << " s";
    ASSERT_GT(intact.peakKiB, 0);
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, intact.peakKiB + 64 * 1024) << "intact: " << intact.peakKiB << " KiB";
    std::printf("[   NOTE   ] %.2f s, %ld KiB (intact %.2f s, %ld KiB)\n", run.seconds, run.peakKiB, intact.seconds,
                intact.peakKiB);
}

}  // namespace timed_run
