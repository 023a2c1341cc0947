// Runs a program (the zavahost program, or xvfb-run around it) as a child
// process, its standard output and error captured in files, and says how it
// ended: an exit code, or the signal that killed it. A test that fails on a
// child's result prints `Describe()`, so the log shows what the child wrote
// on stderr and how it died (a sanitizer's abort, a crash), not just a code.
// Header-only; the capture files are named by the caller, in the test
// process's own folder (TestFolder.h), so two tests running at once never
// share one.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ProgramRun {

struct Result {
    bool started = false;
    int exitCode = -1;  // -1 unless the child exited
    int signal = 0;     // the signal that ended the child, 0 when it exited
    std::string out, err;

    bool Exited(int code) const { return started && signal == 0 && exitCode == code; }

    // How the child ended and the end of its stderr, for a failure message.
    std::string Describe() const {
        std::ostringstream text;
        if (!started)
            text << "the program could not be started";
        else if (signal != 0)
            text << "killed by signal " << signal << " (" << strsignal(signal) << ")";
        else
            text << "exited with code " << exitCode;
        constexpr size_t kTail = 6000;
        text << "; stderr" << (err.size() > kTail ? " (its end)" : "") << ":\n"
             << (err.size() > kTail ? err.substr(err.size() - kTail) : err);
        return text.str();
    }
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `argv` (argv[0] is looked up on PATH when it has no slash), with
// `setEnv` ("NAME=value" each) added to or replacing this process's
// environment ("NAME" alone removes it); stdout and stderr go to `capture` + ".out" and ".err".
inline Result Run(const std::vector<std::string>& argv, const std::string& capture,
                  const std::vector<std::string>& setEnv = {}) {
    Result result;
    if (argv.empty()) return result;
    const std::string outPath = capture + ".out", errPath = capture + ".err";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& set : setEnv)
            replaced = replaced || entry.starts_with(set.substr(0, set.find('=')) + "=");
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& set : setEnv)
        if (set.find('=') != std::string::npos) env.push_back(set);
    std::vector<std::string> args = argv;
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0].c_str(), &files, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned == 0) {
        int status = 0;
        pid_t waited;
        do waited = waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (waited == pid) {
            result.started = true;
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        }
    }
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

}  // namespace ProgramRun
