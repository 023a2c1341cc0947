// A scene file the program refuses names its cause under the refusal, in
// every command that opens one: a file that is not there says so, and a file
// of a later scene format says it was written by a newer version, instead of
// calling either damaged.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/SceneStreams.h"

namespace refusal_causes {

namespace fs = std::filesystem;

using badinput::kPlugins;
using badinput::kProgram;

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("zava_refusal_causes_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path / "config");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// "zavahost ARGS --plugins DIR" without a display: its exit code and the
// lines of its error stream.
struct Outcome {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};
Outcome Zavahost(const Folder& folder, const std::string& args) {
    const fs::path errFile = folder.path / "stderr.txt";
    const std::string command = "env -u DISPLAY XDG_CONFIG_HOME='" + (folder.path / "config").string() +
                                "' timeout 120 '" + kProgram + "' " + args + " --plugins '" + kPlugins +
                                "' >/dev/null 2>'" + errFile.string() + "'";
    Outcome run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    return run;
}

TEST(RefusalCauses, AMissingFileAndANewerFormatSayWhyInEveryCommand) {
    Folder folder;
    // A saved (empty) scene whose header names the next format version.
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const fs::path newer = folder.path / "newer.zvs";
    ASSERT_EQ(SaveSceneFile(newer.string()), IO_OK);
    std::vector<std::uint8_t> stream = ReadSceneStream(newer);
    // The header chunk opens the stream: id 0x5000, length, uint32 version.
    ASSERT_GE(stream.size(), 10u);
    ASSERT_EQ(stream[0] | stream[1] << 8, 0x5000);
    const std::uint32_t version = kSceneFormatVersion + 1;
    for (int i = 0; i < 4; ++i) stream[6 + std::size_t(i)] = std::uint8_t(version >> (8 * i));
    ASSERT_TRUE(WriteRawSceneFile(newer, stream));
    const fs::path missing = folder.path / "missing.zvs";

    struct Case {
        fs::path file;
        std::string cause;
    } cases[] = {
        {missing, "Scene File: the file does not exist"},
        {newer, "Scene File: written by a newer version of the program (scene format " +
                    std::to_string(version) + "; this one reads format " + std::to_string(kSceneFormatVersion) +
                    ")"},
    };
    for (const Case& c : cases) {
        // Built by appending: GCC's optimiser warns of overlapping copies in
        // a literal joined to a string with +.
        const std::string s = std::string("'").append(c.file.string()).append("'");
        for (const std::string& command :
             {"run " + s, "render " + s + " --frame 0 --out '" + (folder.path / "p.png").string() + "'",
              "panel " + s + " --png '" + (folder.path / "q.png").string() + "'", "update-caches " + s,
              "edit " + s + " --screenshot '" + (folder.path / "e.png").string() + "'"}) {
            SCOPED_TRACE(command);
            const Outcome run = Zavahost(folder, command);
            EXPECT_EQ(run.status, 1) << run.err;
            ASSERT_GE(run.lines.size(), 2u) << run.err;
            EXPECT_NE(
                run.lines[0].find(std::string("\"").append(c.file.string()).append("\" is not a readable scene file")),
                std::string::npos)
                << run.err;
            // The cause alone, not a guess at several.
            EXPECT_EQ(run.lines[0].find("damaged"), std::string::npos) << run.err;
            EXPECT_EQ(run.lines[1], "  " + c.cause) << run.err;
        }
    }
    EXPECT_FALSE(fs::exists(missing));
    GetCOREInterface()->ResetScene();
}

}  // namespace refusal_causes
