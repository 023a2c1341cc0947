// Scratch files: made in the configured folder with owner-only permissions and
// gone from the folder from the start, so nothing is ever left behind.
#include "host/storage/TemporaryFile.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>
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

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Opens the spaces of the given sizes all at once (each touched at its last
// byte, as a writer would), then closes them.
std::vector<std::uint8_t*> OpenAndClose(std::initializer_list<std::uint64_t> sizes) {
    std::vector<std::unique_ptr<ScratchMemory>> spaces;
    std::vector<std::uint8_t*> data;
    for (std::uint64_t bytes : sizes) {
        spaces.push_back(std::make_unique<ScratchMemory>());
        EXPECT_TRUE(spaces.back()->Create());
        EXPECT_TRUE(spaces.back()->Reserve(bytes));
        spaces.back()->Data()[bytes - 1] = 0x5A;
        data.push_back(spaces.back()->Data());
    }
    return data;
}

// Closed scratch spaces are kept warm for the next: a new space takes the
// largest kept one, a space that must grow moves into a kept one that holds
// what it needs (its bytes with it); at most four are kept, 128 MiB together,
// the smallest giving way; a space larger than that goes back to the system.
TEST(ScratchMemory, ClosedSpacesAreKeptForTheNext) {
    ScratchMemory::ReleaseKept();
    std::vector<std::uint8_t*> kept = OpenAndClose({3 * MiB, 20 * MiB});  // 4 MiB in whole large pages
    EXPECT_EQ(ScratchMemory::KeptBytes(), 24 * MiB);
    {
        ScratchMemory a, b, c;
        ASSERT_TRUE(a.Create() && b.Create() && c.Create());
        ASSERT_TRUE(a.Reserve(1 * MiB));
        EXPECT_EQ(a.Data(), kept[1]);
        EXPECT_EQ(a.Capacity(), 20 * MiB);
        ASSERT_TRUE(b.Reserve(1 * MiB));
        EXPECT_EQ(b.Data(), kept[0]);
        EXPECT_EQ(b.Data()[3 * MiB - 1], 0x5A);  // warm: what the last user left
        EXPECT_EQ(ScratchMemory::KeptBytes(), 0u);
        ASSERT_TRUE(c.Reserve(1 * MiB));  // none left: new memory
        EXPECT_NE(c.Data(), kept[0]);
        EXPECT_NE(c.Data(), kept[1]);
    }
    EXPECT_EQ(ScratchMemory::KeptBytes(), 4 * MiB + 20 * MiB + 2 * MiB);

    ScratchMemory::ReleaseKept();
    {
        ScratchMemory growing;
        ASSERT_TRUE(growing.Create() && growing.Reserve(1 * MiB));
        for (int i = 0; i < 256; ++i) growing.Data()[i] = static_cast<std::uint8_t>(i);
        std::uint8_t* roomy = OpenAndClose({64 * MiB})[0];
        ASSERT_TRUE(growing.Reserve(10 * MiB));  // moves into the kept space
        EXPECT_EQ(growing.Data(), roomy);
        bool same = true;
        for (int i = 0; i < 256; ++i) same = same && growing.Data()[i] == i;
        EXPECT_TRUE(same);
        EXPECT_EQ(ScratchMemory::KeptBytes(), 2 * MiB);  // the space it left
        ASSERT_TRUE(growing.Reserve(100 * MiB));  // none holds it: grows where it is
        EXPECT_GE(growing.Capacity(), 100 * MiB);
        growing.Data()[100 * MiB - 1] = 1;
    }
    ScratchMemory::ReleaseKept();
    OpenAndClose({2 * MiB, 8 * MiB, 30 * MiB, 20 * MiB, 4 * MiB});  // five: the smallest gives way
    EXPECT_EQ(ScratchMemory::KeptBytes(), (8 + 30 + 20 + 4) * MiB);
    ScratchMemory::ReleaseKept();
    OpenAndClose({100 * MiB, 20 * MiB, 8 * MiB, 4 * MiB});  // over 128 MiB together
    EXPECT_EQ(ScratchMemory::KeptBytes(), 128 * MiB);
    OpenAndClose({130 * MiB});  // takes the largest, grows past what may be kept
    EXPECT_EQ(ScratchMemory::KeptBytes(), 28 * MiB);
    EXPECT_EQ(ScratchMemory::ReleaseKept(), 28 * MiB);
    EXPECT_EQ(ScratchMemory::KeptBytes(), 0u);
}

}  // namespace
