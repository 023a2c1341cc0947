// The program's first run into an empty configuration folder writes the
// example presets there, and so allocates as much as the folder's path is
// long; the heap then lies differently for every length. A fault that shows
// only for some layouts (such as the leak checker of sanitizer builds
// misreading a thread-local block at exit) is found by running the program
// once for every length of that path, each time into a new, empty folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

TEST(FreshConfigFolder, EveryPathLengthFrom12To40RunsAndExitsCleanly) {
    const std::string plugins = std::string(ZAVA_BUILD_DIR) + "/plugins";
    for (size_t length = 12; length <= 40; ++length) {
        // "/tmp/" + padding + the six characters mkdtemp replaces.
        std::string folder = "/tmp/" + std::string(length - 11, 'z') + "XXXXXX";
        ASSERT_EQ(folder.size(), length);
        ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
        const ProgramRun::Result run =
            ProgramRun::Run({ZAVA_PROGRAM, "classes", "--plugins", plugins},
                            TestFolder::InProcess("fresh-config-folder"), {"XDG_CONFIG_HOME=" + folder});
        EXPECT_TRUE(run.Exited(0)) << "configuration folder " << folder << " (" << length
                                   << " characters): " << run.Describe();
        // The first run did write the example presets into it.
        EXPECT_FALSE(std::filesystem::is_empty(folder)) << folder;
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
