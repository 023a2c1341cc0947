// The folders a test process writes in (header-only, GoogleTest).
//
// Every test process owns one folder, made fresh when it starts:
//   <build>/test-output/<name>/<pid>/
// where <name> is the CTest entry that runs it (ZAVA_TEST_NAME, set by the
// registration in cmake/ZavaSuiteTests.cmake) or, run by hand, the program's
// own name. A CTest entry run twice at once, the suite entries of a program
// beside its whole-program entry, and three copies of one program started by
// hand therefore never share a written path. The folder stays when the
// process ends, so the pictures a test draws can be opened and looked at; the
// next process of the same name removes the folders of earlier processes that
// are no longer running.
//
// The test programs' main (tests/support/TestMain.cpp) makes the folder before
// any test runs and points the process at it: its working folder, its
// temporary folder (TMPDIR), its configuration home (XDG_CONFIG_HOME) and its
// cache home (XDG_CACHE_HOME) all lie inside, so a file written under a plain
// name, a temporary name or the settings of a loaded module stays the
// process's own, and so do the files of any program it runs.
//
// `Folder` is a fresh folder for the running test inside the process's
// folder, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "tests/support/TestFolder.h"

namespace TestFolder {

namespace detail {

// <build>/test-output, or a folder in the system's temporary folder when the
// program was built without a build folder to write in.
inline std::filesystem::path OutputRoot() {
#ifdef ZAVA_BUILD_DIR
    return std::filesystem::path(ZAVA_BUILD_DIR) / "test-output";
#else
    return std::filesystem::path("/tmp") / "zava-test-output";
#endif
}

inline std::string ProcessName() {
    const char* entry = std::getenv("ZAVA_TEST_NAME");
    std::string name = entry && *entry ? entry : program_invocation_short_name;
    // A name becomes one folder, whatever characters the entry holds.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ' ' || c == '*' || c == '?') c = '_';
    return name.empty() || name == "." || name == ".." ? std::string("tests") : name;
}

// Removes the folders of earlier processes of the same name that have ended,
// keeping those of processes still running (a folder is named by its pid).
inline void RemoveEnded(const std::filesystem::path& parent, pid_t self) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace detail

// The running process's own folder, made fresh on the first call.
inline const std::filesystem::path& Process() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path parent = detail::OutputRoot() / detail::ProcessName();
        const pid_t self = getpid();
        std::filesystem::create_directories(parent);
        detail::RemoveEnded(parent, self);
        std::filesystem::path own = parent / std::to_string(self);
        std::filesystem::remove_all(own);
        std::filesystem::create_directories(own);
        return own;
    }();
    return folder;
}

// The path of `name` (a file or folder, possibly with sub-folders) inside the
// process's own folder; the folders on the way are not made.
inline std::string InProcess(const std::string& name) { return (Process() / name).string(); }

// Makes the process's folder and points the process's working folder, its
// temporary folder and its configuration and cache homes into it. Called by
// the test programs' main before any test runs.
inline void BeginProcess() {
    const std::filesystem::path& own = Process();
    for (const char* sub : {"tmp", "config", "cache"}) std::filesystem::create_directories(own / sub);
    ::setenv("TMPDIR", (own / "tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (own / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (own / "cache").c_str(), 1);
    std::filesystem::current_path(own);
}

class Folder {
public:
    explicit Folder(const std::string& prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = Process() / (prefix + "_" + (info ? std::string(info->test_suite_name()) + "_" + info->name()
                                                  : std::string("outside-tests")));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

}  // namespace TestFolder
