// "zavahost render": argument checks, refused scene files, unwritable outputs
// (a read-only picture is never replaced) and a picture of a saved scene, run
// in-process like the other commands.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/HostCommand.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"

namespace fs = std::filesystem;

namespace {

// Runs the render command in-process through RunHostCommandLine and judges it by its exit code,
// its error text and the files it leaves on disk. The fixture saves a one-box scene into a
// temporary folder and then empties the open scene, so a picture has to come from the saved file.
// The tests expect 2 for bad arguments, 1 for a refused scene or an output that cannot be written,
// and 0 for a written picture. PngSize and PictureMode read the results back from the disk,
// independently of what the command reports.
struct CommandRun {
    int code;
    std::string out, err;
};

CommandRun Zavahost(std::vector<std::string> args) {
    std::ostringstream out, err;
    // The streams are turned into strings only after the command has returned, so both hold its
    // whole output.
    int code = RunHostCommandLine(args, out, err);
    return {code, out.str(), err.str()};
}

// Width and height from a PNG's header; {0, 0} when it is not one.
std::pair<int, int> PngSize(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just past the two sizes: 8 of signature, 8 of chunk length and type, 4 of
    // width, 4 of height. The bytes are unsigned so that values above 127 are not sign-extended
    // when shifted.
    unsigned char head[24] = {};
    // A missing file, or one shorter than 24 bytes, fails the read and counts as no PNG.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] != 'P' || head[2] != 'N' || head[3] != 'G')
        return {0, 0};
    // PNG stores its numbers with the high byte first: the bytes 0, 0, 3, 32 give 3 * 256 + 32 =
    // 800.
    auto be = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    return {be(16), be(20)};
}

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the
        // folder.
        dir = fs::temp_directory_path() / ("zava-render-" + std::to_string(getpid()));
        fs::create_directories(dir);
        GetCOREInterface()->ResetScene();
        // A small scene: one box.
        TriObject* tri = CreateNewTriObject();
        BuildBoxMesh(tri->mesh, Point3(-10, -10, 0), Point3(10, 10, 20));
        GetCOREInterface()->CreateObjectNode(tri, "Box")->SetWireColor(RGB(250, 20, 20));
        scene = (dir / "box.zvs").string();
        // A fatal failure here skips the test body, so no test runs against a scene file that was
        // not saved.
        ASSERT_EQ(SaveSceneFile(scene), IO_OK);
        // Without this reset the box would still be open, and a render that never loaded the file
        // could pass.
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string scene;
};

TEST_F(RenderCommand, BadArgumentsGiveUsageAndExitTwo) {
    const std::string out = (dir / "x.png").string();
    // Apart from the bare command, each row departs from a valid call in one place, so a failing
    // row points at the check that let it through. The last row ends on an option that lacks its
    // value.
    const std::vector<std::vector<std::string>> cases = {
        {"render"},
        {"render", scene, "--out", out},                  // no frame
        {"render", scene, "--frame", "3"},                // no output
        {"render", "--frame", "3", "--out", out},         // no scene
        {"render", scene, "--frame", "-1", "--out", out},
        {"render", scene, "--frame", "100001", "--out", out},
        {"render", scene, "--frame", "2.5", "--out", out},
        {"render", scene, "--frame", "3", "--out", out, "--view", "side"},
        {"render", scene, "--frame", "3", "--out", out, "--size", "15x100"},
        {"render", scene, "--frame", "3", "--out", out, "--size", "100x8193"},
        {"render", scene, "--frame", "3", "--out", out, "--size", "100"},
        {"render", scene, "--frame", "3", "--out", out, "--frobnicate"},
        {"render", scene, "--frame", "3", "--out"},
    };
    for (const auto& args : cases) {
        CommandRun r = Zavahost(args);
        EXPECT_EQ(r.code, 2) << args.size() << " " << args.back();
        EXPECT_NE(r.err.find("usage: zavahost render"), std::string::npos) << r.err;
    }
    // One check after the loop is enough, since the rows that name an output all name this same
    // path.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RenderCommand, UnreadableScenesAreRefused) {
    const fs::path damaged = dir / "damaged.zvs", truncated = dir / "truncated.zvs";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command reads it.
    std::ofstream(damaged) << "not a scene at all";
    fs::copy_file(scene, truncated);
    // Half of a real scene begins correctly and ends too early, unlike the damaged file, which is
    // wrong from its first byte.
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    for (const fs::path& bad : {dir / "missing.zvs", damaged, truncated}) {
        const fs::path png = dir / "bad.png";
        CommandRun r = Zavahost({"render", bad.string(), "--frame", "0", "--out", png.string()});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("is not a readable scene file"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(png));
    }
}

TEST_F(RenderCommand, WritesThePictureOrNothing) {
    const fs::path png = dir / "top.png";
    CommandRun r = Zavahost({"render", scene, "--frame", "4", "--out", png.string(), "--view", "top", "--size",
                             "64x48", "--plugins", dir.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(PngSize(png), std::make_pair(64, 48));
    // The picture is written beside its name and renamed: no scratch file stays.
    auto scratchFiles = [&] {
        int hidden = 0;
        // Scratch files are recognised by a leading dot. Each comparison adds 0 or 1, and only
        // entries directly in the folder are looked at.
        for (const auto& entry : fs::directory_iterator(dir)) hidden += entry.path().filename().string()[0] == '.';
        return hidden;
    };
    EXPECT_EQ(scratchFiles(), 0);

    // No size or view is given here, so the 800 by 600 expected below is the command's own
    // default.
    const fs::path defaults = dir / "default.png";
    ASSERT_EQ(Zavahost({"render", scene, "--frame", "0", "--out", defaults.string(), "--plugins", dir.string()}).code,
              0);
    EXPECT_EQ(PngSize(defaults), std::make_pair(800, 600));

    // An output that cannot be written: exit 1, the system's cause, nothing left behind.
    const fs::path nowhere = dir / "no-such-folder" / "x.png";
    r = Zavahost({"render", scene, "--frame", "0", "--out", nowhere.string(), "--plugins", dir.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("could not write \"" + nowhere.string() + "\": No such file or directory"), std::string::npos)
        << r.err;
    const fs::path folder = dir / "a-folder";
    // The inner folder makes the target non-empty, and the last check uses it to show that the
    // contents survived.
    fs::create_directories(folder / "inside");
    r = Zavahost({"render", scene, "--frame", "0", "--out", folder.string(), "--plugins", dir.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("could not write \"" + folder.string() + "\": it is a folder, not a file"), std::string::npos)
        << r.err;
    EXPECT_EQ(scratchFiles(), 0);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

}  // namespace

namespace {

unsigned PictureMode(const fs::path& path) {
    struct stat info {};
    // The mask drops the file type and keeps the permission bits: 0100444 becomes 0444. A file
    // that cannot be examined gives 0, which matches neither mode expected below.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// A picture the user made read-only (0444) is not replaced: exit 1, the
// message says why, the file keeps its bytes and mode. A writable picture
// (0640) is replaced and keeps its mode.
TEST_F(RenderCommand, AReadOnlyPictureIsKeptAndAReplacedOneKeepsItsPermissions) {
    const fs::path locked = dir / "locked.png", kept = dir / "kept.png";
    // The contents are written before the modes are set, because an ordinary user could not open a
    // 0444 file for writing.
    for (const fs::path& p : {locked, kept}) std::ofstream(p) << "an earlier picture";
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so the check at the
    // end notices a mode that was not carried over.
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    auto render = [&](const fs::path& png) {
        return Zavahost(
            {"render", scene, "--frame", "0", "--out", png.string(), "--size", "32x24", "--plugins", dir.string()});
    };
    CommandRun r = render(locked);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("could not write \"" + locked.string() + "\": the file is read-only"), std::string::npos)
        << r.err;
    std::ifstream in(locked);
    // Comparing inside EXPECT_TRUE makes a mismatch print the short message instead of a picture's
    // raw bytes.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "an earlier picture")
        << "the read-only picture was replaced";
    EXPECT_EQ(PictureMode(locked), 0444u);

    r = render(kept);
    EXPECT_EQ(r.code, 0) << r.err;
    // The earlier text is only 18 bytes long and would read as {0, 0}, so this size proves the
    // file was replaced.
    EXPECT_EQ(PngSize(kept), std::make_pair(32, 24));
    EXPECT_EQ(PictureMode(kept), 0640u);
}

}  // namespace
