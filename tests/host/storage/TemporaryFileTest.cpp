// Scratch files: made in the configured folder with owner-only permissions and
// gone from the folder from the start, so nothing is ever left behind.
#include "host/storage/TemporaryFile.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

TEST(TemporaryFile, LivesInTheConfiguredFolderAndLeavesNothing) {
    ScratchFolder tmpdir, temp;
    ScopedEnvironment a("TMPDIR", tmpdir.Path().c_str());
    ScopedEnvironment b("TEMP", nullptr);
    EXPECT_EQ(TemporaryDirectory(), tmpdir.Path().string());
    {
        TemporaryFile file;
        ASSERT_TRUE(file.Create("uw"));
        EXPECT_EQ(file.Path().rfind((tmpdir.Path() / "uw").string(), 0), 0u);
        struct stat info {};
        ASSERT_EQ(fstat(fileno(file.File()), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(tmpdir.Count(), 0u);
        EXPECT_EQ(std::fputs("data", file.File()) >= 0, true);
        std::rewind(file.File());
        char back[5] = {};
        EXPECT_EQ(std::fread(back, 1, 4, file.File()), 4u);
        EXPECT_STREQ(back, "data");
    }
    ScopedEnvironment c("TEMP", temp.Path().c_str());
    EXPECT_EQ(TemporaryDirectory(), temp.Path().string());
}

TEST(TemporaryFile, FailsInAMissingFolderOrUnderTheTestHook) {
    ScratchFolder folder;
    ScopedEnvironment a("TEMP", (folder.Path() / "missing").c_str());
    TemporaryFile file;
    EXPECT_FALSE(file.Create("cr"));
    EXPECT_FALSE(file.IsOpen());
    ScopedEnvironment b("TEMP", folder.Path().c_str());
    FailTemporaryFilesForTesting(true);
    EXPECT_FALSE(file.Create("cr"));
    FailTemporaryFilesForTesting(false);
    EXPECT_TRUE(file.Create("cr"));
    EXPECT_TRUE(file.Close());
}

}  // namespace
