// A session on a real display run in a forked child, its report piped back
// to the test (header-only, GoogleTest).
//
// The tests that drive windows through an X server (the SDL2 backend, XTest
// input) run the session in a child process: the X client libraries SDL
// loads and unloads must not disturb the leak checker of the test process.
// The child writes one line for each check that failed to the write end of
// a pipe, as it fails, so that a crash or a hang still leaves the lines
// written before it; its exit code says how the session ended (each test
// gives its own codes their meaning). RunForkedSession forks the child, runs
// `session` there with the pipe's write end and, when asked, an alarm that
// ends a loop nobody can leave; the parent reads the pipe until the child
// closes it and waits for the child.
//
// Use it as
//   ForkedSession run;
//   ASSERT_NO_FATAL_FAILURE(RunForkedSession(run, g_report, Session, 120));
//   ASSERT_TRUE(run.exited) << "the session crashed or hung: " << run.report;
// where the child's Session writes its lines to the descriptor g_report,
// or pass a session that takes the descriptor as its argument.
// A test's own checks of the code and the report stay in the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// How a forked session ended, and what it reported.
struct ForkedSession {
    bool exited = false;  // false when a signal ended the child (a crash, the alarm)
    int code = -1;        // the child's exit code when it exited
    std::string report;   // everything the child wrote to the pipe
};

// Runs `session` in a forked child, which exits with what it returns (no
// exit handlers run there: the parent reports). The child's argument is the
// write end of the report pipe. alarmSeconds > 0 sets an alarm in the child
// before the session starts. Fails the test fatally when the pipe, the fork
// or the wait fails.
inline void RunForkedSession(ForkedSession& run, const std::function<int(int report)>& session,
                             unsigned alarmSeconds = 0) {
    run = ForkedSession{};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        if (alarmSeconds > 0) alarm(alarmSeconds);
        _exit(session(fds[1]));
    }
    close(fds[1]);
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) run.report.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    run.exited = WIFEXITED(status);
    if (run.exited) run.code = WEXITSTATUS(status);
}

// The same for a session that writes to the descriptor in `reportFd` (a
// global of the test): the child sets it before `session` runs.
inline void RunForkedSession(ForkedSession& run, int& reportFd, int (*session)(), unsigned alarmSeconds = 0) {
    RunForkedSession(
        run,
        [&reportFd, session](int report) {
            reportFd = report;
            return session();
        },
        alarmSeconds);
}
