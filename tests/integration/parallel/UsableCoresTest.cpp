// Without ZAVA_THREADS the thread limit is the cores the process may run on
// (taskset, a container's CPU set or quota), not the machine's: a process held to
// fewer cores asks its pool for no more threads than it has, and oneTBB has
// nothing to warn about on the error stream. ZAVA_THREADS above those cores
// is still honoured, also without a warning; the values come out the same.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/ParallelFor.h"

namespace {

// Doubles a large array with the thread limit taken from the environment and
// the cores; true when every value was doubled.
bool DoubleWithTheDefaultLimit() {
    zava::SetThreadLimit(0);
    std::vector<float> values(size_t(zava::kParallelGrain) * 64, 1.0f);
    zava::ParallelFor(values.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) values[i] *= 2.0f;
    });
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 2.0f; });
}

TEST(UsableCores, TheLimitFollowsTheCoresTheProcessMayRunOn) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    const int available = CPU_COUNT(&own);
    if (available < 2) GTEST_SKIP() << "one core: nothing fewer to hold a process to";
    // One of this process's cores (the pool then has more threads than
    // cores when asked for more), and two where there are more than two.
    for (const int held : {1, 2}) {
        if (held >= available) continue;
        SCOPED_TRACE(held);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < held; ++cpu)
            if (CPU_ISSET(cpu, &own)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        const std::filesystem::path errors =
            std::filesystem::temp_directory_path() / ("zava_usable_cores_" + std::to_string(getpid()) + ".txt");

        zava::EndWorkerThreads();
        std::fflush(stderr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's error stream goes to a file the test reads.
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(10);
            if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) _exit(11);
            unsetenv("ZAVA_THREADS");
            if (!DoubleWithTheDefaultLimit()) _exit(2);
            if (zava::ThreadLimit() != held) _exit(1);
            zava::EndWorkerThreads();
            // Asked for more threads than the cores: as many as asked.
            setenv("ZAVA_THREADS", std::to_string(held + 3).c_str(), 1);
            if (!DoubleWithTheDefaultLimit()) _exit(4);
            if (zava::ThreadLimit() != held + 3) _exit(3);
            zava::EndWorkerThreads();
            std::fflush(stderr);
            _exit(0);
        }
        // A child that has not ended within a minute hangs (as ending the
        // worker threads once did on one core): it is ended and the test fails.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 600 && ended == 0; ++i) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) usleep(100000);
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            std::filesystem::remove(errors);
            FAIL() << "the child hung";
        }
        ASSERT_EQ(ended, child);
        zava::SetThreadLimit(0);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        std::filesystem::remove(errors);
        ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
        const char* const failures[] = {"", "the limit without ZAVA_THREADS is not the cores the child may run on",
                                        "the loop at the default limit left values undone",
                                        "ZAVA_THREADS above the cores was not taken as asked",
                                        "the loop above the cores left values undone"};
        const int code = WEXITSTATUS(status);
        EXPECT_EQ(code, 0) << (code < 5 ? failures[code] : "the child could not be set up") << "\n" << text.str();
        EXPECT_EQ(text.str().find("TBB Warning"), std::string::npos) << text.str();
    }
}

// A container's CPU limit is a cgroup quota: the fewest whole cores the
// quotas of the process's cgroup and its ancestors allow, in either cgroup
// version, read from a made-up cgroup tree.
TEST(UsableCores, CgroupQuotasGiveTheFewestWholeCores) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("zava_cgroup_quota_" + std::to_string(getpid()));
    fs::remove_all(root);
    auto put = [&](const fs::path& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text << "\n";
    };
    put("cpu.max", "max 100000");
    put("a/cpu.max", "250000 100000");  // 2.5 cores: 3
    put("a/b/cpu.max", "max 100000");
    put("a/c/cpu.max", "150000 100000");  // 1.5 cores: 2, below its parent's 3
    put("d/cpu.max", "garbage 100000");
    put("cpu,cpuacct/docker/x/cpu.cfs_quota_us", "50000");  // half a core: 1
    put("cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000");
    put("cpu,cpuacct/docker/y/cpu.cfs_quota_us", "-1");
    put("cpu,cpuacct/docker/y/cpu.cfs_period_us", "100000");
    put("cpu,cpuacct/docker/cpu.cfs_quota_us", "800000");
    put("cpu,cpuacct/docker/cpu.cfs_period_us", "100000");
    put("memory/m/cpu.cfs_quota_us", "100000");  // not the cpu controller's
    put("memory/m/cpu.cfs_period_us", "100000");
    const struct {
        const char* lines;
        int cores;
    } cases[] = {
        {"0::/", 0},
        {"0::/a", 3},
        {"0::/a/b", 3},
        {"0::/a/c", 2},
        {"0::/d", 0},
        {"0::/missing/folder", 0},
        {"4:cpu,cpuacct:/docker/x\n3:memory:/m\n0::/", 1},
        {"4:cpu,cpuacct:/docker/y\n0::/", 8},
        {"3:memory:/m", 0},
        {"4:cpu,cpuacct:/docker/x\n0::/a/c", 1},
        {"", 0},
        {"not a cgroup line", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zava::detail::CgroupQuotaCores(c.lines, root.c_str()), c.cores) << c.lines;
    fs::remove_all(root);
}

}  // namespace
