// The pool's worker threads end when the program asks (it does before it
// exits), and a later loop starts a new pool that works as before.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/base/ParallelFor.h"
#include "tests/integration/parallel/ProcessThreads.h"

namespace {

// Doubles a large array over four threads; true when every value was doubled.
bool DoubleOverFourThreads() {
    zava::SetThreadLimit(4);
    std::vector<float> values(size_t(zava::kParallelGrain) * 64, 1.0f);
    zava::ParallelFor(values.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) values[i] *= 2.0f;
    });
    for (float v : values)
        if (v != 2.0f) return false;
    return true;
}

TEST(WorkerThreads, EndWhenAskedAndAPoolStartsAgainForTheNextLoop) {
#if defined(ZAVA_TSAN_BUILD)
    GTEST_SKIP() << "the ThreadSanitizer build runs ranges on threads it joins after every loop";
#endif
    // In a child process, which starts with one thread whatever this process
    // has started before; no pool of this process is copied into it.
    zava::EndWorkerThreads();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (ThreadsOfThisProcess() != 1) _exit(1);
        if (!DoubleOverFourThreads()) _exit(2);
        if (ThreadsOfThisProcess() < 2) _exit(3);
        zava::EndWorkerThreads();
        if (ThreadsOfThisProcess() != 1) _exit(4);
        if (!DoubleOverFourThreads()) _exit(5);
        zava::EndWorkerThreads();
        _exit(ThreadsOfThisProcess() != 1 ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    const char* const failures[] = {"",
                                    "the child did not start alone",
                                    "the first loop left values undone",
                                    "the first loop started no worker",
                                    "workers still ran after EndWorkerThreads",
                                    "the loop after EndWorkerThreads left values undone",
                                    "workers of the second pool still ran after EndWorkerThreads"};
    EXPECT_EQ(WEXITSTATUS(status), 0) << failures[std::min(WEXITSTATUS(status), 6)];
}

}  // namespace
