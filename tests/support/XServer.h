// An X server for the tests that open real windows. When DISPLAY is set (for
// example under xvfb-run -a) that server is used; otherwise the test starts
// its own Xvfb on a free display number, as xvfb-run -a would, and stops it
// again by its own process id. Start() answers false only when no X server
// can be had; such tests skip. StartOwn() always starts a server of the
// test's own (tests that press at screen points or count what the screen
// makes them repaint must not share the screen with other programs' windows),
// of the size asked for (width x height x depth, 1280x1024x24 unless
// given), and Stop() gives the display named before back.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

class TestXServer {
public:
    bool Start()
    {
        if (const char* d = std::getenv("DISPLAY"); d && *d)
            return true;
        return Launch();
    }
    bool StartOwn(const char* screen = "1280x1024x24")
    {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            before_ = d;
            hadBefore_ = true;
        }
        return Launch(screen);
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
            if (hadBefore_)
                setenv("DISPLAY", before_.c_str(), 1);
            else
                unsetenv("DISPLAY");
            hadBefore_ = false;
        }
    }
    TestXServer() = default;
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;
    ~TestXServer() { Stop(); }

private:
    bool Launch(const char* screen = "1280x1024x24")
    {
        for (int n = 90; n < 140; ++n) {
            std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            struct stat sb;
            if (stat(lock.c_str(), &sb) == 0)
                continue;
            // Appended: GCC's optimiser warns of overlapping copies in a
            // literal joined to a string with +.
            std::string display = std::string(":").append(std::to_string(n));
            const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
            if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
                return false;
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 100; ++i) {
                // The socket alone may be another test's server that won the
                // same number at the same moment: ours is up only when the
                // lock names our process.
                if (stat(socket.c_str(), &sb) == 0 && LockOwner(lock) == pid_) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) { // it gave up (display taken): try the next
                    pid_ = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ > 0) { // never came up: ended, and the display named before stays
                kill(pid_, SIGTERM);
                waitpid(pid_, nullptr, 0);
                pid_ = 0;
            }
        }
        return false;
    }

    // The process id Xvfb writes into its lock file, or 0 while there is none.
    static pid_t LockOwner(const std::string& lock)
    {
        std::ifstream in(lock);
        long owner = 0;
        in >> owner;
        return in ? static_cast<pid_t>(owner) : 0;
    }

    pid_t pid_ = 0;
    std::string before_;
    bool hadBefore_ = false;
};
