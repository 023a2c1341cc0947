// "zavahost demo --save" onto files and folders it may not write: a file
// without write permission is not replaced (the message says it is
// read-only; the file keeps its bytes and its mode), a folder that is not
// there is named by the system's error text, and a writable file that is
// replaced keeps its mode. The program runs as a user would run it.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace protected_save {

using badinput::kPlugins;
using badinput::kProgram;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// A short demo saved to `target`, without a display, in a configuration
// folder of its own.
ProgramRun::Result DemoSavedTo(const TestFolder::Folder& folder, const std::string& target) {
    return ProgramRun::Run({"timeout", "120", kProgram, "demo", "--frames", "2", "--particles-per-frame", "5", "--save",
                            target, "--plugins", kPlugins},
                           folder / "zavahost", {"DISPLAY", "XDG_CONFIG_HOME=" + (folder / "config")});
}

TEST(ProtectedSave, DemoSaveRefusesAReadOnlyFileNamesTheCauseAndKeepsPermissions) {
    TestFolder::Folder folder("zava_protected_save");
    const std::string earlier = "the user's own scene, not to be replaced";

    // A file of mode 0444 in a writable folder.
    const std::string locked = folder / "locked.zvs";
    std::ofstream(locked, std::ios::binary) << earlier;
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    ProgramRun::Result run = DemoSavedTo(folder, locked);
    EXPECT_TRUE(run.Exited(1)) << run.Describe();
    EXPECT_NE(run.err.find("zavahost demo: could not write the scene file \"" + locked + "\": the file is read-only"),
              std::string::npos)
        << run.Describe();
    EXPECT_EQ(run.out.find("saved "), std::string::npos) << run.out;
    EXPECT_TRUE(Bytes(locked) == earlier) << "the read-only file was replaced";
    EXPECT_EQ(Mode(locked), 0444u);

    // A folder that is not there.
    const std::string nowhere = folder / "no-such-folder/scene.zvs";
    run = DemoSavedTo(folder, nowhere);
    EXPECT_TRUE(run.Exited(1)) << run.Describe();
    EXPECT_NE(run.err.find("could not write the scene file \"" + nowhere + "\": No such file or directory"),
              std::string::npos)
        << run.Describe();

    // A writable file of mode 0640 is replaced and keeps its mode.
    const std::string kept = folder / "kept.zvs";
    std::ofstream(kept, std::ios::binary) << earlier;
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    run = DemoSavedTo(folder, kept);
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_NE(run.out.find("saved " + kept), std::string::npos) << run.out;
    EXPECT_FALSE(Bytes(kept) == earlier) << "the writable file was not replaced";
    EXPECT_EQ(Mode(kept), 0640u);
}

// "demo --save link.zvs" where link.zvs is a symbolic link to
// real/target.zvs: the target gets the scene and keeps its mode, and the link
// stays the link, so "run" reads the saved scene through either name. A
// chain of links that never ends is refused with the system's reason.
TEST(ProtectedSave, DemoSaveThroughASymbolicLinkWritesTheTargetAndKeepsTheLink) {
    TestFolder::Folder folder("zava_linked_save");
    const std::string earlier = "the scene the link points to";
    std::filesystem::create_directories(folder / "real");
    const std::string target = folder / "real/target.zvs", link = folder / "link.zvs";
    std::ofstream(target, std::ios::binary) << earlier;
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink("real/target.zvs", link);

    ProgramRun::Result run = DemoSavedTo(folder, link);
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link))) << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(link), "real/target.zvs");
    EXPECT_FALSE(Bytes(target) == earlier) << "the target kept its old bytes";
    EXPECT_EQ(Mode(target), 0640u);
    run = ProgramRun::Run({"timeout", "120", kProgram, "run", target, "--frames", "2", "--plugins", kPlugins},
                          folder / "zavahost", {"DISPLAY", "XDG_CONFIG_HOME=" + (folder / "config")});
    EXPECT_TRUE(run.Exited(0)) << run.Describe();
    // Nothing but what the test made lies beside the link or the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"), {}), 1);

    const std::string loop = folder / "loop.zvs";
    std::filesystem::create_symlink("loop.zvs", loop);
    run = DemoSavedTo(folder, loop);
    EXPECT_TRUE(run.Exited(1)) << run.Describe();
    EXPECT_NE(run.err.find("could not write the scene file \"" + loop + "\": Too many levels of symbolic links"),
              std::string::npos)
        << run.Describe();
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(loop)));
}

}  // namespace protected_save
